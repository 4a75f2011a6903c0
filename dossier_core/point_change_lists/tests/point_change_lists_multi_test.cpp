// The boundary-point change lists of several parcels from one mapping, over
// seeded project databases and a stand-in for the single-parcel list.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/json.hpp"
#include "common/zip/zip.hpp"
#include "dossier_core/point_change_lists/point_change_lists_multi.hpp"
#include "dossier_core/sources/mapping_signature.hpp"
#include "dossier_core/tests/project_fixture.hpp"
#include "host/review_windows/review_windows.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace db = kal::host::database;
namespace windows = kal::host::review_windows;
using kal::Value;
using kal::json::parse;

/// A fully attributed point.
std::string pt(const char* nr, double x, double y) {
    // Both coordinates are written as JSON text, not as numbers: pt("C", 10.3, 10.3) gives "x":
    // "10.3". The stored boundary points below carry bare numbers, so a parcel's point and a
    // mapping's point meet by value across two spellings.
    return std::string(R"({"full_id": "PL.)") + nr + R"(", "id": ")" + nr + R"(", "id_punktu": ")" +
           nr + R"(", "nr_w_operacie": ")" + nr + R"(", "x": ")" + kal::json::dumps(Value(x)) +
           R"(", "y": ")" + kal::json::dumps(Value(y)) +
           R"(", "spd": "1", "isd": "1", "stb": "2", "operat": "P.1", "w_gml": true})";
}

/// Parcel 12 is the square (0,0)-(10,10) stored as a closed ring, parcel 13
/// the square east of it sharing (10,0) and (10,10).
const char* kStored12 = R"([
    {"nr": "A", "x": 0, "y": 0, "spd": "1", "isd": "1", "stb": "2", "operat": "P.1"},
    {"nr": "B", "x": 10, "y": 0, "spd": "1", "isd": "1", "stb": "2", "operat": "P.1"},
    {"nr": "C", "x": 10, "y": 10, "spd": "1", "isd": "1", "stb": "2", "operat": "P.1"},
    {"nr": "D", "x": 0, "y": 10, "spd": "1", "isd": "1", "stb": "2", "operat": "P.1"},
    {"nr": "A", "x": 0, "y": 0, "spd": "1", "isd": "1", "stb": "2", "operat": "P.1"}])";
// An open ring, unlike that of parcel 12, and it starts at B. C therefore stands at position 3
// here but at position 2 in the mapping's lists, which lets the tests tell a parcel's own
// positions from the common ones.
const char* kStored13 = R"([
    {"nr": "B", "x": 10, "y": 0, "spd": "1", "isd": "1", "stb": "2", "operat": "P.1"},
    {"nr": "E", "x": 20, "y": 0, "spd": "1", "isd": "1", "stb": "2", "operat": "P.1"},
    {"nr": "F", "x": 20, "y": 10, "spd": "1", "isd": "1", "stb": "2", "operat": "P.1"},
    {"nr": "C", "x": 10, "y": 10, "spd": "1", "isd": "1", "stb": "2", "operat": "P.1"}])";

/// The mapping of parcels 12 and 13: C moved (modified), the rest matched;
/// an older record without the change list's own lists.
Value mapping_record() {
    // The base and new lists run in the same order, so A to F are 0 to 5 in both; `idx_baz` points
    // into the first and `idx_now` into the second. C moves by 0.3 in both axes. The signature is
    // left empty here, and signed_record fills it in where a test hands the record over as a given
    // mapping.
    return parse(
        std::string(R"({"wersja_mapowania": 2, "zrodlo_danych": "gml", "tryb_podzialu": false,
      "unique_base_points": [)") +
        pt("A", 0, 0) + ", " + pt("B", 10, 0) + ", " + pt("C", 10, 10) + ", " + pt("D", 0, 10) +
        ", " + pt("E", 20, 0) + ", " + pt("F", 20, 10) + R"(],
      "all_new_points": [)" +
        pt("A", 0, 0) + ", " + pt("B", 10, 0) + ", " + pt("C", 10.3, 10.3) + ", " + pt("D", 0, 10) +
        ", " + pt("E", 20, 0) + ", " + pt("F", 20, 10) + R"(],
      "wydarzenia": [{"typ": "match", "idx_baz": 0, "idx_now": 0}, {"typ": "match", "idx_baz": 1, "idx_now": 1},
        {"typ": "modified", "idx_baz": 2, "idx_now": 2, "zmienione_atrybuty": ["x", "y"]},
        {"typ": "match", "idx_baz": 3, "idx_now": 3}, {"typ": "match", "idx_baz": 4, "idx_now": 4},
        {"typ": "match", "idx_baz": 5, "idx_now": 5}],
      "new_point_parcel_nrs": {}, "new_parcel_boundary_order": {}, "source_signature": ""})");
}

/// One call of the single-parcel list.
struct SingleCall {
    // The arguments are kept by value, so a test can still read them after the run that passed
    // them has ended.
    Value projekt_id;
    Value lista_id_dzialek;
    dc::GenerujWzdePunktowOptions options;
};

class multi_change_lists : public ::testing::Test {
protected:
    void SetUp() override {
        m_db = std::make_unique<project_fixture::SeededDatabase>();
        // The column holds JSON as text, so the point lists are dumped once more to become quoted
        // strings. The last three parcels cover the ways of having no points: empty text, an empty
        // list and no value.
        m_projekt = m_db->add_project(parse(std::string(R"({"nazwa": "P", "dzialki": [
            {"numer_dzialki": "12", "punkty_graniczne_json": )") +
                                            kal::json::dumps(Value(kStored12)) + R"(},
            {"numer_dzialki": "13", "punkty_graniczne_json": )" +
                                            kal::json::dumps(Value(kStored13)) + R"(},
            {"numer_dzialki": "14", "punkty_graniczne_json": ""},
            {"numer_dzialki": "15", "punkty_graniczne_json": "[]"},
            {"numer_dzialki": "16"}]})"));
        // A second project with a parcel of the same number 12, so that a lookup by number alone
        // would be ambiguous and ids from outside the project can be tried.
        m_obcy = m_db->add_project(parse(R"({"nazwa": "Q", "dzialki": [
            {"numer_dzialki": "12", "punkty_graniczne_json": "[{\"x\": 0, \"y\": 0}]"}]})"));
        db::DbSession session(m_db->engine());
        for (const auto& row : session.query<db::Dzialka>().all()) {
            // The key joins number and project id, as in "12/1" for parcel 12 of project 1; the
            // number alone would let one project's parcel 12 overwrite the other's.
            m_ids[py_text(row->get_or("numer_dzialki")) + "/" +
                  py_text(row->get_or("projekt_id"))] = *row->id();
        }
        m_services.generuj_dla_dzialki = [this](const Value& projekt_id, const Value& ids,
                                                const dc::GenerujWzdePunktowOptions& options) {
            m_calls.push_back({projekt_id, ids, options});
            if (m_failing.includes(ids.at(0))) {
                throw kal::FileNotFoundError("Brak szablonu: /szablony/wzde_punkty.docx (" +
                                             kal::json::dumps(ids.at(0)) + ")");
            }
            dc::WzdePointsDocument made;
            made.bytes = "docx " + kal::json::dumps(ids);
            // The ready-made events are handed back as metadata, which lets a test read the events
            // computed for a parcel from the finished document. No signature is put in here, so
            // one found in a result was added by the function under test.
            made.metadata = Value::map(
                {{"mapowanie_punktow", options.wydarzenia_gotowe}, {"dzialka_id", ids.at(0)}});
            return made;
        };
        // Records its arguments as one JSON text for easy comparison and answers with `m_made`;
        // while that is unset, the empty optional stands for a mapping the user cancelled.
        m_services.wykonaj_mapowanie = [this](const Value& projekt_id, const Value& ids,
                                              const std::string& zrodlo,
                                              bool tryb) -> std::optional<Value> {
            m_mapping_runs.push_back(
                kal::json::dumps(Value::list({projekt_id, ids, Value(zrodlo), Value(tryb)})));
            return m_made;
        };
    }
    // The plugin registry is shared by the whole process, so windows provided by one test would
    // otherwise still answer in the next. The removal runs after each test, whether or not it
    // provided windows.
    void TearDown() override {
        for (const char* name : {windows::MESSAGE_BOXES_MODULE, windows::STATUS_WINDOW_MODULE,
                                 windows::FINDINGS_WINDOW_MODULE}) {
            kal::plugin::Registry::instance().remove(name);
        }
        m_db.reset();
    }

    // Text comes back without JSON quotes and other values as JSON, so a numeric project id gives
    // the same digits as std::to_string in the lookups below.
    static std::string py_text(const Value& value) {
        return value.is_str() ? value.as_str() : kal::json::dumps(value);
    }

    // The lookup uses the current `m_projekt` and throws for an unknown key. A test that changes
    // `m_projekt` must collect its ids first.
    Value id(const char* numer) const {
        return Value(m_ids.at(std::string(numer) + "/" + std::to_string(m_projekt)));
    }
    Value foreign(const char* numer) const {
        return Value(m_ids.at(std::string(numer) + "/" + std::to_string(m_obcy)));
    }

    /// The record signed for the project's present sources.
    Value signed_record(Value record, const Value& ids) const {
        // The signature is computed from the ids and from the record's own source and division
        // flag, so it holds for just that combination. The project row is dereferenced unchecked:
        // call this while `m_projekt` still names a seeded project.
        db::DbSession session(m_db->engine());
        const auto projekt =
            session.query<db::Projekt>().filter_by({{"id", Value(m_projekt)}}).first();
        record.set("lista_id_dzialek", ids);
        record.set("source_signature",
                   Value(dc::detail::mapowanie_punktow_signature(dc::RecordRef(*projekt), ids,
                                                                 record.get_or("zrodlo_danych"),
                                                                 record.get_or("tryb_podzialu"))));
        return record;
    }

    std::vector<dc::WzdePunktowDokument> run(const Value& ids,
                                             dc::GenerujWzdePunktowMultiOptions options = {}) {
        kal::console::ConsoleCapture capture;
        try {
            auto out =
                dc::detail::generuj_wzde_punktow_multi(Value(m_projekt), ids, options, m_services);
            m_console = capture.text();
            return out;
        } catch (...) {
            m_console = capture.text();
            throw;
        }
    }

    // Turns the outcome into text so that refusals can be compared directly; a run that succeeds
    // gives "no error", which matches none of the expected messages.
    std::string given_run_error(const Value& ids, const Value& record) {
        dc::GenerujWzdePunktowMultiOptions options;
        options.mapowanie_dane = record;
        try {
            run(ids, options);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "no error";
    }

    std::unique_ptr<project_fixture::SeededDatabase> m_db;
    // Not constant: some tests set it to an id that no project has, to reach the missing-project
    // paths.
    std::int64_t m_projekt = 0;
    std::int64_t m_obcy = 0;
    std::map<std::string, std::int64_t> m_ids;
    dc::detail::WzdePunktowMultiServices m_services;
    std::vector<SingleCall> m_calls;
    // Ids of parcels whose single list is to throw. It can be extended between two runs of a test.
    Value m_failing = Value::set({});
    std::vector<std::string> m_mapping_runs;
    std::optional<Value> m_made;
    std::string m_console;
};

TEST_F(multi_change_lists,
       one_document_per_listed_parcel_with_stored_points_in_the_order_of_the_ids) {
    // 14 stores empty text and 16 nothing: skipped; 15 stores an empty list;
    // 12 comes twice; the other project's parcel is passed over silently.
    const Value ids =
        Value::list({id("13"), id("14"), id("12"), foreign("12"), id("15"), id("16"), id("12")});
    dc::GenerujWzdePunktowMultiOptions options;
    options.mapowanie_dane = signed_record(mapping_record(), ids);
    // Deliberately differs from the record's "gml". The calls below must receive "gml", since a
    // given mapping's source wins over the argument.
    options.zrodlo_danych = "txt";
    const std::vector<dc::WzdePunktowDokument> out = run(ids, options);
    // Seven ids give four documents: 14, 16 and the foreign parcel drop out, and the repeated 12
    // is made twice.
    ASSERT_EQ(out.size(), 4u);
    const std::vector<Value> expected_ids = {id("13"), id("12"), id("15"), id("12")};
    const std::vector<std::string> numbers = {"13", "12", "15", "12"};
    for (std::size_t i = 0; i < out.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(out[i].dzialka_id, expected_ids[i]);
        EXPECT_EQ(out[i].dzialka_numer, Value(numbers[i]));
        EXPECT_EQ(out[i].dokument, "docx " + kal::json::dumps(Value::list({expected_ids[i]})));
        EXPECT_EQ(out[i].metadane["source_signature"], options.mapowanie_dane["source_signature"]);
        EXPECT_EQ(m_calls[i].projekt_id, Value(m_projekt));
        EXPECT_EQ(m_calls[i].options.zrodlo_danych, "gml");
        EXPECT_FALSE(m_calls[i].options.tryb_podzialu);
        // The single list is told to go on despite gaps although this run did not ask for it,
        // because attribute errors are dealt with once for the whole run and must not be asked
        // about again per parcel.
        EXPECT_TRUE(m_calls[i].options.generuj_mimo_brakow);
        EXPECT_EQ(m_calls[i].options.punkty_nowe_gotowe, options.mapowanie_dane["all_new_points"]);
    }
    // 13's own positions: B 0, E 1, F 2, C 3 (moved); 12 without its closing point.
    EXPECT_EQ(
        kal::json::dumps(out[0].metadane["mapowanie_punktow"]),
        R"([{"typ": "match", "idx_baz": 0, "idx_now": 1}, {"typ": "match", "idx_baz": 1, "idx_now": 4}, )"
        R"({"typ": "match", "idx_baz": 2, "idx_now": 5}, )"
        R"({"typ": "modified", "idx_baz": 3, "idx_now": 2, "zmienione_atrybuty": ["x", "y"]}])");
    // Parcel 12 stores five points but gets four events: the closing repeat of A at position 4 is
    // dropped. Otherwise A would be reported a second time.
    EXPECT_EQ(
        kal::json::dumps(out[1].metadane["mapowanie_punktow"]),
        R"([{"typ": "match", "idx_baz": 0, "idx_now": 0}, {"typ": "match", "idx_baz": 1, "idx_now": 1}, )"
        R"({"typ": "modified", "idx_baz": 2, "idx_now": 2, "zmienione_atrybuty": ["x", "y"]}, )"
        R"({"typ": "match", "idx_baz": 3, "idx_now": 3}])");
    EXPECT_EQ(kal::json::dumps(out[2].metadane["mapowanie_punktow"]), "[]");
    // The first line counts 5 parcels, the distinct ones found in the project (12 to 16), while
    // the last counts 4 documents, where the repeated 12 counts twice and 14 and 16 not at all.
    EXPECT_EQ(m_console, "\n[MULTI WZDE] Generowanie WZDE z gotowego mapowania dla 5 działek\n"
                         "[MULTI WZDE] Finalne wydarzenia: 6\n"
                         "[MULTI WZDE] decision_map: 6, new_coord_to_event: 6\n"
                         "[MULTI WZDE] Działka 13: 4 wydarzeń\n"
                         "[MULTI WZDE] Działka 12: 4 wydarzeń\n"
                         "[MULTI WZDE] Działka 15: 0 wydarzeń\n"
                         "[MULTI WZDE] Działka 12: 4 wydarzeń\n"
                         "[MULTI WZDE] Wygenerowano 4 dokumentów WZDE\n");
    EXPECT_TRUE(m_mapping_runs.empty());
}

TEST_F(multi_change_lists, a_given_mapping_must_fit_the_present_sources_before_anything_is_read) {
    const Value ids = Value::list({id("12")});
    Value stale = signed_record(mapping_record(), ids);
    // Overwritten after signing, so the signature is the sole thing wrong with this record.
    stale.set("source_signature", Value(std::string(64, '0')));
    // Broken stored points would fail any later step.
    {
        db::DbSession session(m_db->engine());
        auto row = session.query<db::Dzialka>().filter_by({{"id", id("12")}}).first();
        row->set("punkty_graniczne_json", Value("[{"));
        session.commit();
    }
    const std::string nieaktualne = "Mapowanie punktow jest nieaktualne wzgledem wgranych plikow "
                                    "GML. Wykonaj mapowanie ponownie.";
    EXPECT_EQ(given_run_error(ids, stale), nieaktualne);
    // An empty map is still a given mapping: it is refused as outdated and does not lead to a new
    // mapping being made.
    EXPECT_EQ(given_run_error(ids, Value::map()), nieaktualne);
    // The text is that of the latest run, the one with the empty map: the refusal comes before the
    // first progress line.
    EXPECT_EQ(m_console, "");
    dc::GenerujWzdePunktowMultiOptions options;
    // Signed before the project id is changed, because signing needs the real project row.
    options.mapowanie_dane = signed_record(mapping_record(), ids);
    m_projekt = 9999;
    // With a given mapping, a project that does not exist is reported as an outdated mapping.
    // Without one the message names the missing project, as a later test shows.
    EXPECT_EQ(given_run_error(ids, options.mapowanie_dane), nieaktualne);
    EXPECT_TRUE(m_calls.empty());
    EXPECT_TRUE(m_mapping_runs.empty());
}

TEST_F(multi_change_lists, stored_points_that_do_not_parse_stop_the_run) {
    const Value ids = Value::list({id("12"), id("13")});
    // Signed while the stored points are still sound. The run still gets past the signature check
    // afterwards, since it fails with a decoding error and not with the refusal for outdated
    // mappings.
    const Value record = signed_record(mapping_record(), ids);
    {
        db::DbSession session(m_db->engine());
        auto row = session.query<db::Dzialka>().filter_by({{"id", id("13")}}).first();
        row->set("punkty_graniczne_json", Value("[{"));
        session.commit();
    }
    dc::GenerujWzdePunktowMultiOptions options;
    options.mapowanie_dane = record;
    EXPECT_THROW(run(ids, options), kal::JsonDecodeError);
    // Parcel 12 comes first and its points are sound, yet it got no call: the stored points of the
    // listed parcels are parsed before the first document is made.
    EXPECT_TRUE(m_calls.empty());
}

TEST_F(multi_change_lists,
       without_a_mapping_the_run_with_manual_pairing_makes_one_and_its_values_hold) {
    const Value ids = Value::list({id("12"), id("13")});
    dc::GenerujWzdePunktowMultiOptions options;
    options.zrodlo_danych = "txt";
    // `m_made` is still unset, so the mapping counts as cancelled. The inner block checks the
    // message and throws again, which lets the outer macro check the type as well.
    EXPECT_THROW(
        {
            try {
                run(ids, options);
            } catch (const kal::ValueError& e) {
                EXPECT_STREQ(e.what(), "Anulowano mapowanie punktów");
                throw;
            }
        },
        kal::ValueError);
    ASSERT_EQ(m_mapping_runs.size(), 1u);
    // The mapping is started with the arguments of the call, here the source "txt" and the default
    // division flag false.
    EXPECT_EQ(m_mapping_runs[0],
              kal::json::dumps(Value::list({Value(m_projekt), ids, Value("txt"), Value(false)})));

    // A record made here is never refused as stale (its signature is empty);
    // its division flag wins over the argument, and without a source the
    // argument's applies.  12 has no boundary order: in division mode it
    // walks the order of 12/1, which it became, and takes the new point N.
    Value made = mapping_record();
    made.erase("zrodlo_danych");
    made.set("tryb_podzialu", Value(true));
    made.erase("source_signature");
    Value nowe = made["all_new_points"];
    // The list already holds positions 0 to 5, so N becomes 6. The event's `idx_now` and the key
    // "6" below both refer to that position and must change together with it.
    nowe.push_back(parse(pt("N", 5, 0)));
    made.set("all_new_points", nowe);
    Value events = made["wydarzenia"];
    events.push_back(parse(R"({"typ": "new_podzialowy", "idx_now": 6})"));
    made.set("wydarzenia", events);
    made.set("new_point_parcel_nrs", parse(R"({"6": ["12/1"]})"));
    // The route is found by coordinates: it passes A at (0,0), N at (5,0) and B at (10,0), and
    // leaves out C and D.
    made.set("new_parcel_boundary_order",
             parse(R"({"12/1": [[0.0, 0.0], [5.0, 0.0], [10.0, 0.0]]})"));
    {
        db::DbSession session(m_db->engine());
        auto projekt = session.query<db::Projekt>().filter_by({{"id", Value(m_projekt)}}).first();
        projekt->set("mapowanie_dzialek_json", Value(R"({"12": ["12/1"]})"));
        session.commit();
    }
    m_made = made;
    const std::vector<dc::WzdePunktowDokument> out = run(Value::list({id("12")}), options);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(m_calls.size(), 1u);
    EXPECT_TRUE(m_calls[0].options.tryb_podzialu);
    EXPECT_EQ(m_calls[0].options.zrodlo_danych, "txt");
    // Walking 12/1 gives A matched, N new and B matched. C and D lie off the route, so they follow
    // at the end as deleted, even though the mapping has them as modified and matched. The event
    // type "new_podzialowy" comes out as plain "new".
    EXPECT_EQ(kal::json::dumps(m_calls[0].options.wydarzenia_gotowe),
              R"([{"typ": "match", "idx_baz": 0, "idx_now": 0}, {"typ": "new", "idx_now": 6}, )"
              R"({"typ": "match", "idx_baz": 1, "idx_now": 1}, {"typ": "deleted", "idx_baz": 2}, )"
              R"({"typ": "deleted", "idx_baz": 3}])");
    // The made record had its signature erased, and the metadata then carries none instead of a
    // freshly computed one.
    EXPECT_TRUE(out[0].metadane["source_signature"].is_none());
    EXPECT_NE(m_console.find("  [NEW] Punkt N nowy w działce 12\n"), std::string::npos);
}

// Parcel 12 known by its full identifier: its entry is taken under that
// identifier before the one under its number, and a listed full identifier
// stands for the parcel number the points carry.
TEST_F(multi_change_lists, a_division_follows_the_entry_of_the_parcels_full_identifier) {
    Value made = mapping_record();
    made.erase("zrodlo_danych");
    made.set("tryb_podzialu", Value(true));
    made.erase("source_signature");
    Value nowe = made["all_new_points"];
    nowe.push_back(parse(pt("N", 5, 0)));
    made.set("all_new_points", nowe);
    Value events = made["wydarzenia"];
    events.push_back(parse(R"({"typ": "new_podzialowy", "idx_now": 6})"));
    made.set("wydarzenia", events);
    made.set("new_point_parcel_nrs", parse(R"({"6": ["12/1"]})"));
    made.set("new_parcel_boundary_order",
             parse(R"({"12/1": [[0.0, 0.0], [5.0, 0.0], [10.0, 0.0]]})"));
    {
        db::DbSession session(m_db->engine());
        auto projekt = session.query<db::Projekt>().filter_by({{"id", Value(m_projekt)}}).first();
        // The two entries lead to different parcels on purpose. The one under "12" names 12/9, for
        // which the record has no boundary order, so the expected route can come only from the
        // entry under the full identifier.
        projekt->set("mapowanie_dzialek_json",
                     Value(R"({"12": ["12/9"], "061304_5.0012.12": ["061304_5.0012.12/1"]})"));
        auto row = session.query<db::Dzialka>().filter_by({{"id", id("12")}}).first();
        row->set("identyfikator_pelny", Value("061304_5.0012.12"));
        session.commit();
    }
    m_made = made;
    dc::GenerujWzdePunktowMultiOptions options;
    options.zrodlo_danych = "txt";
    const std::vector<dc::WzdePunktowDokument> out = run(Value::list({id("12")}), options);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(m_calls.size(), 1u);
    // The same events as for a plain "12/1" entry, N included: the listed full identifier was
    // matched to the boundary order and the new-point entry, both of which are keyed by the short
    // number.
    EXPECT_EQ(kal::json::dumps(m_calls[0].options.wydarzenia_gotowe),
              R"([{"typ": "match", "idx_baz": 0, "idx_now": 0}, {"typ": "new", "idx_now": 6}, )"
              R"({"typ": "match", "idx_baz": 1, "idx_now": 1}, {"typ": "deleted", "idx_baz": 2}, )"
              R"({"typ": "deleted", "idx_baz": 3}])");
}

TEST_F(multi_change_lists,
       the_lists_of_the_change_list_are_preferred_yet_the_common_ones_must_be_there) {
    const Value ids = Value::list({id("12")});
    // Removes one common list at a time from an otherwise complete record; the error must name
    // exactly the missing key, in single quotes.
    for (const char* key : {"wydarzenia", "unique_base_points", "all_new_points"}) {
        SCOPED_TRACE(key);
        Value record = mapping_record();
        record.erase(key);
        m_made = record;
        EXPECT_THROW(
            {
                try {
                    run(ids);
                } catch (const kal::KeyError& e) {
                    EXPECT_EQ(std::string(e.what()), std::string("'") + key + "'");
                    throw;
                }
            },
            kal::KeyError);
    }
    // Only the change list's own lists: A moved, new point 0 of its own list.
    Value record = mapping_record();
    record.set("wydarzenia_wzde_punktow",
               parse(R"([{"typ": "match", "idx_baz": 0, "idx_now": 1}])"));
    // A stands at 1 in this list but at 0 in the common one, so an `idx_now` of 1 in the result
    // shows which list the events were read against.
    record.set("wzde_new_points", parse("[" + pt("X", 99, 99) + ", " + pt("A", 0, 0) + "]"));
    m_made = record;
    run(ids);
    // A single call in total, so none of the three runs with a missing list got as far as a
    // document.
    ASSERT_EQ(m_calls.size(), 1u);
    EXPECT_EQ(m_calls[0].options.punkty_nowe_gotowe, record["wzde_new_points"]);
    // B, C and D have no event in the change list's own events and become deleted, although the
    // common events match B and D. The two event lists are not merged: the preferred one replaces
    // the other.
    EXPECT_EQ(kal::json::dumps(m_calls[0].options.wydarzenia_gotowe),
              R"([{"typ": "match", "idx_baz": 0, "idx_now": 1}, {"typ": "deleted", "idx_baz": 1}, )"
              R"({"typ": "deleted", "idx_baz": 2}, {"typ": "deleted", "idx_baz": 3}])");
}

TEST_F(multi_change_lists, no_parcel_of_the_project_among_the_ids) {
    // A mapping is ready, so the error cannot come from a cancelled mapping.
    m_made = mapping_record();
    // Three ways to end up with no parcel: an id of another project, an empty list, and an id that
    // no parcel has. They share one message.
    for (const Value& ids :
         {Value::list({foreign("12")}), Value::list(), Value::list({Value(987654)})}) {
        SCOPED_TRACE(kal::json::dumps(ids));
        try {
            run(ids);
            ADD_FAILURE() << "no error";
        } catch (const kal::ValueError& e) {
            EXPECT_STREQ(e.what(), "Nie wybrano żadnych działek");
        }
    }
    const Value ids = Value::list({id("12")});
    // The ids are collected first, because the lookup by number depends on `m_projekt`.
    m_projekt = 9999;
    try {
        run(ids);
        ADD_FAILURE() << "no error";
    } catch (const kal::ValueError& e) {
        EXPECT_STREQ(e.what(), "Nie znaleziono projektu o ID 9999");
    }
    EXPECT_TRUE(m_calls.empty());
}

TEST_F(multi_change_lists, attribute_errors_are_shown_unless_waived_and_may_stop_the_run) {
    auto boxes = std::make_shared<windows::HeadlessReviewWindows>();
    windows::provide(boxes);
    // The moved point C lacks its `isd` in the result GML.
    Value record = mapping_record();
    Value nowe = record["all_new_points"];
    // Position 2 is C in the new list. A lone dash counts as a missing attribute, just as absent
    // data would.
    nowe.at_mutable(2).set("isd", Value("-"));
    record.set("all_new_points", nowe);
    // Assigns the point to both parcels, so the one gap is reported twice, once per parcel.
    record.set("new_point_parcel_nrs", parse(R"({"2": ["12", "13"]})"));
    m_made = record;
    const Value ids = Value::list({id("12"), id("13")});

    // Scripted answers are used up in order, one per warning; "escape" stands for closing the box
    // without accepting.
    boxes->warning_answers.push_back(windows::ScriptedQuestion{"escape", false});
    try {
        run(ids);
        ADD_FAILURE() << "no error";
    } catch (const kal::ValueError& e) {
        EXPECT_STREQ(e.what(), "Przerwano generowanie WZDE: bledy danych w GML wynikowym");
    }
    // One box covers the whole run, with a line per parcel and point, and it comes before the
    // first document, so refusing leaves nothing half made.
    ASSERT_EQ(boxes->warnings.size(), 1u);
    EXPECT_EQ(boxes->warnings[0].box.informative_text,
              "Działka 12, punkt C: ISD\nDziałka 13, punkt C: ISD");
    EXPECT_TRUE(m_calls.empty());

    // Accepting lets the same data through, and both documents are made despite the gap.
    boxes->warning_answers.push_back(windows::ScriptedQuestion{"accept", false});
    EXPECT_EQ(run(ids).size(), 2u);
    EXPECT_EQ(boxes->warnings.size(), 2u);

    dc::GenerujWzdePunktowMultiOptions waived;
    waived.generuj_mimo_brakow = true;
    // No answer is scripted for this run, and the count of warnings stays at 2: the waiver skips
    // the box altogether.
    EXPECT_EQ(run(ids, waived).size(), 2u);
    EXPECT_EQ(boxes->warnings.size(), 2u);
}

TEST_F(multi_change_lists,
       a_failed_parcel_is_left_out_and_when_every_one_fails_the_first_failure_is_raised) {
    m_made = mapping_record();
    // Parcel 14 has no stored points, so it is passed over without counting as a failure or as a
    // success.
    const Value ids = Value::list({id("12"), id("13"), id("14")});
    m_failing.add(id("12"));
    const std::vector<dc::WzdePunktowDokument> out = run(ids);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].dzialka_numer, Value("13"));
    const std::string failure12 =
        "[MULTI WZDE] Błąd generowania WZDE dla działki 12: Brak szablonu: "
        "/szablony/wzde_punkty.docx (" +
        kal::json::dumps(id("12")) + ")\n";
    // The failure of 12 is directly followed by the line of 13: it is logged and the loop goes on
    // with the next parcel.
    EXPECT_NE(m_console.find(failure12 + "[MULTI WZDE] Działka 13: 4 wydarzeń\n"),
              std::string::npos);
    EXPECT_NE(m_console.find("[MULTI WZDE] Wygenerowano 1 dokumentów WZDE\n"), std::string::npos);

    // Now both parcels that reach the single list fail. The error raised is that of 12, the first
    // in the order of the ids, with its type and text unchanged.
    m_failing.add(id("13"));
    try {
        run(ids);
        ADD_FAILURE() << "no error";
    } catch (const kal::FileNotFoundError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Brak szablonu: /szablony/wzde_punkty.docx (" + kal::json::dumps(id("12")) + ")");
    }
    const std::string tail = "[MULTI WZDE] Wygenerowano 0 dokumentów WZDE\n";
    ASSERT_GE(m_console.size(), tail.size());
    // The closing line with the count is still printed, and last of all, so the raise comes after
    // the loop has tried the remaining parcels.
    EXPECT_EQ(m_console.substr(m_console.size() - tail.size()), tail);
    EXPECT_NE(m_console.find("Błąd generowania WZDE dla działki 13: "), std::string::npos);

    // No parcel reached the single list: an empty result, no error.
    EXPECT_TRUE(run(Value::list({id("14"), id("16")})).empty());
    EXPECT_NE(m_console.find("[MULTI WZDE] Wygenerowano 0 dokumentów WZDE\n"), std::string::npos);
}

TEST_F(multi_change_lists, a_malformed_event_stops_the_run_even_after_documents_were_made) {
    Value record = mapping_record();
    Value events = record["wydarzenia"];
    // An event of parcel 13's point E without a type, reached only there.
    events.at_mutable(4).erase("typ");
    record.set("wydarzenia", events);
    m_made = record;
    // Unlike a failure inside the single list, a malformed event is not logged and skipped: it
    // ends the run, and the document already made for 12 is lost to the caller.
    EXPECT_THROW(run(Value::list({id("12"), id("13")})), kal::KeyError);
    EXPECT_EQ(m_calls.size(), 1u);
    // The new list ends at 5, so 6 is one past its end. The error arises even for parcel 12 alone,
    // which has no point E: the positions of the events are resolved for the whole record first,
    // while a missing type is noticed only when its point is reached.
    events.at_mutable(4).set("idx_now", Value(6));
    record.set("wydarzenia", events);
    m_made = record;
    EXPECT_THROW(run(Value::list({id("12")})), kal::IndexError);
}

} // namespace

namespace {

TEST_F(multi_change_lists, each_run_reads_the_project_as_it_stands_then) {
    // The project row a run keeps for its lists ends with the run: the next
    // run's document shows the survey's manager the project has by then.
    const Value ids = Value::list({id("12")});
    dc::GenerujWzdePunktowMultiOptions options;
    // Signed once and used for both runs, so changing the survey's manager in between must not
    // make the mapping outdated.
    options.mapowanie_dane = signed_record(mapping_record(), ids);
    // Stores the manager in a session of its own, closed before the run starts, and returns the
    // main text part of the resulting document.
    const auto document_of_run = [&](const std::string& kierownik) {
        {
            db::DbSession session(m_db->engine());
            const auto projekt =
                session.query<db::Projekt>().filter_by({{"id", Value(m_projekt)}}).first();
            projekt->set("zgl_kierownik", Value(kierownik));
            session.commit();
        }
        kal::console::ConsoleCapture quiet;
        const std::vector<dc::WzdePunktowDokument> out =
            dc::generuj_wzde_punktow_multi(Value(m_projekt), ids, options);
        // An EXPECT rather than an ASSERT, since ASSERT returns without a value and cannot be used
        // in a lambda that returns text; the empty-list branch below covers the failing case.
        EXPECT_EQ(out.size(), 1u);
        return out.empty()
                   ? std::string()
                   : kal::zip::Archive::from_bytes(out[0].dokument).read("word/document.xml");
    };
    const std::string first = document_of_run("Jan Pierwszy");
    EXPECT_NE(first.find("Jan Pierwszy"), std::string::npos);
    const std::string second = document_of_run("Anna Druga");
    EXPECT_NE(second.find("Anna Druga"), std::string::npos);
    // The old name must be gone as well: a project row kept from the first run would show it here.
    EXPECT_EQ(second.find("Jan Pierwszy"), std::string::npos);
}

TEST_F(multi_change_lists, the_documents_of_the_shared_moved_point_mark_it_in_both_parcels) {
    // Through the real single-parcel list: the moved point C stands in both
    // parcels and is modified in both documents, at each parcel's own position.
    const Value ids = Value::list({id("12"), id("13")});
    dc::GenerujWzdePunktowMultiOptions options;
    options.mapowanie_dane = signed_record(mapping_record(), ids);
    kal::console::ConsoleCapture quiet;
    const std::vector<dc::WzdePunktowDokument> out =
        dc::generuj_wzde_punktow_multi(Value(m_projekt), ids, options);
    ASSERT_EQ(out.size(), 2u);
    for (std::size_t i = 0; i < out.size(); ++i) {
        SCOPED_TRACE(i);
        // A zip archive begins with these two letters, and a docx is one.
        EXPECT_EQ(out[i].dokument.substr(0, 2), "PK");
        // Compared as a vector, so the order of the keys is checked along with their names.
        EXPECT_EQ(out[i].metadane.keys(),
                  (std::vector<std::string>{"mapowanie_punktow", "punkty_bazowe", "punkty_nowe",
                                            "dzialka_id", "dzialka_numer", "zrodlo_danych",
                                            "source_signature"}));
        EXPECT_EQ(out[i].metadane["source_signature"], options.mapowanie_dane["source_signature"]);
        EXPECT_EQ(out[i].metadane["dzialka_id"], ids.at(i));
    }
    const Value& events12 = out[0].metadane["mapowanie_punktow"];
    const Value& events13 = out[1].metadane["mapowanie_punktow"];
    // Both parcels share the one new list, so C is `idx_now` 2 in either document; `idx_baz` is 2
    // here but 3 for parcel 13, whose ring starts at B.
    EXPECT_EQ(
        kal::json::dumps(events12.at(2)),
        R"({"typ": "modified", "idx_baz": 2, "idx_now": 2, "zmienione_atrybuty": ["x", "y"]})");
    EXPECT_EQ(
        kal::json::dumps(events13.at(3)),
        R"({"typ": "modified", "idx_baz": 3, "idx_now": 2, "zmienione_atrybuty": ["x", "y"]})");
    for (const Value* events : {&events12, &events13}) {
        std::size_t modified = 0;
        for (const Value& event : events->elements()) {
            modified += event["typ"] == Value("modified") ? 1 : 0;
        }
        // Exactly one per document: the move of C must neither be counted twice nor spread to the
        // neighbouring points.
        EXPECT_EQ(modified, 1u);
    }
    // The base list of 12 keeps its closing point; the events address it.
    EXPECT_EQ(out[0].metadane["punkty_bazowe"].size(), 5u);
    // The ring of 13 is stored open, so its four points are simply its corners.
    EXPECT_EQ(out[1].metadane["punkty_bazowe"].size(), 4u);
}

} // namespace
