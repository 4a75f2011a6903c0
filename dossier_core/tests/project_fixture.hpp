#pragma once

// A project database file seeded with projects and their parcels through
// the `database` stand-in, which the module is loaded over.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "common/value/value.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/tests/host_fixture.hpp"
#include "host/database/database.hpp"

namespace project_fixture {

/// Stores a project in the database of `engine`: its fields, and the maps
/// under "dzialki" as its Dzialka rows in that order.  Returns its id.
inline std::int64_t seed_project(const std::shared_ptr<kal::host::database::Engine>& engine,
                                 const kal::Value& fields) {
    namespace db = kal::host::database;
    db::DbSession session(engine);
    auto projekt = std::make_shared<db::Projekt>();
    for (const std::string& field : fields.keys()) {
        if (field != "dzialki") {
            projekt->set(field, fields[field]);
        }
    }
    session.add(projekt);
    session.flush();
    const std::int64_t id = *projekt->id();
    for (const kal::Value& parcel : fields.get_or("dzialki", kal::Value::list()).elements()) {
        auto dzialka = std::make_shared<db::Dzialka>();
        dzialka->set("projekt_id", kal::Value(id));
        for (const std::string& field : parcel.keys()) {
            dzialka->set(field, parcel[field]);
        }
        session.add(dzialka);
    }
    session.commit();
    return id;
}

/// Every stand-in registered, `database` over a fresh file named after the
/// running test, and the module loaded; the file goes with the object.
class SeededDatabase {
public:
    SeededDatabase() {
        const char* tmp = std::getenv("TMPDIR");
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "_" + test->name();
        for (char& c : name) {
            if (c == '/') {
                c = '_';
            }
        }
        m_path =
            (tmp != nullptr ? std::filesystem::path(tmp) : std::filesystem::temp_directory_path()) /
            ("seeded_" + name + ".sqlite");
        host_fixture::remove_database(m_path);
        host_fixture::register_standard_hosts();
        kal::host::database::create_project_database(m_path.string());
        kal::host::database::register_standin(m_path.string());
        kal::dossier_core::unload_for_tests();
        kal::dossier_core::load();
    }
    ~SeededDatabase() {
        kal::dossier_core::unload_for_tests();
        host_fixture::remove_database(m_path);
    }
    SeededDatabase(const SeededDatabase&) = delete;
    SeededDatabase& operator=(const SeededDatabase&) = delete;
    SeededDatabase(SeededDatabase&&) = delete;
    SeededDatabase& operator=(SeededDatabase&&) = delete;

    /// Stores a project: its fields, and the maps under "dzialki" as its
    /// Dzialka rows in that order.  Returns its id.
    std::int64_t add_project(const kal::Value& fields) const {
        return seed_project(engine(), fields);
    }

    /// The engine the module's sessions open.
    const std::shared_ptr<kal::host::database::Engine>& engine() const {
        return kal::dossier_core::detail::bound().database->engine;
    }

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace project_fixture
