/*
 * Exercises the register lookups, their errors and the search for a project's location. The first
 * two tests read the table in the source tree, so their expected names and counts depend on its
 * content. The third works without rows and feeds hand-made records to the search, counting how
 * many parcel identifiers it asks for.
 */
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "host/admin_boundary_checks/admin_boundary_checks.hpp"
#include "host/teryt/teryt.hpp"

namespace {

namespace teryt = kal::host::teryt;
using kal::Value;
using kal::host::admin_boundary_checks::LocationValidationError;

// The path starts at the source directory, so the tests do not depend on the working directory.
const std::string kTable = std::string(KAL_SOURCE_DIR) + "/host/teryt/data/teryt_jednostki.csv";

TEST(teryt, reads_the_table_with_quotes_and_names_units_and_precincts) {
    const auto rows = teryt::read_table(kTable);
    ASSERT_EQ(rows.size(), 6u);
    // Shows that quotes inside a quoted name survive the parsing.
    EXPECT_EQ(rows[4].precinct_name, "Osiedle \"Nowe\"");
    const auto api = teryt::make_api(rows);
    // The written name matches nothing, yet no error comes, because the code is resolved first.
    EXPECT_EQ(api->formalna_nazwa_jednostki(Value("cokolwiek"), {}, Value("146501_1"), true),
              Value("Wzorcowo"));
    EXPECT_EQ(api->formalna_nazwa_jednostki(Value(""), {}, Value("146501_1"), false),
              Value("Wzorcowo - miasto"));
    // The code from a further value, then the written name.
    EXPECT_EQ(
        api->formalna_nazwa_jednostki(Value(""), {Value("061304_5.0012.809/1")}, Value(""), true),
        Value("Przykładowo"));
    // Covers trimming and case folding together, with a null value in place of the code.
    EXPECT_EQ(api->formalna_nazwa_jednostki(Value(" WZORCOWO - Miasto "), {}, Value(), false),
              Value("Wzorcowo - miasto"));
    EXPECT_EQ(api->formalna_nazwa_jednostki(Value(""), {}, Value(""), true), Value(""));
    EXPECT_EQ(api->formalna_nazwa_obrebu(Value("x"), {}, Value("146501_1.0005")),
              Value("Zarzecze"));
    // The location holds only a unit code, so the precinct is found by its name within that unit.
    EXPECT_EQ(api->formalna_nazwa_obrebu(Value("obręb drugi"), {}, Value("061304_5")),
              Value("Obręb Drugi"));
    // The number 7 carries no precinct identifier and is passed over; in the next value the
    // trailing ".3" is ignored.
    EXPECT_EQ(api->formalna_nazwa_obrebu(Value(""), {Value(7), Value("146501_1.0001.3")}, Value()),
              Value("Śródmieście Wzorcowe"));
    EXPECT_EQ(api->kod_jednostki_z_teryt(Value("a 146501_1.0005.12")), Value("146501_1"));
    EXPECT_EQ(api->kod_obrebu_z_teryt(Value("146501_1.0005.12")), Value("146501_1.0005"));
    EXPECT_EQ(api->kod_obrebu_z_teryt(Value()), Value(""));
    EXPECT_EQ(api->nazwa_gminy_z_jednostki(Value("061304_5")), Value("Przykładowo"));
    // The lower-case result shows that the register's spelling is returned, not the caller's.
    EXPECT_EQ(api->nazwa_powiatu_do_dokumentu(Value(" Wzorcowski ")), Value("wzorcowski"));
    EXPECT_EQ(api->nazwa_powiatu_do_dokumentu(Value(" inny ")), Value("inny"));
}

TEST(teryt, unknown_names_and_codes_are_location_errors) {
    const auto api = teryt::make_api(teryt::read_table(kTable));
    // The exception is caught by hand because its exact wording is compared, which EXPECT_THROW
    // cannot do.
    try {
        api->formalna_nazwa_jednostki(Value("Atlantyda"), {}, Value(""), true);
        FAIL() << "no error";
    } catch (const LocationValidationError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Nie rozpoznano jednostki ewidencyjnej ani gminy „Atlantyda” w rejestrze TERYT.");
    }
    EXPECT_THROW(api->formalna_nazwa_jednostki(Value(""), {}, Value("999999_9"), true),
                 LocationValidationError);
    // The search goes on from the named unit to the whole table before it fails.
    EXPECT_THROW(api->formalna_nazwa_obrebu(Value("Nigdzie"), {}, Value("146501_1")),
                 LocationValidationError);
    // The unit part is known to the table, but that does not make up for the unknown precinct.
    EXPECT_THROW(api->formalna_nazwa_obrebu(Value(""), {}, Value("146501_1.0009")),
                 LocationValidationError);
    EXPECT_THROW(api->nazwa_gminy_z_jednostki(Value("Atlantyda")), LocationValidationError);
    // EXPECT_THROW also accepts an exception derived from OsError.
    EXPECT_THROW(teryt::read_table(kTable + ".brak"), kal::OsError);
}

TEST(teryt, project_location_is_the_first_precinct_else_the_first_unit_read_up_to_the_match) {
    // An empty register is enough, since this operation looks only at the form of the texts.
    const auto api = teryt::make_api({});
    struct Case {
        const char* note;
        Value id_obreb;
        std::vector<Value> parcels;
        const char* expected;
        /// How many parcel identifiers the search may ask for.
        std::size_t visited;
    };
    // 100 identifiers without a code, then the given ones.
    auto after_many = [](std::vector<Value> tail) {
        // "809/1" holds neither form, so the search must pass all hundred; a precinct placed right
        // after them is visit 101.
        std::vector<Value> parcels(100, Value("809/1"));
        parcels.insert(parcels.end(), tail.begin(), tail.end());
        return parcels;
    };
    // With unit codes alone the whole list is read, because a later precinct would still win: 100
    // + 2 gives 102 visits.
    const Case cases[] = {
        {"the precinct in the project's field",
         Value("146501_1.0005"),
         {Value("061304_5.0012.1")},
         "146501_1.0005",
         0},
        {"the precinct in the first identifier",
         Value("146501_1"),
         {Value("061304_5.0012.1"), Value("146501_1.0002.3")},
         "061304_5.0012",
         1},
        {"a precinct after an earlier unit code",
         Value(),
         {Value("146501_1"), Value(), Value("061304_5.0012.1"), Value("146501_1.0002.3")},
         "061304_5.0012",
         3},
        {"the precinct far down the list", Value(""),
         after_many({Value("061304_5.0011.4"), Value("146501_1.0002.3")}), "061304_5.0011", 101},
        {"only unit codes: the field's first",
         Value("146501_1"),
         {Value("x"), Value("061304_5")},
         "146501_1",
         2},
        {"only unit codes: the first identifier's", Value(),
         after_many({Value("061304_5_1"), Value("146501_1")}), "061304_5", 102},
        {"nothing", Value("Zarzecze"), {Value("809/1"), Value()}, "", 2},
        {"no parcels", Value(), {}, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        teryt::ProjectRecord project;
        project.field = [&](std::string_view name) -> std::optional<Value> {
            if (name == "zgl_id_obreb") {
                return c.id_obreb;
            }
            return std::nullopt;
        };
        std::size_t visited = 0;
        project.visit_parcel_identifiers = [&](const std::function<bool(const Value&)>& visit) {
            for (const Value& parcel : c.parcels) {
                // Counted before the call, so the identifier that ends the search is included.
                ++visited;
                if (!visit(parcel)) {
                    return;
                }
            }
        };
        EXPECT_EQ(api->identyfikator_lokalizacji_projektu(project), Value(c.expected));
        // The count is compared exactly, so reading on after a match fails the test just as
        // stopping early does.
        EXPECT_EQ(visited, c.visited);
    }
    // A record with neither fields nor parcels names nothing.
    EXPECT_EQ(api->identyfikator_lokalizacji_projektu(teryt::ProjectRecord{}), Value(""));
}

} // namespace
