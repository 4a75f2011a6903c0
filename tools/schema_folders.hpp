#pragma once

// The one lookup of the register schemas for every subcommand that checks
// files against them (validate, export-full, export-diff, demo), and of the
// installed examples (the demo's data, validate's control templates).

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/schema_gate/schema_gate.hpp"

namespace kal::tools {

/// The schema folder setting.
inline constexpr const char* XSD_DIR_SETTING = "KALVIRON_XSD_DIR";

/// The folders looked in for the register schemas when no --xsd-dir is
/// given, in order: the KALVIRON_XSD_DIR setting alone when it is set, else
/// the installed data folder (share/kalviron/schemas beside bin/) and the
/// build tree's copy (data/schemas of the build folder).
std::vector<std::filesystem::path> schema_folders();

/// The refusal of a KALVIRON_XSD_DIR setting whose folder holds no register
/// schemas (missing, empty or another folder), naming the setting and the
/// folder; nothing when the setting is not set or its folder holds them.
/// A command that reads the schemas without --xsd-dir stops on it (exit 1)
/// rather than name a schema file the user never gave.
std::optional<std::string> stale_schema_setting();

/// With no `xsd_dir` given: "kalviron <command>: " and stale_schema_setting()
/// on standard error and true when the setting is stale.
bool refuse_stale_schema_setting(const std::string& command,
                                 const std::optional<std::string>& xsd_dir);

/// Whether `folder` holds control templates of `validate` (a "*.json" file).
bool holds_control_templates(const std::filesystem::path& folder);

/// The installed examples: share/kalviron/examples beside bin/ (the demo's
/// data in demo/, the control templates in validation/).
std::filesystem::path installed_examples();

/// The folders of the examples, in order: the installed ones, then those of
/// the source tree the host was built from (for the host in the build
/// tree, as the build tree's schemas are for the schemas).
std::vector<std::filesystem::path> example_folders();

/// The folders `validate` takes its control templates from when no
/// --templates is given, in order: "szablony" of the working folder when it
/// holds control templates (a folder of that name may hold others, as the
/// installed lib/kalviron/szablony of document templates does), then
/// validation/ of each of example_folders().
std::vector<std::filesystem::path> template_folders();

/// The register schemas and their catalog: the --xsd-dir folder when given
/// (as it stands when it holds none), else the first of schema_folders()
/// that holds them; the catalog beside them unless --catalog names some.
/// Nothing when no folder holds them and none was given.
struct SchemaChoice {
    std::string registers;
    std::vector<std::string> catalogs;
};
std::optional<SchemaChoice> choose_schemas(const std::optional<std::string>& xsd_dir,
                                           const std::vector<std::string>& catalogs);

/// Registers the schema service with choose_schemas(): with the schema
/// folder "xsd" of the working folder when nothing is found (its check then
/// names the missing file).  The registered module.
std::shared_ptr<host::schema_gate::Module>
register_schema_service(const std::optional<std::string>& xsd_dir,
                        const std::vector<std::string>& catalogs);

} // namespace kal::tools
