/*
 * Checks how a stored project is looked up, how the location written in it becomes registry names,
 * and how its completion date is normalised. The lookups run against a seeded database, and the
 * SQL they send is logged to show which columns are loaded. The location cases register a scripted
 * registry api, load the module again on top of it, and then compare the returned values, the
 * warnings and the calls that reached the api. Refused input is checked by its error text as well
 * as by its error type.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "dossier_core/dossier_core.hpp"
#include "dossier_core/tests/project_fixture.hpp"
#include "host/admin_boundary_checks/admin_boundary_checks.hpp"
#include "host/teryt/teryt.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace db = kal::host::database;
namespace teryt = kal::host::teryt;
using kal::Value;
using LocationValidationError = kal::host::admin_boundary_checks::LocationValidationError;

TEST(project_record, project_lookup_in_the_callers_session) {
    const project_fixture::SeededDatabase database;
    const std::int64_t id = database.add_project(Value::map({{"nazwa_pracy", "Podział"}}));
    db::DbSession session(database.engine());
    const std::shared_ptr<db::Projekt> found = dc::pobierz_dane_projektu(Value(id), session);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->get_or("nazwa_pracy"), Value("Podział"));
    // The record is attached to the very session that was passed in, not to one opened inside the
    // lookup.
    EXPECT_EQ(db::object_session(*found), &session);

    struct Case {
        Value id;
        const char* message;
    };
    // An unknown number and a text that is no number end the same way: a ValueError whose message
    // repeats the id as it was given.
    for (const Case& c : {Case{Value(42), "Nie znaleziono projektu o ID 42"},
                          Case{Value("abc"), "Nie znaleziono projektu o ID abc"}}) {
        // EXPECT_THROW looks only at the type, so the inner catch compares the message and throws
        // the error on. Without that rethrow the outer check would report that nothing was thrown.
        EXPECT_THROW(
            {
                try {
                    static_cast<void>(dc::pobierz_dane_projektu(c.id, session));
                } catch (const kal::ValueError& error) {
                    EXPECT_STREQ(error.what(), c.message);
                    throw;
                }
            },
            kal::ValueError);
    }
}

TEST(project_record, project_lookup_leaves_the_cached_states_until_they_are_read) {
    const project_fixture::SeededDatabase database;
    const std::string stan_nowy = R"([{"nr": "12/3", "_points": []}])";
    const std::int64_t id = database.add_project(Value::map(
        {{"nazwa_pracy", "Podział"}, {"gml_stan_nowy_data", stan_nowy}, {"gml_cache_json", "[]"}}));
    db::DbSession session(database.engine());
    // The log starts after the project has been added, so the single statement expected below is
    // the lookup's own.
    db::StatementLog log;
    const std::shared_ptr<db::Projekt> found = dc::pobierz_dane_projektu(Value(id), session);
    // This has to be an ASSERT, because front() on an empty list of statements would be undefined.
    ASSERT_EQ(log.statements().size(), 1u);
    // The column names are searched for in the SQL text itself: a heavy column that the lookup
    // selected would appear there by name.
    for (const char* heavy : {"gml_stan_nowy_data", "gml_cache_json", "gml_kontury_uzytkow_json",
                              "txt_wspolrzedne_json", "mapowanie_punktow_json"}) {
        EXPECT_EQ(log.statements().front().find(heavy), std::string::npos) << heavy;
    }
    // The counterpart of the loop above: the statement does name the columns it loads, so a
    // missing name really means a column that was not asked for.
    EXPECT_NE(log.statements().front().find("nazwa_pracy"), std::string::npos);
    // A column left unloaded still gives its stored value when read.
    EXPECT_EQ(found->get_or("gml_stan_nowy_data"), Value(stan_nowy));
    EXPECT_EQ(found->get_or("gml_cache_json"), Value("[]"));
}

/// A `teryt` whose location checks fail on demand and which records what
/// the checks were asked.
struct CheckingTeryt {
    // Holds the precinct checks and the commune fallbacks in the order they were made. The other
    // functions leave no entry, so a test can compare the whole list.
    std::vector<std::string> calls;
    bool unit_fails = false;
    bool location_fails = false;
    bool precinct_fails = false;
    bool fallback_fails = false;
    // Unlike the flags above, this one raises a RuntimeError, which is not a failed location check
    // and must not become a warning.
    bool precinct_breaks = false;
    std::shared_ptr<teryt::Api> api = std::make_shared<teryt::Api>();

    // The lambdas capture this and read the flags when they are called. Flags may therefore be set
    // after construction, but the object must stay alive and in place for as long as the api is
    // used.
    CheckingTeryt() {
        // One function gives both the commune and the unit name, and short_name tells them apart.
        // The prefix in the result and the wording of the error show which of the two was asked
        // for.
        api->formalna_nazwa_jednostki = [this](const Value& written, const kal::ValueList&,
                                               const Value&, bool short_name) {
            if (unit_fails) {
                throw LocationValidationError(short_name ? "brak gminy" : "brak jednostki");
            }
            return Value((short_name ? "G:" : "J:") + kal::py::py_str(written));
        };
        api->identyfikator_lokalizacji_projektu = [this](const teryt::ProjectRecord&) {
            if (location_fails) {
                throw LocationValidationError("brak identyfikatora");
            }
            return Value("146501_1.0005");
        };
        api->formalna_nazwa_obrebu = [this](const Value& written, const kal::ValueList&,
                                            const Value& location) {
            // The call is recorded before any throw, so a failing check still shows which
            // arguments it received. py_repr keeps the quotes and the outer spaces visible.
            calls.push_back("obreb(" + kal::py::py_repr(written) + ", " +
                            kal::py::py_repr(location) + ")");
            if (precinct_breaks) {
                throw kal::RuntimeError("rejestr niedostępny");
            }
            if (precinct_fails) {
                throw LocationValidationError("brak obrębu");
            }
            return Value("O:" + kal::py::py_str(written));
        };
        api->kod_jednostki_z_teryt = [](const Value& location) {
            return Value("K:" + kal::py::py_str(location));
        };
        api->kod_obrebu_z_teryt = [](const Value&) { return Value(""); };
        api->nazwa_powiatu_do_dokumentu = [](const Value&) { return Value(""); };
        // This gives the commune's fallback value. The GZ: prefix distinguishes it from G:, which
        // marks a successful check.
        api->nazwa_gminy_z_jednostki = [this](const Value& text) {
            calls.push_back("gmina_z_jednostki(" + kal::py::py_repr(text) + ")");
            if (fallback_fails) {
                throw LocationValidationError("brak gminy w tabeli");
            }
            return Value("GZ:" + kal::py::py_str(text));
        };
    }

    // The order matters: the api is registered first, then the module is unloaded and loaded
    // again, so that loading takes place with this object's api already in the registry.
    void install() const {
        kal::plugin::Registry::instance().provide(teryt::MODULE_NAME, api);
        dc::unload_for_tests();
        dc::load();
    }
};

class project_location : public host_fixture::Hosts {};

// The identifier is needed inside the commune and unit attempts too. When it fails, both of them
// warn with its message and the name check's own error is never reached, so one failing function
// gives three warnings. When only the names fail, each attempt reports its own message.
TEST_F(project_location, each_failed_check_is_a_warning_and_gives_its_fallback) {
    struct Case {
        const char* note;
        bool unit_fails;
        bool location_fails;
        bool precinct_fails;
        std::vector<std::string> warnings;
        std::vector<Value> result;
        const char* precinct_call;
    };
    const std::vector<Case> cases = {
        {"every check fails",
         true,
         true,
         true,
         {"Gmina: brak identyfikatora", "Jednostka ewidencyjna: brak identyfikatora",
          "Identyfikator lokalizacji: brak identyfikatora", "Obręb: brak obrębu"},
         {Value("GZ:Wzorcowo"), Value("Wzorcowo"), Value(""), Value("Zarzecze")},
         "obreb(' Zarzecze ', '')"},
        {"only the names fail",
         true,
         false,
         true,
         {"Gmina: brak gminy", "Jednostka ewidencyjna: brak jednostki", "Obręb: brak obrębu"},
         {Value("GZ:Wzorcowo"), Value("Wzorcowo"), Value("146501_1.0005"), Value("Zarzecze")},
         "obreb(' Zarzecze ', '146501_1.0005')"},
        {"only the identifier fails: the precinct is asked with the empty one and may succeed",
         false,
         true,
         false,
         {"Gmina: brak identyfikatora", "Jednostka ewidencyjna: brak identyfikatora",
          "Identyfikator lokalizacji: brak identyfikatora"},
         {Value("GZ:Wzorcowo"), Value("Wzorcowo"), Value(""), Value("O: Zarzecze ")},
         "obreb(' Zarzecze ', '')"},
        {"nothing fails",
         false,
         false,
         false,
         {},
         {Value("G:  Wzorcowo "), Value("J:  Wzorcowo "), Value("146501_1.0005"),
          Value("O: Zarzecze ")},
         "obreb(' Zarzecze ', '146501_1.0005')"},
    };
    // The outer spaces are deliberate input: a successful check is given the text as written and
    // yields "G:  Wzorcowo ", while a fallback uses the trimmed "Wzorcowo".
    const Value projekt =
        Value::map({{"zgl_jednostka", "  Wzorcowo "}, {"zgl_obreb", " Zarzecze "}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        CheckingTeryt checking;
        checking.unit_fails = c.unit_fails;
        checking.location_fails = c.location_fails;
        checking.precinct_fails = c.precinct_fails;
        checking.install();
        // The list starts with an earlier entry to show that the function appends to the caller's
        // warnings and does not clear them.
        std::vector<std::string> warnings = {"wcześniejsze"};
        const dc::LokalizacjaProjektu result =
            dc::detail::lokalizacja_wpisana_w_projekcie(projekt, warnings);
        std::vector<std::string> expected_warnings = {"wcześniejsze"};
        expected_warnings.insert(expected_warnings.end(), c.warnings.begin(), c.warnings.end());
        EXPECT_EQ(warnings, expected_warnings);
        EXPECT_EQ((std::vector<Value>{result.gmina, result.jednostka, result.identyfikator,
                                      result.obreb}),
                  c.result);
        // The commune's fallback is asked first, of the trimmed unit text, even when the check
        // succeeds.
        EXPECT_EQ(checking.calls,
                  (std::vector<std::string>{"gmina_z_jednostki('Wzorcowo')", c.precinct_call}));
    }
}

TEST_F(project_location, errors_other_than_an_unconfirmed_location_pass_on) {
    const Value projekt = Value::map({{"zgl_jednostka", "Wzorcowo"}, {"zgl_obreb", "Zarzecze"}});
    {
        // A fallback's own failure ends the check, unguarded.
        CheckingTeryt checking;
        checking.fallback_fails = true;
        checking.install();
        std::vector<std::string> warnings;
        EXPECT_THROW(dc::detail::lokalizacja_wpisana_w_projekcie(projekt, warnings),
                     LocationValidationError);
        // The commune's fallback is worked out before the first attempt, so no warning has been
        // made yet. Its error has the same type as a failed check and still passes on, because it
        // is raised outside an attempt.
        EXPECT_TRUE(warnings.empty());
    }
    {
        // Another error of an attempt ends it; the warnings already made stay.
        CheckingTeryt checking;
        checking.location_fails = true;
        checking.precinct_breaks = true;
        checking.install();
        std::vector<std::string> warnings;
        EXPECT_THROW(dc::detail::lokalizacja_wpisana_w_projekcie(projekt, warnings),
                     kal::RuntimeError);
        // The failing identifier has already given the warnings for the commune, the unit and the
        // identifier itself. The precinct comes last, and its RuntimeError is thrown on without
        // adding a fourth.
        EXPECT_EQ(warnings.size(), 3u);
    }
    // A check that returns an empty text is a success.
    std::vector<std::string> warnings;
    // Only an exception selects the fallback. If an empty result counted as a failure, this would
    // return "zapas" and leave a warning.
    EXPECT_EQ(dc::detail::probuj(
                  "Gmina", [] { return Value(""); }, Value("zapas"), warnings),
              Value(""));
    EXPECT_TRUE(warnings.empty());
}

TEST(completion_date, normalised_to_day_month_year) {
    struct Case {
        Value value;
        Value expected;
    };
    // Null, empty and blank input all mean that there is no date and give null, not an error. A
    // time of day is dropped without rounding, so 23:59:59 on 5 January stays 05.01.2026. Text may
    // be written day first with dots or year first with hyphens, and single digits are padded with
    // zeros.
    const std::vector<Case> cases = {
        {Value(), Value()},
        {Value(""), Value()},
        {Value("   "), Value()},
        {Value(kal::Date(2026, 1, 5)), Value("05.01.2026")},
        {Value(kal::DateTime(2026, 1, 5, 23, 59, 59)), Value("05.01.2026")},
        {Value(" 5.1.2026 "), Value("05.01.2026")},
        {Value("31.12.2025"), Value("31.12.2025")},
        {Value("2026-01-05"), Value("05.01.2026")},
        {Value("2026-1-5"), Value("05.01.2026")},
        {Value("29.02.2024"), Value("29.02.2024")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kal::py::py_repr(c.value));
        EXPECT_EQ(dc::normalizuj_date_zakonczenia(c.value), c.expected);
    }
    // Each entry breaks one rule: slashes as separators, 29 February in a year that is not a leap
    // year, a two-digit year, text after the date, day 32, month 13, and a number in place of
    // text. The second member is the value as the message quotes it, with outer spaces removed.
    const std::vector<std::pair<Value, std::string>> refused = {
        {Value(" 2026/01/05 "), "2026/01/05"}, {Value("29.02.2025"), "29.02.2025"},
        {Value("05.01.26"), "05.01.26"},       {Value("05.01.2026 r."), "05.01.2026 r."},
        {Value("32.01.2026"), "32.01.2026"},   {Value("2026-13-01"), "2026-13-01"},
        {Value(20260105), "20260105"},
    };
    for (const auto& [value, text] : refused) {
        SCOPED_TRACE(text);
        EXPECT_THROW(
            {
                try {
                    static_cast<void>(dc::normalizuj_date_zakonczenia(value));
                } catch (const kal::ValueError& error) {
                    EXPECT_EQ(std::string(error.what()), "Niepoprawna data zakończenia prac: '" +
                                                             text + "' (oczekiwano dd.mm.rrrr)");
                    throw;
                }
            },
            kal::ValueError);
    }
}

} // namespace
