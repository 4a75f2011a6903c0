#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sketchboard/schema_writer/tests/test_support.hpp"

namespace {

using namespace schema_writer_test;
using kal::Value;

class attribute_mapping : public SchemaWriterTest {};

std::vector<std::string> elements_of(const rf::GMLObject& obj) {
    std::vector<std::string> out;
    for (const auto& mapped : swd::mapped_attribute_values(obj)) {
        out.push_back(mapped.element + "=" + kal::py::py_str(mapped.value));
    }
    return out;
}

} // namespace

TEST_F(attribute_mapping, the_table_holds_every_exported_class_in_order) {
    const auto& table = sw::ATTRIBUTE_MAPPING();
    std::size_t entries = 0;
    for (const auto& [name, mapped] : table) {
        entries += mapped.size();
    }
    EXPECT_EQ(table.size(), 47u);
    EXPECT_EQ(entries, 246u);
    EXPECT_EQ(table.front().first, "OT_Komunikacja");
    EXPECT_EQ(table.back().first, "OS_PunktOsnowyMagnetycznej");
    EXPECT_TRUE(swd::mapped_attributes("PrezentacjaGraficzna").empty());
}

TEST_F(attribute_mapping, irregular_element_names_are_kept) {
    const std::string ot = "{bazaDanychObiektowTopograficznych500:1.0}";
    const std::string ges = "{geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0}";
    const std::string egb = "{ewidencjaGruntowIBudynkow:1.0}";
    struct Case {
        const char* class_name;
        std::vector<std::pair<std::string, Value>> fields;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"OT_Skarpa", {{"rodzaj_skarpy", "s"}}, {ot + "rodzajSkarpy=s"}},
        {"OT_SportIRekreacja", {{"rodzaj_obiektu", "b"}}, {ot + "RodzajObiektu=b"}},
        {"GES_PrzewodKanalizacyjny",
         {{"wymiar_poprzeczny", 300}, {"wymiar_pionowy", 200}},
         {ges + "wymiarPoziomy=300", ges + "wymiarPionowy=200"}},
        {"EGB_Budynek",
         {{"rodzaj_budynku", "m"}, {"liczba_kondygnacji", 3}},
         {egb + "rodzajWgKST=m", egb + "liczbaKondygnacjiNadziemnych=3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.class_name);
        auto obj = make(c.class_name);
        // Start from a bare attribute walk: no declared field holds a value.
        for (const auto& entry : swd::mapped_attributes(c.class_name)) {
            obj->set_field(entry.key, Value());
        }
        for (const auto& [key, value] : c.fields) {
            obj->set_field(key, value);
        }
        EXPECT_EQ(elements_of(*obj), c.expected);
    }
}

TEST_F(attribute_mapping, the_field_comes_first_and_attributes_second) {
    auto obj = make("OT_Skarpa");
    obj->set_field("rodzaj_skarpy", Value());
    obj->attributes.set("rodzaj_skarpy", "n");
    EXPECT_EQ(elements_of(*obj),
              std::vector<std::string>{"{bazaDanychObiektowTopograficznych500:1.0}rodzajSkarpy=n"});
    obj->set_field("rodzaj_skarpy", "s");
    EXPECT_EQ(elements_of(*obj),
              std::vector<std::string>{"{bazaDanychObiektowTopograficznych500:1.0}rodzajSkarpy=s"});
    obj->set_field("rodzaj_skarpy", ""); // an empty field is taken as the value
    EXPECT_EQ(elements_of(*obj),
              std::vector<std::string>{"{bazaDanychObiektowTopograficznych500:1.0}rodzajSkarpy="});
}

TEST_F(attribute_mapping, the_unidentified_device_of_the_gesut_reader_exports_its_kind) {
    // The register's class, which the GESUT reader builds.
    auto device = make("GES_UrzadzenieNiezidentyfikowane");
    ASSERT_EQ(device->object_type, "GES_UrzadzenieNiezidentyfikowane");
    device->set_field("rodzaj_urzadzenia", "x");
    device->set_field("status", "e");
    const auto values = swd::mapped_attribute_values(*device);
    std::vector<std::string> keys;
    for (const auto& v : values) {
        keys.push_back(v.key);
    }
    ASSERT_NE(std::find(keys.begin(), keys.end(), "rodzaj_urzadzenia"), keys.end());
    for (const auto& v : values) {
        if (v.key == "rodzaj_urzadzenia") {
            EXPECT_EQ(v.element, "{geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0}rodzajUrzadzenia");
            EXPECT_EQ(v.value, Value("x"));
        }
    }
    EXPECT_EQ(swd::mapped_attributes("GES_UrzadzenieNiezidentyfikowane").size(), 5u);
}
