/*
 * Checks the module object and its registration: the namespace map against the real schema files,
 * lookup by name in the plugin registry, the error for a missing name, and the check switched off.
 * The registry is one shared instance, so the test that registers a module also removes it. The
 * other tests work on modules of their own and leave the registry alone.
 */
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "host/schema_gate/schema_gate.hpp"

namespace kal::host::schema_gate {
namespace {

// A file that cannot be opened gives the empty text, which the caller's ASSERT_FALSE reports with
// the file name.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(schema_gate, every_mapped_file_is_the_register_schema_of_its_namespace) {
    const std::string folder = std::string(KAL_SCHEMAS_DIR) + "/registers";
    ASSERT_EQ(reference_namespace_map().size(), 3U);
    for (const auto& [uri, file_name] : reference_namespace_map()) {
        SCOPED_TRACE(uri);
        const std::string text = read_file(folder + "/" + file_name);
        ASSERT_FALSE(text.empty()) << file_name;
        // A plain text search: it expects the attribute in double quotes and without spaces around
        // the equals sign.
        EXPECT_NE(text.find("targetNamespace=\"" + uri + "\""), std::string::npos);
    }
}

TEST(schema_gate, registered_standin_is_found_by_name_with_its_settings) {
    // Clears whatever an earlier test of the same process may have registered, so that the lookup
    // below starts from an absent module.
    plugin::Registry::instance().remove(MODULE_NAME);
    EXPECT_EQ(plugin::Registry::instance().find<Module>(MODULE_NAME), nullptr);

    const auto registered = register_standin("/data/xsd");
    const auto found = plugin::Registry::instance().require<Module>(MODULE_NAME);
    // Compares pointers: the registry hands out the very object that was registered, so later
    // changes to its settings are seen by those who look it up.
    EXPECT_EQ(found, registered);
    EXPECT_EQ(found->default_xsd_dir(), "/data/xsd");
    EXPECT_EQ(found->namespace_map().at("geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0"),
              "GESUT.XSD");
    EXPECT_EQ(make_module()->default_xsd_dir(), REFERENCE_XSD_DIR);
    plugin::Registry::instance().remove(MODULE_NAME);
}

TEST(schema_gate, a_missing_name_fails_like_an_import_of_it) {
    Module module;
    EXPECT_THROW(
        {
            try {
                module.default_xsd_dir();
            } catch (const ImportError& error) {
                EXPECT_STREQ(error.what(), "cannot import name 'DEFAULT_XSD_DIR' from "
                                           "'conformance.schema_gate'");
                // Thrown on so that the outer EXPECT_THROW sees it; the inner catch is there only
                // to compare the message.
                throw;
            }
        },
        ImportError);
    // With one name set the other still fails, so each accessor answers for its own setting.
    module.DEFAULT_XSD_DIR = "x";
    EXPECT_THROW(module.namespace_map(), ImportError);
}

TEST(schema_gate, a_check_switched_off_reads_no_schema_and_keeps_the_other_names) {
    // A folder without schemas: the check on fails for want of the schema,
    // the check off answers valid without an entry and without reading it.
    const std::string sample = std::string(KAL_SAMPLES_DIR) + "/dane-GESUT.gml";
    const auto module = make_module("/nonexistent/xsd");
    // The sample exists, so the missing file reported here is the schema.
    EXPECT_THROW(module->validate_xsd_function()(sample, "GESUT", std::nullopt), FileNotFoundError);

    switch_off_schema_check(*module);
    for (const std::string type : {"GESUT", "EGIB", "BDOT500"}) {
        SCOPED_TRACE(type);
        // The function is fetched again after the switch, and types that do not match the GESUT
        // sample are answered valid too.
        const XsdResult result = module->validate_xsd_function()(sample, type, std::nullopt);
        EXPECT_TRUE(result.valid);
        EXPECT_TRUE(result.errors.empty());
    }
    EXPECT_EQ(module->default_xsd_dir(), "/nonexistent/xsd");
    EXPECT_EQ(module->namespace_map().size(), 3U);
    EXPECT_TRUE(module->parse_gml);
}

} // namespace
} // namespace kal::host::schema_gate
