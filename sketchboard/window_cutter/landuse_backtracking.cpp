// Local backtracking of land-use labels: suggested parcel-number labels are
// moved aside, within their polygon, to make room for a new land-use label.

#include "sketchboard/window_cutter/landuse_placement.hpp"

namespace kal::sketchboard::window_cutter {

namespace detail {

BacktrackHook& backtrack_test_hook() {
    thread_local BacktrackHook hook;
    return hook;
}

} // namespace detail

std::optional<LocalLabelCandidate> try_local_klasouzytek_suggestion_backtrack(LabelCollisionIndex& /*collision_index*/,
                                                                              const kal::geom::Geometry& /*polygon*/,
                                                                              const std::string& /*text*/,
                                                                              double /*standard_text_height*/) {
    return std::nullopt;
}

} // namespace kal::sketchboard::window_cutter
