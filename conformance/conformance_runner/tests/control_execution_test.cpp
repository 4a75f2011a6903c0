/*
 * Runs single controls against a small parsed file and checks the whole record that comes back:
 * findings, technical failures and the executed flag. Each test builds a tree with root_of and a
 * control whose texts derive from its id, then hands both to run_control. The cases go from
 * ordinary findings through controls that cannot start and objects that fail on their own to rule
 * functions, which return their own texts.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conformance/conformance_runner/conformance_runner.hpp"
#include "conformance/conformance_runner/tests/runner_fixture.hpp"
#include "host/schema_gate/schema_gate.hpp"

namespace kal::conformance::conformance_runner {
namespace {

using testing::collection;

class control_execution : public testing::RunnerTest {
protected:
    // The members are written to a file and read back through the schema gate's parser, so the
    // controls see a tree from real GML text.
    xml::Element root_of(const std::vector<std::string>& members) {
        return host::schema_gate::parse_gml(write("plik.gml", collection(members)));
    }
    // The name and the error phrase come from the id: "k" gives "Kontrola k" and "blad k", the
    // texts the expectations repeat.
    static Control control(const std::string& id, const std::string& gml_class,
                           const std::string& typ, const std::string& sql) {
        return Control{id, "Kontrola " + id, gml_class, "blad " + id, {typ, sql}};
    }
};

// B1 and B3 satisfy rodzaj = 'm' and B2 does not, so a result of B1, B3 shows both the filter and
// the order.
const std::string k_buildings[] = {
    "<egb:EGB_Budynek gml:id='B1'><egb:rodzaj>m</egb:rodzaj></egb:EGB_Budynek>",
    "<egb:EGB_Budynek gml:id='B2'><egb:rodzaj>x</egb:rodzaj></egb:EGB_Budynek>",
    "<egb:EGB_Budynek gml:id='B3'><egb:rodzaj>m</egb:rodzaj></egb:EGB_Budynek>",
};

TEST_F(control_execution, expression_findings_in_document_order) {
    // The fourth building has no gml:id and is reported as "unknown". B9 matches the expression
    // too, but its koniecObiekt has a text, so it is left out.
    const auto root = root_of({k_buildings[0], k_buildings[1], k_buildings[2],
                               "<egb:EGB_Budynek><egb:rodzaj>m</egb:rodzaj></egb:EGB_Budynek>",
                               "<egb:EGB_Budynek gml:id='B9'><egb:rodzaj>m</egb:rodzaj>"
                               "<egb:koniecObiekt>2020</egb:koniecObiekt></egb:EGB_Budynek>"});
    // The three types must give the same record for the same expression; the trace tells which one
    // failed.
    for (const char* typ : {"QgsExpression", "QgsExpressionWithJoin", "PyExpression"}) {
        SCOPED_TRACE(typ);
        const auto result = ConformanceRunner().run_control(
            control("k", "EGB_Budynek", typ, "rodzaj = 'm'"), root, "EGIB");
        EXPECT_EQ(result,
                  (ControlResult{
                      "k",
                      "Kontrola k",
                      "EGB_Budynek",
                      "blad k",
                      {{"k", "B1", "blad k"}, {"k", "B3", "blad k"}, {"k", "unknown", "blad k"}},
                      true}));
    }
}

TEST_F(control_execution, failures_become_entries) {
    const auto root = root_of({k_buildings[0], k_buildings[1]});
    struct Case {
        Control ctrl;
        const char* gml_id;
        std::string detail;
    };
    // None of these controls gets as far as an object: the type is unknown, the function is
    // unknown, or the expression does not parse. The blanks around the function call and its
    // argument list are dropped from the name in the message.
    const Case cases[] = {
        {control("k", "EGB_Budynek", "SQL", "x"), "[BLAD_KONTROLI]",
         "Blad wykonania reguly: Nieobslugiwany typ kontroli: SQL"},
        {control("k", "EGB_Budynek", "pythonFunction", " brakujacaRegula(x) "), "[BLAD_KONTROLI]",
         "Blad wykonania reguly: Nieobslugiwana funkcja: brakujacaRegula"},
        {control("k", "EGB_Budynek", "QgsExpression", "rodzaj IS x"), "[BLAD_KONTROLI]",
         "Blad parsowania wyrazenia: Oczekiwano NULL, otrzymano Token(IDENT, 'x')"},
        // A case-different id is not in the repair table.
        {control("GESUT_g1_k18", "EGB_Budynek", "QgsExpression", "(("), "[BLAD_KONTROLI]",
         "Blad parsowania wyrazenia: Oczekiwano RPAREN, otrzymano Token(EOF, None)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail);
        const auto result = ConformanceRunner().run_control(c.ctrl, root, "EGIB");
        EXPECT_FALSE(result.executed);
        EXPECT_FALSE(result.ok());
        // The tree has two buildings but there is one entry, because the failure belongs to the
        // control and not to its objects.
        ASSERT_EQ(result.errors.size(), 1u);
        // A technical entry leaves the error phrase empty and puts the cause into detail; an
        // ordinary finding carries the phrase and no detail.
        EXPECT_EQ(result.errors[0], (ValidationError{c.ctrl.id, c.gml_id, "", c.detail, true}));
    }
}

TEST_F(control_execution, repaired_controls_use_the_table_expression) {
    const auto root = root_of(
        {"<ges:GES_UrzadzeniaSiecWodociagowa gml:id='U1'><ges:rodzajUrzadzenia>o"
         "</ges:rodzajUrzadzenia><ges:geometria><gml:Point gml:id='p'><gml:pos>1 2</gml:pos>"
         "</gml:Point></ges:geometria></ges:GES_UrzadzeniaSiecWodociagowa>",
         "<ges:GES_UrzadzeniaSiecWodociagowa gml:id='U2'><ges:rodzajUrzadzenia>m"
         "</ges:rodzajUrzadzenia><ges:geometria><gml:LineString gml:id='l'><gml:posList>1 2 3 4"
         "</gml:posList></gml:LineString></ges:geometria></ges:GES_UrzadzeniaSiecWodociagowa>"});
    // Neither text is a usable expression: the first has unclosed brackets and the second is
    // empty. A clean run with the same finding for both shows that the control's own text is not
    // used when its id is in the repair table.
    for (const char* own : {"((", ""}) {
        SCOPED_TRACE(own);
        const auto result = ConformanceRunner().run_control(
            control("gesut_g1_k18", "GES_UrzadzeniaSiecWodociagowa", "QgsExpression", own), root,
            "GESUT");
        EXPECT_TRUE(result.executed);
        ASSERT_EQ(result.errors.size(), 1u);
        EXPECT_EQ(result.errors[0].gml_id, "U2");
    }
}

TEST_F(control_execution, one_failing_object_does_not_stop_the_others) {
    // Without b, the outer regexp_match of the second object gets an integer.
    const auto root = root_of(
        {"<egb:EGB_Budynek gml:id='B1'><egb:a>1</egb:a><egb:b>z</egb:b></egb:EGB_Budynek>",
         "<egb:EGB_Budynek gml:id='B2'><egb:a>2</egb:a></egb:EGB_Budynek>",
         "<egb:EGB_Budynek gml:id='B3'><egb:a>1</egb:a><egb:b>z</egb:b></egb:EGB_Budynek>"});
    // For B1 and B3 a = '1' holds, and their b is a text, so the right side raises no error
    // either. B2 has a = 2 and no b, so try falls back to the inner match and the outer one fails.
    const auto result = ConformanceRunner().run_control(
        control("k", "EGB_Budynek", "QgsExpression",
                "a = '1' OR regexp_match(try(b, regexp_match(a, 'x')), 'y')"),
        root, "EGIB");
    // One failed object is enough to clear the flag, even though the other two were evaluated and
    // have findings.
    EXPECT_FALSE(result.executed);
    ASSERT_EQ(result.errors.size(), 3u);
    EXPECT_EQ(result.errors[0], (ValidationError{"k", "B1", "blad k"}));
    // The failure takes the object's own place in document order, between the findings of B1 and
    // B3.
    EXPECT_EQ(result.errors[1].gml_id, "B2");
    EXPECT_TRUE(result.errors[1].technical);
    EXPECT_EQ(result.errors[1].detail.rfind("Blad ewaluacji: ", 0), 0u);
    EXPECT_EQ(result.errors[2], (ValidationError{"k", "B3", "blad k"}));
}

TEST_F(control_execution, a_runaway_pattern_fails_the_object_not_silently) {
    // The final ! keeps the pattern from reaching the end of the text. A backtracking matcher
    // would then try the ways to split 40 letters into runs, 2^39 of them, before giving up.
    const auto root = root_of({"<egb:EGB_Budynek gml:id='B1'><egb:a>" + std::string(40, 'a') +
                               "!</egb:a></egb:EGB_Budynek>"});
    const auto result = ConformanceRunner().run_control(
        control("k", "EGB_Budynek", "QgsExpression", "regexp_match(a, '(a+)+$')"), root, "EGIB");
    EXPECT_FALSE(result.executed);
    ASSERT_EQ(result.errors.size(), 1u);
    // Hitting the limit must appear as an error of the object; treated as "no match" it would let
    // the object pass unchecked.
    EXPECT_EQ(result.errors[0].detail.rfind("Blad ewaluacji: regexp_match: przekroczono limit", 0),
              0u);
}

TEST_F(control_execution, a_class_without_active_objects_is_ok) {
    // The only building has ended, so there is nothing to evaluate. That counts as an executed
    // control without errors, not as a failure.
    const auto root =
        root_of({"<egb:EGB_Budynek "
                 "gml:id='B9'><egb:koniecObiekt>2020</egb:koniecObiekt></egb:EGB_Budynek>"});
    const auto result = ConformanceRunner().run_control(
        control("k", "EGB_Budynek", "QgsExpression", "NOT a"), root, "EGIB");
    EXPECT_TRUE(result.executed);
    EXPECT_TRUE(result.ok());
}

TEST_F(control_execution, rule_function_texts_are_kept_whole) {
    // Parcels with too few boundary-point references: "<gml:id>| <details>".
    const auto root = root_of(
        {"<egb:EGB_DzialkaEwidencyjna gml:id='D1'/>", "<egb:EGB_DzialkaEwidencyjna gml:id='D2'/>"});
    const auto result = ConformanceRunner().run_control(
        control("k", "EGB_DzialkaEwidencyjna", "pythonFunction",
                "kontrolaRelacjiDzialkaEwidencyjnaDoPunktGraniczny()"),
        root, "EGIB");
    EXPECT_TRUE(result.executed);
    ASSERT_EQ(result.errors.size(), 2u);
    // A rule function's text goes into gml_id whole, the details after the bar included, so this
    // field is not always a bare identifier. The phrase still comes from the control, and detail
    // stays empty.
    EXPECT_EQ(result.errors[0].gml_id.rfind("D1| ", 0), 0u);
    EXPECT_EQ(result.errors[1].gml_id.rfind("D2| ", 0), 0u);
    EXPECT_EQ(result.errors[0].detail, "");
    EXPECT_EQ(result.errors[0].error_phrase, "blad k");
    EXPECT_FALSE(result.errors[0].technical);
}

} // namespace
} // namespace kal::conformance::conformance_runner
