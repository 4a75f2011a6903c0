#pragma once

// Small hand-made EGiB entities for the identity and building-cluster tests.

#include <string>
#include <utility>

#include "sketchboard/delta_publisher/tests/fixture.hpp"

namespace kal::sketchboard::delta_publisher::testing {

/// An EGiB entity of the code, with its identity and status.
inline EntityPtr egib(const std::string& code, const std::string& local_id,
                      const std::string& status = "from_gml", PointList points = {},
                      Value attrs = Value::map()) {
    auto ent = kal::host::sheet_items::make_entity();
    ent->entity_type = "LWPOLYLINE";
    ent->gml_code = code;
    ent->gml_status = status;
    ent->gml_local_id = local_id;
    ent->gml_version_id = local_id.empty() ? "" : "2024-01-01T10:00:00";
    ent->gml_przestrzen_nazw = "PL.TEST.EGIB";
    ent->is_closed = true;
    ent->points = points;
    ent->gml_original_points = std::move(points);
    ent->gml_attributes = attrs;
    ent->gml_original_attributes = std::move(attrs);
    return ent;
}

/// A square outline with its lower left corner at (x, y), closed by its first vertex.
inline PointList square(double x, double y, double side) {
    return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}};
}

/// A rectangle outline from (x0, y0) to (x1, y1), closed by its first vertex.
inline PointList rect_xy(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

inline EntityPtr building(const std::string& local_id, PointList points = {},
                          Value attrs = Value::map(), const std::string& status = "from_gml") {
    return egib("EGBU", local_id, status, std::move(points), std::move(attrs));
}

/// A block (EGBL) naming its building by `budynek_ref` (none when empty).
inline EntityPtr block(const std::string& local_id, const std::string& ref, PointList points = {},
                       const std::string& status = "from_gml") {
    Value attrs = Value::map();
    if (!ref.empty()) {
        attrs.set("budynek_ref", Value(ref));
    }
    return egib("EGBL", local_id, status, std::move(points), std::move(attrs));
}

/// The two halves of an open ring cut straight from the middle of its first
/// edge to the middle of the edge halfway round (at least four vertices).
inline std::pair<PointList, PointList> straight_cut(const PointList& ring) {
    const auto mid = [](const auto& a, const auto& b) {
        return std::make_pair((a.first + b.first) / 2.0, (a.second + b.second) / 2.0);
    };
    const std::size_t k = ring.size() / 2;
    const auto m0 = mid(ring[0], ring[1]);
    const auto mk = mid(ring[k], ring[k + 1 < ring.size() ? k + 1 : 0]);
    PointList first = {m0};
    first.insert(first.end(), ring.begin() + 1, ring.begin() + static_cast<long>(k) + 1);
    first.push_back(mk);
    PointList second = {mk};
    second.insert(second.end(), ring.begin() + static_cast<long>(k) + 1, ring.end());
    second.push_back(ring[0]);
    second.push_back(m0);
    return {std::move(first), std::move(second)};
}

/// A new parcel drawn with the outline in the namespace of the parcel it
/// comes from.
inline EntityPtr new_parcel_of(const Entity& parent, PointList outline, Value attrs) {
    auto child = kal::host::sheet_items::make_entity();
    child->entity_type = "LWPOLYLINE";
    child->gml_code = "EGDE";
    child->gml_status = "new";
    child->gml_przestrzen_nazw = parent.gml_przestrzen_nazw;
    child->is_closed = true;
    child->points = std::move(outline);
    child->gml_attributes = std::move(attrs);
    return child;
}

/// The source gml:id the fixture's entities carry.
inline std::string gml_id_of(const std::string& local_id) {
    return "PL.TEST.EGIB_" + local_id + "_2024-01-01T10-00-00";
}

inline std::vector<std::string> local_ids(const EntityList& entities) {
    std::vector<std::string> ids;
    for (const auto& ent : entities) {
        ids.push_back(ent->gml_local_id);
    }
    return ids;
}

} // namespace kal::sketchboard::delta_publisher::testing
