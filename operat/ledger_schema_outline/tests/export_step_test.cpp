// The export step: the analysis of the drawing, its questions, and the
// export settings made from the answers.

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "host/building_sheet_choices/building_sheet_choices.hpp"
#include "host/identifier_realms/identifier_realms.hpp"
#include "host/office_system_traits/office_system_traits.hpp"
#include "host/planning_adapter/planning_adapter.hpp"
#include "host/submission_repairs/submission_repairs.hpp"
#include "operat/ledger_change_outline/answers.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"
#include "operat/ledger_schema_outline/ledger_schema_outline.hpp"
#include "sketchboard/delta_publisher/tests/fixture.hpp"

namespace kal::operat::ledger_schema_outline {
namespace {

namespace lco = kal::operat::ledger_change_outline;
namespace dpt = kal::sketchboard::delta_publisher::testing;
using kal::host::sheet_items::PointList;

class ExportStepTest : public ::testing::Test {
protected:
    void SetUp() override {
        dpt::register_host();
        kal::host::sheet_items::register_standin();
        kal::host::building_sheet_choices::register_standin();
        kal::host::identifier_realms::register_standin();
        kal::host::office_system_traits::register_standin();
        kal::host::submission_repairs::register_standin();
        kal::host::planning_adapter::register_standin();
        lco::unload_for_tests();
        unload_for_tests();
    }
    void TearDown() override {
        unload_for_tests();
        lco::unload_for_tests();
    }
};

// Fills in only the fields that the counting reads. The default type is a polyline, so an entity
// counts unless a test passes a text type; an empty local_id makes the entity count by its
// position in the list.
EntityPtr entity(const std::string& code, const std::string& status, const std::string& local_id,
                 const std::string& type = "LWPOLYLINE") {
    auto ent = kal::host::sheet_items::make_entity();
    ent->gml_code = code;
    ent->gml_status = status;
    ent->gml_local_id = local_id;
    ent->entity_type = type;
    return ent;
}

/// A modified contour whose only change is the given internal mark.
EntityPtr modified_contour(const std::string& local_id, const std::string& mark,
                           const Value& value) {
    // The ring is a closed 10 by 10 square, its first point repeated at the end. It is registered
    // with powierzchnia "0.5", which is the value a later difference is measured against.
    auto ent = dpt::register_entity("EGUG", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}},
                                    Value::map({{"powierzchnia", Value("0.5")}}));
    ent->gml_local_id = local_id;
    // Set only after registration, so the mark is a difference from the registered state. With
    // mark "powierzchnia" and value "0.7" it overwrites the registered "0.5" and becomes a real
    // attribute change.
    ent->gml_attributes.set(mark, value);
    return ent;
}

std::string sample(const std::string& name) { return std::string(KAL_SAMPLES_DIR) + "/" + name; }

// Builds a list, so a comparison with it also checks the order of the texts. Use text_set where
// the result is a set.
Value texts(std::initializer_list<const char*> items) {
    Value list = Value::list();
    for (const char* item : items) {
        list.push_back(Value(item));
    }
    return list;
}

// Builds a set, so repeated items collapse and the order of the arguments has no effect. An empty
// argument list gives an empty set, which is a different value from null; the subject parcel tests
// depend on that difference.
Value text_set(std::initializer_list<const char*> items) {
    Value set = Value::set();
    for (const char* item : items) {
        set.add(Value(item));
    }
    return set;
}

// --- counting --------------------------------------------------------------------

TEST_F(ExportStepTest, changes_are_counted_by_identity_status_and_code) {
    // One entity list goes through four functions, and each field after entities holds what one of
    // them must give. The name is printed with a failure, since the cases share the same assertion
    // lines.
    struct Case {
        const char* name;
        EntityList entities;
        Value bazy;
        Value liczby;
        Value kody;
        std::vector<std::string> lines;
    };
    // Made outside the table because the decoration flag has to be set after the entity is built.
    auto decoration = entity("EGDE", "new", "X1");
    decoration->is_decoration = true;
    // In the second case D1 appears three times and counts once, while the two entities without an
    // id count separately, which gives 3. In the third, B1 is one object for the register total
    // but counts once under deleted and once under new. In the contour case K1 and D1 give two new
    // objects, the TEXT entity is passed over, and the entity without an id is reported as #4, its
    // position counted from zero.
    const std::vector<Case> cases = {
        {"empty", {}, Value::map(), Value::map(), Value::list(), {}},
        {"one local id thrice and two without",
         {entity("EGDE", "modified", "D1"), entity("EGDE", "modified", "D1"),
          entity("EGDE", "modified", "D1"), entity("EGDE", "modified", ""),
          entity("EGDE", "modified", "")},
         Value::map({{"EGIB", Value(3)}}),
         Value::map({{"EGIB", Value::map({{"modified", Value(3)}})}}),
         texts({"EGDE"}),
         {}},
        {"deleted and new under one id",
         {entity("EGBU", "new", "B1"), entity("EGBU", "deleted", "B1")},
         Value::map({{"EGIB", Value(1)}}),
         Value::map({{"EGIB", Value::map({{"deleted", Value(1)}, {"new", Value(1)}})}}),
         texts({"EGBU"}),
         {}},
        {"text types, statuses in another case and decorations",
         {entity("EGDE", "new", "T1", "text"), entity("EGDE", "new", "T2", "MText"),
          entity("EGDE", "Modified", "T3"), decoration},
         Value::map(),
         Value::map(),
         Value::list(),
         {}},
        {"the empty code first, a code outside the table in the codes only",
         {entity("ZZZZ", "new", "Z1"), entity("", "new", "Z2"), entity("SUWO", "new", "W1"),
          entity("EGDE", "deleted", "D9")},
         Value::map({{"GESUT", Value(1)}, {"EGIB", Value(1)}}),
         Value::map({{"EGIB", Value::map({{"deleted", Value(1)}})},
                     {"GESUT", Value::map({{"new", Value(1)}})}}),
         texts({"", "EGDE", "SUWO", "ZZZZ"}),
         {}},
        {"contours and points: new by id, deleted by position",
         {entity("EGUG", "new", "K1"), entity("EGDE", "new", "D1"), entity("EGUG", "new", "K1"),
          entity("EGKK", "new", "", "TEXT"), entity("EGPG", "deleted", "")},
         Value::map({{"EGIB", Value(3)}}),
         Value::map({{"EGIB", Value::map({{"deleted", Value(1)}, {"new", Value(2)}})}}),
         texts({"EGDE", "EGPG", "EGUG"}),
         {"EGUG K1: nowy", "EGPG #4: usuniety"}},
        {"technical changes give no line, a later real change of the same id does",
         {modified_contour("K2", "_presentation_label_changed", Value(true)),
          modified_contour("K2", "_derived_reference_update", Value("nowa wersja rzednej")),
          modified_contour("K2", "powierzchnia", Value("0.7")),
          modified_contour("K2", "powierzchnia", Value("0.9"))},
         Value::map({{"EGIB", Value(1)}}),
         Value::map({{"EGIB", Value::map({{"modified", Value(1)}})}}),
         texts({"EGUG"}),
         {"EGUG K2: atrybuty: powierzchnia"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bazy_ze_zmianami(c.entities), c.bazy) << c.name;
        // keys() gives a vector, so this checks the order of the registers as well. In the case
        // with the empty code GESUT precedes EGIB here, as in the drawing, while liczby_zmian
        // lists EGIB first.
        EXPECT_EQ(bazy_ze_zmianami(c.entities).keys(), c.bazy.keys()) << c.name;
        const Value liczby = liczby_zmian(c.entities);
        EXPECT_EQ(liczby, c.liczby) << c.name;
        EXPECT_EQ(liczby.keys(), c.liczby.keys()) << c.name;
        // The inner maps have an order of their own: deleted comes before new even where the
        // drawing has the new entity first.
        for (const auto& baza : c.liczby.keys()) {
            EXPECT_EQ(liczby[baza].keys(), c.liczby[baza].keys()) << c.name;
        }
        // changed_codes gives a set, so its codes are copied out and sorted to make the comparison
        // independent of the set's iteration order. The empty code sorts first.
        std::vector<std::string> codes;
        const Value changed = changed_codes(c.entities);
        for (const auto& code : changed.as_set()) {
            codes.push_back(code.as_str());
        }
        std::sort(codes.begin(), codes.end());
        Value kody = Value::list();
        for (const auto& code : codes) {
            kody.push_back(Value(code));
        }
        EXPECT_EQ(kody, c.kody) << c.name;
        // The lines follow the drawing. The two K1 entities give one line, and the two real
        // changes of K2 also give one, although entities with purely technical marks came before
        // them under the same id.
        EXPECT_EQ(zmiany_konturow_i_punktow(c.entities), c.lines) << c.name;
    }
}

// --- the silenced call --------------------------------------------------------------

TEST_F(ExportStepTest, the_silenced_call_discards_the_console_and_passes_results_and_errors) {
    // The capture is opened before the first quiet call, so anything that leaked out of the
    // silenced functions would show up in its text.
    kal::console::ConsoleCapture capture;
    const auto printing = [](int a, const std::string& b) {
        kal::console::line("[TEST] wypisane");
        return b + std::to_string(a);
    };
    // Two arguments and a returned string show that quiet passes arguments in and the result out:
    // "x" and 7 give "x7".
    EXPECT_EQ(quiet(printing, 7, std::string("x")), "x7");
    EXPECT_THROW(quiet([] {
                     kal::console::line("[TEST] przed bledem");
                     throw kal::ValueError("blad");
                 }),
                 kal::ValueError);
    // Printed after the throwing call. Its presence in the capture shows that the console is
    // restored even when the silenced function leaves by an exception, and its being the only line
    // shows that both earlier lines were dropped.
    kal::console::line("[TEST] po");
    EXPECT_EQ(capture.text(), "[TEST] po\n");
}

// --- the analysis -----------------------------------------------------------------

/// A stand-in of the namespace proposals that counts its calls.
class CountingRealms final : public kal::host::identifier_realms::Api {
public:
    // Mutable because the interface's methods are const and still have to count. The key is the
    // path asked about, or "(bez pliku)" for the overload without a path.
    mutable std::map<std::string, int> calls;
    int bind_new_iip_namespaces(const kal::host::identifier_realms::EntityList&,
                                const std::set<std::string>&,
                                const std::map<std::string, std::string>&,
                                const std::string&) const override {
        return 0;
    }
    std::string validate_iip_namespace(const std::string&, const std::string& ns) const override {
        return ns;
    }
    Value suggest_iip_namespaces(const kal::host::identifier_realms::EntityList&) const override {
        ++calls["(bez pliku)"];
        return Value::map({{"GESUT", Value("G2")}});
    }
    Value suggest_iip_namespaces(const kal::host::identifier_realms::EntityList&,
                                 const std::string& path) const override {
        // Counted before the path is examined, so the call for bad.gml is recorded although it
        // throws.
        ++calls[path];
        if (path == "bad.gml") {
            throw kal::ValueError("zly plik");
        }
        // Proposes a namespace for EGIB alone. A register that names x.gml as its source but is
        // not EGIB therefore gets nothing from it, which is how the test makes BDOT500 lose its
        // proposal.
        if (path == "x.gml") {
            return Value::map({{"EGIB", Value("E1")}});
        }
        // Every other path, base.gml among them, proposes all three registers, so a value ending
        // in 0 in a result would mean that the base file's proposal was kept.
        return Value::map(
            {{"EGIB", Value("E0")}, {"BDOT500", Value("B0")}, {"GESUT", Value("G0")}});
    }
};

TEST_F(ExportStepTest,
       the_analysis_holds_its_keys_in_order_with_the_centre_and_the_missing_namespaces) {
    auto parcel = entity("EGDE", "modified", "D1");
    // The only namespace carried by the drawing in this test. It is what the analysis must report
    // for EGIB.
    parcel->gml_przestrzen_nazw = "PL.PZGiK.1004.EGiB";
    // Each entity drives one expectation: K1 the contour line, W1 and O1 the registers without a
    // namespace, and P1 a code that is listed as changed but asks for no namespace. W2 is a text
    // and adds nothing. The building's id a1b2c3d4e5f6 is reported as lacking a proper id, with
    // its first eight characters in the label.
    const EntityList entities = {parcel,
                                 entity("EGUG", "new", "K1"),
                                 entity("SUWO", "new", "W1"),
                                 entity("OTBU", "new", "O1"),
                                 entity("OSPO", "new", "P1"),
                                 entity("SUWO", "new", "W2", "TEXT"),
                                 entity("EGBU", "new", "a1b2c3d4e5f6")};
    const std::string base = sample("dane-EGiB.gml");
    // The base file is given twice, as the base and as the source of EGIB. The empty path for
    // GESUT must vanish from zrodla instead of staying as an empty entry.
    const Value analiza = analiza_eksportu(
        entities, base, Value(), Value::map({{"EGIB", Value(base)}, {"GESUT", Value("")}}));
    // Compares the key order too, so adding or moving a key in the analysis means changing this
    // list.
    EXPECT_EQ(analiza.keys(), (std::vector<std::string>{"source_gml",
                                                        "zrodla",
                                                        "system",
                                                        "system_label",
                                                        "system_evidence",
                                                        "system_hints",
                                                        "bazy_ze_zmianami",
                                                        "zmienione_kody",
                                                        "zmiany_konturow_punktow",
                                                        "pomijane",
                                                        "kontury",
                                                        "dzialki",
                                                        "budynki",
                                                        "pole",
                                                        "jrg2",
                                                        "kw",
                                                        "adresy",
                                                        "iip_namespaces",
                                                        "kontury_bez_numeru",
                                                        "budynki_bez_id",
                                                        "new_bases_without_namespace"}));
    EXPECT_EQ(analiza["source_gml"], Value(base));
    EXPECT_EQ(analiza["zrodla"], Value::map({{"EGIB", Value(base)}}));
    EXPECT_EQ(analiza["system"], Value("cgeo"));
    EXPECT_EQ(analiza["system_label"], Value("C-GEO"));
    // Compared with what the provider itself returns, so the wording of the hints can change
    // without touching this test.
    EXPECT_EQ(analiza["system_hints"],
              kal::host::office_system_traits::export_settings_for(Value("cgeo"))["hints"]);
    EXPECT_EQ(analiza["zmienione_kody"], texts({"EGBU", "EGDE", "EGUG", "OSPO", "OTBU", "SUWO"}));
    EXPECT_EQ(analiza["zmiany_konturow_punktow"], texts({"EGUG K1: nowy"}));
    // EGiB from the drawing; the sample carries no GESUT or BDOT500 namespace,
    // and the control point is no register of the export.
    EXPECT_EQ(analiza["iip_namespaces"], Value::map({{"EGIB", Value("PL.PZGiK.1004.EGiB")}}));
    // BDOT500 comes from O1 and GESUT from W1. The result does not follow the drawing, where W1
    // stands before O1. EGIB also has new objects but is left out because its namespace is known.
    EXPECT_EQ(analiza["new_bases_without_namespace"], texts({"BDOT500", "GESUT"}));
    EXPECT_EQ(analiza["budynki_bez_id"],
              Value::list({Value::map({{"label", Value("(brak) [a1b2c3d4]")},
                                       {"status", Value("new")},
                                       {"proposed", Value("auto_nr")}})}));
    // The plan is computed again from the same entities and serves as the expected value, so the
    // test checks how the analysis renders the plan and not which numbers are chosen.
    const auto contours = detail::contour_number_plan(entities);
    // A fatal check, because the loop below indexes both sequences with the same i.
    ASSERT_EQ(analiza["kontury_bez_numeru"].size(), contours.size());
    for (std::size_t i = 0; i < contours.size(); ++i) {
        EXPECT_EQ(analiza["kontury_bez_numeru"].at(i),
                  Value::map({{"label", Value(contours[i].label)},
                              {"numer", Value(kal::py::py_str(contours[i].new_value))}}));
    }
    const auto remarks = uwagi_eksportu(analiza);
    // Fatal as well, since remarks[0] must exist for the next check.
    ASSERT_FALSE(remarks.empty());
    EXPECT_EQ(remarks[0], "System osrodka: C-GEO (" + analiza["system_evidence"].as_str() + ").");
}

TEST_F(ExportStepTest,
       each_source_path_is_asked_once_and_an_unusable_one_falls_back_to_the_drawing) {
    auto realms = std::make_shared<CountingRealms>();
    kal::plugin::Registry::instance().provide<kal::host::identifier_realms::Api>(
        kal::host::identifier_realms::MODULE_NAME, realms);
    // x.gml is named by two registers but must be read once, bad.gml throws, and the blank path of
    // PRPOG must not be asked about. Four calls remain: the base, the two distinct paths and one
    // without a file.
    const Value analiza = analiza_eksportu({entity("EGDE", "modified", "D1")}, "base.gml", Value(),
                                           Value::map({{"EGIB", Value("x.gml")},
                                                       {"BDOT500", Value("x.gml")},
                                                       {"GESUT", Value("bad.gml")},
                                                       {"PRPOG", Value("")}}));
    EXPECT_EQ(realms->calls,
              (std::map<std::string, int>{
                  {"base.gml", 1}, {"x.gml", 1}, {"bad.gml", 1}, {"(bez pliku)", 1}}));
    // EGIB replaced (moved to the end), BDOT500 lost: its own file proposes
    // nothing; GESUT from the proposal without a file.
    const Value expected = Value::map({{"EGIB", Value("E1")}, {"GESUT", Value("G2")}});
    EXPECT_EQ(analiza["iip_namespaces"], expected);
    EXPECT_EQ(analiza["iip_namespaces"].keys(), expected.keys());
    // The failing bad.gml stays listed as the source of GESUT, since only the blank path is
    // dropped.
    EXPECT_EQ(analiza["zrodla"].keys(), (std::vector<std::string>{"EGIB", "BDOT500", "GESUT"}));
    // An unrecognised system is an empty text, not null and not an error. uwagi_eksportu turns it
    // into its own remark.
    EXPECT_EQ(analiza["system"], Value(""));
}

TEST_F(ExportStepTest, the_analysis_fails_without_a_provider) {
    kal::plugin::Registry::instance().remove(kal::host::office_system_traits::MODULE_NAME);
    // Even an empty drawing with an empty base path needs the provider, so its absence is not
    // hidden when there is nothing to analyse.
    EXPECT_THROW(analiza_eksportu({}, ""), kal::ImportError);
}

TEST_F(ExportStepTest, remarks_and_registers_to_export) {
    // Mixes the three kinds of register: EGIB with changes, GESUT with a count of zero, and two
    // that this export does not handle. Only the last two reach the closing remark, sorted by
    // name, so INNA comes before PRPOG although it was given after it.
    Value analiza = Value::map({{"system", Value("")},
                                {"system_hints", texts({"h1", "h2"})},
                                {"bazy_ze_zmianami", Value::map({{"PRPOG", Value(3)},
                                                                 {"EGIB", Value(2)},
                                                                 {"GESUT", Value(0)},
                                                                 {"INNA", Value(1)}})}});
    EXPECT_EQ(uwagi_eksportu(analiza),
              (std::vector<std::string>{"Nie rozpoznano systemu osrodka z bazowego GML - eksport z "
                                        "ustawieniami domyslnymi okna.",
                                        "Wymaganie systemu: h1", "Wymaganie systemu: h2",
                                        "Agent eksportuje EGIB, BDOT500 i GESUT. Zmiany w innych "
                                        "bazach (INNA: 1, PRPOG: 3) eksportuj w "
                                        "KALVIRON-CAD."}));
    // GESUT is present with the count 0 and is therefore left out; PRPOG and INNA are left out
    // despite their counts.
    EXPECT_EQ(bazy_do_eksportu(analiza), (std::vector<std::string>{"EGIB"}));
    // A missing count map is an error and not the same as an empty one, so callers must pass an
    // analysis that has this key.
    analiza.erase("bazy_ze_zmianami");
    EXPECT_THROW(bazy_do_eksportu(analiza), kal::KeyError);
}

// --- decisions and settings -----------------------------------------------------

Value row(std::initializer_list<std::pair<std::string, Value>> fields) {
    return Value::map(fields);
}

/// An analysis of three parcels (10 changed, 11 required, 12 unchanged and
/// skipped), three buildings, three area rows and two new parcels of each
/// inheritance list, the first without a suggestion.
Value fixture_analysis() {
    // The key and the parcel id are unrelated on purpose: settings must hold keys such as A|1,
    // while questions and answers use the short number, here 10 from 142101_1.0001.10. The status
    // text matters too, since B|1 is recognised as required by its wording.
    const auto parcel = [](const char* key, const char* number, const char* status) {
        return row({{"key", Value(key)},
                    {"id_dzialki", Value(std::string("142101_1.0001.") + number)},
                    {"label", Value(std::string("142101_1.0001.") + number)},
                    {"status", Value(status)}});
    };
    Value analiza = Value::map();
    analiza.set("source_gml", Value("C:/zasob/a.gml"));
    // GESUT is put first so that the tests can see the registers being sorted in the question and
    // in the settings.
    analiza.set("bazy_ze_zmianami", Value::map({{"GESUT", Value(1)}, {"EGIB", Value(2)}}));
    analiza.set("zmienione_kody", texts({"EGDE", "EGUG"}));
    analiza.set("zmiany_konturow_punktow", texts({"EGUG K1: nowy"}));
    // C|1 is listed both here and among the contours. Choosing all parcels must therefore put it
    // in the non-survey set and in the contour set at once, while A|1 lands in the contour set
    // alone.
    analiza.set("pomijane", Value::list({row({{"key", Value("C|1")}})}));
    analiza.set("kontury",
                Value::list({row({{"key", Value("A|1")}}), row({{"key", Value("C|1")}})}));
    analiza.set(
        "dzialki",
        Value::list({parcel("A|1", "10", "zmodyfikowana - wejdzie do eksportu"),
                     parcel("B|1", "11", "Wymagana nowa wersja - nowy punkt na wspolnej granicy"),
                     parcel("C|1", "12", "bez zmian - dodatkowa po zaznaczeniu")}));
    // BU1 is checked by default, BU2 and BU3 can be chosen, and BU4 cannot. The question counts
    // BU2 and BU3 only, and the answer for all buildings gives BU1, BU2 and BU3. BU3 has no label,
    // which shows as an empty piece in the question.
    analiza.set(
        "budynki",
        Value::list(
            {row({{"key", Value("BU1")},
                  {"label", Value("Bud 1")},
                  {"default_checked", Value(true)}}),
             row({{"key", Value("BU2")}, {"label", Value("Bud 2")}, {"selectable", Value(true)}}),
             row({{"key", Value("BU3")}, {"selectable", Value(true)}}),
             row({{"key", Value("BU4")},
                  {"label", Value("Bud 4")},
                  {"selectable", Value(false)}})}));
    // Area and land use are marked independently. A|1 differs in both but is checked by default
    // only for the area, C|1 is checked by default only for the land use, and D|1 is checked for
    // the area although pole_rozne is false. These mixed flags let the tests tell which one each
    // answer reads.
    analiza.set("pole", Value::list({row({{"key", Value("A|1")},
                                          {"id_dzialki", Value("142101_1.0001.10")},
                                          {"status", Value("rozne pole")},
                                          {"pole_rozne", Value(true)},
                                          {"default_checked", Value(true)},
                                          {"klasouzytki_rozne", Value(true)},
                                          {"default_checked_klasouzytki", Value(false)},
                                          {"klasouzytki_rejestr", Value("R 0.1")},
                                          {"klasouzytki_propozycja", Value("R 0.2")},
                                          {"klasouzytki_metoda", Value("roznicowo")},
                                          {"klasouzytki_propozycja_nowe_pole", Value("R 0.25")}}),
                                     row({{"key", Value("C|1")},
                                          {"id_dzialki", Value("142101_1.0001.12")},
                                          {"status", Value("brak pola")},
                                          {"klasouzytki_rozne", Value(true)},
                                          {"default_checked_klasouzytki", Value(true)},
                                          {"klasouzytki_rejestr", Value("B 0.1")},
                                          {"klasouzytki_propozycja", Value("B 0.1, R 0.1")},
                                          {"klasouzytki_metoda", Value("z_grafiki")}}),
                                     row({{"key", Value("D|1")},
                                          {"id_dzialki", Value("142101_1.0001.13")},
                                          {"status", Value("zgodne")},
                                          {"pole_rozne", Value(false)},
                                          {"default_checked", Value(true)}})}));
    // A null suggestion is what opens a question, so N1 is asked about and N2 is not. The three
    // options of N1 cover a full one, one without a label, which shows its href instead, and one
    // without an href, which is dropped.
    analiza.set(
        "jrg2",
        Value::list({row({{"key", Value("N1")},
                          {"label", Value("10/1")},
                          {"parents", texts({"10", "11"})},
                          {"jrg2_options",
                           Value::list({row({{"href", Value("#J1")}, {"label", Value("J 1")}}),
                                        row({{"href", Value("#J2")}}),
                                        row({{"label", Value("bez wartosci")}})})},
                          {"suggested_jrg2", Value()}}),
                     row({{"key", Value("N2")}, {"suggested_jrg2", Value("#J9")}})}));
    // The suggestion of N2 is an empty text, not null. That counts as settled: no question is
    // asked and the empty text goes into the settings.
    analiza.set(
        "kw", Value::list({row({{"key", Value("N1")},
                                {"id_dzialki", Value("142101_1.0001.10/1")},
                                {"kw_options", Value::list({row({{"value", Value("KR1C/1/1")}})})},
                                {"suggested_kw", Value()}}),
                           row({{"key", Value("N2")}, {"suggested_kw", Value("")}})}));
    // N1 has neither a label nor a parcel id here, so its question falls back to the key. The
    // suggestion is a list in this group, and the matching setting is a list as well.
    analiza.set(
        "adresy",
        Value::list({row({{"key", Value("N1")},
                          {"addresses", Value::list({row({{"href", Value("#A1")},
                                                          {"label", Value("Polna 1")}})})},
                          {"suggested_addresses", Value()}}),
                     row({{"key", Value("N2")}, {"suggested_addresses", texts({"#A5"})}})}));
    analiza.set("iip_namespaces", Value::map({{"EGIB", Value("PL.PZGiK.1.EGiB")}}));
    analiza.set("kontury_bez_numeru", Value::list());
    analiza.set("budynki_bez_id", Value::list());
    // GESUT has changes but no entry in iip_namespaces, which leads to the free-text namespace
    // question.
    analiza.set("new_bases_without_namespace", texts({"GESUT"}));
    return analiza;
}

// Keeps the order of the decisions, so comparing the result checks the order of the questions too.
std::vector<std::string> ids_of(const Value& decisions) {
    std::vector<std::string> ids;
    for (const auto& decision : decisions) {
        ids.push_back(decision["id"].as_str());
    }
    return ids;
}

// Returns a reference into the given list, so the list must outlive it. Where the argument is a
// temporary, the caller has to copy the result into a Value or finish with it in the same
// statement.
const Value& decision_of(const Value& decisions, const std::string& id) {
    for (const auto& decision : decisions) {
        if (decision["id"].as_str() == id) {
            return decision;
        }
    }
    // Throwing makes a missing decision fail the test at once, instead of returning something the
    // following checks would misread.
    throw kal::KeyError(id);
}

std::vector<std::string> option_values(const Value& decision) {
    std::vector<std::string> values;
    for (const auto& option : decision["options"]) {
        values.push_back(option["value"].as_str());
    }
    return values;
}

TEST_F(ExportStepTest, decisions_of_the_fixture_with_subject_parcels) {
    Value analiza = fixture_analysis();
    // The subject parcel is given by its short number and must match the row whose id ends in .10.
    analiza.set("przedmiotowe", text_set({"10"}));
    const Value decisions = decyzje_eksportu(analiza);
    // The N2 rows have suggestions and add no decision. The order here is the order in which the
    // user is asked.
    EXPECT_EQ(ids_of(decisions),
              (std::vector<std::string>{"gml_bazy", "gml_dzialki", "gml_budynki", "gml_pole",
                                        "gml_klasouzytki", "gml_jrg2:N1", "gml_kw:N1",
                                        "gml_adresy:N1", "gml_przestrzen_nazw:GESUT"}));
    for (const auto& decision : decisions) {
        EXPECT_EQ(decision["step"], Value("gml_roznicowy"));
        EXPECT_EQ(decision["subject"], Value("gml"));
        EXPECT_EQ(decision["status"], Value("open"));
    }
    const Value& bazy = decision_of(decisions, "gml_bazy");
    EXPECT_EQ(
        bazy["question"],
        Value("Zmiany sa w bazach: EGIB (2 obiektow), GESUT (1 obiektow). Ktore wyeksportowac "
              "do GML roznicowego?"));
    // The registers are sorted, so EGIB leads although the analysis holds GESUT first.
    EXPECT_EQ(bazy["options"][0]["label"], Value("Wszystkie bazy ze zmianami: EGIB, GESUT"));
    const Value& dzialki = decision_of(decisions, "gml_dzialki");
    // The third option exists only because subject parcels are known, and it then becomes the
    // recommended one.
    EXPECT_EQ(option_values(dzialki),
              (std::vector<std::string>{"wszystkie", "wymagane", "przedmiotowe"}));
    EXPECT_EQ(dzialki["recommended"], Value("przedmiotowe"));
    EXPECT_EQ(dzialki["question"], Value("Eksport wersjonowany EGiB: w BG jest 3 dzialek do wyboru "
                                         "(10, 11, 12). Wymagane nowe wersje: 11. "
                                         "Dzialki przedmiotowe: 10. Praca zmienia kontury "
                                         "uzytkow/klasyfikacyjne albo punkty graniczne. "
                                         "Ktore dzialki dolaczyc?"));
    // The basis of the recommendation is the list of contour and point changes, copied from the
    // analysis.
    EXPECT_EQ(dzialki["podstawa_zalecenia"], texts({"EGUG K1: nowy"}));
    EXPECT_EQ(decision_of(decisions, "gml_budynki")["question"],
              Value("Budynki bez realnej zmiany (2: Bud 2, ). Dolaczyc je do pliku?"));
    // Only parcel 10 is a subject parcel: 12 and 13 are left out with a remark.
    const Value& pole = decision_of(decisions, "gml_pole");
    EXPECT_EQ(pole["kind"], Value("subset"));
    EXPECT_EQ(
        pole["question"],
        Value("Pole ewidencyjne rozni sie od pola z geometrii albo jest puste: 10: rozne pole. "
              "Zaznaczone dzialki dostana pole z geometrii. Ktore przeliczyc? Mozesz tez podac "
              "liste numerow po przecinku."));
    // This option lists the rows checked by default that also pass the subject filter, so D|1,
    // checked but not a subject parcel, is missing.
    EXPECT_EQ(pole["options"][1]["label"], Value("Tylko o zmienionej geometrii: 10"));
    EXPECT_EQ(pole["dzialki_opcji"],
              Value::map({{"domyslne", texts({"10"})}, {"wszystkie", texts({"10"})}}));
    // Only A|1 remains after the subject filter. Its text shows the register value, the proposal
    // with its method, and then the separate proposal that applies if the area is recalculated.
    const Value& klasy = decision_of(decisions, "gml_klasouzytki");
    EXPECT_EQ(klasy["question"], Value("Klasouzytki zapisane w dzialce nie zgadzaja sie z "
                                       "konturami: 10: R 0.1 -> R 0.2 (roznicowo), przy "
                                       "przeliczonym polu: R 0.25. Eksport sam ich nie rozlicza. "
                                       "Ktore zaktualizowac w GML? Mozesz tez "
                                       "podac liste numerow po przecinku."));
    // A|1 is not checked by default for the land use, so the option has no parcel to name and says
    // so with "brak". The area question, by contrast, names 10 from the same row.
    EXPECT_EQ(klasy["options"][1]["label"], Value("Tylko o zmienionej geometrii: brak"));
    EXPECT_FALSE(klasy.contains("dzialki_opcji"));
    // The remark is written into the analysis passed in, so decyzje_eksportu changes its argument.
    // It names the area rows that the subject filter left out.
    EXPECT_EQ(analiza["notes"],
              texts({"Dzialki sasiednie z rozbieznym polem albo klasouzytkami zostaja z danymi z "
                     "zasobu (Przykazanie 1): 12, 13."}));
    const Value& jrg2 = decision_of(decisions, "gml_jrg2:N1");
    // The parents are joined by commas. The two rows without parents show a question mark in the
    // same place.
    EXPECT_EQ(jrg2["question"],
              Value("Dzialka 10/1 (z dzialek 10, 11): niejednoznaczne JRG2 - co przypisac?"));
    // The closing "brak" option is added by the code and is not among the options of the row.
    EXPECT_EQ(jrg2["options"],
              Value::list({row({{"value", Value("#J1")}, {"label", Value("J 1")}}),
                           row({{"value", Value("#J2")}, {"label", Value("#J2")}}),
                           row({{"value", Value("brak")}, {"label", Value("Nie przypisuj")}})}));
    EXPECT_EQ(
        decision_of(decisions, "gml_kw:N1")["question"],
        Value("Dzialka 142101_1.0001.10/1 (z dzialek ?): niejednoznaczne KW - co przypisac?"));
    EXPECT_EQ(decision_of(decisions, "gml_adresy:N1")["question"],
              Value("Dzialka N1 (z dzialek ?): niejednoznaczne adresy - co przypisac?"));
    const Value& ns = decision_of(decisions, "gml_przestrzen_nazw:GESUT");
    EXPECT_EQ(ns["kind"], Value("text"));
    EXPECT_EQ(ns["options"], Value::list());
    // A second call appends the remark again.
    decyzje_eksportu(analiza);
    EXPECT_EQ(analiza["notes"].size(), 2U);
}

TEST_F(ExportStepTest, decisions_without_subject_parcels_and_their_recommendations) {
    Value analiza = fixture_analysis();
    Value decisions = decyzje_eksportu(analiza);
    const Value& dzialki = decision_of(decisions, "gml_dzialki");
    // Without subject parcels the third option disappears, and the change list, which is not
    // empty, makes "wszystkie" the recommendation.
    EXPECT_EQ(option_values(dzialki), (std::vector<std::string>{"wszystkie", "wymagane"}));
    EXPECT_EQ(dzialki["recommended"], Value("wszystkie"));
    // With no subject set each area row is admitted, so there is nothing to remark on.
    EXPECT_FALSE(analiza.contains("notes"));
    // An empty change list present: "wymagane"; absent: the codes decide.
    analiza.set("zmiany_konturow_punktow", Value::list());
    EXPECT_EQ(decision_of(decyzje_eksportu(analiza), "gml_dzialki")["recommended"],
              Value("wymagane"));
    analiza.erase("zmiany_konturow_punktow");
    // Copied into a Value because the decisions are a temporary that ends with this statement; a
    // reference would be left dangling.
    const Value fallback = decision_of(decyzje_eksportu(analiza), "gml_dzialki");
    EXPECT_EQ(fallback["recommended"], Value("wszystkie"));
    // Of the changed codes EGDE and EGUG only EGUG is given as the basis, so a changed parcel code
    // alone is not taken as a contour or point change.
    EXPECT_EQ(fallback["podstawa_zalecenia"], texts({"EGUG"}));
    Value many = Value::list();
    // Five more than the limit of 20, so the check on entry 19 shows that the first entries are
    // kept and the rest cut off.
    for (int i = 0; i < 25; ++i) {
        many.push_back(Value("EGUG K" + std::to_string(i) + ": nowy"));
    }
    analiza.set("zmiany_konturow_punktow", many);
    const Value basis = decision_of(decyzje_eksportu(analiza), "gml_dzialki")["podstawa_zalecenia"];
    ASSERT_EQ(basis.size(), 20U);
    EXPECT_EQ(basis.at(19), Value("EGUG K19: nowy"));
    // An empty, non-null subject set sends every area row to the remark.
    Value empty_subjects = fixture_analysis();
    empty_subjects.set("przedmiotowe", Value::set());
    // Only the area and land-use questions are counted here, because they are the ones built from
    // the rows that the empty subject set rejects.
    const auto ids = ids_of(decyzje_eksportu(empty_subjects));
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "gml_pole"), 0);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "gml_klasouzytki"), 0);
    EXPECT_EQ(empty_subjects["notes"],
              texts({"Dzialki sasiednie z rozbieznym polem albo klasouzytkami zostaja z "
                     "danymi z zasobu (Przykazanie 1): 10, 12, 13."}));
}

TEST_F(ExportStepTest, an_analysis_with_nothing_to_ask_gives_no_decision) {
    // The smallest analysis that still works. Changes in a single register leave nothing to
    // choose, so even gml_bazy is not asked. The keys added further down are optional: leaving
    // them out means nothing to number or name.
    Value analiza = Value::map({{"bazy_ze_zmianami", Value::map({{"EGIB", Value(4)}})},
                                {"dzialki", Value::list()},
                                {"budynki", Value::list()},
                                {"pole", Value::list()},
                                {"jrg2", Value::list()},
                                {"kw", Value::list()},
                                {"adresy", Value::list()},
                                {"new_bases_without_namespace", Value::list()}});
    EXPECT_EQ(decyzje_eksportu(analiza), Value::list());
    EXPECT_FALSE(analiza.contains("notes"));
    analiza.set("kontury_bez_numeru",
                Value::list({row({{"label", Value("EGUG K1")}, {"numer", Value("7")}})}));
    analiza.set("budynki_bez_id", Value::list({row({{"label", Value("(brak) [a1b2c3d4]")},
                                                    {"status", Value("new")},
                                                    {"proposed", Value("auto_nr")}})}));
    const Value decisions = decyzje_eksportu(analiza);
    // The contour numbers are asked about before the building ids.
    EXPECT_EQ(ids_of(decisions),
              (std::vector<std::string>{"gml_numery_konturow", "gml_idbudynku"}));
    EXPECT_EQ(decisions.at(0)["question"],
              Value("Nowe kontury nie maja numeru (idUzytku/idKonturu); eksport wpisalby zastepcze "
                    "'0', ktore osrodek "
                    "odrzuca. Propozycja kolejnych wolnych numerow: EGUG K1 -> 7."));
    EXPECT_EQ(decisions.at(1)["recommended"], Value("nadaj"));
    // An empty "pole" list was accepted above, but a missing one is an error, so the key is
    // required even when it has no rows.
    analiza.erase("pole");
    EXPECT_THROW(decyzje_eksportu(analiza), kal::KeyError);
}

/// Answers each decision of the list named in `answers` through the
/// planner's answer check and keeps the checked answer.
Value answered(const Value& decisions, const std::map<std::string, std::string>& answers) {
    // The plan maps each decision id to its full record, the form argumenty_eksportu reads. A
    // decision without an entry in answers stays open, and an answer whose id matches no decision
    // is silently ignored, so a misspelt id in a case shows up only through the settings.
    Value plan = Value::map();
    for (const auto& decision : decisions) {
        Value record = decision;
        const std::string id = record["id"].as_str();
        if (const auto given = answers.find(id); given != answers.end()) {
            // The raw text goes through the planner's check before it is stored, so the settings
            // are built from what the check returns. In the second case "#j2" ends up as "#J2" and
            // "zalecane" as the recommended option.
            record.set("answer", lco::sprawdz_odpowiedz(record, Value(given->second)));
            record.set("status", Value("answered"));
        }
        plan.set(id, record);
    }
    return plan;
}

TEST_F(ExportStepTest, answers_become_export_settings) {
    // Each case pairs the raw answers with the settings they must lead to. The fields from parcels
    // on hold expected values only and take no part in building the plan.
    struct Case {
        const char* name;
        // Null and an empty set are different inputs: null lifts the subject filter, while an
        // empty set rejects each area row.
        Value przedmiotowe; // null: absent
        std::map<std::string, std::string> answers;
        // Passes an empty plan, which shows the defaults used when nothing was asked. Leaving
        // answers empty would not say this clearly, because the decisions would still be built.
        bool no_decisions;
        // B|1 is in each expected set because it is a required new version. "wszystkie" adds A|1
        // and C|1, and the recommended answer with subject parcel 10 adds A|1 only.
        Value parcels;
        // The chosen parcels that are also listed under pomijane, so C|1 appears only when all
        // parcels are taken.
        Value non_survey;
        // The chosen parcels that are also listed under kontury. With B|1 alone the set is empty,
        // since B|1 is not listed there.
        Value contour;
        // "Wszystkie" gives BU1, BU2 and BU3 but not BU4, which is not selectable. "zmienione"
        // forces no building at all, not even the one checked by default.
        Value clusters;
        // With subject parcel 10, "domyslne" gives A|1 only, although D|1 is checked by default as
        // well; the subject filter applies to the settings and not just to the questions. The
        // answer " 10 , ,12" drops its blank piece and gives A|1 and C|1.
        Value areas;
        // "10;12" is a single piece, as only commas separate, and matches no parcel. The
        // lower-case "wszystkie" gives A|1 and C|1 but not D|1, which carries no klasouzytki_rozne
        // mark.
        Value land_uses;
        Value jrg2;
        Value kw;
        Value adresy;
        Value bazy;
        // Holds the expected GESUT namespace with outer blanks removed. It also decides whether
        // the expected iip_namespaces has a GESUT entry.
        std::string gesut;
        Value subjects;
    };
    // What a row gets without an answer: a null suggestion becomes an empty text, and "#J9" is
    // kept. The answer "brak" must give the same, so the cases share these values.
    const Value defaults_jrg2 = Value::map({{"N1", Value("")}, {"N2", Value("#J9")}});
    const Value defaults_kw = Value::map({{"N1", Value("")}, {"N2", Value("")}});
    // Assignments here are lists, so a null suggestion becomes an empty list and not an empty
    // text.
    const Value defaults_adresy = Value::map({{"N1", Value::list()}, {"N2", texts({"#A5"})}});
    const std::vector<Case> cases = {
        {"no decisions",
         Value(),
         {},
         true,
         text_set({"B|1"}),
         text_set({}),
         text_set({}),
         text_set({}),
         text_set({}),
         text_set({}),
         defaults_jrg2,
         defaults_kw,
         defaults_adresy,
         texts({"EGIB", "GESUT"}),
         "",
         text_set({})},
        {"recommended answers with a subject parcel",
         text_set({"10"}),
         {{"gml_bazy", "zalecane"},
          {"gml_dzialki", "zalecane"},
          {"gml_budynki", "Wszystkie"},
          {"gml_pole", "domyslne"},
          {"gml_klasouzytki", "domyslne"},
          {"gml_jrg2:N1", "#j2"},
          {"gml_kw:N1", "KR1C/1/1"},
          {"gml_adresy:N1", "#A1"},
          {"gml_przestrzen_nazw:GESUT", " PL.PZGiK.2.GESUT "}},
         false,
         text_set({"B|1", "A|1"}),
         text_set({}),
         text_set({"A|1"}),
         text_set({"BU1", "BU2", "BU3"}),
         text_set({"A|1"}),
         text_set({}),
         Value::map({{"N1", Value("#J2")}, {"N2", Value("#J9")}}),
         Value::map({{"N1", Value("KR1C/1/1")}, {"N2", Value("")}}),
         Value::map({{"N1", texts({"#A1"})}, {"N2", texts({"#A5"})}}),
         texts({"EGIB", "GESUT"}),
         "PL.PZGiK.2.GESUT",
         text_set({"10"})},
        {"brak everywhere",
         Value(),
         {{"gml_bazy", "tylko_egib"},
          {"gml_dzialki", "wymagane"},
          {"gml_budynki", "zmienione"},
          {"gml_pole", "zadne"},
          {"gml_klasouzytki", "zadne"},
          {"gml_jrg2:N1", "brak"},
          {"gml_kw:N1", "brak"},
          {"gml_adresy:N1", "brak"},
          {"gml_przestrzen_nazw:GESUT", "PL.PZGiK.3.GESUT"}},
         false,
         text_set({"B|1"}),
         text_set({}),
         text_set({}),
         text_set({}),
         text_set({}),
         text_set({}),
         defaults_jrg2,
         defaults_kw,
         defaults_adresy,
         texts({"EGIB"}),
         "PL.PZGiK.3.GESUT",
         text_set({})},
        {"subset lists with blanks and a semicolon",
         Value(),
         {{"gml_dzialki", "wszystkie"}, {"gml_pole", " 10 , ,12"}, {"gml_klasouzytki", "10;12"}},
         false,
         text_set({"A|1", "B|1", "C|1"}),
         text_set({"C|1"}),
         text_set({"A|1", "C|1"}),
         text_set({}),
         text_set({"A|1", "C|1"}),
         text_set({}),
         defaults_jrg2,
         defaults_kw,
         defaults_adresy,
         texts({"EGIB", "GESUT"}),
         "",
         text_set({})},
        {"Wszystkie with a capital letter is a list piece",
         Value(),
         {{"gml_pole", "Wszystkie"}, {"gml_klasouzytki", "wszystkie"}},
         false,
         text_set({"B|1"}),
         text_set({}),
         text_set({}),
         text_set({}),
         text_set({}),
         text_set({"A|1", "C|1"}),
         defaults_jrg2,
         defaults_kw,
         defaults_adresy,
         texts({"EGIB", "GESUT"}),
         "",
         text_set({})},
        {"an empty subject set admits no area row",
         Value::set(),
         {{"gml_dzialki", "wymagane"}},
         false,
         text_set({"B|1"}),
         text_set({}),
         text_set({}),
         text_set({}),
         text_set({}),
         text_set({}),
         defaults_jrg2,
         defaults_kw,
         defaults_adresy,
         texts({"EGIB", "GESUT"}),
         "",
         text_set({})},
    };
    for (const auto& c : cases) {
        // Built anew for each case, since the case may add subject parcels and decyzje_eksportu
        // may append remarks to it.
        Value analiza = fixture_analysis();
        if (!c.przedmiotowe.is_none()) {
            analiza.set("przedmiotowe", c.przedmiotowe);
        }
        Value plan = Value::map();
        if (!c.no_decisions) {
            plan = answered(decyzje_eksportu(analiza), c.answers);
            for (const auto& id : plan.keys()) {
                if (plan[id]["status"] == Value("open")) {
                    // argumenty_eksportu throws when it reads an open decision, so those the case
                    // does not answer are removed. An absent decision falls back to its default
                    // instead.
                    plan.erase(id); // not asked in this case
                }
            }
        }
        Value settings;
        try {
            settings = argumenty_eksportu(analiza, plan);
        } catch (const kal::Error& error) {
            // Reports the failure under the case's name and goes on, so one failing case does not
            // hide the others.
            ADD_FAILURE() << c.name << ": " << error.what();
            continue;
        }
        EXPECT_EQ(
            settings.keys(),
            (std::vector<std::string>{
                "tryb", "bazy", "egib_mode", "force_egib_parcel_keys",
                "force_non_survey_egib_parcel_keys", "force_contour_affected_egib_parcel_keys",
                "force_egib_building_cluster_keys", "recalculate_area_egib_parcel_keys",
                "recalculate_klasouzytki_egib_parcel_keys", "egib_address_assignments",
                "egib_jrg2_assignments", "egib_kw_assignments", "source_gml_path",
                "gesut_przestrzen_nazw", "iip_namespaces", "archive_modified",
                "coordinate_decimals", "dzialki_przedmiotowe"}))
            << c.name;
        EXPECT_EQ(settings["tryb"], Value("aktualizacja")) << c.name;
        EXPECT_EQ(settings["egib_mode"], Value("wersjonowany")) << c.name;
        EXPECT_EQ(settings["force_egib_parcel_keys"], c.parcels) << c.name;
        EXPECT_EQ(settings["force_non_survey_egib_parcel_keys"], c.non_survey) << c.name;
        EXPECT_EQ(settings["force_contour_affected_egib_parcel_keys"], c.contour) << c.name;
        EXPECT_EQ(settings["force_egib_building_cluster_keys"], c.clusters) << c.name;
        EXPECT_EQ(settings["recalculate_area_egib_parcel_keys"], c.areas) << c.name;
        EXPECT_EQ(settings["recalculate_klasouzytki_egib_parcel_keys"], c.land_uses) << c.name;
        EXPECT_EQ(settings["egib_jrg2_assignments"], c.jrg2) << c.name;
        EXPECT_EQ(settings["egib_kw_assignments"], c.kw) << c.name;
        EXPECT_EQ(settings["egib_address_assignments"], c.adresy) << c.name;
        EXPECT_EQ(settings["bazy"], c.bazy) << c.name;
        EXPECT_EQ(settings["source_gml_path"], Value("C:/zasob/a.gml")) << c.name;
        EXPECT_EQ(settings["gesut_przestrzen_nazw"], Value(c.gesut)) << c.name;
        // The EGIB namespace comes from the analysis in each case, and an answer for GESUT adds to
        // it without replacing it.
        Value namespaces = Value::map({{"EGIB", Value("PL.PZGiK.1.EGiB")}});
        if (!c.gesut.empty()) {
            namespaces.set("GESUT", Value(c.gesut));
        }
        EXPECT_EQ(settings["iip_namespaces"], namespaces) << c.name;
        EXPECT_EQ(settings["archive_modified"], Value(true)) << c.name;
        // Null is passed on explicitly; the key itself must be present, as the key list above
        // requires.
        EXPECT_TRUE(settings["coordinate_decimals"].is_none()) << c.name;
        // Null subject parcels come out as an empty set, so the two inputs cannot be told apart in
        // the settings.
        EXPECT_EQ(settings["dzialki_przedmiotowe"], c.subjects) << c.name;
    }
}

TEST_F(ExportStepTest, settings_read_answers_as_given_and_stop_at_the_first_open_decision) {
    const Value analiza = fixture_analysis();
    // Builds an answered record by hand and skips the planner's check, so values which that check
    // might refuse or change, such as null or an empty text, reach the settings as they are.
    const auto answered_with = [](const std::string& id, const Value& answer) {
        return Value::map({{"id", Value(id)}, {"status", Value("answered")}, {"answer", answer}});
    };
    // Answered with null: "EGIB" alone, where an absent decision gives the
    // registers with changes.
    EXPECT_EQ(argumenty_eksportu(
                  analiza, Value::map({{"gml_bazy", answered_with("gml_bazy", Value())}}))["bazy"],
              texts({"EGIB"}));
    // An empty namespace answer leaves the analysis's namespaces.
    const Value empty_ns = argumenty_eksportu(
        analiza, Value::map({{"gml_przestrzen_nazw:GESUT",
                              answered_with("gml_przestrzen_nazw:GESUT", Value(""))}}));
    EXPECT_EQ(empty_ns["iip_namespaces"], Value::map({{"EGIB", Value("PL.PZGiK.1.EGiB")}}));
    EXPECT_EQ(empty_ns["gesut_przestrzen_nazw"], Value(""));
    // No register with changes: "EGIB" alone.
    Value unchanged = analiza;
    // GESUT has no changes and PRPOG is not a register of this export, so nothing is left and the
    // fallback applies. The list of registers is never empty in these tests.
    unchanged.set("bazy_ze_zmianami", Value::map({{"GESUT", Value(0)}, {"PRPOG", Value(2)}}));
    EXPECT_EQ(argumenty_eksportu(unchanged, Value::map())["bazy"], texts({"EGIB"}));
    // "przedmiotowe" without subject parcels is "wymagane"; a null entry is absent.
    const Value settings = argumenty_eksportu(
        analiza, Value::map({{"gml_dzialki", answered_with("gml_dzialki", Value("przedmiotowe"))},
                             {"gml_pole", Value()}}));
    // With no subject parcels to add, only the required B|1 is left.
    EXPECT_EQ(settings["force_egib_parcel_keys"], text_set({"B|1"}));
    // A suggestion that is not null is taken even with an open decision for the row.
    const Value open = Value::map({{"status", Value("open")}, {"answer", Value()}});
    EXPECT_EQ(argumenty_eksportu(
                  analiza, Value::map({{"gml_jrg2:N2", open}}))["egib_jrg2_assignments"]["N2"],
              Value("#J9"));
    try {
        // The buildings are given last but are named in the error, so the settings are read in a
        // fixed order of their own in which gml_budynki comes before the land-use and row
        // decisions.
        argumenty_eksportu(
            analiza,
            Value::map({{"gml_klasouzytki", open}, {"gml_kw:N1", open}, {"gml_budynki", open}}));
        FAIL() << "no error";
    } catch (const kal::ValueError& error) {
        EXPECT_STREQ(error.what(), "Otwarta decyzja gml_budynki");
    }
}

TEST_F(ExportStepTest, subset_answers_and_the_subject_filter) {
    // Called explicitly because this test goes straight to the detail functions and makes no
    // earlier call to a public one.
    load();
    const Value rows = fixture_analysis()["pole"];
    // The flag that "domyslne" reads is the third argument and defaults to default_checked. D|1 is
    // included although its pole_rozne is false, so the default answer looks at the check mark
    // alone.
    EXPECT_EQ(detail::subset_keys(rows, Value("domyslne")), text_set({"A|1", "D|1"}));
    EXPECT_EQ(detail::subset_keys(rows, Value("domyslne"), "default_checked_klasouzytki"),
              text_set({"C|1"}));
    // The keyword must match exactly. With a leading blank the text is read as a list of parcel
    // numbers, and no parcel is called "wszystkie".
    EXPECT_EQ(detail::subset_keys(rows, Value(" wszystkie")), text_set({}));
    EXPECT_EQ(detail::subset_keys(rows, Value()), text_set({}));
    // Unknown numbers in a list are skipped without an error, so 99 leaves only the row for 13.
    EXPECT_EQ(detail::subset_keys(rows, Value("13,99")), text_set({"D|1"}));
    const Value parcel = rows.at(0);
    EXPECT_TRUE(detail::allowed(parcel, Value()));
    // A subject parcel may be given by its full id or by its short number, and the collection may
    // be a set or a list.
    EXPECT_TRUE(detail::allowed(parcel, text_set({"142101_1.0001.10"})));
    EXPECT_TRUE(detail::allowed(parcel, texts({"10"})));
    // Numbers are compared whole: "1" does not admit parcel 10 although it begins with the same
    // digit.
    EXPECT_FALSE(detail::allowed(parcel, text_set({"1"})));
    EXPECT_FALSE(detail::allowed(parcel, Value::set()));
    // A row without an id gives an empty short number instead of throwing.
    EXPECT_EQ(detail::short_(row({})), "");
    EXPECT_TRUE(detail::is_required(row({{"status", Value("Wymagana nowa wersja")}})));
    // A null status is simply not required, so rows with an unfilled status pass through without
    // an error.
    EXPECT_FALSE(detail::is_required(row({{"status", Value()}})));
}

} // namespace
} // namespace kal::operat::ledger_schema_outline
