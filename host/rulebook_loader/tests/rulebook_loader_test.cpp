/*
 * Checks template lookup and template reading on real files that each test writes into a folder of
 * its own. The fixture creates the folder before a test and removes it afterwards, and its write
 * helper returns the exact path that the error text must quote. Lookup is tried both directly and
 * through a module from make_module; reading is tried on one valid template and on a table of
 * broken ones.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "host/rulebook_loader/rulebook_loader.hpp"

namespace kal::host::rulebook_loader {
namespace {

class rulebook_loader : public ::testing::Test {
protected:
    void SetUp() override {
        // Test name plus process id keep the folders apart when several processes run tests under
        // the same temporary folder.
        m_dir = std::filesystem::path(::testing::TempDir()) /
                ("rulebook_loader_" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                 "_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string write(const std::string& name, const std::string& text) const {
        const auto path = (m_dir / name).string();
        // The unnamed stream closes at the end of this statement, so the text is written out
        // before the path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::filesystem::path m_dir;
};

TEST_F(rulebook_loader, newest_template_by_version_parts) {
    const std::string body = R"({"version": "1", "controls": []})";
    // As text "1.9" sorts after "1.10", but part by part 10 beats 9, so 1.10 must win. The other
    // GESUT names would win only if the lookup ignored the ending, the letter case or the need for
    // a numeric version.
    for (const char* name : {"GESUT_1.9.json", "GESUT_1.10.json", "GESUT_2.json.bak",
                             "GESUT_x.json", "gesut_9.json", "EGIB_3.json", "GESUT_.json"}) {
        write(name, body);
    }
    // A folder with a fitting name and a higher version must not be taken for a template.
    std::filesystem::create_directories(m_dir / "GESUT_7.json");
    EXPECT_EQ(get_template_path(m_dir.string(), "GESUT"), (m_dir / "GESUT_1.10.json").string());
    EXPECT_EQ(get_template_path(m_dir.string(), "EGIB"), (m_dir / "EGIB_3.json").string());
    EXPECT_EQ(get_template_path(m_dir.string(), "BDOT500"), "");
    EXPECT_EQ(get_template_path(m_dir.string(), "../GESUT"), "");
    EXPECT_EQ(get_template_path((m_dir / "brak").string(), "GESUT"), "");

    const auto module = make_module(m_dir.string());
    EXPECT_EQ(module->TemplateParser.get_template_path("GESUT"),
              (m_dir / "GESUT_1.10.json").string());
    // The bound function reads TEMPLATE_DIR when it is called, so a change made after make_module
    // counts.
    module->TEMPLATE_DIR = (m_dir / "brak").string();
    EXPECT_EQ(module->TemplateParser.get_template_path("GESUT"), "");
}

TEST_F(rulebook_loader, reads_controls_in_order) {
    // The J delimiter is needed because the text holds a closing parenthesis followed by a quote,
    // which would end a plain raw string early.
    const auto path = write("t.json", R"J({"version": 2.5, "opis": "x", "controls": [
        {"id": "k1", "name": "Pierwsza", "gml_class": "GES_Rzedna", "error_phrase": "blad",
         "parameter": {"typ": "QgsExpression", "sql": "a = 1"}},
        {"id": "k2", "gml_class": "EGB_Budynek",
         "parameter": {"typ": "pythonFunction", "sql": "KontrolaGeometriaSchody()"}}]})J");
    const auto parsed = parse_template(path);
    EXPECT_EQ(parsed.version, "2.5");
    ASSERT_EQ(parsed.all_controls.size(), 2u);
    EXPECT_EQ(parsed.all_controls[0], (Control{"k1", "Pierwsza", "GES_Rzedna", "blad",
                                               Parameter{"QgsExpression", "a = 1"}}));
    // Members left out of a control, here name and error_phrase, come back as empty text.
    EXPECT_EQ(parsed.all_controls[1],
              (Control{"k2", "", "EGB_Budynek", "",
                       Parameter{"pythonFunction", "KontrolaGeometriaSchody()"}}));
}

TEST_F(rulebook_loader, bad_templates_are_refused_with_their_reason) {
    struct Case {
        const char* text;
        const char* reason;
    };
    // Controls are numbered from 1 in the reasons, so the first entry of the list is "kontrola 1".
    const Case cases[] = {
        {"{", "to nie jest poprawny dokument JSON"},
        {"[]", "oczekiwano obiektu JSON"},
        {R"({"controls": []})", "brak pola \"version\""},
        {R"({"version": [], "controls": []})", "pole \"version\" musi byc tekstem albo liczba"},
        {R"({"version": "1"})", "brak listy \"controls\""},
        {R"({"version": "1", "controls": [1]})", "kontrola 1: oczekiwano obiektu JSON"},
        {R"({"version": "1", "controls": [{"gml_class": "A", "parameter": {"typ": "a", "sql": ""}}]})",
         "kontrola 1: brak pola \"id\""},
        {R"({"version": "1", "controls": [{"id": 5, "gml_class": "A", "parameter": {"typ": "a", "sql": ""}}]})",
         "kontrola 1: pole \"id\" musi byc tekstem"},
        {R"({"version": "1", "controls": [{"id": "a", "gml_class": "A"}]})",
         "kontrola 1: brak obiektu \"parameter\""},
        {R"({"version": "1", "controls": [{"id": "a", "gml_class": "A", "parameter": {"typ": "a"}}]})",
         "kontrola 1: brak pola \"sql\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto path = write("zly.json", c.text);
        try {
            parse_template(path);
            // This records a failure without throwing, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const ValueError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Niepoprawny szablon kontroli " + path + ": " + c.reason);
        }
    }
    EXPECT_THROW(parse_template((m_dir / "brak.json").string()), FileNotFoundError);
}

} // namespace
} // namespace kal::host::rulebook_loader
