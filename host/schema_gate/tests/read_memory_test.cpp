#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "host/schema_gate/schema_gate.hpp"

namespace kal::host::schema_gate {
namespace {

const std::string k_registers = std::string(KAL_SCHEMAS_DIR) + "/registers";
const std::string k_catalog = std::string(KAL_SCHEMAS_DIR) + "/ogc/catalog.xml";

TEST(read_memory, the_schema_check_of_a_file_just_read_validates_the_tree_held) {
    const auto dir =
        std::filesystem::path(::testing::TempDir()) / ("read_memory_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto path = (dir / "gesut.gml").string();
    std::filesystem::copy_file(std::string(KAL_SAMPLES_DIR) + "/dane-GESUT.gml", path,
                               std::filesystem::copy_options::overwrite_existing);
    const auto module = make_module(k_registers, {k_catalog});
    const auto& check = module->validate_xsd_function();

    std::optional<xml::Element> root = module->parse_gml(path);
    // Mend the two empty values in the tree only: the check sees the tree.
    for (const auto& node : root->iter()) {
        if (node.local_name() == "zrodlo" && node.text_or_empty().empty()) {
            node.set_text("O");
        } else if (node.local_name() == "status" && node.text_or_empty().empty()) {
            node.set_text("i");
        }
    }
    EXPECT_TRUE(check(path, "GESUT", std::nullopt).valid);
    // A file changed since it was read is read again.
    std::ofstream(path, std::ios::app) << "\n";
    EXPECT_EQ(check(path, "GESUT", std::nullopt).errors.size(), 2u);
    // So is a file whose tree nobody holds any more.
    root = module->parse_gml(path);
    root.reset();
    EXPECT_EQ(check(path, "GESUT", std::nullopt).errors.size(), 2u);
    // The free parse_gml leaves the module's memory alone.
    const auto other = parse_gml(path);
    EXPECT_EQ(check(path, "GESUT", std::nullopt).errors.size(), 2u);
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace kal::host::schema_gate
