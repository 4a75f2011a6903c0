/*
 * Builds OT_Skarpa features with chosen top ends and outlines, and checks which findings the slope
 * direction check gives for them. The helpers nest: top() writes one end point, slope() joins the
 * ends to an outline, and check() parses the members and runs the check, with or without the top
 * ends of a base file. The last test leaves slopes aside and covers how coordinate pairs are cut
 * out of position text.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conformance/office_intake_audit/detail/internal.hpp"
#include "conformance/office_intake_audit/tests/gml.hpp"

namespace intake = kal::conformance::office_intake_audit;
using intake_test::collection;
using intake_test::feature;
using intake_test::parse;

namespace {

// The exterior ring has the vertices 100 200, 110 200 and 110 210; the interior ring starts at 105
// 205. The default top end 110 210 is an exterior vertex, so by default only the start decides a
// test.
const std::string OUTLINE =
    "<g:geometria><gml:Polygon><gml:exterior><gml:LinearRing><gml:posList>100.000 200.000 110 200 "
    "110 210 100.000 "
    "200.000</gml:posList></gml:LinearRing></gml:exterior><gml:interior><gml:LinearRing>"
    "<gml:posList>105 205 106 205 106 206 105 "
    "205</gml:posList></gml:LinearRing></gml:interior></gml:Polygon></g:geometria>";

std::string top(const std::string& name, const std::string& pos) {
    return "<g:" + name + "><gml:Point><gml:pos>" + pos + "</gml:pos></gml:Point></g:" + name + ">";
}

// An empty start or end leaves that element out entirely, which is different from an element
// present without content. The extra text goes last, after both ends.
std::string slope(const std::string& start, const std::string& end = "110 210",
                  const std::string& outline = OUTLINE, const std::string& extra = "") {
    return feature("OT_Skarpa", "S", "s", "N",
                   outline + (start.empty() ? "" : top("poczatekGorySkarpy", start)) +
                       (end.empty() ? "" : top("koniecGorySkarpy", end)) + extra);
}

std::vector<std::string> check(const std::string& members, const std::string& base_members = "") {
    const auto doc = parse(collection(members));
    const auto features = intake::detail::features(doc.root());
    // Empty base members stand for a run without a base file, where the check is called with the
    // features alone.
    if (base_members.empty()) {
        return intake::check_skarpa_direction(features);
    }
    const auto base = parse(collection(base_members));
    return intake::check_skarpa_direction(features, intake::detail::base_skarpa_tops(base.root()));
}

} // namespace

TEST(slopes, top_ends_must_lie_on_outline_vertices) {
    // Offsets of 3 mm and 5 mm from the vertex 100 200 are accepted and 12 mm is not, so the limit
    // lies between 5 and 12 mm. The message rounds to two decimals, which turns 200.012 into
    // 200.01.
    EXPECT_TRUE(check(slope("100.000 200.003")).empty());
    EXPECT_TRUE(check(slope("100.000 200.005")).empty());
    EXPECT_EQ(check(slope("100.000 200.012")),
              (std::vector<std::string>{
                  "[BLAD] [GOTOWOSC PODGIK] skarpa_gora_poza_wierzcholkiem | poczatekGorySkarpy = "
                  "100.00 200.01 nie jest wierzcholkiem obrysu (najblizszy 0.01 m) - dociagnij "
                  "koniec gory skarpy do pikiety | gml:id=\"S\" | [Linia 2]"}));
    // The point 105 205 is an interior vertex and also lies on the edge from 110 210 back to 100
    // 200, yet neither makes it acceptable: an exterior vertex is required.
    EXPECT_EQ(check(slope("105 205")).size(), 1u);
    // When the start is given twice, the first one decides; the second, at 150 150, is ignored.
    EXPECT_TRUE(
        check(slope("100 200", "110 210", OUTLINE, top("poczatekGorySkarpy", "150 150"))).empty());
    // Without outline vertices to compare with, a stray top end gives no finding. The same holds
    // for the next case, whose sole position is written 100,0 200,0.
    EXPECT_TRUE(check(slope("150 150", "110 210", "")).empty());
    EXPECT_TRUE(check(slope("150 150", "110 210",
                            "<g:geometria><gml:pos>100,0 200,0</gml:pos></g:geometria>"))
                    .empty());
    // An ended slope is passed over, even with both ends far off the outline.
    EXPECT_TRUE(
        check(feature("OT_Skarpa", "S", "s", "N",
                      OUTLINE + top("poczatekGorySkarpy", "1 1") + top("koniecGorySkarpy", "1 1") +
                          "<g:koniecObiekt>2024</g:koniecObiekt>"))
            .empty());
}

TEST(slopes, a_missing_top_end_is_one_direction_finding) {
    // The missing start is the single finding: the other end at 999 999 is not reported as off the
    // outline as well.
    EXPECT_EQ(check(slope("", "999 999")),
              (std::vector<std::string>{
                  "[UWAGA] [GOTOWOSC PODGIK] skarpa_bez_kierunku | brak "
                  "poczatekGorySkarpy/koniecGorySkarpy | gml:id=\"S\" | [Linia 2]"}));
    EXPECT_EQ(check(slope("999 999", "")).size(), 1u);
    // An empty start element counts as present, so there is no direction finding, and without
    // coordinates there is nothing to measure either.
    EXPECT_TRUE(
        check(feature("OT_Skarpa", "S", "s", "N",
                      OUTLINE + "<g:poczatekGorySkarpy/>" + top("koniecGorySkarpy", "110 210")))
            .empty());
}

TEST(slopes, a_defect_handed_over_unchanged_from_the_base_is_a_warning) {
    const auto current = slope("100.000 200.012");
    // The base start differs from the current one by 0.5 mm, which still counts as unchanged, so
    // the finding drops from BLAD to UWAGA.
    const auto lines = check(current, slope("100.000 200.0125"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "[UWAGA] [GOTOWOSC PODGIK] skarpa_gora_poza_wierzcholkiem | "
                        "poczatekGorySkarpy = 100.00 200.01 nie "
                        "jest wierzcholkiem obrysu (najblizszy 0.01 m) - tak samo w pliku bazowym, "
                        "koniec gory nie byl "
                        "zmieniany; wada zasobu przekazana bez zmian (stan z pliku bazowego) | "
                        "gml:id=\"S\" | [Linia 2]");
    // The lower severity needs the same defect in the base. A base start on the vertex, one 8 mm
    // away from the current position, or one in an ended version leaves it at BLAD.
    EXPECT_EQ(check(current, slope("100.000 200.000")).front().substr(0, 6), "[BLAD]");
    EXPECT_EQ(check(current, slope("100.000 200.02")).front().substr(0, 6), "[BLAD]");
    EXPECT_EQ(check(current, feature("OT_Skarpa", "S", "s", "N",
                                     OUTLINE + top("poczatekGorySkarpy", "100.000 200.012") +
                                         "<g:koniecWersjaObiekt>2024</g:koniecWersjaObiekt>"))
                  .front()
                  .substr(0, 6),
              "[BLAD]");
}

TEST(slopes, positions_follow_the_nearest_usable_srs_dimension) {
    // With dimension 3 the first list gives 1 2 and 3 4, skipping each 9 and dropping the lone 5.
    // A dimension of 1 cannot hold a pair, so it is not used and 6 7 is still read. The own value
    // 2 of the last position overrides the 3 above it.
    const auto doc = parse(R"(<g xmlns:gml="http://www.opengis.net/gml/3.2">
        <gml:Polygon srsDimension="3"><gml:posList>1 2 9 3 4 9 5</gml:posList>
        <gml:posList srsDimension="1">6 7 9</gml:posList><gml:pos srsDimension="2">8 9 10</gml:pos></gml:Polygon></g>)");
    const auto pairs = intake::detail::coordinate_pairs(doc.root());
    EXPECT_EQ(pairs, (std::vector<intake::detail::Point>{{1, 2}, {3, 4}, {6, 7}, {8, 9}}));
    // The root has no srsDimension of its own, and the result is 2, the default.
    EXPECT_EQ(intake::detail::srs_dimension(doc.root()), 2u);
}
