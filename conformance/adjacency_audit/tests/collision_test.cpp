/*
 * Builds small GML collections as strings and runs the building-collision check on them, from the
 * margin at a building's outline to input compared with a base file. The helpers assemble feature
 * members, and run passes the finished document as the single input file, with an optional base
 * root and context features. Results come back paired with the file path, and each finding names
 * the element first and the building second. The last test looks at the records and the active
 * state directly.
 */
#include <string>

#include <gtest/gtest.h>

#include "common/geom/availability.hpp"
#include "conformance/adjacency_audit/adjacency_audit.hpp"
#include "conformance/adjacency_audit/tests/gml_fixture.hpp"

namespace aa = kal::conformance::adjacency_audit;
using adjacency_fixture::collection;

namespace {

// Passed as the extra argument of element, this marks the object as ended: it leaves the active
// state and its record is flagged deleted.
const std::string END = "<ot:koniecObiekt>2024-01-01T00:00:00</ot:koniecObiekt>";

// The caller must close the ring by repeating the first position at the end, as SQUARE does.
std::string ring(const std::string& pos_list) {
    return "<gml:Polygon><gml:exterior><gml:LinearRing><gml:posList>" + pos_list +
           "</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon>";
}

// The two ids play different parts: findings report the gml:id, while the local id links versions
// of one object across files, so P1 joins p1 in the base to p1v2 in the input.
std::string building(const std::string& id, const std::string& lid, const std::string& geometry) {
    return "<gml:featureMember><egb:EGB_Budynek gml:id='" + id + "'><egb:lokalnyId>" + lid +
           "</egb:lokalnyId><egb:geometria>" + geometry +
           "</egb:geometria></egb:EGB_Budynek></gml:featureMember>";
}

std::string element(const std::string& klass, const std::string& id, const std::string& lid,
                    const std::string& geometry, const std::string& extra = "") {
    return "<gml:featureMember><ot:" + klass + " gml:id='" + id + "'><ot:lokalnyId>" + lid +
           "</ot:lokalnyId>" + extra + "<ot:geometria>" + geometry +
           "</ot:geometria></ot:" + klass + "></gml:featureMember>";
}

std::string point(double x, double y) {
    return "<gml:Point><gml:pos>" + std::to_string(x) + " " + std::to_string(y) +
           "</gml:pos></gml:Point>";
}

const std::string SQUARE = ring("0 0 10 0 10 10 0 10 0 0");

aa::ResultsByPath run(const kal::xml::Document& doc,
                      const std::optional<kal::xml::Element>& base = std::nullopt,
                      const std::vector<aa::ContextFeature>& context = {}) {
    return aa::check_bdot500_gesut_under_buildings({{"nowy.gml", doc.root()}}, base, context);
}

} // namespace

TEST(BuildingCollision, PointsAtTheBoundaryToleranceAndLocation) {
    // 0.01 and 0.02 inside do not collide (0.02 lies on the shrunken
    // outline); 0.03 inside does, at that point, without an area.
    const auto doc = collection(building("b1", "B1", SQUARE) +
                                element("OT_Budowla", "p1", "P1", point(0.01, 5)) +
                                element("OT_Budowla", "p2", "P2", point(5, 0.02)) +
                                element("OT_Budowla", "p3", "P3", point(9.97, 5)));
    // The building is shrunk by 0.02 on each side, so its tested interior spans 0.02 to 9.98. The
    // point at x = 9.97 is 0.03 from the edge and falls inside.
    const auto results = run(doc);
    ASSERT_EQ(results.size(), 1U);
    EXPECT_EQ(results[0].first, "nowy.gml");
    const auto& result = results[0].second;
    EXPECT_EQ(result.check_id, "topo_elements_under_building");
    EXPECT_EQ(result.check_name, "Elementy BDOT500/GESUT pod budynkiem EGiB");
    ASSERT_EQ(result.errors.size(), 1U);
    const auto& e = result.errors[0];
    EXPECT_EQ(e.gml_id, "p3");
    EXPECT_EQ(e.gml_id_2, "b1");
    EXPECT_EQ(e.severity, "warning");
    EXPECT_EQ(e.area_kind, "nakladka");
    EXPECT_EQ(e.area, nullptr);
    ASSERT_TRUE(e.location);
    EXPECT_NEAR(e.location->first, 9.97, 1e-9);
    EXPECT_EQ(
        e.message,
        "Aktywny element BDOT500 (OT_Budowla) przecina wnetrze konturu aktywnego budynku EGiB. "
        "Kolizja wystepuje w aktywnym stanie po eksporcie.");
}

TEST(BuildingCollision, LinesPolygonsAndTouchingBoundaries) {
    const auto doc = collection(
        building("b1", "B1", SQUARE) +
        element("OT_Komunikacja", "l1", "L1",
                "<gml:LineString><gml:posList>-5 5 15 5</gml:posList></gml:LineString>",
                "<ot:rodzajObiektu>j</ot:rodzajObiektu>") +
        element("OT_Budowla", "l2", "L2",
                "<gml:LineString><gml:posList>0.01 1 0.01 9</gml:posList></gml:LineString>") +
        element("OT_Budowla", "t1", "T1", ring("10 0 20 0 20 10 10 10 10 0")) +
        element("OT_Budowla", "q1", "Q1", ring("8 8 12 8 12 12 8 12 8 8")) +
        element("OT_BlokBudynku", "x1", "X1", ring("1 1 9 1 9 9 1 9 1 1")));
    // Three of the five elements must stay out: l2 runs at x = 0.01, within the 0.02 margin; t1
    // only shares the edge x = 10; and x1 lies well inside, but its class OT_BlokBudynku is not
    // reported.
    const auto results = run(doc);
    ASSERT_EQ(results.size(), 1U);
    const auto& errors = results[0].second.errors;
    ASSERT_EQ(errors.size(), 2U);
    EXPECT_EQ(errors[0].gml_id, "l1"); // sorted by gml_id
    EXPECT_NE(errors[0].message.find("(OTKJ / OT_Komunikacja)"), std::string::npos);
    EXPECT_EQ(errors[0].area, nullptr);
    ASSERT_TRUE(errors[0].location);
    // The line enters at x = 0 and leaves at x = 10, so the midpoint of the overlap is (5, 5);
    // shrinking both sides equally does not move it.
    EXPECT_NEAR(errors[0].location->first, 5.0, 1e-9);
    EXPECT_NEAR(errors[0].location->second, 5.0, 1e-9);
    EXPECT_EQ(errors[1].gml_id, "q1");
    ASSERT_NE(errors[1].area, nullptr);
    // The area is measured against the full outline: 8..10 by 8..10 gives 4.0, whereas the
    // shrunken one would give 1.98 * 1.98 = 3.92.
    EXPECT_NEAR(errors[1].area->area(), 4.0, 1e-9);
}

TEST(BuildingCollision, InheritedNewAndUnseenPairs) {
    const auto base =
        collection(building("b1", "B1", SQUARE) + element("OT_Budowla", "p1", "P1", point(5, 5)) +
                   element("OT_Budowla", "p2", "P2", point(6, 6)) +
                   element("OT_Budowla", "p3", "P3", point(50, 50)));
    // p1 collides in the base too; p3 moves into the building; p2 is in no
    // input file and stays unreported.
    const auto doc = collection(element("OT_Budowla", "p1v2", "P1", point(5, 4)) +
                                element("OT_Budowla", "p3v2", "P3", point(3, 3)));
    // The building exists only in the base, yet the input elements are tested against it, because
    // the input is laid over the base state.
    const auto results = run(doc, base.root());
    ASSERT_EQ(results.size(), 1U);
    const auto& errors = results[0].second.errors;
    ASSERT_EQ(errors.size(), 2U);
    // Inheritance follows the local ids and not the position: P1 moved from (5, 5) to (5, 4) and
    // still counts as the same collision.
    EXPECT_EQ(errors[0].gml_id, "p1v2");
    EXPECT_NE(errors[0].message.find("Kolizja istniala juz w aktywnym stanie pliku bazowego."),
              std::string::npos);
    EXPECT_EQ(errors[1].gml_id, "p3v2");
    EXPECT_NE(errors[1].message.find("Kolizja wystepuje w aktywnym stanie po eksporcie."),
              std::string::npos);

    // A deleted version removes the element; a historical one leaves the base in force.
    const auto deleted = collection(element("OT_Budowla", "p1v3", "P1", point(5, 5), END));
    // P2 still collides in the base, but no input file holds it, so the result is empty and not
    // just shorter.
    EXPECT_TRUE(run(deleted, base.root()).empty());
    const auto historical =
        collection(element("OT_Budowla", "p1v3", "P1", point(5, 5),
                           "<ot:koniecWersjiObiektu>2024-01-01</ot:koniecWersjiObiektu>"));
    const auto kept = run(historical, base.root());
    ASSERT_EQ(kept.size(), 1U);
    // The finding carries the base version's id, p1, since the historical p1v3 does not replace
    // it; P1 being in the input is what gets it reported.
    EXPECT_EQ(kept[0].second.errors.at(0).gml_id, "p1");
}

TEST(BuildingCollision, NarrowAndNonPolygonBuildingsAndContext) {
    const auto narrow = collection(building("b1", "B1", ring("0 0 10 0 10 0.03 0 0.03 0 0")) +
                                   building("b2", "B2", point(20, 20)) +
                                   element("OT_Budowla", "p1", "P1", point(5, 0.015)) +
                                   element("OT_Budowla", "p2", "P2", point(20, 20)));
    // Shrinking a building 0.03 high by 0.02 from both sides leaves nothing, so even a point on
    // its middle line at 0.015 does not collide. Building b2 is a point with no interior, so p2 at
    // the same place is no collision either.
    EXPECT_TRUE(run(narrow).empty());
    // A context building without namespace is aligned to the file's identity.
    const auto doc = collection(element("OT_Budowla", "p1", "P1", point(5, 5)));
    aa::ContextFeatureFields context;
    context.identity = aa::Identity{"", "EGB_Budynek", "B9"};
    context.feature_type = "EGB_Budynek";
    context.gml_id = "ctx";
    context.geometry = std::make_shared<kal::geom::Geometry>(
        kal::geom::from_wkt("POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))"));
    // The building comes from the context alone; neither the input nor a base holds one.
    const auto results = run(doc, std::nullopt, {context});
    ASSERT_EQ(results.size(), 1U);
    EXPECT_EQ(results[0].second.errors.at(0).gml_id_2, "ctx");
}

TEST(BuildingCollision, EmptyInputAndNoGeometryLibrary) {
    EXPECT_TRUE(aa::check_bdot500_gesut_under_buildings({}).empty());
    const auto doc =
        collection(building("b1", "B1", SQUARE) + element("OT_Budowla", "p1", "P1", point(5, 5)));
    // This run is the control: the same document gives a result while the library is available, so
    // the empty one below comes from the guard, which lasts until the end of the test.
    EXPECT_EQ(run(doc).size(), 1U);
    kal::geom::ScopedForceUnavailable off(aa::MODULE_NAME);
    EXPECT_TRUE(run(doc).empty());
}

TEST(SpatialState, ActiveStateKeepsTheLastActiveVersion) {
    const auto doc = collection(
        element("OT_Budowla", "v1", "P1", point(1, 1)) +
        element("OT_Budowla", "v2", "P1", point(2, 2)) +
        element("OT_Budowla", "h1", "P2", point(3, 3), END) +
        "<gml:featureMember><egb:EGB_DzialkaEwidencyjna gml:id='d'/></gml:featureMember>");
    const auto records = aa::spatial_records(doc.root(), "f.gml");
    // The parcel d yields no record, so index 2 is h1, whose geometry is left null although its
    // GML has a point.
    ASSERT_EQ(records.size(), 3U);
    EXPECT_EQ(records[2].geometry, nullptr);
    EXPECT_TRUE(records[2].deleted);
    const auto state = aa::active_spatial_state(doc.root());
    // P1 has two active versions and the later one, v2, wins; the deleted P2 is absent.
    ASSERT_EQ(state.size(), 1U);
    EXPECT_EQ(state[0].second.gml_id, "v2");
    EXPECT_EQ(state[0].second.source_path, "");
}
