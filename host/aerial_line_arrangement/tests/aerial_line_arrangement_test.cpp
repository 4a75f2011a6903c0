/*
 * Checks how the overhead line layout names an axis's source line type and where it puts its span
 * symbols. Two builders make an L-shaped axis and point poles, which the tests hand to a layout
 * built directly or through the registered factory. The largest test works out the expected spans
 * itself with the station functions (project, filter by tolerance, merge) and compares them with
 * the layout's shapes. The last test puts a module into the shared registry and takes it out
 * again.
 */
#include <cstddef>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/plugin.hpp"
#include "host/aerial_line_arrangement/aerial_line_arrangement.hpp"
#include "host/aerial_line_stations/aerial_line_stations.hpp"

namespace ala = kal::host::aerial_line_arrangement;
namespace si = kal::host::sheet_items;

namespace {

// The axis is 10 + 20 = 30 long with its corner at station 10. Its line type is no native overhead
// name, so the code, course and voltage decide. A null voltage leaves `typPrzewodu` unset instead
// of setting an empty text.
si::DxfEntity overhead_axis(const std::string& code, const char* course, const char* voltage) {
    si::DxfEntity axis;
    axis.entity_type = "LWPOLYLINE";
    axis.gml_code = code;
    axis.linetype = "DASHED";
    axis.points = {{0.0, 0.0}, {10.0, 0.0}, {10.0, 20.0}};
    axis.gml_attributes.set("przebieg", course);
    if (voltage != nullptr) {
        axis.gml_attributes.set("typPrzewodu", voltage);
    }
    return axis;
}

si::EntityPtr pole(double x, double y) {
    si::EntityPtr p = si::make_entity();
    p->entity_type = "POINT";
    p->gml_code = "SUPP";
    p->points = {{x, y}};
    return p;
}

} // namespace

TEST(aerial_line_arrangement, the_source_line_type_by_course_and_voltage) {
    const ala::OverheadSpanLayout layout(500);
    struct Case {
        const char* code;
        const char* course;
        const char* voltage;
        const char* expected;
    };
    // The rows differ from one another in few fields, so that a failure points at one rule: a
    // course other than "n", an unknown or absent voltage class and a code outside SUEP and SUTP
    // each give the empty text, while SUTP needs no voltage.
    const Case cases[] = {
        {"SUEP", "n", "n", "LINIA_NAPOWIETRZNA_NN"},
        {"SUEP", " N ", "niskie", "LINIA_NAPOWIETRZNA_NN"},
        {"SUEP", "\xc2\xa0n\t", "\u2003S ", "LINIA_NAPOWIETRZNA"}, // any white space of a text
        {"SUEP", "n", "s", "LINIA_NAPOWIETRZNA"},
        {"SUEP", "n", "wysokie", "LINIA_NAPOWIETRZNA"},
        {"SUEP", "n", "x", ""},
        {"SUEP", "n", nullptr, ""},
        {"SUEP", "p", "n", ""},
        {"SUTP", "n", nullptr, "LINIA_NAPOWIETRZNA_NN"},
        {"SUWP", "n", "n", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(layout._overhead_source_linetype(overhead_axis(c.code, c.course, c.voltage)),
                  c.expected)
            << c.code << " " << c.course;
    }
    // A native line type wins over the attributes: neither this code nor this course would name an
    // overhead line. The blanks and lower case show that the name is normalised before it is
    // looked up.
    si::DxfEntity native = overhead_axis("SUWP", "p", nullptr);
    native.linetype = " linia_napowietrzna ";
    EXPECT_EQ(layout._overhead_source_linetype(native), "LINIA_NAPOWIETRZNA");
}

TEST(aerial_line_arrangement, compact_unless_switched_and_one_shape_per_span) {
    const si::DxfEntity axis = overhead_axis("SUEP", "n", "n");
    // The second pole lies 0.0000001 beyond the tolerance of 0.05 and must not cut the axis. The
    // third stands on the second leg, at station 10 + 12 = 22.
    const std::vector<si::EntityPtr> poles{pole(4.0, 0.05), pole(3.0, 0.0500001), pole(10.0, 12.0)};
    const auto compact = ala::OverheadSpanLayout(500).build_axis_shapes(axis, poles);
    ASSERT_TRUE(compact.has_value());
    EXPECT_TRUE(compact->first.empty());
    EXPECT_EQ(compact->second, "compact");

    const auto full = ala::OverheadSpanLayout(1000, {true, false}).build_axis_shapes(axis, poles);
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->second, "full_span_symbol");
    // Stations 0, 4 (a pole just at the tolerance), 22 and 30; the pole just beyond it stands
    // beside the line.
    ASSERT_EQ(full->first.size(), 3u);
    // The span 0 to 4 has its middle at station 2. The span 4 to 22 has it at 13, which is 3 past
    // the corner, hence (10, 3) and a direction turned upwards; 22 to 30 gives 26, hence (10, 16).
    // The corner itself cuts nothing. The size is 1.5 doubled, as the scale is 1:1000.
    EXPECT_EQ(full->first[0].anchor, (kal::host::stock_glyphs::Point{2.0, 0.0}));
    EXPECT_EQ(full->first[0].direction, (kal::host::stock_glyphs::Point{1.0, 0.0}));
    EXPECT_EQ(full->first[1].anchor, (kal::host::stock_glyphs::Point{10.0, 3.0}));
    EXPECT_EQ(full->first[1].direction, (kal::host::stock_glyphs::Point{0.0, 1.0}));
    EXPECT_EQ(full->first[2].anchor, (kal::host::stock_glyphs::Point{10.0, 16.0}));
    EXPECT_DOUBLE_EQ(full->first[0].size, 3.0);

    // The missing pair takes precedence even with full span symbols switched on.
    EXPECT_FALSE(
        ala::OverheadSpanLayout(500, {true, true}).build_axis_shapes(axis, poles).has_value());
}

TEST(aerial_line_arrangement, poles_off_the_bounds_are_passed_over_as_the_tolerance_would) {
    // A zigzag axis and poles around its ends and corners just within,
    // exactly at and just beyond the tolerance, on the bounds' outside too;
    // the spans must be those of every pole measured against the axis.
    namespace als = kal::host::aerial_line_stations;
    si::DxfEntity axis = overhead_axis("SUEP", "n", "n");
    axis.points = {{0.0, 0.0}, {30.0, 0.0}, {30.0, 30.0}, {60.0, 0.0}};
    const double tol = als::OVERHEAD_POLE_TOLERANCE;
    std::vector<si::EntityPtr> poles;
    const double offsets[] = {-tol - 1e-7, -tol, -tol + 1e-7, 0.0, tol - 1e-7, tol, tol + 1e-7};
    const std::pair<double, double> anchors[] = {{0.0, 0.0},  {30.0, 0.0}, {30.0, 30.0},
                                                 {60.0, 0.0}, {7.0, 0.0},  {45.0, 15.0}};
    for (const auto& [ax, ay] : anchors) {
        for (const double dx : offsets) {
            for (const double dy : offsets) {
                // Poles near (7, 0) are also shifted along the axis by four times their sideways
                // offset, so that poles at different distances from the axis get different
                // stations and a wrongly kept or dropped one shows in the spans.
                poles.push_back(pole(ax + dx + (ax == 7.0 ? 4.0 * dy : 0.0), ay + dy));
            }
        }
    }
    const auto [points, cumulative] = als::polyline_station_data(als::entity_path_points(axis));
    // Both ends of the axis are cuts even when no pole stands there.
    std::vector<double> stations{0.0, cumulative.back()};
    for (const si::EntityPtr& p : poles) {
        const auto projected =
            als::project_point_to_polyline_station(p->points.front(), points, cumulative);
        if (projected && projected->first <= tol) {
            stations.push_back(projected->second);
        }
    }
    // Sorting has to come before the differences below, which take neighbours in the list as
    // neighbours on the axis.
    stations = als::unique_stations(std::move(stations));
    std::size_t spans = 0;
    for (std::size_t k = 0; k + 1 < stations.size(); ++k) {
        spans += stations[k + 1] - stations[k] > als::OVERHEAD_STATION_TOLERANCE ? 1 : 0;
    }
    const auto full = ala::OverheadSpanLayout(500, {true, false}).build_axis_shapes(axis, poles);
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->first.size(), spans);
    EXPECT_GT(spans, 6u); // the corners' and the middle poles cut the axis
    // Each symbol stands on the segment of its span's middle.
    std::size_t k = 0;
    for (const auto& shape : full->first) {
        // Shapes are expected in ascending order of their spans, so one index walks the stations
        // along with them.
        while (stations[k + 1] - stations[k] <= als::OVERHEAD_STATION_TOLERANCE) {
            ++k;
        }
        const double middle = (stations[k] + stations[k + 1]) / 2.0;
        std::size_t i = 0;
        // The bound `i + 2` stops at the last segment, so that `i + 1` stays a valid vertex.
        while (i + 2 < points.size() && cumulative[i + 1] < middle) {
            ++i;
        }
        const double t = (middle - cumulative[i]) / (cumulative[i + 1] - cumulative[i]);
        EXPECT_NEAR(shape.anchor.first,
                    points[i].first + t * (points[i + 1].first - points[i].first), 1e-9);
        EXPECT_NEAR(shape.anchor.second,
                    points[i].second + t * (points[i + 1].second - points[i].second), 1e-9);
        ++k;
    }
}

TEST(aerial_line_arrangement, the_registered_factory_reads_the_switches) {
    const auto api = ala::register_standin();
    // The switch is set before the factory is called, since a layout takes its settings when it is
    // made. Without poles the whole axis from 0 to 30 is one span, hence one shape.
    api->settings.full_span_symbol = true;
    const auto layout = api->OverheadSpanLayout(500);
    EXPECT_EQ(layout->drawing_scale(), 500);
    EXPECT_EQ(layout->build_axis_shapes(overhead_axis("SUEP", "n", "n"), {})->first.size(), 1u);
    // The registry outlives the test, so the entry is removed to keep it from reaching other tests
    // in the process.
    kal::plugin::Registry::instance().remove(ala::MODULE_NAME);
}
