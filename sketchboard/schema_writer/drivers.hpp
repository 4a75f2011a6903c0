#pragma once

// Module-private parts of schema_writer's export drivers: what the export
// entry points share among their sources.  Not for other deliverables.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/sys/fs.hpp"
#include "common/value/value.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"

namespace kal::sketchboard::schema_writer::detail {

/// Gives a file about to be renamed onto `target` the permission bits the
/// target has, or those of an ordinary new file (0666 less the umask):
/// temporary files are created private, a published export must not be.
void give_published_mode(const kal::fs::Path& file, const kal::fs::Path& target);

/// Writes a file about to be renamed onto `target` out to the disk, so that
/// a power cut never leaves the target empty.  A failure is kal::OsError
/// "Nie można zapisać na dysku nowej treści pliku <target>: <reason>" (the
/// hidden name of the file is not the user's business).
void sync_published_content(const kal::fs::Path& file, const kal::fs::Path& target);

/// The name of the XML library in the "Brak biblioteki" console line.
inline constexpr const char* XML_LIBRARY_NAME = "libxml2";

/// The part of a full export after the selection: identifiers, the export
/// state's maps, the document with its members, the multipoint check and
/// the validated write of `file_path` with the schema check of
/// `checked_namespaces`.  Each object is written under the prefix of its own
/// register; one whose register has no prefix is skipped when
/// `skip_unknown_register`, else kal::KeyError.
void write_full_export(
    std::vector<GMLObjectPtr>& selection, const std::string& file_path, const std::string& srs_name,
    const std::vector<kal::host::register_features::GMLNamespace>& checked_namespaces,
    bool skip_unknown_register);

/// The full export of one register without the one-export-at-a-time guard
/// (the export of all registers holds it for its whole run).
bool export_full_gml_unguarded(const std::vector<GMLObjectPtr>& objects,
                               const std::string& file_path,
                               kal::host::register_features::GMLNamespace register_namespace,
                               const std::string& srs_name,
                               std::optional<bool> gesut_legacy_relations);

/// The part of restore_source_passthrough_features after the source was read
/// by `reader` (its lists and `source`, the records it returned): the
/// reader's errors are reported or, when it read nothing, refused; then the
/// records are added.  `report` is the report map of the call.
std::vector<GMLObjectPtr> restore_passthrough_from_reading(
    const std::vector<GMLObjectPtr>& objects, const std::string& source_gml_path,
    std::set<std::string> skip_classes, std::set<std::string> strip_attributes, kal::Value& report,
    const kal::sketchboard::drawing_loader::RORIZUImporter& reader,
    const kal::sketchboard::drawing_loader::ObjectList& source);

} // namespace kal::sketchboard::schema_writer::detail
