#pragma once

// Shared set-up of the export driver tests: every host stand-in an export
// binds (the schema service on the register schemas beside the project), a
// private folder per test, and small file helpers.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "host/arc_vertices/arc_vertices.hpp"
#include "host/graphic_annotations/graphic_annotations.hpp"
#include "host/height_links/height_links.hpp"
#include "host/landuse_areas/landuse_areas.hpp"
#include "host/owner_field_scrub/owner_field_scrub.hpp"
#include "host/scatter_set_rules/scatter_set_rules.hpp"
#include "host/schema_gate/schema_gate.hpp"
#include "sketchboard/schema_writer/exports.hpp"
#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"
#include "sketchboard/schema_writer/tests/test_support.hpp"

namespace schema_writer_test {

namespace sg = kal::host::schema_gate;
using GMLObjectPtr = swd::GMLObjectPtr;

inline const std::string& samples_dir() {
    static const std::string dir = KAL_SAMPLES_DIR;
    return dir;
}

inline const std::string& schemas_dir() {
    static const std::string dir = KAL_SCHEMAS_DIR;
    return dir;
}

/// One call of the schema service as a test saw it.
struct XsdCall {
    std::string path;
    std::string type;
};

class DriverTest : public SchemaWriterTest {
protected:
    void SetUp() override {
        SchemaWriterTest::SetUp();
        kal::host::landuse_areas::register_standin();
        kal::host::graphic_annotations::register_standin();
        kal::host::height_links::register_standin();
        kal::host::owner_field_scrub::register_standin();
        kal::host::scatter_set_rules::register_standin();
        kal::host::arc_vertices::register_standin();
        m_gate = sg::register_standin(schemas_dir() + "/registers",
                                      {schemas_dir() + "/ogc/catalog.xml"});
        swd::driver_hooks() = swd::DriverHooks{};
        // Unique per process: the same tests may run from several builds at once.
        std::string name =
            std::string("schema_writer_") +
            ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
            std::to_string(::getpid());
        std::replace(name.begin(), name.end(), '/', '_');
        m_dir = std::filesystem::path(::testing::TempDir()) / name;
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override {
        swd::driver_hooks() = swd::DriverHooks{};
        std::filesystem::remove_all(m_dir);
        SchemaWriterTest::TearDown();
    }

    /// Replaces the schema check by one that records its calls and answers
    /// with `answer` (valid when it gives no entries).
    std::shared_ptr<std::vector<XsdCall>>
    fake_schema_check(std::function<kal::ValueList(const std::string& type)> answer) {
        auto calls = std::make_shared<std::vector<XsdCall>>();
        m_gate->validate_xsd = [calls, answer](const std::string& path, const std::string& type,
                                               const std::optional<std::string>&) {
            calls->push_back({path, type});
            sg::XsdResult result;
            result.errors = answer(type);
            result.valid = result.errors.empty();
            return result;
        };
        return calls;
    }

    std::string path(const std::string& name) const { return (m_dir / name).string(); }

    std::string write(const std::string& name, const std::string& text) const {
        const auto target = m_dir / name;
        std::filesystem::create_directories(target.parent_path());
        std::ofstream(target, std::ios::binary) << text;
        return target.string();
    }

    /// Names in the test folder (or a folder below it), sorted.
    std::vector<std::string> listing(const std::string& folder = "") const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir / folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::shared_ptr<sg::Module> m_gate;
    std::filesystem::path m_dir;
};

inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline mode_t file_mode(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

/// The ordinary mode of a new file under the current umask.
inline mode_t ordinary_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

/// A record of the register with identity and change type.
inline std::shared_ptr<rf::GMLObject> record(std::string_view class_name, std::string change_type,
                                             std::string gml_id = "") {
    auto obj = rf::GMLObject::make(class_name);
    obj->change_type = std::move(change_type);
    obj->is_new = obj->change_type == "new";
    obj->gml_id = std::move(gml_id);
    return obj;
}

/// A raw passthrough record holding one feature text.
inline std::shared_ptr<rf::GMLObject> raw(rf::GMLNamespace ns, const std::string& type,
                                          const std::string& gml_id, const std::string& xml) {
    return swd::raw_source_object(ns, type, gml_id, xml);
}

} // namespace schema_writer_test
