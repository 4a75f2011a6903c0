#pragma once

// Where the land-use labels of a sheet go: the order in which their groups
// are served, the colour of a generated label, and the local backtracking
// that moves suggested parcel-number labels aside to make room for one.
// All calls run on the caller's thread.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/geom/geometry.hpp"
#include "sketchboard/window_cutter/options.hpp"
#include "sketchboard/window_cutter/records.hpp"

namespace kal::sketchboard::window_cutter {

// --- placement priority and colour ------------------------------------------------------

/// The sort key of a land-use label group: (room ratio, group key), compared
/// by the ratio first and by the key second.
using KlasouzytekPlacementPriority = std::pair<double, KlasouzytekKey>;

/// The colour index of a generated land-use label when no label of the
/// drawing suggests one.
inline constexpr int DEFAULT_KLASOUZYTEK_COLOR = 94;

/// `klasouzytek_placement_priority`: the area of the largest visible polygon
/// part of the group (above `min_area`; 0 without visible geometry) divided
/// by the area of the group's label unrotated at the origin at the "EGKK"
/// text height of the drawing scale (at least `min_area`; a footprint that
/// cannot be made counts as 0), paired with the group's key.  Groups with
/// the least room sort first.  A failure of the polygon parts or of the text
/// height reaches the caller.
KlasouzytekPlacementPriority klasouzytek_placement_priority(const KlasouzytekGroup& group,
                                                            int drawing_scale);

/// `generated_klasouzytek_color`: the parent colour under the group's
/// land-use contour id, else under its soil-class contour id (empty ids are
/// never looked up), else the "EGUG" entry of the code map, else 94.  Never
/// fails on missing data.
int generated_klasouzytek_color(const KlasouzytekGroup& group,
                                const GeneratedKlasouzytekColorOptions& options = {});

// --- local backtracking ----------------------------------------------------------------------

/// `try_local_klasouzytek_suggestion_backtrack`: lifts the one or two
/// suggested parcel-number labels ("EGDE", "_clip_suggestion" the boolean
/// true) whose registered footprints lie in `polygon` out of the index and
/// searches jointly for a position of the new label (at 1.0, 0.9, 0.8 and
/// 0.75 of `standard_text_height`, the first factor that works) and free,
/// non-overlapping positions of the lifted labels inside the polygon,
/// keeping the arrangement whose footprints lie farthest apart.
///
/// On success the lifted labels are moved in place and registered at their
/// new positions, and the new label's position is returned; the new label is
/// neither created nor registered.  Without a result the lifted labels are
/// registered again unchanged (none, or more than two, qualifying: nothing
/// changes at all).  When an error leaves the call after lifting, every
/// lifted label gets back its former fields and exactly one footprint at its
/// former insert point and rotation before the error passes on.
std::optional<LocalLabelCandidate>
try_local_klasouzytek_suggestion_backtrack(LabelCollisionIndex& collision_index,
                                           const kal::geom::Geometry& polygon,
                                           const std::string& text, double standard_text_height);

} // namespace kal::sketchboard::window_cutter

namespace kal::sketchboard::window_cutter::detail {

/// Where the local backtracking stands when it calls its test hook.
enum class BacktrackStage {
    /// The qualifying labels have been taken out of the index.
    lifted,
    /// One more lifted label has been moved and registered at its new place
    /// (the hook's count says how many so far).
    applied,
};

/// A test seam of the local backtracking: when set, called on the calling
/// thread at each stage, with the number of labels lifted or moved so far;
/// an error it raises leaves the backtracking as any other error would.
using BacktrackHook = std::function<void(BacktrackStage stage, std::size_t count)>;

/// The hook of the calling thread (empty by default).
BacktrackHook& backtrack_test_hook();

/// The score of one complete arrangement of the local backtracking; the
/// smaller score is the better arrangement.
struct BacktrackScore {
    /// The smallest distance between two footprints of the arrangement,
    /// rounded to 12 decimals (half to even) and negated.
    double negated_gap = 0.0;
    /// The sum of the absolute rotations, rounded to 9 decimals.
    double rotation_sum = 0.0;
    /// Anchor x, anchor y and rotation of each position, each rounded to 9
    /// decimals: the new label's first, then the lifted labels' in order.
    std::vector<double> positions;

    /// Lexicographic: the gap, then the rotations, then the positions.
    friend bool operator<(const BacktrackScore& a, const BacktrackScore& b) {
        if (a.negated_gap != b.negated_gap) {
            return a.negated_gap < b.negated_gap;
        }
        if (a.rotation_sum != b.rotation_sum) {
            return a.rotation_sum < b.rotation_sum;
        }
        return a.positions < b.positions;
    }
};

/// The score of an arrangement whose footprints lie at least `min_gap`
/// apart, `positions` holding the new label's position first.
BacktrackScore
backtrack_arrangement_score(double min_gap,
                            const std::vector<const LocalLabelCandidate*>& positions);

} // namespace kal::sketchboard::window_cutter::detail
