#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "host/schema_gate/schema_gate.hpp"

namespace sg = kal::host::schema_gate;

TEST(parse, parse_gml_keeps_source_lines_and_names_bad_files) {
    const auto dir = std::filesystem::path(::testing::TempDir()) / "schema_gate_parse";
    std::filesystem::create_directories(dir);
    const auto good = (dir / "good.gml").string();
    std::ofstream(good) << "<?xml version=\"1.0\"?>\n<r>\n  <a/>\n  <!DOCTYPE x>\n</r>";
    EXPECT_THROW(sg::parse_gml(good), kal::XmlSyntaxError);
    std::ofstream(good) << "<?xml version=\"1.0\"?>\n<r>\n  <a/>\n</r>";
    const auto root = sg::parse_gml(good);
    ASSERT_EQ(root.element_children().size(), 1u);
    EXPECT_EQ(root.element_children().front().line(), 3);

    const auto entity = (dir / "entity.gml").string();
    std::ofstream(entity) << "<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><r>&e;</r>";
    EXPECT_EQ(sg::parse_gml(entity).full_text(), "");

    EXPECT_THROW(sg::parse_gml((dir / "missing.gml").string()), kal::FileNotFoundError);
    std::filesystem::remove_all(dir);
}
