#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/tests/styles_fixture.hpp"

namespace kal::sketchboard::feature_bridge {
namespace {

using namespace testing;

class HistoricalEdges : public StylesTest {};

/// A road object (code "OTKJ" unless a kind is given) with a version start
/// and ends.
GMLObjectPtr road(const std::string& start, const std::string& end_version = "",
                  const std::string& end = "", const std::string& kind = "") {
    GMLObjectPtr obj = make_object("OT_Komunikacja");
    if (!kind.empty()) {
        obj->set_field("rodzaj_obiektu", kind);
    }
    obj->start_wersja_obiekt = start;
    obj->koniec_wersja_obiekt = end_version;
    obj->koniec_obiekt = end;
    return obj;
}

TEST_F(HistoricalEdges, VersionStartText) {
    GMLObjectPtr obj = make_object("OT_Komunikacja");
    EXPECT_EQ(GmlFileImporter::_version_start_text(*obj), "");
    obj->start_obiekt = " 2020-01-01 ";
    EXPECT_EQ(GmlFileImporter::_version_start_text(*obj), "2020-01-01");
    obj->wersja_id = "2021-01-01T00:00:00";
    EXPECT_EQ(GmlFileImporter::_version_start_text(*obj), "2021-01-01T00:00:00");
    obj->start_wersja_obiekt = "  ";
    EXPECT_EQ(GmlFileImporter::_version_start_text(*obj), "2021-01-01T00:00:00");
}

TEST_F(HistoricalEdges, ValidityAtTheVersionStart) {
    GmlFileImporter importer;
    const CodeSet codes = {"OTKJ"};
    GMLObjectPtr context = road("2020-05-01");
    const std::vector<GMLObjectPtr> candidates = {
        road("2020-05-01T00:00:00"),                      // 0 starts at the moment: valid
        road("2020-04-01", "2020-05-01T00:00:00"),        // 1 ends at the moment: not valid
        road("2020-04-01", "2020-05-01T00:00:00.000001"), // 2 ends just after: valid
        road("2020-05-01T00:00:01"),                      // 3 starts after: not valid
        road("2019-01-01"),                               // 4 no end: valid
        road("2019-01-01", "", "nie data"),               // 5 unparseable end: flag
        road("2019-01-01", "2018-01-01"),                 // 6 end before start: flag
        road("2019-01-01", "2019-01-01"),                 // 7 end at start: flag
        road("2019-01-01", "", "", "u"),                  // 8 another code: skipped
        road(""),                                         // 9 no start: flag
        road("2019-02-01"),                               // 10 after the flagged ones: still valid
    };
    const auto [valid, partial] = importer._historical_edge_objects(*context, codes, &candidates);
    ASSERT_EQ(valid.size(), 4u);
    EXPECT_EQ(valid[0], candidates[0]);
    EXPECT_EQ(valid[1], candidates[2]);
    EXPECT_EQ(valid[2], candidates[4]);
    EXPECT_EQ(valid[3], candidates[10]);
    EXPECT_TRUE(partial);

    const std::vector<GMLObjectPtr> clean = {road("2019-01-01")};
    EXPECT_FALSE(importer._historical_edge_objects(*context, codes, &clean).second);
    const std::vector<GMLObjectPtr> empty;
    const auto none = importer._historical_edge_objects(*context, codes, &empty);
    EXPECT_TRUE(none.first.empty());
    EXPECT_FALSE(none.second);
    // Without candidates the importer's list serves.
    importer._edge_all_gml_objects = clean;
    EXPECT_EQ(importer._historical_edge_objects(*context, codes).first.size(), 1u);
    // No parseable version start: nothing, and incomplete.
    const auto unparsed = importer._historical_edge_objects(*road("wczoraj"), codes, &clean);
    EXPECT_TRUE(unparsed.first.empty());
    EXPECT_TRUE(unparsed.second);
}

TEST_F(HistoricalEdges, ZoneAwareAgainstNaive) {
    GmlFileImporter importer;
    const CodeSet codes = {"OTKJ"};
    const std::vector<GMLObjectPtr> candidates = {road("2019-01-01"), road("2019-01-01T10:00Z"),
                                                  road("2020-05-01T01:30:00+02:00")};
    // The aware context sees only the aware candidates that started before
    // it: 01:30+02:00 is 23:30 UTC of the day before.
    const auto aware =
        importer._historical_edge_objects(*road("2020-05-01T00:00:00Z"), codes, &candidates);
    ASSERT_EQ(aware.first.size(), 2u);
    EXPECT_EQ(aware.first[0], candidates[1]);
    EXPECT_EQ(aware.first[1], candidates[2]);
    EXPECT_TRUE(aware.second);
    const auto naive = importer._historical_edge_objects(*road("2020-05-01"), codes, &candidates);
    ASSERT_EQ(naive.first.size(), 1u);
    EXPECT_EQ(naive.first[0], candidates[0]);
    EXPECT_TRUE(naive.second);
    // A custom code function decides membership.
    const auto all = importer._historical_edge_objects(
        *road("2020-05-01"), {"X"}, &candidates, [](const GMLObject&) { return std::string("X"); });
    EXPECT_EQ(all.first.size(), 1u);
}

GMLObjectPtr segment_object(const std::string& kind, std::vector<std::pair<double, double>> ne) {
    GMLObjectPtr obj = make_object("OT_Komunikacja", {{"rodzaj_obiektu", kind}});
    obj->coordinates = std::move(ne);
    return obj;
}

TEST_F(HistoricalEdges, NearestEdgeDirection) {
    GmlFileImporter importer;
    // In register order (northing, easting): an east-west road at y = 0 drawn
    // from east to west, and a north-south one at x = 10.
    importer._gml_objects = {segment_object("j", {{0, 5}, {0, -5}}),
                             segment_object("k", {{-5, 10}, {5, 10}})};
    EXPECT_DOUBLE_EQ(importer._find_nearest_edge_angle(0, 1, {"OTKJ", "OTKK"}), std::numbers::pi);
    EXPECT_DOUBLE_EQ(importer._find_nearest_edge_angle(9, 0, {"OTKJ", "OTKK"}),
                     std::numbers::pi / 2);
    // No distance limit.
    EXPECT_DOUBLE_EQ(importer._find_nearest_edge_angle(1e6, 1e6, {"OTKJ"}), std::numbers::pi);
    // The point (5, 5) is 5 from both: the earlier code wins.
    EXPECT_DOUBLE_EQ(importer._find_nearest_edge_angle(5, 5, {"OTKJ", "OTKK"}), std::numbers::pi);
    EXPECT_DOUBLE_EQ(importer._find_nearest_edge_angle(5, 5, {"OTKK", "OTKJ"}),
                     std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(importer._find_nearest_edge_angle(0, 1, {"OTKU"}), 0.0);
    // The table built once serves other codes; later objects do not reach it.
    importer._gml_objects.push_back(segment_object("u", {{0, 0}, {1, 1}}));
    EXPECT_DOUBLE_EQ(importer._find_nearest_edge_angle(0, 1, {"OTKU"}), 0.0);
    importer._edge_segments_cache.reset();
    EXPECT_DOUBLE_EQ(importer._find_nearest_edge_angle(0, 1, {"OTKU"}), std::numbers::pi / 4);
}

TEST_F(HistoricalEdges, TiesAndDegenerateSegments) {
    GmlFileImporter importer;
    // West to east at y = 1, then a zero-length one right on the point, then
    // east to west at y = -1: the point (0, 0) is 1 from both real ones.
    importer._gml_objects = {segment_object("j", {{1, -5}, {1, 5}, {1, 5}}),
                             segment_object("j", {{0, 0}, {0, 0}}),
                             segment_object("j", {{-1, 5}, {-1, -5}})};
    EXPECT_DOUBLE_EQ(importer._find_nearest_edge_angle(0, 0, {"OTKJ"}), 0.0);
    // Just nearer the second one.
    EXPECT_DOUBLE_EQ(importer._find_nearest_edge_angle(0, -1e-9, {"OTKJ"}), std::numbers::pi);
    importer._edge_segments_cache.reset();
    importer._gml_objects = {};
    EXPECT_DOUBLE_EQ(importer._find_nearest_edge_angle(0, 0, {"OTKJ"}), 0.0);
}

TEST_F(HistoricalEdges, HistoricalContextAndItsDiagnostic) {
    GmlFileImporter importer(500, ImporterOptions{true, false, true});
    GMLObjectPtr old_road = road("2019-01-01", "2020-01-01");
    old_road->coordinates = {{0, -5}, {0, 5}};
    GMLObjectPtr new_road = road("2020-01-01");
    new_road->coordinates = {{-5, 0}, {5, 0}};
    GMLObjectPtr broken = road("2019-01-01", "zle");
    importer._gml_objects = {new_road};
    importer._edge_all_gml_objects = {old_road, new_road, broken};

    GMLObjectPtr context = make_object("GES_UrzadzeniaSiecWodociagowa");
    context->gml_id = "ID_1";
    context->start_wersja_obiekt = "2019-06-01";
    context->koniec_wersja_obiekt = "2021-01-01";
    importer._edge_context_object = context;
    // The ended version sees the old east-west road.
    EXPECT_DOUBLE_EQ(importer._find_nearest_edge_angle(1, 1, {"OTKJ"}), 0.0);
    EXPECT_DOUBLE_EQ(importer._find_nearest_edge_angle(2, 1, {"OTKJ"}), 0.0);
    ASSERT_EQ(importer.last_presentation_diagnostics.size(), 1u);
    EXPECT_EQ(importer.last_presentation_diagnostics[0].code,
              "HISTORICAL_GEOMETRY_CONTEXT_PARTIAL");
    EXPECT_EQ(importer.last_presentation_diagnostics[0].gmlId, "ID_1");
    EXPECT_EQ(importer.last_presentation_diagnostics[0].stage, "presentation");
    EXPECT_EQ(importer._historical_edge_caches.size(), 1u);
    // A current object sees today's north-south road.
    context->koniec_wersja_obiekt.clear();
    EXPECT_DOUBLE_EQ(importer._find_nearest_edge_angle(1, 1, {"OTKJ"}), std::numbers::pi / 2);
    EXPECT_EQ(importer.last_presentation_diagnostics.size(), 1u);
    // Without retained history the context is ignored.
    context->koniec_wersja_obiekt = "2021-01-01";
    importer.include_historical = false;
    EXPECT_DOUBLE_EQ(importer._find_nearest_edge_angle(1, 1, {"OTKJ"}), std::numbers::pi / 2);
}

/// The scan the grid must agree with.
double scan_angle(const std::vector<std::vector<detail::EdgeSegment>>& lists, double cx,
                  double cy) {
    double best = std::numeric_limits<double>::infinity();
    double angle = 0.0;
    for (const auto& list : lists) {
        for (const detail::EdgeSegment& s : list) {
            double length2 = 0.0;
            const double dx = s.x2 - s.x1;
            const double dy = s.y2 - s.y1;
            if (dx * dx + dy * dy < 1e-12) {
                continue;
            }
            const double d = detail::segment_distance2(s, cx, cy, length2);
            if (d < best) {
                best = d;
                angle = std::atan2(dy, dx);
            }
        }
    }
    return angle;
}

TEST_F(HistoricalEdges, GridAnswersLikeTheScan) {
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        std::uniform_int_distribution<int> coord(-20, 20);
        std::uniform_int_distribution<int> count(0, round * 10 + 3);
        std::vector<std::vector<detail::EdgeSegment>> lists(3);
        GmlFileImporter importer;
        const std::vector<std::string> codes = {"OTKJ", "OTKK", "OTKU"};
        const std::string kinds = "jku";
        for (std::size_t c = 0; c < 3; ++c) {
            const int n = count(random);
            for (int i = 0; i < n; ++i) {
                // Integer coordinates make ties frequent; a long segment now
                // and then crosses many cells.
                const double scale = i % 7 == 0 ? 10.0 : 1.0;
                const double y1 = coord(random);
                const double x1 = coord(random);
                const double y2 = y1 + scale * (coord(random) % 4);
                const double x2 = x1 + scale * (coord(random) % 4);
                lists[c].push_back({x1, y1, x2, y2});
                importer._gml_objects.push_back(
                    segment_object(std::string(1, kinds[c]), {{y1, x1}, {y2, x2}}));
            }
        }
        for (int q = 0; q < 200; ++q) {
            const double cx = coord(random) * 1.5;
            const double cy = coord(random) * 2.5;
            ASSERT_EQ(importer._find_nearest_edge_angle(cx, cy, codes), scan_angle(lists, cx, cy))
                << round << " " << cx << " " << cy;
        }
    }
}

} // namespace
} // namespace kal::sketchboard::feature_bridge
