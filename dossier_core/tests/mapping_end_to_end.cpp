// The mapping input and the automatic matching on a project that
// `kalviron project init` seeded from the EGiB sample (the database named by
// KAL_MAPPING_E2E_DATABASE, the project id by KAL_MAPPING_E2E_PROJECT, its
// GML file, a copy the last test touches and changes, by
// KAL_MAPPING_E2E_GML); run by mapping_end_to_end.cmake.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/point_matching/mapping_input.hpp"
#include "dossier_core/point_matching/point_matching.hpp"
#include "dossier_core/preparation/project_record.hpp"
#include "dossier_core/sources/mapping_signature.hpp"
#include "dossier_core/sources/source_checks.hpp"
#include "dossier_core/tests/host_fixture.hpp"
#include "host/database/database.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace db = kal::host::database;
using kal::Value;
using Place = std::pair<std::string, std::string>;

// Loads the module over the seeded database and reads the project's parcels straight from their
// rows, so that the tests compare the module's answers with a reading that does not pass through
// its collecting code.
class seeded_egib_project : public ::testing::Test {
protected:
    void SetUp() override {
        const char* database = std::getenv("KAL_MAPPING_E2E_DATABASE");
        const char* project = std::getenv("KAL_MAPPING_E2E_PROJECT");
        // A skip in SetUp keeps the test body from running, but TearDown still runs, so
        // unload_for_tests also gets called when nothing was loaded here.
        if (database == nullptr || project == nullptr) {
            GTEST_SKIP() << "no seeded project";
        }
        host_fixture::register_standard_hosts();
        db::create_project_database(database);
        db::register_standin(database);
        dc::unload_for_tests();
        dc::load();
        m_projekt = std::stoll(project);
        db::DbSession session(dc::detail::bound().database->engine);
        for (const auto& row :
             session.query<db::Dzialka>().filter(db::col("projekt_id") == Value(m_projekt)).all()) {
            const std::string numer = kal::py::py_str(row->get_or("numer_dzialki"));
            m_ids[numer] = Value(*row->id());
            // My own reading of the stored rings: the coordinate texts as written.
            std::vector<Place> ring;
            const Value stored = kal::json::parse(row->get_or("punkty_graniczne_json").as_str());
            for (const Value& point : stored.elements()) {
                ring.emplace_back(point["x"].as_str(), point["y"].as_str());
            }
            m_rings[numer] = ring;
        }
    }
    void TearDown() override { dc::unload_for_tests(); }

    std::int64_t m_projekt = 0;
    // Keyed by parcel number, so walking the map gives the ids in text order of the numbers, not
    // in database order.
    std::map<std::string, Value> m_ids;
    // Coordinates stay as text, so that two places are equal only when written alike; each ring
    // keeps its stored order, closing point included.
    std::map<std::string, std::vector<Place>> m_rings;
};

TEST_F(seeded_egib_project, three_parcels_give_each_boundary_point_once_with_its_parcels) {
    const std::vector<std::string> numery = {"809/1", "810/3", "810/4"};
    Value ids = Value::list();
    for (const std::string& numer : numery) {
        ASSERT_TRUE(m_ids.count(numer) != 0) << numer;
        ids.push_back(m_ids[numer]);
    }
    kal::console::ConsoleMute mute;
    const dc::MappingInput input = dc::detail::zbierz_punkty_do_mapowania(Value(m_projekt), ids);

    // Expected: every distinct place of the three rings, in the order first
    // met, with the parcels (in chosen order) whose ring holds it.
    std::vector<Place> places;
    // Filled parcel by parcel in the order of numery, so each list follows the chosen order. An
    // empty list marks a place met for the first time, which is when it also enters places.
    std::map<Place, std::vector<std::string>> parcels_of;
    for (const std::string& numer : numery) {
        for (const Place& place : m_rings[numer]) {
            auto& parcels = parcels_of[place];
            if (parcels.empty()) {
                places.push_back(place);
            }
            // A closed ring meets its first place again at the end; the parcel is then already the
            // last in the list and is not added twice.
            if (parcels.empty() || parcels.back() != numer) {
                if (std::find(parcels.begin(), parcels.end(), numer) == parcels.end()) {
                    parcels.push_back(numer);
                }
            }
        }
    }
    // Fatal on a mismatch, because the loop below indexes the collected points by positions in
    // places.
    ASSERT_EQ(input.unique_base_points.size(), places.size());
    std::size_t shared = 0;
    for (std::size_t i = 0; i < places.size(); ++i) {
        SCOPED_TRACE(places[i].first + " " + places[i].second);
        EXPECT_EQ(input.unique_base_points[i]["x"].as_str(), places[i].first);
        EXPECT_EQ(input.unique_base_points[i]["y"].as_str(), places[i].second);
        std::vector<Value> expected;
        for (const std::string& numer : parcels_of[places[i]]) {
            expected.push_back(m_ids[numer]);
        }
        EXPECT_EQ(input.point_parcels[i], expected);
        shared += expected.size() > 1 ? 1 : 0;
    }
    // At least three places must belong to more than one parcel; otherwise the merging of shared
    // points would hardly be exercised.
    EXPECT_GT(shared, 2u);
    ASSERT_EQ(input.parcel_boundaries.size(), 3u);
    for (std::size_t p = 0; p < numery.size(); ++p) {
        const std::vector<Place>& ring = m_rings[numery[p]];
        ASSERT_GE(ring.size(), 4u);
        ASSERT_EQ(ring.front(), ring.back());
        const std::vector<std::size_t>& order = input.parcel_boundaries[p].second;
        // The boundary order leaves out the closing point: a stored ring A, B, C, D, A has five
        // entries and gives four indices.
        ASSERT_EQ(order.size(), ring.size() - 1) << numery[p];
        for (std::size_t k = 0; k < order.size(); ++k) {
            // The order holds indices into the unique points, which were shown above to follow
            // places, so looking each one up must walk the ring again in its stored direction and
            // from the same start.
            EXPECT_EQ(places[order[k]], ring[k]);
        }
    }

    // The new state is the same file: the same places, each with the numbers
    // of the parcels that hold it.
    ASSERT_EQ(input.all_new_points.size(), places.size());
    for (std::size_t i = 0; i < places.size(); ++i) {
        const double x = std::stod(input.all_new_points[i]["x"].as_str());
        const double y = std::stod(input.all_new_points[i]["y"].as_str());
        // The new points may come in another order and with the numbers written differently, so
        // they are looked up by value: 1.50 and 1.5 count as the same place. No tolerance is
        // applied, since both sides come from the same file.
        const auto found = std::find_if(places.begin(), places.end(), [&](const Place& place) {
            return std::stod(place.first) == x && std::stod(place.second) == y;
        });
        ASSERT_NE(found, places.end());
        // New points carry parcel numbers in a set, whereas the base points above carry row ids in
        // an ordered list.
        Value expected = Value::set({});
        for (const std::string& numer : parcels_of[*found]) {
            expected.add(Value(numer));
        }
        EXPECT_EQ(input.new_point_parcel_nrs[i], expected);
        EXPECT_EQ(input.all_new_points[i]["w_gml"], Value(true));
    }
}

TEST_F(seeded_egib_project, the_file_against_itself_gives_only_matches) {
    Value ids = Value::list();
    for (const auto& [numer, id] : m_ids) {
        ids.push_back(id);
    }
    // Guards against a nearly empty seed, with which the checks below would pass without proving
    // much.
    ASSERT_GT(ids.size(), 20u);
    kal::console::ConsoleMute mute;
    const dc::MappingInput input = dc::detail::zbierz_punkty_do_mapowania(Value(m_projekt), ids);
    const Value events =
        dc::detail::dopasuj_punkty_automatycznie(input.unique_base_points, input.all_new_points);
    // With as many new points as base points and one event for each, a result made only of matches
    // leaves no point unpaired.
    ASSERT_EQ(input.unique_base_points.size(), input.all_new_points.size());
    ASSERT_EQ(events.size(), input.unique_base_points.size());
    std::set<std::int64_t> base;
    std::set<std::int64_t> now;
    for (const Value& event : events.elements()) {
        ASSERT_EQ(event["typ"], Value("match")) << kal::json::dumps(event);
        base.insert(event["idx_baz"].as_int());
        now.insert(event["idx_now"].as_int());
    }
    // Sets drop repeats, so equal sizes mean that no index is used twice on either side. Events
    // pairing base 0 with both 0 and 1 would leave one base index for two events and fail here.
    EXPECT_EQ(base.size(), events.size());
    EXPECT_EQ(now.size(), events.size());
}

// Changes the file: the last test of the file.
TEST_F(seeded_egib_project,
       touching_the_file_changes_the_signature_and_a_moved_coordinate_refuses_the_data) {
    const char* gml = std::getenv("KAL_MAPPING_E2E_GML");
    ASSERT_NE(gml, nullptr);
    Value ids = Value::list();
    for (const auto& [numer, id] : m_ids) {
        ids.push_back(id);
    }
    kal::console::ConsoleMute mute;
    // Each call opens a new session and fetches the project again, so a later signature is
    // computed afresh from the current state of the file.
    auto signature = [&] {
        db::DbSession session(dc::detail::bound().database->engine);
        const auto projekt = dc::pobierz_dane_projektu(Value(m_projekt), session);
        return dc::detail::mapowanie_punktow_signature(dc::RecordRef(*projekt), ids, Value("gml"),
                                                       Value(false));
    };
    auto fresh = [&](const Value& record) {
        db::DbSession session(dc::detail::bound().database->engine);
        const auto projekt = dc::pobierz_dane_projektu(Value(m_projekt), session);
        return dc::czy_mapowanie_punktow_aktualne(dc::RecordRef(*projekt), record);
    };
    const std::string before = signature();
    // The ids, the source and the split flag repeat what the signature was computed from, so the
    // file alone can make this record outdated.
    const Value record = Value::map({{"wersja_mapowania", Value(2)},
                                     {"lista_id_dzialek", ids},
                                     {"zrodlo_danych", Value("gml")},
                                     {"tryb_podzialu", Value(false)},
                                     {"source_signature", Value(before)}});
    // Establishes that the record counts as current before the touch; without it the false result
    // further down could have another cause.
    ASSERT_TRUE(fresh(record));

    // Touched: the content still matches its stamp, the signature does not.
    namespace fs = std::filesystem;
    // Moves the time stamp by whole seconds, enough to show even on a file system with coarse
    // times, while the bytes stay the same.
    fs::last_write_time(gml, fs::last_write_time(gml) + std::chrono::seconds(7));
    EXPECT_NO_THROW(dc::detail::zbierz_punkty_do_mapowania(Value(m_projekt), ids));
    EXPECT_NE(signature(), before);
    EXPECT_FALSE(fresh(record));

    // One coordinate of the file changed: the cached data are refused.
    std::string text;
    {
        std::ifstream in(gml, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const auto& [x, y] = m_rings.begin()->second.front();
    // The search relies on the stored coordinate text standing in the file exactly as written, and
    // it takes the first occurrence.
    const std::size_t at = text.find(x);
    ASSERT_NE(at, std::string::npos) << x;
    // Swaps the last digit for a different one without changing the length: a final 1 becomes 2
    // and anything else becomes 1, so 5.21 turns into 5.22 and 5.34 into 5.31.
    text[at + x.size() - 1] = text[at + x.size() - 1] == '1' ? '2' : '1';
    // The unnamed stream closes at the end of this statement, so the changed text is in the file
    // before the next call reads it.
    std::ofstream(gml, std::ios::binary | std::ios::trunc) << text;
    // Caught by hand instead of with EXPECT_THROW, because the start of the message is checked
    // too.
    try {
        dc::detail::zbierz_punkty_do_mapowania(Value(m_projekt), ids);
        ADD_FAILURE() << "collected";
    } catch (const kal::ValueError& error) {
        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix test.
        EXPECT_EQ(std::string(error.what()).rfind("Plik zrodlowy GML stanu nowego zmienil sie", 0),
                  0u)
            << error.what();
    }
    (void)y;
}

} // namespace
