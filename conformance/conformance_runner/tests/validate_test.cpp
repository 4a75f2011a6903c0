/*
 * Runs whole validations through a recording runner and compares the result with what the fixture
 * noted: progress reports, schema checks, schema selections and template lookups. The fixture also
 * decides what the schema check answers, through m_schema_errors and m_no_selection. The cases go
 * from files that give no usable tree, through templates and control selection, to user-chosen
 * inputs and the loading of the providers. The notes pile up over several runs in one test, so a
 * test clears them or expects the sum.
 */
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "conformance/conformance_runner/conformance_runner.hpp"
#include "conformance/conformance_runner/tests/runner_fixture.hpp"

namespace kal::conformance::conformance_runner {
namespace {

using testing::collection;
using testing::control_json;
using testing::Report;

class validate : public testing::RunnerTest {
protected:
    // Two buildings that differ only in rodzaj, "m" for B1 and "x" for B2, so a finding shows by
    // its id which way an expression was read.
    std::string egib_file() {
        return write(
            "egib.gml",
            collection(
                {"<egb:EGB_Budynek gml:id='B1'><egb:rodzaj>m</egb:rodzaj></egb:EGB_Budynek>",
                 "<egb:EGB_Budynek gml:id='B2'><egb:rodzaj>x</egb:rodzaj></egb:EGB_Budynek>"}));
    }
    // The first two controls are opposites and split the two buildings between them. The third has
    // an expression that does not parse as written; its id is what the label's count of local
    // syntax corrections depends on.
    std::string egib_template() {
        return write_template("EGIB_1.2.json", "1.2",
                              {control_json("e1", "EGB_Budynek", "QgsExpression", "rodzaj = 'm'"),
                               control_json("e2", "EGB_Budynek", "QgsExpression", "rodzaj != 'm'"),
                               control_json("bdot500_b1_k5", "EGB_Budynek", "QgsExpression", "(")});
    }
};

// A file without a tree still gives a result: both type and version are "?" and the reason is the
// one entry in xsd_errors.
TEST_F(validate, a_file_that_cannot_be_parsed) {
    const auto result = recording_runner().validate(write("zly.gml", "<a>"));
    EXPECT_EQ(result.gml_type, "?");
    EXPECT_EQ(result.template_version, "?");
    ASSERT_EQ(result.xsd_errors.size(), 1u);
    // rfind with position 0 tests for a prefix; the rest of the text comes from the parser and is
    // left open.
    EXPECT_EQ(result.xsd_errors[0].rfind("Blad parsowania GML: ", 0), 0u);
    EXPECT_TRUE(result.object_status_map.empty());
    // xsd_valid is an optional, so this checks that it was not set, meaning no schema check ran. A
    // check that ran and failed is tested elsewhere with EXPECT_EQ against false.
    EXPECT_FALSE(result.xsd_valid);
    EXPECT_TRUE(m_reports.empty());
}

TEST_F(validate, a_file_that_declares_a_document_type_is_a_file_that_cannot_be_parsed) {
    // Refused as the register reader refuses it, before the schema check
    // could meet the entity.
    std::string text =
        collection({"<egb:EGB_Budynek gml:id='B1'><egb:rodzaj>&m;</egb:rodzaj></egb:EGB_Budynek>"});
    // Placed after the first line because a document type must follow an XML declaration and
    // precede the root element.
    text.insert(text.find('\n') + 1, "<!DOCTYPE gml:FeatureCollection [<!ENTITY m \"m\">]>\n");
    const auto path = write("doctype.gml", text);
    const auto result = recording_runner().validate(path);
    EXPECT_EQ(result.gml_type, "?");
    ASSERT_EQ(result.xsd_errors.size(), 1u);
    EXPECT_EQ(result.xsd_errors[0].rfind("Blad parsowania GML: ", 0), 0u);
    EXPECT_NE(result.xsd_errors[0].find("(<!DOCTYPE>)"), std::string::npos) << result.xsd_errors[0];
    // The parse comes before the schema check, so a refused file never reaches the gate.
    EXPECT_TRUE(m_checks.empty());
    EXPECT_TRUE(m_reports.empty());
    // Both roads parse through the same helper and must give the same text.
    const auto all = recording_runner().validate_comprehensive(path);
    EXPECT_EQ(all.xsd_errors, result.xsd_errors);
    EXPECT_TRUE(m_checks.empty());
}

TEST_F(validate, a_file_of_no_register) {
    const auto path = write("inny.gml", "<a xmlns='urn:inne'><b/></a>");
    // An empty forced type counts as none given, so detection runs in both cases and finds no
    // register.
    for (const std::optional<std::string>& force :
         {std::optional<std::string>(), std::optional<std::string>("")}) {
        const auto result = recording_runner().validate(path, {.force_type = force});
        EXPECT_EQ(result.gml_type, "?");
        EXPECT_EQ(result.xsd_errors,
                  std::vector<std::string>{"Nie rozpoznano typu GML (BDOT500/GESUT/EGIB)"});
    }
    EXPECT_TRUE(m_reports.empty());
}

TEST_F(validate, with_template_and_schema_check) {
    egib_template();
    // Sets the errors that the schema check will return for this register, which also makes its
    // outcome invalid.
    m_schema_errors["EGIB"] = {"[Linia 3] zly element"};
    const auto result = recording_runner().validate(egib_file());
    EXPECT_EQ(result.gml_type, "EGIB");
    EXPECT_EQ(result.template_version, "1.2");
    // The label joins register, version, file name, how the template was chosen and the number of
    // local corrections among the controls that run.
    EXPECT_EQ(
        result.template_sources,
        std::vector<std::string>{
            "EGIB 1.2 (EGIB_1.2.json; najnowsza dostepna; 1 lokalna poprawka skladni szablonu)"});
    EXPECT_EQ(result.xsd_sources, std::vector<std::string>{"XSD EGIB"});
    EXPECT_EQ(result.xsd_valid, false);
    EXPECT_EQ(result.xsd_errors, std::vector<std::string>{"[Linia 3] zly element"});
    // Each check is noted as type and schema path; the path here is that of the selection, as the
    // user gave none.
    EXPECT_EQ(m_checks, std::vector<std::string>{"EGIB|/xsd/EGIB.XSD"});
    ASSERT_EQ(result.control_results.size(), 3u);
    // An object for which the expression holds is the finding: rodzaj = 'm' is true for B1, so B1
    // is reported.
    EXPECT_EQ(result.control_results[0].errors,
              (std::vector<ValidationError>{{"e1", "B1", "blad"}}));
    // "!=" tests inequality: the building of another kind is the finding.
    EXPECT_EQ(result.control_results[1].errors,
              (std::vector<ValidationError>{{"e2", "B2", "blad"}}));
    // Its expression is "(" in the template, yet the control counts as run.
    EXPECT_TRUE(result.control_results[2].executed);
    EXPECT_EQ(result.object_status_map.size(), 2u);
    // One schema error plus one finding each from e1 and e2.
    EXPECT_EQ(result.total_errors(), 3u);
    // The total is 3 controls plus 1 schema step. Each step is reported before it runs, so
    // counting starts at 0 and the closing report alone reaches 4.
    EXPECT_EQ(m_reports, (std::vector<Report>{{0, 4, "Walidacja XSD..."},
                                              {1, 4, "e1: EGB_Budynek"},
                                              {2, 4, "e2: EGB_Budynek"},
                                              {3, 4, "bdot500_b1_k5: EGB_Budynek"},
                                              {4, 4, "Zakończono"}}));
}

// An absent selection runs every control, while an empty set runs none; the two must not be
// merged.
TEST_F(validate, selection_of_controls) {
    egib_template();
    auto result =
        recording_runner().validate(egib_file(), {.selected_control_ids = std::set<std::string>{}});
    EXPECT_TRUE(result.control_results.empty());
    // A template of which no control runs is not named as a source.
    EXPECT_TRUE(result.template_sources.empty());
    EXPECT_EQ(m_reports, (std::vector<Report>{{0, 1, "Walidacja XSD..."}, {1, 1, "Zakończono"}}));
    m_reports.clear();
    result = recording_runner().validate(
        egib_file(), {.run_xsd = false, .selected_control_ids = std::set<std::string>{}});
    // With neither schema check nor controls the total is 0, and the closing report is still sent.
    EXPECT_EQ(m_reports, (std::vector<Report>{{0, 0, "Zakończono"}}));
    EXPECT_FALSE(result.xsd_valid);
    m_reports.clear();
    // The unknown id "brak" is ignored and does not count towards the total, which stays 1.
    result = recording_runner().validate(
        egib_file(),
        {.run_xsd = false, .selected_control_ids = std::set<std::string>{"e2", "brak"}});
    ASSERT_EQ(result.control_results.size(), 1u);
    EXPECT_EQ(result.control_results[0].control_id, "e2");
    // No correction is mentioned, because the corrected control is not among those selected.
    EXPECT_EQ(result.template_sources,
              std::vector<std::string>{"EGIB 1.2 (EGIB_1.2.json; najnowsza dostepna)"});
    EXPECT_EQ(m_reports, (std::vector<Report>{{0, 1, "e2: EGB_Budynek"}, {1, 1, "Zakończono"}}));
}

TEST_F(validate, a_register_without_template_is_reported_on_every_road) {
    // Without the schema check.
    auto result = recording_runner().validate(egib_file(), {.run_xsd = false});
    EXPECT_EQ(result.gml_type, "EGIB");
    EXPECT_EQ(result.template_version, "?");
    // The missing template is told through xsd_errors even when the schema check is switched off.
    EXPECT_EQ(result.xsd_errors, std::vector<std::string>{"Brak szablonu kontroli dla: EGIB"});
    EXPECT_EQ(result.object_status_map.size(), 2u);
    // Without the schema check this road returns before any progress is reported.
    EXPECT_TRUE(m_reports.empty());
    // With the schema check: after its errors, never a clean pass.
    m_schema_errors["EGIB"] = {"e1"};
    result = recording_runner().validate(egib_file());
    EXPECT_EQ(result.xsd_errors,
              (std::vector<std::string>{"e1", "Brak szablonu kontroli dla: EGIB"}));
    EXPECT_EQ(result.xsd_valid, false);
    m_schema_errors.clear();
    result = recording_runner().validate(egib_file());
    // The flag speaks for the schema alone, so a caller must read xsd_errors too to learn that no
    // control was run.
    EXPECT_EQ(result.xsd_valid, true);
    EXPECT_EQ(result.xsd_errors, std::vector<std::string>{"Brak szablonu kontroli dla: EGIB"});
    EXPECT_EQ(result.total_errors(), 1u);
    // Reports of the last two runs together, as nothing clears them in between.
    EXPECT_EQ(m_reports, (std::vector<Report>{{0, 1, "Walidacja XSD: EGIB..."},
                                              {1, 1, "Zakonczono"},
                                              {0, 1, "Walidacja XSD: EGIB..."},
                                              {1, 1, "Zakonczono"}}));
}

// The user's choices win over detection: an EGIB file is validated as GESUT, with a template and a
// schema that were not looked up.
TEST_F(validate, forced_type_user_template_and_user_schema) {
    const auto chosen = write(
        "moj.json", testing::template_json(
                        "7", {control_json("g", "EGB_Budynek", "QgsExpression", "rodzaj = 'x'")}));
    // Makes the schema selection for GESUT come back empty, which takes the other branch of the
    // schema check.
    m_no_selection.insert("GESUT");
    const auto result =
        recording_runner().validate(egib_file(), {.force_type = std::string("GESUT"),
                                                  .xsd_path = std::string("/moje.xsd"),
                                                  .template_path = chosen});
    EXPECT_EQ(result.gml_type, "GESUT");
    EXPECT_TRUE(m_template_lookups.empty());
    EXPECT_EQ(result.template_sources,
              std::vector<std::string>{"GESUT 7 (moj.json; wybor uzytkownika)"});
    // No selection: invalid, nothing in the sources, checked with the user's schema.
    EXPECT_EQ(result.xsd_valid, false);
    EXPECT_TRUE(result.xsd_sources.empty());
    // The user's path is offered to the selection first, and used directly once that yields
    // nothing.
    EXPECT_EQ(m_selections, std::vector<std::string>{"GESUT|/moje.xsd"});
    EXPECT_EQ(m_checks, std::vector<std::string>{"GESUT|/moje.xsd"});
}

// Unlike an unreadable GML file, which becomes a result, a template that cannot be opened raises
// its error to the caller.
TEST_F(validate, a_missing_chosen_template_fails_the_call) {
    EXPECT_THROW(ConformanceRunner().validate(egib_file(),
                                              {.template_path = (m_dir / "brak.json").string()}),
                 FileNotFoundError);
}

// Takes the providers away one at a time and puts each back before the next goes, so that every
// failure has a single cause.
TEST_F(validate, loading_needs_every_provider) {
    // The constructor loads only when nothing is loaded yet, so earlier bindings must be dropped
    // first.
    unload_for_tests();
    plugin::Registry::instance().remove(TOPOLOGY_CHECKER_PROVIDER);
    try {
        ConformanceRunner runner;
        ADD_FAILURE() << "loaded without a topology checker";
    } catch (const ImportError& error) {
        EXPECT_STREQ(error.what(),
                     "cannot import name 'TopologyChecker' from 'conformance.adjacency_audit'");
    }
    register_topology_checker(run_topology_checker);
    // The gate stays registered but lacks one function, which must fail the load just as a missing
    // module does.
    m_gate->resolve_schema_selection = nullptr;
    EXPECT_THROW(load(), ImportError);
    plugin::Registry::instance().remove(host::rulebook_loader::MODULE_NAME);
    // A fresh gate replaces the one emptied above, leaving the rulebook loader as the only thing
    // missing.
    m_gate = host::schema_gate::register_standin();
    EXPECT_THROW(load(), ImportError);
    host::rulebook_loader::register_standin();
    EXPECT_NO_THROW(load());
}

} // namespace
} // namespace kal::conformance::conformance_runner
