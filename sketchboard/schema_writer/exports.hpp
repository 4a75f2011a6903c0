#pragma once

// The export entry points of schema_writer: the full export of one register,
// the combined full export into one file, the non-versioned differential
// export, the export of all registers as one published set, and the
// overwrite guard that keeps every export off the source GML files.
//
// Every export resets the module's export state at its start and leaves it
// for the host's warning calls (pop_source_defect_warnings,
// pop_program_xsd_warnings); one export runs at a time.  A target file is
// replaced only by a completed atomic rename, so after any failure it holds
// what it held before.  The restoration of source features before a full
// export is in shared_with_delta_publisher.hpp (restore_source_passthrough_features).

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/register_features/register_features.hpp"
#include "sketchboard/schema_writer/schema_writer.hpp"

namespace kal::sketchboard::schema_writer {

using GMLObjectPtr = kal::host::register_features::GMLObjectPtr;
using GMLNamespace = kal::host::register_features::GMLNamespace;

/// `export_full_gml`: writes the objects of `register_namespace` that are not
/// deleted into one register GML file, checks it against the register schema
/// (BDOT500 and GESUT) and publishes it.  True when written; false, after one
/// "[EXPORT GML] " console line, when the XML library is missing or the
/// register has nothing to export.  Every other failure escapes: refusals of
/// the builders (kal::ValueError), schema findings in new or edited objects
/// (kal::ValueError "<register>: wynik niezgodny z XSD: ..."), file errors.
/// `gesut_legacy_relations` absent keeps the legacy-relations flag as it is.
bool export_full_gml(const std::vector<GMLObjectPtr>& objects, const std::string& file_path,
                     GMLNamespace register_namespace,
                     const std::string& srs_name = DEFAULT_SRS_NAME,
                     std::optional<bool> gesut_legacy_relations = std::nullopt);

/// The arguments of export_full_gml_combined after the first two.
struct CombinedExportOptions {
    /// The requested registers; absent means every register.
    std::optional<std::vector<GMLNamespace>> namespaces;
    std::string srs_name = DEFAULT_SRS_NAME;
    std::optional<bool> gesut_legacy_relations;
    /// Source GML files that the target must not replace.
    std::vector<std::string> protected_paths;
};

/// `export_full_gml_combined`: the full export into one file of the objects
/// of the requested registers, which must belong to one register
/// (kal::ValueError "Jeden plik GML moze zawierac tylko jedna baze. ...").
/// The schema check covers only the requested registers whose objects the
/// file holds.  A target among the protected paths is refused before the
/// export state is touched.
bool export_full_gml_combined(const std::vector<GMLObjectPtr>& objects,
                              const std::string& file_path,
                              const CombinedExportOptions& options = {});

/// The arguments of export_differential_gml after the first three.
struct DifferentialExportOptions {
    std::string srs_name = DEFAULT_SRS_NAME;
    std::optional<bool> gesut_legacy_relations;
    /// Source GML files (the caller's source GML among them) that the target
    /// must not replace.
    std::vector<std::string> protected_paths;
};

/// `export_differential_gml`: the new, modified and deleted objects of one
/// register as complete features in one file, without schema check.  The
/// file is written through a hidden temporary file beside the target and
/// renamed into place.  True when written; false, after one console line,
/// when the XML library is missing or nothing changed.
bool export_differential_gml(const std::vector<GMLObjectPtr>& objects, const std::string& file_path,
                             GMLNamespace register_namespace,
                             const DifferentialExportOptions& options = {});

/// The arguments of export_all_gml after the first three.
struct ExportAllOptions {
    /// Must be false: the non-versioned differential variant is refused.
    bool differential = false;
    std::string srs_name = DEFAULT_SRS_NAME;
    /// The registers to export, in order; absent means EGIB, BDOT500, GESUT, PRPOG.
    std::optional<std::vector<GMLNamespace>> namespaces;
    bool gesut_legacy_relations = false;
    /// Source GML files that no target may replace.
    std::vector<std::string> protected_paths;
};

/// Target path -> true for every published file, in register order.
using ExportAllResult = std::vector<std::pair<std::string, bool>>;

/// `export_all_gml`: one full export per register present in `objects`,
/// written into "<base_name>-<suffix>.gml" in `output_dir`, staged in a
/// hidden folder there and published as one set (backups, roll-back).  No
/// target changes unless every file of the set is ready.  A set an earlier
/// export left half published (stopped among its renames) is put back
/// first, and said so on the console; after the publication the register
/// files of the same base name outside the set are named there.  A failure
/// to remove the staging folder after publication is reported on the
/// console and does not fail the export.  kal::RuntimeError for a
/// differential request.
ExportAllResult export_all_gml(const std::vector<GMLObjectPtr>& objects,
                               const std::string& output_dir, const std::string& base_name,
                               const ExportAllOptions& options = {});

/// The suffix of a register's file name ("EGiB", "BDOT500", "GESUT", "PRPOG").
std::string register_file_suffix(GMLNamespace register_namespace);

/// The sentence naming the register files "<base_name>-<suffix>.gml" in
/// `output_dir` that are not among `set_targets` (files of an earlier
/// export, left as they are); empty when there are none.
std::string files_outside_set_note(const std::string& output_dir, const std::string& base_name,
                                   const std::vector<std::string>& set_targets);

/// `gml_targets_overwriting_sources`: the protected paths that one of the
/// targets would overwrite, each once, in the order of their first conflict.
std::vector<std::string>
gml_targets_overwriting_sources(const std::vector<std::string>& target_paths,
                                const std::vector<std::string>& protected_paths);

/// The sentence refusing the first of `target_paths` that the host's check
/// of the files written for the user refuses (kal::fs::written_file_refusal:
/// a project database, its companion, a folder marker, a project's file),
/// naming the file and what it is; nothing when it refuses none.
std::optional<std::string> refused_gml_target(const std::vector<std::string>& target_paths);

/// `ensure_gml_targets_do_not_overwrite_sources`: kal::ValueError "Eksport
/// zapisalby wynik w miejscu zrodlowego pliku GML: ..." on any conflict,
/// and the sentence of refused_gml_target() before it.
void ensure_gml_targets_do_not_overwrite_sources(const std::vector<std::string>& target_paths,
                                                 const std::vector<std::string>& protected_paths);

} // namespace kal::sketchboard::schema_writer
