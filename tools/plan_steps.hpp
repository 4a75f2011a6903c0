#pragma once

// The export and report steps of `kalviron plan ... --base BASE.gml`: the
// project read from its database, the export analysis of the drawing
// against the base GML, the questions of both steps put into the plan, and
// once they are answered the export settings and the report data.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "common/value/value.hpp"
#include "host/sheet_items/sheet_items.hpp"

namespace kal::tools {

struct PlanStepsOptions {
    /// The project database and the project's id (the first project when none).
    std::string project;
    std::optional<std::int64_t> id;
    /// The base GML the entities came from.
    std::string base;
    /// Where the export settings go, for `kalviron export-diff --choices`.
    std::string settings;
};

/// What the steps keep between their questions and their answers.
struct PlanSteps {
    Value analiza;
    Value context;
};

/// Adds the questions of the export step ("gml_...") and of the report step
/// ("spr_...") to `plan["decisions"]`.  Nothing after a message on standard
/// error (the project cannot be read, a provider fails).
std::optional<PlanSteps>
add_plan_steps(const PlanStepsOptions& options,
               const std::vector<kal::host::sheet_items::EntityPtr>& entities, Value& plan);

/// When the answer to the base-file question chose another file than the
/// base (or files per register), makes the export analysis again from it
/// and adds the questions of the new analysis that the plan lacks.  false
/// after a message on standard error (the chosen file cannot be read whole,
/// a provider fails).
bool follow_source_answer(const PlanStepsOptions& options,
                          const std::vector<kal::host::sheet_items::EntityPtr>& entities,
                          Value& plan, PlanSteps& steps);

/// The subject parcels of the project (the `numer_dzialki` of its subject
/// parcels), null when it has none; none, after a message naming the
/// database and the reason, when the project cannot be read (a failing
/// device or a missing project is never taken for a project without them).
std::optional<Value> project_subjects(const PlanStepsOptions& options);

/// Prints the export remarks; with every decision answered writes the
/// settings file (when asked), prints the arguments of `kalviron export-diff`,
/// the report data and its remarks.  0, or 1 after "Otwarta decyzja <id>"
/// or another failure.
int finish_plan_steps(const PlanStepsOptions& options, const PlanSteps& steps, const Value& plan,
                      std::ostream& out);

} // namespace kal::tools
