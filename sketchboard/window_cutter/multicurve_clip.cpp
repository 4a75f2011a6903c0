// The cutting of a register multicurve member by member: each piece of each
// member becomes its own polyline, the first one holding the register object
// and the others drawn as its member decorations.

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/detail/internal.hpp"
#include "sketchboard/window_cutter/tables.hpp"

namespace kal::sketchboard::window_cutter {

namespace {

using kal::geom::Coord;
using kal::geom::Geometry;
using kal::geom::GeometryType;

// One kept fragment. The member index points into the stored member list and the position is the
// distance along that member's line where the fragment starts; together they form the final sort
// key.
struct Piece {
    std::size_t member_index;
    double position;
    EntityPtr entity;
};

/// The piece's vertices in the axis order the member records are read in
/// (northing first), so that a cut multicurve reads back as it was cut.
kal::Value record_coords(const Entity& piece) {
    kal::ValueList coords;
    for (const auto& [x, y] : piece.points) {
        // The swap undoes the one made on reading: a drawing point with x 10 and y 20 is stored as
        // 20, 10. Without it, a cut multicurve would come back with its axes exchanged.
        coords.push_back(kal::Value::list({y, x}));
    }
    return kal::Value::list(std::move(coords));
}

// Only a LineString keeps its type. Any other type, the empty one included, becomes a Curve with
// one linear segment. The coordinates go on both the curve and its segment, because
// gml_curve_member_lines reads the segments first and falls back to the member's coords.
kal::Value member_record(const std::string& type, const Entity& piece) {
    const kal::Value coords = record_coords(piece);
    if (type == "LineString") {
        return kal::Value::map({{"type", "LineString"}, {"coords", coords}});
    }
    kal::Value segment = kal::Value::map(
        {{"type", "LineStringSegment"}, {"interpolation", "linear"}, {"coords", coords}});
    return kal::Value::map(
        {{"type", "Curve"}, {"coords", coords}, {"segments", kal::Value::list({segment})}});
}

void set_members(Entity& piece, const kal::Value& records) {
    // Starts from the attributes the piece already has, so its other keys survive; attributes that
    // are not a map are replaced by a new one.
    kal::Value attributes =
        piece.gml_attributes.is_map() ? piece.gml_attributes : kal::Value::map();
    attributes.set("_gml_curve_wrapper", "MultiCurve");
    attributes.set(GML_CURVE_MEMBERS_KEY, records);
    piece.gml_attributes = std::move(attributes);
}

} // namespace

// Returns the lead piece first and its decorations after it, or an empty list when no fragment is
// left. The member lines must come from this same entity, because their positions are used as
// indexes into its stored member list.
std::vector<EntityPtr> clip_multicurve_entity(const Entity& entity, const Geometry& extent,
                                              const std::vector<CurveMemberLine>& member_lines) {
    kal::Value members = kal::Value::list();
    if (entity.gml_attributes.is_map()) {
        const kal::Value* stored = entity.gml_attributes.find(GML_CURVE_MEMBERS_KEY);
        if (stored != nullptr && stored->is_list()) {
            members = *stored;
        }
    }
    std::vector<Piece> pieces;
    for (const CurveMemberLine& member : member_lines) {
        std::optional<Geometry> clipped;
        try {
            clipped = member.line.intersection(extent);
        } catch (const std::exception&) {
            // A member that cannot be clipped is skipped; the other members go on.
            continue;
        }
        std::vector<Geometry> fragments;
        // An intersection can also yield points, where the line only touches the extent, or a
        // mixed collection. Flattening it and keeping just line strings above the minimum length
        // leaves the real pieces.
        for (Geometry& part : flatten_geometry(&*clipped)) {
            if (part.type_id() == GeometryType::LineString &&
                part.length() > CLIP_TOLERANCES.min_length) {
                fragments.push_back(std::move(part));
            }
        }
        // Takes the smaller distance of the two ends along the member, so the order does not
        // depend on which way a fragment runs: one going from 8 back to 3 sorts at 3.
        const auto key = [&](const Geometry& fragment) {
            const std::vector<Coord> coords = fragment.coords();
            return std::min(
                member.line.project(kal::geom::point(coords.front().x, coords.front().y)),
                member.line.project(kal::geom::point(coords.back().x, coords.back().y)));
        };
        std::vector<std::pair<double, std::size_t>> order;
        for (std::size_t i = 0; i < fragments.size(); ++i) {
            order.emplace_back(key(fragments[i]), i);
        }
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [unused, index] : order) {
            EntityPtr piece = entity.clone();
            // The proxy stands for this single member as the source of the fragment. The entity's
            // own points, bulges and attributes describe the multicurve as a whole and are
            // therefore cleared; the member line needs no bulges, as its arcs are already
            // expanded.
            const EntityPtr proxy = entity.clone();
            proxy->points.clear();
            for (const Coord& c : member.line.coords()) {
                proxy->points.emplace_back(c.x, c.y);
            }
            proxy->bulges.clear();
            proxy->is_closed = false;
            proxy->gml_attributes = kal::Value::map();
            proxy->gml_original_points.clear();
            std::optional<Geometry> line =
                orient_fragment_and_store_phase(*proxy, *piece, fragments[index].clone());
            store_line_geometry(*piece, *line);
            // Measured only after the fragment has been oriented, from its actual first vertex, so
            // this value can differ from the key used for sorting above.
            const Coord first = line->coords().front();
            const double position = member.line.project(kal::geom::point(first.x, first.y));
            pieces.push_back({member.member, position, std::move(piece)});
        }
    }
    if (pieces.empty()) {
        return {};
    }
    // Member order comes first, then the place along the member: pieces (1, 0.0), (0, 7.5) and (0,
    // 2.0) end up as (0, 2.0), (0, 7.5), (1, 0.0). The front one becomes the lead.
    std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
        return std::tie(a.member_index, a.position) < std::tie(b.member_index, b.position);
    });
    kal::Value records = kal::Value::list();
    for (const Piece& piece : pieces) {
        std::string type;
        if (piece.member_index < members.size()) {
            const kal::Value& source = members.at(piece.member_index);
            if (source.is_map()) {
                const kal::Value* stored = source.find("type");
                if (stored != nullptr && stored->is_str()) {
                    type = stored->as_str();
                }
            }
        }
        // There is one record per piece, not per source member, so a member cut in two gives two
        // records of the same type.
        records.push_back(member_record(type, *piece.entity));
    }
    std::vector<EntityPtr> result;
    // This refers to an element of the pieces list, so that list must not grow or be reordered
    // from here on. The decoration fields are reset because the clone may have brought them along
    // from the source entity.
    const EntityPtr& lead = pieces.front().entity;
    lead->is_decoration = false;
    lead->decoration_of.reset();
    set_members(*lead, records);
    result.push_back(lead);
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        Entity& piece = *pieces[i].entity;
        piece.is_decoration = true;
        piece.decoration_of = lead;
        piece.technical_role = GML_MULTICURVE_MEMBER_ROLE;
        set_members(piece, records);
        result.push_back(pieces[i].entity);
    }
    return result;
}

} // namespace kal::sketchboard::window_cutter
