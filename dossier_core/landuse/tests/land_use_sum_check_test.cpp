// The check of a parcel's land-use rows against its register area, as the
// documents make it: the cases the differential export's tests run too
// (common/landuse/tests/data/sum_against_area.json) give the same verdict,
// the documents taking the code from the project's stored register records
// where their row lacks it.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/plugin.hpp"
#include "common/landuse/tests/sum_against_area_cases.hpp"
#include "common/value/json.hpp"
#include "dossier_core/landuse/land_use_area_check.hpp"
#include "dossier_core/preparation/records.hpp"
#include "host/landuse_areas/landuse_areas.hpp"

namespace {

namespace dc = kal::dossier_core::detail;
using kal::Value;

class land_use_sum_check : public ::testing::Test {
protected:
    void SetUp() override { kal::host::landuse_areas::register_standin(); }
    void TearDown() override { kal::plugin::Registry::instance().reset_for_tests(); }
};

TEST_F(land_use_sum_check, the_shared_cases_give_their_verdict) {
    const auto cases = kal::landuse::testing::sum_against_area_cases();
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The documents' row carries no code: the project's stored record does.
        Value record =
            Value::map({{"nr", Value("809/3")}, {"id_full", Value("061304_5.0012.809/3")}});
        if (!c.kod.is_none()) {
            record.set("dokladnosc_reprezentacji_pola", c.kod);
        }
        const Value projekt =
            Value::map({{"gml_stan_nowy_data", Value(kal::json::dumps(Value::list({record})))}});
        const dc::StoredAreaAccuracy stored(kal::dossier_core::RecordRef(projekt),
                                            {"gml_stan_nowy_data"});
        const kal::console::ConsoleCapture capture;
        const bool warned = dc::ostrzez_suma_klasouzytkow(
            "809/3", c.klasouzytki, c.pole, stored.code("061304_5.0012.809/3", "809/3"));
        EXPECT_EQ(warned, c.warns);
        EXPECT_EQ(capture.text().find("[OPERAT] UWAGA: dzialka 809/3 - suma klasouzytkow ") == 0,
                  c.warns);
    }
}

TEST_F(land_use_sum_check, a_host_without_the_land_use_module_compares_nothing) {
    kal::plugin::Registry::instance().reset_for_tests();
    const kal::console::ConsoleCapture capture;
    EXPECT_FALSE(dc::ostrzez_suma_klasouzytkow(
        "809/3", Value::list({Value::map({{"ofu", Value("R")}, {"powierzchnia", Value("0.5")}})}),
        Value("0.12"), Value("1")));
    EXPECT_EQ(capture.text(), "");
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
