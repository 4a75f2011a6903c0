/*
 * Pins how building records are read, ranked, classed as active, deleted or new, and paired with
 * the rows of the base state. A record is either a map from the new-state list or a database row,
 * and many cases check that the two are read differently. The plain tests work on values and
 * unstored rows; the pairing tests add outlines, and those that need row ids seed a temporary
 * database through SeededBuildings. Pairing results map a position in the state list to the id of
 * a base row, so the order of both lists matters in the expectations.
 */
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "common/geom/geometry.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "common/value/value.hpp"
#include "dossier_core/buildings/buildings.hpp"
#include "dossier_core/dossier_core.hpp"
#include "dossier_core/tests/host_fixture.hpp"
#include "host/database/database.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace detail = kal::dossier_core::detail;
using detail::BuildingRecord;
using detail::TextSet;
using kal::Value;

namespace db = kal::host::database;

/// A `Budynek` row with the given columns and extra fields, not stored.
std::shared_ptr<db::Budynek> budynek(const Value& fields) {
    auto row = std::make_shared<db::Budynek>();
    // Each key goes to the row under its own name, so a test can set names such as lokalnyId or
    // _gml_id beside the usual ones. An empty map gives a row with nothing set, which the tests
    // use as an object without data.
    for (const std::string& name : fields.keys()) {
        row->set(name, fields[name]);
    }
    return row;
}

/// Base rows seeded into a project database file and read back, so that
/// each has the id the database gave it (a row marked "unsaved" is not stored
/// and has none).
class SeededBuildings {
public:
    // Must run inside a test, because the file name is taken from the running test. Two instances
    // alive in one test would share that file, and the second would delete the database of the
    // first.
    explicit SeededBuildings(const std::vector<Value>& rows) {
        const char* tmp = std::getenv("TMPDIR");
        m_path =
            (tmp != nullptr ? std::filesystem::path(tmp) : std::filesystem::temp_directory_path()) /
            ("buildings_" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
             ".sqlite");
        // Clears what an interrupted earlier run may have left under the same name, so that the
        // new database starts empty.
        host_fixture::remove_database(m_path);
        db::create_project_database(m_path.string());
        auto engine = std::make_shared<db::Engine>(m_path.string());
        // Runs parallel to the given rows; an empty entry holds the place of a row that was not
        // stored.
        std::vector<std::optional<std::int64_t>> ids;
        {
            db::DbSession session(engine);
            for (const Value& fields : rows) {
                Value stored = fields;
                // The marker is taken out before the row is built, so it never becomes a field of
                // the row.
                const bool unsaved = stored.erase("unsaved");
                auto row = budynek(stored);
                if (!unsaved) {
                    session.add(row);
                    // Flushing after each add makes the database assign the id at once, so it can
                    // be noted in the order of the given rows.
                    session.flush();
                    ids.push_back(row->id());
                } else {
                    ids.push_back(std::nullopt);
                    m_unsaved.push_back(row);
                }
            }
            // The rows are read back through a second session, which sees them only once they are
            // committed.
            session.commit();
        }
        db::DbSession session(engine);
        std::size_t unsaved = 0;
        for (const std::optional<std::int64_t>& id : ids) {
            // Puts stored and unstored rows back in the given order. For stored, unsaved, stored
            // the ids are 1, empty, 2: the first and third are fetched by id, and the middle one
            // is the next entry of m_unsaved, which was filled in the same order.
            m_rows.push_back(id ? session.get<db::Budynek>(*id) : m_unsaved[unsaved++]);
        }
        session.close();
    }
    ~SeededBuildings() { host_fixture::remove_database(m_path); }
    // The destructor deletes the database file, so a copy would remove it while the other instance
    // still stood for it.
    SeededBuildings(const SeededBuildings&) = delete;
    SeededBuildings& operator=(const SeededBuildings&) = delete;

    // Keeps the order of the rows, unstored ones included, so base[i] is the row behind the record
    // at position i; the expected ids in the pairing tests rely on this.
    std::vector<BuildingRecord> records() const {
        std::vector<BuildingRecord> out;
        for (const auto& row : m_rows) {
            out.emplace_back(*row);
        }
        return out;
    }
    const db::Budynek& operator[](std::size_t i) const { return *m_rows[i]; }

private:
    std::filesystem::path m_path;
    std::vector<std::shared_ptr<db::Budynek>> m_rows;
    std::vector<std::shared_ptr<db::Budynek>> m_unsaved;
};

// Wraps each value as a record in the same order, so a position in a result is also a position in
// the given values.
std::vector<BuildingRecord> refs(const std::vector<Value>& values) {
    return std::vector<BuildingRecord>(values.begin(), values.end());
}

// Four corners counter-clockwise, with the first not repeated at the end: the outline is an open
// ring.
Value square(double x0, double y0, double side) {
    return Value::list({Value::list({x0, y0}), Value::list({x0 + side, y0}),
                        Value::list({x0 + side, y0 + side}), Value::list({x0, y0 + side})});
}

// The same ring as square, but as the JSON text that a row holds in geometria_json.
std::string json_square(double x0, double y0, double side) {
    return "[[" + std::to_string(x0) + "," + std::to_string(y0) + "],[" +
           std::to_string(x0 + side) + "," + std::to_string(y0) + "],[" +
           std::to_string(x0 + side) + "," + std::to_string(y0 + side) + "],[" +
           std::to_string(x0) + "," + std::to_string(y0 + side) + "]]";
}

TEST(building_records, identifiers_local_ids_and_object_keys) {
    struct Case {
        const char* note;
        Value record;
        std::string identifier;
        std::string local_id;
        std::string key;
    };
    // Identifier and local id treat blanks differently. For the identifier a blank id counts as
    // set and is chosen, then trimmed to nothing, so B1 is not reached; a blank lokalny_id is
    // passed over for the next name. The number 0 counts as not set. The key prefers the local id,
    // marks its source with local: or id:, and folds case, while the two values themselves keep
    // theirs.
    const std::vector<Case> cases = {
        {"blank id is set and chosen", Value::map({{"id", "   "}, {"id_budynku", "B1"}}), "", "",
         ""},
        {"blank local id is passed over", Value::map({{"lokalny_id", "  "}, {"lokalnyId", "L1"}}),
         "", "L1", "local:l1"},
        {"identifier folded in the key", Value::map({{"identyfikator_budynku", "ABC.1"}}), "ABC.1",
         "", "id:abc.1"},
        {"local id wins the key",
         Value::map({{"identyfikator_budynku", "ABC.1"}, {"lokalny_id", "Ab-1"}}), "ABC.1", "Ab-1",
         "local:ab-1"},
        {"number as identifier", Value::map({{"id", 0}, {"id_budynku", 17}}), "17", "", "id:17"},
        {"full case folding", Value::map({{"identyfikator", " Straße "}}), "Straße", "",
         "id:strasse"},
        {"local id from a gml id after a dot",
         Value::map({{"gml_id", "x.EGiB_a1b2_2021-05-04T10-20-30"}}), "", "a1b2", "local:a1b2"},
        {"capture runs to the last underscore",
         Value::map({{"gml_id", "EGiB_a_b_2021-05-04T10:20:30"}}), "", "a_b", "local:a_b"},
        {"mixed separators, case ignored, # and blanks",
         Value::map({{"gml_id", "  ##egib_Q7_2021-05-04T10:20-30 "}}), "", "Q7", "local:q7"},
        {"_gml_id when gml_id is not set",
         Value::map({{"gml_id", ""}, {"_gml_id", "PL.EGiB_z_2020-01-01T00-00-00"}}), "", "z",
         "local:z"},
        {"anything after the seconds", Value::map({{"gml_id", "EGiB_a1_2021-05-04T10-20-30Z"}}), "",
         "", ""},
        {"no EGiB part", Value::map({{"gml_id", "BUD_a1_2021-05-04T10-20-30"}}), "", "", ""},
        {"EGiB not after a dot", Value::map({{"gml_id", "xEGiB_a1_2021-05-04T10-20-30"}}), "", "",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(detail::building_identifier_value(c.record), c.identifier);
        EXPECT_EQ(detail::building_local_id_value(c.record), c.local_id);
        EXPECT_EQ(detail::building_object_key(c.record), c.key);
    }
}

TEST(building_records, base_rows_are_read_by_attribute) {
    const auto plain_row = budynek(Value::map({{"identyfikator_budynku", " ABC.1 "}}));
    const BuildingRecord plain(*plain_row);
    // The identifier reader gives nothing for a row although identyfikator_budynku is set, yet the
    // object key two lines below does use that column, trimmed and folded. For a map the same name
    // yields an identifier as well.
    EXPECT_EQ(detail::building_identifier_value(plain), "");
    EXPECT_EQ(detail::building_local_id_value(plain), "");
    EXPECT_EQ(detail::building_object_key(plain), "id:abc.1");
    EXPECT_EQ(detail::building_end_version_value(plain), "");
    EXPECT_EQ(detail::building_end_object_value(plain), "");
    const auto local =
        budynek(Value::map({{"gml_local_id", "LX"}, {"identyfikator_budynku", "A"}}));
    EXPECT_EQ(detail::building_object_key(*local), "local:lx");
    const auto from_gml = budynek(Value::map({{"_gml_id", "#EGiB_r9_2022-02-02T02-02-02"}}));
    EXPECT_EQ(detail::building_object_key(*from_gml), "local:r9");
    EXPECT_EQ(detail::building_object_key(*budynek(Value::map())), "");
    // A row's local id attributes come before the gml id, as in a map.
    const auto both = budynek(Value::map(
        {{"lokalnyId", " "}, {"lokalny_id", "Q"}, {"gml_id", "EGiB_z_2020-01-01T00-00-00"}}));
    EXPECT_EQ(detail::building_local_id_value(*both), "Q");
    // A value that is not a map is an object without attributes.
    EXPECT_EQ(detail::building_object_key(BuildingRecord(Value("B1"))), "");
}

TEST(building_records, ends_of_version_and_of_object) {
    struct Case {
        const char* note;
        Value record;
        std::string end_version;
        std::string end_object;
    };
    // A status counts as an end of object only if it is a deletion word once trimmed and folded,
    // so zmieniony gives nothing. Names are tried in order and the first one set wins even when
    // blank: two blanks in koniec_obiekt hide the x in end_object and come out as empty text.
    const std::vector<Case> cases = {
        {"status in capitals with blanks", Value::map({{"status", " USUNIĘTY "}}), "", "usunięty"},
        {"gml_status deleted", Value::map({{"gml_status", "Deleted"}}), "", "deleted"},
        {"other status", Value::map({{"status", "zmieniony"}}), "", ""},
        {"end of object wins over status",
         Value::map({{"koniecObiekt", " 2020 "}, {"status", "usuniety"}}), "", "2020"},
        {"blank end of object is chosen",
         Value::map({{"koniec_obiekt", "  "}, {"end_object", "x"}}), "", ""},
        {"fourth end-of-version name", Value::map({{"koniecWersjiObiektu", "2021-01-01"}}),
         "2021-01-01", ""},
        {"first end-of-version name",
         Value::map({{"koniec_wersja_obiekt", " v "}, {"end_version", "w"}}), "v", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(detail::building_end_version_value(c.record), c.end_version);
        EXPECT_EQ(detail::building_end_object_value(c.record), c.end_object);
    }
}

TEST(building_records, version_preference) {
    const Value older = Value::map({{"id", "B"}, {"wersja_id", "2020-05-01T00:00:00"}});
    const Value newer = Value::map({{"id", "B"}, {"wersja_id", "2021-05-01T00:00:00"}});
    // Ranks compare by flag, then version text, then negated position. The newer version wins
    // although it stands at 5 against 0; with equal versions the earlier position wins, since -1
    // is greater than -2.
    EXPECT_GT(detail::building_state_rank(newer, 5), detail::building_state_rank(older, 0));
    EXPECT_GT(detail::building_state_rank(older, 1), detail::building_state_rank(older, 2));
    const Value ended = Value::map({{"wersja_id", "2030"}, {"end_version", "x"}});
    // The flag comes before the version: the ended record loses although its version text 2030 is
    // the greater one.
    EXPECT_LT(detail::building_state_rank(ended, 0), detail::building_state_rank(older, 9));
    EXPECT_EQ(detail::building_state_rank(ended, 0).flag, 0);
    // The fourth end-of-version name ends the record but keeps flag 1.
    const Value fourth = Value::map({{"id", "B"}, {"koniecWersjiObiektu", "x"}});
    EXPECT_EQ(detail::building_state_rank(fourth, 0).flag, 1);
    const Value status_deleted = Value::map({{"status", "skasowany"}});
    EXPECT_EQ(detail::building_state_rank(status_deleted, 0).flag, 0);
    // The version text is not trimmed; a number is its decimal form.
    EXPECT_EQ(detail::building_state_rank(Value::map({{"startWersjaObiekt", " 7"}})).version, " 7");
    // Zero counts as not set, so the next version name is read.
    EXPECT_EQ(
        detail::building_state_rank(Value::map({{"wersja_id", 0}, {"start_wersja_obiekt", 12}}))
            .version,
        "12");
    // A row ranks as -10 with no version text, below even an ended map, whose flag is 0. The last
    // part is the given position 3, negated.
    const detail::BuildingStateRank object = detail::building_state_rank(*budynek(Value::map()), 3);
    EXPECT_EQ(object, (detail::BuildingStateRank{-10, "", -3}));
    EXPECT_LT(object, detail::building_state_rank(ended, 100));
}

TEST(building_records, active_deleted_new_and_existing) {
    const auto row_e = budynek(Value::map({{"identyfikator_budynku", "E"}}));
    // The checks below address these records by position, and the row for E is appended last as
    // number 7. Inserting a record in the middle shifts the meaning of those checks.
    const std::vector<Value> values = {
        Value::map(
            {{"id", "A"}, {"lokalny_id", "LA"}, {"end_version", "2020"}}), // older version of LA
        Value::map({{"id", "A"}, {"lokalny_id", "LA"}}),                   // current LA
        Value::map({{"id", "B"}, {"koniecWersjiObiektu", "2020"}}),        // ended, no current B
        Value::map({{"id", "C"}, {"status", "usuniety"}}),                 // deleted by status
        Value::map({{"id", "D"}}),                                         // current, new
        Value::map({{"end_version", "x"}}),                                // ended, no key
        Value("not a map"),
    };
    std::vector<BuildingRecord> state = refs(values);
    state.emplace_back(*row_e);
    EXPECT_EQ(detail::active_building_ids(state), (TextSet{"A", "D"}));
    const TextSet keys = detail::active_building_keys(state);
    // LA is active through its second record, although its first is ended. The row for E adds
    // nothing here, even though a row with that column has an object key of its own.
    EXPECT_EQ(keys, (TextSet{"local:la", "id:d"}));

    EXPECT_FALSE(detail::is_deleted_building_data(state[0], keys))
        << "an older version, not a deletion";
    EXPECT_TRUE(detail::is_deleted_building_data(state[2], keys));
    EXPECT_TRUE(detail::is_deleted_building_data(state[3], std::nullopt))
        << "an end of object decides alone";
    // No set and an empty set mean different things. Without a set, an ended version alone does
    // not prove a deletion; with an empty set it is known that no current record of B exists, so
    // the next check gives true.
    EXPECT_FALSE(detail::is_deleted_building_data(state[2], std::nullopt));
    EXPECT_TRUE(detail::is_deleted_building_data(state[2], TextSet{}));
    EXPECT_FALSE(detail::is_deleted_building_data(state[5], TextSet{}))
        << "no key and no identifier";
    EXPECT_FALSE(detail::is_deleted_building_data(state[7], TextSet{}));
    // The set may hold identifiers instead of keys.
    EXPECT_FALSE(detail::is_deleted_building_data(state[2], TextSet{"B"}));

    const TextSet base = {"A", "B", "C"};
    EXPECT_TRUE(detail::is_new_building_data(state[4], base, keys));
    EXPECT_FALSE(detail::is_new_building_data(state[1], base, keys));
    EXPECT_TRUE(detail::is_new_building_data(state[1], std::nullopt, keys))
        << "absent base ids count as none";
    // A map with no identifier at all still counts as new.
    EXPECT_TRUE(detail::is_new_building_data(Value::map({{"x", 1}})));
    // The older version of LA is neither deleted nor new: its end keeps it from being new even
    // when no base ids are given.
    EXPECT_FALSE(detail::is_new_building_data(state[0], std::nullopt, keys));
    EXPECT_FALSE(detail::is_new_building_data(state[3]));
    EXPECT_FALSE(detail::is_new_building_data(state[7]));
    EXPECT_TRUE(detail::is_new_building_data(Value::map({{"id", "a"}}), base))
        << "identifiers are not folded";

    // B and C are in the base set but no longer active, and E is carried only by a row, so only A
    // and D remain. With no base set, as in the next check, nothing counts as existing.
    EXPECT_EQ(detail::wzde_existing_building_ids(state, TextSet{"A", "B", "C", "D", "E"}),
              (TextSet{"A", "D"}));
    EXPECT_EQ(detail::wzde_existing_building_ids(state), TextSet{});
}

// The outline code works through host modules, which this fixture provides; the tests above need
// no outlines and run without it.
class building_pairing : public host_fixture::LoadedHosts {};

TEST_F(building_pairing, record_geometry_of_maps_and_rows) {
    const Value points = square(0, 0, 1);
    // An empty geometria does not count as an outline, so the search goes on to points.
    EXPECT_EQ(detail::building_record_geometry(
                  Value::map({{"geometria", Value::list()}, {"points", points}})),
              points);
    EXPECT_EQ(detail::building_record_geometry(
                  Value::map({{"_points", Value::map({{"exterior", points}})}})),
              points);
    // A map without an exterior ring gives an empty list, the same result as no geometry at all.
    EXPECT_EQ(detail::building_record_geometry(Value::map({{"geometria", Value::map({{"x", 1}})}})),
              Value::list());
    EXPECT_EQ(detail::building_record_geometry(Value::map()), Value::list());
    EXPECT_EQ(detail::building_record_geometry(
                  *budynek(Value::map({{"geometria_json", json_square(0, 0, 1)}})))
                  .size(),
              4u);
    EXPECT_EQ(detail::building_record_geometry(
                  *budynek(Value::map(
                      {{"geometria_json", "{\"exterior\": " + json_square(0, 0, 1) + "}"}})))
                  .size(),
              4u);
    // Broken JSON, a plain number, null and an object without an exterior each give an empty list
    // and no error, so one bad row cannot stop a pairing run.
    for (const Value& stored : {Value("{zly json"), Value("5"), Value(), Value("{\"a\": 1}")}) {
        SCOPED_TRACE(kal::py::py_repr(stored));
        EXPECT_EQ(
            detail::building_record_geometry(*budynek(Value::map({{"geometria_json", stored}}))),
            Value::list());
    }
    EXPECT_EQ(detail::building_record_geometry(*budynek(Value::map())), Value::list());
}

TEST_F(building_pairing, geometric_match_needs_a_clear_best_overlap) {
    // The state outline is a 10 m square; each candidate is the same square
    // shifted along x, so its ratio is (10 - shift) / 10.
    const Value state = Value::map({{"points", square(0, 0, 10)}});
    auto shifted = [](double shift) { return Value::map({{"points", square(shift, 0, 10)}}); };
    struct Case {
        const char* note;
        std::vector<double> shifts;
        std::optional<std::size_t> expected;
    };
    // Two limits are at work: the best ratio must be at least 0.05, and it must lead a runner-up
    // above zero by at least 0.05. Shifts 5.0 and 5.3 give 0.50 and 0.47, a lead of 0.03, so there
    // is no match; 5.0 and 5.6 give 0.50 and 0.44, a lead of 0.06, so the first is taken.
    const std::vector<Case> cases = {
        {"0.50 and 0.47: ambiguous", {5.0, 5.3}, std::nullopt},
        {"0.50 and 0.44: the first", {5.0, 5.6}, 0},
        {"0.44 and 0.50: the better, whatever the order", {5.6, 5.0}, 1},
        {"0.50 and 0.0: a runner-up of 0 never makes it ambiguous", {5.0, 10.0}, 0},
        {"0.10 and 0.05: a margin of exactly 0.05 is clear", {9.0, 9.5}, 0},
        {"best 0.04: none", {9.6}, std::nullopt},
        {"best exactly 0.05 is taken", {9.5}, 0},
        {"equal ratios: none", {5.0, -5.0}, std::nullopt},
        {"no overlap at all", {20.0}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        std::vector<Value> candidates;
        for (const double shift : c.shifts) {
            candidates.push_back(shifted(shift));
        }
        EXPECT_EQ(detail::best_building_geometry_match(state, refs(candidates)), c.expected);
    }
    // A small building inside a large candidate has ratio 1.0.
    const Value small = Value::map({{"points", square(2, 2, 1)}});
    // The overlap is measured against the smaller outline: 1 square metre shared, divided by an
    // area of 1, gives 1.0. Measured against the candidate's 100 it would be 0.01 and fall under
    // the limit.
    EXPECT_EQ(detail::best_building_geometry_match(small, {shifted(0.0), shifted(30.0)}), 0u);
    // No state outline, or no candidate outline: none.
    EXPECT_EQ(detail::best_building_geometry_match(Value::map(), {shifted(0.0)}), std::nullopt);
    // Candidates without an outline are passed over, whether they are maps or rows.
    EXPECT_EQ(detail::best_building_geometry_match(state, {Value::map(), *budynek(Value::map())}),
              std::nullopt);
    // Rows read their outline from geometria_json.
    EXPECT_EQ(detail::best_building_geometry_match(
                  state, {*budynek(Value::map({{"geometria_json", json_square(8, 0, 10)}})),
                          *budynek(Value::map({{"geometria_json", json_square(1, 0, 10)}}))}),
              1u);
}

TEST_F(building_pairing, a_candidate_whose_intersection_fails_is_passed_over) {
    // A builder that hands a self-crossing outline through unmended, so that
    // the intersection with it fails.
    auto builders = std::make_shared<kal::host::shape_builders::Api>();
    builders->polygon_from_points = [](const Value& points,
                                       const Value& holes) -> std::optional<kal::geom::Geometry> {
        // Outlines normally arrive as lists of points; text is read as WKT here, so that the test
        // can slip in a shape that is not mended on the way.
        if (points.is_str()) {
            return kal::geom::from_wkt(points.as_str());
        }
        return kal::host::shape_builders::polygon_from_points(points, holes);
    };
    kal::plugin::Registry::instance().provide(kal::host::shape_builders::MODULE_NAME, builders);
    // Unloading and loading again, after the builder has been provided, makes the core take up the
    // replacement.
    dc::unload_for_tests();
    dc::load();
    const Value state = Value::map({{"points", square(0, 0, 10)}});
    const Value broken = Value::map(
        {{"points",
          "POLYGON((0 0, 10 10, 10 0, 0 10, 0 0, 0 0.0000001, 10 10.0000001, 10 0, 0 0))"}});
    const std::optional<kal::geom::Geometry> bad =
        builders->polygon_from_points(broken["points"], Value());
    // Whether this outline breaks the intersection depends on the GEOS library in use, so it is
    // tried first. If nothing fails, the test is skipped, since it would show nothing about
    // failure handling.
    bool fails = false;
    try {
        static_cast<void>(kal::host::shape_builders::polygon_from_points(square(0, 0, 10), Value())
                              ->intersection(*bad)
                              .area());
    } catch (const kal::Error&) {
        fails = true;
    }
    if (!fails) {
        GTEST_SKIP() << "this GEOS intersects the crossing outline without error";
    }
    // With the broken candidate left out, 0.50 against 0.44 is a clear match. The answer is 1 and
    // not 0, because positions still count the skipped candidate.
    EXPECT_EQ(detail::best_building_geometry_match(
                  state, {broken, Value::map({{"points", square(5, 0, 10)}}),
                          Value::map({{"points", square(5.6, 0, 10)}})}),
              1u);
}

TEST_F(building_pairing, pairs_by_local_id_then_identifier_then_outline) {
    const SeededBuildings base({
        Value::map({{"identyfikator_budynku", "P.1_BUD.1"}, {"lokalny_id", "L1"}}),
        Value::map(
            {{"identyfikator_budynku", "p.1_bud.2"}, {"geometria_json", json_square(0, 0, 10)}}),
        Value::map(
            {{"identyfikator_budynku", "P.1_BUD.2"}, {"geometria_json", json_square(40, 0, 10)}}),
        Value::map({{"identyfikator_budynku", "P.1_BUD.9"}, {"unsaved", true}}), // no id
        Value::map({{"identyfikator_budynku", "STRASSE.5"}}),
    });
    // Identifiers are compared with case folded, so p.1_bud.2 and P.1_BUD.2 are both candidates
    // for records 2 and 3. Record 2 spans 39 to 49 and overlaps the row at 40 by 0.9 and the one
    // at 0 not at all. The last record fits the second base row exactly, yet without a matching
    // identifier its outline is not used.
    const std::vector<Value> state = {
        Value("not a map"),
        Value::map({{"lokalny_id", "l1"}, {"id", "P.1_BUD.2"}}), // stage 1 only
        Value::map({{"id", "P.1_BUD.2"},
                    {"points", square(39, 0, 10)}}), // two candidates: the outline picks the third
        Value::map({{"id", "P.1_BUD.2"}, {"points", square(1, 0, 10)}}), // the second is left
        Value::map({{"id", "P.1_BUD.9"}}),                               // its base row has no id
        Value::map({{"id", "Straße.5"}}),                                // full case folding
        Value::map(
            {{"id", "NIEZNANY"}, {"points", square(0, 0, 10)}}), // an outline alone never pairs
    };
    const std::map<std::size_t, Value> result =
        detail::match_state_new_buildings_to_base_records(base.records(), refs(state));
    // Keys are positions in the state list, counting the entry that is no map. Positions 4 and 6
    // are absent: a record without a partner gets no entry, not an empty one.
    const std::map<std::size_t, Value> expected = {
        {1, *base[0].id()}, {2, *base[2].id()}, {3, *base[1].id()}, {5, *base[4].id()}};
    EXPECT_EQ(result, expected);
}

// A building the register ended before the base state (its object among no
// base rows, which know their objects) is paired with none of them, however
// its identifier and outline fit; one the work ends still pairs by its object.
TEST_F(building_pairing, a_building_ended_before_the_base_state_pairs_with_no_row) {
    const SeededBuildings base({
        Value::map({{"identyfikator_budynku", "B.0"},
                    {"lokalny_id", "L1"},
                    {"geometria_json", json_square(0, 0, 10)}}),
        Value::map({{"identyfikator_budynku", "B.0"},
                    {"lokalny_id", "L2"},
                    {"geometria_json", json_square(40, 0, 10)}}),
    });
    // By outline the first record would be a clear match: 1 to 11 against 0 to 10 gives 0.9, and
    // the other row gives nothing. Its end together with the unknown L9 rules that out.
    const std::vector<Value> state = {
        Value::map({{"lokalny_id", "L9"},
                    {"id", "B.0"},
                    {"koniec_obiekt", "2020-01-01"},
                    {"points", square(1, 0, 10)}}),
        Value::map({{"lokalny_id", "L2"}, {"id", "B.0"}, {"koniec_obiekt", "2024-01-01"}}),
    };
    EXPECT_EQ(detail::match_state_new_buildings_to_base_records(base.records(), refs(state)),
              (std::map<std::size_t, Value>{{1, *base[1].id()}}));
}

TEST_F(building_pairing, a_taken_local_id_is_not_tried_by_identifier_and_versions_pair_once) {
    const SeededBuildings base({
        Value::map({{"identyfikator_budynku", "B.1"}, {"lokalny_id", "LX"}}),
        Value::map({{"identyfikator_budynku", "B.1"}}),
    });
    // The first record takes the row with LX. The second finds its local id already used and stays
    // unpaired, although the other base row has the same identifier and is still free.
    const std::vector<Value> state = {
        Value::map({{"lokalny_id", "LX"}, {"id", "B.1"}}),
        Value::map({{"lokalny_id", "LX"}, {"id", "B.1"}}),
    };
    EXPECT_EQ(detail::match_state_new_buildings_to_base_records(base.records(), refs(state)),
              (std::map<std::size_t, Value>{{0, *base[0].id()}}));
    // A single candidate is paired without outlines on either side.
    const std::vector<Value> by_identifier = {Value::map({{"id", "b.1"}})};
    EXPECT_EQ(detail::match_state_new_buildings_to_base_records({BuildingRecord(base[1])},
                                                                refs(by_identifier)),
              (std::map<std::size_t, Value>{{0, *base[1].id()}}));
    // Empty lists on both sides give an empty result and no error.
    EXPECT_TRUE(detail::match_state_new_buildings_to_base_records({}, {}).empty());
}

TEST_F(building_pairing, deleted_records_pair_and_older_versions_do_not) {
    const SeededBuildings base({
        Value::map({{"identyfikator_budynku", "B.1"}, {"lokalny_id", "L1"}}),
        Value::map({{"identyfikator_budynku", "B.2"}, {"lokalny_id", "L2"}}),
        Value::map({{"identyfikator_budynku", "B.3"}}),
    });
    const std::vector<Value> state = {
        Value::map({{"lokalny_id", "L1"},
                    {"koniec_wersja_obiekt", "2021"}}), // older version: L1 stays current
        Value::map({{"lokalny_id", "L1"}}),
        Value::map({{"lokalny_id", "L2"},
                    {"koniec_wersja_obiekt", "2021"}}),      // ended, no current L2: deleted
        Value::map({{"id", "B.3"}, {"status", "usunięty"}}), // deleted by status
    };
    // Position 0 is missing because L1 has a current record at position 1, which takes the row. An
    // ended record pairs only when its building has no current one, as L2 shows.
    EXPECT_EQ(
        detail::match_state_new_buildings_to_base_records(base.records(), refs(state)),
        (std::map<std::size_t, Value>{{1, *base[0].id()}, {2, *base[1].id()}, {3, *base[2].id()}}));
}

// The ended buildings of a new-state list: every record marked ended, in
// list order, with its position, identifier and local id; a closed version
// of a building that stands is none.
TEST(ended_buildings, lists_the_records_the_new_state_ends) {
    // The list mixes the ways a building can end: an end of object, a closed version with no
    // successor (C) and a deletion status (D). B also has a closed version, but the record after
    // it is current, so B stands. For C the local id has to come out of the gml_id.
    const Value buildings = kal::json::parse(R"([
        {"id": "A", "lokalny_id": "L-1", "koniec_obiekt": "2024-05-01"},
        {"id": "B", "lokalny_id": "L-2", "koniec_wersja_obiekt": "2023-01-01"},
        {"id": "B", "lokalny_id": "L-2", "wersja_id": "2"},
        {"id": "C", "gml_id": "PL.PZGiK.1004.EGiB_L-3_2022-05-10T11-50-34",
         "koniec_wersja_obiekt": "2023-01-01"},
        {"id": " D ", "status": "deleted"},
        "no record",
        {"id": "E"}
    ])");
    std::vector<std::tuple<std::int64_t, std::string, std::string>> got;
    for (const detail::EndedBuilding& building : detail::ended_buildings(buildings)) {
        got.emplace_back(building.idx, building.identifier, building.local_id);
    }
    // Positions refer to the list as given. D has no local id, which comes out as empty text, and
    // its identifier is trimmed.
    EXPECT_EQ(got, (std::vector<std::tuple<std::int64_t, std::string, std::string>>{
                       {0, "A", "L-1"}, {3, "C", "L-3"}, {4, "D", ""}}));
    // A value that is a map and not a list holds no records, so the result is empty.
    EXPECT_TRUE(detail::ended_buildings(Value::map()).empty());
}

} // namespace
