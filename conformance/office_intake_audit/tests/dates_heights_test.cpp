#include <set>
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

// The body goes directly inside one building with identity N, EGB_Budynek, b. A null base means no
// base file, which differs from an empty set: a base that knows no objects.
std::vector<std::string> dates(const std::string& body,
                               const std::set<intake::detail::Identity>* base = nullptr) {
    const auto doc = parse(collection(feature("EGB_Budynek", "B", "b", "N", body)));
    return intake::check_lifecycle_dates(intake::detail::features(doc.root()), base);
}

std::vector<std::string> heights(const std::string& members,
                                 const std::set<std::string>* base_referenced = nullptr) {
    const auto doc = parse(collection(members));
    const auto features = intake::detail::features(doc.root());
    // The same list is passed as all features and as changed ones, so every elevation point is
    // open to examination.
    return intake::check_gesut_heights(features, features, base_referenced);
}

// The gml:id R1 and the local id lr1 differ on purpose, so a test can tell which of them produced
// a match.
std::string rzedna(const std::string& body = "", const std::string& id = "R1") {
    return feature("GES_Rzedna", id, "lr1", "N", body);
}

std::string ref(const std::string& href) {
    return "<g:rzednaObiektu xlink:href=\"" + href + "\"/>";
}

const std::string ORPHAN = "[UWAGA] [GOTOWOSC PODGIK] rzedna_bez_przewodu | zadny przewod ani "
                           "urzadzenie nie wskazuje tej rzednej | gml:id=\"R1\" | [Linia 2]";

} // namespace

TEST(dates, lifecycle_dates_need_a_time_and_midnight_is_a_warning_with_a_base) {
    EXPECT_EQ(
        dates("<g:startWersjaObiekt>2024-03-05</g:startWersjaObiekt>"),
        (std::vector<std::string>{"[BLAD] [GOTOWOSC PODGIK] data_bez_czasu | startWersjaObiekt = "
                                  "2024-03-05 | gml:id=\"B\" | [Linia 2]"}));
    // A lower-case t between date and time still gives a finding.
    EXPECT_EQ(dates("<g:startWersjaObiekt>2024-03-05t10:00:00</g:startWersjaObiekt>").size(), 1u);
    const std::set<intake::detail::Identity> empty_base;
    const std::string midnight =
        "<g:koniecWersjaObiekt>2024-03-05T00:00:00+01:00</g:koniecWersjaObiekt>";
    EXPECT_EQ(
        dates(midnight, &empty_base),
        (std::vector<std::string>{"[UWAGA] [GOTOWOSC PODGIK] data_polnoc | koniecWersjaObiekt = "
                                  "2024-03-05T00:00:00+01:00 | gml:id=\"B\" | [Linia 2]"}));
    // The same midnight value gives nothing without a base, so the warning depends on a base being
    // present, even an empty one.
    EXPECT_TRUE(dates(midnight).empty());
    // Midnight is recognised without seconds, with a zero fraction and with or without a zone.
    for (const std::string value :
         {"2024-03-05T00:00", "2024-03-05T00:00:00.000Z", "2024-03-05T00:00:00"}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(dates("<g:startObiekt>" + value + "</g:startObiekt>", &empty_base).size(), 1u);
    }
    // One second or half a second past midnight is enough to pass, and a blank or empty element is
    // not reported as lacking a time.
    for (const std::string value : {"2024-03-05T00:00:01", "2024-03-05T00:00:00.5", "  ", ""}) {
        SCOPED_TRACE(value);
        EXPECT_TRUE(dates("<g:startObiekt>" + value + "</g:startObiekt>", &empty_base).empty());
    }
    // The date sits one level too deep: only direct children of the feature are examined, so even
    // a bare year gives nothing.
    EXPECT_TRUE(dates("<g:x><g:startObiekt>2024</g:startObiekt></g:x>").empty());
}

TEST(dates, the_start_of_an_object_known_to_the_base_is_not_examined) {
    const std::string body = "<g:startObiekt>2020-01-01</"
                             "g:startObiekt><g:startWersjaObiekt>2024-01-01</g:startWersjaObiekt>";
    // The identity equals that of the building made by dates(), so startObiekt is skipped while
    // startWersjaObiekt is still checked, leaving one finding out of two.
    const std::set<intake::detail::Identity> base = {{"N", "EGB_Budynek", "b"}};
    const auto known = dates(body, &base);
    ASSERT_EQ(known.size(), 1u);
    EXPECT_NE(known[0].find("startWersjaObiekt = 2024-01-01"), std::string::npos);
    // A base that holds only another local id does not cover this building, so both dates are
    // reported.
    const std::set<intake::detail::Identity> other = {{"N", "EGB_Budynek", "other"}};
    EXPECT_EQ(dates(body, &other).size(), 2u);
}

TEST(heights, decimals_count_significant_digits_after_the_point) {
    const struct {
        const char* text;
        std::size_t expected;
    } cases[] = {{"101.25", 2}, {"101.250", 2}, {"101.20", 1}, {"101.000", 0},
                 {"101", 0},    {"101,25", 0},  {" 1.5 ", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(intake::detail::decimals(c.text), c.expected);
    }
}

TEST(heights, elevation_points_need_an_active_owner) {
    const std::string pipe_body = "<g:rzednaObiektu xlink:href=\"#R1\"/>";
    EXPECT_TRUE(
        heights(rzedna() + feature("GES_PrzewodWodociagowy", "W", "w", "N", ref("#R1"))).empty());
    // Repeated hashes and blanks around the id must still resolve to R1, the same tolerance that
    // base_context() has when it reads references.
    EXPECT_TRUE(
        heights(rzedna() + feature("GES_PrzewodWodociagowy", "W", "w", "N", ref("##R1"))).empty());
    EXPECT_TRUE(heights(rzedna() + feature("GES_PrzewodWodociagowy", "W", "w", "N", ref("  R1  ")))
                    .empty());
    // The reference is intact, but the pipe's version has ended, so it no longer counts as an
    // owner and the point is an orphan.
    EXPECT_EQ(
        heights(rzedna() +
                feature("GES_PrzewodWodociagowy", "W", "w", "N",
                        ref("#R1") +
                            "<g:koniecWersjaObiekt>2024-01-01T10:00:00</g:koniecWersjaObiekt>")),
        (std::vector<std::string>{ORPHAN}));
    // When the base did have a reference to the point, the message says the owner was not
    // delivered instead of claiming that none exists.
    const std::set<std::string> base = {"R1"};
    EXPECT_EQ(heights(rzedna(), &base),
              (std::vector<std::string>{"[UWAGA] [GOTOWOSC PODGIK] rzedna_bez_przewodu | przewod "
                                        "lub urzadzenie z ta rzedna nie "
                                        "trafil do pliku | gml:id=\"R1\" | [Linia 2]"}));
    // The base reference may also be known by local id, since base_context() stores both forms.
    const std::set<std::string> by_local_id = {"lr1"};
    EXPECT_NE(heights(rzedna(), &by_local_id)[0].find("nie trafil do pliku"), std::string::npos);
    // An empty set behaves like a null one here: no reference is known from the base, so the plain
    // orphan text returns.
    const std::set<std::string> empty;
    EXPECT_EQ(heights(rzedna(), &empty), (std::vector<std::string>{ORPHAN}));
    // An ended elevation point needs no owner.
    EXPECT_TRUE(heights(rzedna("<g:koniecObiekt>2024-01-01T10:00:00</g:koniecObiekt>")).empty());
}

TEST(heights, cable_heights_carry_one_significant_decimal) {
    // The first value has three significant decimals and is reported for a cable. The second
    // counts as one, because its final zero is dropped, and passes.
    const std::string levels = "<g:rzednaGory>101.253</g:rzednaGory><g:rzedna>101.20</g:rzedna>";
    EXPECT_EQ(
        heights(rzedna(levels) +
                feature("GES_PrzewodElektroenergetyczny", "E", "e", "N", ref("#R1"))),
        (std::vector<std::string>{
            "[UWAGA] [GOTOWOSC PODGIK] precyzja_rzednej_kabla | rzednaGory = 101.253 (przewod "
            "elektroenergetyczny) | gml:id=\"R1\" | [Linia 2]"}));
    // The same heights are accepted when the owner is a water pipe; the precision rule concerns
    // cables.
    EXPECT_TRUE(
        heights(rzedna(levels) + feature("GES_PrzewodWodociagowy", "W", "w", "N", ref("#R1")))
            .empty());
    // Three owners share the point. The water pipe is no cable, and of the two cables the first in
    // document order is named, so the point gives a single finding.
    const auto first_cable =
        heights(rzedna(levels) + feature("GES_PrzewodWodociagowy", "W", "w", "N", ref("#R1")) +
                feature("GES_PrzewodTelekomunikacyjny", "T", "t", "N", ref("#R1")) +
                feature("GES_PrzewodElektroenergetyczny", "E", "e", "N", ref("#R1")));
    ASSERT_EQ(first_cable.size(), 1u);
    EXPECT_NE(first_cable[0].find("(przewod telekomunikacyjny)"), std::string::npos);

    // An elevation point that is not among the changed features is not examined.
    const auto doc = parse(collection(
        rzedna(levels) + feature("GES_PrzewodElektroenergetyczny", "E", "e", "N", ref("#R1"))));
    const auto features = intake::detail::features(doc.root());
    // Leaves out the first member, the elevation point, so the changed list holds only the cable.
    // The full list is still passed beside it.
    const intake::detail::Features changed(features.begin() + 1, features.end());
    EXPECT_TRUE(intake::check_gesut_heights(features, changed, nullptr).empty());
}
