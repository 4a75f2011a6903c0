// Features of several parts, composite rings and positions of three values
// through the toolkit and the checks: a part is an area or a line of its
// own, never a hole of another part nor joined to it.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conformance/adjacency_audit/adjacency_audit.hpp"
#include "conformance/adjacency_audit/detail/egib_internal.hpp"
#include "conformance/adjacency_audit/tests/egib_fixture.hpp"
#include "conformance/adjacency_audit/tests/gml_fixture.hpp"
#include "conformance/adjacency_audit/topology_checker.hpp"

namespace aa = kal::conformance::adjacency_audit;
using adjacency_fixture::collection;

namespace {

// Feeds geometries of several parts, composite rings and three-valued positions through the
// geometry readers and then through whole checks. Most tests share one building shape of two
// separate squares, the first with a hole, so an error in joining parts shows up as a wrong area,
// a false finding or a missed one. Later tests give unreadable coordinates and pin that the
// collision check names the feature and goes on. Expected areas and overlaps follow from the
// coordinates in the strings.
const aa::NamespaceMap NS = {{"gml", "http://www.opengis.net/gml/3.2"}};

std::string linear_ring(const std::string& pos_list) {
    return "<gml:LinearRing><gml:posList>" + pos_list + "</gml:posList></gml:LinearRing>";
}

std::string polygon(const std::string& shell, const std::string& hole = "") {
    // An empty hole leaves the interior element out altogether, so a plain polygon has no empty
    // ring to read.
    return "<gml:Polygon><gml:exterior>" + linear_ring(shell) + "</gml:exterior>" +
           (hole.empty() ? "" : "<gml:interior>" + linear_ring(hole) + "</gml:interior>") +
           "</gml:Polygon>";
}

// Two parts far apart, the first with a hole: the form of a building
// standing on two plots.
std::string two_parts() {
    // The first part covers x 0 to 10 with a 2 x 2 hole in its middle, the second x 20 to 30.
    // Their areas are 96 and 100, and a gap of 10 m keeps them from touching.
    return "<gml:MultiSurface><gml:surfaceMember>" +
           polygon("0 0 10 0 10 10 0 10 0 0", "4 4 6 4 6 6 4 6 4 4") +
           "</gml:surfaceMember><gml:surfaceMember>" + polygon("20 0 30 0 30 10 20 10 20 0") +
           "</gml:surfaceMember></gml:MultiSurface>";
}

// The prefix applies to the class and to its geometria element alike. It must be one that the
// collection declares, or the text does not parse.
std::string feature(const std::string& klass, const std::string& id, const std::string& geometry,
                    const std::string& prefix = "egb") {
    return "<gml:featureMember><" + prefix + ":" + klass + " gml:id='" + id + "'><" + prefix +
           ":geometria>" + geometry + "</" + prefix + ":geometria></" + prefix + ":" + klass +
           "></gml:featureMember>";
}

// The label refers to its object by gml:id, and its position lies inside the nested Etykieta
// element.
std::string label(const std::string& id, const std::string& target, const std::string& pos) {
    return "<gml:featureMember><egb:PrezentacjaGraficzna gml:id='" + id +
           "'><egb:obiektPrzedstawiany xlink:href='#" + target +
           "'/><egb:etykieta><egb:Etykieta><egb:pozycja><gml:Point><gml:pos>" + pos +
           "</gml:pos></gml:Point></egb:pozycja></egb:Etykieta></egb:etykieta></"
           "egb:PrezentacjaGraficzna>"
           "</gml:featureMember>";
}

// Joins the two ids of a finding, as in B/N, and gives the first id alone when there is no second.
std::vector<std::string> ids(const aa::TopoCheckResult& result) {
    std::vector<std::string> out;
    for (const auto& e : result.errors) {
        out.push_back(e.gml_id + (e.gml_id_2.empty() ? "" : "/" + e.gml_id_2));
    }
    return out;
}

} // namespace

TEST(MultiPartGeometry, ASurfaceOfTwoPartsIsAMultiPolygonOfBoth) {
    const auto doc = adjacency_fixture::element("egb:EGB_Budynek", "<egb:geometria>" + two_parts() +
                                                                       "</egb:geometria>");
    const auto geometry = aa::extract_shapely_geom(doc.root(), NS);
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->type_id(), kal::geom::GeometryType::MultiPolygon);
    EXPECT_TRUE(geometry->is_valid());
    // The sum is 196. Reading the second part as a hole of the first, or dropping it, would give
    // another area.
    EXPECT_DOUBLE_EQ(geometry->area(), 100.0 - 4.0 + 100.0);
    EXPECT_TRUE(aa::is_polygonal(*geometry));
    // One member alone is the polygon it holds.
    const auto single = adjacency_fixture::element(
        "egb:EGB_Budynek", "<egb:geometria><gml:MultiSurface><gml:surfaceMember>" +
                               polygon("0 0 1 0 1 1 0 0") +
                               "</gml:surfaceMember></gml:MultiSurface></egb:geometria>");
    // A collection type is used when there is more than one part; code that handles a lone member
    // must expect a plain Polygon.
    EXPECT_EQ(aa::extract_shapely_geom(single.root(), NS)->type_id(),
              kal::geom::GeometryType::Polygon);
}

TEST(MultiPartGeometry, TheMembersOfAMultiCurveAreLinesOfTheirOwn) {
    const auto doc = adjacency_fixture::element(
        "ot:OT_Ogrodzenie",
        "<ot:geometria><gml:MultiCurve><gml:curveMember><gml:LineString><gml:posList>0 0 10 "
        "0</gml:posList>"
        "</gml:LineString></gml:curveMember><gml:curveMember><gml:LineString><gml:posList>0 5 10 "
        "5</gml:posList>"
        "</gml:LineString></gml:curveMember></gml:MultiCurve></ot:geometria>");
    const auto geometry = aa::extract_shapely_geom(doc.root(), NS);
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->type_id(), kal::geom::GeometryType::MultiLineString);
    // No segment from (10 0) to (0 5) between them.
    EXPECT_DOUBLE_EQ(geometry->length(), 20.0);
    // A multi-line still counts as linear, so checks meant for lines do not pass it by.
    EXPECT_TRUE(aa::is_linear_geometry(doc.root(), NS));
}

TEST(MultiPartGeometry, ACompositeCurveMemberOfARingIsReadWhole) {
    // The first member of the ring is itself a composite of two curves, 0 0 to 4 0 and 4 0 to 4 4,
    // and the second member closes the ring. Reading the outer level alone, or the inner curves
    // twice, would lose or repeat points.
    const auto doc = adjacency_fixture::element(
        "gml:exterior",
        "<gml:Ring><gml:curveMember><gml:CompositeCurve><gml:curveMember><gml:Curve><gml:segments>"
        "<gml:LineStringSegment><gml:posList>0 0 4 "
        "0</gml:posList></gml:LineStringSegment></gml:segments></gml:Curve>"
        "</"
        "gml:curveMember><gml:curveMember><gml:Curve><gml:segments><gml:LineStringSegment><gml:"
        "posList>4 0 4 2 4 4"
        "</gml:posList></gml:LineStringSegment></gml:segments></gml:Curve></gml:curveMember></"
        "gml:CompositeCurve>"
        "</gml:curveMember><gml:curveMember><gml:LineString><gml:posList>4 4 0 4 0 "
        "0</gml:posList></gml:LineString>"
        "</gml:curveMember></gml:Ring>");
    // The shared ends (4, 0) and (4, 4) appear once, the point (4, 2) on a straight side is kept,
    // and the closing repeat of (0, 0) stays.
    EXPECT_EQ(aa::coords_from_ring(doc.root()),
              (aa::Coords{{0, 0}, {4, 0}, {4, 2}, {4, 4}, {0, 4}, {0, 0}}));
}

TEST(MultiPartGeometry, PositionsOfThreeValuesAreReadAsTheirXAndY) {
    // The dimension stands on the Polygon, not on the posList, so a reader has to take it from an
    // outer element. Read in twos, the list would start (0, 0), (101.5, 10), (0, 101.5) and give a
    // wrong shape.
    const std::string solid = "<gml:Polygon srsDimension='3'><gml:exterior>" +
                              linear_ring("0 0 101.5 10 0 101.5 10 10 102 0 10 102 0 0 101.5") +
                              "</gml:exterior></gml:Polygon>";
    const auto doc = collection(feature("EGB_Budynek", "B3", solid));
    // The first step goes into the featureMember, the second to the building itself.
    const auto building = doc.root().element_children().front().element_children().front();
    const auto geometry = aa::extract_shapely_geom(building, NS);
    ASSERT_TRUE(geometry);
    EXPECT_DOUBLE_EQ(geometry->area(), 100.0);
    // The conflict check has a reader of its own, so the same area is pinned for it too.
    const auto conflict = aa::extract_conflict_geometry(building, NS);
    ASSERT_TRUE(conflict);
    EXPECT_DOUBLE_EQ(conflict->area(), 100.0);
    // The vertex and ring checks read the same positions: nothing to report.
    aa::TopologyChecker checker(doc.root());
    // Read as pairs, the 15 numbers would leave an odd one over and mix heights into the plane, so
    // these checks would see a ring that is not there.
    EXPECT_TRUE(checker.check_unclosed_polygons().errors.empty());
    EXPECT_TRUE(checker.check_duplicate_vertices().errors.empty());
    EXPECT_TRUE(checker.check_min_vertex_distance().errors.empty());
    EXPECT_TRUE(checker.check_self_intersections().errors.empty());
}

TEST(MultiPartGeometry, AValidTwoPartBuildingHasNoGeometryErrorAndTakesPartInTheChecks) {
    // N overlaps the second part of B; the label of B lies in its second part,
    // the label of the hole-less building C outside it.
    const auto doc = collection(feature("EGB_Budynek", "B", two_parts()) +
                                feature("EGB_Budynek", "N", polygon("25 5 35 5 35 15 25 15 25 5")) +
                                label("PB", "B", "25 5") + label("PN", "N", "5 5"));
    aa::TopologyChecker checker(doc.root());
    EXPECT_TRUE(checker.check_self_intersections().errors.empty());
    EXPECT_TRUE(checker.check_unclosed_polygons().errors.empty());
    const auto overlap = checker.check_surface_overlap();
    // The pair is reported once, as B/N and not again as N/B. The shared area spans x 25 to 30 and
    // y 5 to 10, which is the 25.00 m2 in the message.
    EXPECT_EQ(ids(overlap), (std::vector<std::string>{"B/N"}));
    EXPECT_NE(overlap.errors.front().message.find("pow. przeciecia: 25.00 m2"), std::string::npos);
    // PB at (25, 5) is inside the second part of B and gives nothing. PN at (5, 5) is far from N,
    // which starts at x 25, so it alone is reported.
    EXPECT_EQ(ids(checker.check_label_inside_object()), (std::vector<std::string>{"PN/N"}));
    // A label in the hole of the first part lies outside the building.
    const auto holed =
        collection(feature("EGB_Budynek", "B", two_parts()) + label("PB", "B", "5 5"));
    aa::TopologyChecker holed_checker(holed.root());
    // The point (5, 5) is within the outer ring but also within the hole from 4 to 6, so holes
    // must be kept when testing for containment.
    EXPECT_EQ(ids(holed_checker.check_label_inside_object()), (std::vector<std::string>{"PB/B"}));
}

TEST(MultiPartGeometry, APointInsideTheSecondPartOfAParcelIsInsideIt) {
    using namespace egib_fixture;
    // C1 to C4 and E1 to E4 are the outer corners of the two parts, and the parcel refers to each.
    // Q sits in the middle of the second part and is left out of the references, so it is the one
    // point that bounds nothing.
    const auto result =
        run(aa::check_egib_parcel_point_geometry,
            point("C1", 0, 0) + point("C2", 10, 0) + point("C3", 10, 10) + point("C4", 0, 10) +
                point("E1", 20, 0) + point("E2", 30, 0) + point("E3", 30, 10) +
                point("E4", 20, 10) + point("Q", 25, 5, lid("LQ")) +
                parcel("D1", "<egb:geometria>" + two_parts() + "</egb:geometria>",
                       refs({"C1", "C2", "C3", "C4", "E1", "E2", "E3", "E4"})));
    std::vector<std::string> messages;
    for (const auto& e : result.errors) {
        messages.push_back(e.gml_id + ": " + e.message);
    }
    // The hole's corners have no boundary point: four warnings, then Q.
    ASSERT_EQ(messages.size(), 5U) << testing::PrintToString(messages);
    // The text names the point by its lokalnyId LQ, while the finding carries the gml:id Q.
    EXPECT_EQ(messages.back(),
              "Q: Punkt graniczny LQ lezy wewnatrz aktywnej dzialki, a nie wyznacza granicy zadnej "
              "dzialki w pliku (brak relacji i wierzcholka)");
}

TEST(MultiPartGeometry, AnUnreadableCoordinateSkipsItsFeatureInTheCollisionCheck) {
    // The building has two parts. The point "bad" has x as its second number, and p1 at (25, 5)
    // lies in the second part.
    const auto doc = collection(
        feature("EGB_Budynek", "b1",
                "<gml:MultiSurface><gml:surfaceMember>" + polygon("0 0 10 0 10 10 0 10 0 0") +
                    "</gml:surfaceMember><gml:surfaceMember>" +
                    polygon("20 0 30 0 30 10 20 10 20 0") +
                    "</gml:surfaceMember></gml:MultiSurface>") +
        "<gml:featureMember><ot:OT_Budowla "
        "gml:id='bad'><ot:lokalnyId>X</ot:lokalnyId><ot:geometria><gml:Point>"
        "<gml:pos>5 x</gml:pos></gml:Point></ot:geometria></ot:OT_Budowla></gml:featureMember>"
        "<gml:featureMember><ot:OT_Budowla "
        "gml:id='p1'><ot:lokalnyId>P1</ot:lokalnyId><ot:geometria><gml:Point>"
        "<gml:pos>25 5</gml:pos></gml:Point></ot:geometria></ot:OT_Budowla></gml:featureMember>");
    aa::ResultsByPath results;
    // A coordinate that cannot be read must not escape as an exception, since that would lose the
    // results of the other features as well.
    ASSERT_NO_THROW(results = aa::check_bdot500_gesut_under_buildings({{"nowy.gml", doc.root()}},
                                                                      std::nullopt, {}));
    ASSERT_EQ(results.size(), 1U);
    const auto& errors = results[0].second.errors;
    // The warning on the skipped feature comes before the collisions. It has no second id, because
    // no building was compared with it.
    ASSERT_EQ(errors.size(), 2U);
    EXPECT_EQ(errors[0].gml_id, "bad");
    EXPECT_EQ(errors[0].severity, "warning");
    EXPECT_EQ(errors[0].gml_id_2, "");
    // The object is named by its gml:id, not its lokalnyId X, and the reason ends with the very
    // text that could not be read.
    EXPECT_EQ(errors[0].message,
              "Obiekt bad (OT_Budowla) pominiety w sprawdzeniu kolizji z budynkami: nie mozna "
              "odczytac jego geometrii (Nieprawidlowa wspolrzedna w liscie polozen: 'x')");
    // The collision in the second part of the building is still found.
    EXPECT_EQ(errors[1].gml_id, "p1");
    EXPECT_EQ(errors[1].gml_id_2, "b1");
}

TEST(MultiPartGeometry, AnUnreadableCoordinateIsNamedWhenNothingCollides) {
    const auto doc = collection(
        "<gml:featureMember><ot:OT_Budowla "
        "gml:id='bad'><ot:lokalnyId>X</ot:lokalnyId><ot:geometria><gml:LineString>"
        "<gml:posList>0 0 1 "
        "y</gml:posList></gml:LineString></ot:geometria></ot:OT_Budowla></gml:featureMember>");
    // The file holds no building at all, yet the unreadable feature is still reported, so the
    // check must not return early when there is nothing to collide with.
    const auto results =
        aa::check_bdot500_gesut_under_buildings({{"nowy.gml", doc.root()}}, std::nullopt, {});
    ASSERT_EQ(results.size(), 1U);
    EXPECT_EQ(results[0].first, "nowy.gml");
    ASSERT_EQ(results[0].second.errors.size(), 1U);
    EXPECT_EQ(results[0].second.errors[0].gml_id, "bad");
}

TEST(MultiPartGeometry, AnUnreadableCoordinateOfTheBaseFileIsNamedUnderTheFirstFile) {
    const auto base = collection(
        "<gml:featureMember><ot:OT_Budowla "
        "gml:id='old'><ot:lokalnyId>X</ot:lokalnyId><ot:geometria><gml:Point>"
        "<gml:pos>x 1</gml:pos></gml:Point></ot:geometria></ot:OT_Budowla></gml:featureMember>");
    const auto doc = collection(feature("EGB_Budynek", "b1", polygon("0 0 10 0 10 10 0 10 0 0")));
    // The base document is a separate argument and has no path of its own in the results, so its
    // warning needs a file to stand under.
    const auto results = aa::check_bdot500_gesut_under_buildings(
        {{"a.gml", doc.root()}, {"b.gml", doc.root()}}, base.root(), {});
    // The warning appears once, not once for each file, and b.gml, which has no findings, gets no
    // entry.
    ASSERT_EQ(results.size(), 1U);
    EXPECT_EQ(results[0].first, "a.gml");
    ASSERT_EQ(results[0].second.errors.size(), 1U);
    // The words "pliku bazowego" tell the reader that the object is in the base file, although the
    // entry is under a.gml.
    EXPECT_EQ(results[0].second.errors[0].message,
              "Obiekt old (OT_Budowla) pliku bazowego pominiety w sprawdzeniu kolizji z budynkami: "
              "nie mozna "
              "odczytac jego geometrii (Nieprawidlowa wspolrzedna w liscie polozen: 'x')");
}

TEST(MultiPartGeometry, TheSecondPartOfAContourMeetsItsNeighbours) {
    using namespace egib_fixture;
    // A overlaps B in its second part alone, by 1 x 2 m.
    const std::string two = "<egb:geometria>" + two_parts() + "</egb:geometria>";
    // The second part of A ends at x 30 and B starts at x 29 with y 2 to 4, so they share 2 m2. A
    // reader that kept the first part alone would find no overlap.
    const auto result =
        run(aa::check_egib_turboewid_relations,
            land_use("A", two, "R", "5") + land_use("B", rect(29, 2, 40, 4), "Ps", "6"));
    std::vector<std::string> overlaps;
    for (const auto& e : result.errors) {
        // Findings of other kinds are passed over, so the test pins the overlaps alone. The area
        // is tested before it is read because a finding may come without one.
        if (e.area_kind == aa::AREA_KIND_OVERLAP) {
            overlaps.push_back(e.gml_id + "/" + e.gml_id_2);
            ASSERT_TRUE(e.area);
            EXPECT_DOUBLE_EQ(e.area->area(), 2.0);
        }
    }
    EXPECT_EQ(overlaps, (std::vector<std::string>{"A/B"}));
}

TEST(MultiPartGeometry, TheCadastralReadingTakesTheXAndYOfEachPosition) {
    using C = aa::detail::EgibRelationCheck;
    // The list has 16 numbers: five full triples and one left over. The dimension comes from the
    // Polygon here, and from the pos itself for the Point.
    const auto doc = adjacency_fixture::element(
        "egb:X", "<gml:Polygon srsDimension='3'><gml:exterior><gml:LinearRing><gml:posList>0 0 5 "
                 "10 0 5 10 10 6 "
                 "0 10 6 0 0 5 9</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon>"
                 "<gml:Point><gml:pos srsDimension='3'>7 8 9</gml:pos></gml:Point>");
    const auto positions = C::read_positions(doc.root());
    // The last, incomplete position (9) is left out; the closing repeat is dropped.
    ASSERT_EQ(positions.rings.size(), 1U);
    // The ring comes back open, with four points, unlike coords_from_ring above, which keeps the
    // closing point. Code that uses both has to allow for this.
    EXPECT_EQ(positions.rings[0], (aa::Coords{{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
    // A malformed dimension is read as two, as malformed numbers are passed over.
    const auto odd = adjacency_fixture::element("egb:X", "<gml:pos srsDimension='x'>1 2</gml:pos>");
    // The pos element is itself the root here, so pos_points has to take in the element it is
    // given. Its two numbers give the single point (1, 2).
    EXPECT_EQ(C::pos_points(odd.root()), (aa::Coords{{1, 2}}));
}
