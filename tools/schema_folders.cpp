/*
 * Finds the register schemas, examples and control templates by building candidate folders from
 * the executable's own folder, an environment setting and the working folder. Schema lookup runs
 * from schema_folders() through choose_schemas() to register_schema_service(), and an explicit
 * folder bypasses the setting altogether. Nothing is cached, so each call reads the environment
 * and the disk again. A command that wants a bad setting reported has to call
 * refuse_stale_schema_setting() itself, because registration does not.
 */
#include "tools/schema_folders.hpp"

#include <cstdlib>
#include <iostream>
#include <system_error>

#include "common/sys/fs.hpp"

#ifndef KAL_INSTALLED_SCHEMAS
// These paths are joined to the executable's folder, so /opt/k/bin gives
// /opt/k/share/kalviron/schemas. A build may define its own values; an absolute one replaces the
// executable's folder in the join.
#define KAL_INSTALLED_SCHEMAS "../share/kalviron/schemas"
#endif
#ifndef KAL_INSTALLED_EXAMPLES
#define KAL_INSTALLED_EXAMPLES "../share/kalviron/examples"
#endif
#ifndef KAL_BUILD_TREE_SCHEMAS
#define KAL_BUILD_TREE_SCHEMAS "../data/schemas"
#endif
#ifndef KAL_BUILD_TREE_EXAMPLES
#define KAL_BUILD_TREE_EXAMPLES "../../examples"
#endif

namespace kal::tools {

namespace sg = host::schema_gate;
namespace stdfs = std::filesystem;

std::vector<stdfs::path> schema_folders() {
    const char* setting = std::getenv(XSD_DIR_SETTING);
    // An empty setting counts as unset. A filled one is returned alone, so a wrong folder is not
    // hidden by falling back to the installed schemas.
    if (setting != nullptr && *setting != '\0') {
        return {stdfs::absolute(setting).lexically_normal()};
    }
    const stdfs::path bin = kal::fs::executable_dir();
    return {(bin / KAL_INSTALLED_SCHEMAS).lexically_normal(),
            (bin / KAL_BUILD_TREE_SCHEMAS).lexically_normal()};
}

stdfs::path installed_examples() {
    return (kal::fs::executable_dir() / KAL_INSTALLED_EXAMPLES).lexically_normal();
}

std::vector<stdfs::path> example_folders() {
    return {installed_examples(),
            (kal::fs::executable_dir() / KAL_BUILD_TREE_EXAMPLES).lexically_normal()};
}

std::optional<std::string> stale_schema_setting() {
    const char* setting = std::getenv(XSD_DIR_SETTING);
    // Uses the same locate_schemas() test as choose_schemas(), so the two agree on whether a
    // folder holds schemas.
    if (setting == nullptr || *setting == '\0' || sg::locate_schemas(setting)) {
        return std::nullopt;
    }
    return std::string("ustawienie ") + XSD_DIR_SETTING + " wskazuje folder " +
           stdfs::absolute(setting).lexically_normal().string() +
           ", w którym nie ma schematów rejestrów: popraw je albo usuń (bez niego użyte będą "
           "schematy zainstalowane z programem), albo wskaż folder opcją --xsd-dir";
}

bool refuse_stale_schema_setting(const std::string& command,
                                 const std::optional<std::string>& xsd_dir) {
    // With an explicit folder the setting is never consulted, so a stale one must not stop the
    // command.
    if (xsd_dir) {
        return false;
    }
    const auto stale = stale_schema_setting();
    if (stale) {
        std::cerr << "kalviron " << command << ": " << *stale << "\n";
    }
    return stale.has_value();
}

bool holds_control_templates(const stdfs::path& folder) {
    std::error_code error;
    // Errors go into `error` rather than being thrown, so a missing or unreadable folder simply
    // holds no templates. The extension must match exactly: "a.JSON" does not count.
    for (stdfs::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().extension() == ".json" && it->is_regular_file(error)) {
            return true;
        }
    }
    return false;
}

std::vector<stdfs::path> template_folders() {
    std::vector<stdfs::path> folders;
    // Only the working folder's entry is tested for templates; the example folders are added below
    // whether they exist or not.
    if (const stdfs::path own = stdfs::absolute("szablony").lexically_normal();
        holds_control_templates(own)) {
        folders.push_back(own);
    }
    for (const auto& examples : example_folders()) {
        folders.push_back(examples / "validation");
    }
    return folders;
}

std::optional<SchemaChoice> choose_schemas(const std::optional<std::string>& xsd_dir,
                                           const std::vector<std::string>& catalogs) {
    std::optional<sg::SchemaLocation> found;
    if (xsd_dir) {
        found = sg::locate_schemas(*xsd_dir);
        if (!found) {
            // A given folder without schemas is kept as the choice, so later messages name the
            // user's folder and no other one is tried.
            return SchemaChoice{*xsd_dir, catalogs};
        }
    } else {
        for (const auto& folder : schema_folders()) {
            // The first folder that holds schemas wins, so installed ones come before the build
            // tree's.
            found = sg::locate_schemas(folder.string());
            if (found) {
                break;
            }
        }
        if (!found) {
            return std::nullopt;
        }
    }
    SchemaChoice choice{found->registers, catalogs};
    // Catalogs named by the caller replace the one found beside the schemas; they are not merged.
    if (choice.catalogs.empty() && found->catalog) {
        choice.catalogs.push_back(*found->catalog);
    }
    return choice;
}

std::shared_ptr<sg::Module> register_schema_service(const std::optional<std::string>& xsd_dir,
                                                    const std::vector<std::string>& catalogs) {
    const auto choice = choose_schemas(xsd_dir, catalogs);
    if (!choice) {
        // Reached only when no folder was given and no candidate holds schemas. The service is
        // registered even then, and the caller's catalogs are passed along.
        return sg::register_standin(sg::REFERENCE_XSD_DIR, catalogs);
    }
    return sg::register_standin(choice->registers, choice->catalogs);
}

} // namespace kal::tools
