// The direction and dash phase of a cut piece of line: the piece is turned
// to run along the line it was cut from, and the dash pattern continues at
// the piece's first point.

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/detail/internal.hpp"

namespace kal::sketchboard::window_cutter {

namespace {

using kal::geom::Coord;
using kal::geom::Geometry;

// An absolute distance in drawing units, not scaled to the size of the line.
constexpr double RING_CLOSE_DISTANCE = 1e-08;

// At least three coordinates are needed, so a two-point line is no ring however close its ends
// are.
bool is_ring(const std::vector<Coord>& coords) {
    if (coords.size() <= 2) {
        return false;
    }
    return std::hypot(coords.front().x - coords.back().x, coords.front().y - coords.back().y) <=
           RING_CLOSE_DISTANCE;
}

/// The candidate of an entity's own line with its stored phase; a stored
/// source length too short to count is derived from the line.
std::optional<SourceCandidate> entity_candidate(const Entity& entity) {
    const detail::Bindings& host = detail::bound();
    std::optional<Geometry> line = line_geometry_from_entity(entity);
    if (!line) {
        return std::nullopt;
    }
    const double phase = host.get_linetype_phase(entity).value_or(0.0);
    const bool closed = host.is_linetype_source_closed(entity);
    double source_length = host.get_linetype_source_length(entity).value_or(0.0);
    if (!(source_length > CLIP_TOLERANCES.min_length)) {
        // On an open line the phase counts as length already run before its start. With phase 3
        // and length 10 the source length is 13, which is also the phase reached at the line's far
        // end. A closed source is just its own perimeter.
        source_length = closed ? line->length() : phase + line->length();
    }
    return SourceCandidate{std::move(*line), phase, source_length, closed};
}

// Rings carry no stored phase, so their pattern starts at 0 on the first vertex and the perimeter
// serves as source length. Rings that are too short or cannot be built add nothing.
void add_ring_candidates(std::vector<SourceCandidate>& candidates, const kal::Value& attributes) {
    for (const auto& ring : detail::bound().get_attr_interior_rings_xy(attributes)) {
        if (std::optional<Geometry> line =
                line_from_points(XYList(ring.begin(), ring.end()), true)) {
            const double length = line->length();
            candidates.push_back({std::move(*line), 0.0, length, true});
        }
    }
}

// The score is the largest distance of the piece's start, middle and end from the candidate; the
// direction error is the gap between the piece's length and the distance along the candidate in
// the better direction. The pointer refers into the candidate vector, which must stay unchanged
// while a match is in use.
struct Match {
    double score = 0.0;
    double direction_error = 0.0;
    bool reverse = false;
    const SourceCandidate* candidate = nullptr;
};

// Brings the remainder into the range from 0 up to but excluding the divisor, which must be
// positive: -3 with divisor 10 gives 7. The last step catches a tiny negative remainder whose sum
// rounds up to the divisor itself.
double floored_mod(double value, double divisor) {
    double r = std::fmod(value, divisor);
    if (r < 0.0) {
        r += divisor;
    }
    return r >= divisor ? r - divisor : r;
}

} // namespace

// The order is a ranking: among equally good matches the earliest candidate wins, so references
// come before the entity's own line, and that before original points, interior rings and the
// stored boundary snapshot.
std::vector<SourceCandidate>
fragment_source_candidates(const Entity& source, const std::vector<const Entity*>* references) {
    std::vector<SourceCandidate> candidates;
    if (references != nullptr) {
        for (const Entity* reference : *references) {
            if (reference == nullptr) {
                continue;
            }
            if (std::optional<SourceCandidate> candidate = entity_candidate(*reference)) {
                candidates.push_back(std::move(*candidate));
            }
        }
    }
    // A closed polyline whose outline is not drawn does not offer its own line or stored phase;
    // its original points, rings and snapshot can still match.
    const bool hidden_surface =
        source.entity_type == "LWPOLYLINE" && source.is_closed && !source.draw_outline;
    if (!hidden_surface) {
        if (std::optional<SourceCandidate> candidate = entity_candidate(source)) {
            candidates.push_back(std::move(*candidate));
        }
    }
    if (std::optional<Geometry> line =
            line_from_points(source.gml_original_points, source.is_closed)) {
        const double length = line->length();
        candidates.push_back({std::move(*line), 0.0, length, source.is_closed});
    }
    add_ring_candidates(candidates, source.gml_attributes);
    add_ring_candidates(candidates, source.gml_original_attributes);
    if (source.gml_attributes.is_map()) {
        const kal::Value* snapshot = source.gml_attributes.find(CLIP_SOURCE_BOUNDARY_KEY);
        if (snapshot != nullptr && snapshot->is_sequence()) {
            for (const kal::Value& points : *snapshot) {
                if (std::optional<Geometry> line = line_from_points(points, false)) {
                    // Snapshot lines are built as open, so whether one is a ring is read from its
                    // coordinates instead of a flag.
                    const bool closed = is_ring(line->coords());
                    const double length = line->length();
                    candidates.push_back({std::move(*line), 0.0, length, closed});
                }
            }
        }
    }
    return candidates;
}

// Returns the piece, turned if needed, and writes the dash data to the clone, not to the source. A
// missing, empty or too short piece is returned at once and leaves the clone untouched.
std::optional<Geometry>
orient_fragment_and_store_phase(const Entity& source, Entity& clone,
                                std::optional<Geometry> fragment,
                                const std::vector<const Entity*>* references) {
    if (!fragment || fragment->is_empty() || !(fragment->length() > CLIP_TOLERANCES.min_length)) {
        return fragment;
    }
    const std::vector<Coord> coords = fragment->coords();
    if (coords.size() < 2) {
        return fragment;
    }
    const detail::Bindings& host = detail::bound();
    const double piece_length = fragment->length();
    const Geometry start = kal::geom::point(coords.front().x, coords.front().y);
    const Geometry end = kal::geom::point(coords.back().x, coords.back().y);
    // The middle is tested as well as the ends, because a piece can touch a candidate at both ends
    // and still bow away from it in between.
    const Geometry mid = fragment->interpolate(piece_length / 2.0);

    const std::vector<SourceCandidate> candidates = fragment_source_candidates(source, references);
    const double threshold = std::max(20.0 * CLIP_TOLERANCES.relation_buffer, 1e-05);
    std::optional<Match> best;
    for (const SourceCandidate& candidate : candidates) {
        try {
            const double score =
                std::max({start.distance(candidate.line), end.distance(candidate.line),
                          mid.distance(candidate.line)});
            if (score > threshold) {
                continue;
            }
            const double total = candidate.line.length();
            const double s = candidate.line.project(start);
            const double e = candidate.line.project(end);
            double forward = 0.0;
            double backward = 0.0;
            // On a ring the piece may run across the seam, so distances wrap. With perimeter 40,
            // start at 35, end at 5 and piece length 10, forward is 10 and backward 30, so the
            // direction is kept. On an open line with start at 8, end at 2 and length 6, forward
            // is 0 and backward 6, so the piece is turned.
            if (is_ring(candidate.line.coords()) && total > CLIP_TOLERANCES.min_length) {
                forward = floored_mod(e - s, total);
                backward = floored_mod(s - e, total);
            } else {
                forward = std::max(e - s, 0.0);
                backward = std::max(s - e, 0.0);
            }
            const double forward_error = std::fabs(forward - piece_length);
            const double backward_error = std::fabs(backward - piece_length);
            // Equal errors do not reverse the piece, so an undecided direction stays as cut.
            const Match match{score, std::min(forward_error, backward_error),
                              backward_error < forward_error, &candidate};
            // Closeness decides first; the direction error matters only between candidates with
            // exactly equal scores.
            if (!best || std::pair(match.score, match.direction_error) <
                             std::pair(best->score, best->direction_error)) {
                best = match;
            }
        } catch (const std::exception&) {
            // A candidate that cannot be measured is no match; the next one is tried.
            continue;
        }
    }

    // Without a matching line there is no offset to measure, so the source's own phase is passed
    // on unchanged and the piece is not turned. The full context is set only if a usable source
    // length is stored.
    if (!best) {
        const double phase = host.get_linetype_phase(source).value_or(0.0);
        const std::optional<double> source_length = host.get_linetype_source_length(source);
        if (source_length && *source_length > CLIP_TOLERANCES.min_length) {
            host.set_linetype_clip_context(clone, {phase, *source_length, piece_length,
                                                   host.is_linetype_source_closed(source),
                                                   CLIP_TOLERANCES.relation_buffer});
        } else {
            host.set_linetype_phase(clone, phase);
        }
        return fragment;
    }

    Geometry piece = std::move(*fragment);
    if (best->reverse) {
        try {
            piece = kal::geom::line_string(std::vector<Coord>(coords.rbegin(), coords.rend()));
        } catch (const std::exception&) {
            // A piece that cannot be reversed keeps the direction it was cut in.
            return piece;
        }
    }
    // The offset is measured again from the piece's present first point, since turning swaps the
    // ends. In the open example above it is 2, not 8, and with a candidate phase of 3 the stored
    // phase becomes 5. The sum is handed over without wrapping it to the source length.
    const Coord first = piece.coords().front();
    const double offset = best->candidate->line.project(kal::geom::point(first.x, first.y));
    host.set_linetype_clip_context(
        clone, {best->candidate->phase + offset, best->candidate->source_length, piece.length(),
                best->candidate->closed, CLIP_TOLERANCES.relation_buffer});
    return piece;
}

} // namespace kal::sketchboard::window_cutter
