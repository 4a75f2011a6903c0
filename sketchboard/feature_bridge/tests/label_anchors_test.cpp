/*
 * Checks where a label is anchored and how it is turned. For curves it tests the point halfway
 * along the length and the angle of the segment holding it; for whole objects it tests how the
 * geometry type picks the rule: first pair, curve midpoint, or a point inside the area. Areas fall
 * back to the mean of their pairs when the geometry library is unavailable or the ring is
 * unusable.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/geom/availability.hpp"
#include "common/geom/geometry.hpp"
#include "sketchboard/feature_bridge/tests/styles_fixture.hpp"

namespace kal::sketchboard::feature_bridge {
namespace {

using namespace testing;

class LabelAnchors : public StylesTest {};

TEST_F(LabelAnchors, MidpointAndFoldedAngle) {
    struct Case {
        std::vector<PointXY> coords;
        PointXY point;
        double angle;
    };
    // Angles are in degrees, measured from the second axis towards the first and folded so that
    // text is not upside down. The step (10, -10) points at 135 and is expected as -45; the
    // reversed line along the second axis gives 0, not 180. Both 90 and -90 are kept as they are.
    // Coinciding, single or absent points have no direction and give 0, with the origin as the
    // point for an empty list.
    const std::vector<Case> cases = {
        {{{0, 0}, {10, 0}}, {5, 0}, 90.0},
        {{{0, 0}, {0, 10}}, {0, 5}, 0.0},
        {{{0, 10}, {0, 0}}, {0, 5}, 0.0},
        {{{0, 0}, {-10, 0}}, {-5, 0}, -90.0},
        {{{0, 0}, {10, -10}}, {5, -5}, -45.0},
        // The midpoint falls on the shared vertex: the earlier segment holds it.
        {{{0, 0}, {0, 10}, {10, 10}}, {0, 10}, 0.0},
        // Lengths 3 and 1: 2 along the first.
        {{{0, 0}, {0, 3}, {1, 3}}, {0, 2}, 0.0},
        {{{2, 2}, {2, 2}}, {2, 2}, 0.0},
        {{}, {0, 0}, 0.0},
        {{{4, 5}}, {4, 5}, 0.0},
    };
    for (const Case& c : cases) {
        const auto [point, angle] = GmlFileImporter::_get_curve_midpoint_and_angle(c.coords);
        EXPECT_DOUBLE_EQ(point.first, c.point.first);
        EXPECT_DOUBLE_EQ(point.second, c.point.second);
        EXPECT_NEAR(angle, c.angle, 1e-12);
    }
    // The extra parentheses are needed because the preprocessor would split the braces at the
    // comma into two macro arguments.
    EXPECT_EQ(GmlFileImporter::_get_curve_midpoint({{0, 0}, {10, 0}}), (PointXY{5, 0}));
}

TEST_F(LabelAnchors, ObjectCentre) {
    GmlFileImporter importer;
    GMLObjectPtr none = make_object("EGB_Dzialka");
    none->coordinates.clear();
    EXPECT_FALSE(importer._get_object_center(*none).has_value());

    GMLObjectPtr point = make_object("EGB_PunktGraniczny");
    point->geometry_type = GeometryType::POINT;
    // Only the first pair counts for a point; a mean would give (8, 8.5).
    point->coordinates = {{7, 8}, {9, 9}};
    EXPECT_EQ(importer._get_object_center(*point), (PointXY{7, 8}));

    GMLObjectPtr line = make_object("GES_PrzewodWodociagowy");
    line->geometry_type = GeometryType::CURVE;
    line->coordinates = {{0, 0}, {0, 10}};
    EXPECT_EQ(importer._get_object_center(*line), (PointXY{0, 5}));

    GMLObjectPtr square = make_object("EGB_Dzialka");
    square->geometry_type = GeometryType::POLYGON;
    square->coordinates = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
    const auto inside = importer._get_object_center(*square);
    ASSERT_TRUE(inside);
    // Only bounds are checked, since which interior point comes back is up to the geometry
    // library.
    EXPECT_GT(inside->first, 0.0);
    EXPECT_LT(inside->first, 10.0);
    EXPECT_GT(inside->second, 0.0);
    EXPECT_LT(inside->second, 10.0);
    {
        // Geometry support is off until this block ends. The mean includes the repeated closing
        // pair: (0 + 0 + 10 + 10 + 0) / 5 = 4 on each axis, not the true centre 5.
        kal::geom::ScopedForceUnavailable no_geos(MODULE_NAME);
        EXPECT_EQ(importer._get_object_center(*square), (PointXY{4, 4}));
    }
    // A ring that crosses itself gets the mean of its pairs.
    GMLObjectPtr bow = make_object("EGB_Dzialka");
    bow->geometry_type = GeometryType::POLYGON;
    // Five pairs again, each axis adding up to 20, so the mean is (4, 4).
    bow->coordinates = {{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 0}};
    EXPECT_EQ(importer._get_object_center(*bow), (PointXY{4, 4}));
    // One or two pairs: the mean.
    GMLObjectPtr two = make_object("EGB_Dzialka");
    two->geometry_type = GeometryType::POLYGON;
    two->coordinates = {{0, 0}, {2, 4}};
    EXPECT_EQ(importer._get_object_center(*two), (PointXY{1, 2}));
}

TEST_F(LabelAnchors, ConcaveAreaAnchorLiesInside) {
    GmlFileImporter importer;
    GMLObjectPtr l_shape = make_object("EGB_Dzialka");
    l_shape->geometry_type = GeometryType::POLYGON;
    // Both arms are 1 wide and the seven pairs add up to 22 on each axis, so their mean is about
    // (3.14, 3.14), in the notch.
    l_shape->coordinates = {{0, 0}, {0, 10}, {1, 10}, {1, 1}, {10, 1}, {10, 0}, {0, 0}};
    // The mean of the corners lies outside the L.
    const auto anchor = importer._get_object_center(*l_shape);
    ASSERT_TRUE(anchor);
    std::vector<kal::geom::Coord> ring;
    for (const auto& [a, b] : l_shape->coordinates) {
        ring.push_back({a, b});
    }
    const auto polygon = kal::geom::polygon(ring);
    // In GEOS, contains is false for a point on the boundary, so the anchor has to lie strictly
    // inside. The second check proves that this shape really tells an interior point from the
    // mean.
    EXPECT_TRUE(polygon.contains(kal::geom::point(anchor->first, anchor->second)));
    EXPECT_FALSE(polygon.contains(kal::geom::point(22.0 / 7.0, 22.0 / 7.0)));
}

} // namespace
} // namespace kal::sketchboard::feature_bridge
