#pragma once

// A project database in a temporary folder with the hosts the document
// store calls, and helpers that seed projects and documents.

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/sys/fs.hpp"
#include "dossier_core/store/store.hpp"
#include "dossier_core/tests/host_fixture.hpp"
#include "host/config/config.hpp"
#include "host/database/database.hpp"
#include "host/input_fingerprints/input_fingerprints.hpp"
#include "host/storage/storage.hpp"

namespace store_fixture {

namespace stdfs = std::filesystem;
namespace db = kal::host::database;
using kal::Value;

/// The folder of the test's files under the test temporary folder.
inline stdfs::path test_folder() {
    const char* tmp = std::getenv("TMPDIR");
    const stdfs::path base = tmp != nullptr ? stdfs::path(tmp) : stdfs::temp_directory_path();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("store_") + info->test_suite_name() + "_" + info->name();
    for (char& c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    return base / name;
}

/// Makes every file and folder under `root` writable again (a test may leave one read-only).
inline void make_writable(const stdfs::path& root) {
    std::error_code error;
    if (!stdfs::exists(stdfs::symlink_status(root, error))) {
        return;
    }
    stdfs::permissions(root, stdfs::perms::owner_all, stdfs::perm_options::add, error);
    for (auto it = stdfs::recursive_directory_iterator(root, error);
         !error && it != stdfs::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_symlink()) {
            stdfs::permissions(it->path(), stdfs::perms::owner_all, stdfs::perm_options::add,
                               error);
        }
    }
}

/// Changes the working directory for its lifetime.
class ScopedWorkingDirectory {
public:
    explicit ScopedWorkingDirectory(const stdfs::path& folder) : m_previous(stdfs::current_path()) {
        stdfs::current_path(folder);
    }
    ~ScopedWorkingDirectory() {
        std::error_code error;
        stdfs::current_path(m_previous, error);
    }
    ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
    ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;
    ScopedWorkingDirectory(ScopedWorkingDirectory&&) = delete;
    ScopedWorkingDirectory& operator=(ScopedWorkingDirectory&&) = delete;

private:
    stdfs::path m_previous;
};

/// Every stand-in registered, a database and a projects root in the test's
/// folder, and the module loaded.
class StoreTest : public host_fixture::Hosts {
protected:
    void SetUp() override {
        host_fixture::Hosts::SetUp();
        m_root = test_folder();
        make_writable(m_root);
        stdfs::remove_all(m_root);
        stdfs::create_directories(m_root / "projekty");
        db::create_project_database((m_root / "projekt.sqlite").string());
        m_database = db::register_standin((m_root / "projekt.sqlite").string());
        m_storage = kal::host::storage::register_standin();
        m_fingerprints = kal::host::input_fingerprints::register_standin();
        configure(false);
        kal::dossier_core::load();
    }
    void TearDown() override {
        host_fixture::Hosts::TearDown();
        make_writable(m_root);
        std::error_code error;
        stdfs::remove_all(m_root, error);
    }

    /// The configuration: the projects root of the test and the cloud flag.
    void configure(bool cloud) {
        kal::host::config::Settings settings;
        settings.projekty_path = m_root / "projekty";
        settings.cloud_mode = cloud;
        kal::host::config::register_standin(settings);
    }

    std::shared_ptr<db::Engine> engine() const { return m_database->engine; }

    std::int64_t add_project(const Value& folder_path) {
        db::DbSession session(engine());
        auto projekt = std::make_shared<db::Projekt>();
        projekt->set("folder_path", folder_path);
        session.add(projekt);
        session.commit();
        return *projekt->id();
    }

    /// A project whose folder (created) is `name` under the test's folder.
    std::int64_t add_project_with_folder(const std::string& name = "P1") {
        m_folder = m_root / name;
        stdfs::create_directories(m_folder);
        return add_project(Value(m_folder.string()));
    }

    std::int64_t add_document(std::int64_t projekt_id,
                              const std::map<std::string, Value>& columns) {
        db::DbSession session(engine());
        auto dokument = std::make_shared<db::OperatDokument>();
        dokument->set("projekt_id", Value(projekt_id));
        for (const auto& [name, value] : columns) {
            dokument->set(name, value);
        }
        session.add(dokument);
        session.commit();
        return *dokument->id();
    }

    /// The document row as stored, every column loaded.
    std::shared_ptr<db::OperatDokument> stored(std::int64_t id) {
        db::DbSession session(engine());
        auto row = session.query<db::OperatDokument>().filter(db::col("id") == Value(id)).first();
        session.expunge_all();
        return row;
    }

    stdfs::path m_root;
    stdfs::path m_folder;
    std::shared_ptr<db::Api> m_database;
    std::shared_ptr<kal::host::storage::Api> m_storage;
    std::shared_ptr<kal::host::input_fingerprints::Api> m_fingerprints;
};

inline std::string read(const stdfs::path& path) { return kal::fs::read_file_bytes(path); }

inline void write(const stdfs::path& path, const std::string& bytes) {
    stdfs::create_directories(path.parent_path());
    kal::fs::write_file_bytes(path, bytes);
}

} // namespace store_fixture
