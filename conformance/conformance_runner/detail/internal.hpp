#pragma once

// Shared among the engine's own sources: the names bound at load and the
// state of one run.

#if !defined(KAL_INSIDE_CONFORMANCE_RUNNER)
#error "for kal_conformance_runner and its tests only (docs/layout.md)"
#endif

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/xml/element.hpp"
#include "conformance/conformance_runner/conformance_runner.hpp"
#include "conformance/formula_evaluator/formula_evaluator.hpp"
#include "conformance/predicate_library/predicate_library.hpp"
#include "conformance/predicate_library/shared_with_conformance.hpp"
#include "host/rulebook_loader/rulebook_loader.hpp"
#include "host/schema_gate/schema_gate.hpp"

namespace kal::conformance::conformance_runner::detail {

/// The providers bound at load.
struct Bindings {
    kal::host::schema_gate::ParseGml parse_gml;
    kal::host::schema_gate::DetectGmlType detect_gml_type;
    kal::host::schema_gate::ResolveSchemaSelection resolve_schema_selection;
    kal::host::schema_gate::ValidateXsd validate_xsd;
    kal::host::rulebook_loader::GetTemplatePath get_template_path;
    kal::host::rulebook_loader::ParseTemplate parse_template;
    RunTopologyChecks run_topology_checks;
};

/// The bindings of the last load(); throws kal::ImportError when not loaded.
std::shared_ptr<const Bindings> bindings();

/// One run over one parsed file: the document's prefix map and the objects
/// of each class, looked up once and shared by every control of the class.
class RunContext {
public:
    /// `children` is the store of object children the run read already
    /// (with its status map); the run's tables take theirs from it.
    explicit RunContext(const kal::xml::Element& root,
                        std::shared_ptr<formula_evaluator::FeatureChildren> children = nullptr);

    const kal::xml::Element& root() const noexcept { return m_root; }
    const predicate_library::detail::NamespaceMap& ns() const noexcept { return m_ns; }
    /// The active objects of the class in document order (the same list for
    /// every control of the class).
    const std::vector<kal::xml::Element>& objects_of(const std::string& gml_class);
    /// Those objects with their children read once, for the rule expressions
    /// of every control of the class.
    const formula_evaluator::FeatureTable& features_of(const std::string& gml_class);

private:
    kal::xml::Element m_root;
    predicate_library::detail::NamespaceMap m_ns;
    std::map<std::string, std::vector<kal::xml::Element>> m_objects;
    std::map<std::string, formula_evaluator::FeatureTable> m_features;
    std::shared_ptr<formula_evaluator::FeatureChildren> m_children;
};

/// build_object_status_map() reading each object's children into `children`
/// and, when `index` is given, every element of the tree into it by local
/// name in document order (the index a SharedIndexScope takes), in one pass.
std::vector<std::pair<std::string, std::string>>
build_object_status_map(const kal::xml::Element& root, formula_evaluator::FeatureChildren& children,
                        predicate_library::ElementsByName* index);

/// run_control over a run's context.
ControlResult run_control(const Control& ctrl, RunContext& context);
/// run_expression_control over a run's context.
void run_expression_control(const Control& ctrl, RunContext& context, ControlResult& cr);

/// The last component of a path, by the platform's path rules.
std::string file_name_of(const std::string& path);

/// The template label "<type> <version> (<file>; <mode><suffix>)".
std::string template_label(const std::string& type, const ControlTemplate& tmpl,
                           const std::string& path, const std::string& mode,
                           const std::vector<Control>& controls);

/// Whether a control is kept by the caller's selection.
bool selected(const std::optional<std::set<std::string>>& ids, const Control& ctrl);

/// The memory a comprehensive run holds per byte of the register files it
/// parses (the trees, the index of their elements, the status map and the
/// findings): 7.8 MiB per MiB of file measured at 1 GB by
/// bench/county_targets.sh, rounded up.
inline constexpr std::uint64_t COMPREHENSIVE_BYTES_PER_FILE_BYTE = 8;
/// What the run holds beside the trees (libraries, schemas, templates).
inline constexpr std::uint64_t COMPREHENSIVE_FLOOR_BYTES = std::uint64_t{64} << 20;

/// The refusal of a comprehensive run over `path` (`file_bytes` long, its
/// base file `base_bytes`, 0 without one) when the run would need more than
/// the `available` bytes of memory; empty when it fits.
std::string memory_refusal(const std::string& path, std::uint64_t file_bytes,
                           std::uint64_t base_bytes, std::uint64_t available);

} // namespace kal::conformance::conformance_runner::detail
