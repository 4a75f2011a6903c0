/*
 * Checks the plain result records without running a validation: what a fresh result holds, how the
 * totals are summed, when a control result is ok, and how the note on repaired templates is
 * worded.
 */
#include <gtest/gtest.h>

#include "conformance/conformance_runner/conformance_runner.hpp"

namespace kal::conformance::conformance_runner {
namespace {

TEST(records, fresh_result_is_empty) {
    const ValidationResult result{"?", "?"};
    EXPECT_TRUE(result.xsd_sources.empty());
    EXPECT_TRUE(result.object_status_map.empty());
    // No value means the schema was not checked, which differs from a check that returned false.
    EXPECT_FALSE(result.xsd_valid.has_value());
    EXPECT_EQ(result.total_errors(), 0u);
    EXPECT_EQ(result.total_topology_errors(), 0u);
}

TEST(records, totals_count_schema_texts_and_entries_but_not_topology) {
    ValidationResult result{"EGIB", "1"};
    result.xsd_errors = {"a", "b"};
    result.control_results.push_back(ControlResult{"k0", "n", "EGB_Budynek", "p"});
    result.control_results.push_back(
        ControlResult{"k3",
                      "n",
                      "EGB_Budynek",
                      "p",
                      {{"k3", "1", "p"}, {"k3", "2", "p"}, {"k3", "3", "", "x", true}}});
    result.control_results.push_back(
        ControlResult{"k1", "n", "EGB_Budynek", "p", {{"k1", "1", "p"}}});
    // Two schema texts, no entry from k0, three from k3 and one from k1 make 6; the technical
    // entry of k3 counts like the others.
    EXPECT_EQ(result.total_errors(), 6u);
    result.topology_results.push_back(
        TopoCheckResult{"t", "T", {TopoError{"t", "1", "m", "warning"}}});
    result.topology_results.push_back(TopoCheckResult{
        "u", "U", {TopoError{"u", "1", "m", "error"}, TopoError{"u", "2", "m", "error"}}});
    // One warning and two errors make 3, so the severity does not matter for this total.
    EXPECT_EQ(result.total_topology_errors(), 3u);
    EXPECT_EQ(result.total_errors(), 6u);
}

TEST(records, ok_reads_the_entries_only) {
    ControlResult failed{"k", "n", "c", "p"};
    // A control that did not run but has no entry still reads as ok, so callers that need to know
    // whether it ran must look at executed as well.
    failed.executed = false;
    EXPECT_TRUE(failed.ok());
    failed.errors.push_back(ValidationError{"k", "[BLAD_KONTROLI]", "", "x", true});
    EXPECT_FALSE(failed.ok());
    // Two records built alike must not share their list of errors: an entry added to one leaves
    // the other empty.
    ControlResult a{"k", "n", "c", "p"};
    const ControlResult b{"k", "n", "c", "p"};
    a.errors.push_back(ValidationError{"k", "1", "p"});
    EXPECT_TRUE(b.errors.empty());
}

TEST(records, template_fix_suffix) {
    const auto control = [](const char* id, const char* typ) {
        return Control{id, "n", "c", "p", {typ, "x"}};
    };
    EXPECT_EQ(template_fix_suffix({}), "");
    EXPECT_EQ(template_fix_suffix({control("bdot500_b1_k5", "QgsExpression")}),
              "; 1 lokalna poprawka skladni szablonu");
    // The id alone decides: the second control counts although it is a pythonFunction, and inna is
    // not in the table. That makes 2, which also switches the wording to the plural.
    EXPECT_EQ(template_fix_suffix({control("bdot500_b1_k5", "QgsExpression"),
                                   control("gesut_g1_k18", "pythonFunction"),
                                   control("inna", "QgsExpression")}),
              "; 2 lokalne poprawki skladni szablonu");
    // The lookup is case-sensitive, so this id counts as no repair and the suffix stays empty.
    EXPECT_EQ(template_fix_suffix({control("BDOT500_b1_k5", "QgsExpression")}), "");
    EXPECT_EQ(KNOWN_TEMPLATE_EXPRESSION_FIXES().size(), 2u);
}

} // namespace
} // namespace kal::conformance::conformance_runner
