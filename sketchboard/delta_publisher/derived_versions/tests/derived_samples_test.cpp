// Derived versions on entities made from the EGiB sample: a parcel vertex
// moved with its boundary point along the neighbour's edge.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "host/graphic_annotations/graphic_annotations.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"
#include "sketchboard/delta_publisher/tests/fixture.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

namespace rf = kal::host::register_features;
using Point = std::pair<double, double>;

// Loads the EGiB sample, finds a parcel vertex that suits the case, and moves it together with its
// boundary point. The synthetic neighbour and contours are then built from the edited entities and
// compared with the old and new positions. Finally the contours are turned into register objects
// and snapped, which must give the exact new coordinates. The search has to run before the edit,
// because it relies on parcel, point and contour still meeting at one place.
class derived_samples : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        kal::host::graphic_annotations::register_standin();
    }
};

// The bound is inclusive, so a tolerance of 0.0 accepts exactly equal coordinates.
bool at(const Point& a, const Point& b, double tolerance) {
    return std::hypot(a.first - b.first, a.second - b.second) <= tolerance;
}

bool has_vertex(const PointList& ring, const Point& p, double tolerance = 1e-6) {
    return std::any_of(ring.begin(), ring.end(),
                       [&](const Point& v) { return at(v, p, tolerance); });
}

// The pointers share their entities with the searched list, so an edit made through the scene is
// also seen by the builders that receive that list.
struct Scene {
    EntityPtr parcel;
    EntityPtr neighbour;
    EntityPtr point;
    Point before;
    Point after;
};

/// A vertex of a parcel shared with a neighbour, standing on a boundary point
/// and on a contour vertex, with a neighbour edge from it to a vertex the
/// parcel does not have (the vertex is slid 0.30 m along that edge).
std::optional<Scene> find_scene(const EntityList& entities) {
    EntityList parcels, points, contours;
    for (const auto& ent : entities) {
        if (ent->gml_status != "from_gml") {
            continue;
        }
        if (ent->gml_code == "EGDE") {
            parcels.push_back(ent);
        } else if (ent->gml_code == "EGPG" && !ent->points.empty()) {
            // The check for points protects the front() call in the search below.
            points.push_back(ent);
        } else if (dpd::entity_is_egib_kontur(*ent)) {
            contours.push_back(ent);
        }
    }
    for (const auto& a : parcels) {
        const PointList ring_a = dpd::open_ring_points(a->points);
        for (const auto& v : ring_a) {
            const auto point = std::find_if(points.begin(), points.end(), [&](const EntityPtr& p) {
                return at(p->points.front(), v, 1e-6);
            });
            // The boundary point must coincide with the vertex almost exactly, while a contour
            // vertex may lie up to 4 mm away.
            if (point == points.end() ||
                std::none_of(contours.begin(), contours.end(),
                             [&](const EntityPtr& c) { return has_vertex(c->points, v, 0.004); })) {
                continue;
            }
            for (const auto& b : parcels) {
                if (b == a) {
                    continue;
                }
                const PointList ring_b = dpd::open_ring_points(b->points);
                for (std::size_t j = 0; j < ring_b.size(); ++j) {
                    if (!at(ring_b[j], v, 1e-6)) {
                        continue;
                    }
                    // Tries the next and the previous vertex, wrapping at the ends: in a ring of
                    // four, index 0 gives 1 and 3. Adding the size before subtracting 1 keeps the
                    // unsigned index from underflowing.
                    for (const std::size_t k :
                         {(j + 1) % ring_b.size(), (j + ring_b.size() - 1) % ring_b.size()}) {
                        const Point& w = ring_b[k];
                        const double length = std::hypot(w.first - v.first, w.second - v.second);
                        // The minimum length rules out division by zero and leaves the slid vertex
                        // well short of w. Requiring w to be absent from the parcel means the edge
                        // belongs to the neighbour alone.
                        if (length < 2.0 || has_vertex(ring_a, w)) {
                            continue;
                        }
                        // Scales the edge direction to 0.30 m: from (0, 0) towards (4, 0) the
                        // result is (0.3, 0).
                        const Point moved{v.first + 0.30 * (w.first - v.first) / length,
                                          v.second + 0.30 * (w.second - v.second) / length};
                        // The first match wins, so the chosen place depends on the order of the
                        // entities.
                        return Scene{a, b, *point, v, moved};
                    }
                }
            }
        }
    }
    return std::nullopt;
}

} // namespace

TEST_F(derived_samples,
       a_moved_vertex_gives_the_neighbour_and_the_contours_through_it_synthetic_versions) {
    kal::sketchboard::drawing_loader::RORIZUImporter importer;
    const auto entities = dp::entities_from_register_objects(
        importer.import_file(std::string(KAL_SAMPLES_DIR) + "/dane-EGiB.gml"));
    const auto scene = find_scene(entities);
    ASSERT_TRUE(scene);
    // Every matching vertex is moved, so a ring that repeats its first vertex at the end stays
    // closed.
    for (auto& vertex : scene->parcel->points) {
        if (at(vertex, scene->before, 1e-6)) {
            vertex = scene->after;
        }
    }
    scene->parcel->gml_status = "modified";
    // The move is described by the pair of original and current points; without the former
    // position the point would not show where it came from.
    scene->point->gml_original_points = {scene->before};
    scene->point->points = {scene->after};
    scene->point->gml_status = "modified";

    const auto neighbours = dpd::build_synthetic_modified_neighbors({scene->parcel}, entities);
    ASSERT_EQ(neighbours.size(), 1U);
    EXPECT_EQ(neighbours[0]->gml_local_id, scene->neighbour->gml_local_id);
    EXPECT_TRUE(has_vertex(neighbours[0]->points, scene->after, 0.0));
    // One vertex more than before: the new position is added to the neighbour's ring instead of
    // replacing a vertex.
    EXPECT_EQ(neighbours[0]->points.size(),
              dpd::open_ring_points(scene->neighbour->points).size() + 1);

    // Every contour with a vertex at the former position follows the point.
    std::size_t through = 0;
    for (const auto& ent : entities) {
        through += dpd::entity_is_egib_kontur(*ent) && has_vertex(ent->points, scene->before, 0.004)
                       ? 1
                       : 0;
    }
    const auto contours = dpd::build_synthetic_modified_kontury({scene->parcel}, entities);
    ASSERT_GE(contours.size(), 1U);
    EXPECT_EQ(contours.size(), through);
    std::vector<rf::GMLObjectPtr> objects;
    for (const auto& contour : contours) {
        EXPECT_EQ(contour->gml_status, "modified");
        // The 0.30 m shift is far above 4 mm, so a vertex that followed the point cannot be
        // mistaken for one left behind.
        EXPECT_FALSE(has_vertex(contour->points, scene->before, 0.004));
        auto obj = std::make_shared<rf::GMLObject>();
        obj->object_type = dpd::code_object_type(contour->gml_code);
        obj->change_type = "modified";
        for (const auto& [x, y] : contour->points) {
            // Register objects take northing first, hence the swap.
            obj->coordinates.emplace_back(y, x);
        }
        objects.push_back(obj);
    }
    // Synthetic contours can carry the new position rounded to two decimals, so snapping is needed
    // before the exact comparison below.
    dpd::snap_egib_contour_nodes_to_registry(objects, entities);
    for (const auto& obj : objects) {
        const rf::Coordinate exact{scene->after.second, scene->after.first};
        EXPECT_NE(std::find(obj->coordinates.begin(), obj->coordinates.end(), exact),
                  obj->coordinates.end());
    }
}
