/*
 * Checks the dictionary of placeholder texts that mapuj_zmienne_projektu builds for one project:
 * which keys it has, in what order, and which text each gets. Most tests store a project in the
 * fixture's database, build the map through a session and compare single keys; the date test
 * passes a plain map instead. Where the register answers matter, a scripted teryt module takes the
 * place of the real one and logs the calls made to it. The plugin registry and the loaded state of
 * the module are shared by the whole process, so a replacement has to be registered before the
 * module is unloaded and loaded again, and only then may a map be built.
 */
#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sqlite/sqlite.hpp"
#include "common/sys/clock.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "dossier_core/dossier_core.hpp"
#include "dossier_core/preparation/preparation.hpp"
#include "dossier_core/technical_report/report_database.hpp"
#include "dossier_core/tests/console_warnings.hpp"
#include "dossier_core/tests/project_fixture.hpp"
#include "host/admin_boundary_checks/admin_boundary_checks.hpp"
#include "host/sheet_index/sheet_index.hpp"
#include "host/teryt/teryt.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace db = kal::host::database;
namespace teryt = kal::host::teryt;
using kal::Value;
using LocationValidationError = kal::host::admin_boundary_checks::LocationValidationError;

/// The keys of the project dictionary in their replacement order.
const std::vector<std::string>& expected_keys() {
    // Spellings that differ only in letter case or in blanks inside the braces are separate keys,
    // such as "{{nr_uprawnien}}" and "{{nr_uprawnien }}". The list is compared with the map's keys
    // as a sequence, so a new key must be inserted at its replacement position, and the counts of
    // 73 in the tests must be raised with it.
    static const std::vector<std::string> keys = {
        "{PROJEKT_ID}", "projekt_id", "{NR_ID_ZGLOSZENIA}", "{NAZWA_PRACY}",
        "{DATA_ROZPOCZECIA_PRAC}", "{CEL_PRACY}", "{CEL_PRACY2}", "{Cel_Pracy2}", "{FIRMA}",
        "{ADRES_FIRMY}", "{NIP_FIRMY}", "{KIEROWNIK_PRAC}", "{NR_UPRAWNIEN_KIEROWNIKA}",
        "{WOJEWODZTWO}", "{POWIAT}", "{GMINA}", "{OBREB}",
        // the document date
        "{DATA_DZIS}", "{DATA_DZISIEJSZA}", "{{data_dzisiejsza}}", "{data_dzisiejsza}",
        "{{ data_dzisiejsza }}", "{DATA_ZAKONCZENIA_PRAC}",
        // the notification's own spellings
        "{ZGL_WOJEWODZTWO}", "{ZGL_POWIAT}", "{ZGL_JEDNOSTKA}", "{ZGL_OBREB}", "{ZGL_KIEROWNIK}",
        "{KIEROWNIK_NR_UPR}", "{ZGL_WYKONAWCA_NAZWA}", "{ZGL_WYKONAWCA_ADRES}",
        "{ZGL_WYKONAWCA_ID}",
        // double braces
        "{{ wykonawca_adres }}", "{{wykonawca_adres}}", "{{ wykonawca_nazwa }}",
        "{{wykonawca_nazwa}}", "{{ wykonawca_nip }}", "{{wykonawca_nip}}", "{{ id_zgloszenia }}",
        "{{id_zgloszenia}}", "{{ kierownik }}", "{{kierownik}}", "{{ nr_uprawnien }}",
        "{{nr_uprawnien}}", "{{nr_uprawnien }}", "{{ ksiega_robot }}", "{{ksiega_robot}}",
        "{DZIALKI_PRZEDMIOTOWE}", "{UKLAD_WSPOLRZEDNYCH}", "{{uklad_wspolrzednych}}",
        "{{ uklad_wspolrzednych }}", "{GODLO_MAPY}", "{{godlo_mapy}}", "{{ godlo_mapy }}",
        "{DATA_POMIARU}", "{{data_pomiaru}}", "{{ data_pomiaru }}", "{wojewodztwo}", "{gmina}",
        "{data_pomiaru}", "{Cel_pracy}", "{wykonawca_nazwa}", "{wykonawca_adres}",
        "{wykonawca_nip}", "{ksiega_robot}", "{ID_OBREB}", "{adres_dzialki}", "{{ adres_dzialki }}",
        "{SZKIC_OBIEKT}", "{{ szkic_obiekt }}", "{kierownik}", "{nr_uprawnien}",
        "{ID_JEDNOSTKI_EWIDENCYJNEJ}"};
    return keys;
}

/// A `teryt` whose answers name their call, whose location checks can be
/// made to fail, and which records every call in order.
struct ScriptedTeryt {
    // Holds failed calls too, because a call is logged before its failure is raised. Arguments are
    // logged as Python reprs, which keeps '' and None apart.
    std::vector<std::string> calls;
    /// The checks that raise LocationValidationError: "jednostka" (both
    /// name calls), "jednostka_krotka", "jednostka_pelna", "lokalizacja", "obreb".
    std::vector<std::string> failing;
    // The answers to the precinct code and location questions. The lambdas read them at the time
    // of the call, so a test may change them before or after install().
    Value kod_obrebu = Value("");
    Value lokalizacja = Value("146501_1.0005");
    // Shared with the registry once install() has run. The lambdas inside hold a pointer to this
    // object, so it has to stay alive and in place for as long as a map is built through the
    // installed api.
    std::shared_ptr<teryt::Api> api = std::make_shared<teryt::Api>();

    ScriptedTeryt() {
        // One function serves both the short and the full unit name, and short_name decides under
        // which name the call is logged and can fail. With "Wzorcowo" the short form answers
        // "gmina Wzorcowo" and the full form "jednostka Wzorcowo", so a test can tell from the
        // text which call filled a key.
        api->formalna_nazwa_jednostki = [this](const Value& written, const kal::ValueList&,
                                               const Value& code, bool short_name) {
            const std::string which = short_name ? "jednostka_krotka" : "jednostka_pelna";
            record(which + "(" + repr(written) + ", " + repr(code) + ")", which);
            return Value(std::string(short_name ? "gmina " : "jednostka ") +
                         kal::py::py_str(written));
        };
        // The written name goes into the answer untrimmed, which lets a test see whether the
        // caller changed it on the way in or out.
        api->formalna_nazwa_obrebu = [this](const Value& written, const kal::ValueList&,
                                            const Value& location) {
            record("obreb(" + repr(written) + ", " + repr(location) + ")", "obreb");
            return Value("obręb " + kal::py::py_str(written));
        };
        api->identyfikator_lokalizacji_projektu = [this](const teryt::ProjectRecord&) {
            record("lokalizacja()", "lokalizacja");
            return lokalizacja;
        };
        // This and the three functions below log straight into calls instead of going through
        // record(), so they cannot be made to fail.
        api->kod_obrebu_z_teryt = [this](const Value& location) {
            calls.push_back("kod_obrebu(" + repr(location) + ")");
            return kod_obrebu;
        };
        // The "J:" prefix marks a value that came from here. When it turns up as an argument of a
        // later call, the log proves that the unit code was derived from the location first.
        api->kod_jednostki_z_teryt = [this](const Value& location) {
            calls.push_back("kod_jednostki(" + repr(location) + ")");
            return Value("J:" + kal::py::py_str(location));
        };
        // Answers with the repr of its argument, so the text in the map shows whether an empty
        // text or None was passed: "gmina z ''" against "gmina z None".
        api->nazwa_gminy_z_jednostki = [this](const Value& text) {
            calls.push_back("gmina_z_jednostki(" + repr(text) + ")");
            return Value("gmina z " + repr(text));
        };
        api->nazwa_powiatu_do_dokumentu = [this](const Value& text) {
            calls.push_back("powiat(" + repr(text) + ")");
            return Value("powiat z " + repr(text));
        };
    }

    // Lists the four names that record() is called with, so each call that can fail does.
    void fail_everything() {
        failing = {"jednostka_krotka", "jednostka_pelna", "lokalizacja", "obreb"};
    }

    /// Registers it and loads the module over it.
    void install() const {
        // The order matters: the module takes its host modules while loading, so the api has to be
        // in the registry first, and the earlier loaded state has to be dropped for load() to bind
        // again.
        kal::plugin::Registry::instance().provide(teryt::MODULE_NAME, api);
        dc::unload_for_tests();
        dc::load();
    }

    static std::string repr(const Value& value) { return kal::py::py_repr(value); }

    // Logs first and throws second, so the call that failed is the last entry a test finds when
    // the error ends the work. The thrown text carries the name of the check, which the tests
    // compare with the warnings or the error message.
    void record(const std::string& call, const std::string& which) {
        calls.push_back(call);
        for (const std::string& name : failing) {
            if (name == which) {
                throw LocationValidationError("nie potwierdzono: " + which);
            }
        }
    }
};

class placeholders : public ::testing::Test {
protected:
    // Declared in the fixture, so each test gets its own database object.
    project_fixture::SeededDatabase database;

    /// The dictionary of the stored project `id`, built inside its session.
    Value map_of(std::int64_t id, const dc::MapujZmienneProjektuOptions& options = {}) const {
        // The session is declared before the record and so outlives it, and it is still open while
        // the map is built, when further reads of the project's data may be needed. The finished
        // map is returned after that and used without a session.
        db::DbSession session(database.engine());
        const std::shared_ptr<db::Projekt> projekt = dc::pobierz_dane_projektu(Value(id), session);
        return dc::mapuj_zmienne_projektu(*projekt, options);
    }
};

// The lenient road must yield a complete map even when nothing can be confirmed: failures become
// warnings and the affected keys fall back to other values.
TEST_F(placeholders, lenient_road_with_every_check_failing_still_gives_the_73_keys_in_order) {
    // Removed before install() loads the module, since the binding is made at load time. The
    // assertion below confirms that no map sheet module was bound, which is why the sheet keys are
    // expected to be empty.
    kal::plugin::Registry::instance().remove(kal::host::sheet_index::MODULE_NAME);
    ScriptedTeryt scripted;
    scripted.fail_everything();
    // A marker that must not appear in the map: the location check throws before it can return
    // this text.
    scripted.lokalizacja = Value("nieużywany");
    scripted.install();
    ASSERT_EQ(dc::detail::bound().sheet_index, nullptr);
    const std::int64_t id = database.add_project(Value::map());

    std::vector<std::string> warnings;
    dc::MapujZmienneProjektuOptions options;
    options.strict_location = false;
    // The list is borrowed through a pointer and has to outlive the calls that use the options.
    options.ostrzezenia = &warnings;
    // Kept alive to the end of the test, because the six document date keys are compared with this
    // text and the second map built below must equal the first.
    const dc::ustaw_date_dokumentu scope(Value("31.12.2025"));
    const Value map = map_of(id, options);

    ASSERT_EQ(expected_keys().size(), 73u);
    EXPECT_EQ(map.keys(), expected_keys());
    // The two name checks fail already at the location identifier they ask for.
    EXPECT_EQ(warnings,
              (std::vector<std::string>{"Gmina: nie potwierdzono: lokalizacja",
                                        "Jednostka ewidencyjna: nie potwierdzono: lokalizacja",
                                        "Identyfikator lokalizacji: nie potwierdzono: lokalizacja",
                                        "Obręb: nie potwierdzono: obreb"}));
    // Every key is checked, so a value that slips into a wrong key is noticed. The fallbacks show
    // in the texts: the commune name is asked with '' and gives "gmina z ''", the district was
    // never written and gives "powiat z None", and the unit code of the empty location is "J:"
    // followed by nothing.
    for (const std::string& key : expected_keys()) {
        SCOPED_TRACE(key);
        if (key == "{PROJEKT_ID}" || key == "projekt_id") {
            EXPECT_EQ(map[key], Value(id));
        } else if (key.find("data_dzisiejsza") != std::string::npos || key == "{DATA_DZIS}" ||
                   key == "{DATA_DZISIEJSZA}" || key == "{DATA_ZAKONCZENIA_PRAC}") {
            EXPECT_EQ(map[key], Value("31.12.2025"));
        } else if (key == "{GMINA}" || key == "{gmina}") {
            EXPECT_EQ(map[key], Value("gmina z ''"));
        } else if (key == "{POWIAT}" || key == "{ZGL_POWIAT}") {
            EXPECT_EQ(map[key], Value("powiat z None"));
        } else if (key == "{ID_JEDNOSTKI_EWIDENCYJNEJ}") {
            EXPECT_EQ(map[key], Value("J:"));
        } else {
            EXPECT_EQ(map[key], Value(""));
        }
    }
    // The register codes are asked of the fallen-back empty identifier.
    EXPECT_NE(std::find(scripted.calls.begin(), scripted.calls.end(), "kod_obrebu('')"),
              scripted.calls.end());
    EXPECT_EQ(scripted.calls.back(), "kod_jednostki('')");

    // Without a list the warnings are dropped and the map is the same.
    options.ostrzezenia = nullptr;
    // The keys are compared separately as well, so that their order is checked explicitly. The
    // count of 4 shows that the second build did not write to the list used by the first.
    const Value without_list = map_of(id, options);
    EXPECT_EQ(without_list, map);
    EXPECT_EQ(without_list.keys(), map.keys());
    EXPECT_EQ(warnings.size(), 4u);
}

// The options leave strict_location at its default, which is the strict road: the first failed
// check ends the build with an exception. The log of calls shows how far it got.
TEST_F(placeholders, strict_road_ends_at_its_first_failing_check_without_a_map) {
    struct Case {
        const char* failing;
        std::vector<std::string> calls;
    };
    // Each list ends with the call that fails. Both unit names ask for the location and its unit
    // code again, so failing "jednostka_pelna" leaves six entries: three for the short name, which
    // succeeded, and three for the full one. A failing "lokalizacja" stops at the very first call,
    // before any name is asked.
    const std::vector<Case> cases = {
        {"jednostka_krotka",
         {"lokalizacja()", "kod_jednostki('146501_1.0005')",
          "jednostka_krotka('Wzorcowo', 'J:146501_1.0005')"}},
        {"jednostka_pelna",
         {"lokalizacja()", "kod_jednostki('146501_1.0005')",
          "jednostka_krotka('Wzorcowo', 'J:146501_1.0005')", "lokalizacja()",
          "kod_jednostki('146501_1.0005')", "jednostka_pelna('Wzorcowo', 'J:146501_1.0005')"}},
        {"lokalizacja", {"lokalizacja()"}},
        {"obreb",
         {"lokalizacja()", "kod_jednostki('146501_1.0005')",
          "jednostka_krotka('Wzorcowo', 'J:146501_1.0005')", "lokalizacja()",
          "kod_jednostki('146501_1.0005')", "jednostka_pelna('Wzorcowo', 'J:146501_1.0005')",
          "lokalizacja()", "obreb(' Zarzecze ', '146501_1.0005')"}},
    };
    const std::int64_t id = database.add_project(
        Value::map({{"zgl_jednostka", "Wzorcowo"}, {"zgl_obreb", " Zarzecze "}}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        ScriptedTeryt scripted;
        scripted.failing = {c.failing};
        scripted.install();
        // Starts with an entry of the caller's own, to show that the strict road neither adds to
        // the list nor clears it.
        std::vector<std::string> warnings = {"od wołającego"};
        dc::MapujZmienneProjektuOptions options;
        options.ostrzezenia = &warnings;
        // The inner try checks the message and then throws again, so that EXPECT_THROW still sees
        // the exception and checks its type. Without the rethrow the macro would report that
        // nothing was thrown.
        EXPECT_THROW(
            {
                try {
                    static_cast<void>(map_of(id, options));
                } catch (const LocationValidationError& error) {
                    EXPECT_EQ(std::string(error.what()),
                              std::string("nie potwierdzono: ") + c.failing);
                    throw;
                }
            },
            LocationValidationError);
        // The lenient-only fallbacks are never asked; nothing after the failure runs.
        EXPECT_EQ(scripted.calls, c.calls);
        EXPECT_EQ(warnings, std::vector<std::string>{"od wołającego"});
    }
    // Without a failure the strict road asks the district after the four
    // location values, and passes the results on unchanged.
    ScriptedTeryt scripted;
    scripted.install();
    const Value map = map_of(id);
    EXPECT_EQ(map["{GMINA}"], Value("gmina Wzorcowo"));
    EXPECT_EQ(map["{ZGL_JEDNOSTKA}"], Value("jednostka Wzorcowo"));
    // Two blanks after "obręb": one from the scripted answer and one from the stored " Zarzecze ",
    // so neither side trims the text.
    EXPECT_EQ(map["{OBREB}"], Value("obręb  Zarzecze "));
    EXPECT_EQ(map["{ZGL_OBREB}"], map["{OBREB}"]);
    // Index 8 is the ninth call. The short and the full name take three calls each, the location
    // one and the precinct one, which fills indexes 0 to 7.
    EXPECT_EQ(scripted.calls.at(8), "powiat(None)");
}

TEST_F(placeholders, project_fields_fill_their_keys_from_a_stored_project) {
    // The four parcels cover the listing rules. " 12/3 " is trimmed, "15" is no subject parcel,
    // the blank number is skipped and the second "12/3" is kept, giving "12/3, 12/3". Only the
    // last parcel is both a subject and has an address, so its address is used, not that of parcel
    // 15.
    const std::int64_t id = database.add_project(Value::map({
        {"numer_zgloszenia", "GK.6640.12.2025"},
        {"nazwa_pracy", "Podział działki"},
        {"zgl_data", Value(kal::Date(2025, 3, 7))},
        {"zgl_cel", "podział"},
        {"zgl_cel2", ""},
        {"zgl_wykonawca_nazwa", "Geo-Pomiar"},
        {"zgl_wykonawca_adres", "ul. Polna 1"},
        {"zgl_wykonawca_id", "1234567890"},
        {"zgl_kierownik", "Jan Nowak"},
        {"kierownik_nr_upr", "12345"},
        {"zgl_wojewodztwo", "mazowieckie"},
        {"zgl_powiat", " WZORCOWSKI "},
        {"zgl_jednostka", "Wzorcowo"},
        {"zgl_obreb", "Zarzecze"},
        {"zgl_id_obreb", "146501_1.0005"},
        {"ksiega_robot", "KR-7"},
        {"epsg_kod", "EPSG:2178"},
        {"data_pomiaru", Value(kal::Date(2025, 4, 1))},
        {"gml_cache_json", R"([{"nr": "1", "_points": [[5579990.0, 6212010.0]]}])"},
        {"dzialki",
         Value::list(
             {Value::map({{"numer_dzialki", " 12/3 "}, {"czy_przedmiotowa", true}}),
              Value::map(
                  {{"numer_dzialki", "15"}, {"czy_przedmiotowa", false}, {"adres", "ul. Obca 2"}}),
              Value::map({{"numer_dzialki", "   "}, {"czy_przedmiotowa", true}}),
              Value::map({{"numer_dzialki", "12/3"},
                          {"czy_przedmiotowa", true},
                          {"adres", " Wzorcowo, ul. Leśna 4, "}})})},
    }));
    const Value map = map_of(id);
    EXPECT_EQ(map.size(), 73u);
    // A selection of keys rather than all 73, often with two spellings of one field to show that
    // they get the same text. Some values are reshaped on the way: " WZORCOWSKI " becomes
    // "wzorcowski", the date 2025-03-07 becomes "07.03.2025", and the address loses its outer
    // blanks but keeps its last comma, which only the sketch text drops before adding ", dz. 12/3,
    // 12/3".
    const std::vector<std::pair<std::string, Value>> expected = {
        {"{NR_ID_ZGLOSZENIA}", Value("GK.6640.12.2025")},
        {"{{ id_zgloszenia }}", Value("GK.6640.12.2025")},
        {"{NAZWA_PRACY}", Value("Podział działki")},
        {"{DATA_ROZPOCZECIA_PRAC}", Value("07.03.2025")},
        {"{CEL_PRACY}", Value("podział")},
        {"{Cel_pracy}", Value("podział")},
        {"{CEL_PRACY2}", Value("")},
        {"{FIRMA}", Value("Geo-Pomiar")},
        {"{{wykonawca_nazwa}}", Value("Geo-Pomiar")},
        {"{ADRES_FIRMY}", Value("ul. Polna 1")},
        {"{NIP_FIRMY}", Value("1234567890")},
        {"{{ wykonawca_nip }}", Value("1234567890")},
        {"{KIEROWNIK_PRAC}", Value("Jan Nowak")},
        {"{kierownik}", Value("Jan Nowak")},
        {"{{nr_uprawnien }}", Value("12345")},
        {"{WOJEWODZTWO}", Value("mazowieckie")},
        {"{POWIAT}", Value("wzorcowski")},
        {"{GMINA}", Value("Wzorcowo")},
        {"{ZGL_JEDNOSTKA}", Value("Wzorcowo - miasto")},
        {"{OBREB}", Value("Zarzecze")},
        {"{ksiega_robot}", Value("KR-7")},
        {"{DZIALKI_PRZEDMIOTOWE}", Value("12/3, 12/3")},
        {"{UKLAD_WSPOLRZEDNYCH}", Value("PL-2000/7")},
        {"{GODLO_MAPY}", Value(kal::host::sheet_index::sheet_designation(5579990.0, 6212010.0))},
        {"{DATA_POMIARU}", Value("01.04.2025")},
        {"{data_pomiaru}", Value("01.04.2025")},
        {"{ID_OBREB}", Value("146501_1.0005")},
        {"{adres_dzialki}", Value("Wzorcowo, ul. Leśna 4,")},
        {"{SZKIC_OBIEKT}", Value("Wzorcowo, ul. Leśna 4, dz. 12/3, 12/3")},
        {"{ID_JEDNOSTKI_EWIDENCYJNEJ}", Value("146501_1")},
    };
    for (const auto& [key, value] : expected) {
        SCOPED_TRACE(key);
        EXPECT_EQ(map[key], value);
    }
    // The expected sheet is computed with sheet_designation from the same point that is stored in
    // the project, so this line rules out that both sides agree merely by being empty.
    EXPECT_NE(map["{GODLO_MAPY}"], Value(""));
    // No document date is set in this test, so the comparison is with data_dokumentu() and not
    // with a fixed text.
    EXPECT_EQ(map["{DATA_DZIS}"], Value(dc::data_dokumentu()));
}

// A character no document may hold in a project text field is left out of
// every placeholder the field fills, with one warning naming the column.
TEST_F(placeholders, characters_no_document_may_hold_leave_the_fields_with_a_warning) {
    // The number is written as two adjacent literals because a hex escape takes in every hex digit
    // that follows it; in one literal the "12" would become part of the escape. After "\x01" the
    // blank ends the escape by itself.
    const std::int64_t id = database.add_project(Value::map({
        {"numer_zgloszenia", "GK.6640.\x0b"
                             "12.2025"},
        {"zgl_kierownik", "Jan\x01 Nowak"},
        {"zgl_cel", "podział"},
    }));
    // Has to exist before the map is built, since the warnings are printed during the build.
    const kal::console::ConsoleCapture capture;
    const Value map = map_of(id);
    EXPECT_EQ(map["{NR_ID_ZGLOSZENIA}"], Value("GK.6640.12.2025"));
    EXPECT_EQ(map["{{ id_zgloszenia }}"], Value("GK.6640.12.2025"));
    EXPECT_EQ(map["{KIEROWNIK_PRAC}"], Value("Jan Nowak"));
    EXPECT_EQ(map["{CEL_PRACY}"], Value("podział"));
    const std::vector<std::string> warnings =
        dossier_core_tests::operat_warning_lines(capture.text());
    const std::string record = "tabeli projekty (rekord " + std::to_string(id) + ")";
    // The codes are printed in decimal, so the character 0x0b appears as 11. The equality also
    // shows that zgl_cel, which holds no such character, causes no line, and that a field filling
    // several keys is reported once.
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "[OPERAT] UWAGA: Kolumna numer_zgloszenia " + record +
                                ": usunięto znaki niedozwolone w dokumencie (kody 11)",
                            "[OPERAT] UWAGA: Kolumna zgl_kierownik " + record +
                                ": usunięto znaki niedozwolone w dokumencie (kody 1)",
                        }));
}

TEST_F(placeholders, within_a_parcel_read_scope_the_project_parcels_are_read_once) {
    const std::int64_t id = database.add_project(Value::map({
        {"zgl_id_obreb", "146501_1.0005"},
        {"gml_cache_json", R"([{"nr": "1", "_points": [[5579990.0, 6212010.0]]}])"},
        {"dzialki",
         Value::list({Value::map({{"numer_dzialki", "12/3"},
                                  {"czy_przedmiotowa", true},
                                  {"identyfikator_pelny", "146501_1.0005.12/3"},
                                  {"adres", "ul. Leśna 4"}}),
                      Value::map({{"numer_dzialki", "15"}, {"czy_przedmiotowa", false}})})},
    }));
    // The project read without its heavy columns, so that the map sheet's
    // read of the stored parcel list is a statement of its own.
    auto light_map = [this, id]() {
        // Each call opens a session of its own, so reads saved between two calls are saved by the
        // read scope and not by the session.
        db::DbSession session(database.engine());
        const std::shared_ptr<db::Projekt> projekt =
            dc::wymagany_projekt_bez_ciezkich_kolumn(session, Value(id));
        return dc::mapuj_zmienne_projektu(*projekt);
    };
    // Reads of the parcel table and of the stored parcel list.
    auto reads = [](const db::StatementLog& log) {
        // Counts statements by their text. One that mentions both the parcel table and the stored
        // list would raise both counters.
        std::size_t parcels = 0;
        std::size_t stored = 0;
        for (const std::string& statement : log.statements()) {
            parcels += statement.find("FROM \"dzialki\"") != std::string::npos ? 1 : 0;
            stored += statement.find("gml_cache_json") != std::string::npos ? 1 : 0;
        }
        return std::pair{parcels, stored};
    };
    Value first;
    std::pair<std::size_t, std::size_t> one_call;
    {
        // The log lives only in this block, so the baseline holds the statements of exactly one
        // call made without a scope.
        const db::StatementLog log;
        first = light_map();
        one_call = reads(log);
    }
    // Guards the comparisons below: with no parcel reads in the baseline, "not more than" and
    // "twice as many" would prove nothing.
    ASSERT_GT(one_call.first, 0u);
    ASSERT_EQ(one_call.second, 1u);
    EXPECT_EQ(first["{DZIALKI_PRZEDMIOTOWE}"], Value("12/3"));
    EXPECT_EQ(first["{adres_dzialki}"], Value("ul. Leśna 4"));
    EXPECT_NE(first["{GODLO_MAPY}"], Value(""));
    {
        const db::StatementLog log;
        const dc::detail::ProjectParcelReadScope scope;
        // A scope opened inside another must work as well, and the counts below must hold with
        // both open.
        const dc::detail::ProjectParcelReadScope inner;
        EXPECT_EQ(light_map(), first);
        const std::pair<std::size_t, std::size_t> after_one = reads(log);
        // At most the baseline, not equal to it, because the scope may also save repeated reads
        // within a single call. The second call must then leave both counters exactly where they
        // were.
        EXPECT_LE(after_one.first, one_call.first);
        EXPECT_EQ(after_one.second, 1u);
        EXPECT_EQ(light_map(), first);
        EXPECT_EQ(reads(log), after_one);
    }
    // Without a scope every call reads them again.
    const db::StatementLog log;
    EXPECT_EQ(light_map(), first);
    EXPECT_EQ(light_map(), first);
    EXPECT_EQ(reads(log), (std::pair<std::size_t, std::size_t>{2 * one_call.first, 2}));
}

TEST_F(placeholders, precinct_number_from_the_written_number_or_the_precinct_code) {
    struct Case {
        const char* note;
        Value zgl_id_obreb;
        Value zgl_obreb;
        Value code;
        const char* expected;
    };
    // A written number is used before the code, so " 0007 " gives "0007" although the code ends in
    // 0004. The result is then dropped if it equals the precinct's name, ignoring case and outer
    // blanks: "x.AB" yields "AB", which matches "ab", and the key stays empty. A written number
    // dropped this way is not replaced by the code's, as the "Śródmieście" case shows.
    const std::vector<Case> cases = {
        {"the code's part after its first point", Value(""), Value("Zarzecze"),
         Value("146501_1.0004"), "0004"},
        {"only the first point splits", Value(), Value(""), Value("146501_1.0004.x"), "0004.x"},
        {"a code without a point leaves it empty", Value(""), Value("Zarzecze"), Value("146501_1"),
         ""},
        {"no number and no code", Value(""), Value(""), Value(""), ""},
        {"the written number wins, trimmed", Value(" 0007 "), Value(""), Value("146501_1.0004"),
         "0007"},
        {"the precinct's name in other case is not printed", Value("Śródmieście"),
         Value(" śródmieście "), Value("146501_1.0004"), ""},
        {"the code's number equal to the name is not printed either", Value(""), Value("ab"),
         Value("x.AB"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        ScriptedTeryt scripted;
        scripted.kod_obrebu = c.code;
        scripted.install();
        const std::int64_t id = database.add_project(
            Value::map({{"zgl_id_obreb", c.zgl_id_obreb}, {"zgl_obreb", c.zgl_obreb}}));
        // The location in the logged call is the scripted default, so the answer depends on the
        // case's code alone and not on the project's own fields.
        EXPECT_EQ(map_of(id)["{ID_OBREB}"], Value(c.expected));
        // The code is asked of the location identifier whether or not a number is written.
        EXPECT_NE(
            std::find(scripted.calls.begin(), scripted.calls.end(), "kod_obrebu('146501_1.0005')"),
            scripted.calls.end());
    }
}

// The subject flag as the database may hold it, read as a whole number
// that is not zero: null and zero are left out by the database, the rest
// is read and tested as ever (a text, an empty blob and 0.5 read as zero).
TEST_F(placeholders, subject_parcels_are_those_whose_stored_flag_reads_as_true) {
    // The position in this list plus one is the parcel number: "2" is parcel 5 and "-1" is parcel
    // 8. Together with "1" for parcel 1 these are the flags that count as set.
    const char* const flags[] = {"1", "0", "NULL", "0.0", "2", "'tak'", "''", "-1", "X''", "0.5"};
    Value parcels = Value::list();
    for (std::size_t i = 0; i < std::size(flags); ++i) {
        // Only parcel 2, whose flag is 0, has an address. If its flag were read wrongly, the
        // address would show in the sketch text as well as the number in the list.
        parcels.push_back(Value::map({{"numer_dzialki", std::to_string(i + 1)},
                                      {"adres", i == 1 ? "ul. Nieprzedmiotowa" : ""}}));
    }
    const std::int64_t id = database.add_project(Value::map({{"dzialki", parcels}}));
    {
        // Written with plain SQL so that the column receives the literals as they stand, including
        // a text, a blob and a fraction. The block closes this session before map_of opens
        // another.
        db::DbSession session(database.engine());
        for (std::size_t i = 0; i < std::size(flags); ++i) {
            session.connection().exec(
                "UPDATE dzialki SET czy_przedmiotowa = " + std::string(flags[i]) +
                " WHERE numer_dzialki = '" + std::to_string(i + 1) + "'");
        }
    }
    const Value map = map_of(id);
    EXPECT_EQ(map["{DZIALKI_PRZEDMIOTOWE}"].as_str(), "1, 5, 8");
    EXPECT_EQ(map["{SZKIC_OBIEKT}"].as_str(), "dz. 1, 5, 8");
}

TEST_F(placeholders, address_and_object_of_the_sketch) {
    struct Case {
        const char* note;
        Value adres_dzialki;
        Value parcels;
        const char* adres;
        const char* szkic;
    };
    const auto parcel = [](const char* number, bool subject, Value adres = Value()) {
        return Value::map({{"numer_dzialki", number},
                           {"czy_przedmiotowa", subject},
                           {"adres", std::move(adres)}});
    };
    // Two rules meet here. The address key takes the first subject parcel whose address is not
    // blank, otherwise the project's own, and only trims outer blanks. The sketch also strips
    // trailing commas and semicolons and appends the subject parcels: "ul. Działkowa 8" with 7 and
    // 8 gives "ul. Działkowa 8, dz. 7, 8", and without an address just "dz. 7, 8".
    const std::vector<Case> cases = {
        {"an address ending in a comma, no subject parcel", Value(" ul. Lipowa 3, "), Value::list(),
         "ul. Lipowa 3,", "ul. Lipowa 3"},
        {"trailing blanks, commas and semicolons all go from the sketch", Value("Rynek 1 ;, ;"),
         Value::list(), "Rynek 1 ;, ;", "Rynek 1"},
        {"no address, subject parcels 7 and 8", Value(),
         Value::list({parcel("7", true), parcel("9", false, Value("ul. Obca")), parcel("8", true)}),
         "", "dz. 7, 8"},
        {"the first subject parcel with an address wins over the project's",
         Value("ul. Projektowa"),
         Value::list(
             {parcel("7", true, Value("  ")), parcel("8", true, Value(" ul. Działkowa 8 "))}),
         "ul. Działkowa 8", "ul. Działkowa 8, dz. 7, 8"},
        {"nothing at all", Value(""), Value::list(), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        const std::int64_t id = database.add_project(
            Value::map({{"adres_dzialki", c.adres_dzialki}, {"dzialki", c.parcels}}));
        const Value map = map_of(id);
        EXPECT_EQ(map["{adres_dzialki}"], Value(c.adres));
        EXPECT_EQ(map["{{ adres_dzialki }}"], Value(c.adres));
        EXPECT_EQ(map["{SZKIC_OBIEKT}"], Value(c.szkic));
        EXPECT_EQ(map["{{ szkic_obiekt }}"], Value(c.szkic));
    }
}

TEST_F(placeholders, a_failing_map_sheet_leaves_its_keys_empty_with_one_console_line) {
    auto sheets = std::make_shared<kal::host::sheet_index::Api>();
    // The return type is spelled out because the body only throws; it would otherwise be deduced
    // as void. The scale goes into the message so that the printed line shows which one was asked
    // for.
    sheets->oblicz_godlo_dla_projektu = [](const kal::host::sheet_index::ProjectFields&,
                                           int skala) -> Value {
        throw kal::ValueError("brak skorowidza dla skali " + std::to_string(skala));
    };
    // Registered before the module is unloaded and loaded again, as otherwise the module would
    // keep the map sheet functions it bound earlier.
    kal::plugin::Registry::instance().provide(kal::host::sheet_index::MODULE_NAME, sheets);
    dc::unload_for_tests();
    dc::load();
    const std::int64_t id = database.add_project(Value::map({{"zgl_jednostka", "Wzorcowo"}}));
    Value map;
    std::string printed;
    {
        kal::console::ConsoleCapture capture;
        map = map_of(id);
        printed = capture.text();
    }
    // Compares the whole captured output, so the failure must be reported once although three keys
    // depend on the sheet.
    EXPECT_EQ(printed, "[OPERAT] Błąd obliczania godła: brak skorowidza dla skali 500\n");
    for (const char* key : {"{GODLO_MAPY}", "{{godlo_mapy}}", "{{ godlo_mapy }}"}) {
        EXPECT_EQ(map[key], Value("")) << key;
    }
    EXPECT_EQ(map.size(), 73u);
}

TEST_F(placeholders, dates_stored_as_text_are_read_or_refused_naming_the_field) {
    // A record given as a map, or a database text that is no ISO date, may
    // carry a text where the database keeps a date.
    struct Case {
        const char* field;
        const char* text;
        const char* printed; // "" when refused
    };
    // Both accepted forms come out as dd.mm.yyyy with leading zeros, and " 7.3.2025 " shows that
    // outer blanks and single digits are allowed. Refused are a month in words, text after the
    // year and a day the month does not have.
    const Case cases[] = {
        {"zgl_data", "2025-03-07", "07.03.2025"},     {"zgl_data", " 7.3.2025 ", "07.03.2025"},
        {"data_pomiaru", "20.02.2026", "20.02.2026"}, {"zgl_data", "10 lutego 2026", ""},
        {"data_pomiaru", "20.02.2026r", ""},          {"zgl_data", "31.02.2026", ""},
    };
    for (const Case& c : cases) {
        // For data_pomiaru the key is given twice with the same text, so it does not matter which
        // of the two entries counts.
        const Value projekt = Value::map({{"id", 7}, {c.field, c.text}, {"data_pomiaru", c.text}});
        const std::string key =
            std::string(c.field) == "zgl_data" ? "{DATA_ROZPOCZECIA_PRAC}" : "{DATA_POMIARU}";
        if (*c.printed != '\0') {
            EXPECT_EQ(dc::mapuj_zmienne_projektu(projekt)[key], Value(c.printed)) << c.text;
            continue;
        }
        // Holds just the one date field, so that the field named in the message is the one under
        // test. With two unreadable dates the error would name whichever is read first.
        const Value only = Value::map({{"id", 7}, {c.field, c.text}});
        std::string message;
        // If nothing is thrown, message stays empty and the comparison below fails, so an
        // unexpected success is noticed too. The message quotes the text without its outer blanks.
        try {
            dc::mapuj_zmienne_projektu(only);
        } catch (const kal::ValueError& error) {
            message = error.what();
        }
        EXPECT_EQ(message, std::string("Pole ") + c.field +
                               " projektu 7 zawiera datę, której nie można odczytać: '" +
                               kal::text::py_strip(c.text) +
                               "' (czytane są daty w postaci dd.mm.rrrr i rrrr-mm-dd)");
    }
    // A date with a time of day is accepted as well, and the 12:30 is left out of the printed
    // text.
    const Value dated =
        Value::map({{"id", 1}, {"zgl_data", Value(kal::DateTime(2025, 3, 7, 12, 30))}});
    EXPECT_EQ(dc::mapuj_zmienne_projektu(dated)["{DATA_ROZPOCZECIA_PRAC}"], Value("07.03.2025"));
}

} // namespace
