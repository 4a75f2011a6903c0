// Uncertain contour nodes, T-junctions and line crossings of contour pairs.

#include <gtest/gtest.h>

#include "conformance/adjacency_audit/detail/egib_internal.hpp"
#include "conformance/adjacency_audit/tests/egib_fixture.hpp"

namespace aa = kal::conformance::adjacency_audit;
using namespace egib_fixture;

namespace {

aa::TopoCheckResult check(const std::string& body,
                          const std::optional<std::string>& base = std::nullopt) {
    return run(aa::check_egib_turboewid_relations, body, base);
}

// The relation check returns findings of several kinds together; new contours without labels, for
// instance, add "Brak opisu" warnings to many bodies here. Tests therefore look only at messages
// that begin with the prefix under test.
std::vector<aa::TopoError> starting(const aa::TopoCheckResult& result, const std::string& prefix) {
    std::vector<aa::TopoError> out;
    for (const auto& e : result.errors) {
        // With a start position of 0, rfind can match only at the very beginning, so the prefix
        // occurring later in a message does not count.
        if (e.message.rfind(prefix, 0) == 0) {
            out.push_back(e);
        }
    }
    return out;
}

// The defaults satisfy the conditions for a finding: three new land-use contours, two different
// labels and a common vertex at (10, 10). Each case below changes as little as it needs to lose
// one condition.
struct Node {
    double x1 = 10, x2 = 10, x3 = 10; // where each contour has its vertex on y = 10
    std::string labels[3] = {"R", "Ps", "R"};
    std::string idents[3] = {"0", "0", "0"};
    bool third_soil_class = false;
};

// Three contours meeting around (10, 10); the third has a 0.3 m segment
// ending at the node.
std::string node_file(const Node& n, const std::string& third_extra = "") {
    std::string body =
        land_use("K1", polygon({{0, 0}, {10, 0}, {n.x1, 10}, {0, 10}}), n.labels[0], n.idents[0]) +
        land_use("K2", polygon({{10, 0}, {20, 0}, {20, 10}, {n.x2, 10}}), n.labels[1], n.idents[1]);
    // The short segment runs from (x3, 10) to (x3, 10.3). The last vertex is at y = 10.5 rather
    // than 10, so the closing edge slants above K1's top edge and the two contours do not overlap.
    const auto third = polygon({{n.x3, 10}, {n.x3, 10.3}, {n.x3, 20}, {0, 20}, {0, 10.5}});
    body += n.third_soil_class ? soil_class("K3", third, n.labels[2], "", n.idents[2], third_extra)
                               : land_use("K3", third, n.labels[2], n.idents[2], third_extra);
    return body;
}

const char* NODE = "Niepewny węzeł konturów ";

} // namespace

// The labels R, Ps, R appear in the message once each and sorted, as "(Ps, R)". The finding is
// attached to K1, the first of the three in the file.
TEST(EgibUncertainNodes, DifferentLabelsAtAShortSegment) {
    const auto found = starting(check(node_file({})), NODE);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].message,
              "Niepewny węzeł konturów EGB_KonturUzytkuGruntowego: spotykają się różne oznaczenia "
              "(Ps, R) - sprawdź wąs lub niedocięty fragment");
    EXPECT_EQ(found[0].severity, "warning");
    EXPECT_EQ(found[0].gml_id, "K1");
    EXPECT_EQ(found[0].location, (aa::Location{10.0, 10.0}));
}

TEST(EgibUncertainNodes, CasesWithoutAFinding) {
    struct Case {
        const char* name;
        std::string body;
        std::optional<std::string> base;
    };
    // Three contours still meet at the short segment, but with the single label R.
    Node same;
    same.labels[1] = "R";
    Node unchanged;
    unchanged.idents[0] = unchanged.idents[1] = unchanged.idents[2] = "5";
    // A changed contour at the node is not enough: K1 is new, yet the 0.3 m segment belongs to K3,
    // whose identifier 5 makes it unchanged.
    Node short_on_unchanged; // only the first contour changed; the short segment is the third's
    short_on_unchanged.idents[1] = short_on_unchanged.idents[2] = "5";
    // K1 is then alone in its cell and the other two share the next one, so neither cell reaches
    // three contours although the vertices lie only 2 mm apart.
    Node split; // 10.009 rounds to cell 500, 10.011 to cell 501
    split.x1 = 10.009;
    split.x2 = split.x3 = 10.011;
    // The classes are grouped separately, which leaves two land-use contours and one soil-class
    // contour at the node.
    Node mixed;
    mixed.third_soil_class = true;
    // Different labels and the short segment are both present; only the third contour is lacking.
    const std::string two =
        land_use("K1", polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), "R") +
        land_use("K3", polygon({{10, 10}, {10, 10.3}, {10, 20}, {0, 20}, {0, 10.5}}), "Ps");
    // The same contour passing twice through the node's cell counts once.
    const std::string twice =
        land_use("K1", polygon({{0, 0}, {10, 0}, {10, 10}, {5, 5}, {10.005, 10}, {0, 10}}), "R") +
        land_use("K3", polygon({{10, 10}, {10, 10.3}, {10, 20}, {0, 20}, {0, 10.5}}), "Ps");
    // B3 has the short segment too, drawn the other way round, from (10, 10.3) to (10, 10), so the
    // direction of drawing must not matter. Its gml:id differs from K3's; the local id L3 is what
    // the two share.
    const std::string base =
        land_use("B3", polygon({{10, 10.3}, {10, 10}, {0, 10.5}, {0, 20}}), "R", "5", lid("L3"));
    const std::vector<Case> cases = {
        {"two contours only", two, std::nullopt},
        {"all labels equal", node_file(same), std::nullopt},
        {"all contours unchanged", node_file(unchanged), std::nullopt},
        {"short segment on an unchanged contour", node_file(short_on_unchanged), std::nullopt},
        {"vertices in neighbouring cells", node_file(split), std::nullopt},
        {"land-use and soil-class contours", node_file(mixed), std::nullopt},
        {"one contour twice in the cell", twice, std::nullopt},
        {"short segment inherited from the base file", node_file({}, lid("L3")), base},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(starting(check(c.body, c.base), NODE).empty());
    }
    // Without the base file the last one is reported.
    EXPECT_EQ(starting(check(node_file({}, lid("L3"))), NODE).size(), 1u);
}

TEST(EgibUncertainNodes, VertexKeyRoundsHalfToEven) {
    using C = aa::detail::EgibRelationCheck;
    EXPECT_EQ(C::rounded_vertex_key({10.009, 0}), (std::pair<double, double>{500, 0}));
    EXPECT_EQ(C::rounded_vertex_key({10.011, 0}), (std::pair<double, double>{501, 0}));
    // Both values are exact halves: 0.5 goes down to 0 and 1.5 up to 2. Rounding halves away from
    // zero would give 1 for the first.
    EXPECT_EQ(C::rounded_vertex_key({0.5, 1.5}, 1.0), (std::pair<double, double>{0, 2}));
    // A step of 0 is raised to 0.001, so nothing is divided by zero; 0.0025 / 0.001 = 2.5 then
    // goes to the even 2.
    EXPECT_EQ(C::rounded_vertex_key({0.0025, 0}, 0.0),
              (std::pair<double, double>{2, 0})); // step at least 0.001
}

namespace {

// T-junctions and plain crossings share this beginning, so a count filtered by it covers both
// kinds.
const char* CROSS = "Przeciecie dwoch linii [";

} // namespace

TEST(EgibTJunctions, VertexOnTheOtherContoursSegment) {
    // b's vertex (10, 5) lies on a's edge x = 10, where a has no vertex.
    const auto body = [](const std::string& ident) {
        // Both contours get the same identifier: "0" makes the pair new, "5" unchanged. A's
        // corners (10, 0) and (10, 10) are vertices of B as well, so (10, 5) is the only point
        // where one outline has a vertex and the other does not.
        return land_use("A", rect(0, 0, 10, 10), "R", ident) +
               land_use("B", polygon({{10, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 5}}), "Ps", ident);
    };
    auto found = starting(check(body("0")), CROSS);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].message,
              "Przeciecie dwoch linii [EGB_KonturUzytkuGruntowego] przy 10.00 5.00 - wezel T: "
              "wierzcholek konturu Ps lezy na odcinku konturu R, ktory nie ma tam wierzcholka");
    EXPECT_EQ(found[0].severity, "error");
    EXPECT_EQ(found[0].gml_id, "A");
    EXPECT_EQ(found[0].gml_id_2, "B");
    EXPECT_EQ(found[0].location, (aa::Location{10.0, 5.0}));
    // When both contours are unchanged the same junction is only a warning, and the message gains
    // a closing note.
    found = starting(check(body("5")), CROSS);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].severity, "warning");
    EXPECT_EQ(found[0].message,
              "Przeciecie dwoch linii [EGB_KonturUzytkuGruntowego] przy 10.00 5.00 - wezel T: "
              "wierzcholek konturu Ps lezy na odcinku konturu R, ktory nie ma tam wierzcholka"
              " (oba obiekty bez zmian - stan z zasobu)");
}

TEST(EgibTJunctions, OnlyTheFirstOrderIsReported) {
    // a's vertex (10, 2) on b's edge and b's vertex (10, 7) on a's edge.
    const auto found = starting(
        check(land_use("A", polygon({{0, 0}, {10, 0}, {10, 2}, {10, 10}, {0, 10}}), "R") +
              land_use("B", polygon({{10, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 7}}), "Ps")),
        CROSS);
    // The first contour's vertices are tried against the second's segments, and a hit there ends
    // the search for the pair, so (10, 7) is not mentioned. In the previous test that order found
    // nothing, and the reverse order supplied the finding.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].location, (aa::Location{10.0, 2.0}));
    EXPECT_NE(found[0].message.find("wierzcholek konturu R lezy na odcinku konturu Ps"),
              std::string::npos);
}

TEST(EgibCrossings, CrossingAwayFromVertices) {
    auto found = starting(check(land_use("A", line({{0, 0}, {10, 10}}), "R") +
                                land_use("B", line({{0, 10}, {10, 0}}), "Ps")),
                          CROSS);
    // The diagonals meet at (5, 5), where neither line has a vertex, so the message has no
    // T-junction part.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].message,
              "Przeciecie dwoch linii [EGB_KonturUzytkuGruntowego] przy 5.00 5.00");
    EXPECT_EQ(found[0].severity, "error");
    EXPECT_EQ(found[0].location, (aa::Location{5.0, 5.0}));
    // Several crossing points: one finding.
    found = starting(
        check(land_use("A", rect(0, 0, 10, 10), "R") + land_use("B", rect(5, 5, 15, 15), "Ps")),
        CROSS);
    // The outlines cross at (10, 5) and (5, 10). The squares also overlap, but that finding has
    // another beginning and is filtered out.
    EXPECT_EQ(found.size(), 1u);
    // Common vertices only, or a common stretch of boundary: nothing.
    EXPECT_TRUE(starting(check(land_use("A", rect(0, 0, 10, 10), "R") +
                               land_use("B", rect(10, 10, 20, 20), "Ps")),
                         CROSS)
                    .empty());
    // The common edge x = 10 has the same two end vertices in both squares, so it yields no
    // T-junction either.
    EXPECT_TRUE(starting(check(land_use("A", rect(0, 0, 10, 10), "R") +
                               land_use("B", rect(10, 0, 20, 10), "Ps")),
                         CROSS)
                    .empty());
    // Different classes are never paired.
    EXPECT_TRUE(starting(check(land_use("A", line({{0, 0}, {10, 10}}), "R") +
                               soil_class("B", line({{0, 10}, {10, 0}}), "R", "IV")),
                         CROSS)
                    .empty());
}
// Identifier 5 keeps the four contours unchanged, so no missing-label warnings disturb the
// comparison of the full list. B and C are parallel, which leaves D crossing B at (5, 5) and C at
// (4, 4). Unlike a T-junction, a plain crossing of unchanged contours gets no closing note.
TEST(EgibCrossings, OutlineWithACoordinateThatIsNoNumberTakesNoPart) {
    // "nan" would make the geometry library fail on every pair of this
    // contour; the contour gets no record, and its neighbours are compared.
    const auto result = check(land_use("A",
                                       "<egb:geometria><gml:LineString><gml:posList>0 0 nan nan 10 "
                                       "10</gml:posList></gml:LineString>"
                                       "</egb:geometria>",
                                       "R", "5") +
                              land_use("B", line({{0, 10}, {10, 0}}), "Ps", "5") +
                              land_use("C", line({{0, 8}, {8, 0}}), "Ps", "5") +
                              land_use("D", line({{0, 0}, {10, 10}}), "Ps", "5"));
    EXPECT_EQ(messages(result),
              (std::vector<std::string>{
                  "Przeciecie dwoch linii [EGB_KonturUzytkuGruntowego] przy 5.00 5.00",
                  "Przeciecie dwoch linii [EGB_KonturUzytkuGruntowego] przy 4.00 4.00",
              }));
    // Findings follow the order of the contours in the file: the pair B and D comes before C and
    // D.
    EXPECT_EQ(result.errors[0].gml_id, "B");
    EXPECT_EQ(result.errors[0].gml_id_2, "D");
    EXPECT_EQ(result.errors[1].gml_id, "C");
}
