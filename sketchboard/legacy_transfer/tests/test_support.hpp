#pragma once

// Fixtures shared by the legacy_transfer tests: parsing inline XML, cutting a
// feature out of a bundled register sample, a scratch folder, and the
// register schema service pointed at a folder of choice.

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/core/plugin.hpp"
#include "common/xml/xml.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "host/schema_gate/schema_gate.hpp"
#include "sketchboard/legacy_transfer/detail/internal.hpp"

namespace kal::sketchboard::legacy_transfer::testing {

inline xml::Element parse_root(std::string_view text) {
    return xml::parse(text, host::guarded_markup::safe_xml_parser()).root();
}

inline std::string registers_dir() { return std::string(KAL_SCHEMAS_DIR) + "/registers"; }

/// The feature with that gml:id, cut out of a sample file and parsed on its
/// own, as the export keeps the source XML of an object.
inline xml::Element sample_feature(const std::string& file_name, const std::string& gml_id) {
    const std::string path = std::string(KAL_SAMPLES_DIR) + "/" + file_name;
    const xml::Element root = xml::parse_file(path, host::guarded_markup::safe_xml_parser()).root();
    for (const auto& node : root.iter()) {
        if (node.get(GML_ID) == gml_id) {
            return parse_root(xml::serialize_element(node, false));
        }
    }
    ADD_FAILURE() << "no feature " << gml_id << " in " << file_name;
    return parse_root("<missing/>");
}

/// A fresh folder below the test's temporary folder, removed at the end.
class ScratchDir {
public:
    ScratchDir() {
        static std::atomic<int> counter{0};
        m_path =
            std::filesystem::temp_directory_path() /
            ("legacy_transfer_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::create_directories(m_path);
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ScratchDir(ScratchDir&&) = delete;
    ScratchDir& operator=(ScratchDir&&) = delete;

    std::string path() const { return m_path.string(); }

    void write(const std::string& name, std::string_view content) const {
        std::ofstream out(m_path / name, std::ios::binary | std::ios::trunc);
        out << content;
    }

private:
    std::filesystem::path m_path;
};

/// Every test starts with empty schema caches and the schema service
/// pointed at the bundled register schemas.
class LegacyTransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        detail::module_state().reset_for_tests();
        m_gate = host::schema_gate::register_standin(registers_dir());
    }
    void TearDown() override {
        plugin::Registry::instance().remove(host::schema_gate::MODULE_NAME);
        detail::module_state().reset_for_tests();
    }

    std::shared_ptr<host::schema_gate::Module> m_gate;
};

} // namespace kal::sketchboard::legacy_transfer::testing
