/*
 * Runs the relation check on small GML texts put together from string helpers and compares its
 * findings with the expected ones in full, wording and order included. Feature markup is wrapped
 * in a container element, set inside a root that declares the namespaces, parsed with the host's
 * parser settings and handed to the check. Most tests read the finished audit lines, while those
 * for the filtered search, the record type and the sample file use RelationIssue values directly.
 * The tests share only constant fixtures, so they can run in any order.
 */
#include <algorithm>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/xml/xml.hpp"
#include "conformance/linkage_audit/linkage_audit.hpp"
#include "host/guarded_markup/guarded_markup.hpp"

namespace linkage = kal::conformance::linkage_audit;

namespace {

// Parses one collection holding the given markup and returns its audit lines. The root binds gml,
// xlink and g, so fixtures can use these prefixes without declaring them. The check goes by local
// names for elements but by full namespace names for gml:id and xlink:href, so those two URIs must
// stay exact while urn:g is arbitrary.
std::vector<std::string> lines_of(const std::string& members) {
    // The root is no feature container, so markup placed directly below it gives no source and no
    // target. Each fixture has to bring its own featureMember or member element.
    const std::string text =
        R"(<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:g="urn:g">)" +
        members + "</gml:FeatureCollection>";
    // The document stays in a local variable while the check walks its tree; the returned lines
    // are strings of their own and do not depend on it.
    const auto doc = kal::xml::parse(text, kal::host::guarded_markup::safe_xml_parser());
    return linkage::validate_relation_integrity(doc.root());
}

// Wraps markup in a container, which is what makes its element children features: they can then
// own relations and be found by gml:id.
std::string member(const std::string& feature) {
    return "<gml:featureMember>" + feature + "</gml:featureMember>";
}

// An open target of the one class that rzednaObiektu allows: it has no end element, so a reference
// to #R1 passes every step.
const std::string RZEDNA = member(R"(<g:GES_Rzedna gml:id="R1"/>)");
// The same class in a closed version. The end element must be a direct child with text that is not
// blank; the text is not read as a date, which is why other fixtures get by with just 2024.
const std::string CLOSED_RZEDNA = member(
    R"(<g:GES_Rzedna gml:id="R2"><g:koniecObiekt>2024-01-01T10:00:00</g:koniecObiekt></g:GES_Rzedna>)");

// A source whose class matters to no rule, because allowed targets are looked up by relation name
// alone. The first argument is raw child markup, so a case can also pass end elements or nested
// containers. Give a second source in the same document another id, or the expected lines cannot
// tell the two apart.
std::string conduit(const std::string& relations, const std::string& id = "G1") {
    return member("<g:GES_PrzewodWodociagowy gml:id=\"" + id + "\">" + relations +
                  "</g:GES_PrzewodWodociagowy>");
}

} // namespace

// Each step that reports a finding ends the work on that relation, so the earliest failing step
// decides the message. A presentation pointing at #P1 is reported as pointing at no formal data
// object, and whether P1 is closed is never asked. A relation with an empty reference and a
// nilReason is skipped, but one with #R9 and a nilReason is still resolved and reported as
// missing.
TEST(relations, each_relation_element_gets_at_most_one_finding) {
    const struct {
        const char* name;
        // Markup placed directly below the root. In the cases about closed versions, R3 has a
        // blank end element and R4 has its end element inside g:a, so both count as open. P3 may
        // point at the closed R2 because it has no presentation part; P4 may not, since g:odnosnik
        // counts at any depth.
        std::string members;
        // The complete output in order, so an empty list states that the check stays silent.
        std::vector<std::string> expected;
    } cases[] = {
        {"no containers", "", {}},
        {"valid reference", RZEDNA + conduit(R"(<g:rzednaObiektu xlink:href="#R1"/>)"), {}},
        {"bare identifier finds its feature",
         RZEDNA + conduit(R"(<g:rzednaObiektu xlink:href="R1"/>)"),
         {}},
        {"blank reference",
         conduit(R"(<g:rzednaObiektu xlink:href="  "/>)"),
         {"[BLAD] [RELACJE KALVIRON] rzednaObiektu | element relacji istnieje, ale nie ma "
          "xlink:href | gml:id=\"G1\""}},
        {"blank building reference is a warning",
         member(R"(<g:OT_Blok gml:id="B"><g:budynekZObiektami/></g:OT_Blok>)"),
         {"[UWAGA] [RELACJE KALVIRON] budynekZObiektami | element relacji istnieje, ale nie ma "
          "xlink:href - relacja "
          "dopuszcza tylko OT_BudynekNiewykazanyWEGIB; dla budynku z EGiB pozostaje pusta (XSD "
          "wymaga elementu) | "
          "gml:id=\"B\""}},
        {"no value written with nilReason is no missing reference",
         member(
             R"(<g:EGB_Dzialka gml:id="D"><g:podstawaUtworzeniaWersjiObiektu nilReason="missing"/>)"
             R"(<g:podstawaUtworzeniaWersjiObiektu gml:nilReason="unknown"/></g:EGB_Dzialka>)") +
             member(
                 R"(<g:OT_Blok gml:id="B"><g:budynekZObiektami nilReason="inapplicable"/></g:OT_Blok>)") +
             conduit(
                 R"(<g:rzednaObiektu nilReason="missing"/><g:rzednaObiektu xlink:href="#R9" nilReason="missing"/><g:rzednaObiektu/>)"),
         {"[BLAD] [RELACJE KALVIRON] rzednaObiektu | lokalny cel #R9 nie istnieje w pliku | "
          "gml:id=\"G1\"",
          "[BLAD] [RELACJE KALVIRON] rzednaObiektu | element relacji istnieje, ale nie ma "
          "xlink:href | gml:id=\"G1\""}},
        {"external references pass",
         conduit(
             R"(<g:rzednaObiektu xlink:href="URN:x:y"/><g:rzednaObiektu xlink:href="MailTo:a"/>)"
             R"(<g:rzednaObiektu xlink:href="f.gml?x=http://h"/><g:rzednaObiektu xlink:href="#"/>)"),
         {}},
        {"missing target, file name taken whole",
         conduit(
             R"(<g:rzednaObiektu xlink:href="#R7"/><g:rzednaObiektu xlink:href="plik.gml#R1"/>)"),
         {"[BLAD] [RELACJE KALVIRON] rzednaObiektu | lokalny cel #R7 nie istnieje w pliku | "
          "gml:id=\"G1\"",
          "[BLAD] [RELACJE KALVIRON] rzednaObiektu | lokalny cel #plik.gml#R1 nie istnieje w pliku "
          "| gml:id=\"G1\""}},
        {"blank after the hash finds nothing",
         member(R"(<g:GES_Rzedna gml:id=" R1 "/>)") +
             conduit(R"(<g:rzednaObiektu xlink:href="# R1"/><g:rzednaObiektu xlink:href="R1"/>)"),
         {"[BLAD] [RELACJE KALVIRON] rzednaObiektu | lokalny cel # R1 nie istnieje w pliku | "
          "gml:id=\"G1\""}},
        {"ambiguous target",
         member(R"(<g:GES_Rzedna gml:id="X"/>)") + member(R"(<g:GES_Rzedna gml:id="X"/>)") +
             member(R"(<g:GES_Rzedna gml:id="X"/>)") +
             conduit(R"(<g:rzednaObiektu xlink:href="#X"/>)"),
         {"[BLAD] [RELACJE KALVIRON] rzednaObiektu | lokalny cel #X jest niejednoznaczny (3 "
          "obiekty) | gml:id=\"G1\""}},
        {"wrong target class",
         member(R"(<g:EGB_Budynek gml:id="B1"/>)") +
             member(R"(<g:OT_Blok gml:id="K"><g:blokZBudynkiem xlink:href="#B1"/></g:OT_Blok>)"),
         {"[BLAD] [RELACJE KALVIRON] blokZBudynkiem | cel #B1 ma typ EGB_Budynek, oczekiwano "
          "OT_BudynekNiewykazanyWEGIB | gml:id=\"K\""}},
        {"basis of the version may point outside, but not at another class",
         member(R"(<g:EGB_Budynek gml:id="B1"/>)") +
             member(
                 R"(<g:EGB_Zmiana gml:id="Z1"><g:koniecObiekt>2024</g:koniecObiekt></g:EGB_Zmiana>)") +
             member(
                 R"(<g:EGB_Dzialka gml:id="D"><g:podstawaUtworzeniaWersjiObiektu xlink:href="#Z9"/>)"
                 R"(<g:podstawaUtworzeniaWersjiObiektu xlink:href="#B1"/><g:podstawaUtworzeniaWersjiObiektu xlink:href="#Z1"/></g:EGB_Dzialka>)"),
         {"[BLAD] [RELACJE KALVIRON] podstawaUtworzeniaWersjiObiektu | cel #B1 ma typ EGB_Budynek, "
          "oczekiwano EGB_Zmiana | gml:id=\"D\""}},
        {"active source pointing at a closed elevation point",
         CLOSED_RZEDNA + conduit(R"(<g:dane><g:rzednaObiektu xlink:href="#R2"/></g:dane>)"),
         {"[BLAD] [RELACJE KALVIRON] rzednaObiektu | aktywny obiekt wskazuje zakonczona wersje #R2 "
          "| gml:id=\"G1\""}},
        {"closed source and blank end elements",
         CLOSED_RZEDNA +
             conduit(
                 R"(<g:koniecObiekt>2024</g:koniecObiekt><g:rzednaObiektu xlink:href="#R2"/>)") +
             member(
                 R"(<g:GES_Rzedna gml:id="R3"><g:koniecWersjiObiektu>  </g:koniecWersjiObiektu></g:GES_Rzedna>)") +
             member(
                 R"(<g:GES_Rzedna gml:id="R4"><g:a><g:koniecObiekt>2024</g:koniecObiekt></g:a></g:GES_Rzedna>)") +
             conduit(R"(<g:rzednaObiektu xlink:href="#R3"/><g:rzednaObiektu xlink:href="#R4"/>)",
                     "G2"),
         {}},
        {"presentations",
         member(R"(<g:PrezentacjaGraficzna gml:id="P1"/>)") +
             member(R"(<g:Etykieta gml:id="E1"/>)") +
             member(
                 R"(<g:PrezentacjaGraficzna gml:id="P2"><g:obiektPrzedstawiany xlink:href="#P1"/><g:obiektPrzedstawiany xlink:href="#E1"/></g:PrezentacjaGraficzna>)") +
             CLOSED_RZEDNA +
             member(
                 R"(<g:PrezentacjaGraficzna gml:id="P3"><g:obiektPrzedstawiany xlink:href="#R2"/></g:PrezentacjaGraficzna>)") +
             member(
                 R"(<g:PrezentacjaGraficzna gml:id="P4"><g:x><g:odnosnik/></g:x><g:obiektPrzedstawiany xlink:href="#R2"/></g:PrezentacjaGraficzna>)"),
         {"[BLAD] [RELACJE KALVIRON] obiektPrzedstawiany | cel #P1 nie jest formalnym obiektem "
          "danych | gml:id=\"P2\"",
          "[BLAD] [RELACJE KALVIRON] obiektPrzedstawiany | cel #E1 nie jest formalnym obiektem "
          "danych | gml:id=\"P2\"",
          "[BLAD] [RELACJE KALVIRON] obiektPrzedstawiany | aktywny obiekt wskazuje zakonczona "
          "wersje #R2 | gml:id=\"P4\""}},
        {"source without gml:id, reference to a geometry id",
         member(
             R"(<g:GES_PrzewodWodociagowy><g:geometria><gml:Point gml:id="PT"/></g:geometria><g:rzednaObiektu xlink:href="#PT"/></g:GES_PrzewodWodociagowy>)"),
         {"[BLAD] [RELACJE KALVIRON] rzednaObiektu | lokalny cel #PT nie istnieje w pliku | "
          "gml:id=\"obiekt bez gml:id\""}},
        {"member containers count whatever their parent",
         "<g:featureMembers><g:member><g:GES_PrzewodWodociagowy gml:id=\"M\"><g:rzednaObiektu "
         "xlink:href=\"#none\"/></g:GES_PrzewodWodociagowy></g:member>"
         "<g:GES_PrzewodWodociagowy gml:id=\"D\"><g:rzednaObiektu "
         "xlink:href=\"#none\"/></g:GES_PrzewodWodociagowy></g:featureMembers>",
         {"[BLAD] [RELACJE KALVIRON] rzednaObiektu | lokalny cel #none nie istnieje w pliku | "
          "gml:id=\"M\""}},
    };
    for (const auto& c : cases) {
        // All cases fail on the same line below, so the trace is what names the one at fault.
        SCOPED_TRACE(c.name);
        // EXPECT rather than ASSERT, so one failing case does not hide the results of those after
        // it.
        EXPECT_EQ(lines_of(c.members), c.expected);
    }
}

// G1 becomes feature 0 and owns #R1; N1, inside the inner g:member, becomes feature 1 and owns
// #R9. A third line, #R9 under G1, would mean that the walk kept the outer owner below a nested
// container.
TEST(relations, a_nested_feature_is_checked_once_under_its_own_gml_id) {
    const auto lines = lines_of(conduit(
        R"(<g:rzednaObiektu xlink:href="#R1"/><g:member><g:GES_PrzewodWodociagowy gml:id="N1"><g:rzednaObiektu xlink:href="#R9"/></g:GES_PrzewodWodociagowy></g:member>)"));
    EXPECT_EQ(lines, (std::vector<std::string>{"[BLAD] [RELACJE KALVIRON] rzednaObiektu | lokalny "
                                               "cel #R1 nie istnieje w pliku | gml:id=\"G1\"",
                                               "[BLAD] [RELACJE KALVIRON] rzednaObiektu | lokalny "
                                               "cel #R9 nie istnieje w pliku | gml:id=\"N1\""}));
}

// The walk meets the references as A, B, C, D, E, F with owners 0, 1, 2, 1, 0, 3. The stable sort
// by owner turns this into A, E, B, D, C, F. The reporting loop moves a single cursor forward
// through the features, so without the sort it would stop at D once feature 1 had passed and lose
// D, E and F. N2 is a feature and a checked relation at once, and is its own source.
TEST(relations, a_holder_s_relations_after_a_nested_feature_come_before_the_nested_ones) {
    // Document order of the features first, then of the relations within each.
    const auto lines = lines_of(
        conduit(
            R"(<g:rzednaObiektu xlink:href="#A"/><g:member><g:GES_PrzewodWodociagowy gml:id="N1"><g:rzednaObiektu xlink:href="#B"/><g:member><g:rzednaObiektu gml:id="N2" xlink:href="#C"/></g:member><g:rzednaObiektu xlink:href="#D"/></g:GES_PrzewodWodociagowy></g:member><g:x><g:rzednaObiektu xlink:href="#E"/></g:x>)") +
        conduit(R"(<g:rzednaObiektu xlink:href="#F"/>)", "G2"));
    // Builds the expected line for a target that no feature carries; none of the ids A to F
    // exists, so each reference gives exactly one such line.
    const auto missing = [](const char* target, const char* source) {
        return std::string("[BLAD] [RELACJE KALVIRON] rzednaObiektu | lokalny cel #") + target +
               " nie istnieje w pliku | gml:id=\"" + source + "\"";
    };
    EXPECT_EQ(lines, (std::vector<std::string>{missing("A", "G1"), missing("E", "G1"),
                                               missing("B", "N1"), missing("D", "N1"),
                                               missing("C", "N2"), missing("F", "G2")}));
}

// The filter limits only which relations are judged. Features are still all collected, so missing,
// ambiguous and closed targets must come out the same as in the whole check.
TEST(relations, the_findings_of_one_relation_are_those_of_the_whole_check_for_it) {
    // Relations of every kind, nested features, ambiguous and closed targets.
    const std::string text =
        R"(<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:g="urn:g">)" +
        CLOSED_RZEDNA + member(R"(<g:GES_Rzedna gml:id="X"/>)") +
        member(R"(<g:GES_Rzedna gml:id="X"/>)") + member(R"(<g:EGB_Budynek gml:id="B1"/>)") +
        member(
            R"(<g:PrezentacjaGraficzna gml:id="P1"><g:obiektPrzedstawiany xlink:href="#R2"/>)"
            R"(<g:obiektPrzedstawiany xlink:href="#B1"/><g:odnosnik/></g:PrezentacjaGraficzna>)") +
        member(R"(<g:OT_Blok gml:id="K"><g:blokZBudynkiem xlink:href="#B1"/><g:budynekZObiektami/>)"
               R"(<g:rzednaObiektu xlink:href="#X"/></g:OT_Blok>)") +
        conduit(
            R"(<g:rzednaObiektu xlink:href="#R2"/><g:member><g:GES_PrzewodWodociagowy gml:id="N1">)"
            R"(<g:rzednaObiektu xlink:href="#R9"/><g:podstawaUtworzeniaWersjiObiektu xlink:href="#B1"/>)"
            R"(</g:GES_PrzewodWodociagowy></g:member><g:rzednaObiektu xlink:href="  "/>)") +
        "</gml:FeatureCollection>";
    const auto doc = kal::xml::parse(text, kal::host::guarded_markup::safe_xml_parser());
    const auto all = linkage::find_relation_issues(doc.root());
    // Four findings for rzednaObiektu (#X, #R2, #R9 and the blank one) and one for each of the
    // other four relations make eight. The count keeps the loop below from passing by comparing
    // empty lists.
    ASSERT_EQ(all.size(), 8U);
    // The last name, koniecObiekt, does occur in the document but is not a checked relation, so
    // both sides must be empty for it.
    for (const char* relation :
         {"rzednaObiektu", "blokZBudynkiem", "budynekZObiektami", "podstawaUtworzeniaWersjiObiektu",
          "obiektPrzedstawiany", "koniecObiekt"}) {
        SCOPED_TRACE(relation);
        std::vector<linkage::RelationIssue> expected;
        // Copying keeps the order of the whole check, so the comparison covers the order as well
        // as the four fields of each finding.
        std::copy_if(all.begin(), all.end(), std::back_inserter(expected),
                     [&](const auto& issue) { return issue.relation_name == relation; });
        EXPECT_EQ(linkage::find_relation_issues(doc.root(), relation), expected);
    }
}

TEST(relations, issues_are_value_records) {
    // Aggregate initialisation goes by field order, so reordering the fields of RelationIssue
    // would silently mix up these strings. The severity is left out to exercise its default.
    const linkage::RelationIssue issue{"G1", "rzednaObiektu",
                                       "lokalny cel #R7 nie istnieje w pliku"};
    EXPECT_EQ(issue.severity, "BLAD");
    EXPECT_EQ(issue.format(), "[BLAD] [RELACJE KALVIRON] rzednaObiektu | lokalny cel #R7 nie "
                              "istnieje w pliku | gml:id=\"G1\"");
    EXPECT_EQ(issue, (linkage::RelationIssue{"G1", "rzednaObiektu",
                                             "lokalny cel #R7 nie istnieje w pliku", "BLAD"}));
    // Only the agreement of the two ways to hash is tested. A fixed number would not hold, since
    // std::hash for strings differs between standard libraries.
    EXPECT_EQ(linkage::hash_value(issue), std::hash<linkage::RelationIssue>()(issue));
}

// Checks the nilReason rule on a whole register file, first counting the empty relations
// independently of the check.
TEST(relations, the_register_s_own_empty_relations_in_the_egib_sample_are_not_findings) {
    // The sample writes every basis of a version it has none for as
    // <egb:podstawaUtworzeniaWersjiObiektu nilReason="missing"/>, 199 times,
    // and has no other relation element without a reference.
    const std::string path = std::string(KAL_SAMPLES_DIR) + "/dane-EGiB.gml";
    // Binary mode hands the parser the bytes as stored, with no line end translation on platforms
    // that do it.
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    // The braces matter: with parentheses this line would declare a function instead of reading
    // the file.
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto doc = kal::xml::parse(text, kal::host::guarded_markup::safe_xml_parser());
    std::size_t nil_relations = 0;
    for (const auto& element : doc.root().iter()) {
        // The closing brace in the suffix anchors the match at the start of the local name, so a
        // longer name with the same ending does not count, whatever the namespace.
        if (element.is_element() && element.tag().ends_with("}podstawaUtworzeniaWersjiObiektu") &&
            element.get("nilReason") == "missing" &&
            !element.get("{http://www.w3.org/1999/xlink}href")) {
            ++nil_relations;
        }
    }
    // Proves that the sample really contains the empty relations; without them the zero below
    // would say nothing.
    EXPECT_EQ(nil_relations, 199u);
    const auto issues = linkage::find_relation_issues(doc.root());
    // Other kinds of findings in the sample are left open here; only those about a missing
    // reference must be absent.
    EXPECT_EQ(std::count_if(issues.begin(), issues.end(),
                            [](const linkage::RelationIssue& issue) {
                                // This wording is common to the error and to the milder UWAGA
                                // message, so both are counted.
                                return issue.message.find("nie ma xlink:href") != std::string::npos;
                            }),
              0);
}
