// The stand-in's typing of a register file and its choice of schema.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "common/xml/register_census.hpp"
#include "common/xml/register_namespaces.hpp"
#include "host/schema_gate/detail/internal.hpp"
#include "host/schema_gate/schema_gate.hpp"

namespace kal::host::schema_gate {

namespace {

// The error_code overload answers false for a missing or unreachable path instead of throwing, so
// such a schema ends in "nothing chosen".
bool is_file(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

} // namespace

namespace detail {

// Copies the type out of the matching table row; a namespace of no register gives the empty text,
// never a null.
std::string register_of_uri(std::string_view uri) {
    const kal::xml::RegisterNamespace* found = kal::xml::register_of_namespace(uri);
    return found != nullptr ? std::string(found->register_type) : std::string();
}

} // namespace detail

std::string detect_gml_type(const kal::xml::Element& root) {
    const kal::xml::RegisterCensus census = kal::xml::register_census(root);
    // The features of a collection and any standing directly under the root.
    std::string best;
    // Starting at 0 and comparing with a strict > has two effects: a register without elements
    // cannot win, and a tie stays with the earlier row. Counts of 2, 5 and 5 in table order choose
    // the second row.
    std::size_t best_count = 0;
    for (const kal::xml::RegisterNamespace& row : kal::xml::register_namespaces()) {
        const std::string_view type = row.register_type;
        std::size_t count = 0;
        // A register absent from one of the two maps adds 0 there, so 1 child and 4 grandchildren
        // count as 5.
        for (const auto* counts : {&census.children, &census.grandchildren}) {
            const auto found = counts->find(type);
            count += found != counts->end() ? found->second : 0;
        }
        if (count > best_count) {
            best = type;
            best_count = count;
        }
    }
    if (!best.empty()) {
        return best;
    }
    // No feature: the first register declared, in the order of the table.
    return census.declared.empty() ? std::string() : std::string(census.declared.front());
}

// An unknown type returns before the module's settings are touched, so it gives nothing even where
// reading NAMESPACE_MAP would throw ImportError.
std::optional<SchemaSelection>
resolve_schema_selection(const Module& module, const kal::xml::Element& /*root*/,
                         const std::string& register_type,
                         const std::optional<std::string>& schema_path) {
    const std::string uri = register_type_namespace(register_type);
    if (uri.empty()) {
        return std::nullopt;
    }
    const auto& names = module.namespace_map();
    const auto file_name = names.find(uri);
    std::string path;
    std::string origin;
    if (schema_path && !schema_path->empty()) {
        std::error_code error;
        // A path that does not exist is no directory either: it is taken as a file name and turned
        // down by the is_file check below.
        if (std::filesystem::is_directory(*schema_path, error)) {
            if (file_name == names.end() || file_name->second.empty()) {
                return std::nullopt;
            }
            path = schema_file(*schema_path, file_name->second);
        } else {
            // A file named by the user needs no NAMESPACE_MAP entry; only a folder has to be
            // completed with the mapped name.
            path = *schema_path;
        }
        origin = "wybor uzytkownika";
    } else {
        if (file_name == names.end() || file_name->second.empty()) {
            return std::nullopt;
        }
        // DEFAULT_XSD_DIR is read on this branch only, so a module without it can still serve a
        // user's path.
        path = schema_file(module.default_xsd_dir(), file_name->second);
        origin = "schemat rejestru";
    }
    if (!is_file(path)) {
        return std::nullopt;
    }
    const std::string shown = std::filesystem::path(path).filename().string();
    return SchemaSelection{path, register_type + ": " + shown + " (" + origin + ")"};
}

} // namespace kal::host::schema_gate
