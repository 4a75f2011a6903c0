#include <string>

#include <gtest/gtest.h>

#include "host/admin_boundary_checks/admin_boundary_checks.hpp"
#include "host/teryt/teryt.hpp"

namespace {

namespace teryt = kal::host::teryt;
using kal::Value;
using kal::host::admin_boundary_checks::LocationValidationError;

const std::string kTable = std::string(KAL_SOURCE_DIR) + "/host/teryt/data/teryt_jednostki.csv";

TEST(teryt, reads_the_table_with_quotes_and_names_units_and_precincts) {
    const auto rows = teryt::read_table(kTable);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[4].precinct_name, "Osiedle \"Nowe\"");
    const auto api = teryt::make_api(rows);
    EXPECT_EQ(api->formalna_nazwa_jednostki(Value("cokolwiek"), {}, Value("146501_1"), true),
              Value("Wzorcowo"));
    EXPECT_EQ(api->formalna_nazwa_jednostki(Value(""), {}, Value("146501_1"), false),
              Value("Wzorcowo - miasto"));
    // The code from a further value, then the written name.
    EXPECT_EQ(
        api->formalna_nazwa_jednostki(Value(""), {Value("061304_5.0012.809/1")}, Value(""), true),
        Value("Przykładowo"));
    EXPECT_EQ(api->formalna_nazwa_jednostki(Value(" WZORCOWO - Miasto "), {}, Value(), false),
              Value("Wzorcowo - miasto"));
    EXPECT_EQ(api->formalna_nazwa_jednostki(Value(""), {}, Value(""), true), Value(""));
    EXPECT_EQ(api->formalna_nazwa_obrebu(Value("x"), {}, Value("146501_1.0005")),
              Value("Zarzecze"));
    EXPECT_EQ(api->formalna_nazwa_obrebu(Value("obręb drugi"), {}, Value("061304_5")),
              Value("Obręb Drugi"));
    EXPECT_EQ(api->formalna_nazwa_obrebu(Value(""), {Value(7), Value("146501_1.0001.3")}, Value()),
              Value("Śródmieście Wzorcowe"));
    EXPECT_EQ(api->kod_jednostki_z_teryt(Value("a 146501_1.0005.12")), Value("146501_1"));
    EXPECT_EQ(api->kod_obrebu_z_teryt(Value("146501_1.0005.12")), Value("146501_1.0005"));
    EXPECT_EQ(api->kod_obrebu_z_teryt(Value()), Value(""));
    EXPECT_EQ(api->nazwa_gminy_z_jednostki(Value("061304_5")), Value("Przykładowo"));
    EXPECT_EQ(api->nazwa_powiatu_do_dokumentu(Value(" Wzorcowski ")), Value("wzorcowski"));
    EXPECT_EQ(api->nazwa_powiatu_do_dokumentu(Value(" inny ")), Value("inny"));
}

TEST(teryt, unknown_names_and_codes_are_location_errors) {
    const auto api = teryt::make_api(teryt::read_table(kTable));
    try {
        api->formalna_nazwa_jednostki(Value("Atlantyda"), {}, Value(""), true);
        FAIL() << "no error";
    } catch (const LocationValidationError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Nie rozpoznano jednostki ewidencyjnej ani gminy „Atlantyda” w rejestrze TERYT.");
    }
    EXPECT_THROW(api->formalna_nazwa_jednostki(Value(""), {}, Value("999999_9"), true),
                 LocationValidationError);
    EXPECT_THROW(api->formalna_nazwa_obrebu(Value("Nigdzie"), {}, Value("146501_1")),
                 LocationValidationError);
    EXPECT_THROW(api->formalna_nazwa_obrebu(Value(""), {}, Value("146501_1.0009")),
                 LocationValidationError);
    EXPECT_THROW(api->nazwa_gminy_z_jednostki(Value("Atlantyda")), LocationValidationError);
    EXPECT_THROW(teryt::read_table(kTable + ".brak"), kal::OsError);
}

TEST(teryt, project_location_is_its_precinct_else_its_unit) {
    const auto api = teryt::make_api({});
    teryt::ProjectRecord project;
    Value id_obreb("146501_1.0005");
    std::vector<Value> parcels = {Value("061304_5.0012.1")};
    project.field = [&](std::string_view name) -> std::optional<Value> {
        if (name == "zgl_id_obreb") {
            return id_obreb;
        }
        return std::nullopt;
    };
    project.parcel_identifiers = [&] { return parcels; };
    EXPECT_EQ(api->identyfikator_lokalizacji_projektu(project), Value("146501_1.0005"));
    id_obreb = Value("146501_1");
    EXPECT_EQ(api->identyfikator_lokalizacji_projektu(project), Value("061304_5.0012"));
    parcels.clear();
    EXPECT_EQ(api->identyfikator_lokalizacji_projektu(project), Value("146501_1"));
    id_obreb = Value();
    EXPECT_EQ(api->identyfikator_lokalizacji_projektu(project), Value(""));
}

} // namespace
