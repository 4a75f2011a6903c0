/*
 * Checks the metadata that dolacz returns against a real project database and real files in a
 * temporary folder. Each test gets its own folder, config and database from the fixture, adds a
 * project row and then calls dolacz with its id. Teardown unregisters the database module and
 * deletes the folder.
 */
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sys/fs.hpp"
#include "host/config/config.hpp"
#include "host/database/database.hpp"
#include "host/input_links/input_links.hpp"

namespace kal::host::input_links {
namespace {

namespace stdfs = std::filesystem;

// SHA-256 of "abc" (FIPS 180-2, appendix B.1).
constexpr const char* kAbcDigest =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

class InputLinks : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        const stdfs::path base = tmp != nullptr ? stdfs::path(tmp) : stdfs::temp_directory_path();
        // The test's name is part of the path, so tests of this fixture do not share files.
        m_root =
            base / ("input_links_" +
                    std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an interrupted run may have left; a folder that does not exist is no error
        // here.
        stdfs::remove_all(m_root);
        stdfs::create_directories(m_root / "projekty");
        config::Settings settings;
        settings.projekty_path = m_root / "projekty";
        config::register_standin(settings);
        // The database file is created before the module that opens it is registered.
        database::create_project_database((m_root / "p.sqlite").string());
        m_database = database::register_standin((m_root / "p.sqlite").string());
    }
    void TearDown() override {
        plugin::Registry::instance().remove(database::MODULE_NAME);
        stdfs::remove_all(m_root);
    }

    // Stores a project with the two source columns as given, null allowed, and returns the id,
    // which is read after the commit.
    std::int64_t add_project(const Value& stan_nowy, const Value& przed_podzialem) {
        database::DbSession session(m_database->engine);
        auto projekt = std::make_shared<database::Projekt>();
        projekt->set("gml_stan_nowy_path", stan_nowy);
        projekt->set("gml_przed_podzialem_path", przed_podzialem);
        session.add(projekt);
        session.commit();
        return *projekt->id();
    }

    stdfs::path m_root;
    std::shared_ptr<database::Api> m_database;
};

TEST_F(InputLinks, ExistingSourcesAreNamedWithTheirDigestsAndOtherKeysStay) {
    fs::write_file_bytes(m_root / "projekty" / "nowy.gml", "abc");
    // One column holds a relative name that exists under the projects root, the other an absolute
    // path to a file that was never written, so exactly one source is expected.
    const std::int64_t id = add_project(Value("nowy.gml"), Value((m_root / "brak.gml").string()));
    Value meta = Value::map();
    meta.set("kategoria", Value(3));
    // An earlier value under the key, here not even a list, must be replaced and not extended.
    meta.set(SOURCES_KEY, Value("stare"));
    const Value out = dolacz(meta, Value(id), Value("sprawozdanie"));
    EXPECT_EQ(out.get_or("kategoria"), Value(3));
    const Value sources = out.get_or(SOURCES_KEY);
    ASSERT_TRUE(sources.is_list());
    ASSERT_EQ(sources.size(), 1U);
    EXPECT_EQ(sources[0].get_or("kolumna"), Value("gml_stan_nowy_path"));
    EXPECT_EQ(sources[0].get_or("sciezka"), Value((m_root / "projekty" / "nowy.gml").string()));
    EXPECT_EQ(sources[0].get_or("sha256"), Value(kAbcDigest));
    // A null metadata becomes a map with the sources.
    EXPECT_TRUE(dolacz(Value(), Value(id), Value("x")).get_or(SOURCES_KEY).is_list());
}

TEST_F(InputLinks, WithoutSourcesOrProjectTheMetadataComesBackAsPassed) {
    // A null column and an empty one both count as naming no file.
    const std::int64_t id = add_project(Value(), Value(""));
    Value meta = Value::map();
    meta.set("a", Value(1));
    EXPECT_EQ(dolacz(meta, Value(id), Value("x")), meta);
    EXPECT_TRUE(dolacz(Value(), Value(id), Value("x")).is_none());
    // Only one project was added, so id + 100 matches no row.
    EXPECT_TRUE(dolacz(Value(), Value(id + 100), Value("x")).is_none());
    // The text "1" is refused although it looks like a number; ids are not converted.
    EXPECT_THROW(dolacz(meta, Value("1"), Value("x")), TypeError);
    // Comes last because the calls above need the module.
    plugin::Registry::instance().remove(database::MODULE_NAME);
    EXPECT_THROW(dolacz(meta, Value(id), Value("x")), ImportError);
}

} // namespace
} // namespace kal::host::input_links
