/*
 * Checks the stored index of parcel states that lets a reader do without the component which reads
 * the GML file. The fixture replaces that component's reading function with a counting one, so a
 * test can tell from the counts whether the index or the component answered. Projects are written
 * to a seeded database along with their indexes in one transaction, then read back through
 * ParcelStates and compared with the component's states as JSON text. Further tests cover when no
 * index is written, which SQL writes drop it, and how the index before division can share the one
 * of the new state.
 */
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/sqlite/sqlite.hpp"
#include "common/sys/hash.hpp"
#include "common/value/json.hpp"
#include "dossier_core/dossier_core.hpp"
#include "dossier_core/sources/parcel_state_index.hpp"
#include "dossier_core/tests/project_fixture.hpp"
#include "host/ellipsoid_area/ellipsoid_area.hpp"
#include "host/ledger_timeline_reader/ledger_timeline_reader.hpp"
#include "host/lot_state_history/lot_state_history.hpp"
#include "register_reader/register_reader.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace d = kal::dossier_core::detail;
namespace db = kal::host::database;
namespace lsh = kal::host::lot_state_history;
using kal::Value;

const std::string kSample = std::string(KAL_SAMPLES_DIR) + "/dane-EGiB.gml";

/// The stamp of the hand-written projects: the digest of their file's bytes "abc".
const std::string ABC_SHA256 = kal::hash::sha256_hex("abc");

// Letters such as Ł stay as they are instead of becoming escapes, so the compared texts and the
// failure messages show the bytes themselves. The sample test also stores a text made here in its
// project.
std::string dumps(const Value& value) {
    kal::json::DumpOptions options;
    options.ensure_ascii = false;
    return kal::json::dumps(value, options);
}

/// The states of a hand-written file: an active parcel with every entry,
/// one without "nr" and "pow" whose lists are no lists, one with a numeric
/// area and Polish letters, and the history of two of them.
Value hand_written_states() {
    const Value rows = Value::list({Value::map({{"ofu", "R"}, {"area", "0.1000"}}),
                                    Value::map({{"ofu", "Ł"}, {"area", 0.25}})});
    const Value points = Value::list({Value::list({"1.5", "2"}), Value::list({"3", "4.25"})});
    Value active = Value::map();
    active.set("141201_1.0001.12/1", Value::map({{"nr", " 12/1 "},
                                                 {"id_full", "141201_1.0001.12/1"},
                                                 {"pow", "0,3500"},
                                                 {"klasouzytki", rows},
                                                 {"_points", points},
                                                 {"kw", "KR1P/1/1"},
                                                 {"jrg_nr", "G12"}}));
    // No "nr", no "pow", a text where the rows belong and null points: the fields read off it are
    // has_nr false, pow "?" and no land uses.
    active.set("x", Value::map({{"klasouzytki", "R"}, {"_points", Value()}}));
    active.set(
        "141201_1.0001.13",
        Value::map({{"nr", "13"}, {"id_full", "Żabia.13"}, {"pow", 2}, {"_points", points}}));
    // The history entries leave out "_points" and "id_full", and one has an empty area, so the
    // comparison also covers states with few entries.
    Value historical = Value::map();
    historical.set("141201_1.0001.12", Value::map({{"nr", "12"},
                                                   {"pow", "0.6000"},
                                                   {"klasouzytki", rows},
                                                   {"kw", ""},
                                                   {"jrg_nr", "G1"}}));
    historical.set("141201_1.0001.13", Value::map({{"nr", "13"}, {"pow", ""}}));
    return Value::map({{"active", active}, {"historical", historical}});
}

void expect_same_fields(const d::ActiveStateFields& a, const d::ActiveStateFields& b) {
    EXPECT_EQ(a.position, b.position);
    EXPECT_EQ(a.key, b.key);
    EXPECT_EQ(a.has_nr, b.has_nr) << a.key;
    EXPECT_EQ(a.nr, b.nr) << a.key;
    EXPECT_EQ(a.pow, b.pow) << a.key;
    EXPECT_EQ(a.points, b.points) << a.key;
    EXPECT_EQ(a.land_uses, b.land_uses) << a.key;
    EXPECT_EQ(a.full_id_for_mapping, b.full_id_for_mapping) << a.key;
}

/// Every state read through `read` is the component's `states`, byte for
/// byte in its JSON text, in order.
void expect_states_of(const d::ParcelStates& read, const Value& states) {
    const std::vector<d::ActiveStateFields> fields = read.active_fields("stanach");
    const Value& active = states["active"];
    ASSERT_EQ(fields.size(), active.size());
    const std::vector<std::string> keys = active.keys();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // The expected fields are computed by active_state_fields from the component's own value.
        // Indexed and unindexed reads are both held to this one function, so a field stored at
        // writing time cannot drift from one derived at reading.
        expect_same_fields(fields[i], d::active_state_fields(i, keys[i], active[keys[i]]));
        EXPECT_EQ(dumps(read.active_state(fields[i])), dumps(active[keys[i]])) << keys[i];
        const std::optional<Value> by_key = read.active_state_of(keys[i]);
        ASSERT_TRUE(by_key.has_value()) << keys[i];
        EXPECT_EQ(dumps(*by_key), dumps(active[keys[i]])) << keys[i];
    }
    EXPECT_FALSE(read.active_state_of("141201_1.0001.999").has_value());
    const Value& historical = states["historical"];
    for (const std::string& key : historical.keys()) {
        const std::optional<Value> state = read.historical_state(key);
        ASSERT_TRUE(state.has_value()) << key;
        EXPECT_EQ(dumps(*state), dumps(historical[key])) << key;
    }
    EXPECT_FALSE(read.historical_state("141201_1.0001.999").has_value());
    // With no active states "?" is asked for instead, since front() on an empty vector is
    // undefined.
    EXPECT_FALSE(read.historical_state(keys.empty() ? std::string("?") : keys.front() + " "));
}

// Gives each test a seeded database, a three-byte file beside it and a component whose answer the
// test can change. The file holds no GML; its digest and path are what matter, and the states come
// from the component member.
class parcel_state_index : public ::testing::Test {
protected:
    project_fixture::SeededDatabase database;
    // Built from database.path(), so database must be declared before it: members are initialised
    // in the order of declaration.
    std::filesystem::path file = database.path().string() + ".gml";
    Value states = hand_written_states();
    // Called at each counted read, so a test that assigns another function changes the answer from
    // then on.
    std::function<Value(const std::string&)> component;
    // Counted under the exact path the component receives, so a path passed on with its blanks
    // would show up under another key.
    std::map<std::string, int> reads;

    void SetUp() override {
        std::ofstream(file, std::ios::binary) << "abc";
        component = [this](const std::string&) { return states; };
        auto api = lsh::register_standin();
        api->read_parcel_attribute_states = [this](const std::string& path) {
            ++reads[path];
            return component(path);
        };
    }
    void TearDown() override {
        std::filesystem::remove(file);
        // Registers anew, because the function set in SetUp holds a pointer to this fixture, which
        // is gone after the test.
        lsh::register_standin();
    }

    /// A project whose new-state list (one record stamped `stamp`) is
    /// written with its index and then the index of its file's states, as
    /// project init writes them.
    std::int64_t project(const std::string& stamp = ABC_SHA256) const {
        const std::string stan_nowy = R"([{"nr": "1", "_operat_source_sha256": ")" + stamp + "\"}]";
        // The path is stored with blanks before it and a newline after it, as the tests expect it
        // to be trimmed before the file is read or compared.
        const std::int64_t id = database.add_project(
            Value::map({{"gml_stan_nowy_data", Value(stan_nowy)},
                        {"gml_stan_nowy_path", Value("  " + file.string() + "\n")}}));
        db::DbSession session(database.engine());
        // The states index receives just the connection and the id, so the list, its stamp and the
        // path must be in the database before it runs. The list index comes first, and both are
        // committed together.
        session.connection().exec("BEGIN");
        dc::zapisz_indeks_listy_dzialek(session.connection(), id, "gml_stan_nowy_data",
                                        stan_nowy.size(), kal::json::parse(stan_nowy));
        dc::zapisz_indeks_stanow_dzialek(session.connection(), id);
        session.connection().exec("COMMIT");
        return id;
    }
    std::int64_t rows_of(std::int64_t id) const {
        kal::sqlite::Connection connection(database.path().string(), kal::sqlite::Access::ReadOnly);
        // A count on a table that does not exist would fail at prepare, so the header table is
        // looked up first. Its absence counts as no rows.
        auto exists = connection.prepare(
            "SELECT count(*) FROM sqlite_master WHERE name = 'stan_projektu_stany_zrodlo'");
        if (!exists.step() || exists.column_int(0) == 0) {
            return 0;
        }
        // Adds the state rows and the header row: 3 active, 2 historical and 1 header make 6. The
        // single bind serves both uses of ?1.
        auto rows = connection.prepare(
            "SELECT (SELECT count(*) FROM stan_projektu_stany WHERE projekt_id = ?1) + "
            "(SELECT count(*) FROM stan_projektu_stany_zrodlo WHERE projekt_id = ?1)");
        rows.bind(1, kal::sqlite::Param::of_int(id));
        return rows.step() ? rows.column_int(0) : -1;
    }
    d::ParcelStates read(db::DbSession& session, std::int64_t id,
                         const std::string& sha = ABC_SHA256) const {
        return d::ParcelStates::read(session.connection(), id, sha, Value(" " + file.string()));
    }
};

// The index holds the component's result for the project's file, each state
// as the component gave it and the fields of the active ones as they are
// read off the states; it is read without asking the component again.
TEST_F(parcel_state_index, the_index_gives_the_components_states_without_asking_it) {
    const std::int64_t id = project();
    EXPECT_EQ(reads[file.string()], 1) << "read from the trimmed path";
    EXPECT_EQ(rows_of(id), 6); // three active, two historical, the header
    db::DbSession session(database.engine());
    const d::ParcelStates indexed = read(session, id);
    ASSERT_TRUE(indexed.indexed());
    expect_states_of(indexed, states);
    const std::vector<d::ActiveStateFields> fields = indexed.active_fields("stanach");
    EXPECT_EQ(fields[0].nr, " 12/1 ");
    // The area is kept as a text: "0,3500" with its comma, the number 2 as "2", and "?" where the
    // entry is missing.
    EXPECT_EQ(fields[0].pow, "0,3500");
    EXPECT_EQ(fields[0].points, 2u);
    EXPECT_EQ(fields[0].land_uses, 2u);
    EXPECT_FALSE(fields[1].has_nr);
    EXPECT_EQ(fields[1].pow, "?");
    EXPECT_EQ(fields[1].land_uses, 0u) << "a text is no list of rows";
    EXPECT_EQ(fields[2].pow, "2");
    EXPECT_EQ(fields[2].full_id_for_mapping, "Żabia.13");
    indexed.require_historical("stanach");
    EXPECT_EQ(reads[file.string()], 1);

    // Without the index the same, from the component.
    const d::ParcelStates bare = read(session, id, ABC_SHA256 + "0");
    // One more character makes the digest another one, so the reader falls back to the component,
    // and the count goes from 1 to 2.
    ASSERT_FALSE(bare.indexed());
    EXPECT_EQ(reads[file.string()], 2);
    expect_states_of(bare, states);
}

// The index is read only for the digest the caller checked and the path it
// was made from; else the component is asked.
TEST_F(parcel_state_index, the_index_is_read_only_for_its_file) {
    const std::int64_t id = project();
    db::DbSession session(database.engine());
    EXPECT_TRUE(read(session, id).indexed());
    EXPECT_FALSE(read(session, id, ABC_SHA256 + "0").indexed());
    EXPECT_FALSE(read(session, id, "").indexed());
    EXPECT_FALSE(read(session, id + 1).indexed());
    EXPECT_FALSE(
        d::ParcelStates::read(session.connection(), id, ABC_SHA256, Value(file.string() + ".inny"))
            .indexed());
    // The test creates no such file, but the component here answers for any path; the count shows
    // it was asked with the caller's path.
    EXPECT_EQ(reads[file.string() + ".inny"], 1);
}

// No index is written when the component fails or gives no maps of states,
// or when the new-state list has no stamp; the component then tells of its
// fault to the reader, as it did before.
TEST_F(parcel_state_index, no_index_is_written_for_states_the_component_cannot_give) {
    struct Case {
        const char* what;
        std::function<Value(const std::string&)> answer;
        std::string stamp;
    };
    // Four ways to get no index: the component throws, gives no "historical", gives a list where a
    // map is due, or answers well while the list's stamp is empty.
    const Case cases[] = {
        {"a failure",
         [](const std::string&) -> Value { throw kal::ValueError("Nie można odczytać pliku."); },
         ABC_SHA256},
        {"no history",
         [](const std::string&) {
             return Value::map({{"active", Value::map()}});
         },
         ABC_SHA256},
        {"a list of states",
         [](const std::string&) {
             return Value::map({{"active", Value::list()}, {"historical", Value::map()}});
         },
         ABC_SHA256},
        {"no stamp", [this](const std::string&) { return states; }, ""},
    };
    for (const Case& c : cases) {
        // project() has to return normally even when the component throws: the failure stays
        // inside the writing of the index, and the COMMIT after it still runs. A lone header would
        // count as well, so 0 means that neither states nor header were left.
        component = c.answer;
        const std::int64_t id = project(c.stamp);
        EXPECT_EQ(rows_of(id), 0) << c.what;
    }
    // The failure reaches the reader that asks the component.
    component = cases[0].answer;
    const std::int64_t id = project();
    db::DbSession session(database.engine());
    EXPECT_THROW(read(session, id), kal::ValueError);
}

TEST_F(parcel_state_index, every_write_of_the_new_state_path_or_list_or_the_project_row_drops_it) {
    struct Case {
        const char* statement;
        bool kept;
    };
    // The first two set a column to its own value. The index goes all the same, so it is the write
    // that counts and not a change of content. The last one writes other columns, the path before
    // division among them, and keeps all 6 rows.
    const Case cases[] = {
        {"UPDATE projekty SET gml_stan_nowy_path = gml_stan_nowy_path WHERE id = ?", false},
        {"UPDATE projekty SET gml_stan_nowy_data = gml_stan_nowy_data WHERE id = ?", false},
        {"DELETE FROM projekty WHERE id = ?", false},
        {"UPDATE projekty SET nazwa_pracy = 'Podział', gml_cache_json = '[]', "
         "gml_przed_podzialem_path = 'a.gml', gml_kontury_uzytkow_json = '[]' WHERE id = ?",
         true},
    };
    for (const Case& c : cases) {
        const std::int64_t id = project();
        ASSERT_EQ(rows_of(id), 6) << c.statement;
        {
            db::DbSession session(database.engine());
            auto update = session.connection().prepare(c.statement);
            update.bind(1, kal::sqlite::Param::of_int(id));
            update.step();
        }
        EXPECT_EQ(rows_of(id), c.kept ? 6 : 0) << c.statement;
    }
    // A new project row never finds an index left under its id.
    const std::int64_t id = project();
    {
        db::DbSession session(database.engine());
        // Clears the headers, then plants one for the id the next project will get, as if an
        // earlier project had left it.
        session.connection().exec("DELETE FROM stan_projektu_stany_zrodlo");
        session.connection().exec("INSERT INTO stan_projektu_stany_zrodlo VALUES (" +
                                  std::to_string(id + 1) + ", 'x', 'y', 0, 0)");
    }
    const std::int64_t next = database.add_project(Value::map({{"nazwa_pracy", "Nowy"}}));
    ASSERT_EQ(next, id + 1);
    EXPECT_EQ(rows_of(next), 0);
}

// The states of the file before division get their own index, read only for
// that file's path and digest; a file before division that is the new-state
// file (the same path and digest) is not read again: its index names the
// new-state index, and is read only while that one names the same file.
TEST_F(parcel_state_index,
       the_states_before_division_have_their_own_index_or_share_the_new_states) {
    // Both files hold the same bytes and so have the same digest; the path alone tells them apart.
    const std::filesystem::path other = file.string() + ".przed";
    std::ofstream(other, std::ios::binary) << "abc";
    const auto before_division_project = [this](const std::string& pre_path) {
        const std::string list = R"([{"nr": "1", "_operat_source_sha256": ")" + ABC_SHA256 + "\"}]";
        const std::int64_t id =
            database.add_project(Value::map({{"gml_stan_nowy_data", Value(list)},
                                             {"gml_stan_nowy_path", Value(file.string())},
                                             {"gml_przed_podzialem_data", Value(list)},
                                             {"gml_przed_podzialem_path", Value(pre_path + " ")}}));
        db::DbSession session(database.engine());
        session.connection().exec("BEGIN");
        for (const char* column : {"gml_stan_nowy_data", "gml_przed_podzialem_data"}) {
            dc::zapisz_indeks_listy_dzialek(session.connection(), id, column, list.size(),
                                            kal::json::parse(list));
        }
        // The new state's index is written first, since a file before division that is the same
        // file gets no state rows of its own and refers to that index.
        dc::zapisz_indeks_stanow_dzialek(session.connection(), id);
        dc::zapisz_indeks_stanow_przed_podzialem(session.connection(), id);
        session.connection().exec("COMMIT");
        return id;
    };
    // Gives the number of state rows and the wspolny flag: 0 for states of its own, 1 for shared
    // ones. A missing header makes the subquery null, told as -1.
    const auto before_rows = [this](std::int64_t id) {
        kal::sqlite::Connection connection(database.path().string(), kal::sqlite::Access::ReadOnly);
        auto rows = connection.prepare(
            "SELECT (SELECT count(*) FROM stan_projektu_stany_przed WHERE projekt_id = ?1), "
            "(SELECT wspolny FROM stan_projektu_stany_przed_zrodlo WHERE projekt_id = ?1)");
        rows.bind(1, kal::sqlite::Param::of_int(id));
        EXPECT_TRUE(rows.step());
        return std::make_pair(rows.column_int(0),
                              rows.column_type(1) == kal::sqlite::ColumnType::Null
                                  ? std::int64_t{-1}
                                  : rows.column_int(1));
    };
    const auto before = [this](db::DbSession& session, std::int64_t id, const std::string& path,
                               const std::string& sha = ABC_SHA256) {
        return d::ParcelStates::read_before_division(session.connection(), id, sha, Value(path));
    };

    // A file of its own: its states in its own index, read by key.
    const std::int64_t own = before_division_project(other.string());
    EXPECT_EQ(reads[other.string()], 1);
    EXPECT_EQ(reads[file.string()], 1);
    EXPECT_EQ(before_rows(own), std::make_pair(std::int64_t{5}, std::int64_t{0}));
    {
        db::DbSession session(database.engine());
        const d::ParcelStates indexed = before(session, own, other.string());
        ASSERT_TRUE(indexed.indexed());
        expect_states_of(indexed, states);
        EXPECT_EQ(reads[other.string()], 1);
        EXPECT_FALSE(before(session, own, other.string(), ABC_SHA256 + "0").indexed());
        EXPECT_FALSE(before(session, own, file.string()).indexed());
        EXPECT_FALSE(before(session, own + 1, other.string()).indexed());
    }

    // The new-state file again: one read, the new-state index serves.
    reads.clear();
    // Two indexes are written but the file is read once. The counts were cleared just before, as
    // the first project had already read this file.
    const std::int64_t shared = before_division_project(file.string());
    EXPECT_EQ(reads[file.string()], 1);
    EXPECT_EQ(before_rows(shared), std::make_pair(std::int64_t{0}, std::int64_t{1}));
    {
        db::DbSession session(database.engine());
        const d::ParcelStates indexed = before(session, shared, file.string());
        ASSERT_TRUE(indexed.indexed());
        expect_states_of(indexed, states);
        EXPECT_EQ(reads[file.string()], 1);
        EXPECT_FALSE(before(session, shared, file.string(), ABC_SHA256 + "0").indexed());
    }

    // Writes of the path or list before division drop its index alone; a
    // write of the new state's leaves the shared one naming nothing.
    struct Case {
        // own and shared are the expected results of before_rows after the statement; own_read and
        // shared_read tell whether the index can still be read. {0, -1} means that both the state
        // rows and the header are gone.
        const char* statement;
        std::pair<std::int64_t, std::int64_t> own, shared;
        bool own_read, shared_read;
    };
    // In the third case the shared header stays at {0, 1} while its reads go to the component,
    // because the new-state index it names was dropped. The project with its own five rows is not
    // touched.
    const Case cases[] = {
        {"UPDATE projekty SET gml_przed_podzialem_path = gml_przed_podzialem_path WHERE id = ?",
         {0, -1},
         {0, -1},
         false,
         false},
        {"UPDATE projekty SET gml_przed_podzialem_data = gml_przed_podzialem_data WHERE id = ?",
         {0, -1},
         {0, -1},
         false,
         false},
        {"UPDATE projekty SET gml_stan_nowy_data = gml_stan_nowy_data WHERE id = ?",
         {5, 0},
         {0, 1},
         true,
         false},
        {"UPDATE projekty SET gml_cache_json = '[]' WHERE id = ?", {5, 0}, {0, 1}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        // New projects for each statement, since an earlier one may have dropped their index. One
        // has a file of its own, the other shares the new-state file.
        const std::int64_t ids[] = {before_division_project(other.string()),
                                    before_division_project(file.string())};
        for (const std::int64_t id : ids) {
            db::DbSession session(database.engine());
            auto update = session.connection().prepare(c.statement);
            update.bind(1, kal::sqlite::Param::of_int(id));
            update.step();
        }
        EXPECT_EQ(before_rows(ids[0]), c.own);
        EXPECT_EQ(before_rows(ids[1]), c.shared);
        db::DbSession session(database.engine());
        EXPECT_EQ(before(session, ids[0], other.string()).indexed(), c.own_read);
        EXPECT_EQ(before(session, ids[1], file.string()).indexed(), c.shared_read);
    }
    // TearDown removes just the first file.
    std::filesystem::remove(other);
}

// On the sample the index holds every state the component reads from the
// file, byte for byte.
TEST_F(parcel_state_index, on_the_sample_the_index_holds_what_the_component_reads) {
    // Registers the component again in place of the function from SetUp, so from here on the
    // sample file is read and reads no longer counts.
    lsh::register_standin();
    kal::host::ledger_timeline_reader::register_standin();
    kal::host::ellipsoid_area::register_standin();
    kal::register_reader::reset_module_for_tests();
    Value read_states;
    {
        kal::console::ConsoleMute mute;
        read_states = lsh::read_parcel_attribute_states(kSample);
    }
    // Stops the test when the sample gave few states, since comparing empty maps would pass
    // without proving much.
    ASSERT_GT(read_states["active"].size(), 10u);
    // The stamp is made from the sample file itself and must equal the digest passed to read
    // below, or the index would not be used.
    const Value stamped =
        dc::oznacz_dane_gml_zrodlem(Value::list({Value::map({{"nr", "1"}})}), Value(kSample));
    const std::string stan_nowy = dumps(stamped);
    const std::int64_t id = database.add_project(Value::map(
        {{"gml_stan_nowy_data", Value(stan_nowy)}, {"gml_stan_nowy_path", Value(kSample)}}));
    {
        db::DbSession session(database.engine());
        session.connection().exec("BEGIN");
        dc::zapisz_indeks_listy_dzialek(session.connection(), id, "gml_stan_nowy_data",
                                        stan_nowy.size(), stamped);
        kal::console::ConsoleMute mute;
        dc::zapisz_indeks_stanow_dzialek(session.connection(), id);
        session.connection().exec("COMMIT");
    }
    db::DbSession session(database.engine());
    const d::ParcelStates indexed = d::ParcelStates::read(
        session.connection(), id, kal::hash::sha256_file_hex(kSample), Value(kSample));
    ASSERT_TRUE(indexed.indexed());
    expect_states_of(indexed, read_states);
}

} // namespace
