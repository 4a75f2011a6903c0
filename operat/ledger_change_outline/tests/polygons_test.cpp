/*
 * Checks the geometry behind the area and shape comparisons: the difference in square metres
 * between a parcel's current and register outlines, and its area in hectares after the ellipsoid
 * correction. The correction and the polygon building come from components looked up in the plugin
 * registry, so a test replaces or removes a provider there before it makes the call. geom_area_ha
 * works out a planar area first and has it corrected, while pole_na_elipsoidzie_m2 exposes the
 * correction step alone. The tests also fix which failures fall back to the planar area and which
 * reach the caller.
 */
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/geom/geometry.hpp"
#include "host/ellipsoid_area/ellipsoid_area.hpp"
#include "host/planning_adapter/planning_adapter.hpp"
#include "host/polygon_holes/polygon_holes.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"
#include "operat/ledger_change_outline/tests/fixture.hpp"

namespace kal::operat::ledger_change_outline {
namespace {

using testing::entity;
using testing::square;
using ledger_change_outline_polygons = testing::PlannerTest;

namespace ea = kal::host::ellipsoid_area;
namespace pa = kal::host::planning_adapter;

/// ellipsoid_area with its calls recorded; `P` is twice the planar area.
std::shared_ptr<std::vector<std::pair<double, Value>>> record_ellipsoid_calls() {
    // The lambda holds its own reference to the vector, so calls are recorded for as long as the
    // provider stays registered. Doubling the area makes a corrected result easy to tell from a
    // planar one.
    auto calls = std::make_shared<std::vector<std::pair<double, Value>>>();
    auto api = std::make_shared<ea::Api>();
    api->oblicz_skorygowana_powierzchnia = [calls](double planar, const Value& points) {
        calls->emplace_back(planar, points);
        return Value::map({{"P", Value(planar * 2.0)}});
    };
    // Takes the place of the current provider, so this must run before the area call under test.
    kal::plugin::Registry::instance().provide(ea::MODULE_NAME, api);
    return calls;
}

TEST_F(ledger_change_outline_polygons, an_entity_without_a_register_outline_keeps_its_shape) {
    const EntityPtr parcel = entity("EGDE", "modified", square(0, 0, 10));
    EXPECT_EQ(shape_diff_m2(*parcel), 0.0);
}

TEST_F(ledger_change_outline_polygons,
       two_squares_shifted_by_one_metre_differ_by_twenty_square_metres) {
    const EntityPtr parcel = entity("EGDE", "modified", square(1, 0, 10));
    // Each square keeps a strip of 1 m by 10 m outside the other, and both strips count: 10 + 10 =
    // 20.
    parcel->gml_original_points = square(0, 0, 10);
    EXPECT_NEAR(shape_diff_m2(*parcel), 20.0, 1e-9);
    parcel->points = square(0, 0, 10);
    EXPECT_NEAR(shape_diff_m2(*parcel), 0.0, 1e-9);
}

TEST_F(ledger_change_outline_polygons, one_missing_polygon_is_an_infinite_difference) {
    const EntityPtr parcel = entity("EGDE", "modified", square(0, 0, 10));
    // Two points make no polygon. With one side missing the difference is infinite and so exceeds
    // any finite tolerance; with both sides missing, as in the last step, it is zero.
    parcel->gml_original_points = {{0, 0}, {1, 1}};
    EXPECT_EQ(shape_diff_m2(*parcel), std::numeric_limits<double>::infinity());
    parcel->gml_original_points = square(0, 0, 10);
    parcel->points = {{0, 0}, {1, 1}};
    EXPECT_EQ(shape_diff_m2(*parcel), std::numeric_limits<double>::infinity());
    parcel->gml_original_points = {{5, 5}};
    EXPECT_EQ(shape_diff_m2(*parcel), 0.0);
}

TEST_F(ledger_change_outline_polygons, a_bow_tie_outline_counts_with_both_lobes) {
    // The register outline crosses itself at (5, 5): lobes of 25 m2 on the
    // left and the right; the square holds both and the two empty wedges.
    const EntityPtr parcel = entity("EGDE", "modified", square(0, 0, 10));
    parcel->gml_original_points = {{0, 0}, {10, 10}, {10, 0}, {0, 10}};
    // The square has 100 m2 and the lobes cover 50 of them, which leaves the wedges as the
    // difference.
    EXPECT_NEAR(shape_diff_m2(*parcel), 50.0, 1e-9);

    // Its area is that of both lobes, not their signed sum of zero.
    const auto calls = record_ellipsoid_calls();
    const EntityPtr bow_tie = entity("EGDE", "new", {{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 0}});
    EXPECT_DOUBLE_EQ(geom_area_ha(*bow_tie), 2.0 * 50.0 / 10000.0);
}

TEST_F(ledger_change_outline_polygons, the_area_with_holes_goes_with_the_exterior_ring_only) {
    const auto calls = record_ellipsoid_calls();
    Value attributes = Value::map();
    // The hole travels in the attributes, not in the points: 100 - 4 = 96 m2, doubled to 192 and
    // divided by 10000.
    kal::host::polygon_holes::set_attr_interior_rings_xy(attributes,
                                                         {{{2, 2}, {4, 2}, {4, 4}, {2, 4}}});
    const EntityPtr parcel = entity("EGDE", "new", square(0, 0, 10), attributes);
    EXPECT_DOUBLE_EQ(geom_area_ha(*parcel), 2.0 * 96.0 / 10000.0);
    ASSERT_EQ(calls->size(), 1u);
    // The hole is already subtracted from the planar area, although the component gets no points
    // of the hole itself.
    EXPECT_DOUBLE_EQ(calls->front().first, 96.0);
    // A ring of five coordinates, the last closing it, gives four points.
    ASSERT_EQ(calls->front().second.size(), 4u);
}

TEST_F(ledger_change_outline_polygons, points_reach_the_component_in_geodetic_axes) {
    const auto calls = record_ellipsoid_calls();
    EXPECT_DOUBLE_EQ(pole_na_elipsoidzie_m2(10.0, {{500.0, 300.0}}), 20.0);
    ASSERT_EQ(calls->size(), 1u);
    const Value& point = calls->front().second[0];
    EXPECT_EQ(point.keys(), (std::vector<std::string>{"x", "y"}));
    // The axes are swapped on the way: the second coordinate of the outline becomes "x" and the
    // first becomes "y". Passing them unswapped would describe another place.
    EXPECT_EQ(point["x"], Value(300.0));
    EXPECT_EQ(point["y"], Value(500.0));
    EXPECT_TRUE(point["x"].is_float());
}

TEST_F(ledger_change_outline_polygons,
       an_empty_point_list_and_a_degenerate_outline_never_call_the_component) {
    const auto calls = record_ellipsoid_calls();
    // Without points there is nothing to correct by, so the planar area comes back as given.
    EXPECT_EQ(pole_na_elipsoidzie_m2(12.5, {}), 12.5);
    // Collinear points enclose nothing and a single point makes no ring; both give zero before the
    // component is called.
    const EntityPtr flat = entity("EGDE", "new", {{0, 0}, {5, 0}, {10, 0}, {0, 0}});
    EXPECT_EQ(geom_area_ha(*flat), 0.0);
    const EntityPtr none = entity("EGDE", "new", {{0, 0}});
    EXPECT_EQ(geom_area_ha(*none), 0.0);
    EXPECT_TRUE(calls->empty());
}

TEST_F(ledger_change_outline_polygons, a_value_error_of_the_component_gives_the_planar_area) {
    // The stand-in itself refuses points outside PL-2000 and PL-1992.
    const EntityPtr parcel = entity("EGDE", "new", square(500, 300, 10));
    EXPECT_DOUBLE_EQ(geom_area_ha(*parcel), 0.01);
    ea::set_failure_for_tests(ea::Failure::value_error);
    // A ValueError means that these points cannot be corrected, so the planar 7.0 is returned.
    // Other errors are not swallowed: the RuntimeError below reaches the caller.
    EXPECT_DOUBLE_EQ(pole_na_elipsoidzie_m2(7.0, {{5500000.0, 5600000.0}}), 7.0);
    ea::set_failure_for_tests(ea::Failure::other_error);
    EXPECT_THROW(pole_na_elipsoidzie_m2(7.0, {{5500000.0, 5600000.0}}), kal::RuntimeError);
    // The failure mode is set by a free function and outlives the call, so it is put back before
    // the test goes on.
    ea::set_failure_for_tests(ea::Failure::none);
    auto no_area = std::make_shared<ea::Api>();
    // An answer without "P" is a KeyError and does not fall back to the planar area.
    no_area->oblicz_skorygowana_powierzchnia = [](double, const Value&) { return Value::map(); };
    kal::plugin::Registry::instance().provide(ea::MODULE_NAME, no_area);
    EXPECT_THROW(pole_na_elipsoidzie_m2(7.0, {{1.0, 2.0}}), kal::KeyError);
    // The console is back after the failure.
    const kal::console::ConsoleCapture capture;
    kal::console::line("po");
    EXPECT_EQ(capture.text(), "po\n");
}

TEST_F(ledger_change_outline_polygons, the_corrected_area_is_computed_in_silence) {
    const kal::console::ConsoleCapture capture;
    // A 100 m square in PL-2000 zone 7, far from the central meridian.
    const EntityPtr parcel = entity("EGDE", "new", square(7400000.0, 5600000.0, 100.0));
    const double area = geom_area_ha(*parcel);
    EXPECT_GT(area, 0.0);
    // The planar area is exactly 1 ha, so any other value shows that the correction was applied
    // and not skipped.
    EXPECT_NE(area, 1.0);
    EXPECT_NEAR(area, 1.0, 0.001);
    EXPECT_EQ(capture.text(), "");
    // Called directly, the stand-in prints.
    ea::oblicz_skorygowana_powierzchnia(
        1.0, Value::list({Value::map({{"x", Value(5600000.0)}, {"y", Value(7400000.0)}})}));
    // Shows that the component does print, so the empty capture above comes from the module
    // silencing it.
    EXPECT_NE(capture.text(), "");
}

TEST_F(ledger_change_outline_polygons, a_missing_component_fails_the_call) {
    kal::plugin::Registry::instance().remove(ea::MODULE_NAME);
    // The component is looked up before the point list is examined, so even an empty list fails
    // here.
    EXPECT_THROW(pole_na_elipsoidzie_m2(1.0, {}), kal::ImportError);
    kal::plugin::Registry::instance().remove(pa::MODULE_NAME);
    EXPECT_THROW(polygon(*entity("EGDE", "new", square(0, 0, 1))), kal::ImportError);
}

} // namespace
} // namespace kal::operat::ledger_change_outline
