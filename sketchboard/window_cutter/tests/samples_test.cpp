// Entities made from the register samples converted to planar geometry.

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "sketchboard/window_cutter/tests/sample_fixture.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

namespace wc = kal::sketchboard::window_cutter;
using namespace kal::sketchboard::delta_publisher::testing;

namespace {

class window_cutter_samples : public wc::testing::SampleTest {};

// Validity is required of each parcel and building, while equality with the stored outline is
// checked only where that outline is a valid ring without holes.
TEST_F(window_cutter_samples, parcels_and_buildings_become_one_valid_polygon_each) {
    const auto entities = read("dane-EGiB.gml");
    std::size_t surfaces = 0;
    for (const auto& e : entities) {
        if (e->gml_code != "EGDE" && e->gml_code != "EGBU") {
            continue;
        }
        ++surfaces;
        const auto g = wc::entity_to_geometry(*e);
        ASSERT_TRUE(g) << e->gml_local_id;
        EXPECT_EQ(g->geom_type(), "Polygon") << e->gml_local_id;
        EXPECT_TRUE(g->is_valid()) << e->gml_local_id;
        EXPECT_EQ(wc::flatten_geometry(&*g).size(), 1u);
        // Where the ring as stored is valid the polygon is that ring.
        std::vector<kal::geom::Coord> ring;
        for (const auto& [x, y] : e->points) {
            ring.push_back({x, y});
        }
        // The stored points may leave out the closing one, but a polygon ring must end where it
        // starts. The points must not be empty, as front() and back() need an element.
        if (ring.front() != ring.back()) {
            ring.push_back(ring.front());
        }
        const auto stored = kal::geom::polygon(ring);
        // The comparison polygon is built from the outline alone, so a surface with interior rings
        // would differ from it by its holes.
        if (stored.is_valid() &&
            kal::host::polygon_holes::get_attr_interior_rings_xy(e->gml_attributes).empty()) {
            EXPECT_TRUE(g->equals(stored)) << e->gml_local_id;
        }
    }
    EXPECT_GT(surfaces, 0u);
}

TEST_F(window_cutter_samples, single_member_fences_are_ordinary_polylines) {
    const auto entities = read("dane-BDOT500.gml");
    std::size_t single = 0;
    for (const auto& e : entities) {
        // The attributes are asked for the key only when they are a map; otherwise the entity is
        // skipped like one without members.
        const kal::Value* members = e->gml_attributes.is_map()
                                        ? e->gml_attributes.find(wc::GML_CURVE_MEMBERS_KEY)
                                        : nullptr;
        if (members == nullptr || !members->is_list() || members->size() != 1) {
            continue;
        }
        ++single;
        EXPECT_TRUE(wc::gml_multicurve_lines(*e).empty());
        EXPECT_EQ(wc::gml_multicurve_linearization_error(*e), 0.0);
        const auto g = wc::entity_to_geometry(*e);
        ASSERT_TRUE(g);
        // Only the multi-part type is excluded here; the sample_geometry tests also compare the
        // coordinates.
        EXPECT_NE(g->geom_type(), "MultiLineString");
    }
    EXPECT_GT(single, 0u);
}

// Uses the points as an independent answer to whether an entity lies in the left half, and expects
// the coverage check to give the same.
TEST_F(window_cutter_samples, coverage_against_half_of_the_drawing_agrees_with_the_coordinates) {
    const auto entities = read("dane-EGiB.gml");
    // Reversed extremes, so that the first point replaces all four.
    double minx = 1e300, miny = 1e300, maxx = -1e300, maxy = -1e300;
    for (const auto& e : entities) {
        for (const auto& [x, y] : e->points) {
            minx = std::min(minx, x), maxx = std::max(maxx, x);
            miny = std::min(miny, y), maxy = std::max(maxy, y);
        }
    }
    const double half = (minx + maxx) / 2.0;
    // The margin of 1.0 keeps the other three sides clear of the drawing, so only the dividing
    // line decides. With x from 0 to 100 the box runs from -1 to 50.
    const auto extent = kal::geom::box(minx - 1.0, miny - 1.0, half, maxy + 1.0);
    const kal::geom::Prepared prepared(extent);
    std::size_t inside = 0, outside = 0;
    for (const auto& e : entities) {
        const auto g = wc::entity_to_geometry(*e);
        // Circles, arcs and linearized curves are skipped, since their points alone do not tell
        // how far the shape reaches.
        if (!g || wc::curve_linearization_error(*e) > 0.0 ||
            wc::gml_multicurve_linearization_error(*e) > 0.0 || e->entity_type == "CIRCLE" ||
            e->entity_type == "ARC") {
            continue;
        }
        // A point exactly on the dividing line counts as inside, so touching the edge of the
        // extent must count as covered.
        const bool all_inside = std::all_of(e->points.begin(), e->points.end(),
                                            [&](const auto& p) { return p.first <= half; });
        const bool covered = wc::extent_safely_covers_geometry(*e, *g, extent);
        EXPECT_EQ(covered, all_inside) << e->gml_local_id;
        // The overload for a prepared extent has to give the same answer as the plain one.
        EXPECT_EQ(wc::extent_safely_covers_geometry(*e, *g, prepared), covered);
        (covered ? inside : outside) += 1;
    }
    // Both outcomes must occur, or a check with a constant answer could pass.
    EXPECT_GT(inside, 0u);
    EXPECT_GT(outside, 0u);
}

} // namespace
