// The two validation roads: one file against the template of its register,
// and one file against every register it holds with the topology checks.

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/landuse/landuse.hpp"
#include "common/sys/memory.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "conformance/conformance_runner/conformance_runner.hpp"
#include "conformance/conformance_runner/detail/internal.hpp"
#include "conformance/formula_evaluator/formula_evaluator.hpp"
#include "conformance/predicate_library/predicate_library.hpp"

namespace kal::conformance::conformance_runner {

namespace {

namespace pl = kal::conformance::predicate_library;

const char* const NOT_TYPED = "Nie rozpoznano typu GML (BDOT500/GESUT/EGIB)";
const char* const NO_TYPE_FOUND = "Nie rozpoznano zadnego typu GML (BDOT500/GESUT/EGIB)";

std::string no_template_text(const std::string& type) {
    return "Brak szablonu kontroli dla: " + type;
}

ValidationResult unparsed(const std::string& message) {
    ValidationResult result{"?", "?"};
    result.xsd_errors.push_back(message);
    return result;
}

/// The root of a file, or the "Blad parsowania GML: " text of its failure.
std::pair<std::optional<kal::xml::Element>, std::string> parse_file(const detail::Bindings& bound,
                                                                    const std::string& path) {
    try {
        return {bound.parse_gml(path), {}};
    } catch (const kal::Error& error) {
        return {std::nullopt, std::string("Blad parsowania GML: ") + error.what()};
    } catch (const std::exception& error) {
        return {std::nullopt, std::string("Blad parsowania GML: ") + error.what()};
    }
}

struct SchemaOutcome {
    bool valid = false;
    std::vector<std::string> errors;
};

/// The schema check of one register type: against the selected schema when
/// one is selected (its label goes to `sources`), else with the user's schema
/// or none, the outcome then counting as invalid.
SchemaOutcome check_schema(const detail::Bindings& bound, const kal::xml::Element& root,
                           const std::string& path, const std::string& type,
                           const std::optional<std::string>& user_schema,
                           std::vector<std::string>& sources) {
    const auto selection = bound.resolve_schema_selection(root, type, user_schema);
    // The runner reads its tree on this thread only, so the check may leave
    // the other registers out of it instead of reading the file again.
    const kal::host::schema_gate::HeldTreeCheck held;
    SchemaOutcome outcome;
    kal::host::schema_gate::XsdResult checked;
    if (selection) {
        sources.push_back(selection->report_label());
        checked = bound.validate_xsd(path, type, selection->path);
        outcome.valid = checked.valid;
    } else {
        checked = bound.validate_xsd(path, type, user_schema);
        outcome.valid = false;
    }
    for (const auto& entry : checked.errors) {
        outcome.errors.push_back(kal::py::py_str(entry));
    }
    return outcome;
}

/// Hands the trees of a run to the caller's keep_state, if any, when the run ends.
class KeptTrees {
public:
    KeptTrees(const std::function<void(std::shared_ptr<void>)>& keep,
              std::vector<kal::xml::Element> roots)
        : m_keep(keep), m_roots(std::move(roots)) {}
    KeptTrees(const KeptTrees&) = delete;
    KeptTrees& operator=(const KeptTrees&) = delete;
    ~KeptTrees() {
        if (!m_keep) {
            return;
        }
        try {
            m_keep(std::make_shared<std::vector<kal::xml::Element>>(std::move(m_roots)));
        } catch (const std::exception&) {
            // Not kept: the trees are freed here instead.
        }
    }

private:
    const std::function<void(std::shared_ptr<void>)>& m_keep;
    std::vector<kal::xml::Element> m_roots;
};

std::string control_text(const Control& ctrl) { return ctrl.id + ": " + ctrl.gml_class; }

bool given(const std::optional<std::string>& text) { return text && !text->empty(); }

bool any_rule_function(const std::vector<Control>& controls) {
    for (const auto& control : controls) {
        if (control.parameter.typ == "pythonFunction") {
            return true;
        }
    }
    return false;
}

/// The size of a file, 0 when it cannot be told (the parse then says why).
std::uint64_t size_of(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<std::uint64_t>(size);
}

/// Refuses, before anything is parsed, files whose trees would not fit in
/// the memory the system has at hand.
void refuse_beyond_memory(const std::string& path, const std::string& base_path) {
    const std::uint64_t file_bytes = size_of(path);
    const std::uint64_t base_bytes = base_path.empty() ? 0 : size_of(base_path);
    const auto available = kal::sys::available_memory();
    if (!available) {
        return;
    }
    const std::string refusal = detail::memory_refusal(path, file_bytes, base_bytes, *available);
    if (!refusal.empty()) {
        throw kal::RuntimeError(refusal);
    }
}

/// The areas of the file's parcels that are no register area
/// (kal::landuse::is_register_area_ha): the parcel's poleEwidencyjne and the
/// powierzchnia of each of its land-use rows, each an error of its parcel.
/// A schema takes "NaN" and 10^25 as numbers; the register does not.
ControlResult register_area_check(detail::RunContext& context) {
    ControlResult result{REGISTER_AREA_CHECK_ID,
                         "Powierzchnie działek są liczbami dodatnimi mniejszymi niż 10^7 ha",
                         "EGB_DzialkaEwidencyjna",
                         "poleEwidencyjne albo powierzchnia klasoużytku nie jest liczbą skończoną "
                         "większą od 0 i mniejszą niż 10^7 ha"};
    const auto refuse = [&](const kal::xml::Element& parcel, const std::string& field,
                            const std::string& text) {
        result.errors.push_back(
            ValidationError{result.control_id, pl::detail::get_gml_id(parcel),
                            field + " '" + text +
                                "' nie jest liczbą skończoną większą od 0 i mniejszą niż 10^7 ha"});
    };
    for (const auto& parcel : context.objects_of("EGB_DzialkaEwidencyjna")) {
        for (const auto& child : parcel.element_children()) {
            const std::string name = child.local_name();
            if (name == "poleEwidencyjne") {
                const std::string text = kal::text::py_strip(child.text_or_empty());
                if (!kal::landuse::is_register_area_ha(text)) {
                    refuse(parcel, name, text);
                }
                continue;
            }
            if (name != "klasouzytek") {
                continue;
            }
            for (const auto& row : child.element_children()) {
                const auto area = row.first_child_by_local_name("powierzchnia");
                if (!area) {
                    continue;
                }
                const std::string text = kal::text::py_strip(area->text_or_empty());
                if (!kal::landuse::is_register_area_ha(text)) {
                    refuse(parcel, "powierzchnia klasoużytku", text);
                }
            }
        }
    }
    return result;
}

} // namespace

namespace detail {

std::string memory_refusal(const std::string& path, std::uint64_t file_bytes,
                           std::uint64_t base_bytes, std::uint64_t available) {
    const std::uint64_t files = file_bytes + base_bytes;
    const std::uint64_t needed =
        COMPREHENSIVE_FLOOR_BYTES + COMPREHENSIVE_BYTES_PER_FILE_BYTE * files;
    if (needed <= available) {
        return {};
    }
    // The sizes to the nearest MiB, the need rounded up and the memory at
    // hand down, so that the two never read as equal.
    const auto mib = [](std::uint64_t bytes, std::uint64_t up) {
        return std::to_string((bytes + up) >> 20);
    };
    constexpr std::uint64_t nearest = 1U << 19;
    constexpr std::uint64_t whole = (1U << 20) - 1;
    return "Plik GML " + path +
           " jest zbyt duży na walidację kompleksową w dostępnej pamięci: ma " +
           mib(file_bytes, nearest) + " MiB" +
           (base_bytes > 0 ? " (z plikiem bazowym " + mib(files, nearest) + " MiB)"
                           : std::string()) +
           (base_bytes > 0 ? ", ich drzewa potrzebowałyby" : ", jego drzewo potrzebowałoby") +
           " około " + mib(needed, whole) + " MiB, a dostępne jest " + mib(available, 0) +
           " MiB; pliku nie sprawdzono";
}

} // namespace detail

ConformanceRunner::ConformanceRunner(ProgressCallback progress_callback_)
    : progress_callback(std::move(progress_callback_)) {
    ensure_loaded();
}

void ConformanceRunner::progress(int current, int total, const std::string& msg) const {
    if (progress_callback) {
        progress_callback(current, total, msg);
    }
}

ValidationResult ConformanceRunner::validate(const std::string& gml_path,
                                             const ValidateOptions& options) const {
    const auto bound = detail::bindings();
    const auto [root, parse_error] = parse_file(*bound, gml_path);
    if (!root) {
        return unparsed(parse_error);
    }
    const KeptTrees kept(options.keep_state, {*root});
    const std::string type =
        given(options.force_type) ? *options.force_type : bound->detect_gml_type(*root);
    if (type.empty()) {
        return unparsed(NOT_TYPED);
    }
    const std::string template_path =
        given(options.template_path) ? *options.template_path : bound->get_template_path(type);

    if (template_path.empty()) {
        ValidationResult result{type, "?"};
        result.object_status_map = build_object_status_map(*root);
        if (!options.run_xsd) {
            result.xsd_errors.push_back(no_template_text(type));
            return result;
        }
        progress(0, 1, "Walidacja XSD: " + type + "...");
        auto schema =
            check_schema(*bound, *root, gml_path, type, options.xsd_path, result.xsd_sources);
        result.xsd_valid = schema.valid;
        result.xsd_errors = std::move(schema.errors);
        // A register without a template is never passed as clean.
        result.xsd_errors.push_back(no_template_text(type));
        progress(1, 1, "Zakonczono");
        return result;
    }

    const ControlTemplate tmpl = bound->parse_template(template_path);
    ValidationResult result{type, tmpl.version};
    std::vector<Control> controls_to_run;
    for (const auto& control : tmpl.all_controls) {
        if (detail::selected(options.selected_control_ids, control)) {
            controls_to_run.push_back(control);
        }
    }
    // One pass reads the objects for the status map, their children for the
    // controls and, for rule functions, every element for their index.
    const bool rules = any_rule_function(controls_to_run);
    const auto children = std::make_shared<formula_evaluator::FeatureChildren>();
    pl::ElementsByName index;
    result.object_status_map =
        detail::build_object_status_map(*root, *children, rules ? &index : nullptr);
    if (!controls_to_run.empty()) {
        const std::string mode =
            given(options.template_path) ? "wybor uzytkownika" : "najnowsza dostepna";
        result.template_sources.push_back(
            detail::template_label(type, tmpl, template_path, mode, controls_to_run));
    }
    const int total_steps = static_cast<int>(controls_to_run.size()) + (options.run_xsd ? 1 : 0);
    int step = 0;
    if (options.run_xsd) {
        progress(step, total_steps, "Walidacja XSD...");
        auto schema =
            check_schema(*bound, *root, gml_path, type, options.xsd_path, result.xsd_sources);
        result.xsd_valid = schema.valid;
        result.xsd_errors = std::move(schema.errors);
        step = 1;
    }
    // The rule functions share one index of the tree, and the controls of a
    // class share one list of its objects.
    std::optional<pl::SharedIndexScope> shared;
    if (rules) {
        shared.emplace(*root, std::move(index));
    }
    detail::RunContext context(*root, children);
    for (const auto& control : controls_to_run) {
        progress(step, total_steps, control_text(control));
        result.control_results.push_back(detail::run_control(control, context));
        ++step;
    }
    progress(total_steps, total_steps, "Zakończono");
    return result;
}

ValidationResult
ConformanceRunner::validate_comprehensive(const std::string& gml_path,
                                          const ComprehensiveOptions& options) const {
    const auto bound = detail::bindings();
    refuse_beyond_memory(gml_path, options.base_gml_path);
    const auto [root, parse_error] = parse_file(*bound, gml_path);
    if (!root) {
        return unparsed(parse_error);
    }
    std::optional<kal::xml::Element> base_root;
    std::string base_error;
    if (!options.base_gml_path.empty()) {
        auto [base, error] = parse_file(*bound, options.base_gml_path);
        base_root = std::move(base);
        if (!base_root) {
            // The text names the base file, so that it is not taken for the checked one.
            const std::string prefix = "Blad parsowania GML: ";
            const std::string reason = error.substr(prefix.size());
            base_error = reason.find(options.base_gml_path) != std::string::npos
                             ? error
                             : prefix + options.base_gml_path + ": " + reason;
        }
    }
    std::vector<kal::xml::Element> trees{*root};
    if (base_root) {
        trees.push_back(*base_root);
    }
    const KeptTrees kept(options.keep_state, std::move(trees));
    const std::vector<std::string> types = detect_all_types(*root);
    if (types.empty()) {
        return unparsed(NO_TYPE_FOUND);
    }
    const std::map<std::string, std::string> no_paths;
    const auto& template_paths = options.template_paths ? *options.template_paths : no_paths;
    const auto& xsd_paths = options.xsd_paths ? *options.xsd_paths : no_paths;

    std::vector<std::string> versions;
    std::vector<std::string> labels;
    std::vector<std::pair<Control, std::string>> run_list;
    std::set<std::string> without_template;
    for (const auto& type : types) {
        const auto chosen = template_paths.find(type);
        const std::string path = chosen != template_paths.end() && !chosen->second.empty()
                                     ? chosen->second
                                     : bound->get_template_path(type);
        if (path.empty()) {
            without_template.insert(type);
            continue;
        }
        const ControlTemplate tmpl = bound->parse_template(path);
        versions.push_back(type + ":" + tmpl.version);
        std::vector<Control> type_controls;
        for (const auto& control : tmpl.all_controls) {
            if (detail::selected(options.selected_control_ids, control)) {
                run_list.emplace_back(control, type);
                type_controls.push_back(control);
            }
        }
        if (!type_controls.empty()) {
            const std::string mode =
                chosen != template_paths.end() ? "wybor uzytkownika" : "najnowsza dostepna";
            labels.push_back(detail::template_label(type, tmpl, path, mode, type_controls));
        }
    }

    ValidationResult result{kal::text::join(types, "+"),
                            versions.empty() ? "?" : kal::text::join(versions, ", ")};
    result.template_sources = std::move(labels);
    bool rules = false;
    for (const auto& pair : run_list) {
        rules = rules || pair.first.parameter.typ == "pythonFunction";
    }
    auto children = std::make_shared<formula_evaluator::FeatureChildren>();
    pl::ElementsByName index;
    result.object_status_map =
        detail::build_object_status_map(*root, *children, rules ? &index : nullptr);

    const int total = static_cast<int>(run_list.size()) +
                      (options.run_xsd ? static_cast<int>(types.size()) : 0) +
                      (options.run_topology ? 1 : 0);
    int step = 0;
    for (const auto& type : types) {
        if (options.run_xsd) {
            progress(step, total, "XSD: " + type + "...");
            const auto entry = xsd_paths.find(type);
            const std::optional<std::string> user_schema =
                entry != xsd_paths.end() ? std::optional<std::string>(entry->second) : std::nullopt;
            auto schema =
                check_schema(*bound, *root, gml_path, type, user_schema, result.xsd_sources);
            result.xsd_valid =
                result.xsd_valid ? (*result.xsd_valid && schema.valid) : schema.valid;
            result.xsd_errors.insert(result.xsd_errors.end(), schema.errors.begin(),
                                     schema.errors.end());
            ++step;
        }
        if (without_template.count(type) != 0) {
            result.xsd_errors.push_back(no_template_text(type));
        }
    }
    // A base file that was named but not read is told, not passed over.
    if (!base_error.empty()) {
        result.xsd_errors.push_back(base_error);
    }

    // The rules' index of the tree serves the topology checks too.
    std::optional<pl::SharedIndexScope> shared;
    if (rules) {
        shared.emplace(*root, std::move(index));
    }
    {
        detail::RunContext context(*root, children);
        for (const auto& [control, type] : run_list) {
            (void)type;
            progress(step, total, control_text(control));
            result.control_results.push_back(detail::run_control(control, context));
            ++step;
        }
        // The areas' own check, whatever the templates hold; told only when it finds.
        if (std::find(types.begin(), types.end(), "EGIB") != types.end()) {
            ControlResult areas = register_area_check(context);
            if (!areas.ok()) {
                result.control_results.push_back(std::move(areas));
            }
        }
    }
    // The objects' children were read for the controls; the topology checks
    // read the tree themselves.
    children.reset();
    if (options.run_topology) {
        progress(step, total, "Kontrola topologii...");
        const ProgressCallback forward = [this](int current, int count, const std::string& msg) {
            progress(current, count, msg);
        };
        result.topology_results = bound->run_topology_checks(*root, forward, base_root);
        ++step;
    }
    progress(total, total, "Zakończono");
    return result;
}

} // namespace kal::conformance::conformance_runner
