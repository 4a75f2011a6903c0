#pragma once

// Stand-in of the host's module `sketchboard.trimmed_caption_review`: the
// completeness check of the labels of a drawing cut to a sheet.  The clip
// pipeline binds `check_clipped_labels` at every call and passes its report
// through unchanged.
//
// What this stand-in checks: a labelled object is an object of the input
// that a visible TEXT or MTEXT label of the input names under the attribute
// "label_parent_local_id".  Of those it counts the ones the result still
// holds (a visible entity other than a text carrying that `gml_local_id`)
// and, of these, the ones that no visible label of the result names any
// more.  A result label names an object through "label_parent_local_id",
// and a generated land-use label also names the land-use and soil-class
// contours of its group ("egug_local_id" and "egkk_local_id" of its
// "_clip_klasouzytek_key").  Entities on a hidden layer are left out of
// both lists.  The extent is accepted and not consulted: what the result
// holds is what the sheet shows.
//
// The report is a string-keyed map with these keys, in this order:
//   "labelled_objects"      integer: labelled objects of the input
//   "kept_objects"          integer: of those, the ones the result holds
//   "unlabelled_objects"    integer: of the kept ones, those without a label
//   "unlabelled_local_ids"  list of texts: their local ids, ascending
//   "cancelled"             boolean: the check stopped because `is_cancelled`
//                           answered true (every count is then 0, the list empty)
// `hidden_layers` is None, or a list, tuple or set of layer names compared
// trimmed and without regard to letter case; any other value hides nothing.
// `is_cancelled` (may be empty) is asked before the check and after every
// 64 entities of each list.

#include <functional>
#include <memory>
#include <vector>

#include "common/geom/geometry.hpp"
#include "common/value/value.hpp"
#include "host/sheet_items/sheet_items.hpp"

namespace kal::host::trimmed_caption_review {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "sketchboard.trimmed_caption_review";

using EntityList = std::vector<sheet_items::EntityPtr>;
using CancelCallback = std::function<bool()>;

/// `check_clipped_labels(entities, final, extent, is_cancelled, hidden_layers=...)`:
/// the report described above.  Neither list is changed.
kal::Value check_clipped_labels(const EntityList& entities, const EntityList& final_entities,
                                const kal::geom::Geometry& extent,
                                const CancelCallback& is_cancelled,
                                const kal::Value& hidden_layers = {});

/// The module object registered under MODULE_NAME; a test may blank the
/// function to reproduce a host that lacks it.
struct Api {
    std::function<kal::Value(const EntityList&, const EntityList&, const kal::geom::Geometry&,
                             const CancelCallback&, const kal::Value&)>
        check_clipped_labels = trimmed_caption_review::check_clipped_labels;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::trimmed_caption_review
