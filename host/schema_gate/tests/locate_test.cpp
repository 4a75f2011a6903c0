/*
 * Checks how a schema folder is searched, first on small trees built in a temporary folder and
 * then on the project's own schemas. The fixture gives each test an empty root, in which the tests
 * create files and compare the paths that locate_schemas and schema_file return. The last test
 * works without the fixture and carries the same folder layout through to a real schema check and
 * a schema choice.
 */
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/schema_gate/schema_gate.hpp"

namespace kal::host::schema_gate {
namespace {

namespace stdfs = std::filesystem;

const std::string k_schemas = KAL_SCHEMAS_DIR;
const std::string k_samples = KAL_SAMPLES_DIR;

// The folder carries the running test's name, so tests of this fixture do not meet in one place.
// It is emptied before use as well as afterwards, because a run that was broken off may have left
// files behind that would change what is found.
class LocateSchemas : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = stdfs::path(::testing::TempDir()) /
                 ("schema_locate_" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        stdfs::remove_all(m_root);
        stdfs::create_directories(m_root);
    }
    void TearDown() override { stdfs::remove_all(m_root); }

    // The parent folders come first, since an ofstream does not create them. The temporary stream
    // closes at the end of its statement, so the file is complete when the search runs. Its
    // content is the same for schemas and catalogs: the cases differ by file names alone.
    void touch(const std::string& relative) {
        const stdfs::path path = m_root / relative;
        stdfs::create_directories(path.parent_path());
        std::ofstream(path) << "<schema/>";
    }
    std::string at(const std::string& relative) const { return (m_root / relative).string(); }

    stdfs::path m_root;
};

TEST_F(LocateSchemas, FindsTheRegistersDirectlyOrUnderRegistersWithTheCatalogBeside) {
    struct Case {
        const char* what;
        std::vector<std::string> files;
        // Relative to the root: the empty text means the root itself, nullopt that no register
        // schema is to be found.
        std::optional<std::string> registers;
        std::optional<std::string> catalog;
    };
    const Case cases[] = {
        {"registers directly, no catalog", {"EGIB.XSD"}, "", std::nullopt},
        {"one register schema is enough", {"GESUT.XSD"}, "", std::nullopt},
        {"registers directly, ogc/catalog.xml",
         {"BDOT500.XSD", "ogc/catalog.xml"},
         "",
         "ogc/catalog.xml"},
        {"registers directly, catalog.xml", {"EGIB.XSD", "catalog.xml"}, "", "catalog.xml"},
        {"ogc/catalog.xml before catalog.xml",
         {"EGIB.XSD", "catalog.xml", "ogc/catalog.xml"},
         "",
         "ogc/catalog.xml"},
        {"under registers/, catalog beside them",
         {"registers/EGIB.XSD", "ogc/catalog.xml"},
         "registers",
         "ogc/catalog.xml"},
        {"the folder itself before registers/",
         {"EGIB.XSD", "registers/EGIB.XSD"},
         "",
         std::nullopt},
        {"no register schema", {"inny.xsd", "ogc/catalog.xml"}, std::nullopt, std::nullopt},
        {"a schema two levels down is not found",
         {"a/registers/EGIB.XSD"},
         std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share one fixture folder, so it is emptied for each; otherwise an EGIB.XSD of
        // an earlier row would satisfy the "no register schema" row.
        stdfs::remove_all(m_root);
        stdfs::create_directories(m_root);
        for (const auto& file : c.files) {
            touch(file);
        }
        const auto found = locate_schemas(m_root.string());
        // Stops the test on a mismatch, so past the next check both found and c.registers hold a
        // value and may be dereferenced.
        ASSERT_EQ(found.has_value(), c.registers.has_value());
        if (!found) {
            continue;
        }
        // An empty expectation is compared with m_root itself, because m_root / "" would end in a
        // separator and be a different path.
        EXPECT_EQ(stdfs::path(found->registers),
                  c.registers->empty() ? m_root : m_root / *c.registers);
        EXPECT_EQ(found->catalog,
                  c.catalog ? std::optional<std::string>(at(*c.catalog)) : std::nullopt);
    }
}

// Here the caller names the registers folder itself, so the catalog has to be found from its
// parent.
TEST_F(LocateSchemas, TheCatalogBesideARegistersFolderGivenDirectly) {
    touch("registers/EGIB.XSD");
    touch("ogc/catalog.xml");
    const auto found = locate_schemas(at("registers"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->registers, at("registers"));
    EXPECT_EQ(found->catalog, at("ogc/catalog.xml"));
}

TEST_F(LocateSchemas, TheProjectsSchemaFolder) {
    const auto found = locate_schemas(k_schemas);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->registers, (stdfs::path(k_schemas) / "registers").string());
    EXPECT_EQ(found->catalog, (stdfs::path(k_schemas) / "ogc" / "catalog.xml").string());
}

// The order of the two touch calls matters: the first query sees the file only under registers/,
// the second sees both and must prefer the direct one.
TEST_F(LocateSchemas, SchemaFileLooksUnderRegistersOnlyWhenTheFolderLacksTheFile) {
    touch("registers/EGIB.XSD");
    EXPECT_EQ(schema_file(m_root.string(), "EGIB.XSD"), at("registers/EGIB.XSD"));
    touch("EGIB.XSD");
    EXPECT_EQ(schema_file(m_root.string(), "EGIB.XSD"), at("EGIB.XSD"));
    // Missing everywhere: the direct name, so that the error names it.
    EXPECT_EQ(schema_file(m_root.string(), "GESUT.XSD"), at("GESUT.XSD"));
}

TEST(SchemaGateFolder, ChecksAgainstTheRegistersUnderAFolderThatHoldsThemInRegisters) {
    const auto module = make_module(k_schemas, {k_schemas + "/ogc/catalog.xml"});
    const XsdResult egib = module->validate_xsd(k_samples + "/dane-EGiB.gml", "EGIB", std::nullopt);
    EXPECT_TRUE(egib.valid);
    EXPECT_TRUE(egib.errors.empty());
    // The same folder as an explicit schema path.
    const XsdResult chosen = module->validate_xsd(k_samples + "/dane-EGiB.gml", "EGIB", k_schemas);
    EXPECT_TRUE(chosen.valid);
    // The free function is called with the module's settings; with no schema path given, it must
    // complete the default folder with registers/ just as the check did.
    const auto selection =
        resolve_schema_selection(*module, module->parse_gml(k_samples + "/dane-EGiB.gml"), "EGIB");
    ASSERT_TRUE(selection);
    EXPECT_EQ(selection->path, k_schemas + "/registers/EGIB.XSD");
}

} // namespace
} // namespace kal::host::schema_gate
