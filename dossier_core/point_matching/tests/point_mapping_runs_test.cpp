/*
 * Runs the two ways of mapping a project's base points to its new ones against a seeded database:
 * the automatic run, and the manual run that hands its proposal to a pairing dialog. Both collect
 * the points of the chosen parcels, pair them, and return a record carrying events, points, parcel
 * links, boundary orders and a signature of the sources. The dialog is a headless one that returns
 * scripted answers and remembers what it was shown. Events refer to points by position, so the
 * order of the chosen parcels decides the expected base indexes.
 */
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/point_matching/mapping_input.hpp"
#include "dossier_core/point_matching/point_mapping_runs.hpp"
#include "dossier_core/preparation/project_record.hpp"
#include "dossier_core/sources/gml_sources.hpp"
#include "dossier_core/sources/mapping_signature.hpp"
#include "dossier_core/tests/project_fixture.hpp"
#include "host/database/database.hpp"
#include "host/point_pairing_window/point_pairing_window.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace db = kal::host::database;
namespace ppw = kal::host::point_pairing_window;
namespace fs = std::filesystem;
using kal::Value;
using kal::json::dumps;

/// A point record with the register attributes of the stored base points,
/// so that a pair at the same place is a "match".
Value point(double x, double y) {
    return Value::map({{"full_id", ""},
                       {"id_punktu", ""},
                       {"nr", ""},
                       {"x", x},
                       {"y", y},
                       {"spd", "1"},
                       {"isd", "1"},
                       {"stb", "2"},
                       {"operat", "P.0"},
                       {"zrd", "-"},
                       {"bpp", "-"}});
}

// Builds one parcel of the GML data: its number and, under "_points", its corner points in outline
// order.
Value gml_parcel(const char* nr, const std::vector<std::pair<double, double>>& places) {
    Value points = Value::list();
    for (const auto& [x, y] : places) {
        points.push_back(point(x, y));
    }
    return Value::map({{"nr", nr}, {"_points", points}});
}

/// The stored `punkty_graniczne_json` of a parcel row.
std::string stored(const std::vector<std::pair<double, double>>& places) {
    // The points go through the same builder as the GML ones, so base and new points differ in
    // their coordinates alone.
    Value points = Value::list();
    for (const auto& [x, y] : places) {
        points.push_back(point(x, y));
    }
    return dumps(points);
}

// The sixteen keys of a manual record in their stored order; an automatic record has
// tryb_automatyczny after them.
const std::vector<std::string> kManualKeys = {
    "wersja_mapowania",        "lista_id_dzialek",           "zrodlo_danych",
    "tryb_podzialu",           "tylko_gml_przed_podzialem",  "wydarzenia",
    "wydarzenia_wzde_punktow", "unique_base_points",         "all_new_points",
    "wzde_new_points",         "new_point_parcel_nrs",       "new_parcel_boundary_order",
    "wzde_point_parcel_nrs",   "wzde_parcel_boundary_order", "source_signature",
    "data_mapowania"};

// Gives each test its own directory with two source files, a fresh database member and a headless
// dialog. The helpers build project fields for the database and ask whether a record still fits
// its project.
class point_mapping_runs : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        // The directory carries the name of the running test, so tests of this fixture that run
        // side by side do not delete each other's files.
        m_dir = (tmp != nullptr ? fs::path(tmp) : fs::temp_directory_path()) /
                (std::string("point_mapping_runs_") +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // An interrupted earlier run may have left the directory behind, so it is emptied before
        // use.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        // The files hold no parcels. The points the tests expect come from the project's stored
        // data columns, which are stamped with the paths of these files.
        std::ofstream(m_dir / "nowy.gml") << "<nowy/>";
        std::ofstream(m_dir / "przed.gml") << "<przed/>";
        m_dialogs = ppw::register_headless_dialogs();
    }
    void TearDown() override {
        ppw::register_standin();
        fs::remove_all(m_dir);
    }

    std::string stamped(const Value& parcels, const char* file) const {
        // Ties the parcel data to the file it is said to come from, then turns it into the text
        // stored in the project.
        return dumps(dc::oznacz_dane_gml_zrodlem(parcels, Value((m_dir / file).string())));
    }

    /// Base parcels 12 (0,0)-(10,0)-(10,10) and 7 (10,0)-(20,0)-(20,10)-(10,10)
    /// sharing a side.  In the new state (10,10) is off by 0.004 m (the same
    /// point), (20,0) by 0.008 m in x (changed) and (20,10) by 0.3 m (gone,
    /// and a new point).
    Value two_parcels() const {
        // Parcel 12 comes first, so its (10,10.004) is the place kept for the shared corner. The
        // (10,10) of parcel 7 rounds to the same key and adds no second point.
        const Value nowe =
            Value::list({gml_parcel("12", {{0, 0}, {10, 0}, {10, 10.004}}),
                         gml_parcel("7", {{10, 0}, {20.008, 0}, {20.3, 10.3}, {10, 10}})});
        // The stored outline of parcel 12 ends by repeating (0,0), while that of parcel 7 is left
        // open. The repeat must not become another base point.
        return Value::map({
            {"numer_zgloszenia", "P.2.2024"},
            {"gml_stan_nowy_path", (m_dir / "nowy.gml").string()},
            {"gml_stan_nowy_data", stamped(nowe, "nowy.gml")},
            {"dzialki", Value::list({
                            Value::map({{"numer_dzialki", "12"},
                                        {"punkty_graniczne_json",
                                         stored({{0, 0}, {10, 0}, {10, 10}, {0, 0}})}}),
                            Value::map({{"numer_dzialki", "7"},
                                        {"punkty_graniczne_json",
                                         stored({{10, 0}, {20, 0}, {20, 10}, {10, 10}})}}),
                        })},
        });
    }

    /// Parcel 12, the square 0..10, divided into 12/1 and 12/2 along x = 5;
    /// the GML before the division holds the square.
    Value divided_parcel() const {
        // The division adds two corners, (5,0) and (5,10), each shared by both new parcels; the
        // other four are the corners of the old square.
        const Value po = Value::list({gml_parcel("12/1", {{0, 0}, {5, 0}, {5, 10}, {0, 10}}),
                                      gml_parcel("12/2", {{5, 0}, {10, 0}, {10, 10}, {5, 10}})});
        const Value przed = Value::list({gml_parcel("12", {{0, 0}, {10, 0}, {10, 10}, {0, 10}})});
        return Value::map({
            {"numer_zgloszenia", "P.3.2024"},
            {"gml_stan_nowy_path", (m_dir / "nowy.gml").string()},
            {"gml_stan_nowy_data", stamped(po, "nowy.gml")},
            {"gml_przed_podzialem_path", (m_dir / "przed.gml").string()},
            {"gml_przed_podzialem_data", stamped(przed, "przed.gml")},
            {"mapowanie_dzialek_json", R"({"12": ["12/1", "12/2"]})"},
            {"dzialki",
             Value::list({Value::map(
                 {{"numer_dzialki", "12"},
                  {"punkty_graniczne_json", stored({{0, 0}, {10, 0}, {10, 10}, {0, 10}})}})})},
        });
    }

    // Callers rely on the ids following the order in which the parcels were seeded: in
    // two_parcels(), ids[0] is parcel 12 and ids[1] is parcel 7.
    std::vector<Value> parcel_ids(std::int64_t projekt) const {
        std::vector<Value> out;
        db::DbSession session(m_db.engine());
        for (const auto& row :
             session.query<db::Dzialka>().filter(db::col("projekt_id") == Value(projekt)).all()) {
            out.emplace_back(*row->id());
        }
        return out;
    }

    /// Whether the stored form of `record` is current for the project now.
    bool current(std::int64_t projekt, const dc::PointMappingRecord& record) const {
        // A new session reads the project as it is stored now. The record goes through its JSON
        // text first, because it is the stored form that gets compared with the present sources.
        db::DbSession session(m_db.engine());
        const auto row = dc::pobierz_dane_projektu(Value(projekt), session);
        return dc::czy_mapowanie_punktow_aktualne(dc::RecordRef(*row),
                                                  kal::json::parse(record.to_json()));
    }

    project_fixture::SeededDatabase m_db;
    std::shared_ptr<ppw::HeadlessPairingDialogs> m_dialogs;
    fs::path m_dir;
};

// Builds an expected event by hand. A negative index leaves its key out, as "deleted" has no
// idx_now and "new" no idx_baz. The keys are set in the order the real events use, because several
// tests compare the JSON text and not just the values.
Value ev(const char* typ, int idx_baz, int idx_now, Value zmienione = Value()) {
    Value event = Value::map({{"typ", typ}});
    if (idx_baz >= 0) {
        event.set("idx_baz", Value(idx_baz));
    }
    if (idx_now >= 0) {
        event.set("idx_now", Value(idx_now));
    }
    if (!zmienione.is_none()) {
        event.set("zmienione_atrybuty", zmienione);
    }
    return event;
}

/// The automatic events of two_parcels() chosen as 12, 7: the base points
/// (0,0) (10,0) (10,10) (20,0) (20,10); the new points (0,0) (10,0)
/// (10,10.004) (20.008,0) (20.3,10.3).  Points without the GML flag change
/// in both coordinates together.
const Value kTwoParcelEvents = Value::list({ev("match", 0, 0), ev("match", 1, 1), ev("match", 2, 2),
                                            ev("modified", 3, 3, Value::list({"x", "y"})),
                                            ev("deleted", 4, -1), ev("new", -1, 4)});
/// The same chosen as 7, 12: the base points (10,0) (20,0) (20,10) (10,10) (0,0).
const Value kSevenFirstEvents = Value::list(
    {ev("match", 4, 0), ev("match", 0, 1), ev("match", 3, 2),
     ev("modified", 1, 3, Value::list({"x", "y"})), ev("deleted", 2, -1), ev("new", -1, 4)});

TEST_F(point_mapping_runs, automatic_record_of_two_parcels_with_its_seventeen_keys) {
    const std::int64_t projekt = m_db.add_project(two_parcels());
    // Choosing parcel 7 first numbers the base points from its outline: (10,0) is 0, (20,0) is 1,
    // (20,10) is 2, (10,10) is 3. Parcel 12 then adds only (0,0) as 4. The new points keep the
    // order of the GML data, whatever was chosen.
    const std::vector<Value> ids = parcel_ids(projekt);
    // Order and repeats of the chosen ids go into the record unchanged.
    const Value chosen = Value::list({ids[1], ids[0], ids[1]});
    kal::console::ConsoleCapture console;
    const dc::PointMappingRecord record =
        dc::wykonaj_automatyczne_mapowanie_punktow(Value(projekt), chosen);

    std::vector<std::string> keys = kManualKeys;
    keys.emplace_back("tryb_automatyczny");
    const Value stored_form = kal::json::parse(record.to_json());
    EXPECT_EQ(stored_form.keys(), keys);
    EXPECT_EQ(stored_form["tryb_automatyczny"], Value(true));
    EXPECT_EQ(stored_form["wersja_mapowania"], Value(2));
    EXPECT_EQ(stored_form["lista_id_dzialek"], chosen);
    EXPECT_EQ(stored_form["zrodlo_danych"], Value("gml"));
    EXPECT_EQ(stored_form["tryb_podzialu"], Value(false));
    EXPECT_EQ(stored_form["tylko_gml_przed_podzialem"], Value(false));
    // The events run by idx_now for the pairs, then the deleted base points, then the new ones.
    // Comparing the texts checks the key order within each event as well.
    EXPECT_EQ(dumps(record.wydarzenia), dumps(kSevenFirstEvents));
    // Without a division there is one comparison to make, so the second set of events, points,
    // links and orders equals the first.
    EXPECT_EQ(record.wydarzenia_wzde_punktow, record.wydarzenia);
    // The base points follow the chosen parcels, each shared point once.
    ASSERT_EQ(record.unique_base_points.size(), 5u);
    // Coordinates in the record are texts: base point 1 is (20,0) and base point 4 is (0,0).
    EXPECT_EQ(record.unique_base_points[1]["x"], Value("20.0"));
    EXPECT_EQ(record.unique_base_points[4]["x"], Value("0.0"));
    ASSERT_EQ(record.all_new_points.size(), 5u);
    // The point keeps its full coordinate 20.008; it is rounded to 20.01 only in the boundary
    // order checked below.
    EXPECT_EQ(record.all_new_points[3]["x"], Value("20.008"));
    EXPECT_EQ(record.wzde_new_points, record.all_new_points);

    // Parcel links under text keys, as lists; boundary orders as [x, y]
    // lists rounded to two decimals.
    const Value& links = stored_form["new_point_parcel_nrs"];
    EXPECT_EQ(links.keys(), (std::vector<std::string>{"0", "1", "2", "3", "4"}));
    // New point 2 is (10,10.004), the corner where both parcels meet, so it is linked to both
    // numbers. Point 3, (20.008,0), belongs to parcel 7 alone.
    ASSERT_TRUE(links["2"].is_list());
    EXPECT_EQ(links["2"].size(), 2u);
    EXPECT_TRUE(links["2"].includes(Value("12")));
    EXPECT_TRUE(links["2"].includes(Value("7")));
    EXPECT_EQ(links["3"], Value::list({"7"}));
    // The parcels stand in the order of the GML data, 12 before 7, although 7 was chosen first.
    // Rounding makes 10.004 into 10.0, so both outlines name the shared corner by the same pair.
    EXPECT_EQ(dumps(stored_form["new_parcel_boundary_order"]),
              R"({"12": [[0.0, 0.0], [10.0, 0.0], [10.0, 10.0]], )"
              R"("7": [[10.0, 0.0], [20.01, 0.0], [20.3, 10.3], [10.0, 10.0]]})");
    EXPECT_EQ(stored_form["wzde_point_parcel_nrs"], links);
    EXPECT_EQ(stored_form["wzde_parcel_boundary_order"], stored_form["new_parcel_boundary_order"]);

    // The signature ties the record to the project's present sources.
    EXPECT_EQ(record.source_signature.size(), 64u);
    EXPECT_TRUE(current(projekt, record));
    EXPECT_EQ(record.data_mapowania.size(), 19u);
    EXPECT_NE(
        console.text().find("\n[AUTO-MAPOWANIE] Faza 2: Matching hybrydowy (ID + koordynaty)\n"
                            "  Bazowe: 5, Nowe: 5\n"),
        std::string::npos)
        << console.text();
    EXPECT_NE(
        console.text().find(
            "[AUTO-MAPOWANIE] Wynik: 3 match, 1 modified, 1 deleted, 1 new, 0 new_podzialowy\n"),
        std::string::npos);
    // The run writes nothing: the stored mapping column stays empty.
    db::DbSession session(m_db.engine());
    // Storing the record is left to the caller.
    EXPECT_FALSE(kal::py::truthy(
        dc::pobierz_dane_projektu(Value(projekt), session)->get_or("mapowanie_punktow_json")));
}

TEST_F(point_mapping_runs,
       automatic_divided_mapping_marks_division_points_and_keeps_the_points_before) {
    const std::int64_t projekt = m_db.add_project(divided_parcel());
    const Value chosen = Value::list({parcel_ids(projekt)[0]});
    kal::console::ConsoleCapture console;
    // No division is asked for in the call; the project's GML data from before the division is
    // enough to turn the divided mode on.
    const dc::PointMappingRecord record =
        dc::wykonaj_automatyczne_mapowanie_punktow(Value(projekt), chosen);
    EXPECT_TRUE(record.tryb_podzialu);
    EXPECT_EQ(record.tryb_automatyczny, std::optional<bool>(true));
    // After the division: (0,0) (5,0) (5,10) (0,10) (10,0) (10,10).
    ASSERT_EQ(record.all_new_points.size(), 6u);
    // Base points run (0,0) (10,0) (10,10) (0,10), so base 3 meets new 3, base 1 meets new 4 and
    // base 2 meets new 5. New points 1 and 2 lie on the dividing line x = 5, have no base point,
    // and are marked "new_podzialowy" instead of "new".
    EXPECT_EQ(
        record.wydarzenia,
        Value::list({ev("match", 0, 0), ev("match", 3, 3), ev("match", 1, 4), ev("match", 2, 5),
                     ev("new_podzialowy", -1, 1), ev("new_podzialowy", -1, 2)}));
    // The change list pairs the base points with the square before the division.
    ASSERT_EQ(record.wzde_new_points.size(), 4u);
    EXPECT_EQ(record.wydarzenia_wzde_punktow, Value::list({ev("match", 0, 0), ev("match", 1, 1),
                                                           ev("match", 2, 2), ev("match", 3, 3)}));
    EXPECT_EQ(dumps(record.wzde_parcel_boundary_order),
              R"({"12": [[0.0, 0.0], [10.0, 0.0], [10.0, 10.0], [0.0, 10.0]]})");
    // These links point into the four corners before the division and name the old parcel 12,
    // while the main boundary orders below name the two parcels made from it.
    EXPECT_EQ(record.wzde_point_parcel_nrs.keys(), (std::vector<std::string>{"0", "1", "2", "3"}));
    EXPECT_EQ(record.wzde_point_parcel_nrs["1"], Value::list({"12"}));
    EXPECT_EQ(record.new_parcel_boundary_order.keys(), (std::vector<std::string>{"12/1", "12/2"}));
    EXPECT_TRUE(current(projekt, record));
    // The result line counts the marked events.
    EXPECT_NE(
        console.text().find(
            "[AUTO-MAPOWANIE] Wynik: 4 match, 0 modified, 0 deleted, 0 new, 2 new_podzialowy\n"),
        std::string::npos)
        << console.text();
}

TEST_F(point_mapping_runs, division_asked_without_points_before_it_and_a_field_list_source) {
    Value fields = two_parcels();
    fields.set("zgl_cel", Value("Mapa z projektem podziału"));
    fields.set(
        "txt_wspolrzedne_json",
        Value(R"([{"id": "101", "x": "0", "y": "0"}, {"id": "102", "x": "30", "y": "30"}])"));
    const std::int64_t projekt = m_db.add_project(fields);
    const Value chosen = Value::list({parcel_ids(projekt)[0]});
    kal::console::ConsoleMute mute;
    // The last argument asks for a division although the project has no points from before one.
    // The mode is recorded as asked, and the second set of events, points and orders falls back to
    // the main one.
    const dc::PointMappingRecord divided =
        dc::wykonaj_automatyczne_mapowanie_punktow(Value(projekt), chosen, "gml", true);
    EXPECT_TRUE(divided.tryb_podzialu);
    EXPECT_EQ(divided.wydarzenia_wzde_punktow, divided.wydarzenia);
    EXPECT_EQ(divided.wzde_new_points, divided.all_new_points);
    EXPECT_EQ(divided.wzde_parcel_boundary_order, divided.new_parcel_boundary_order);
    EXPECT_TRUE(current(projekt, divided));

    const dc::PointMappingRecord txt =
        dc::wykonaj_automatyczne_mapowanie_punktow(Value(projekt), chosen, "txt");
    EXPECT_EQ(txt.zrodlo_danych, "txt");
    // The purpose text of the project names a division, but this run did not ask for one and is
    // not treated as divided.
    EXPECT_FALSE(txt.tryb_podzialu);
    EXPECT_EQ(txt.all_new_points.size(), 2u);
    // A field list holds bare points without parcels or outlines, so there is nothing to link or
    // to order.
    EXPECT_EQ(txt.new_point_parcel_nrs, Value::map());
    EXPECT_EQ(txt.new_parcel_boundary_order, Value::map());
    EXPECT_EQ(txt.wzde_point_parcel_nrs, Value::map());
    EXPECT_TRUE(current(projekt, txt));
}

// A field list of numbers and coordinates: its paired points keep the
// register attributes of their base points, so only what was measured
// changes; the record keeps the points so completed for the lists.
TEST_F(point_mapping_runs, field_points_keep_the_register_attributes_of_their_base_points) {
    Value fields = two_parcels();
    fields.set("txt_wspolrzedne_json",
               Value(R"([{"id": "", "x": "0", "y": "0", "spd": "-", "isd": "-", "stb": "-"},
                         {"id": "", "x": "10.008", "y": "0", "spd": "", "isd": "-"},
                         {"id": "", "x": "40", "y": "40", "spd": "-", "isd": "-", "stb": "-"}])"));
    const std::int64_t projekt = m_db.add_project(fields);
    const Value chosen = Value::list({parcel_ids(projekt)[0]});
    kal::console::ConsoleMute mute;
    const dc::PointMappingRecord txt =
        dc::wykonaj_automatyczne_mapowanie_punktow(Value(projekt), chosen, "txt");
    // Base points are (0,0), (10,0) and (10,10). The second field point is 0.008 m off in x, so it
    // is changed and its operat becomes the project's own number; y is not listed, as it stayed
    // the same. Nothing lies near (10,10), and (40,40) pairs with no base point.
    EXPECT_EQ(txt.wydarzenia,
              Value::list({ev("match", 0, 0), ev("modified", 1, 1, Value::list({"x", "operat"})),
                           ev("deleted", 2, -1), ev("new", -1, 2)}));
    const auto attributes = [&txt](std::size_t i) {
        const Value& p = txt.all_new_points[i];
        return p["spd"].as_str() + " " + p["isd"].as_str() + " " + p["stb"].as_str() + " " +
               p["operat"].as_str();
    };
    // The exact match keeps the base point's P.0 along with its register attributes. The changed
    // point takes the attributes but carries P.2.2024, even where its own value was empty or, like
    // stb, absent. The unpaired point has no base point to take them from and keeps its dashes.
    EXPECT_EQ(attributes(0), "1 1 2 P.0");
    EXPECT_EQ(attributes(1), "1 1 2 P.2.2024");
    EXPECT_EQ(attributes(2), "- - - P.2.2024");
    EXPECT_EQ(txt.wzde_new_points, txt.all_new_points);

    // The run with manual pairing completes the pairs the dialog accepted.
    m_dialogs->answers.push_back(ppw::ScriptedPairing{true, Value::list({ev("match", 0, 0)}), {}});
    const std::optional<dc::PointMappingRecord> manual =
        dc::wykonaj_mapowanie_punktow(Value(projekt), chosen, "txt");
    ASSERT_TRUE(manual.has_value());
    EXPECT_EQ(manual->all_new_points[0]["spd"], Value("1"));
    EXPECT_EQ(manual->wzde_new_points[0]["stb"], Value("2"));
    EXPECT_EQ(manual->all_new_points[1]["spd"], Value(""));
}

// A field list that pairs none of a chosen parcel's base points would list
// every point of it deleted: the runs that pair by themselves refuse the
// parcel by its number, and one that pairs a base point of each parcel
// stands, naming each base point it leaves deleted.
TEST_F(point_mapping_runs, a_field_list_pairing_none_of_a_parcels_base_points_is_refused) {
    Value fields = two_parcels();
    // (0, 0) of parcel 12 re-surveyed, and one new point inside it.
    fields.set("txt_wspolrzedne_json",
               Value(R"([{"id": "", "x": "0", "y": "0"}, {"id": "501", "x": "3", "y": "3"}])"));
    const std::int64_t projekt = m_db.add_project(fields);
    // The field point (0,0) is a corner of parcel 12 only, so parcel 7 is left with none of its
    // four base points paired.
    const Value both = Value::list({parcel_ids(projekt)[0], parcel_ids(projekt)[1]});
    const Value first = Value::list({parcel_ids(projekt)[0]});
    const std::string refused =
        "Działka 7 ma 4 punkty bazowe, a lista punktów z pomiaru (TXT) nie paruje żadnego z nich";
    const kal::console::ConsoleMute mute;

    struct Run {
        const char* what;
        // The action is stored as a callable, so that three differently called runs go through the
        // same check.
        std::function<void()> run;
    };
    const std::vector<Run> refusals = {
        {"automatic",
         [&] { dc::wykonaj_automatyczne_mapowanie_punktow(Value(projekt), both, "txt"); }},
        {"automatic, division asked",
         [&] { dc::wykonaj_automatyczne_mapowanie_punktow(Value(projekt), both, "txt", true); }},
        {"the dialog accepting its proposal",
         [&] {
             // The last argument makes the dialog accept its own proposal. Nobody has looked at
             // the pairs then, so the refusal applies as in an automatic run.
             dc::wykonaj_mapowanie_punktow(Value(projekt), both, "txt", false, std::nullopt, true);
         }},
    };
    for (const Run& one : refusals) {
        // If the run does not throw, this text stays and the comparison below fails with a
        // readable message.
        std::string message = "(bez bledu)";
        try {
            one.run();
        } catch (const kal::ValueError& error) {
            message = error.what();
        }
        EXPECT_EQ(message.rfind(refused, 0), 0u) << one.what << ": " << message;
        // Parcel 12 has one paired point, so the message must not accuse it too.
        EXPECT_EQ(message.find("Działka 12"), std::string::npos) << one.what << ": " << message;
    }

    // The user's own pairs stand, whatever they leave unpaired.
    EXPECT_TRUE(dc::wykonaj_mapowanie_punktow(Value(projekt), both, "txt").has_value());

    // The warnings go to standard error, which the muted console does not give back, so it is
    // captured separately around this one run.
    testing::internal::CaptureStderr();
    const dc::PointMappingRecord record =
        dc::wykonaj_automatyczne_mapowanie_punktow(Value(projekt), first, "txt");
    const std::string warnings = testing::internal::GetCapturedStderr();
    // Of the three base points of parcel 12, (0,0) is matched and the other two are deleted; the
    // field point (3,3) is the one new point.
    EXPECT_EQ(dc::policz_wydarzenia(record.wydarzenia), Value::map({{"match", Value(1)},
                                                                    {"modified", Value(0)},
                                                                    {"deleted", Value(2)},
                                                                    {"new", Value(1)},
                                                                    {"new_podzialowy", Value(0)}}));
    const std::string tail = " nie ma pary na liście punktów z pomiaru (TXT) i wychodzi jako "
                             "usunięty; sprawdź, czy go nie pomierzono, zanim oddasz wykaz.\n";
    // The whole output is compared, so there is one line for each deleted base point, in base
    // order, and nothing else. A point without a number is described by its coordinates.
    EXPECT_EQ(warnings, "[OSTRZEŻENIE] Działka 12: punkt bez numeru (X 10.0, Y 0.0)" + tail +
                            "[OSTRZEŻENIE] Działka 12: punkt bez numeru (X 10.0, Y 10.0)" + tail);
}

TEST_F(point_mapping_runs, errors_of_the_collection_reach_the_caller_and_no_record_is_made) {
    const std::int64_t projekt = m_db.add_project(two_parcels());
    kal::console::ConsoleMute mute;
    struct Case {
        Value projekt;
        Value ids;
        const char* message;
    };
    const Case cases[] = {
        {Value(projekt + 100), Value::list({1}), "Nie znaleziono projektu o ID "},
        {Value(projekt), Value::list(), "Nie wybrano zadnych dzialek"},
    };
    for (const Case& c : cases) {
        // Both kinds of run collect their input in the same way and must fail with the same
        // messages.
        for (const bool manual : {false, true}) {
            SCOPED_TRACE(std::string(c.message) + (manual ? " manual" : " automatic"));
            try {
                if (manual) {
                    dc::wykonaj_mapowanie_punktow(c.projekt, c.ids);
                } else {
                    dc::wykonaj_automatyczne_mapowanie_punktow(c.projekt, c.ids);
                }
                ADD_FAILURE() << "mapped";
            } catch (const kal::ValueError& error) {
                EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
            }
        }
    }
    // The manual runs failed while collecting, before the dialog was opened.
    EXPECT_TRUE(m_dialogs->shown.empty());
}

TEST_F(point_mapping_runs,
       manual_run_shows_the_automatic_events_and_the_outlines_and_keeps_sixteen_keys) {
    const std::int64_t projekt = m_db.add_project(two_parcels());
    const std::vector<Value> ids = parcel_ids(projekt);
    // An id given twice gives two outlines; an id of no parcel gives none.
    const Value chosen = Value::list({ids[1], Value(999999), ids[0], ids[1]});
    kal::console::ConsoleCapture console;
    // No answer is scripted here. The headless dialog then accepts the events proposed to it,
    // which is why the automatic events come back as the final ones.
    const std::optional<dc::PointMappingRecord> record =
        dc::wykonaj_mapowanie_punktow(Value(projekt), chosen);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(kal::json::parse(record->to_json()).keys(), kManualKeys);
    EXPECT_FALSE(record->tryb_automatyczny.has_value());
    EXPECT_EQ(record->lista_id_dzialek, chosen);
    EXPECT_EQ(dumps(record->wydarzenia), dumps(kSevenFirstEvents));
    EXPECT_EQ(record->wydarzenia_wzde_punktow, kSevenFirstEvents);
    EXPECT_TRUE(current(projekt, *record));

    ASSERT_EQ(m_dialogs->shown.size(), 1u);
    const ppw::ManualDialogArgs& shown = m_dialogs->shown[0];
    // The lists shown must be the ones recorded, since the events coming back from the dialog
    // refer to points by their position in them.
    EXPECT_EQ(shown.punkty_bazowe, record->unique_base_points);
    EXPECT_EQ(shown.punkty_nowe, record->all_new_points);
    EXPECT_EQ(shown.wydarzenia_wstepne, kSevenFirstEvents);
    EXPECT_FALSE(shown.tryb_podzialu.has_value());
    // Outline indices are positions among the base points shown. Parcel 7 was chosen first and
    // owns 0 to 3; parcel 12 runs (0,0), (10,0), (10,10), which are 4, 0 and 3. The repeated
    // closing point of its stored outline adds no index.
    const Value outline_7 = Value::map({{"nazwa", "7"}, {"indices", Value::list({0, 1, 2, 3})}});
    const Value outline_12 = Value::map({{"nazwa", "12"}, {"indices", Value::list({4, 0, 3})}});
    ASSERT_TRUE(shown.obwodnice.has_value());
    EXPECT_EQ(dumps(*shown.obwodnice), dumps(Value::list({outline_7, outline_12, outline_7})));

    const std::string& text = console.text();
    EXPECT_NE(text.find("[MAPOWANIE] Auto-dopasowanie: 3 match, 1 modified, 1 deleted, 1 new\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[MAPOWANIE] Finalne wydarzenia z dialogu: 6\n"), std::string::npos);
    // No previous mapping was passed, so neither its loading nor its rejection is reported.
    EXPECT_EQ(text.find("Wczytano"), std::string::npos);
    EXPECT_EQ(text.find("niekompatybilne"), std::string::npos);
}

TEST_F(point_mapping_runs, a_parcel_without_a_number_gets_no_outline_and_the_dialog_still_opens) {
    // An empty number and a null one alike (a null must not become "None").
    for (const Value& number : {Value(""), Value()}) {
        SCOPED_TRACE(number.is_none() ? "null" : "empty");
        Value fields = two_parcels();
        Value parcels = fields["dzialki"];
        // A row without a number over points of parcel 12 (so the points stay the same).
        parcels.push_back(Value::map(
            {{"numer_dzialki", number}, {"punkty_graniczne_json", stored({{0, 0}, {10, 0}})}}));
        fields.set("dzialki", parcels);
        const std::int64_t projekt = m_db.add_project(fields);
        const std::vector<Value> ids = parcel_ids(projekt);
        ASSERT_EQ(ids.size(), 3u);
        // Both rounds share one dialog object, and what the first round showed would spoil the
        // count below.
        m_dialogs->shown.clear();
        kal::console::ConsoleMute mute;
        const auto record =
            dc::wykonaj_mapowanie_punktow(Value(projekt), Value::list({ids[2], ids[0], ids[1]}));
        ASSERT_TRUE(record.has_value());
        ASSERT_EQ(m_dialogs->shown.size(), 1u);
        ASSERT_TRUE(m_dialogs->shown[0].obwodnice.has_value());
        std::vector<std::string> names;
        for (const Value& outline : m_dialogs->shown[0].obwodnice->elements()) {
            names.push_back(outline["nazwa"].as_str());
        }
        EXPECT_EQ(names, (std::vector<std::string>{"12", "7"}));
        // The extra row's points (0,0) and (10,0) are already corners of parcel 12. The row still
        // counts as chosen but adds no base point.
        EXPECT_EQ(record->unique_base_points.size(), 5u);
    }
}

TEST_F(point_mapping_runs, manual_run_keeps_the_accepted_events_and_cancel_gives_nothing) {
    const std::int64_t projekt = m_db.add_project(two_parcels());
    const Value chosen = Value::list({parcel_ids(projekt)[0], parcel_ids(projekt)[1]});
    // Deliberately not what the automatic run proposes: another order, and several points without
    // an event. The record must take it over as it is, without sorting or completing it.
    const Value chosen_events =
        Value::list({ev("modified", 4, 4, Value::list({"x", "y"})), ev("match", 0, 0)});
    // Answers are used up in order. The first run gets the events and accepts, and the second is
    // cancelled.
    m_dialogs->answers = ppw::answers_from_value(Value::list(
        {Value::map({{"wydarzenia", chosen_events}}), Value::map({{"akceptuj", false}})}));
    kal::console::ConsoleCapture console;
    const auto accepted = dc::wykonaj_mapowanie_punktow(Value(projekt), chosen);
    ASSERT_TRUE(accepted.has_value());
    EXPECT_EQ(accepted->wydarzenia, chosen_events);
    EXPECT_EQ(accepted->wydarzenia_wzde_punktow, chosen_events);
    EXPECT_NE(console.text().find("[MAPOWANIE] Finalne wydarzenia z dialogu: 2\n"),
              std::string::npos);

    // Cancelled: nothing, no further line, and no read of its own after the
    // dialog (the statements are exactly those of the input collection).
    db::StatementLog collection;
    dc::detail::zbierz_punkty_do_mapowania(Value(projekt), chosen);
    // The count is taken now, because this log is still alive while the next run issues its
    // statements.
    const std::size_t collected = collection.statements().size();
    // Without any statement recorded, the equality below would prove nothing.
    ASSERT_GT(collected, 0u);
    const std::size_t before = console.text().size();
    db::StatementLog log;
    EXPECT_FALSE(dc::wykonaj_mapowanie_punktow(Value(projekt), chosen).has_value());
    EXPECT_EQ(log.statements().size(), collected);
    // The search starts at the length noted before the second run, as the line of the first run is
    // still in the captured text.
    EXPECT_EQ(console.text().find("Finalne", before), std::string::npos);
    EXPECT_EQ(m_dialogs->executed, 2);
}

TEST_F(point_mapping_runs, a_previous_mapping_fits_by_its_two_counts_only) {
    const std::int64_t projekt = m_db.add_project(two_parcels());
    const Value chosen = Value::list({parcel_ids(projekt)[0], parcel_ids(projekt)[1]});
    kal::console::ConsoleCapture console;
    // The points are empty maps on purpose: only the lengths of the two lists decide whether a
    // previous mapping fits, and their contents are not looked at.
    const Value five =
        Value::list({Value::map(), Value::map(), Value::map(), Value::map(), Value::map()});
    const Value four = Value::list({Value::map(), Value::map(), Value::map(), Value::map()});
    // Pairs 0-0 and 4-3 kept (another source and version do not matter); the
    // deleted and new events give no pairs.
    const Value fitting =
        Value::map({{"wersja_mapowania", 1},
                    {"zrodlo_danych", "txt"},
                    {"unique_base_points", five},
                    {"all_new_points", five},
                    {"wydarzenia", Value::list({ev("match", 0, 0), ev("deleted", 1, -1),
                                                ev("new", -1, 1), ev("modified", 4, 3)})}});
    const auto used = dc::wykonaj_mapowanie_punktow(Value(projekt), chosen, "gml", false, fitting);
    ASSERT_TRUE(used.has_value());
    // Just the pairs are taken from the previous mapping. The attributes of 4-3 are worked out
    // afresh, from (20,10) and (20.008,0). Base points 1, 2 and 3 and new points 1, 2 and 4 have
    // no pair and get events of their own, which makes 2 + 3 + 3 = 8, the number in the printed
    // line.
    const Value from_pairs =
        Value::list({ev("match", 0, 0), ev("modified", 4, 3, Value::list({"x", "y"})),
                     ev("deleted", 1, -1), ev("deleted", 2, -1), ev("deleted", 3, -1),
                     ev("new", -1, 1), ev("new", -1, 2), ev("new", -1, 4)});
    EXPECT_EQ(dumps(*m_dialogs->shown.back().wydarzenia_wstepne), dumps(from_pairs));
    EXPECT_EQ(used->wydarzenia, from_pairs);
    EXPECT_NE(console.text().find("[MAPOWANIE] Wczytano wstepne mapowanie: 8 wydarzen\n"),
              std::string::npos)
        << console.text();

    struct Ignored {
        Value previous;
        const char* line; // nullptr: nothing printed
    };
    const Ignored ignored[] = {
        {Value::map({{"unique_base_points", five},
                     {"all_new_points", four},
                     {"wydarzenia", Value::list({ev("match", 0, 0)})}}),
         "[MAPOWANIE] Wstepne mapowanie niekompatybilne (baz: 5 vs 5, nowych: 4 vs 5), uzywam "
         "auto-dopasowania\n"},
        {Value::map({{"unique_base_points", four},
                     {"all_new_points", five},
                     {"wydarzenia", Value::list({ev("match", 0, 0)})}}),
         "[MAPOWANIE] Wstepne mapowanie niekompatybilne (baz: 4 vs 5, nowych: 5 vs 5), uzywam "
         "auto-dopasowania\n"},
        {Value::map({{"wydarzenia", Value::list({ev("match", 0, 0)})}}),
         "[MAPOWANIE] Wstepne mapowanie niekompatybilne (baz: 0 vs 5, nowych: 0 vs 5), uzywam "
         "auto-dopasowania\n"},
        {Value::map({{"unique_base_points", five},
                     {"all_new_points", five},
                     {"wydarzenia", Value::list()}}),
         nullptr},
        {Value::map(), nullptr},
    };
    // Each of these must lead back to the automatic proposal. A missing list of points counts as
    // length 0, so the third case is reported as "0 vs 5".
    for (const Ignored& c : ignored) {
        SCOPED_TRACE(dumps(c.previous));
        const std::size_t before = console.text().size();
        const auto record =
            dc::wykonaj_mapowanie_punktow(Value(projekt), chosen, "gml", false, c.previous);
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(dumps(*m_dialogs->shown.back().wydarzenia_wstepne), dumps(kTwoParcelEvents));
        const std::string printed = console.text().substr(before);
        // A previous mapping without any events is treated as if none had been passed, so it is
        // dropped without a message even when its counts fit.
        if (c.line != nullptr) {
            EXPECT_NE(printed.find(c.line), std::string::npos) << printed;
        } else {
            EXPECT_EQ(printed.find("Wstepne mapowanie"), std::string::npos) << printed;
        }
        EXPECT_EQ(printed.find("Wczytano"), std::string::npos);
    }
}

TEST_F(point_mapping_runs, bad_pairs_of_a_fitting_previous_mapping_stop_before_the_dialog) {
    const std::int64_t projekt = m_db.add_project(two_parcels());
    const Value chosen = Value::list({parcel_ids(projekt)[0], parcel_ids(projekt)[1]});
    const Value five =
        Value::list({Value::map(), Value::map(), Value::map(), Value::map(), Value::map()});
    kal::console::ConsoleMute mute;
    // The counts fit, so the pairs themselves are judged: new index 5 lies beyond the last one, 4;
    // new point 1 is used twice; and 0.0 is not an int. Any of these ends the run instead of
    // falling back to the automatic proposal.
    for (const Value& pairs :
         {Value::list({ev("match", 0, 5)}), Value::list({ev("match", 0, 1), ev("match", 1, 1)}),
          Value::list({Value::map({{"typ", "match"}, {"idx_baz", 0.0}, {"idx_now", 0}})})}) {
        SCOPED_TRACE(dumps(pairs));
        const Value previous = Value::map(
            {{"unique_base_points", five}, {"all_new_points", five}, {"wydarzenia", pairs}});
        try {
            dc::wykonaj_mapowanie_punktow(Value(projekt), chosen, "gml", false, previous);
            ADD_FAILURE() << "mapped";
        } catch (const kal::ValueError& error) {
            EXPECT_STREQ(error.what(), "Niepoprawne pary mapowania punktow");
        }
    }
    // A dialog built on broken pairs would have left its arguments here.
    EXPECT_TRUE(m_dialogs->shown.empty());
}

TEST_F(point_mapping_runs,
       manual_divided_mapping_pairs_the_points_before_and_remaps_the_main_events) {
    const std::int64_t projekt = m_db.add_project(divided_parcel());
    const Value chosen = Value::list({parcel_ids(projekt)[0]});
    // The indexes refer to the four corners before the division, which are the points this dialog
    // shows. One corner is paired, and the other three stand as deleted on one side and new on the
    // other.
    const Value user =
        Value::list({ev("match", 0, 0), ev("deleted", 1, -1), ev("deleted", 2, -1),
                     ev("deleted", 3, -1), ev("new", -1, 1), ev("new", -1, 2), ev("new", -1, 3)});
    m_dialogs->answers.push_back(ppw::ScriptedPairing{true, user, {}});
    // A previous divided mapping is read from its change-list events and points.
    const Value four = Value::list({Value::map(), Value::map(), Value::map(), Value::map()});
    // The main lists are deliberately at odds with the change lists: all_new_points is empty and
    // the pair is 0-0. Had the run read them, the counts would not fit or the proposal would start
    // with 0-0 instead of 3-3.
    const Value previous =
        Value::map({{"unique_base_points", four},
                    {"wzde_new_points", four},
                    {"wydarzenia_wzde_punktow", Value::list({ev("match", 3, 3)})},
                    {"all_new_points", Value::list()},
                    {"wydarzenia", Value::list({ev("match", 0, 0)})}});
    kal::console::ConsoleCapture console;
    const auto record =
        dc::wykonaj_mapowanie_punktow(Value(projekt), chosen, "gml", false, previous);
    ASSERT_TRUE(record.has_value());
    ASSERT_EQ(m_dialogs->shown.size(), 1u);
    EXPECT_EQ(m_dialogs->shown[0].punkty_nowe, record->wzde_new_points);
    EXPECT_EQ(m_dialogs->shown[0].punkty_nowe.size(), 4u);
    // The previous pair 3-3 leads, followed by the unpaired base points and the unpaired new ones
    // among the four shown.
    EXPECT_EQ(
        m_dialogs->shown[0].wydarzenia_wstepne,
        Value::list({ev("match", 3, 3), ev("deleted", 0, -1), ev("deleted", 1, -1),
                     ev("deleted", 2, -1), ev("new", -1, 0), ev("new", -1, 1), ev("new", -1, 2)}));
    // The automatic pairing is still made and counted, although the dialog starts from the
    // previous pairs.
    EXPECT_NE(console.text().find(
                  "[MAPOWANIE] Auto-dopasowanie: 4 match, 0 modified, 0 deleted, 0 new\n"),
              std::string::npos)
        << console.text();
    EXPECT_TRUE(record->tryb_podzialu);
    // The user's events go into the change list as they are. They cannot serve as the main events,
    // whose idx_now points into the six points after the division.
    EXPECT_EQ(record->wydarzenia_wzde_punktow, user);
    // The main events are the automatic, marked ones, whatever the user paired.
    EXPECT_EQ(
        record->wydarzenia,
        Value::list({ev("match", 0, 0), ev("match", 3, 3), ev("match", 1, 4), ev("match", 2, 5),
                     ev("new_podzialowy", -1, 1), ev("new_podzialowy", -1, 2)}));
    EXPECT_EQ(record->all_new_points.size(), 6u);
    EXPECT_EQ(record->wzde_point_parcel_nrs.keys(), (std::vector<std::string>{"0", "1", "2", "3"}));
    EXPECT_TRUE(current(projekt, *record));
}

TEST_F(point_mapping_runs, an_unavailable_dialog_fails_before_any_work) {
    const std::int64_t projekt = m_db.add_project(two_parcels());
    // Makes the registered dialog report itself as unavailable, which the run must notice before
    // it collects any points.
    m_dialogs->unavailable = true;
    kal::console::ConsoleCapture console;
    db::StatementLog log;
    // Even a missing project is not looked at.
    for (const Value& id : {Value(projekt), Value(projekt + 100)}) {
        EXPECT_THROW(dc::wykonaj_mapowanie_punktow(id, Value::list(parcel_ids(projekt))),
                     kal::ImportError);
    }
    // The loop above read the parcel ids itself, which put statements into the log. The next call
    // passes a fixed id, so any statement found afterwards would come from the run.
    log.clear();
    EXPECT_THROW(dc::wykonaj_mapowanie_punktow(Value(projekt), Value::list({1})), kal::ImportError);
    EXPECT_TRUE(log.statements().empty());
    EXPECT_EQ(console.text(), "");
    // A dialog module that is not registered at all must fail in the same way as one that is
    // unavailable.
    kal::plugin::Registry::instance().remove(ppw::MODULE_NAME);
    EXPECT_THROW(dc::wykonaj_mapowanie_punktow(Value(projekt), Value::list({1})), kal::ImportError);
    EXPECT_EQ(console.text(), "");
}

TEST(point_mapping_runs_counts, events_are_counted_by_their_exact_type) {
    // "Match" with a capital letter is neither counted nor refused. The five known types appear in
    // the result in a fixed order, with 0 for those that do not occur.
    const Value counts = dc::policz_wydarzenia(
        Value::list({ev("match", 0, 0), ev("match", 1, 1), ev("new_podzialowy", -1, 2),
                     ev("Match", 2, 2), ev("deleted", 3, -1)}));
    EXPECT_EQ(dumps(counts),
              R"({"match": 2, "modified": 0, "deleted": 1, "new": 0, "new_podzialowy": 1})");
    // An event without "typ" is an error and is not skipped, even when the events before it are
    // good.
    EXPECT_THROW(
        dc::policz_wydarzenia(Value::list({ev("match", 0, 0), Value::map({{"idx_baz", 1}})})),
        kal::KeyError);
}

} // namespace
