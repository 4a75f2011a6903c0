// The building-collision check: the order of its findings, and where a
// collision is marked (a point strictly inside the building, found on the
// longest piece of the overlap first).

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/geom/geometry.hpp"
#include "conformance/adjacency_audit/adjacency_audit.hpp"
#include "conformance/adjacency_audit/tests/gml_fixture.hpp"

namespace aa = kal::conformance::adjacency_audit;
using adjacency_fixture::collection;

namespace {

std::string square(double x0, double y0, double size) {
    const auto p = [](double x, double y) {
        return std::to_string(x) + " " + std::to_string(y) + " ";
    };
    return "<gml:Polygon><gml:exterior><gml:LinearRing><gml:posList>" + p(x0, y0) +
           p(x0 + size, y0) + p(x0 + size, y0 + size) + p(x0, y0 + size) + p(x0, y0) +
           "</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon>";
}

std::string building(const std::string& id, const std::string& geometry) {
    return "<gml:featureMember><egb:EGB_Budynek gml:id='" + id + "'><egb:lokalnyId>L-" + id +
           "</egb:lokalnyId><egb:geometria>" + geometry +
           "</egb:geometria></egb:EGB_Budynek></gml:featureMember>";
}

std::string element(const std::string& id, const std::string& geometry) {
    return "<gml:featureMember><ot:OT_Budowla gml:id='" + id + "'><ot:lokalnyId>L-" + id +
           "</ot:lokalnyId><ot:geometria>" + geometry +
           "</ot:geometria></ot:OT_Budowla></gml:featureMember>";
}

std::string point(double x, double y) {
    return "<gml:Point><gml:pos>" + std::to_string(x) + " " + std::to_string(y) +
           "</gml:pos></gml:Point>";
}

std::string line(const std::string& pos_list) {
    return "<gml:LineString><gml:posList>" + pos_list + "</gml:posList></gml:LineString>";
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs pairs_of(const aa::TopoCheckResult& result) {
    Pairs pairs;
    for (const auto& e : result.errors) {
        pairs.emplace_back(e.gml_id, e.gml_id_2);
    }
    return pairs;
}

kal::geom::Geometry wkt(const char* text) { return kal::geom::from_wkt(text); }

} // namespace

TEST(BuildingCollisionRules, FindingsSortedByElementThenBuilding) {
    // Building b2 comes first in the file, so it is examined first; the line
    // e crosses both buildings.  By code point "E" < "d" < "e" < "f".
    const auto doc =
        collection(building("b2", square(0, 0, 10)) + building("b1", square(20, 0, 10)) +
                   element("f", point(25, 5)) + element("e", line("-5 5 35 5")) +
                   element("d", point(5, 5)) + element("E", point(26, 6)));
    const auto results = aa::check_bdot500_gesut_under_buildings({{"nowy.gml", doc.root()}});
    ASSERT_EQ(results.size(), 1U);
    EXPECT_EQ(pairs_of(results[0].second),
              (Pairs{{"E", "b1"}, {"d", "b2"}, {"e", "b1"}, {"e", "b2"}, {"f", "b1"}}));
}

TEST(BuildingCollisionRules, FindingsSortedWithinEachFile) {
    // Each file's findings are sorted on their own; the files keep the order
    // of their first finding (b1 of the first file is examined first).
    const auto first = collection(building("b1", square(0, 0, 10)) + element("z", point(5, 5)) +
                                  element("a", point(6, 6)));
    const auto second = collection(building("b2", square(20, 0, 10)) + element("m", point(24, 4)) +
                                   element("c", point(23, 3)));
    const auto results = aa::check_bdot500_gesut_under_buildings(
        {{"pierwszy.gml", first.root()}, {"drugi.gml", second.root()}});
    ASSERT_EQ(results.size(), 2U);
    EXPECT_EQ(results[0].first, "pierwszy.gml");
    EXPECT_EQ(pairs_of(results[0].second), (Pairs{{"a", "b1"}, {"z", "b1"}}));
    EXPECT_EQ(results[1].first, "drugi.gml");
    EXPECT_EQ(pairs_of(results[1].second), (Pairs{{"c", "b2"}, {"m", "b2"}}));
}

TEST(CollisionLocationRules, APieceOnTheOutlineIsPassedOverForOneInside) {
    const auto building = wkt("POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))");
    struct Case {
        const char* label;
        const char* element;
        aa::Location expected;
    };
    const Case cases[] = {
        // The longest piece runs on the outline: its midpoint (4, 0) is not
        // strictly inside, so the midpoint of the next piece marks it.
        {"longest piece on the outline", "MULTILINESTRING ((0 0, 8 0), (2 5, 6 5))", {4, 5}},
        {"longest piece on the outline, written last",
         "MULTILINESTRING ((2 5, 6 5), (0 0, 8 0))",
         {4, 5}},
        // No piece strictly inside: an interior point of the element itself,
        // its inner vertex, not the midpoint (4, 0).
        {"only on the outline", "LINESTRING (0 0, 3 0, 8 0)", {3, 0}},
        // Two pieces inside: the longer marks it, whichever comes first.
        {"the longer piece first", "MULTILINESTRING ((1 2, 5 2), (1 7, 7 7))", {4, 7}},
        {"the longer piece second", "MULTILINESTRING ((1 7, 7 7), (1 2, 5 2))", {4, 7}},
        // A point on the outline and one inside.
        {"a point on the outline", "MULTIPOINT ((0 5), (2 3))", {2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(aa::collision_location(building, wkt(c.element)),
                  std::optional<aa::Location>(c.expected));
    }
}
