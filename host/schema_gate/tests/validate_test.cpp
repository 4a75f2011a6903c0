#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/py.hpp"
#include "common/xml/xml.hpp"
#include "host/schema_gate/schema_gate.hpp"

namespace kal::host::schema_gate {
namespace {

const std::string k_registers = std::string(KAL_SCHEMAS_DIR) + "/registers";
const std::string k_catalog = std::string(KAL_SCHEMAS_DIR) + "/ogc/catalog.xml";
const std::string k_samples = std::string(KAL_SAMPLES_DIR);

std::string read_sample(const std::string& name) {
    std::ifstream in(k_samples + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// A sample cut into the text up to the end of the root's start tag, and
/// its members: every gml:featureMember block, as written.
struct SamplePieces {
    std::string head;
    std::string members;
};

SamplePieces cut(const std::string& text) {
    const auto root = text.find("<gml:FeatureCollection");
    const auto head_end = text.find('>', root) + 1;
    const auto first = text.find("<gml:featureMember>");
    const std::string close = "</gml:featureMember>";
    const auto last = text.rfind(close) + close.size();
    return {text.substr(0, head_end), text.substr(first, last - first)};
}

/// The members with their gml:featureMember tags blanked out, each line kept:
/// the features alone, for one gml:featureMembers wrapper.
std::string unwrapped(std::string members) {
    for (const std::string tag : {"<gml:featureMember>", "</gml:featureMember>"}) {
        for (auto at = members.find(tag); at != std::string::npos; at = members.find(tag, at)) {
            members.replace(at, tag.size(), std::string(tag.size(), ' '));
        }
    }
    return members;
}

/// The features of the EGiB, GESUT and BDOT500 samples, in that order, each
/// in its own gml:featureMember, under the GESUT sample's root.
std::string samples_in_one_file() {
    const auto egib = cut(read_sample("dane-EGiB.gml"));
    const auto gesut = cut(read_sample("dane-GESUT.gml"));
    const auto bdot = cut(read_sample("dane-BDOT500.gml"));
    return gesut.head + "\n" + egib.members + "\n" + gesut.members + "\n" + bdot.members +
           "\n</gml:FeatureCollection>\n";
}

/// The 1-based line at which `needle` first stands in `text`.
long line_of(const std::string& text, const std::string& needle) {
    const auto at = text.find(needle);
    EXPECT_NE(at, std::string::npos) << needle;
    return 1 + static_cast<long>(
                   std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

class validate : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = std::filesystem::path(::testing::TempDir()) /
                ("schema_gate_validate_" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                 "_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        m_module = make_module(k_registers, {k_catalog});
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string write(const std::string& name, const std::string& text) const {
        const auto path = (m_dir / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::filesystem::path m_dir;
    std::shared_ptr<Module> m_module;
};

TEST_F(validate, register_samples_are_checked_against_their_register_schema) {
    struct Case {
        const char* file;
        const char* type;
        bool valid;
    };
    const Case cases[] = {
        {"dane-EGiB.gml", "EGIB", true},
        {"dane-BDOT500.gml", "BDOT500", true},
        {"dane-GESUT.gml", "GESUT", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto result =
            m_module->validate_xsd_function()(k_samples + "/" + c.file, c.type, std::nullopt);
        EXPECT_EQ(result.valid, c.valid);
        EXPECT_EQ(result.errors.empty(), c.valid);
    }
    // The GESUT sample has empty zrodlo and status values; each finding names
    // the source line of its element.
    const auto gesut = validate_xsd(*m_module, k_samples + "/dane-GESUT.gml", "GESUT");
    ASSERT_GE(gesut.errors.size(), 2u);
    const std::string first = gesut.errors[0].as_str();
    EXPECT_EQ(first.rfind("[Linia 19] Element '{geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0}"
                          "zrodlo': [facet 'enumeration']",
                          0),
              0u)
        << first;
    EXPECT_EQ(gesut.errors[1].as_str().rfind("[Linia 20] ", 0), 0u);
}

TEST_F(validate, a_file_of_several_registers_is_checked_by_the_features_of_the_register_asked_for) {
    // The GESUT sample's features between those of the EGiB and BDOT500
    // samples, once each in its own gml:featureMember and once all in one
    // gml:featureMembers.  Each sample alone: EGiB and BDOT500 valid, GESUT
    // with its two empty values.
    const auto egib = cut(read_sample("dane-EGiB.gml"));
    const auto gesut = cut(read_sample("dane-GESUT.gml"));
    const auto bdot = cut(read_sample("dane-BDOT500.gml"));
    const std::string wrapped = samples_in_one_file();
    const std::string one_wrapper = gesut.head + "\n<gml:featureMembers>\n" +
                                    unwrapped(egib.members) + "\n" + unwrapped(gesut.members) +
                                    "\n" + unwrapped(bdot.members) +
                                    "\n</gml:featureMembers>\n</gml:FeatureCollection>\n";
    for (const auto& [name, text] :
         {std::pair{"members.gml", wrapped}, std::pair{"one_wrapper.gml", one_wrapper}}) {
        SCOPED_TRACE(name);
        const auto path = write(name, text);
        for (const char* type : {"EGIB", "BDOT500"}) {
            SCOPED_TRACE(type);
            const auto result = validate_xsd(*m_module, path, type);
            EXPECT_TRUE(result.valid);
            EXPECT_TRUE(result.errors.empty())
                << result.errors.size() << " entries, first: " << result.errors[0].as_str();
        }
        // The GESUT defects, each once, on the lines where the file has them.
        const auto result = validate_xsd(*m_module, path, "GESUT");
        EXPECT_FALSE(result.valid);
        ASSERT_EQ(result.errors.size(), 2u) << result.errors[0].as_str();
        const long zrodlo = line_of(text, "<ges:zrodlo></ges:zrodlo>");
        const long status = line_of(text, "<ges:status></ges:status>");
        EXPECT_GT(zrodlo, 9000); // beyond the EGiB features
        EXPECT_EQ(result.errors[0].as_str().rfind(
                      "[Linia " + std::to_string(zrodlo) +
                          "] Element '{geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0}zrodlo'",
                      0),
                  0u)
            << result.errors[0].as_str();
        EXPECT_EQ(result.errors[1].as_str().rfind(
                      "[Linia " + std::to_string(status) +
                          "] Element '{geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0}status'",
                      0),
                  0u)
            << result.errors[1].as_str();
    }
    // A tree its caller holds from parse_gml is the tree the check would
    // reuse: the check leaves it whole.
    const auto path = write("held.gml", wrapped);
    const auto held = m_module->parse_gml(path);
    const auto members = held.element_children().size();
    const auto result = m_module->validate_xsd_function()(path, "GESUT", std::nullopt);
    EXPECT_EQ(result.errors.size(), 2u);
    EXPECT_EQ(held.element_children().size(), members);
    EXPECT_GT(members, 1000u);
}

TEST_F(validate, a_caller_that_holds_its_tree_alone_has_the_other_registers_left_out_of_that_tree) {
    // The three samples in one file: their geometries share gml:id values
    // ("ID-2" stands in the EGiB and in the GESUT features), which only a
    // check that sees both registers' features at once would call duplicates.
    const std::string text = samples_in_one_file();
    const auto path = write("held_alone.gml", text);
    const auto& check = m_module->validate_xsd_function();
    std::vector<std::vector<std::string>> fresh;
    for (const char* type : {"EGIB", "GESUT", "BDOT500"}) {
        std::vector<std::string> entries;
        for (const auto& entry : check(path, type, std::nullopt).errors) {
            entries.push_back(entry.as_str());
        }
        fresh.push_back(entries);
    }
    ASSERT_EQ(fresh[1].size(), 2u);

    const auto held = m_module->parse_gml(path);
    const std::string before = xml::serialize_element(held);
    {
        const HeldTreeCheck alone;
        // Each check, one after another on the same tree, finds what a check
        // of a reading of its own finds.
        std::size_t i = 0;
        for (const char* type : {"EGIB", "GESUT", "BDOT500", "EGIB"}) {
            SCOPED_TRACE(type);
            std::vector<std::string> entries;
            for (const auto& entry : check(path, type, std::nullopt).errors) {
                entries.push_back(entry.as_str());
            }
            EXPECT_EQ(entries, fresh[i++ % 3]);
        }
        EXPECT_EQ(xml::serialize_element(held), before);
        // The check reads the held tree itself: a value mended in the tree
        // only is seen.
        for (const auto& node : held.iter()) {
            if (node.local_name() == "zrodlo" && node.text_or_empty().empty()) {
                node.set_text("O");
            } else if (node.local_name() == "status" && node.text_or_empty().empty()) {
                node.set_text("i");
            }
        }
        EXPECT_TRUE(check(path, "GESUT", std::nullopt).valid);
    }
    EXPECT_FALSE(HeldTreeCheck::active());
    // Without the promise the check reads the file again.
    EXPECT_EQ(check(path, "GESUT", std::nullopt).errors.size(), 2u);
}

TEST_F(validate, a_file_that_declares_a_document_type_is_refused_as_the_reader_refuses_it) {
    // The EGiB sample with an internal subset whose entity stands in one value.
    std::string text = read_sample("dane-EGiB.gml");
    text.insert(text.find('\n') + 1, "<!DOCTYPE gml:FeatureCollection [<!ENTITY ozn \"124\">]>\n");
    const std::string value = "<egb:oznWMaterialeZrodlowym>124<";
    text.replace(text.find(value), value.size(), "<egb:oznWMaterialeZrodlowym>&ozn;<");
    const auto path = write("doctype.gml", text);
    for (const auto& run : {ValidateXsd([this](const std::string&file, const std::string&type,
                                               const std::optional<std::string>&schema) {
                                return validate_xsd(*m_module, file, type, schema);
                            }),
                            m_module->validate_xsd_function()}) {
        const auto result = run(path, "EGIB", std::nullopt);
        EXPECT_FALSE(result.valid);
        ASSERT_EQ(result.errors.size(), 1u);
        EXPECT_EQ(result.errors[0].as_str(), "[Linia 2] Plik GML zawiera deklaracje typu dokumentu "
                                             "(<!DOCTYPE>); KALVIRON nie wczytuje takich "
                                             "plikow ze wzgledow bezpieczenstwa");
    }
    EXPECT_THROW(m_module->parse_gml(path), XmlSyntaxError);
}

TEST_F(validate, the_wrong_register_schema_reports_the_foreign_root_features) {
    const auto result = validate_xsd(*m_module, k_samples + "/dane-EGiB.gml", "GESUT");
    EXPECT_FALSE(result.valid);
    ASSERT_FALSE(result.errors.empty());
    EXPECT_EQ(result.errors[0].as_str().rfind("[Linia ", 0), 0u);
    // No GESUT feature in the file: it is checked whole, every feature a finding.
    const auto text = read_sample("dane-EGiB.gml");
    std::size_t features = 0;
    for (auto at = text.find("<gml:featureMember>"); at != std::string::npos;
         at = text.find("<gml:featureMember>", at + 1)) {
        ++features;
    }
    EXPECT_GE(result.errors.size(), features);
    EXPECT_NE(
        result.errors[0].as_str().find("EGB_DzialkaEwidencyjna': This element is not expected"),
        std::string::npos)
        << result.errors[0].as_str();
}

TEST_F(validate, a_schema_path_overrides_the_folder_and_a_folder_there_takes_the_register_file) {
    const auto direct = validate_xsd(*m_module, k_samples + "/dane-BDOT500.gml", "BDOT500",
                                     k_registers + "/BDOT500.XSD");
    EXPECT_TRUE(direct.valid);
    m_module->DEFAULT_XSD_DIR = (m_dir / "nowhere").string();
    const auto folder =
        validate_xsd(*m_module, k_samples + "/dane-BDOT500.gml", "BDOT500", k_registers);
    EXPECT_TRUE(folder.valid);
    EXPECT_THROW(validate_xsd(*m_module, k_samples + "/dane-BDOT500.gml", "BDOT500"),
                 FileNotFoundError);
}

TEST_F(validate, a_remote_import_is_refused_instead_of_fetched) {
    const auto xsd = write("remote.xsd", R"(<?xml version="1.0"?>
<schema xmlns="http://www.w3.org/2001/XMLSchema" xmlns:rem="urn:remote" targetNamespace="urn:t">
  <import namespace="urn:remote" schemaLocation="http://example.invalid/remote.xsd"/>
  <element name="r" type="rem:T"/>
</schema>)");
    const auto gml = write("doc.xml", R"(<r xmlns="urn:t">x</r>)");
    EXPECT_THROW(
        {
            try {
                validate_xsd(*m_module, gml, "GESUT", xsd);
            } catch (const ValueError& error) {
                const std::string message = error.what();
                EXPECT_NE(message.find("Nie mozna wczytac schematu XSD"), std::string::npos);
                EXPECT_NE(message.find("network"), std::string::npos) << message;
                throw;
            }
        },
        ValueError);
}

TEST_F(validate, bad_input_is_reported_not_crashed_on) {
    const auto broken = write("broken.gml", "<a>\n<b>\n</a>");
    const auto result = validate_xsd(*m_module, broken, "GESUT");
    EXPECT_FALSE(result.valid);
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors[0].as_str().rfind("[Linia 3] ", 0), 0u) << result.errors[0].as_str();

    EXPECT_THROW(validate_xsd(*m_module, broken, "PRPOG"), ValueError);
    EXPECT_THROW(validate_xsd(*m_module, (m_dir / "missing.gml").string(), "GESUT"),
                 FileNotFoundError);
}

TEST_F(validate, a_module_without_the_check_fails_like_an_import_of_it) {
    m_module->validate_xsd = nullptr;
    EXPECT_THROW(m_module->validate_xsd_function(), ImportError);
}

} // namespace
} // namespace kal::host::schema_gate
