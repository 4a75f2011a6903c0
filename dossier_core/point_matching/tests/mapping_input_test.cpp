/*
 * Runs zbierz_punkty_do_mapowania on projects stored in a seeded database and checks the base
 * points, new points, boundary orders, console lines and refusals that come out. The fixture
 * writes small source files, stamps the GML parcel lists against them and offers a default
 * project, whose fields a test changes before add_project stores them. The collection takes
 * database row ids, not parcel numbers, so the tests read the ids back after storing. A source
 * file must stay as it was when its list was stamped, because a later change makes the collection
 * refuse the project.
 */
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/point_matching/mapping_input.hpp"
#include "dossier_core/sources/gml_sources.hpp"
#include "dossier_core/tests/project_fixture.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace fs = std::filesystem;
using kal::Value;
using kal::json::parse;

/// A GML parcel with points at the given places (x, y as stored numbers).
Value gml_parcel(const char* nr, std::vector<std::pair<double, double>> places) {
    // Coordinates are stored as doubles here, while stored_points keeps them as text. No id_full
    // is set; a test that needs one adds it to the returned map.
    Value points = Value::list();
    int n = 0;
    for (const auto& [x, y] : places) {
        // Numbers start at 1 and run on through repeated places: the closing (0, 0) of parcel 12
        // becomes 12.4, not a second 12.1, so a repeat can be recognised by its coordinates but
        // not by its identifier.
        ++n;
        points.push_back(
            Value::map({{"full_id", Value(std::string("PL.") + nr + "." + std::to_string(n))},
                        {"id_punktu", Value(std::string(nr) + "." + std::to_string(n))},
                        {"nr", Value(std::to_string(n))},
                        {"x", Value(x)},
                        {"y", Value(y)},
                        {"spd", Value("1")},
                        {"isd", Value("1")},
                        {"stb", Value("2")},
                        {"operat", Value("P.1")},
                        {"zrd", Value("-")},
                        {"bpp", Value("-")}}));
    }
    return Value::map({{"nr", Value(nr)}, {"_points", points}});
}

/// Stored base points of a parcel row, as JSON text.
std::string stored_points(std::vector<std::pair<const char*, const char*>> places) {
    // The places are taken as text so that a test can store values that are no numbers, such as ""
    // or "abc". The operat is P.0 against P.1 in gml_parcel, which shows in an assertion which
    // side a record came from.
    Value points = Value::list();
    for (const auto& [x, y] : places) {
        points.push_back(Value::map({{"full_id", Value("")},
                                     {"id_punktu", Value("")},
                                     {"nr", Value("")},
                                     {"x", Value(x)},
                                     {"y", Value(y)},
                                     {"spd", Value("1")},
                                     {"isd", Value("1")},
                                     {"stb", Value("2")},
                                     {"operat", Value("P.0")}}));
    }
    return kal::json::dumps(points);
}

// GoogleTest builds a new fixture object for each test, so a test starts with its own m_db and its
// own directory.
class mapping_input : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        // The test name in the path keeps tests apart when several run at once under the same
        // temporary directory.
        m_dir = (tmp != nullptr ? fs::path(tmp) : fs::temp_directory_path()) /
                (std::string("mapping_input_") +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run that ended before TearDown may have left; remove_all does not fail
        // when the directory is absent.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        // The stream is a temporary, so the file is written and closed at the end of the
        // statement, before any list is stamped against it.
        std::ofstream(m_dir / "nowy.gml") << "<nowy/>";
        std::ofstream(m_dir / "przed.gml") << "<przed/>";
    }
    void TearDown() override { fs::remove_all(m_dir); }

    /// The stamped JSON text of a parcel list read from `file`.
    std::string stamped(const Value& parcels, const char* file) const {
        // The stamp reflects the file as it is at this moment, so the file has to be written
        // before this call and left alone until the collection has run.
        return kal::json::dumps(
            dc::oznacz_dane_gml_zrodlem(parcels, Value((m_dir / file).string())));
    }

    /// Project fields with the state-new GML of parcels 12 and 7 (sharing the
    /// side (10, 0)-(10, 10)) and base parcels 12 and 7.
    Value project() const {
        // Parcel 12 repeats its first point at the end and parcel 7 does not, so both ring forms
        // are covered. Together they hold four distinct places: (0, 0), (10, 0), (10, 10) and (20,
        // 0).
        const Value nowe = Value::list({gml_parcel("12", {{0, 0}, {10, 0}, {10, 10}, {0, 0}}),
                                        gml_parcel("7", {{10, 0}, {20, 0}, {10, 10}})});
        // There is no parcel mapping, no GML before division and no zgl_cel here, so a test that
        // wants division mode has to add what triggers it. The row of parcel 12 stands before that
        // of parcel 7, and the tests count on this order when they use ids[0] and ids[1].
        return Value::map({
            {"numer_zgloszenia", Value("P.2.2024")},
            {"gml_stan_nowy_path", Value((m_dir / "nowy.gml").string())},
            {"gml_stan_nowy_data", Value(stamped(nowe, "nowy.gml"))},
            {"dzialki",
             Value::list({
                 Value::map(
                     {{"numer_dzialki", Value("12")},
                      {"punkty_graniczne_json",
                       Value(stored_points({{"0", "0"}, {"10", "0"}, {"10", "10"}, {"0", "0"}}))}}),
                 Value::map(
                     {{"numer_dzialki", Value("7")},
                      {"punkty_graniczne_json",
                       Value(stored_points({{"10.001", "0"}, {"20", "0"}, {"10", "10.004"}}))}}),
             })},
        });
    }

    // Row ids of one project's parcels. The tests use them by position in the project's dzialki
    // list: with the default project ids[0] is parcel 12 and ids[1] is parcel 7.
    std::vector<Value> parcel_ids(std::int64_t projekt) const {
        std::vector<Value> out;
        kal::host::database::DbSession session(m_db.engine());
        for (const auto& row : session.query<kal::host::database::Dzialka>()
                                   .filter(kal::host::database::col("projekt_id") == Value(projekt))
                                   .all()) {
            out.emplace_back(*row->id());
        }
        return out;
    }

    project_fixture::SeededDatabase m_db;
    fs::path m_dir;
};

// Writes the boundary orders as one text, so that a single comparison covers the parcels, their
// order, the points and the order of the points. A parcel 7 with the one key (5, 5) gives
// "7:(5.0,5.0);".
std::string
keys_text(const std::vector<std::pair<std::string, std::vector<dc::CoordinateKey>>>& orders) {
    std::string out;
    for (const auto& [numer, keys] : orders) {
        out += numer + ":";
        for (const dc::CoordinateKey& key : keys) {
            out +=
                "(" + kal::json::dumps(Value(key.x)) + "," + kal::json::dumps(Value(key.y)) + ")";
        }
        out += ";";
    }
    return out;
}

// The ids are passed with parcel 7 first, which makes visible which results follow the caller's
// choice and which follow the stored GML list.
TEST_F(mapping_input, shared_base_points_are_listed_once_with_both_parcels) {
    const std::int64_t projekt = m_db.add_project(project());
    const std::vector<Value> ids = parcel_ids(projekt);
    // Stops the test here if a row is missing, since ids[1] is read next.
    ASSERT_EQ(ids.size(), 2u);
    kal::console::ConsoleCapture console;
    // The parcel given twice and an id of no row change nothing.
    const dc::MappingInput input = dc::detail::zbierz_punkty_do_mapowania(
        Value(projekt), Value::list({ids[1], ids[0], Value(999), ids[1]}));
    // Parcel 7 first: (10.001, 0) rounds to (10.0, 0.0), which parcel 12 shares;
    // (10, 10.004) rounds to (10.0, 10.0).
    ASSERT_EQ(input.unique_base_points.size(), 4u);
    // Parcel 7 fills positions 0 to 2 with (10.001, 0), (20, 0) and (10, 10.004); parcel 12 then
    // adds just (0, 0) as position 3. A shared point keeps the record of the parcel met first,
    // with its text unrounded, hence "10.001" and not "10".
    EXPECT_EQ(input.unique_base_points[0]["x"], Value("10.001"));
    EXPECT_EQ(input.unique_base_points[3]["x"], Value("0"));
    ASSERT_EQ(input.point_parcels.size(), 4u);
    // The owners of a point stand in the order in which the parcels were processed, so parcel 7
    // comes before parcel 12.
    EXPECT_EQ(input.point_parcels[0], (std::vector<Value>{ids[1], ids[0]}));
    EXPECT_EQ(input.point_parcels[1], (std::vector<Value>{ids[1]}));
    EXPECT_EQ(input.point_parcels[2], (std::vector<Value>{ids[1], ids[0]}));
    ASSERT_EQ(input.parcel_boundaries.size(), 2u);
    EXPECT_EQ(input.parcel_boundaries[0].first, ids[1]);
    EXPECT_EQ(input.parcel_boundaries[0].second, (std::vector<std::size_t>{0, 1, 2}));
    // The stored ring (0, 0), (10, 0), (10, 10), (0, 0) maps to 3, 0, 2, and the closing repeat of
    // 3 is dropped.
    EXPECT_EQ(input.parcel_boundaries[1].second, (std::vector<std::size_t>{3, 0, 2}));
    // The lookup works on rounded coordinates, so (10, 10) finds point 2 although its stored y is
    // 10.004.
    EXPECT_EQ(input.coord_to_unique_idx.at(dc::coordinate_key(10.0, 10.0)), 2u);
    // Four ids were passed, but the repeated one and the unknown 999 are not counted.
    EXPECT_NE(console.text().find("[MAPOWANIE] Rozpoczynam zbieranie punktow dla 2 dzialek\n"),
              std::string::npos);
    // The two shared points are those at positions 0 and 2.
    EXPECT_NE(console.text().find("[MAPOWANIE] Zebrano 4 unikalnych punktow bazowych\n"
                                  "[MAPOWANIE] W tym 2 wspoldzielonych miedzy dzialkami\n"),
              std::string::npos);
    // New points: both GML parcels, the shared side once, the closing repeat dropped.
    EXPECT_EQ(input.all_new_points.size(), 4u);
    // Parcel 12 comes first here although parcel 7 was chosen first: the new side does not follow
    // the order of the chosen ids.
    EXPECT_EQ(keys_text(input.new_parcel_boundary_order),
              "12:(0.0,0.0)(10.0,0.0)(10.0,10.0);7:(10.0,0.0)(20.0,0.0)(10.0,10.0);");
    ASSERT_EQ(input.new_point_parcel_nrs.size(), 4u);
    // Point 1 is (10, 0), a corner of both GML parcels. The owners are a set, so their order does
    // not matter in the comparison.
    EXPECT_EQ(input.new_point_parcel_nrs[1], Value::set({Value("12"), Value("7")}));
    EXPECT_EQ(input.all_new_points[0]["operat"], Value("P.1"));
    EXPECT_FALSE(input.tryb_podzialu);
    EXPECT_FALSE(input.tylko_gml_przed_podzialem);
    EXPECT_TRUE(input.punkty_przed_podzialem.empty());
    ASSERT_EQ(input.dzialki_map.size(), 2u);
    EXPECT_NE(console.text().find("[MAPOWANIE] Zebrano 4 punktow nowych\n"), std::string::npos);
}

// Covers how base rings are cleaned: rounding to two decimals, skipped coordinates, the closing
// repeat, and the difference between an empty list and an empty text.
TEST_F(mapping_input, stored_rings_rounding_and_unusable_points) {
    Value fields = project();
    fields.set(
        "dzialki",
        Value::list({
            // 512.121 and 512.124 merge; 512.126 stays apart; empty and word x skipped.
            Value::map({{"numer_dzialki", Value("12")},
                        {"punkty_graniczne_json", Value(stored_points({{"512.121", "1"},
                                                                       {"512.124", "1"},
                                                                       {"512.126", "1"},
                                                                       {"", "1"},
                                                                       {"abc", "1"},
                                                                       {"512,5", "1"},
                                                                       {"512.121", "1"}}))}}),
            Value::map({{"numer_dzialki", Value("7")},
                        {"punkty_graniczne_json", Value(stored_points({{"5", "5"}}))}}),
            Value::map({{"numer_dzialki", Value("8")},
                        {"punkty_graniczne_json", Value(stored_points({{"6", "6"}, {"6", "6"}}))}}),
            Value::map({{"numer_dzialki", Value("9")}, {"punkty_graniczne_json", Value("[]")}}),
            Value::map({{"numer_dzialki", Value("10")}, {"punkty_graniczne_json", Value("")}}),
        }));
    const std::int64_t projekt = m_db.add_project(fields);
    const std::vector<Value> ids = parcel_ids(projekt);
    kal::console::ConsoleMute mute;
    const dc::MappingInput input =
        dc::detail::zbierz_punkty_do_mapowania(Value(projekt), Value::list(ids));
    // The four are 512.121 and 512.126 of parcel 12, (5, 5) of parcel 7 and (6, 6) of parcel 8. A
    // decimal comma is not accepted, so "512,5" adds no point.
    ASSERT_EQ(input.unique_base_points.size(), 4u);
    EXPECT_EQ(input.unique_base_points[0]["x"], Value("512.121"));
    EXPECT_EQ(input.unique_base_points[1]["x"], Value("512.126"));
    // Five parcels give four boundaries: the stored "[]" of parcel 9 yields an empty one, while
    // the empty text of parcel 10 yields none.
    ASSERT_EQ(input.parcel_boundaries.size(), 4u);
    // 512.121 and 512.124 both round to 512.12 and map to point 0; 512.126 rounds to 512.13 and is
    // point 1. The neighbouring repeat stays in the ring, and just the closing 512.121 is removed.
    EXPECT_EQ(input.parcel_boundaries[0].second, (std::vector<std::size_t>{0, 0, 1}));
    // A ring of one point is kept; its point does not count as its own closing repeat.
    EXPECT_EQ(input.parcel_boundaries[1].second, (std::vector<std::size_t>{2}));
    // Two equal points count as a start and its closing repeat, so one is left.
    EXPECT_EQ(input.parcel_boundaries[2].second, (std::vector<std::size_t>{3}));
    EXPECT_EQ(input.parcel_boundaries[3].first, ids[3]);
    EXPECT_TRUE(input.parcel_boundaries[3].second.empty());
}

TEST_F(mapping_input, a_stored_point_list_of_the_wrong_kind_names_its_column_parcel_and_record) {
    struct Case {
        const char* stored;
        // The part of the message after the column, table and record, which are the same in all
        // cases.
        const char* tail;
    };
    // The cases are an object in place of the list, a number among the points, and a text cut off
    // in the middle. Positions in the message count from 1, so the 7 after the first point is
    // "pozycja 2".
    for (const Case& c :
         {Case{R"({"a": 1})", " ma wartość złego rodzaju: oczekiwano listy, jest obiekt"},
          Case{R"([{"x": "1", "y": "2"}, 7])",
               " działki 12: pozycja 2 nie jest punktem (jest liczba 7)"},
          Case{R"([{"x": "1", )",
               " nie zawiera poprawnego tekstu JSON: Niepoprawny tekst JSON ("}}) {
        SCOPED_TRACE(c.stored);
        Value fields = project();
        fields.set("dzialki",
                   Value::list({Value::map({{"numer_dzialki", Value("12")},
                                            {"punkty_graniczne_json", Value(c.stored)}})}));
        const std::int64_t projekt = m_db.add_project(fields);
        const std::vector<Value> ids = parcel_ids(projekt);
        kal::console::ConsoleMute mute;
        try {
            dc::detail::zbierz_punkty_do_mapowania(Value(projekt), Value::list(ids));
            // Reached when nothing was thrown, which would otherwise let the case pass unnoticed.
            ADD_FAILURE() << "collected";
        } catch (const kal::ValueError& error) {
            const std::string expected = "Kolumna punkty_graniczne_json tabeli dzialki (rekord " +
                                         kal::py::py_str(ids[0]) + ")" + c.tail;
            // Just the beginning is compared, because the cut-off text's message goes on with the
            // parser's details after the opening bracket.
            EXPECT_EQ(std::string(error.what()).substr(0, expected.size()), expected);
        }
    }
}

TEST_F(mapping_input, the_field_point_list_in_any_letter_case) {
    Value fields = project();
    fields.set(
        "txt_wspolrzedne_json",
        Value(
            R"([{"id": "101", "x": "1", "y": "2"}, {"id": "102", "x": "1", "y": "2"}, {"id": "103", "x": 5},
                        7, {"id": "104", "x": "3", "y": "4", "operat": "P.9"}])"));
    const std::int64_t projekt = m_db.add_project(fields);
    const std::vector<Value> ids = parcel_ids(projekt);
    kal::console::ConsoleMute mute;
    // The source word is matched without regard to letter case, so the three spellings must give
    // the same result.
    for (const char* zrodlo : {"txt", "TXT", "Txt"}) {
        SCOPED_TRACE(zrodlo);
        // The last argument asks for division mode; the check of tryb_podzialu below shows that it
        // has no effect on the field point list.
        const dc::MappingInput input = dc::detail::zbierz_punkty_do_mapowania(
            Value(projekt), Value::list({ids[0]}), Value(zrodlo), true);
        // Two points at the same place stay two; a record without `y` and no record are left out.
        ASSERT_EQ(input.all_new_points.size(), 3u);
        // The record's id becomes nr_w_operacie.
        EXPECT_EQ(input.all_new_points[0]["nr_w_operacie"], Value("101"));
        // Record 102 has no operat of its own and receives the project's numer_zgloszenia,
        // P.2.2024; record 104 keeps its P.9.
        EXPECT_EQ(input.all_new_points[1]["operat"], Value("P.2.2024"));
        EXPECT_EQ(input.all_new_points[2]["operat"], Value("P.9"));
        // Field points carry no parcel, so there are neither owners nor a boundary order to
        // report.
        EXPECT_TRUE(input.new_point_parcel_nrs.empty());
        EXPECT_TRUE(input.new_parcel_boundary_order.empty());
        EXPECT_FALSE(input.tryb_podzialu);
    }
    // Valid JSON of the wrong kind. The change reaches the database through another add_project,
    // which makes a second project with its own id, the one named in the message.
    fields.set("txt_wspolrzedne_json", Value(R"({"x": 1})"));
    const std::int64_t broken = m_db.add_project(fields);
    try {
        dc::detail::zbierz_punkty_do_mapowania(Value(broken), Value::list({parcel_ids(broken)[0]}),
                                               Value("txt"));
        ADD_FAILURE() << "collected";
    } catch (const kal::ValueError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Kolumna txt_wspolrzedne_json tabeli projekty (rekord " + std::to_string(broken) +
                      ") ma wartość złego rodzaju: oczekiwano listy, jest obiekt");
    }
}

TEST_F(mapping_input, gml_in_capitals_collects_the_new_points) {
    const std::int64_t projekt = m_db.add_project(project());
    const std::vector<Value> ids = parcel_ids(projekt);
    kal::console::ConsoleMute mute;
    for (const char* zrodlo : {"gml", "GML", "Gml"}) {
        SCOPED_TRACE(zrodlo);
        const dc::MappingInput input = dc::detail::zbierz_punkty_do_mapowania(
            Value(projekt), Value::list({ids[0]}), Value(zrodlo));
        // Parcel 12 alone is chosen: its four places less the closing repeat give three points,
        // and (20, 0), which belongs to parcel 7 alone, stays out.
        EXPECT_EQ(input.all_new_points.size(), 3u);
        EXPECT_EQ(keys_text(input.new_parcel_boundary_order), "12:(0.0,0.0)(10.0,0.0)(10.0,10.0);");
    }
    // Another source word collects nothing.
    try {
        // The word itself is not rejected; the run ends with the general refusal for having no new
        // points.
        dc::detail::zbierz_punkty_do_mapowania(Value(projekt), Value::list({ids[0]}), Value("dxf"));
        ADD_FAILURE() << "collected";
    } catch (const kal::ValueError& error) {
        EXPECT_STREQ(error.what(), "Brak punktow stanu nowego! Zaladuj GML lub TXT.");
    }
}

// Parcel 7 merged into 1259: outside division mode its points would all be
// listed as deleted, so the run is refused, naming the parcel and where the
// mapping takes it; with nothing collected the quoted sentence comes first.
// Division mode follows the mapping; a parcel no entry moves is run as ever.
TEST_F(mapping_input, a_parcel_the_mapping_moves_out_of_the_new_state_needs_division_mode) {
    Value fields = project();
    // Parcel 1259 lies exactly where parcel 7 lies in the default project, and no parcel 7 is left
    // in the new state.
    const Value nowe = Value::list({gml_parcel("12", {{0, 0}, {10, 0}, {10, 10}, {0, 0}}),
                                    gml_parcel("1259", {{10, 0}, {20, 0}, {10, 10}})});
    fields.set("gml_stan_nowy_data", Value(stamped(nowe, "nowy.gml")));
    fields.set("mapowanie_dzialek_json", Value(R"({"7": ["1259"], "12": ["12"]})"));
    const std::int64_t projekt = m_db.add_project(fields);
    const std::vector<Value> ids = parcel_ids(projekt);
    kal::console::ConsoleMute mute;
    const std::string refusal =
        "Działka 7 nie występuje w stanie nowym, a mapowanie działek projektu przenosi ją na "
        "1259: poza trybem podziału wszystkie jej punkty wyszłyby jako usunięte. Tryb podziału "
        "(--division) prowadzi punkty według mapowania działek.";
    // Returns the refusal text, or "collected" when the run goes through. An exception that is not
    // a ValueError leaves the lambda and fails the test.
    const auto failure = [&](const Value& chosen, const char* zrodlo) -> std::string {
        try {
            dc::detail::zbierz_punkty_do_mapowania(Value(projekt), chosen, Value(zrodlo));
        } catch (const kal::ValueError& error) {
            return error.what();
        }
        return "collected";
    };
    // With parcel 7 alone no new point is found, so the general sentence leads and the refusal
    // follows on the next line.
    EXPECT_EQ(failure(Value::list({ids[1]}), "gml"),
              "Brak punktow stanu nowego! Zaladuj GML lub TXT.\n" + refusal);
    // Parcel 12 supplies points here, so the general sentence is absent, yet one moved parcel is
    // enough to refuse the whole choice.
    EXPECT_EQ(failure(Value::list({ids[0], ids[1]}), "gml"), refusal);
    // Parcel 12 is mapped to itself and still exists in the new state, so it passes outside
    // division mode.
    EXPECT_EQ(failure(Value::list({ids[0]}), "gml"), "collected");
    // With division requested, parcel 7 is replaced by 1259 and the three points of 1259 are
    // collected.
    EXPECT_EQ(dc::detail::zbierz_punkty_do_mapowania(Value(projekt), Value::list({ids[1]}),
                                                     Value("gml"), true)
                  .all_new_points.size(),
              3u);

    // Without an entry that moves it, parcel 7 only has no points there.
    fields.set("mapowanie_dzialek_json", Value(R"({"12": ["12"]})"));
    // The changed project is stored as a new one with new parcel rows, so the ids have to be read
    // again for it.
    const std::int64_t unmapped = m_db.add_project(fields);
    try {
        dc::detail::zbierz_punkty_do_mapowania(
            Value(unmapped), Value::list({parcel_ids(unmapped)[1]}), Value("gml"));
        ADD_FAILURE() << "collected";
    } catch (const kal::ValueError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Brak punktow stanu nowego! Zaladuj GML lub TXT.\nWybrane działki nie mają "
                  "punktów w stanie nowym wczytanym do projektu.");
    }
}

TEST_F(mapping_input, division_takes_the_new_parcels_of_the_parcel_mapping) {
    Value fields = project();
    // The new state also holds a parcel 12 at (50, 50). The mapping does not list it as a
    // successor, so its point must not appear in the result.
    const Value nowe =
        Value::list({gml_parcel("12/1", {{0, 0}, {5, 0}, {5, 10}}),
                     gml_parcel("12/2", {{5, 0}, {10, 0}, {5, 10}}), gml_parcel("12", {{50, 50}})});
    fields.set("gml_stan_nowy_data", Value(stamped(nowe, "nowy.gml")));
    fields.set("gml_przed_podzialem_path", Value((m_dir / "przed.gml").string()));
    // Parcel 7 is in this GML but is not chosen, so (1, 1) must stay out of the points before
    // division.
    fields.set("gml_przed_podzialem_data",
               Value(stamped(Value::list({gml_parcel("12", {{0, 0}, {10, 0}, {10, 10}}),
                                          gml_parcel("7", {{1, 1}})}),
                             "przed.gml")));
    // The entry of parcel 8, which is not chosen, must add nothing.
    fields.set("mapowanie_dzialek_json", Value(R"({"12": ["12/1", "12/2"], "8": ["8/1"]})"));
    const std::int64_t projekt = m_db.add_project(fields);
    const std::vector<Value> ids = parcel_ids(projekt);
    kal::console::ConsoleCapture console;
    // No argument asks for division and zgl_cel is not set. The stored GML before division
    // switches the mode on; a mapping alone does not, as the test with parcel 1259 shows.
    const dc::MappingInput input =
        dc::detail::zbierz_punkty_do_mapowania(Value(projekt), Value::list({ids[0]}));
    EXPECT_TRUE(input.tryb_podzialu);
    EXPECT_FALSE(input.tylko_gml_przed_podzialem);
    EXPECT_EQ(keys_text(input.new_parcel_boundary_order),
              "12/1:(0.0,0.0)(5.0,0.0)(5.0,10.0);12/2:(5.0,0.0)(10.0,0.0)(5.0,10.0);");
    // The halves list six points, but (5, 0) and (5, 10) lie on their common side and count once,
    // which leaves four.
    EXPECT_EQ(input.all_new_points.size(), 4u);
    EXPECT_EQ(keys_text(input.pre_parcel_boundary_order), "12:(0.0,0.0)(10.0,0.0)(10.0,10.0);");
    EXPECT_EQ(input.punkty_przed_podzialem.size(), 3u);
    EXPECT_NE(console.text().find("[MAPOWANIE PODZIAL] Bazowe: {'12'}\n"
                                  "[MAPOWANIE PODZIAL] Nowe z mapowania: {'12/1', '12/2'}\n"),
              std::string::npos);
    EXPECT_NE(console.text().find("[MAPOWANIE] Punkty po podziale: 4 unikalnych\n"),
              std::string::npos);
    EXPECT_NE(console.text().find("[MAPOWANIE] Punkty przed podzialem: 3 unikalnych\n"),
              std::string::npos);
}

// Parcel 12 in two precincts: the chosen parcel's entry is found under its
// full identifier, and a listed full identifier takes that parcel's points.
TEST_F(mapping_input, division_finds_the_entry_of_the_chosen_parcel_by_its_full_identifier) {
    Value fields = project();
    // This half can be reached by its number or by its full identifier, and the mapping uses the
    // latter. The other half, 12/1, has no full identifier and is listed by number.
    Value second_half = gml_parcel("12/2", {{5, 0}, {10, 0}, {5, 10}});
    second_half.set("id_full", Value("P.1.12/2"));
    // The namesake shares the number 12 but has another full identifier, so a match by number
    // alone would bring in (50, 50).
    Value namesake = gml_parcel("12", {{50, 50}});
    namesake.set("id_full", Value("P.2.12"));
    const Value nowe =
        Value::list({gml_parcel("12/1", {{0, 0}, {5, 0}, {5, 10}}), second_half, namesake});
    fields.set("gml_stan_nowy_data", Value(stamped(nowe, "nowy.gml")));
    Value dzialki = fields["dzialki"];
    Value first = dzialki.at(0);
    first.set("identyfikator_pelny", Value("P.1.12"));
    // The first row now carries its full identifier, and parcel 7 is passed on unchanged to keep
    // the row positions.
    fields.set("dzialki", Value::list({first, dzialki.at(1)}));
    // The purpose text switches division mode on here, without a GML before division.
    fields.set("zgl_cel", Value("Mapa z projektem podziału"));
    fields.set("mapowanie_dzialek_json",
               Value(R"({"P.2.12": ["P.2.12"], "P.1.12": ["12/1", "P.1.12/2"]})"));
    const std::int64_t projekt = m_db.add_project(fields);
    kal::console::ConsoleCapture console;
    const dc::MappingInput input = dc::detail::zbierz_punkty_do_mapowania(
        Value(projekt), Value::list({parcel_ids(projekt)[0]}));
    EXPECT_TRUE(input.tryb_podzialu);
    // The entry P.2.12 stands first in the mapping and ends in the same number, yet the entry of
    // P.1.12 is used. The result names the parcels by number, so P.1.12/2 appears as 12/2.
    EXPECT_EQ(keys_text(input.new_parcel_boundary_order),
              "12/1:(0.0,0.0)(5.0,0.0)(5.0,10.0);12/2:(5.0,0.0)(10.0,0.0)(5.0,10.0);");
    // The console line shows the successors as the mapping writes them, in contrast to the
    // boundary order above.
    EXPECT_NE(console.text().find("[MAPOWANIE PODZIAL] Nowe z mapowania: {'12/1', 'P.1.12/2'}\n"),
              std::string::npos)
        << console.text();
}

TEST_F(mapping_input, division_without_a_usable_parcel_mapping_keeps_the_base_numbers) {
    struct Case {
        Value mapping;
        const char* line;
    };
    // In order: no mapping, a mapping without the chosen parcel, a broken text, a list in place of
    // the object, and a plain string where a list of successors is expected. The last three end in
    // the same console line, whose remaining details are not compared.
    const Case cases[] = {
        {Value(), "[MAPOWANIE PODZIAL] UWAGA: brak mapowanie_dzialek_json w projekcie!"},
        {Value(R"({"8": ["8/1"]})"),
         "[MAPOWANIE PODZIAL] UWAGA: mapowanie nie zawiera wybranych dzialek bazowych"},
        {Value("{"), "[MAPOWANIE PODZIAL] Blad parsowania mapowania dzialek: "},
        {Value("[1]"), "[MAPOWANIE PODZIAL] Blad parsowania mapowania dzialek: "},
        {Value(R"({"12": "12/1"})"), "[MAPOWANIE PODZIAL] Blad parsowania mapowania dzialek: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Value fields = project();
        // Division mode has to be on by itself, because the mapping is what fails in these cases.
        fields.set("zgl_cel", Value("Mapa z projektem podziału"));
        fields.set("mapowanie_dzialek_json", c.mapping);
        const std::int64_t projekt = m_db.add_project(fields);
        // Created anew in each round, so a line printed for an earlier case cannot satisfy the
        // search.
        kal::console::ConsoleCapture console;
        const dc::MappingInput input = dc::detail::zbierz_punkty_do_mapowania(
            Value(projekt), Value::list({parcel_ids(projekt)[0]}));
        EXPECT_TRUE(input.tryb_podzialu);
        EXPECT_NE(console.text().find(c.line), std::string::npos) << console.text();
        // The fallback takes the new points of the base number, so parcel 12 is looked up as
        // itself and its closing repeat is dropped.
        EXPECT_EQ(keys_text(input.new_parcel_boundary_order), "12:(0.0,0.0)(10.0,0.0)(10.0,10.0);");
        EXPECT_TRUE(input.punkty_przed_podzialem.empty());
    }
}

TEST_F(mapping_input, only_the_gml_before_division_serves_as_the_new_state) {
    Value fields = project();
    // Both the data and the path go, which leaves the GML before division as the one source.
    fields.erase("gml_stan_nowy_data");
    fields.erase("gml_stan_nowy_path");
    fields.set("gml_przed_podzialem_path", Value((m_dir / "przed.gml").string()));
    fields.set("gml_przed_podzialem_data",
               Value(stamped(Value::list({gml_parcel("12", {{0, 0}, {10, 0}, {10, 10}}),
                                          gml_parcel("12/1", {{1, 1}})}),
                             "przed.gml")));
    // If this entry were followed, 12/1 with its point (1, 1) would be collected in place of
    // parcel 12.
    fields.set("mapowanie_dzialek_json", Value(R"({"12": ["12/1"]})"));
    const std::int64_t projekt = m_db.add_project(fields);
    kal::console::ConsoleCapture console;
    const dc::MappingInput input = dc::detail::zbierz_punkty_do_mapowania(
        Value(projekt), Value::list({parcel_ids(projekt)[0]}));
    EXPECT_TRUE(input.tryb_podzialu);
    EXPECT_TRUE(input.tylko_gml_przed_podzialem);
    // The mapping step prints lines with this prefix, so their absence shows that it was not run.
    EXPECT_EQ(console.text().find("[MAPOWANIE PODZIAL]"), std::string::npos);
    // The same parcel 12 serves as the new state and as the state before division, so both orders
    // are equal.
    EXPECT_EQ(keys_text(input.new_parcel_boundary_order), "12:(0.0,0.0)(10.0,0.0)(10.0,10.0);");
    EXPECT_EQ(keys_text(input.pre_parcel_boundary_order), "12:(0.0,0.0)(10.0,0.0)(10.0,10.0);");
    EXPECT_EQ(input.all_new_points.size(), 3u);
    EXPECT_EQ(input.punkty_przed_podzialem.size(), 3u);
}

// Several calls below have more than one reason to be refused, and the message shows which check
// comes first.
TEST_F(mapping_input, refusals_come_in_their_order) {
    kal::console::ConsoleMute mute;
    const std::int64_t projekt = m_db.add_project(project());
    const std::vector<Value> ids = parcel_ids(projekt);
    auto message = [&](const Value& id, const Value& parcels, const char* zrodlo = "gml") {
        try {
            dc::detail::zbierz_punkty_do_mapowania(id, parcels, Value(zrodlo));
        } catch (const kal::ValueError& error) {
            return std::string(error.what());
        }
        return std::string("(collected)");
    };
    // The database holds a single project so far, so this id has no row.
    EXPECT_EQ(message(Value(projekt + 100), Value::list({ids[0]})),
              "Nie znaleziono projektu o ID " + std::to_string(projekt + 100));
    // Parcels of another project: the choice is empty.
    const std::int64_t other = m_db.add_project(project());
    // The ids exist but belong to the first project, and rows of another project are filtered out
    // of the choice.
    EXPECT_EQ(message(Value(other), Value::list(ids)), "Nie wybrano zadnych dzialek");
    EXPECT_EQ(message(Value(projekt), Value::list()), "Nie wybrano zadnych dzialek");
    // A changed source file is refused before the parcels are looked at.
    std::ofstream(m_dir / "nowy.gml") << "<zmieniony/>";
    // The choice is empty as well, so this beginning of the message proves that the file check
    // runs first. A result of 0 from rfind with position 0 means that the message starts with the
    // text.
    EXPECT_EQ(message(Value(projekt), Value::list())
                  .rfind("Plik zrodlowy GML stanu nowego zmienil sie", 0),
              0u);
    // Without GML data at all the missing-data refusal comes, in any letter case.
    Value bare = project();
    // project() stamps its list anew against the rewritten file, so the refusal for a changed
    // source cannot arise here. The path stays and just the data is missing; the empty choice
    // again shows which check is first.
    bare.erase("gml_stan_nowy_data");
    const std::int64_t without = m_db.add_project(bare);
    for (const char* zrodlo : {"gml", "GML"}) {
        EXPECT_EQ(
            message(Value(without), Value::list(), zrodlo).rfind("Brak danych GML stanu nowego", 0),
            0u);
    }
    // Damaged stored points end the collection.
    Value damaged = project();
    // The outer text is valid JSON, and the stored column inside it holds the cut-off "[{".
    damaged.set("dzialki", parse(R"([{"numer_dzialki": "12", "punkty_graniczne_json": "[{"}])"));
    const std::int64_t broken = m_db.add_project(damaged);
    // The broken column text surfaces as JsonDecodeError, which the test of wrong column kinds
    // catches as a ValueError.
    EXPECT_THROW(
        dc::detail::zbierz_punkty_do_mapowania(Value(broken), Value::list({parcel_ids(broken)[0]})),
        kal::JsonDecodeError);
}

} // namespace
