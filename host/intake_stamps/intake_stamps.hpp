#pragma once

// Stand-in of the host's module `sketchboard.intake_stamps`: the
// documentation numbers and acceptance dates of imported register objects.
// The host resolves them from its own operat records; this stand-in has
// none, so the two resolving operations leave the objects as they are and
// the copy adds nothing.

#include <functional>
#include <memory>
#include <vector>

#include "common/value/value.hpp"
#include "host/register_features/register_features.hpp"

namespace kal::host::intake_stamps {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "sketchboard.intake_stamps";

using Objects = std::vector<register_features::GMLObjectPtr>;

/// Fills in the acceptance dates of the documentation that `objects` name,
/// changing the objects in place (here: leaves them as they are).
void resolve_operat_acceptance_dates(Objects& objects);
/// Fills in the display form of the operat numbers of the EGiB `objects`,
/// changing them in place (here: leaves them as they are).
void resolve_egib_operat_display(Objects& objects);
/// Adds the resolved values of an object's free attribute map `attributes` to
/// the map `result` (here: adds nothing).
void copy_resolved_acceptance_metadata(const kal::Value& attributes, kal::Value& result);

/// The module object registered under MODULE_NAME; a test may blank a
/// function to reproduce a host that lacks it.
struct Api {
    std::function<void(Objects&)> resolve_operat_acceptance_dates =
        intake_stamps::resolve_operat_acceptance_dates;
    std::function<void(Objects&)> resolve_egib_operat_display =
        intake_stamps::resolve_egib_operat_display;
    std::function<void(const kal::Value&, kal::Value&)> copy_resolved_acceptance_metadata =
        intake_stamps::copy_resolved_acceptance_metadata;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::intake_stamps
