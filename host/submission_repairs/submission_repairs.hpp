#pragma once

// Stand-in of the host's module `sketchboard.submission_repairs`: repairs a
// submission needs before the county centre takes it.  Here only the plan of
// numbers for new contours, which would otherwise be exported with the
// placeholder "0".
//
// Rules of this stand-in (the host owns the real ones):
// - a contour is a land-use contour (EGUG, number under "id_uzytku", kind
//   "UG") or a classification contour (EGKK, "id_konturu", kind "KK") that
//   is no decoration and no label (TEXT, MTEXT in any letter case);
// - it needs a number when its status is "new" and its identifier (trimmed)
//   is empty, "0" or ends with ".0";
// - the number is the next free one of its kind within its precinct: one
//   above the largest number that the contours of the list carry after
//   their identifier's last "." (those given in this plan included), in
//   list order; the precinct is that of the contour's own identifier
//   ("061304_5.0012.UG.0"), else the first one the contours of its kind
//   carry, else none;
// - the proposed value is "<precinct>.<kind>.<number>", or the number alone
//   without a precinct; the label is the code, the kind's register value
//   (OFU or OZK) when there is one, and the first 8 characters of the local
//   id in square brackets.

#include <memory>
#include <string>
#include <vector>

#include "common/value/value.hpp"
#include "host/sheet_items/sheet_items.hpp"

namespace kal::host::submission_repairs {

/// The name under which the module is registered in kal::plugin::Registry.
inline constexpr const char* MODULE_NAME = "sketchboard.submission_repairs";

using EntityList = std::vector<kal::host::sheet_items::EntityPtr>;

/// One row of the contour numbering plan.
struct ContourNumberRow {
    kal::host::sheet_items::EntityPtr entity;
    std::string attr_key;
    Value new_value;
    std::string label;
};

/// `plan_contour_numbers`: the rows for the contours that need a number, in
/// list order.  Changes nothing.
std::vector<ContourNumberRow> plan_contour_numbers(const EntityList& entities);

/// The module's interface as the registry hands it out.
class Api {
public:
    virtual ~Api() = default;
    virtual std::vector<ContourNumberRow>
    plan_contour_numbers(const EntityList& entities) const = 0;
};

/// Registers (or replaces) the stand-in under MODULE_NAME.
void register_standin();

} // namespace kal::host::submission_repairs
