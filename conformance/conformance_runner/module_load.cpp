// Module load: the providers the engine binds, and its constant tables.

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "conformance/adjacency_audit/topology_checker.hpp"
#include "conformance/conformance_runner/conformance_runner.hpp"
#include "conformance/conformance_runner/detail/internal.hpp"

namespace kal::conformance::conformance_runner {

namespace {

namespace sg = kal::host::schema_gate;
namespace rl = kal::host::rulebook_loader;

// Collects the functions the engine calls from the plugin registry and publishes them as one
// Bindings object, next to small helpers for labels, totals and the control selection. The
// providers must be registered before load(), which copies their functions; detail::bindings()
// then hands out a shared pointer to the set. A run holding that pointer keeps its set even when
// another thread rebinds or unloads. One mutex guards the published pointer.
std::mutex& load_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Touch this only with load_mutex() held, as each caller here does; the returned reference itself
// gives no protection.
std::shared_ptr<const detail::Bindings>& current_bindings() {
    static std::shared_ptr<const detail::Bindings> bound;
    return bound;
}

} // namespace

// Takes effect at the next load(): bindings already made hold a copy of the earlier function.
void register_topology_checker(RunTopologyChecks run_all) {
    auto provider = std::make_shared<TopologyCheckerProvider>();
    provider->run_all = std::move(run_all);
    plugin::Registry::instance().provide<TopologyCheckerProvider>(TOPOLOGY_CHECKER_PROVIDER,
                                                                  provider);
}

// Has the signature of RunTopologyChecks, so it can be handed to register_topology_checker as it
// is.
std::vector<TopoCheckResult>
run_topology_checker(const kal::xml::Element& root, const ProgressCallback& progress_cb,
                     const std::optional<kal::xml::Element>& base_root) {
    adjacency_audit::TopologyChecker checker(root, progress_cb, base_root);
    return checker.run_all();
}

// Everything is gathered in a local object and published last, so a missing provider throws and
// leaves the earlier bindings in force.
void load() {
    const std::lock_guard<std::mutex> lock(load_mutex());
    auto& registry = plugin::Registry::instance();
    auto bound = std::make_shared<detail::Bindings>();

    const auto gate = registry.require<sg::Module>(sg::MODULE_NAME);
    plugin::require_function(gate->parse_gml, "parse_gml", sg::MODULE_NAME);
    plugin::require_function(gate->detect_gml_type, "detect_gml_type", sg::MODULE_NAME);
    plugin::require_function(gate->resolve_schema_selection, "resolve_schema_selection",
                             sg::MODULE_NAME);
    plugin::require_function(gate->validate_xsd, "validate_xsd", sg::MODULE_NAME);
    bound->parse_gml = gate->parse_gml;
    bound->detect_gml_type = gate->detect_gml_type;
    bound->resolve_schema_selection = gate->resolve_schema_selection;
    bound->validate_xsd = gate->validate_xsd;

    const auto rulebook = registry.require<rl::Module>(rl::MODULE_NAME);
    // Both members are reported under the name TemplateParser, so the message does not tell which
    // of the two is missing.
    plugin::require_function(rulebook->TemplateParser.get_template_path, "TemplateParser",
                             rl::MODULE_NAME);
    plugin::require_function(rulebook->TemplateParser.parse, "TemplateParser", rl::MODULE_NAME);
    bound->get_template_path = rulebook->TemplateParser.get_template_path;
    bound->parse_template = rulebook->TemplateParser.parse;

    // Looked up with find, so that an absent provider and one holding an empty function end in the
    // same message. The dereference after the check relies on missing_name not returning.
    const auto topology = registry.find<TopologyCheckerProvider>(TOPOLOGY_CHECKER_PROVIDER);
    if (!topology || !topology->run_all) {
        plugin::missing_name("TopologyChecker", "conformance.adjacency_audit");
    }
    bound->run_topology_checks = topology->run_all;

    current_bindings() = std::move(bound);
}

void ensure_loaded() {
    {
        // The inner scope releases the lock before load() takes it again; std::mutex is not
        // recursive, so holding it would deadlock. Two threads may both get past this check, and
        // the second load() then merely rebinds.
        const std::lock_guard<std::mutex> lock(load_mutex());
        if (current_bindings()) {
            return;
        }
    }
    load();
}

void unload_for_tests() {
    const std::lock_guard<std::mutex> lock(load_mutex());
    current_bindings().reset();
}

// The pointer is copied under the lock, so the caller can use the bindings afterwards without
// holding it.
std::shared_ptr<const detail::Bindings> detail::bindings() {
    const std::lock_guard<std::mutex> lock(load_mutex());
    if (!current_bindings()) {
        throw ImportError(plugin::Registry::missing_module_message(MODULE_NAME));
    }
    return current_bindings();
}

// Keys must equal the control id exactly. detail::run_expression_control compiles the value in
// place of the template's text, and template_fix_suffix counts the matches for the label.
const std::map<std::string, std::string>& KNOWN_TEMPLATE_EXPRESSION_FIXES() {
    static const std::map<std::string, std::string> fixes = {
        {"bdot500_b1_k5", "rodzajBudowli='d' and (geometry_type($geometry)='Line' or "
                          "geometry_type($geometry)='MultiLine' or "
                          "geometry_type($geometry)='MultiPolygon')"},
        {"gesut_g1_k18",
         "(rodzajUrzadzenia='o' or rodzajUrzadzenia='m') and (geometry_type($geometry)='Polygon' "
         "or "
         "geometry_type($geometry)='Line' or geometry_type($geometry)='MultiLine' or "
         "geometry_type($geometry)='MultiPolygon')"},
    };
    return fixes;
}

// Counts controls, not table entries, so an id listed twice counts twice. Two matches give "; 2
// lokalne poprawki skladni szablonu".
std::string template_fix_suffix(const std::vector<Control>& controls) {
    std::size_t count = 0;
    for (const auto& control : controls) {
        if (KNOWN_TEMPLATE_EXPRESSION_FIXES().count(control.id) != 0) {
            ++count;
        }
    }
    if (count == 0) {
        return {};
    }
    if (count == 1) {
        return "; 1 lokalna poprawka skladni szablonu";
    }
    return "; " + std::to_string(count) + " lokalne poprawki skladni szablonu";
}

// Two schema texts with controls holding 3 and 0 entries give 5.
std::size_t ValidationResult::total_errors() const noexcept {
    std::size_t total = xsd_errors.size();
    for (const auto& result : control_results) {
        total += result.errors.size();
    }
    return total;
}

std::size_t ValidationResult::total_topology_errors() const noexcept {
    std::size_t total = 0;
    for (const auto& result : topology_results) {
        total += result.errors.size();
    }
    return total;
}

std::string detail::file_name_of(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// Type "EGIB", version "1", path "/t/a.xml" and mode "m" give "EGIB 1 (a.xml; m)"; the suffix
// brings its own "; " when a control has a fix.
std::string detail::template_label(const std::string& type, const ControlTemplate& tmpl,
                                   const std::string& path, const std::string& mode,
                                   const std::vector<Control>& controls) {
    return type + " " + tmpl.version + " (" + file_name_of(path) + "; " + mode +
           template_fix_suffix(controls) + ")";
}

// No set keeps every control, whereas a set that is present but empty keeps none.
bool detail::selected(const std::optional<std::set<std::string>>& ids, const Control& ctrl) {
    return !ids || ids->count(ctrl.id) != 0;
}

} // namespace kal::conformance::conformance_runner
