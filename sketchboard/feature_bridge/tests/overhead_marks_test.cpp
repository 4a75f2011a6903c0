/*
 * Checks how an overhead line gets its class ("n", "s", "w", "ww" or "tele") and which marks are
 * then drawn along it. The class tests feed attribute maps and fields to the classifier, while the
 * drawing tests lay a straight line from the origin along +x, so that a mark's x is its distance
 * from the start. The arrow test passes its class through a source object; the chevron test passes
 * the code and type as plain strings. Expected positions are compared in drawing order, so a
 * change in that order fails as surely as a wrong distance.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/value/value.hpp"
#include "sketchboard/feature_bridge/detail/overhead_marks.hpp"
#include "sketchboard/feature_bridge/tests/fixture.hpp"

namespace fb = kal::sketchboard::feature_bridge;
namespace d = fb::detail;
using fb::testing::BridgeTest;
using Importer = fb::GmlFileImporter;
using P = std::vector<fb::PointXY>;
using kal::Value;

namespace {

// The size check is fatal but leaves just this helper, so the calling test runs on after a
// mismatch. The check must come first, because the loop indexes both lists by the length of the
// actual one.
void expect_points(const P& actual, const P& expected, double tol = 1e-9) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].first, expected[i].first, tol) << i;
        EXPECT_NEAR(actual[i].second, expected[i].second, tol) << i;
    }
}

/// The apex (second point) of every line, and whether it points forward (+x).
std::vector<std::pair<double, bool>> apexes(const fb::EntityList& lines) {
    std::vector<std::pair<double, bool>> out;
    for (const auto& l : lines) {
        // Both hollow line kinds pass this test of direction: a wing at 7 and a notch at 7.9 still
        // read as forward, though the notch lies behind the apex at 10. Every line must have at
        // least two points.
        out.emplace_back(l->points[1].first, l->points[1].first > l->points[0].first);
    }
    return out;
}

d::OverheadClassSource with_map(Value map, std::string code = "SUEP") {
    d::OverheadClassSource source;
    source.gml_code = std::move(code);
    source.gml_attributes = std::move(map);
    return source;
}

} // namespace

TEST(OverheadClass, LettersWordsAndTheWordSearch) {
    struct Case {
        d::OverheadClassSource source;
        std::string expected;
    };
    // Has no code and no attribute map, and its type is blank, so "w" can come just from the word
    // search through the values of the fields, where "wysokiego" matches.
    d::OverheadClassSource field_only;
    field_only.typ_przewodu = Value("");
    field_only.fields = Value::map({{"opis", "linia wysokiego napiecia"}, {"typ_przewodu", ""}});
    d::OverheadClassSource field_letter;
    field_letter.typ_przewodu = Value("S");
    // Has no code, so the object type alone must make it "tele", even against an explicit "ww".
    d::OverheadClassSource tele_type;
    tele_type.object_type = "GES_PrzewodTelekomunikacyjny";
    tele_type.gml_attributes = Value::map({{"typPrzewodu", "ww"}});
    // The rows also fix precedence: a blank typPrzewodu falls through to typ_przewodu, and the
    // code SUTP beats a "ww" type. Matching ignores case, and list values are searched too.
    // "Wysoki i sredni" gives "w" because wysoki is tried before sredni. The key "srednica"
    // contains "sredni" and must still leave the default "n".
    const std::vector<Case> cases = {
        {with_map(Value::map({{"typPrzewodu", "W"}})), "w"},
        {with_map(Value::map({{"typPrzewodu", ""}, {"typ_przewodu", "s"}})), "s"},
        {with_map(Value::map({{"typPrzewodu", "ww"}}), "SUTP"), "tele"},
        {tele_type, "tele"},
        // The register's words select their letters.
        {with_map(Value::map({{"typPrzewodu", "wysokie"}})), "w"},
        {with_map(Value::map({{"typPrzewodu", "Najwyzsze"}})), "ww"},
        {with_map(Value::map({{"typ_przewodu", "srednie"}})), "s"},
        {with_map(Value::map({{"typPrzewodu", "niskie"}})), "n"},
        // The word search: values, in the order najwyzsz, wysoki, sredni.
        {with_map(Value::map({{"typPrzewodu", ""}, {"opis", "Wysoki i sredni"}})), "w"},
        {with_map(Value::map({{"uwagi", Value::list({"x", "srednie"})}})), "s"},
        // A key never names a class.
        {with_map(Value::map({{"srednica", 120}})), "n"},
        {with_map(Value::map({{"wysokie_slupy", ""}})), "n"},
        {field_only, "w"},
        {field_letter, "s"},
        {d::OverheadClassSource{}, "n"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(d::overhead_line_class(&cases[i].source), cases[i].expected);
    }
    // A null source is a legal argument and gives the same default as an empty one.
    EXPECT_EQ(d::overhead_line_class(nullptr), "n");
}

TEST_F(BridgeTest, OverheadArrowsFromBothEndsTowardsTheMiddle) {
    const Importer importer(500);
    struct Case {
        std::string typ;
        double length;
        std::vector<std::pair<double, bool>> apexes;
    };
    // Each chevron is two lines sharing an apex, so its position appears twice. On 30 the "n"
    // marks stand at 5 and 15 from the start, then at 30 - 5 = 25 and 30 - 15 = 15 from the end,
    // pointing back. On 8 the half is 4, short of the first mark at 5, so nothing is drawn; on 10
    // the half is exactly 5 and both ends still draw. For "ww" on 22 the group is 10 and 12, which
    // passes the middle at 11.
    const std::vector<Case> cases = {
        {"n",
         30,
         {{5, true},
          {5, true},
          {15, true},
          {15, true},
          {25, false},
          {25, false},
          {15, false},
          {15, false}}},
        {"n", 8, {}},
        {"n", 10, {{5, true}, {5, true}, {5, false}, {5, false}}},
        // ww: a first group past the middle is drawn from the start only.
        // (A hollow mark's last two lines end at its notch, 2.1 behind the apex.)
        {"ww",
         22,
         {{10, true},
          {10, true},
          {7.9, true},
          {7.9, true},
          {12, true},
          {12, true},
          {9.9, true},
          {9.9, true}}},
        // A "wysokie" line gets the high-voltage hollow marks (not the low default).
        {"wysokie",
         15,
         {{7.5, true},
          {7.5, true},
          {5.4, true},
          {5.4, true},
          {7.5, false},
          {7.5, false},
          {9.6, false},
          {9.6, false}}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const d::OverheadClassSource source = with_map(Value::map({{"typPrzewodu", cases[i].typ}}));
        const auto marks =
            d::generate_overhead_arrows(importer, {{0, 0}, {cases[i].length, 0}}, "E", 1, &source);
        const auto got = apexes(marks);
        // Must be fatal, since the loop below indexes the expected list by the size of the actual
        // one.
        ASSERT_EQ(got.size(), cases[i].apexes.size());
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_NEAR(got[k].first, cases[i].apexes[k].first, 1e-12) << k;
            EXPECT_EQ(got[k].second, cases[i].apexes[k].second) << k;
        }
    }
    // ww on 24: groups at 10 and 12 from both ends; the marks at 12 meet.
    const d::OverheadClassSource ww = with_map(Value::map({{"typPrzewodu", "ww"}}));
    // Two marks of four lines each from both ends make 2 * 4 * 2 = 16; marks that meet at 12 are
    // not merged.
    EXPECT_EQ(d::generate_overhead_arrows(importer, {{0, 0}, {24, 0}}, "E", 1, &ww).size(), 16u);
    // The shapes: a chevron from its wings to the apex.
    const auto chevron = d::generate_overhead_arrows(importer, {{0, 0}, {10, 0}}, "E", 1);
    // With no source given the marks are those of the "n" class on 10: two wings from each end,
    // the start's pair first.
    ASSERT_EQ(chevron.size(), 4u);
    expect_points(chevron[0]->points, {{3.5, 0.5}, {5, 0}});
    expect_points(chevron[1]->points, {{3.5, -0.5}, {5, 0}});
    expect_points(chevron[2]->points, {{6.5, 0.5}, {5, 0}});
    EXPECT_EQ(chevron[0]->lineweight, 18);
    // Hollow: wings, then the notch at 0.7 L.
    const d::OverheadClassSource w = with_map(Value::map({{"typPrzewodu", "w"}}));
    const auto hollow = d::generate_overhead_arrows(importer, {{0, 0}, {15, 0}}, "E", 1, &w);
    // Index 2 is the first line after the two wings. It starts at the same wing tip, 7.5 - 3 =
    // 4.5, and ends 0.7 * 3 = 2.1 behind the apex.
    expect_points(hollow[2]->points, {{4.5, 1.0}, {7.5 - 2.1, 0}});
    // Telecommunication: the two halves keep their sides whichever way they point.
    d::OverheadClassSource tele;
    tele.gml_code = "SUTP";
    const auto halves = d::generate_overhead_arrows(importer, {{0, 0}, {20, 0}}, "T", 1, &tele);
    ASSERT_EQ(halves.size(), 4u);
    // Each half is a single line, with apexes at 7.5 and 8.5 from the start and at 20 - 7.5 = 12.5
    // and 20 - 8.5 = 11.5 from the end. The first of each pair stays at y = +0.5 and the second at
    // -0.5; mirroring the side with the direction would break this.
    expect_points(halves[0]->points, {{6.5, 0.5}, {7.5, 0}});
    expect_points(halves[1]->points, {{7.5, -0.5}, {8.5, 0}});
    expect_points(halves[2]->points, {{13.5, 0.5}, {12.5, 0}});
    expect_points(halves[3]->points, {{12.5, -0.5}, {11.5, 0}});
    // A single point has no direction to draw along, so the result is empty.
    EXPECT_TRUE(d::generate_overhead_arrows(importer, {{0, 0}}, "E", 1).empty());
}

TEST_F(BridgeTest, OverheadChevronsAlongTheLine) {
    const Importer importer(500);
    // The radius is compared for circles alone, so it has no effect in a row whose circle list is
    // empty.
    struct Case {
        std::string code;
        std::string typ;
        double length;
        std::vector<double> chevrons;
        std::vector<double> circles;
        double radius;
    };
    // " S " and "srednie" must give the same marks, so the type is trimmed and lowered here too. A
    // circle sits midway between the second and third chevron: (12 + 18) / 2 = 15 for "S" and (15
    // + 22.5) / 2 = 18.75 for "W". The line's end is not treated alike: "W" keeps a chevron at 30,
    // while "S" stops at 24.
    const std::vector<Case> cases = {
        {"SUTP", "ww", 20, {7.5, 17.5}, {}, 0},
        {"SUEP", " S ", 30, {6, 12, 18, 24}, {15, 27}, 0.5},
        {"SUEP", "srednie", 30, {6, 12, 18, 24}, {15, 27}, 0.5},
        {"SUEP", "ww", 25, {10, 15, 20}, {}, 1.0},
        {"SUEP", "najwyzsze", 25, {10, 15, 20}, {}, 1.0},
        {"SUEP", "W", 30, {7.5, 15, 22.5, 30}, {18.75}, 1.0},
        {"SUEP", "wysokie", 30, {7.5, 15, 22.5, 30}, {18.75}, 1.0},
        {"SUEP", "n", 10, {2.5, 7.5}, {}, 0},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const auto marks = d::generate_overhead_chevrons(importer, {{0, 0}, {cases[i].length, 0}},
                                                         "E", 1, cases[i].code, cases[i].typ);
        std::vector<double> chevrons;
        std::vector<double> circles;
        // Sorts the mixed output into circles and chevrons. A chevron is counted once, by the wing
        // that starts above the axis.
        for (std::size_t k = 0; k < marks.size(); ++k) {
            if (marks[k]->entity_type == "CIRCLE") {
                circles.push_back(marks[k]->points[0].first);
                EXPECT_DOUBLE_EQ(marks[k]->radius, cases[i].radius);
                EXPECT_EQ(marks[k]->fill_color, -1);
            } else if (marks[k]->points[0].second > 0) {
                chevrons.push_back(marks[k]->points[1].first - 0.5); // the apex is s ahead
                // Built from the position just measured, so this proves the shape alone: a chevron
                // at 6 runs from (5.5, 0.75) to (6.5, 0). The position itself is compared after
                // the loop.
                expect_points(marks[k]->points,
                              {{chevrons.back() - 0.5, 0.75}, {chevrons.back() + 0.5, 0}});
            }
        }
        ASSERT_EQ(chevrons.size(), cases[i].chevrons.size());
        for (std::size_t k = 0; k < chevrons.size(); ++k) {
            EXPECT_NEAR(chevrons[k], cases[i].chevrons[k], 1e-12);
        }
        ASSERT_EQ(circles.size(), cases[i].circles.size());
        for (std::size_t k = 0; k < circles.size(); ++k) {
            EXPECT_NEAR(circles[k], cases[i].circles[k], 1e-12);
        }
    }
    EXPECT_TRUE(d::generate_overhead_chevrons(importer, {{0, 0}}, "E", 1, "SUEP", "s").empty());
}
