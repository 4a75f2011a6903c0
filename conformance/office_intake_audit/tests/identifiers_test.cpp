/*
 * Tests the checks on contour numbers and on identifier namespaces, using features parsed from
 * generated GML. Most features are built without a gml:id, so the expected lines then end with the
 * line number alone. The namespace check receives the full feature list and the changed one; the
 * features found only in the first show which namespace the centre uses, and the later tests
 * control that by choosing what counts as changed.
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

// Passes every extracted feature on, so choosing the relevant classes and skipping ended objects
// is left to the check itself.
std::vector<std::string> contours(const std::string& members) {
    const auto doc = parse(collection(members));
    return intake::check_contour_identifiers(intake::detail::features(doc.root()));
}

// The class and the number element can be varied separately, which lets a test put a contour
// number into a class that is not a contour.
std::string contour(const std::string& number,
                    const std::string& cls = "EGB_KonturUzytkuGruntowego",
                    const std::string& element = "idUzytku") {
    return feature(cls, "", "k", "N", "<g:" + element + ">" + number + "</g:" + element + ">");
}

} // namespace

TEST(identifiers, contour_numbers_of_zeros_are_placeholders) {
    // Either the whole number is zeros or the part after the point is, so 12.0 is reported
    // although 12 is not zero. Blanks around the number do not hide it.
    for (const std::string number : {"0", "000", "12.0", " 12.000 "}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(contours(contour(number)).size(), 1u);
    }
    // These pass: 0.5 has a non-zero digit after its point, 12. has nothing there, and X, 00A and
    // an empty text are not runs of zeros.
    for (const std::string number : {"0.5", "12.", "X", "00A", ""}) {
        SCOPED_TRACE(number);
        EXPECT_TRUE(contours(contour(number)).empty());
    }
    // The other contour class keeps its number in idKonturu, and the finding names that element.
    EXPECT_EQ(contours(contour("000", "EGB_KonturKlasyfikacyjny", "idKonturu")),
              (std::vector<std::string>{
                  "[BLAD] [GOTOWOSC PODGIK] id_konturu_zastepczy | idKonturu = 000 | [Linia 2]"}));
    // The same element in a building is ignored, since the class decides whether it is a contour
    // number.
    EXPECT_TRUE(contours(contour("0", "EGB_Budynek")).empty());
    // A contour whose object has ended is not examined, even with a placeholder number.
    EXPECT_TRUE(contours(feature("EGB_KonturUzytkuGruntowego", "", "k", "N",
                                 "<g:idUzytku>0</g:idUzytku><g:koniecObiekt>2024</g:koniecObiekt>"))
                    .empty());
    // The number is nested one level deeper and is not found, as only direct children are read.
    EXPECT_TRUE(contours(feature("EGB_KonturUzytkuGruntowego", "", "k", "N",
                                 "<g:x><g:idUzytku>0</g:idUzytku></g:x>"))
                    .empty());
    // A repeated element is not collapsed: each occurrence gives its own finding.
    EXPECT_EQ(contours(feature("EGB_KonturUzytkuGruntowego", "", "k", "N",
                               "<g:idUzytku>0</g:idUzytku><g:idUzytku>00</g:idUzytku>"))
                  .size(),
              2u);
}

TEST(identifiers, malformed_or_foreign_namespaces_are_reported_once_per_key) {
    // The expected text is searched for inside the finding, so most rows give only the code, and
    // the two longer rows pin down the wording of each kind of message.
    const struct {
        const char* ns;
        const char* cls;
        const char* expected; // "" for no finding
    } cases[] = {
        {"PL.PZGiK.123.EGiB", "EGB_Budynek", ""},
        {"PL.PZGiK.0.EGiB", "EGB_Budynek",
         "przestrzen_nazw_format | przestrzenNazw = PL.PZGiK.0.EGiB (oczekiwano PL.PZGiK.<numer "
         "bazy>.<EGiB|GESUT|BDOT500>)"},
        {"PL.PZGiK.000.EGiB", "EGB_Budynek", "przestrzen_nazw_format"},
        {"PL.PZGiK.X.EGiB", "EGB_Budynek", "przestrzen_nazw_format"},
        {"pl.pzgik.123.egib", "EGB_Budynek", "przestrzen_nazw_format"},
        {"PL.PZGiK.123.EGIB", "EGB_Budynek", "przestrzen_nazw_format"},
        {"PL.PZGiK.123", "EGB_Budynek", "przestrzen_nazw_format"},
        {"PL.PZGiK.12a.EGiB", "EGB_Budynek", "przestrzen_nazw_format"},
        {"PL.PZGiK.123.GESUT", "EGB_Budynek",
         "przestrzen_nazw_baza | EGB_Budynek w przestrzeni nazw PL.PZGiK.123.GESUT (obiekt nalezy "
         "do bazy EGiB)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ns);
        const auto doc =
            parse(collection(feature(c.cls, "", "a", c.ns) + feature(c.cls, "", "b", c.ns)));
        const auto features = intake::detail::features(doc.root());
        const auto lines = intake::check_namespaces(features, features);
        if (std::string(c.expected).empty()) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].find(c.expected), std::string::npos) << lines[0];
            EXPECT_NE(lines[0].find("[Linia 2]"), std::string::npos);
        }
    }

    std::string missing;
    for (int i = 0; i < 10; ++i) {
        missing += feature("EGB_Budynek", "", std::to_string(i), "");
    }
    missing += feature("GES_Rzedna", "", "r", "");
    const auto doc = parse(collection(missing));
    const auto features = intake::detail::features(doc.root());
    EXPECT_EQ(intake::check_namespaces(features, features),
              (std::vector<std::string>{"[BLAD] [GOTOWOSC PODGIK] przestrzen_nazw_format | "
                                        "EGB_Budynek bez przestrzeni nazw | [Linia 2]",
                                        "[BLAD] [GOTOWOSC PODGIK] przestrzen_nazw_format | "
                                        "GES_Rzedna bez przestrzeni nazw | [Linia 12]"}));
}

TEST(identifiers, changed_features_should_use_the_namespace_of_the_centre) {
    // u1 to u5 appear in the base with the same version and count as unchanged: one in namespace
    // 1, one in 2 and three in 0. That makes PL.PZGiK.0.EGiB the centre's namespace by majority.
    // The five features marked new are the changed ones.
    const auto result =
        parse(collection(feature("EGB_Budynek", "", "u1", "PL.PZGiK.1.EGiB", "", "v") +
                         feature("EGB_Budynek", "", "u2", "PL.PZGiK.2.EGiB", "", "v") +
                         feature("EGB_Budynek", "", "u3", "PL.PZGiK.0.EGiB", "", "v") +
                         feature("EGB_Budynek", "", "u4", "PL.PZGiK.0.EGiB", "", "v") +
                         feature("EGB_Budynek", "", "u5", "PL.PZGiK.0.EGiB", "", "v") +
                         feature("EGB_Budynek", "C1", "c1", "PL.PZGiK.2.EGiB", "", "new") +
                         feature("EGB_Budynek", "C2", "c2", "PL.PZGiK.1.EGiB", "", "new") +
                         feature("EGB_Budynek", "C3", "c3", "PL.PZGiK.0.EGiB", "", "new") +
                         feature("EGB_Budynek", "C4", "c4", "PL.PZGiK.1.GESUT", "", "new") +
                         feature("GES_Rzedna", "R", "r", "PL.PZGiK.7.GESUT", "", "new")));
    const auto base =
        parse(collection(feature("EGB_Budynek", "", "u1", "PL.PZGiK.1.EGiB", "", "v") +
                         feature("EGB_Budynek", "", "u2", "PL.PZGiK.2.EGiB", "", "v") +
                         feature("EGB_Budynek", "", "u3", "PL.PZGiK.0.EGiB", "", "v") +
                         feature("EGB_Budynek", "", "u4", "PL.PZGiK.0.EGiB", "", "v") +
                         feature("EGB_Budynek", "", "u5", "PL.PZGiK.0.EGiB", "", "v")));
    const auto features = intake::detail::features(result.root());
    const auto context = intake::detail::base_context(base.root());
    // Dereferencing the optional is fine because a base root was given, and base_context() is
    // empty only without one. The pointer refers to a set inside context, which stays alive for
    // the call.
    const auto changed = intake::detail::changed_features(features, &context->base_versions);
    // Unchanged features with zero numbers still count: PL.PZGiK.0.EGiB is the centre's namespace
    // here.
    const auto lines = intake::check_namespaces(features, changed);
    // Format and register errors come first, then the mismatches with the centre. C3 is wrong in
    // form but agrees with the centre, so it appears once; C4 breaks two rules and appears twice.
    // The GES_Rzedna feature has no unchanged GESUT feature to be compared with and yields
    // nothing.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "[BLAD] [GOTOWOSC PODGIK] przestrzen_nazw_format | przestrzenNazw = "
                         "PL.PZGiK.0.EGiB (oczekiwano "
                         "PL.PZGiK.<numer bazy>.<EGiB|GESUT|BDOT500>) | gml:id=\"C3\" | [Linia 9]",
                         "[BLAD] [GOTOWOSC PODGIK] przestrzen_nazw_baza | EGB_Budynek w "
                         "przestrzeni nazw PL.PZGiK.1.GESUT "
                         "(obiekt nalezy do bazy EGiB) | gml:id=\"C4\" | [Linia 10]",
                         "[UWAGA] [GOTOWOSC PODGIK] przestrzen_nazw_niespojna | PL.PZGiK.2.EGiB "
                         "zamiast PL.PZGiK.0.EGiB "
                         "uzywanej przez obiekty EGiB z osrodka | gml:id=\"C1\" | [Linia 7]",
                         "[UWAGA] [GOTOWOSC PODGIK] przestrzen_nazw_niespojna | PL.PZGiK.1.EGiB "
                         "zamiast PL.PZGiK.0.EGiB "
                         "uzywanej przez obiekty EGiB z osrodka | gml:id=\"C2\" | [Linia 8]",
                         "[UWAGA] [GOTOWOSC PODGIK] przestrzen_nazw_niespojna | PL.PZGiK.1.GESUT "
                         "zamiast PL.PZGiK.0.EGiB "
                         "uzywanej przez obiekty EGiB z osrodka | gml:id=\"C4\" | [Linia 10]"}));
}

TEST(identifiers, ties_between_centre_namespaces_go_to_the_first_counted) {
    // One unchanged feature stands in each namespace, so the count is level at 1 to 1.
    const auto result =
        parse(collection(feature("EGB_Budynek", "", "u1", "PL.PZGiK.1.EGiB", "", "v") +
                         feature("EGB_Budynek", "", "u2", "PL.PZGiK.2.EGiB", "", "v") +
                         feature("EGB_Budynek", "C1", "c1", "PL.PZGiK.2.EGiB", "", "n") +
                         feature("EGB_Budynek", "C2", "c2", "PL.PZGiK.1.EGiB", "", "n")));
    const auto features = intake::detail::features(result.root());
    // Skips u1 and u2, which then appear only in the full list and so count as unchanged. No base
    // document is needed for that.
    const intake::detail::Features changed(features.begin() + 2, features.end());
    const auto lines = intake::check_namespaces(features, changed);
    // Namespace 1 was met first and wins the tie. C1 in namespace 2 is therefore reported, while
    // C2 agrees and is not.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("PL.PZGiK.2.EGiB zamiast PL.PZGiK.1.EGiB"), std::string::npos);
}
