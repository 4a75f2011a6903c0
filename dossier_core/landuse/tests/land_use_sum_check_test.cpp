// The check of a parcel's land-use rows against its register area, as the
// documents make it, beside the differential export's: the same parcels
// (rows, area, accuracy code) give the same verdict, the documents taking
// the code from the project's stored register records where their row
// lacks it.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/plugin.hpp"
#include "common/value/json.hpp"
#include "dossier_core/landuse/land_use_area_check.hpp"
#include "dossier_core/preparation/records.hpp"
#include "sketchboard/delta_publisher/selection/selection.hpp"
#include "sketchboard/delta_publisher/tests/fixture.hpp"

namespace {

namespace dc = kal::dossier_core::detail;
using namespace kal::sketchboard::delta_publisher::testing;

Value rows_of(const std::vector<const char*>& areas) {
    Value rows = Value::list();
    for (const char* area : areas) {
        rows.push_back(Value::map({{"ofu", Value("R")},
                                   {"ozu", Value("R")},
                                   {"ozk", Value("IVa")},
                                   {"powierzchnia", Value(area)}}));
    }
    return rows;
}

class land_use_sum_check : public ModuleTest {
protected:
    void TearDown() override {
        ModuleTest::TearDown();
        kal::plugin::Registry::instance().reset_for_tests();
    }
};

TEST_F(land_use_sum_check, the_documents_and_the_export_give_the_same_verdict) {
    struct Case {
        const char* what;
        std::vector<const char*> rows;
        const char* pole;
        const char* kod; // "" when the register gives none
        bool warns;
    };
    const std::vector<Case> cases = {
        {"two decimals of code 1: a step of 0.0001 ha", {"0.123"}, "0.12", "1", true},
        {"the old side of a change list", {"0.1", "0.063"}, "0.16", "1", true},
        {"two decimals of code 2: a step of 0.01 ha", {"0.123"}, "0.12", "2", false},
        {"code 2, half a step off", {"0.125"}, "0.12", "2", false},
        {"code 2, beyond half a step", {"0.1251"}, "0.12", "2", true},
        {"code 1, half a step off", {"0.12345"}, "0.1234", "1", false},
        {"code 1, beyond half a step", {"0.12346"}, "0.1234", "1", true},
        {"four decimals of code 2", {"0.123"}, "0.1200", "2", false},
        {"no code: the written decimals, two", {"0.123"}, "0.12", "", false},
        {"no code: the written decimals, four", {"0.1235"}, "0.1234", "", true},
        {"rows that add up", {"0.0600", "0.0634"}, "0.1234", "1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Value rows = rows_of(c.rows);

        Value attrs = Value::map({{"identyfikator_dzialki", Value("061304_5.0012.809/3")},
                                  {"pole_ewidencyjne", Value(c.pole)},
                                  {"klasouzytki", rows}});
        if (*c.kod != '\0') {
            attrs.set("dokladnosc_reprezentacji_pola", Value(c.kod));
        }
        EntityPtr parcel = register_entity("EGDE", {{0, 0}, {40, 0}, {40, 30}, {0, 30}}, attrs);
        parcel->gml_status = "new";
        Value stats = Value::map({{"ostrzezenia", Value::list()}});
        dpd::ostrzez_suma_klasouzytkow_wobec_pola(stats, {parcel});
        const bool export_warns = stats.contains("klasouzytki_niezgodne_z_polem");

        // The documents' row carries no code: the project's stored record does.
        Value record =
            Value::map({{"nr", Value("809/3")}, {"id_full", Value("061304_5.0012.809/3")}});
        if (*c.kod != '\0') {
            record.set("dokladnosc_reprezentacji_pola", Value(c.kod));
        }
        const Value projekt =
            Value::map({{"gml_stan_nowy_data", Value(kal::json::dumps(Value::list({record})))}});
        const dc::StoredAreaAccuracy stored(kal::dossier_core::RecordRef(projekt),
                                            {"gml_stan_nowy_data"});
        const kal::console::ConsoleMute mute;
        const bool documents_warn = dc::ostrzez_suma_klasouzytkow(
            "809/3", rows, Value(c.pole), stored.code("061304_5.0012.809/3", "809/3"));

        EXPECT_EQ(export_warns, c.warns);
        EXPECT_EQ(documents_warn, c.warns);
    }
}

// The code of a parcel: by its full identifier first, by its number where
// no record has that identifier; the first column that gives one decides,
// and a column that does not read gives none.
TEST(stored_area_accuracy, a_parcel_is_found_by_identifier_then_by_number_in_column_order) {
    const auto record = [](const char* nr, const char* id, const char* kod) {
        return Value::map({{"nr", Value(nr)},
                           {"id_full", Value(id)},
                           {"dokladnoscReprezentacjiPola", Value(kod)}});
    };
    const Value projekt =
        Value::map({{"gml_cache_json",
                     Value(kal::json::dumps(Value::list({record("12", "061304_5.0012.12", "2"),
                                                         record("12", "061304_5.0013.12", "1")})))},
                    {"gml_stan_nowy_data",
                     Value(kal::json::dumps(Value::list({record("12", "061304_5.0012.12", "1"),
                                                         record("7", "061304_5.0012.7", "1")})))},
                    {"gml_przed_podzialem_data", Value("[{\"nr\": ")}});
    const dc::StoredAreaAccuracy stored(
        kal::dossier_core::RecordRef(projekt),
        {"gml_przed_podzialem_data", "gml_cache_json", "gml_stan_nowy_data"});
    EXPECT_EQ(stored.code("061304_5.0013.12", "12"), Value("1"));
    EXPECT_EQ(stored.code("061304_5.0012.12", "12"), Value("2"));
    EXPECT_EQ(stored.code("061304_5.0012.7", "7"), Value("1"));
    EXPECT_EQ(stored.code("", "7"), Value("1"));
    EXPECT_EQ(stored.code("061304_5.0099.12", "12"), Value("2"));
    EXPECT_TRUE(stored.code("061304_5.0012.8", "8").is_none());
}

} // namespace
