// Which registers a document holds, and which templates exist.

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/xml/register_census.hpp"
#include "common/xml/register_namespaces.hpp"
#include "conformance/conformance_runner/conformance_runner.hpp"
#include "conformance/conformance_runner/detail/internal.hpp"

namespace kal::conformance::conformance_runner {

// Needs no loaded bindings, as it uses the census alone. The list is empty when the census has
// neither features nor declarations; validate_comprehensive then reports the file as untyped.
std::vector<std::string> ConformanceRunner::detect_all_types(const kal::xml::Element& root) {
    const kal::xml::RegisterCensus census = kal::xml::register_census(root);
    // The features inside the member wrappers alone; without any, every
    // register declared.  In ascending text order either way.
    std::vector<std::string> types;
    // The count is not looked at; being in the census is enough to be listed.
    for (const auto& [type, number] : census.grandchildren) {
        (void)number;
        types.emplace_back(type);
    }
    if (types.empty()) {
        types.assign(census.declared.begin(), census.declared.end());
    }
    // validate_comprehensive runs the registers in this order and joins them with "+", giving for
    // example "BDOT500+EGIB".
    std::sort(types.begin(), types.end());
    return types;
}

// Every failure becomes an empty result, so a caller cannot tell an unreadable file from an
// unknown register, a missing template or a damaged one. The bindings were loaded by the
// constructor.
std::optional<ControlTemplate> ConformanceRunner::get_template(const std::string& gml_path) const {
    try {
        const auto bound = detail::bindings();
        const auto root = bound->parse_gml(gml_path);
        const std::string type = bound->detect_gml_type(root);
        if (type.empty()) {
            return std::nullopt;
        }
        const std::string path = bound->get_template_path(type);
        if (path.empty()) {
            return std::nullopt;
        }
        return bound->parse_template(path);
    } catch (const kal::Error&) {
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// At most one template per register, in the order of the namespace table and not sorted here.
std::vector<std::pair<std::string, ControlTemplate>> ConformanceRunner::list_templates() {
    // Static, so no constructor has loaded the bindings for it.
    ensure_loaded();
    const auto bound = detail::bindings();
    std::vector<std::pair<std::string, ControlTemplate>> templates;
    for (const kal::xml::RegisterNamespace& row : kal::xml::register_namespaces()) {
        const std::string type(row.register_type);
        const std::string path = bound->get_template_path(type);
        if (path.empty()) {
            continue;
        }
        try {
            templates.emplace_back(type, bound->parse_template(path));
        } catch (const kal::Error&) {
            // One damaged template costs only its own register's entry.
            continue;
        } catch (const std::exception&) {
            continue;
        }
    }
    return templates;
}

} // namespace kal::conformance::conformance_runner
