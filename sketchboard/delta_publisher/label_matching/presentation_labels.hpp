#pragma once

// Label entities of the register presentations, as the drawing import draws
// them, for entities made by entities_from_register_objects.
//
// Until the drawing import is built, presentation_label_entities stands in
// for its labels: one TEXT entity per entity whose attributes hold a usable
// `label_position`, in entity order.  The text stands at the position
// (easting, northing), shows `label_text`, is turned by the stored
// `label_rotation` (radians, the register's sense) back into drawing degrees,
// carries the object's code, its status and register tracking, and links its
// object by `label_parent_local_id` and `label_parent_gml_id`; a stored
// `label_justification` is kept on the label as its own.

#if !defined(KAL_INSIDE_DELTA_PUBLISHER) && !defined(KAL_INSIDE_DELTA_PUBLISHER_TESTS) &&          \
    !defined(KAL_INSIDE_TOOLS) && !defined(KAL_INSIDE_BENCH)
#error                                                                                             \
    "for kal_delta_publisher and its tests, the tests that use its fixtures, tools/ and bench/ only (docs/layout.md)"
#endif

#include "sketchboard/delta_publisher/delta_publisher.hpp"

namespace kal::sketchboard::delta_publisher {

/// The presentation labels of the entities (see the header comment).
EntityList presentation_label_entities(const EntityList& entities);

} // namespace kal::sketchboard::delta_publisher
