// Parcel vertices against boundary points by position and the parcels'
// point relations.

#include <gtest/gtest.h>

#include "conformance/adjacency_audit/tests/egib_fixture.hpp"

namespace aa = kal::conformance::adjacency_audit;
using namespace egib_fixture;

namespace {

aa::TopoCheckResult check(const std::string& body) {
    return run(aa::check_egib_parcel_point_geometry, body);
}

std::string corners(const std::string& c1 = "") {
    return (c1.empty() ? point("C1", 0, 0) : c1) + point("C2", 10, 0) + point("C3", 10, 10) +
           point("C4", 0, 10);
}

std::string square(const std::vector<std::string>& r = {"C1", "C2", "C3", "C4"}) {
    return parcel("D1", rect(0, 0, 10, 10), refs(r));
}

} // namespace

TEST(EgibParcelPoints, ResultNameAndCleanParcel) {
    const auto result = check(corners() + square());
    EXPECT_EQ(result.check_id, "topo_egib_punkty_geometria");
    EXPECT_EQ(result.check_name, "EGiB: dzialka i punkt graniczny wedlug geometrii");
    EXPECT_TRUE(result.ok());
    // No points, or no parcels: nothing at all.
    EXPECT_TRUE(check(square()).ok());
    EXPECT_TRUE(check(corners()).ok());
}

TEST(EgibParcelPoints, ReferencedPointDistanceFromTheNearestVertex) {
    struct Case {
        double x, y;
        const char* shown;    // nullptr: passes
        std::size_t findings; // the vertex has no point within 0.05 per axis at 0.051
    };
    for (const auto& c : std::vector<Case>{
             {0, -0.05, nullptr, 0}, {0, -0.051, "0.05", 2}, {0.04, 0.04, "0.06", 1}}) {
        SCOPED_TRACE(c.y);
        const auto result = check(corners(point("C1", c.x, c.y, lid("L1"))) + square());
        if (!c.shown) {
            EXPECT_TRUE(result.ok());
            continue;
        }
        // At 0.04 on both axes the vertex itself still has an active point:
        // the lookup reaches 0.05 on each axis.
        ASSERT_EQ(result.errors.size(), c.findings);
        const auto& e = result.errors[0];
        EXPECT_EQ(e.message,
                  std::string(
                      "punktGranicyDzialki wskazuje punkt L1, ktory nie lezy w wierzcholku dzialki "
                      "(najblizszy wierzcholek ") +
                      c.shown + " m)");
        EXPECT_EQ(e.severity, "error");
        EXPECT_EQ(e.gml_id, "D1");
        EXPECT_EQ(e.gml_id_2, "C1");
        EXPECT_EQ(e.location, (aa::Location{c.x, c.y}));
    }
}

TEST(EgibParcelPoints, VertexWithOnlyAClosedPoint) {
    const auto result = check(corners(point("C1", 0, 0.2, CLOSED)) + square());
    EXPECT_EQ(messages(result),
              (std::vector<std::string>{
                  "punktGranicyDzialki wskazuje punkt C1, ktory nie lezy w wierzcholku dzialki "
                  "(najblizszy wierzcholek 0.20 m)",
                  "Wierzcholek dzialki (0.00, 0.00) nie ma aktywnego punktu granicznego",
              }));
    EXPECT_EQ(result.errors[1].severity, "warning");
    EXPECT_EQ(result.errors[1].location, (aa::Location{0.0, 0.0}));
    EXPECT_EQ(result.errors[1].gml_id_2, "");
}

TEST(EgibParcelPoints, PointsOnVerticesMatchedByLocalId) {
    // A newer version of C1 (same local id) on the vertex: related.
    EXPECT_TRUE(
        check(corners(point("C1", 0, 0, lid("L1"))) + point("C1b", 0.01, 0, lid("L1")) + square())
            .ok());
    // The reference names a gml:id absent from the file whose token carries the local id.
    EXPECT_TRUE(
        check(corners(point("C1", 0, 0, lid("L1"))) + square({"PL.EGiB_L1_2024", "C2", "C3", "C4"}))
            .ok());
    // Two active points on one vertex, one referenced: the other is reported.
    const auto result = check(corners() + point("X", 0.03, -0.03, lid("LX")) + square());
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors[0].message,
              "Punkt graniczny LX lezy w wierzcholku dzialki, ale dzialka nie ma do niego "
              "relacji punktGranicyDzialki");
    EXPECT_EQ(result.errors[0].gml_id_2, "X");
    EXPECT_EQ(result.errors[0].location, (aa::Location{0.03, -0.03}));
}

TEST(EgibParcelPoints, InnerRingVerticesAreVertices) {
    const auto result = check(corners() + parcel("D1",
                                                 polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}},
                                                         {{{4, 4}, {6, 4}, {6, 6}, {4, 6}}}),
                                                 refs({"C1", "C2", "C3", "C4"})));
    ASSERT_EQ(result.errors.size(), 4u);
    EXPECT_EQ(result.errors[0].message,
              "Wierzcholek dzialki (4.00, 4.00) nie ma aktywnego punktu granicznego");
}

TEST(EgibParcelPoints, UnrelatedPointInsideAParcel) {
    const char* INSIDE = " lezy wewnatrz aktywnej dzialki, a nie wyznacza granicy zadnej dzialki w "
                         "pliku (brak relacji i "
                         "wierzcholka)";
    struct Case {
        double x, y;
        bool reported;
    };
    const std::vector<Case> cases = {
        {5, 5, true},      // the middle
        {5, 0.03, false},  // 0.03 from the outer ring
        {5, 0.05, false},  // 0.05, not more
        {5, 0.0501, true}, // just over
        {5, 0, false},     // on the ring: not contained
        {5, 10.5, false},  // outside
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y);
        const auto result = check(corners() + square() + point("Q", c.x, c.y, lid("LQ")));
        ASSERT_EQ(result.errors.size(), c.reported ? 1u : 0u);
        if (c.reported) {
            EXPECT_EQ(result.errors[0].message, std::string("Punkt graniczny LQ") + INSIDE);
            EXPECT_EQ(result.errors[0].gml_id, "Q");
            EXPECT_EQ(result.errors[0].severity, "warning");
        }
    }
    // Near an inner ring but inside the parcel: only the outer ring is measured.
    const auto holed = check(
        corners() + point("H1", 4, 4) + point("H2", 6, 4) + point("H3", 6, 6) + point("H4", 4, 6) +
        point("Q", 5, 3.97, lid("LQ")) +
        parcel("D1",
               polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{{4, 4}, {6, 4}, {6, 6}, {4, 6}}}),
               refs({"C1", "C2", "C3", "C4", "H1", "H2", "H3", "H4"})));
    EXPECT_EQ(messages(holed),
              (std::vector<std::string>{std::string("Punkt graniczny LQ") + INSIDE}));
}

TEST(EgibParcelPoints, ClosedAndDegenerateParcelsTakeNoPart) {
    // Q is related only by a closed parcel and a parcel of two vertices.
    const auto result = check(
        corners() + square() + point("Q", 5, 5, lid("LQ")) +
        parcel("DH", rect(4, 4, 6, 6), refs({"Q"}) + std::string(CLOSED)) +
        parcel("DL",
               "<egb:geometria><gml:LineString><gml:posList>4 4 6 6</gml:posList></gml:LineString>"
               "</egb:geometria>",
               refs({"Q"})));
    EXPECT_EQ(messages(result),
              (std::vector<std::string>{
                  "Punkt graniczny LQ lezy wewnatrz aktywnej dzialki, a nie wyznacza granicy "
                  "zadnej dzialki w pliku (brak relacji i wierzcholka)"}));
}
