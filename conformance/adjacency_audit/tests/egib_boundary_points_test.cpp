// Boundary points on parcel edges and very short segments of changed
// contours, outlines with holes tested ring by ring.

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

const char* ON_EDGE =
    "Punkt graniczny lezy na granicy dzialki, ale nie jest jej wierzcholkiem ani referencja: ";

// A square parcel 0..10 referencing its four corner points.
std::string square(const std::string& id = "D1", const std::vector<std::string>& extra_refs = {}) {
    std::vector<std::string> r = {"#C1", "#C2", "#C3", "#C4"};
    r.insert(r.end(), extra_refs.begin(), extra_refs.end());
    return point("C1", 0, 0) + point("C2", 10, 0) + point("C3", 10, 10) + point("C4", 0, 10) +
           parcel(id, rect(0, 0, 10, 10), refs(r));
}

std::vector<aa::TopoError> edge_findings(const aa::TopoCheckResult& result) {
    std::vector<aa::TopoError> out;
    for (const auto& e : result.errors) {
        if (e.message.rfind(ON_EDGE, 0) == 0) {
            out.push_back(e);
        }
    }
    return out;
}

} // namespace

TEST(EgibBoundaryPoints, PointOnAnEdgeAtTheTolerance) {
    struct Case {
        const char* name;
        double x, y;
        bool reported;
    };
    const std::vector<Case> cases = {
        {"0.04 from the middle of an edge", 5.0, -0.04, true},
        {"0.05 from the edge, inclusive", 5.0, -0.05, true},
        {"just over 0.05 from the edge", 5.0, -0.0500001, false},
        {"0.06 from the edge", 5.0, -0.06, false},
        {"on the closing edge back to the first position", 0.0, 5.0, true},
        {"near a vertex in both axes", 0.05, 0.05, false},
        {"beyond the end of an edge, near its extension only", -0.3, 0.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = edge_findings(check(square() + point("Q", c.x, c.y, lid("LQ"))));
        ASSERT_EQ(found.size(), c.reported ? 1u : 0u);
        if (c.reported) {
            EXPECT_EQ(found[0].message, std::string(ON_EDGE) + "LQ");
            EXPECT_EQ(found[0].gml_id, "D1");
            EXPECT_EQ(found[0].gml_id_2, "Q");
            EXPECT_EQ(found[0].location, (aa::Location{c.x, c.y}));
            EXPECT_EQ(found[0].severity, "error");
        }
    }
}

TEST(EgibBoundaryPoints, ReferencedClosedAndSharedEdges) {
    EXPECT_TRUE(edge_findings(check(square("D1", {"Q"}) + point("Q", 5, 0))).empty());
    EXPECT_TRUE(edge_findings(check(square("D1", {"#Q"}) + point("Q", 5, 0))).empty());
    EXPECT_TRUE(edge_findings(check(square() + point("Q", 5, 0, CLOSED))).empty());
    EXPECT_TRUE(
        edge_findings(check(point("Q", 5, 0) + parcel("D1", rect(0, 0, 10, 10), CLOSED))).empty());
    // Two positions only: skipped.
    EXPECT_TRUE(
        edge_findings(check(point("Q", 5, 0) + parcel("D1", line({{0, 0}, {10, 0}})))).empty());
    // A point on the common edge of two parcels, referenced by one of them.
    const auto found = edge_findings(
        check(square("D1", {"#Q"}) + parcel("D2", rect(10, 0, 20, 10)) + point("Q", 10, 5)));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].gml_id, "D2");
}

TEST(EgibBoundaryPoints, HoleGetsNoInventedEdgeToItsShell) {
    // The flat list of positions would join the shell's closing (0, 0) to
    // the hole's first (2, 2), and its last (2, 2) back to (0, 0); a point on
    // that join is on no edge of the parcel.
    const std::string holed = parcel(
        "D1", polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{{2, 2}, {4, 2}, {4, 4}, {2, 4}}}));
    EXPECT_TRUE(edge_findings(check(holed + point("Q", 1, 1))).empty());
    // The closing edge of the hole itself is an edge.
    EXPECT_EQ(edge_findings(check(holed + point("Q", 2, 3))).size(), 1u);
}

namespace {

// A changed land-use contour whose first segment has the given length.
std::string whisker_contour(const std::string& id, double length, const std::string& extra = "",
                            const std::string& ident = "0") {
    return land_use(id, polygon({{0, 0}, {length, 0}, {10, 0}, {10, 10}, {0, 10}}), "R", ident,
                    extra);
}

std::vector<aa::TopoError> short_findings(const aa::TopoCheckResult& result) {
    std::vector<aa::TopoError> out;
    for (const auto& e : result.errors) {
        if (e.message.rfind("Bardzo krótki odcinek ", 0) == 0) {
            out.push_back(e);
        }
    }
    return out;
}

} // namespace

TEST(EgibShortSegments, LengthsAtTheTolerance) {
    struct Case {
        double length;
        const char* shown; // nullptr: not reported
    };
    for (const auto& c :
         std::vector<Case>{{0.30, "0.30"}, {0.499, "0.50"}, {0.5, nullptr}, {0.5000001, nullptr}}) {
        SCOPED_TRACE(c.length);
        const auto found = short_findings(check(whisker_contour("K1", c.length)));
        ASSERT_EQ(found.size(), c.shown ? 1u : 0u);
        if (c.shown) {
            EXPECT_EQ(found[0].message,
                      std::string("Bardzo krótki odcinek ") + c.shown +
                          " m w zmienionym konturze EGB_KonturUzytkuGruntowego R - możliwy wąs po "
                          "edycji");
            EXPECT_EQ(found[0].severity, "warning");
            EXPECT_EQ(found[0].gml_id, "K1");
            EXPECT_EQ(found[0].location, (aa::Location{c.length / 2, 0.0}));
        }
    }
}

TEST(EgibShortSegments, OnePerContourAndOnlyChangedOnes) {
    // Two short segments: the first in ring order only.
    const auto two = short_findings(check(
        land_use("K1", polygon({{0, 0}, {0.2, 0}, {10, 0}, {10, 10}, {0.3, 10}, {0, 10}}), "R")));
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two[0].location, (aa::Location{0.1, 0.0}));
    // A zero-length segment is not reported.
    EXPECT_TRUE(
        short_findings(check(land_use("K1", polygon({{0, 0}, {0, 0}, {10, 0}, {10, 10}}), "R")))
            .empty());
    // Not changed (identifier 7, no closed version): nothing.
    EXPECT_TRUE(short_findings(check(whisker_contour("K1", 0.3, "", "7"))).empty());
    // A line contour whose ends lie 0.3 apart: the joining segment.
    const auto joined =
        short_findings(check(land_use("K1", line({{0, 0}, {10, 0}, {10, 10}, {0, 0.3}}), "R")));
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0].location, (aa::Location{0.0, 0.15}));
}

TEST(EgibShortSegments, InheritedFromTheBaseVersionOfTheSameContour) {
    const std::string current = whisker_contour("K1", 0.3, lid("LK"));
    const auto base = [](double shift, const std::string& extra) {
        return land_use("B1", polygon({{10, 0}, {0.3, 0}, {shift, 0}, {0, 10}, {10, 10}}), "R", "5",
                        lid("LK") + extra);
    };
    EXPECT_TRUE(
        short_findings(check(current, base(0.02, ""))).empty()); // 0.02 off, inclusive, reversed
    EXPECT_EQ(short_findings(check(current, base(0.0201, ""))).size(), 1u);
    EXPECT_EQ(short_findings(check(current, base(0.0, CLOSED))).size(), 1u);
    EXPECT_EQ(short_findings(check(current)).size(), 1u);
    // Another contour's local id in the base file: not inherited.
    EXPECT_EQ(
        short_findings(check(current, land_use("B1", polygon({{10, 0}, {0.3, 0}, {0, 0}, {0, 10}}),
                                               "R", "5", lid("OTHER"))))
            .size(),
        1u);
}

TEST(EgibShortSegments, HoleJoinIsNoSegment) {
    // The shell closes at (0, 0), the hole starts at (0.2, 0.2): in one flat
    // list that join would be a 0.28 m segment.
    const std::string holed = land_use(
        "K1",
        polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{{0.2, 0.2}, {5, 0.2}, {5, 5}, {0.2, 5}}}),
        "R");
    EXPECT_TRUE(short_findings(check(holed)).empty());
}

TEST(EgibShortSegments, ShortSegmentAtPointCountsRepeatedVertices) {
    using C = aa::detail::EgibRelationCheck;
    const auto doc = adjacency_fixture::collection(
        land_use("K1", polygon({{0, 0}, {0, 0}, {10, 0}, {10, 10}}), "R"));
    const auto root = doc.root();
    C run(aa::EgibCheckContext{&root, nullptr, nullptr}, true);
    const auto record = run.contour_record(C::feature_objects(&root).front(), {});
    ASSERT_TRUE(record.has_value());
    EXPECT_TRUE(run.has_short_segment_at_point(*record, {0.02, -0.02}));
    EXPECT_FALSE(run.has_short_segment_at_point(*record, {0.021, 0}));
    EXPECT_FALSE(run.has_short_segment_at_point(*record, {10, 10}));
}

TEST(EgibGeometricOperations, SegmentsAndClosenessAtTheirBounds) {
    using C = aa::detail::EgibRelationCheck;
    EXPECT_TRUE(C::point_on_segment({5, 0.05}, {0, 0}, {10, 0}));
    EXPECT_FALSE(C::point_on_segment({5, 0.0501}, {0, 0}, {10, 0}));
    EXPECT_TRUE(C::point_on_segment({-1e-8, 0}, {0, 0}, {10, 0}));  // t just inside -1e-9
    EXPECT_FALSE(C::point_on_segment({-2e-8, 0}, {0, 0}, {10, 0})); // t below -1e-9
    EXPECT_TRUE(C::point_on_segment({0.04, 0}, {0, 0}, {0, 0}));    // degenerate: distance to start
    EXPECT_TRUE(C::point_close({0, 0}, {0.02, -0.02}));
    EXPECT_FALSE(C::point_close({0, 0}, {0.0201, 0}));
    EXPECT_EQ(C::segment_pairs({{0, 0}, {1, 0}, {1, 1}}).size(), 3u);
    EXPECT_EQ(C::segment_pairs({{0, 0}, {1, 0}, {0.0005, 0}}).size(),
              2u); // already closed within 0.001
    EXPECT_TRUE(C::segment_pairs({{0, 0}}).empty());
}
