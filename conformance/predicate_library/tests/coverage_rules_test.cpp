// The coverage rule at its exact bounds: an overlap or an increase of
// exactly the tolerance, as the rule computes it, is not reported; the next
// representable value above is.  And the holes of a unit take part.

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conformance/predicate_library/predicate_library.hpp"
#include "conformance/predicate_library/shared_with_conformance.hpp"
#include "conformance/predicate_library/tests/gml_fixture.hpp"

namespace pl = kal::conformance::predicate_library;
namespace d = kal::conformance::predicate_library::detail;
using predicate_fixture::collection;
using predicate_fixture::member;

namespace {

constexpr double TOL = pl::EGIB_UNIT_OVERLAP_TOLERANCE;

double up(double v) { return std::nextafter(v, 1.0); }
double down(double v) { return std::nextafter(v, 0.0); }

// Every digit needed to read the same double back.
std::string num(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

using Ring = std::vector<std::pair<double, double>>;

std::string pos_list(const Ring& ring) {
    std::string text;
    for (const auto& [x, y] : ring) {
        text += (text.empty() ? "" : " ") + num(x) + " " + num(y);
    }
    return text;
}

std::string linear_ring(const Ring& ring) {
    return "<gml:LinearRing><gml:posList>" + pos_list(ring) + "</gml:posList></gml:LinearRing>";
}

Ring rect_ring(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

std::string polygon(const Ring& shell, const std::vector<Ring>& holes = {}) {
    std::string text = "<gml:Polygon><gml:exterior>" + linear_ring(shell) + "</gml:exterior>";
    for (const auto& hole : holes) {
        text += "<gml:interior>" + linear_ring(hole) + "</gml:interior>";
    }
    return text + "</gml:Polygon>";
}

std::string unit(const std::string& id, const std::string& local, const std::string& surface) {
    return member("<egb:EGB_JednostkaEwidencyjna gml:id=\"" + id +
                  "\"><egb:idIIP><egb:EGB_IdentyfikatorIIP>"
                  "<egb:lokalnyId>" +
                  local +
                  "</egb:lokalnyId><egb:przestrzenNazw>PL.EGiB</egb:przestrzenNazw>"
                  "</egb:EGB_IdentyfikatorIIP></egb:idIIP><egb:geometria>" +
                  surface + "</egb:geometria></egb:EGB_JednostkaEwidencyjna>");
}

// Unit A is the unit square; unit B (ids `b_id`) reaches `h` into it from
// below, so that their overlap is the rectangle (0,0)-(1,h).
std::string pair_overlapping_by(double h, const std::string& b_id = "B") {
    return unit("A", "a", polygon(rect_ring(0, 0, 1, 1))) +
           unit(b_id, "b", polygon(rect_ring(0, -1, 1, h)));
}

// The overlap area of the two units of a document, as the rule computes it.
double computed_overlap(const std::string& body) {
    const auto doc = collection(body);
    const auto units = d::all_objects_by_class(doc.root(), "EGB_JednostkaEwidencyjna");
    const auto first = d::unit_surface_geometry(units.at(0));
    const auto second = d::unit_surface_geometry(units.at(1));
    return first->intersection(*second).area();
}

std::vector<std::string> rule(const std::string& body) {
    return pl::jednostkaEwidencyjnaFullCoverage(collection(body).root());
}

std::vector<std::string> rule_against(const std::string& body, const std::string& base_body) {
    const auto base = collection(base_body);
    return pl::jednostkaEwidencyjnaFullCoverage(collection(body).root(), base.root());
}

} // namespace

TEST(CoverageRuleBounds, WithoutBaseAnOverlapOfExactlyTheToleranceIsNotReported) {
    // The heights are chosen so that the computed areas are exactly these
    // doubles; the preconditions make sure of it.
    ASSERT_EQ(computed_overlap(pair_overlapping_by(TOL)), TOL);
    ASSERT_EQ(computed_overlap(pair_overlapping_by(up(TOL))), up(TOL));
    EXPECT_TRUE(rule(pair_overlapping_by(TOL)).empty());
    EXPECT_TRUE(rule(pair_overlapping_by(down(TOL))).empty());
    const auto findings = rule(pair_overlapping_by(up(TOL)));
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_TRUE(findings[0].starts_with("Nakladanie: A i B (pow. 0.0001 m2; przyrost 0.0001 m2"))
        << findings[0];
}

TEST(CoverageRuleBounds, IncreaseOfExactlyTheToleranceIsNotReported) {
    // The base overlap must itself exceed the tolerance to count.  With
    // base = TOL + 2^-65 and final = 2 TOL + 2^-65 (both exact doubles)
    // the subtraction final - base is exact and gives TOL itself.
    const double base_h = up(up(TOL));
    const double final_h = 2 * TOL + (base_h - TOL);
    ASSERT_EQ(final_h - base_h, TOL);
    ASSERT_GT(up(final_h) - base_h, TOL);
    ASSERT_LT(down(final_h) - base_h, TOL);
    ASSERT_EQ(computed_overlap(pair_overlapping_by(base_h)), base_h);
    ASSERT_EQ(computed_overlap(pair_overlapping_by(final_h)), final_h);
    ASSERT_EQ(computed_overlap(pair_overlapping_by(up(final_h))), up(final_h));

    const std::string base = pair_overlapping_by(base_h);
    // The base overlap is in the base's map: the same document gives nothing.
    EXPECT_TRUE(rule_against(base, base).empty());
    EXPECT_TRUE(rule_against(unit("B2", "b", polygon(rect_ring(0, -1, 1, final_h))), base).empty());
    EXPECT_TRUE(
        rule_against(unit("B2", "b", polygon(rect_ring(0, -1, 1, down(final_h)))), base).empty());
    const auto findings =
        rule_against(unit("B2", "b", polygon(rect_ring(0, -1, 1, up(final_h)))), base);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_TRUE(findings[0].starts_with("Nakladanie: A i B2 (pow. 0.0002 m2; przyrost 0.0001 m2"))
        << findings[0];
    // Without the base the whole overlap is the increase.
    EXPECT_EQ(rule(pair_overlapping_by(final_h)).size(), 1u);
}

TEST(CoverageRuleBounds, BaseOverlapOfExactlyTheToleranceCountsAsNone) {
    // A base overlap of exactly TOL is no overlap of the base: the final
    // overlap of 2 TOL then grows from 0, by 2 TOL.
    ASSERT_EQ(computed_overlap(pair_overlapping_by(2 * TOL)), 2 * TOL);
    const auto findings = rule_against(unit("B2", "b", polygon(rect_ring(0, -1, 1, 2 * TOL))),
                                       pair_overlapping_by(TOL));
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_TRUE(findings[0].starts_with("Nakladanie: A i B2 (pow. 0.0002 m2; przyrost 0.0002 m2"))
        << findings[0];
}

TEST(CoverageRuleHoles, AUnitInsideTheHoleOfAnotherDoesNotOverlapIt) {
    // Unit R is a 10 x 10 square with a 4 x 4 hole; unit W fills the hole.
    const Ring hole = rect_ring(3, 3, 7, 7);
    const std::string ring_unit = unit("R", "r", polygon(rect_ring(0, 0, 10, 10), {hole}));
    EXPECT_TRUE(rule(ring_unit + unit("W", "w", polygon(rect_ring(3, 3, 7, 7)))).empty());
    // A unit reaching 1 m beyond the hole overlaps only by what lies outside it:
    // (2,3)-(8,7) is 24 m2, of which 16 m2 are the hole.
    const auto findings = rule(ring_unit + unit("W", "w", polygon(rect_ring(2, 3, 8, 7))));
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_TRUE(findings[0].starts_with("Nakladanie: R i W (pow. 8.0000 m2; przyrost 8.0000 m2"))
        << findings[0];
}

TEST(CoverageRuleHoles, HolesOfSeveralInteriorsAndOfTooFewPoints) {
    const std::string inside = unit("W", "w", polygon(rect_ring(1, 1, 2, 2))) +
                               unit("X", "x", polygon(rect_ring(6, 6, 7, 7)));
    // Both interiors are holes: neither W nor X overlaps R.
    EXPECT_TRUE(rule(unit("R", "r",
                          polygon(rect_ring(0, 0, 10, 10),
                                  {rect_ring(1, 1, 2, 2), rect_ring(6, 6, 7, 7)})) +
                     inside)
                    .empty());
    // A hole written with three points (an open triangle) has fewer than
    // four: it is left out, and the polygon is built without it.
    const Ring open_triangle = {{5, 5}, {9, 5}, {5, 9}};
    const auto findings = rule(
        unit("R", "r", polygon(rect_ring(0, 0, 10, 10), {rect_ring(1, 1, 2, 2), open_triangle})) +
        inside);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_TRUE(findings[0].starts_with("Nakladanie: R i X (pow. 1.0000 m2")) << findings[0];
    // The same triangle closed (four points) is a hole.
    const Ring closed_triangle = {{5, 5}, {9, 5}, {5, 9}, {5, 5}};
    EXPECT_TRUE(
        rule(unit("R", "r",
                  polygon(rect_ring(0, 0, 10, 10), {rect_ring(1, 1, 2, 2), closed_triangle})) +
             inside)
            .empty());
}
