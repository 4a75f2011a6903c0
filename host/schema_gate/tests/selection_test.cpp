/*
 * Checks the two decisions made before a schema check: which register a file belongs to, and which
 * schema file serves that register. Typing runs on small documents shared with another test and on
 * the real samples. The choice is called through the module object, which also covers the binding
 * of its settings.
 */
#include <string>

#include <gtest/gtest.h>

#include "common/xml/tests/register_census_cases.hpp"
#include "common/xml/xml.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "host/schema_gate/schema_gate.hpp"

namespace kal::host::schema_gate {
namespace {

const std::string k_registers = std::string(KAL_SCHEMAS_DIR) + "/registers";
const std::string k_samples = std::string(KAL_SAMPLES_DIR);

// The documents are kept until the process ends, so a returned root stays usable after the call
// although its document was local to it.
kal::xml::Element root_of(const std::string& text) {
    static std::vector<kal::xml::Document> keep;
    keep.push_back(kal::xml::parse(text, guarded_markup::safe_xml_parser()));
    return keep.back().root();
}

TEST(selection, register_type_of_a_file) {
    // The cases the conformance runner's list of registers runs as well.
    for (const auto& c : kal::xml::testing::register_census_cases()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(detect_gml_type(root_of(c.document)), c.gml_type);
    }
    EXPECT_EQ(detect_gml_type(parse_gml(k_samples + "/dane-EGiB.gml")), "EGIB");
    EXPECT_EQ(detect_gml_type(parse_gml(k_samples + "/dane-GESUT.gml")), "GESUT");
    EXPECT_EQ(detect_gml_type(parse_gml(k_samples + "/dane-BDOT500.gml")), "BDOT500");
}

TEST(selection, schema_of_a_register) {
    const auto module = make_module(k_registers);
    // This root declares no register namespace, yet every choice below is made: the type passed in
    // decides, not the document.
    const auto root = root_of("<a/>");
    const auto chosen = module->resolve_schema_selection(root, "GESUT", std::nullopt);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->path, k_registers + "/GESUT.XSD");
    EXPECT_EQ(chosen->report_label(), "GESUT: GESUT.XSD (schemat rejestru)");

    // The user's file wins even when it is another register's schema; the label then joins the
    // requested type with the name of the file really used.
    const auto user_file =
        module->resolve_schema_selection(root, "GESUT", k_registers + "/EGIB.XSD");
    ASSERT_TRUE(user_file);
    EXPECT_EQ(user_file->path, k_registers + "/EGIB.XSD");
    EXPECT_EQ(user_file->report_label(), "GESUT: EGIB.XSD (wybor uzytkownika)");
    const auto user_dir = module->resolve_schema_selection(root, "EGIB", k_registers);
    ASSERT_TRUE(user_dir);
    EXPECT_EQ(user_dir->path, k_registers + "/EGIB.XSD");

    EXPECT_FALSE(module->resolve_schema_selection(root, "PRPOG", std::nullopt));
    // A user file that does not exist gives nothing; the register's own schema does not step in
    // for it.
    EXPECT_FALSE(module->resolve_schema_selection(root, "GESUT", k_registers + "/brak.xsd"));
    EXPECT_FALSE(
        make_module(k_registers + "/brak")->resolve_schema_selection(root, "GESUT", std::nullopt));
    // An empty user path counts as none.
    EXPECT_TRUE(module->resolve_schema_selection(root, "BDOT500", std::string()));
}

} // namespace
} // namespace kal::host::schema_gate
