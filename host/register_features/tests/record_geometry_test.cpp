/*
 * Checks the geometry of register records: centroid, point containment with a tolerance, and the
 * tick marks drawn along slopes. Each test fills coordinates, and where needed interior_rings or
 * the two slope-top fields, and then calls the method, which works on the record's current state.
 * The expected numbers are small enough to work out by hand; the square far from the origin adds a
 * check that large coordinates do not cost precision.
 */
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "host/register_features/register_features.hpp"

namespace rf = kal::host::register_features;
using kal::Value;
using rf::Coordinate;
using rf::CoordinateList;

namespace {

// Builds a parcel record, whose class makes the ring count as an area. The callers pass rings with
// and without a repeated closing vertex, and both forms must work.
rf::GMLObjectPtr polygon(const CoordinateList& ring,
                         const std::vector<CoordinateList>& holes = {}) {
    auto obj = rf::GMLObject::make("EGB_Dzialka");
    obj->coordinates = ring;
    obj->interior_rings = holes;
    return obj;
}

// A 10 x 10 square far from the origin, as register coordinates are.
const double N0 = 5600000.0;
const double E0 = 7400000.0;
// This ring repeats its first vertex at the end, while the hole below leaves it out.
const CoordinateList kSquare = {
    {N0, E0}, {N0 + 10, E0}, {N0 + 10, E0 + 10}, {N0, E0 + 10}, {N0, E0}};
// A 2 x 2 hole of area 4, centred 3 units from the square's corner along both axes.
const CoordinateList kHole = {
    {N0 + 2, E0 + 2}, {N0 + 4, E0 + 2}, {N0 + 4, E0 + 4}, {N0 + 2, E0 + 4}};

} // namespace

TEST(record_geometry, centroid_of_a_polygon_is_its_area_centroid_without_its_holes) {
    const Coordinate plain = polygon(kSquare)->get_centroid();
    EXPECT_NEAR(plain.first, N0 + 5, 1e-6);
    EXPECT_NEAR(plain.second, E0 + 5, 1e-6);

    // Square of area 100 centred at 5,5 minus a hole of area 4 centred at 3,3.
    const Coordinate holed = polygon(kSquare, {kHole})->get_centroid();
    // (500 - 12) / 96 is about 5.083, so the hole pushes the centroid away from itself. Products
    // of the raw coordinates are near 4.1e13, where neighbouring doubles lie about 0.008 apart; a
    // plain sum of such products could miss the 1e-6 asked for here.
    EXPECT_NEAR(holed.first, N0 + (100 * 5 - 4 * 3) / 96.0, 1e-6);
    EXPECT_NEAR(holed.second, E0 + (100 * 5 - 4 * 3) / 96.0, 1e-6);

    // A polygon with uneven vertex spacing: the mean of vertices would miss.
    const Coordinate uneven =
        polygon({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 4}, {0, 4}})->get_centroid();
    EXPECT_NEAR(uneven.first, 2.0, 1e-9);
    // The mean of the seven vertices would be (2, 8/7), so this second coordinate is the one that
    // tells the two methods apart.
    EXPECT_NEAR(uneven.second, 2.0, 1e-9);
}

TEST(record_geometry, centroid_of_points_and_lines_is_the_mean_of_distinct_vertices) {
    auto line = rf::GMLObject::make("OT_Ogrodzenia");
    line->coordinates = {{0, 0}, {4, 0}, {4, 0}, {4, 6}};
    const Coordinate mean = line->get_centroid();
    // The repeated (4, 0) counts once: (0 + 4 + 4) / 3 and (0 + 0 + 6) / 3. Counting it twice
    // would give (3, 1.5).
    EXPECT_DOUBLE_EQ(mean.first, 8.0 / 3.0);
    EXPECT_DOUBLE_EQ(mean.second, 2.0);

    // A collinear "polygon" has no area and falls back to the vertex mean.
    const Coordinate flat = polygon({{0, 0}, {2, 0}, {4, 0}, {0, 0}})->get_centroid();
    // The closing vertex is left out of the mean as well: (0 + 2 + 4) / 3 is 2, while four
    // vertices would give 1.5.
    EXPECT_DOUBLE_EQ(flat.first, 2.0);
    EXPECT_DOUBLE_EQ(flat.second, 0.0);

    auto point = rf::GMLObject::make("EGB_PunktGraniczny");
    point->coordinates = {{12.5, 7.25}};
    EXPECT_EQ(point->get_centroid(), (Coordinate{12.5, 7.25}));
}

TEST(record_geometry, centroid_of_a_record_without_coordinates_fails) {
    const auto empty = rf::GMLObject::make("EGB_Budynek");
    EXPECT_THROW(empty->get_centroid(), kal::ValueError);
}

TEST(record_geometry, contains_point_tests_rings_holes_and_the_tolerance) {
    const auto holed = polygon(kSquare, {kHole});
    struct Case {
        const char* note;
        double a;
        double b;
        double tolerance;
        bool expected;
    };
    // The tolerance widens the area at every edge, those of the hole included: 2.03 lies in the
    // hole but only 0.03 from its edge at 2, so it counts as contained. A NaN in the point or in
    // the tolerance gives false, not an error.
    const Case cases[] = {
        {"inside", N0 + 7, E0 + 7, 0.05, true},
        {"outside", N0 + 11, E0 + 5, 0.05, false},
        {"inside the hole", N0 + 3, E0 + 3, 0.05, false},
        {"on the outer edge", N0 + 10, E0 + 5, 0.05, true},
        {"just outside within tolerance", N0 + 10.04, E0 + 5, 0.05, true},
        {"just outside beyond tolerance", N0 + 10.06, E0 + 5, 0.05, false},
        {"in the hole near its edge", N0 + 2.03, E0 + 3, 0.05, true},
        {"outside, zero tolerance", N0 - 0.01, E0 + 5, 0.0, false},
        {"NaN point", std::nan(""), E0 + 5, 0.05, false},
        {"NaN tolerance", N0 + 7, E0 + 7, std::nan(""), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(holed->contains_point(c.a, c.b, c.tolerance), c.expected);
    }
    // The default tolerance is 0.05.
    EXPECT_TRUE(holed->contains_point(N0 - 0.049, E0 + 5));
    EXPECT_FALSE(holed->contains_point(N0 - 0.051, E0 + 5));
}

TEST(record_geometry, contains_point_of_lines_and_points_measures_the_distance) {
    auto line = rf::GMLObject::make("OT_Ogrodzenia");
    line->coordinates = {{0, 0}, {10, 0}, {10, 10}};
    EXPECT_TRUE(line->contains_point(5, 0.04));
    EXPECT_FALSE(line->contains_point(5, 5)); // the open line encloses nothing
    EXPECT_TRUE(line->contains_point(10.03, 7));

    auto point = rf::GMLObject::make("EGB_PunktGraniczny");
    point->coordinates = {{1, 1}};
    // The distance is measured straight, not per axis: offsets of 0.03 give about 0.042, within
    // 0.05, while offsets of 0.04 give about 0.057 and fall outside.
    EXPECT_TRUE(point->contains_point(1.03, 1.03));
    EXPECT_FALSE(point->contains_point(1.04, 1.04));

    // A record without coordinates contains nothing and answers false, whereas get_centroid throws
    // for it.
    EXPECT_FALSE(rf::GMLObject::make("EGB_Budynek")->contains_point(0, 0));
    // An infinite vertex also leads to a plain false.
    auto broken = polygon({{0, 0}, {std::numeric_limits<double>::infinity(), 0}, {0, 1}});
    EXPECT_FALSE(broken->contains_point(0.1, 0.1));
}

TEST(record_geometry, only_slopes_and_banked_waters_offer_ticks) {
    auto slope = rf::GMLObject::make("OT_Skarpa");
    auto water = rf::GMLObject::make("OT_Wody");
    auto parcel = rf::GMLObject::make("EGB_Dzialka");
    // The loop goes over pointers to the three handles and gives each record the same ring, so the
    // different answers below come from the class and its fields alone.
    for (auto* obj : {&slope, &water, &parcel}) {
        (*obj)->coordinates = {{0, 0}, {4, 0}, {4, 2}, {0, 2}, {0, 0}};
    }
    EXPECT_TRUE(slope->offers_compute_ticks());
    EXPECT_FALSE(water->offers_compute_ticks());
    EXPECT_FALSE(water->compute_ticks().has_value());
    EXPECT_FALSE(parcel->offers_compute_ticks());
    EXPECT_FALSE(parcel->compute_ticks().has_value());

    // One end of the slope top is not enough; a water record offers ticks only once both ends are
    // set.
    water->set_field("poczatek_gory_skarpy", Value::tuple({Value(0.0), Value(0.0)}));
    EXPECT_FALSE(water->offers_compute_ticks());
    water->set_field("koniec_gory_skarpy", Value::tuple({Value(4.0), Value(0.0)}));
    EXPECT_TRUE(water->offers_compute_ticks());
    ASSERT_TRUE(water->compute_ticks().has_value());
    EXPECT_FALSE(water->compute_ticks()->empty());
}

TEST(record_geometry, ticks_stand_at_right_angles_along_the_slope_top_into_the_outline) {
    auto slope = rf::GMLObject::make("OT_Skarpa");
    // Counter-clockwise ring in the plane of the pairs; the top runs along the
    // first edge from (0, 0) to (4, 0).
    slope->coordinates = {{0, 0}, {4, 0}, {4, 2}, {0, 2}, {0, 0}};
    slope->set_field("poczatek_gory_skarpy", Value::tuple({Value(0.0), Value(0.0)}));
    slope->set_field("koniec_gory_skarpy", Value::tuple({Value(4.0), Value(0.0)}));
    const auto ticks = slope->compute_ticks();
    ASSERT_TRUE(ticks.has_value());
    // The top is 4 long and the ticks stand 1 apart, each in the middle of its stretch: feet at
    // 0.5, 1.5, 2.5 and 3.5.
    ASSERT_EQ(ticks->size(), 4u);
    for (std::size_t i = 0; i < ticks->size(); ++i) {
        SCOPED_TRACE(i);
        const auto& [foot, tip] = (*ticks)[i];
        EXPECT_NEAR(foot.first, 0.5 + static_cast<double>(i), 1e-12);
        EXPECT_NEAR(foot.second, 0.0, 1e-12);
        EXPECT_NEAR(tip.first, foot.first, 1e-12);
        // Long and short ticks alternate, beginning with a long one.
        const double length = i % 2 == 0 ? rf::GMLObject::TICK_LONG : rf::GMLObject::TICK_SHORT;
        EXPECT_NEAR(tip.second, length, 1e-12); // into the ring, not away from it
    }

    // The same ring clockwise: the ticks still point inside.
    slope->coordinates = {{0, 0}, {0, 2}, {4, 2}, {4, 0}, {0, 0}};
    // The ends are swapped too, so the top still follows the ring's direction, now from (4, 0) to
    // (0, 0). The inside then lies to the right of that direction instead of the left, so a fixed
    // side would point the ticks outwards.
    slope->set_field("poczatek_gory_skarpy", Value::tuple({Value(4.0), Value(0.0)}));
    slope->set_field("koniec_gory_skarpy", Value::tuple({Value(0.0), Value(0.0)}));
    const auto reversed = slope->compute_ticks();
    ASSERT_TRUE(reversed.has_value());
    ASSERT_EQ(reversed->size(), 4u);
    for (const auto& [foot, tip] : *reversed) {
        EXPECT_NEAR(foot.second, 0.0, 1e-12);
        EXPECT_GT(tip.second, 0.0);
    }
}

TEST(record_geometry, ticks_without_length_or_vertices_are_empty_or_none) {
    auto slope = rf::GMLObject::make("OT_Skarpa");
    // No value means there are too few vertices for a line; two equal vertices do form a line, but
    // one of length zero, and give a present, empty list.
    EXPECT_FALSE(slope->compute_ticks().has_value());
    slope->coordinates = {{1, 1}};
    EXPECT_FALSE(slope->compute_ticks().has_value());
    slope->coordinates = {{1, 1}, {1, 1}};
    ASSERT_TRUE(slope->compute_ticks().has_value());
    EXPECT_TRUE(slope->compute_ticks()->empty());
    // Shorter than one spacing: one tick in the middle.
    slope->coordinates = {{0, 0}, {0.4, 0}};
    ASSERT_TRUE(slope->compute_ticks().has_value());
    ASSERT_EQ(slope->compute_ticks()->size(), 1u);
    EXPECT_NEAR(slope->compute_ticks()->front().first.first, 0.2, 1e-12);
}
