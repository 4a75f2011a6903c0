/*
 * Builds the state each test runs in and takes it down again, so that a cached grid, control
 * points and the model registration do not pass from one test to the next. SetUp points the module
 * at a temporary folder without data files before it clears the cached state. A test then adds
 * files through the use_ and write_ helpers, and the code under test finds them by the environment
 * variable or the module folder. As a loaded result is kept, files have to be in place before the
 * first lookup, or reset_for_tests has to run again.
 */
#pragma once

// Test helpers of grid_shift_tuning: a fresh process-wide state per test, the
// correction model stand-in, a temporary data folder, captured warnings and
// synthetic shift grid files.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/log.hpp"
#include "common/core/plugin.hpp"
#include "common/sys/env.hpp"
#include "common/sys/fs.hpp"
#include "host/old_datum_model/old_datum_model.hpp"
#include "sketchboard/grid_shift_tuning/detail/internal.hpp"
#include "sketchboard/grid_shift_tuning/grid_shift_tuning.hpp"

namespace kal::sketchboard::grid_shift_tuning::testing {

namespace stdfs = std::filesystem;
using Record = std::array<std::int32_t, 8>;

struct Node {
    int row;
    int col;
    Record record;
};

// Packs the eight fields low byte first into 32 bytes, whatever the byte order of the host. The
// cast to unsigned turns negative fields into two's complement, so -4 becomes FC FF FF FF.
inline std::string encode(const Record& record) {
    std::string bytes(32, '\0');
    for (std::size_t i = 0; i < 8; ++i) {
        const auto u = static_cast<std::uint32_t>(record[i]);
        for (std::size_t b = 0; b < 4; ++b) {
            bytes[i * 4 + b] = static_cast<char>((u >> (8 * b)) & 0xFF);
        }
    }
    return bytes;
}

/// A grid file of exactly the right size, zeros except the given nodes,
/// written sparsely.
inline void write_sparse_grid(const stdfs::path& path, const std::vector<Node>& nodes,
                              std::int64_t size = detail::GRID_SIZE) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // Gives the file its full length at once; the parts not written afterwards read back as zeros,
    // so only the listed nodes need a write.
    ASSERT_EQ(::ftruncate(fd, size), 0);
    for (const auto& node : nodes) {
        const std::string bytes = encode(node.record);
        // Nodes are stored row by row, 32 bytes each, so node (0, 1) starts at byte 32. The cast
        // comes before the multiplication so that the offset is computed in off_t.
        const off_t offset = (static_cast<off_t>(node.row) * detail::GRID_COLS + node.col) * 32;
        ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), 32);
    }
    ::close(fd);
}

/// A grid file whose every node holds the same record.
inline void write_constant_grid(const stdfs::path& path, const Record& record) {
    const std::string one = encode(record);
    std::string all;
    all.reserve(static_cast<std::size_t>(detail::GRID_SIZE));
    for (std::int64_t i = 0; i < detail::GRID_RECORD_COUNT; ++i) {
        all += one;
    }
    kal::fs::write_file_bytes(path, all);
}

class GridShiftTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (stdfs::temp_directory_path() / "gst-XXXXXX").string();
        // mkdtemp replaces the X characters in the string itself, so m_tmp can only be taken from
        // it afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_tmp = pattern;
        stdfs::create_directories(m_tmp / "module" / "data");
        kal::fs::set_module_dir(MODULE_NAME, m_tmp / "module");
        m_env.unset(detail::GRID_ENV_VAR);
        m_env.unset(LOCAL_ADJUSTMENT_ENV);
        model = kal::host::old_datum_model::register_standin();
        reset_for_tests();
        m_previous = kal::log::set_handler(
            [this](const std::string& name, kal::log::Level level, const std::string& message) {
                if (name == MODULE_NAME && level == kal::log::Level::Warning) {
                    warnings.push_back(message);
                }
            });
    }

    void TearDown() override {
        // The handler set in SetUp captures this, so it has to go before the fixture is destroyed.
        kal::log::set_handler(m_previous);
        reset_for_tests();
        kal::plugin::Registry::instance().remove(kal::host::old_datum_model::MODULE_NAME);
        kal::fs::clear_module_dir(MODULE_NAME);
        std::error_code ec;
        stdfs::remove_all(m_tmp, ec);
    }

    const stdfs::path& tmp() const { return m_tmp; }
    stdfs::path data_dir() const { return m_tmp / "module" / "data"; }
    void set_env(const std::string& name, const std::string& value) { m_env.set(name, value); }

    /// Writes a grid into the temporary folder and names it by the variable.
    stdfs::path use_sparse_grid(const std::vector<Node>& nodes) {
        const auto path = m_tmp / detail::GRID_FILE_NAME;
        write_sparse_grid(path, nodes);
        set_env(detail::GRID_ENV_VAR, path.string());
        return path;
    }
    stdfs::path use_constant_grid(const Record& record) {
        const auto path = m_tmp / detail::GRID_FILE_NAME;
        write_constant_grid(path, record);
        set_env(detail::GRID_ENV_VAR, path.string());
        return path;
    }

    void write_csv(const std::string& text) {
        std::ofstream out(data_dir() / detail::LOCAL_ADJUSTMENT_CSV_NAME, std::ios::binary);
        out << text;
    }

    std::shared_ptr<kal::host::old_datum_model::Api> model;
    std::vector<std::string> warnings;

private:
    stdfs::path m_tmp;
    kal::env::ScopedEnv m_env;
    kal::log::Handler m_previous;
};

} // namespace kal::sketchboard::grid_shift_tuning::testing
