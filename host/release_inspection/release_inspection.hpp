#pragma once

// Stand-in of the host's validation of exported GML files,
// `sketchboard.release_inspection`, composed of the checks this system has:
// the history audit of each file against the base file, the relation
// integrity check and the check of each file against its export manifest.
// The schema (XSD) check and the topology checks are not part of this
// stand-in: "xsd_errors" and "xsd_sources" stay empty.
//
// Reference values of this stand-in: findings are keyed by the path of the
// file they concern; a file or base file that cannot be read gives one line
// "[BLAD] [WALIDATOR KALVIRON] Nie mozna wczytac pliku GML: <message>";
// partition_kalviron_issues() takes "[BLAD]" lines as errors and every other
// line as a warning.

#include <functional>
#include <memory>
#include <utility>

#include "common/value/value.hpp"

namespace kal::host::release_inspection {

inline constexpr const char* MODULE_NAME = "sketchboard.release_inspection";

/// `validate_exported_gml_files`: the checks of written files; `kwargs` is a
/// map of the keyword arguments "files" (list of paths), "base_gml_path",
/// "validate_xsd", "validate_kalviron_rules", "validate_kalviron_history",
/// "validate_kalviron_topology", "validate_gugik_qgis", "project_entities"
/// and "export_manifests" (path -> list of entry maps with "gml_id",
/// "object_type", "local_id", "origin", "defaulted_fields").  Returns a map
/// of "xsd_errors" (empty), "kalviron_issues" (path -> the lines of its
/// findings; a file without findings has no entry) and "xsd_sources"
/// (empty).
kal::Value validate_exported_gml_files(const kal::Value& kwargs);

/// Splits findings (path -> lines) into (errors, warnings), each path -> its
/// non-empty list.
std::pair<kal::Value, kal::Value> partition_kalviron_issues(const kal::Value& issues);

/// The module object registered under MODULE_NAME; its functions may be
/// replaced (tests) or emptied (a host that lacks the name).
struct Module {
    std::function<kal::Value(const kal::Value&)> validate_exported_gml_files =
        &release_inspection::validate_exported_gml_files;
    std::function<std::pair<kal::Value, kal::Value>(const kal::Value&)> partition_kalviron_issues =
        &release_inspection::partition_kalviron_issues;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Module> register_standin();

} // namespace kal::host::release_inspection
