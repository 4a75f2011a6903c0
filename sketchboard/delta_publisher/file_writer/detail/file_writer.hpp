#pragma once

// The register file writer of the versioned export.

#if !defined(KAL_INSIDE_DELTA_PUBLISHER) && !defined(KAL_INSIDE_DELTA_PUBLISHER_TESTS) &&          \
    !defined(KAL_INSIDE_TOOLS) && !defined(KAL_INSIDE_BENCH)
#error                                                                                             \
    "for kal_delta_publisher and its tests, the tests that use its fixtures, tools/ and bench/ only (docs/layout.md)"
#endif

#include "sketchboard/delta_publisher/detail/module_base.hpp"

namespace kal::sketchboard::delta_publisher::detail {

// --- the versioned export driver and its register file writer ---------------------------
// (register_file_writer.cpp, export_*.cpp; the derived versions it calls
// that have no other form yet in derived_versions_least3.cpp)

/// The named parameters of `write_diff_gml`.
struct DiffWriteOptions {
    bool gesut_legacy_relations = false;
    /// (done, total, detail)
    std::function<void(int, int, const std::string&)> progress_callback;
    std::function<Value()> cancel_callback;
    /// The gml:ids the export writes verbatim more than once from one source
    /// object (`ids_repeated_by_export`): the reservation takes each once.
    std::set<std::string> repeated_by_export;
};
/// `ids_repeated_by_export`: the gml:ids that several objects carry, all of
/// one lokalnyId and version, that at most one entity of the drawing holds:
/// copies the export made, not a repeat of the source file.
std::set<std::string> ids_repeated_by_export(const std::vector<GMLObjectPtr>& objects,
                                             const EntityList& entities);
/// `write_diff_gml`: the register file of the objects at `file_path`.
void write_diff_gml(const std::vector<GMLObjectPtr>& objects, const std::string& file_path,
                    GMLNamespace register_namespace, const std::string& srs_name,
                    const std::string& tryb, const DiffWriteOptions& options = {});
/// Whether a historical or deleted object that is closed (koniecObiekt or koniecWersjaObiekt) has
/// source presentations, and so needs a minimal presentation of its own.
bool needs_minimal_prezentacja_graficzna(const GMLObject& obj);
/// A detached gml:featureMember holding a PrezentacjaGraficzna with gml:id
/// "PrezentacjaGraficzna.<gml:id>", the object's kodObiektu when it has one and obiektPrzedstawiany
/// pointing at the object.
kal::xml::Element build_minimal_prezentacja_graficzna(const GMLObject& obj,
                                                      std::string_view ns_prefix);
/// `build_deleted_member`: kal::ValueError for a blank przestrzenNazw.
kal::xml::Element build_deleted_member(const GMLObject& obj, std::string_view ns_prefix);
/// `source_href_form`: "hash", "bare" or "".
std::string source_href_form(const std::vector<GMLObjectPtr>& objects);
/// `align_egib_href_form`: the number of references rewritten.
std::size_t align_egib_href_form(const kal::xml::Element& root,
                                 const std::vector<GMLObjectPtr>& objects);
/// `stage_xsd_for_namespace`: the register's schema (the file the schema
/// service checks against) copied into a hidden pending file in
/// `output_dir` (".<name>.<32 hex>.part", synced), to be published with the
/// export's set under the name its schema location gives: (pending file,
/// target).  Nothing when the register has no schema there.  Throws OsError
/// naming the copy and the folder; nothing is left then.
std::optional<std::pair<std::string, std::string>>
stage_xsd_for_namespace(GMLNamespace register_namespace, const std::string& output_dir);

/// `detect_epsg_from_entities`: the PL-2000 zone of the first entity that
/// decides, else 2180 when every point lies in PL-1992's extent; nothing
/// when no entity decides.
std::optional<int> detect_epsg_from_entities(const EntityList& entities);

} // namespace kal::sketchboard::delta_publisher::detail
