// The schema verdict of a file with several registers: valid only when the
// check of every register is valid, whichever register comes first; a
// register without a schema selection counts as invalid.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conformance/conformance_runner/conformance_runner.hpp"
#include "conformance/conformance_runner/tests/runner_fixture.hpp"

namespace kal::conformance::conformance_runner {
namespace {

using testing::collection;
using testing::control_json;

class schema_merge : public testing::RunnerTest {
protected:
    // A file with a building (EGIB) and an elevation point (GESUT): the
    // registers are checked in the order EGIB, GESUT.
    std::string two_register_file() {
        // Both registers have a template, so that no other text joins the
        // schema errors; no control is selected.
        write_template("EGIB_1.json", "1",
                       {control_json("e1", "EGB_Budynek", "QgsExpression", "rodzaj = 'm'")});
        write_template("GESUT_2.json", "2",
                       {control_json("g1", "GES_Rzedna", "QgsExpression", "rzedna > 12")});
        return write(
            "mix.gml",
            collection(
                {"<ges:GES_Rzedna gml:id='R1'><ges:rzedna>12.5</ges:rzedna></ges:GES_Rzedna>",
                 "<egb:EGB_Budynek gml:id='B1'><egb:rodzaj>m</egb:rodzaj></egb:EGB_Budynek>"}));
    }
    ValidationResult check() {
        return recording_runner().validate_comprehensive(
            two_register_file(),
            {.run_topology = false, .selected_control_ids = std::set<std::string>{}});
    }
};

TEST_F(schema_merge, both_registers_valid) {
    const auto result = check();
    EXPECT_EQ(result.gml_type, "EGIB+GESUT");
    EXPECT_EQ(result.xsd_valid, std::optional<bool>(true));
    EXPECT_TRUE(result.xsd_errors.empty());
    EXPECT_EQ(m_checks, (std::vector<std::string>{"EGIB|/xsd/EGIB.XSD", "GESUT|/xsd/GESUT.XSD"}));
}

TEST_F(schema_merge, first_register_valid_second_not) {
    m_schema_errors["GESUT"] = {"gesut zly"};
    const auto result = check();
    EXPECT_EQ(result.xsd_valid, std::optional<bool>(false));
    EXPECT_EQ(result.xsd_errors, std::vector<std::string>{"gesut zly"});
    EXPECT_EQ(result.xsd_sources, (std::vector<std::string>{"XSD EGIB", "XSD GESUT"}));
}

TEST_F(schema_merge, first_register_invalid_second_valid) {
    m_schema_errors["EGIB"] = {"egib zly"};
    const auto result = check();
    EXPECT_EQ(result.xsd_valid, std::optional<bool>(false));
    EXPECT_EQ(result.xsd_errors, std::vector<std::string>{"egib zly"});
}

TEST_F(schema_merge, a_register_without_schema_selection_is_invalid_even_without_errors) {
    // The check of the first register finds nothing, but it had no schema
    // to check against; the second is valid.
    m_no_selection.insert("EGIB");
    auto result = check();
    EXPECT_EQ(result.xsd_valid, std::optional<bool>(false));
    EXPECT_EQ(result.xsd_sources, std::vector<std::string>{"XSD GESUT"});
    // The same with the roles of the registers swapped.
    m_no_selection = {"GESUT"};
    result = check();
    EXPECT_EQ(result.xsd_valid, std::optional<bool>(false));
    EXPECT_EQ(result.xsd_sources, std::vector<std::string>{"XSD EGIB"});
}

TEST_F(schema_merge, no_verdict_without_the_schema_check) {
    m_schema_errors["EGIB"] = {"egib zly"};
    const auto result = recording_runner().validate_comprehensive(
        two_register_file(),
        {.run_xsd = false, .run_topology = false, .selected_control_ids = std::set<std::string>{}});
    EXPECT_EQ(result.xsd_valid, std::nullopt);
    EXPECT_TRUE(result.xsd_errors.empty());
    EXPECT_TRUE(m_checks.empty());
}

} // namespace
} // namespace kal::conformance::conformance_runner
