// The base GML source question read against files that fail or hold every
// register early: what a whole read of the file would give.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sys/fs.hpp"
#include "host/building_sheet_choices/building_sheet_choices.hpp"
#include "host/identifier_realms/identifier_realms.hpp"
#include "host/issued_extracts/issued_extracts.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"
#include "operat/ledger_schema_outline/answer_sources.hpp"
#include "operat/ledger_schema_outline/ledger_schema_outline.hpp"
#include "operat/ledger_schema_outline/source_decision.hpp"
#include "operat/ledger_schema_outline/source_scan.hpp"

namespace kal::operat::ledger_schema_outline {
namespace {

namespace lco = kal::operat::ledger_change_outline;
namespace fs = std::filesystem;

class SourceRegistersTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& registry = kal::plugin::Registry::instance();
        registry.reset_for_tests();
        kal::host::sheet_items::register_standin();
        kal::host::building_sheet_choices::register_standin();
        kal::host::identifier_realms::register_standin();
        kal::host::issued_extracts::register_standin();
        lco::unload_for_tests();
        unload_for_tests();
        load();
        // The process id keeps two runs at the same time in separate folders, and remove_all
        // clears what an earlier run with the same id left.
        m_dir = fs::temp_directory_path() / ("kal_source_registers_" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        // The test's reader captures locals of the test body by reference, so it must not stay
        // installed after the body ends, even when the body stops early.
        detail::set_block_reader_for_tests({});
        fs::remove_all(m_dir);
        unload_for_tests();
        lco::unload_for_tests();
    }

    std::string write(const std::string& name, const std::string& content) const {
        const fs::path path = m_dir / name;
        kal::fs::write_file_bytes(path, content);
        return path.string();
    }

    fs::path m_dir;
};

TEST_F(SourceRegistersTest, a_read_failing_after_every_register_is_found_still_holds_none) {
    // The first block already names all three registers; the disk fails on
    // the next one, as a whole read of the file would.
    const std::string first = "<egb:EGB_Dzialka/><ot:OT_Budowla/><ges:GES_X/>";
    const std::string path = write("a.gml", first + std::string(64, ' '));
    int handed = 0;
    detail::set_block_reader_for_tests(
        [&](const std::string& file, const std::function<bool(std::string_view)>& consume) {
            ++handed;
            // A false from consume ends the read without an error. A scan that stopped once it had
            // all three registers would therefore never meet the throw below.
            if (!consume(first)) {
                return;
            }
            throw kal::OsError("Nie mozna odczytac pliku: " + file);
        });
    EXPECT_EQ(bazy_w_gml(path), std::vector<std::string>{});
    EXPECT_EQ(handed, 1);
    // If the failed read were stored, the second question would get the empty list again.
    EXPECT_EQ(detail::bazy_cache_size(), 0u);
    detail::set_block_reader_for_tests({});
    EXPECT_EQ(bazy_w_gml(path), (std::vector<std::string>{"EGIB", "BDOT500", "GESUT"}));
    EXPECT_EQ(detail::bazy_cache_size(), 1u);
}

} // namespace
} // namespace kal::operat::ledger_schema_outline
