/*
 * Checks which line entities count as existing overhead span axes, and how a clipped piece of such
 * an axis carries a record of the whole one. Contexts are built from the axes and poles of a
 * drawing, then attached to a piece as its source length, pole stations and own start and end
 * station. A record written by one clip serves as input to the next, so a second clip needs no
 * poles. The small builders make entities that qualify, and the tests then change single
 * properties to see where a span is refused.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/value/value.hpp"
#include "host/aerial_line_stations/aerial_line_stations.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/tests/fixture.hpp"

namespace kal::sketchboard::window_cutter {
namespace {

class overhead_spans : public kal::sketchboard::window_cutter::testing::ModuleTest {};

using kal::Value;
namespace als = kal::host::aerial_line_stations;

EntityPtr make(const std::string& type, XYList points) {
    EntityPtr e = kal::host::sheet_items::make_entity();
    e->entity_type = type;
    e->points = std::move(points);
    return e;
}

// The defaults give an entity that passes the axis test. A null route leaves "przebieg" absent
// altogether, which is the case in which the linetype decides.
EntityPtr axis(XYList points, const char* route = "n") {
    EntityPtr e = make("LWPOLYLINE", std::move(points));
    e->gml_code = "SUEP";
    e->gml_local_id = "L1";
    if (route != nullptr) {
        e->gml_attributes.set("przebieg", route);
    }
    return e;
}

EntityPtr pole(double x, double y) {
    EntityPtr e = make("POINT", {{x, y}});
    e->gml_code = "SUPP";
    return e;
}

// Null means that the entity carries no record, which the clip test uses to show that its input
// was left alone.
const Value* record_of(const Entity& e) {
    return e.gml_attributes.find(als::OVERHEAD_SPAN_CONTEXT_KEY);
}

TEST_F(overhead_spans, axis_test) {
    struct Case {
        const char* name;
        EntityPtr entity;
        bool axis;
    };
    // Route n alone would qualify, so the status is what turns this one down, even with blanks
    // around the P.
    EntityPtr planned = axis({{0, 0}, {1, 0}});
    planned->gml_attributes.set("status", " P ");
    EntityPtr native = axis({{0, 0}, {1, 0}}, nullptr);
    native->linetype = *als::OVERHEAD_NATIVE_LINETYPES().begin();
    // The entity's own linetype is not set here: a native linetype noted under the source key is
    // enough.
    EntityPtr source_native = axis({{0, 0}, {1, 0}}, nullptr);
    source_native->gml_attributes.set(als::OVERHEAD_SOURCE_LINETYPE_KEY,
                                      *als::OVERHEAD_NATIVE_LINETYPES().begin());
    // A route that is present outweighs the linetype: "x" is refused although the linetype is a
    // native one.
    EntityPtr ground_native = axis({{0, 0}, {1, 0}}, "x");
    ground_native->linetype = *als::OVERHEAD_NATIVE_LINETYPES().begin();
    // The code is padded and in lower case and the route is a capital, so neither may be compared
    // byte for byte.
    EntityPtr telecom = axis({{0, 0}, {1, 0}}, "Z");
    telecom->gml_code = " sutp ";
    const Case cases[] = {
        {"route n", axis({{0, 0}, {1, 0}}), true},
        {"route z, lower-case code", telecom, true},
        {"planned", planned, false},
        {"route other than n or z", ground_native, false},
        {"no route, plain linetype", axis({{0, 0}, {1, 0}}, nullptr), false},
        {"no route, native linetype", native, true},
        {"no route, native source linetype", source_native, true},
        {"one point", axis({{0, 0}}), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_existing_overhead_span_axis(c.entity.get()), c.axis) << c.name;
    }
    EXPECT_FALSE(is_existing_overhead_span_axis(nullptr));
}

TEST_F(overhead_spans, span_records_on_first_clip_and_reclip) {
    const kal::geom::Geometry sheet = kal::geom::box(0, 0, 100, 100);
    EntityPtr line = axis({{50, 50}, {150, 50}});
    // The axis runs from x 50 to 150 and the sheet cuts it at 100. Poles 0.04 off its ends still
    // count and the one 10 away does not, hence three stations. The end pole lies outside the
    // sheet, so stations come from the whole input and not from what is kept.
    const auto [kept, removed] = classify_and_clip(
        {line, pole(50, 50.04), pole(100, 50), pole(150.04, 50), pole(120, 60)}, sheet);
    ASSERT_FALSE(kept.empty());
    const Value* record = record_of(*kept[0]);
    ASSERT_NE(record, nullptr);
    const std::string id = (*record)["context_id"].as_str();
    EXPECT_EQ(id.size(), 20u);
    EXPECT_DOUBLE_EQ((*record)["source_length"].as_float(), 100.0);
    EXPECT_EQ((*record)["pole_stations"].size(), 3u);
    // Stations are measured from the first point of the source axis: x 50 is station 0 and the cut
    // at x 100 is station 50.
    EXPECT_DOUBLE_EQ((*record)["fragment_s0"].as_float(), 0.0);
    EXPECT_DOUBLE_EQ((*record)["fragment_s1"].as_float(), 50.0);
    EXPECT_EQ(record_of(*line), nullptr); // the input is unchanged

    // Clipped again, with no pole left: the same base axis.
    const kal::geom::Geometry smaller = kal::geom::box(0, 0, 80, 100);
    // The new cut at x 80 is station 30 of the original axis. The unchanged id shows that the base
    // comes from the stored record and is not built anew from the 50 long piece.
    const auto [again, gone] = classify_and_clip({kept[0]}, smaller);
    ASSERT_EQ(again.size(), 1u);
    const Value* second = record_of(*again[0]);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ((*second)["context_id"].as_str(), id);
    EXPECT_DOUBLE_EQ((*second)["fragment_s1"].as_float(), 30.0);

    // A piece running against the base axis, and its own re-clip.
    EntityPtr reversed = kept[0]->clone();
    // The points now run from x 100 back to 50, so the start station (50) is greater than the end
    // station (0). That order is how a record tells that its piece runs against the base axis.
    reversed->points = {{100, 50}, {50, 50}};
    attach_overhead_span_clip_context(
        *line, *reversed, build_overhead_span_clip_contexts({line, pole(50, 50), pole(150, 50)}));
    ASSERT_NE(record_of(*reversed), nullptr);
    EXPECT_DOUBLE_EQ((*record_of(*reversed))["fragment_s0"].as_float(), 50.0);
    EXPECT_DOUBLE_EQ((*record_of(*reversed))["fragment_s1"].as_float(), 0.0);
    // No poles are passed, so this context can come only from the record on the piece; its falling
    // stations give the orientation -1.
    const auto contexts = build_overhead_span_clip_contexts({reversed});
    ASSERT_EQ(contexts.size(), 1u);
    EXPECT_EQ(contexts.begin()->second.station_orientation, -1.0);
    EntityPtr piece = reversed->clone();
    // x 80 and x 60 lie 20 and 40 along the reversed piece, which starts at base station 50.
    // Counting backwards gives 50 - 20 = 30 and 50 - 40 = 10.
    piece->points = {{80, 50}, {60, 50}};
    attach_overhead_span_clip_context(*reversed, *piece, contexts);
    EXPECT_DOUBLE_EQ((*record_of(*piece))["fragment_s0"].as_float(), 30.0);
    EXPECT_DOUBLE_EQ((*record_of(*piece))["fragment_s1"].as_float(), 10.0);

    // A changed geometry makes the record stale: a new axis without poles.
    EntityPtr moved = kept[0]->clone();
    // The clone still carries the record of a piece ending at x 100. With the end at 99 that
    // record no longer fits, and without poles no new base can be made.
    moved->points = {{50, 50}, {99, 50}};
    EXPECT_TRUE(build_overhead_span_clip_contexts({moved}).empty());
}

TEST_F(overhead_spans, poles_must_stand_at_both_ends) {
    struct Case {
        double end_pole_x;
        bool context;
    };
    const double tol = als::OVERHEAD_POLE_TOLERANCE;
    // Both poles stand exactly on the axis, so what decides is their distance from its end: half a
    // tolerance short is accepted, one and a half is not.
    const Case cases[] = {{100 - tol * 0.5, true}, {100 - tol * 1.5, false}};
    for (const auto& c : cases) {
        EntityPtr line = axis({{0, 0}, {100, 0}});
        const auto contexts =
            build_overhead_span_clip_contexts({line, pole(0, 0), pole(c.end_pole_x, 0)});
        EXPECT_EQ(contexts.size(), c.context ? 1u : 0u) << c.end_pole_x;
    }
    // A pole beside the axis just within and just beyond the tolerance.
    EntityPtr line = axis({{0, 0}, {100, 0}});
    // The limit is inclusive: a pole exactly one tolerance away still serves as the end pole.
    EXPECT_EQ(build_overhead_span_clip_contexts({line, pole(0, tol), pole(100, 0)}).size(), 1u);
    EXPECT_TRUE(
        build_overhead_span_clip_contexts({line, pole(0, tol * 1.01), pole(100, 0)}).empty());
    // A bulged axis gets none.
    EntityPtr bulged = axis({{0, 0}, {100, 0}});
    // The first segment becomes an arc, and the axis is refused although poles stand at both ends.
    bulged->bulges = {0.5, 0.0};
    EXPECT_TRUE(build_overhead_span_clip_contexts({bulged, pole(0, 0), pole(100, 0)}).empty());
}

TEST_F(overhead_spans, the_pole_index_finds_what_a_scan_finds) {
    // A bent axis among a grid of poles, some on it.
    EntityPtr line = axis({{0, 0}, {40, 0}, {40, 30}, {90, 30}});
    std::vector<EntityPtr> drawing{line};
    std::vector<std::pair<double, double>> positions;
    for (int i = 0; i <= 20; ++i) {
        for (int j = -2; j <= 8; ++j) {
            // The shifts stay within 0.02 on each coordinate, so poles near the axis are both
            // exactly on it and slightly off it, while their neighbours are 5 away. For negative j
            // the remainder is negative too, which shifts x to the left.
            positions.emplace_back(i * 5.0 + 0.01 * (j % 3), j * 5.0 + 0.02 * (i % 2));
        }
    }
    // The grid already has a pole at (90, 30), so the end of the axis, station 40 + 30 + 50 = 120,
    // is hit twice.
    positions.emplace_back(90.0, 30.03);
    for (const auto& [x, y] : positions) {
        drawing.push_back(pole(x, y));
    }
    // The reference result projects each pole onto the path in turn, without an index; a
    // projection gives the distance first and the station second.
    const auto [path, cumulative] = als::polyline_station_data(als::entity_path_points(*line));
    std::vector<double> scanned;
    for (const auto& p : positions) {
        const auto projected = als::project_point_to_polyline_station(p, path, cumulative);
        if (projected && projected->first <= als::OVERHEAD_POLE_TOLERANCE) {
            scanned.push_back(projected->second);
        }
    }
    // Merging is needed before the sizes are compared, as the two poles at the end of the axis
    // share one station.
    scanned = als::unique_stations(scanned);
    const auto contexts = build_overhead_span_clip_contexts(drawing);
    ASSERT_EQ(contexts.size(), 1u);
    const Value& stations = contexts.begin()->second.base["pole_stations"];
    ASSERT_EQ(stations.size(), scanned.size());
    // Guards against a comparison that would pass with hardly any stations on either side.
    ASSERT_GT(scanned.size(), 5u);
    for (std::size_t i = 0; i < scanned.size(); ++i) {
        EXPECT_NEAR(stations.at(i).as_float(), scanned[i], 1e-9);
    }
}

} // namespace
} // namespace kal::sketchboard::window_cutter
