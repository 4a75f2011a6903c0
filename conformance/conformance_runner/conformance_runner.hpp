#pragma once

// The template validation engine: checks a register GML file against the
// control template of its register (rule functions and rule expressions),
// optionally with the register schema check, and, in a comprehensive run,
// every register the file holds together with the topology checks.
//
// load() binds the host's schema and template services, the rule functions,
// the rule expressions and the topology checker; a missing provider makes it
// fail with kal::ImportError.  A ConformanceRunner loads the module on first
// construction.  Every call runs on the caller's thread and keeps nothing.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/core/progress.hpp"
#include "common/xml/element.hpp"
#include "conformance/adjacency_audit/adjacency_audit.hpp"
#include "host/rulebook_loader/rulebook_loader.hpp"

namespace kal::conformance::conformance_runner {

/// The name under which the host loads the module.
inline constexpr const char* MODULE_NAME = "conformance.conformance_runner";

/// The namespace name of GML 3.2 (gml:id).
inline constexpr const char* NS_GML_32 = "http://www.opengis.net/gml/3.2";

using Control = kal::host::rulebook_loader::Control;
using ControlTemplate = kal::host::rulebook_loader::ControlTemplate;
using TopoCheckResult = kal::conformance::adjacency_audit::TopoCheckResult;
using TopoError = kal::conformance::adjacency_audit::TopoError;
/// (current, total, message)
using ProgressCallback = kal::progress::CheckProgressFn;

// --- result records -----------------------------------------------------------

/// One finding of a control, or one failure while running it (`technical`).
struct ValidationError {
    std::string control_id;
    std::string gml_id;
    std::string error_phrase;
    std::string detail{};
    bool technical = false;

    friend bool operator==(const ValidationError&, const ValidationError&) = default;
};

/// The control id under which a comprehensive run reports the parcel areas
/// that are no register numbers (its own check, beside the templates').
inline constexpr const char* REGISTER_AREA_CHECK_ID = "KALVIRON_POWIERZCHNIE";

/// The outcome of one control.
struct ControlResult {
    std::string control_id;
    std::string control_name;
    std::string gml_class;
    std::string error_phrase;
    std::vector<ValidationError> errors{};
    bool executed = true;

    /// No entries, whatever `executed` holds.
    bool ok() const noexcept { return errors.empty(); }

    friend bool operator==(const ControlResult&, const ControlResult&) = default;
};

/// The outcome of one run over one GML file.
struct ValidationResult {
    std::string gml_type;
    std::string template_version;
    std::vector<std::string> xsd_sources{};
    std::vector<std::string> template_sources{};
    std::optional<bool> xsd_valid{};
    std::vector<std::string> xsd_errors{};
    std::vector<ControlResult> control_results{};
    std::vector<TopoCheckResult> topology_results{};
    /// gml:id -> "nowy", "istniejacy", "zmodyfikowany" or "usuniety", in first-seen order.
    std::vector<std::pair<std::string, std::string>> object_status_map{};
    /// An attachment carried for the host; nothing here reads or sets it.
    std::shared_ptr<const void> qgis_result{};

    /// Schema texts plus every control entry (failure entries count); topology
    /// findings do not count.
    std::size_t total_errors() const noexcept;
    /// Every topology finding, warnings included.
    std::size_t total_topology_errors() const noexcept;

    friend bool operator==(const ValidationResult&, const ValidationResult&) = default;
};

// --- the topology checker -------------------------------------------------------

/// The name under which the topology checker is provided to this module.
inline constexpr const char* TOPOLOGY_CHECKER_PROVIDER =
    "conformance.conformance_runner.TopologyChecker";

/// Constructs the topology checker on the root (with the progress callback
/// and the base root) and runs all its checks.
using RunTopologyChecks = std::function<std::vector<TopoCheckResult>(
    const kal::xml::Element& root, const ProgressCallback& progress_cb,
    const std::optional<kal::xml::Element>& base_root)>;

struct TopologyCheckerProvider {
    RunTopologyChecks run_all;
};

/// Registers (or replaces) the topology checker that load() binds.
void register_topology_checker(RunTopologyChecks run_all);

/// The topology checker of adjacency_audit: constructed on the root with the
/// progress callback and the base root, all its checks run.
std::vector<TopoCheckResult>
run_topology_checker(const kal::xml::Element& root, const ProgressCallback& progress_cb,
                     const std::optional<kal::xml::Element>& base_root);

// --- module load ------------------------------------------------------------------

/// Binds the providers (kal::ImportError naming the first module or name
/// missing).  Loading again rebinds.
void load();
/// Loads the module unless it is loaded.
void ensure_loaded();
/// Forgets the load (tests).
void unload_for_tests();

/// Control id -> the corrected expression that replaces the template's own.
const std::map<std::string, std::string>& KNOWN_TEMPLATE_EXPRESSION_FIXES();

/// (template_fix_suffix) "" or "; <n> lokalna poprawka / lokalne poprawki skladni szablonu".
std::string template_fix_suffix(const std::vector<Control>& controls);

/// (build_object_status_map) the life-cycle status of every object two
/// levels below the root, from the file alone.
std::vector<std::pair<std::string, std::string>>
build_object_status_map(const kal::xml::Element& root);

// --- the engine ---------------------------------------------------------------------

struct ValidateOptions {
    bool run_xsd = true;
    std::optional<std::set<std::string>> selected_control_ids{};
    std::optional<std::string> force_type{};
    std::optional<std::string> xsd_path{};
    std::optional<std::string> template_path{};
    /// When set, handed the parsed tree instead of freeing it at the end: a
    /// caller about to exit keeps it, and the system takes the memory back whole.
    std::function<void(std::shared_ptr<void>)> keep_state{};
};

struct ComprehensiveOptions {
    bool run_xsd = true;
    bool run_topology = true;
    std::optional<std::set<std::string>> selected_control_ids{};
    std::string base_gml_path{};
    std::optional<std::map<std::string, std::string>> xsd_paths{};
    std::optional<std::map<std::string, std::string>> template_paths{};
    /// As ValidateOptions::keep_state, for the file's tree and the base file's.
    std::function<void(std::shared_ptr<void>)> keep_state{};
};

class ConformanceRunner {
public:
    /// Loads the module when it is not loaded (kal::ImportError for a missing provider).
    explicit ConformanceRunner(ProgressCallback progress_callback_ = nullptr);

    ProgressCallback progress_callback;

    /// (progress) calls the callback when set; its failures are not caught.
    void progress(int current, int total, const std::string& msg) const;

    /// The file at `gml_path` against the template of its register (or of
    /// `options.force_type`): the schema check unless `options.run_xsd` is
    /// false, then the template's controls (those of
    /// `options.selected_control_ids` when given), in template order.  A file
    /// that cannot be parsed or whose register is not recognised gives a
    /// result of `gml_type` "?" holding only the reason in `xsd_errors`; a register without a
    /// template gets the schema check and a closing `xsd_errors` entry saying
    /// so.  The progress callback is called as the steps go.
    ValidationResult validate(const std::string& gml_path,
                              const ValidateOptions& options = {}) const;

    /// One file against every register it holds, with the topology checks.
    /// A file holding EGiB data gets, after the templates' controls, the
    /// control REGISTER_AREA_CHECK_ID when some parcel's poleEwidencyjne or
    /// land-use powierzchnia is no finite number above 0 and below 10^7 ha.
    /// Throws kal::RuntimeError, before anything is parsed, when the trees of
    /// the file and its base file would not fit in the memory the system has
    /// at hand (8 bytes per byte of the files and 64 MiB, against
    /// "MemAvailable" of /proc/meminfo); the text names the file's size, the
    /// memory the run would need and the memory available.
    ValidationResult validate_comprehensive(const std::string& gml_path,
                                            const ComprehensiveOptions& options = {}) const;

    /// (run_control) one control on the parsed file; never fails.
    ControlResult run_control(const Control& ctrl, const kal::xml::Element& root,
                              const std::string& gml_type) const;
    /// (run_expression_control) one expression control; records syntax and
    /// per-object evaluation failures, lets others through.
    void run_expression_control(const Control& ctrl, const kal::xml::Element& root,
                                ControlResult& cr) const;

    /// The template that applies to a GML file, or nothing (never fails).
    std::optional<ControlTemplate> get_template(const std::string& gml_path) const;

    /// (detect_all_types) the registers present, in ascending text order.
    static std::vector<std::string> detect_all_types(const kal::xml::Element& root);
    /// The newest template of each register that has a readable one, in the
    /// order BDOT500, GESUT, EGIB.
    static std::vector<std::pair<std::string, ControlTemplate>> list_templates();
};

} // namespace kal::conformance::conformance_runner
