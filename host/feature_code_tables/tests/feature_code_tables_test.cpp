#include <string>

#include <gtest/gtest.h>

#include "common/core/plugin.hpp"
#include "host/feature_code_tables/feature_code_tables.hpp"

namespace fct = kal::host::feature_code_tables;

TEST(feature_code_tables, surface_labels_of_transport_objects_take_the_prefix) {
    struct Case {
        const char* prefix;
        const char* kind;
        const char* expected;
    };
    // Blanks and case of the kind do not matter, so " ZW " gives "j.zw". The kind "i", an empty
    // kind and an unknown word give an empty label, not a bare "j.".
    const Case cases[] = {
        {"j.", "mb", "j.mb"}, {"ch.", "kb", "ch.kb"}, {"", "bt", "bt"},     {"j.", " ZW ", "j.zw"},
        {"j.", "i", ""},      {"j.", "", ""},         {"j.", "asfalt", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.prefix) + "|" + c.kind);
        EXPECT_EQ(fct::bdot500_nawierzchnia_label(c.prefix, c.kind), c.expected);
    }
}

TEST(feature_code_tables, normalisation_rewrites_only_surface_labels_of_roads) {
    struct Case {
        const char* code;
        const char* label;
        const char* kind;
        const char* expected;
    };
    // The prefix follows from the object code: "j." for OTKJ, "ch." for OTKC and none for OTKU,
    // which is why "gr" comes back as it went in.
    const Case cases[] = {
        {"OTKJ", "mb", "mb", "j.mb"},    // the kind code alone
        {"OTKJ", "J. MB", "mb", "j.mb"}, // another spelling of the same label
        {"OTKC", "kb", "kb", "ch.kb"},
        {"OTKU", "gr", "gr", "gr"},
        {"OTKJ", "ul. Polna", "mb", "ul. Polna"}, // not a surface label
        {"OTKJ", "mb", "", "mb"},                 // no surface kind known
        {"OTBU", "mb", "mb", "mb"},               // not a transport code
        {"", "kb", "kb", "kb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + "|" + c.label + "|" + c.kind);
        EXPECT_EQ(fct::normalize_bdot500_nawierzchnia_text(c.code, c.label, c.kind), c.expected);
    }
}

TEST(feature_code_tables, the_stand_in_registers_under_its_module_name) {
    // Removing the entry first makes the null check below independent of any earlier registration
    // in the same process.
    kal::plugin::Registry::instance().remove(fct::MODULE_NAME);
    EXPECT_EQ(kal::plugin::Registry::instance().find<fct::Api>(fct::MODULE_NAME), nullptr);
    fct::register_standin();
    const auto api = kal::plugin::Registry::instance().find<fct::Api>(fct::MODULE_NAME);
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(api->normalize_bdot500_nawierzchnia_text("OTKJ", "bt", "bt"), "j.bt");
}

TEST(feature_code_tables, every_code_has_its_class_register_and_geometry) {
    EXPECT_EQ(fct::CODE_TO_OBJECT_TYPE().at("EGDE"), "EGB_DzialkaEwidencyjna");
    EXPECT_EQ(fct::CODE_TO_OBJECT_TYPE().at("EGBU"), "EGB_Budynek");
    EXPECT_EQ(fct::CODE_TO_OBJECT_TYPE().at("SURZ"), "GES_Rzedna");
    EXPECT_EQ(fct::CODE_TO_BAZA().at("OTBS"), "BDOT500");
    EXPECT_EQ(fct::CODE_TO_BAZA().at("EGBS"), "EGIB");
    // The table is keyed by object code, so a class name is no key even though it is the value
    // stored under "SURZ".
    EXPECT_FALSE(fct::CODE_TO_OBJECT_TYPE().contains("GES_Rzedna"));
    // The pipe codes of the drawing import.
    EXPECT_EQ(fct::CODE_TO_OBJECT_TYPE().at("SUWP"), "GES_PrzewodWodociagowy");
    EXPECT_EQ(fct::CODE_TO_OBJECT_TYPE().at("SUTP"), "GES_PrzewodTelekomunikacyjny");
    EXPECT_EQ(fct::CODE_TO_BAZA().at("SUEP"), "GESUT");
    EXPECT_EQ(fct::CODE_TO_GEOMETRY().at("SUKP"), "line");
    // A code added to the class table needs a register and a geometry entry as well; the code that
    // lacks one is printed.
    for (const auto& [code, type] : fct::CODE_TO_OBJECT_TYPE()) {
        EXPECT_TRUE(fct::CODE_TO_BAZA().contains(code)) << code;
        EXPECT_TRUE(fct::CODE_TO_GEOMETRY().contains(code)) << code;
    }
}
