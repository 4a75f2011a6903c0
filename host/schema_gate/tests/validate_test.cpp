#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/py.hpp"
#include "host/schema_gate/schema_gate.hpp"

namespace kal::host::schema_gate {
namespace {

const std::string k_registers = std::string(KAL_SHARED_DIR) + "/schemas/registers";
const std::string k_catalog = std::string(KAL_SHARED_DIR) + "/schemas/ogc/catalog.xml";
const std::string k_samples = std::string(KAL_SHARED_DIR) + "/samples";

class validate : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = std::filesystem::path(::testing::TempDir()) /
                ("schema_gate_validate_" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                 std::to_string(::getpid()));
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
        const auto result = m_module->validate_xsd_function()(k_samples + "/" + c.file, c.type,
                                                              std::nullopt);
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

TEST_F(validate, the_wrong_register_schema_reports_the_foreign_root_features) {
    const auto result = validate_xsd(*m_module, k_samples + "/dane-EGiB.gml", "GESUT");
    EXPECT_FALSE(result.valid);
    ASSERT_FALSE(result.errors.empty());
    EXPECT_EQ(result.errors[0].as_str().rfind("[Linia ", 0), 0u);
}

TEST_F(validate, a_schema_path_overrides_the_folder_and_a_folder_there_takes_the_register_file) {
    const auto direct =
        validate_xsd(*m_module, k_samples + "/dane-BDOT500.gml", "BDOT500",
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
