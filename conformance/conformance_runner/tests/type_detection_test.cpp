#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/xml/xml.hpp"
#include "conformance/conformance_runner/conformance_runner.hpp"
#include "conformance/conformance_runner/tests/runner_fixture.hpp"
#include "host/guarded_markup/guarded_markup.hpp"

namespace kal::conformance::conformance_runner {
namespace {

using testing::control_json;

std::vector<std::string> types_of(const std::string& text) {
    const auto document = kal::xml::parse(text, host::guarded_markup::safe_xml_parser());
    return ConformanceRunner::detect_all_types(document.root());
}

TEST(type_detection, registers_of_a_document) {
    const std::string all =
        R"( xmlns:o="urn:x:bazaDanychObiektowTopograficznych500:1.0" xmlns:g="GESUT:2")"
        R"( xmlns:e="ewidencjaGruntowIBudynkow:1.0")";
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> types;
    };
    const Case cases[] = {
        {"only EGiB features", "<c" + all + "><m><e:A/></m><m><e:B/></m></c>", {"EGIB"}},
        {"sorted whatever the order",
         "<c" + all + "><m><g:A/></m><m><o:B/></m></c>",
         {"BDOT500", "GESUT"}},
        {"no register grandchild: all declared",
         "<c" + all + "><m><x/></m></c>",
         {"BDOT500", "EGIB", "GESUT"}},
        {"children alone are not counted",
         "<c" + all + "><e:A/></c>",
         {"BDOT500", "EGIB", "GESUT"}},
        {"no register declared on the root",
         R"(<c><m xmlns:e="ewidencjaGruntowIBudynkow:1.0"><e:A/></m></c>)",
         {}},
        {"any letter case", R"(<c xmlns:a="urn:BDOT500"><m><a:x/></m></c>)", {"BDOT500"}},
        {"gesut before egib in one URI",
         R"(<c xmlns:a="urn:gesut-egib"><m><a:x/></m></c>)",
         {"GESUT"}},
        {"two prefixes of one URI",
         R"(<c xmlns:a="urn:egib" xmlns:b="urn:egib"><m><b:x/></m></c>)",
         {"EGIB"}},
        {"the default namespace counts", R"(<c xmlns="urn:egib"><m><x/></m></c>)", {"EGIB"}},
        {"URI compared exactly",
         R"(<c xmlns:a="urn:EGIB"><m><x xmlns="urn:egib"/></m></c>)",
         {"EGIB"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(types_of(c.text), c.types);
    }
}

class template_lookup : public testing::RunnerTest {};

TEST_F(template_lookup, template_of_a_file_and_newest_of_each_register) {
    write_template("EGIB_1.json", "1",
                   {control_json("e", "EGB_Budynek", "QgsExpression", "a = 1")});
    write_template("EGIB_2.json", "2",
                   {control_json("e", "EGB_Budynek", "QgsExpression", "a = 1")});
    write_template("BDOT500_1.json", "b", {});
    write("szablony/GESUT_1.json", "{zepsuty");
    const auto egib = write("e.gml", testing::collection({"<egb:EGB_Budynek gml:id='B'/>"}));
    const ConformanceRunner runner;
    const auto found = runner.get_template(egib);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->version, "2");
    EXPECT_FALSE(runner.get_template((m_dir / "brak.gml").string()));
    EXPECT_FALSE(runner.get_template(write("x.gml", "<a xmlns='urn:x'/>")));
    // A GESUT file: its template is damaged, so nothing.
    EXPECT_FALSE(
        runner.get_template(write("g.gml", testing::collection({"<ges:GES_Rzedna gml:id='R'/>"}))));

    const auto listed = ConformanceRunner::list_templates();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].first, "BDOT500");
    EXPECT_EQ(listed[1].first, "EGIB");
    EXPECT_EQ(listed[1].second.version, "2");
}

} // namespace
} // namespace kal::conformance::conformance_runner
