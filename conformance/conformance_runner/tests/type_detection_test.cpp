/*
 * Checks which registers are read out of a parsed tree and which template a runner then picks for
 * a file. The register cases need only a parse and a static call. The template cases first write
 * templates and data files through the fixture, then query a runner, so that every expected
 * version depends on the files written before it.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/xml/tests/register_census_cases.hpp"
#include "common/xml/xml.hpp"
#include "conformance/conformance_runner/conformance_runner.hpp"
#include "conformance/conformance_runner/tests/runner_fixture.hpp"
#include "host/guarded_markup/guarded_markup.hpp"

namespace kal::conformance::conformance_runner {
namespace {

using testing::control_json;

// Goes from text to register names without a file or a runner, since detect_all_types is static
// and needs just the root.
std::vector<std::string> types_of(const std::string& text) {
    const auto document = kal::xml::parse(text, host::guarded_markup::safe_xml_parser());
    return ConformanceRunner::detect_all_types(document.root());
}

TEST(type_detection, registers_of_a_document) {
    // The cases the schema check's typing of a file runs as well.
    for (const auto& c : kal::xml::testing::register_census_cases()) {
        // Names the failing case in the output, as all cases share one assertion.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(types_of(c.document), c.all_types);
    }
}

class template_lookup : public testing::RunnerTest {};

TEST_F(template_lookup, template_of_a_file_and_newest_of_each_register) {
    write_template("EGIB_1.json", "1",
                   {control_json("e", "EGB_Budynek", "QgsExpression", "a = 1")});
    write_template("EGIB_2.json", "2",
                   {control_json("e", "EGB_Budynek", "QgsExpression", "a = 1")});
    // Holds no controls, yet it still counts as a template and is listed below.
    write_template("BDOT500_1.json", "b", {});
    // Cut-off JSON: GESUT has a template file, but one that cannot be parsed.
    write("szablony/GESUT_1.json", "{zepsuty");
    const auto egib = write("e.gml", testing::collection({"<egb:EGB_Budynek gml:id='B'/>"}));
    const ConformanceRunner runner;
    const auto found = runner.get_template(egib);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->version, "2");
    // A missing file gives an empty result here, not an exception.
    EXPECT_FALSE(runner.get_template((m_dir / "brak.gml").string()));
    EXPECT_FALSE(runner.get_template(write("x.gml", "<a xmlns='urn:x'/>")));
    // A GESUT file: its template is damaged, so nothing.
    EXPECT_FALSE(
        runner.get_template(write("g.gml", testing::collection({"<ges:GES_Rzedna gml:id='R'/>"}))));

    const auto listed = ConformanceRunner::list_templates();
    // Two of three registers: the damaged GESUT template is skipped without ending the list.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].first, "BDOT500");
    EXPECT_EQ(listed[1].first, "EGIB");
    EXPECT_EQ(listed[1].second.version, "2");
}

} // namespace
} // namespace kal::conformance::conformance_runner
