/*
 * Checks how a project's old and new parcels are sorted into land change groups, and two helpers
 * that read and print areas. Each fixture test sets the parcel states a fake reader returns,
 * stores a project whose source stamps match two small files on disk, and runs
 * `land_change_groups` in a new database session. The groups, the failure text, the console lines
 * and the number of reads per file are then compared. States must be assigned before the run,
 * because the reader looks them up only when it is called. The later tests repeat runs with an
 * index of the states written to the database, expecting the same outcome with fewer file reads.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sqlite/sqlite.hpp"
#include "common/sys/hash.hpp"
#include "common/text/text.hpp"
#include "common/value/json.hpp"
#include "dossier_core/change_lists/detail/internal.hpp"
#include "dossier_core/dossier_core.hpp"
#include "dossier_core/tests/project_fixture.hpp"
#include "host/landuse_areas/landuse_areas.hpp"
#include "host/lot_state_history/lot_state_history.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace db = kal::host::database;
namespace lsh = kal::host::lot_state_history;
using kal::Value;

/// SHA-256 of the three bytes "abc".
constexpr const char* ABC_SHA256 =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
// Joined with "." to a parcel number, this gives a full identifier: "2/1" becomes
// "141201_1.0001.2/1". Both `state` and `subject` build identifiers this way, so an old state and
// its subject row match by default. Tests that need another precinct write the identifier out.
constexpr const char* PREFIX = "141201_1.0001";

// The rows differ in nothing but area, and the area stays text, so a test can pass "0,1210" beside
// "0.1210" and later check that the spelling was kept.
Value rows(const std::vector<std::string>& areas) {
    Value out = Value::list();
    for (const std::string& area : areas) {
        out.push_back(Value::map({{"ofu", "R"}, {"ozu", "R"}, {"ozk", "IV"}, {"area", area}}));
    }
    return out;
}

/// A parcel state as the state reader gives it.
Value state(const std::string& nr, const std::string& pow = "0.1000",
            const Value& ku = rows({"0.1000"}), const std::string& kw = "",
            const std::string& jrg = "") {
    // The empty defaults for `kw` and `jrg` matter: an old state without these numbers takes them
    // from the subject parcel's row, so a test that names neither here is checking that fallback.
    return Value::map({{"nr", nr},
                       {"id_full", std::string(PREFIX) + "." + nr},
                       {"pow", pow},
                       {"klasouzytki", ku},
                       {"_points", Value::list()},
                       {"kw", kw},
                       {"jrg_nr", jrg}});
}

// Builds the reader's result as two maps keyed by full identifier. Parcels with the same number in
// two precincts stay apart, while two states with the same identifier in one list would leave just
// the later one. The order of the list matters too, since some tests check the order of the new
// parcels.
Value states_of(const std::vector<Value>& active, const std::vector<Value>& historical = {}) {
    Value a = Value::map();
    for (const Value& s : active) {
        // A state with no `id_full` key is filed under its number. One whose `id_full` is the
        // empty text has the key, so it is filed under "", and a list can hold just one such
        // state.
        a.set((s.find("id_full") != nullptr ? s["id_full"] : s["nr"]).as_str(), s);
    }
    Value h = Value::map();
    for (const Value& s : historical) {
        // No fallback to the number here, so a historical state needs its `id_full`.
        h.set(s["id_full"].as_str(), s);
    }
    return Value::map({{"active", a}, {"historical", h}});
}

// A row of the project's parcel list. The flag is set to true because a parcel without it does not
// count as a subject: the first failure case relies on that.
Value subject(const std::string& nr, const std::string& kw = "", const std::string& jrg = "") {
    return Value::map({{"numer_dzialki", nr},
                       {"identyfikator_pelny", std::string(PREFIX) + "." + nr},
                       {"czy_przedmiotowa", true},
                       {"numer_kw", kw},
                       {"jrg_nr", jrg}});
}

/// A seeded project whose two GML files the fake state reader answers for.
class land_change_groups : public ::testing::Test {
protected:
    // Must stay declared before `folder`, whose initializer asks it for the path; members are
    // initialized in the order of declaration.
    project_fixture::SeededDatabase database;
    std::filesystem::path folder = database.path().string() + ".d";
    std::string post_path;
    std::string pre_path;
    // What the fake reader returns for the two files. A test may assign these again between runs,
    // and the next read gives the new value.
    Value post = states_of({});
    Value pre = states_of({});
    // Reads per path, counted by the fake reader. Looking a path up with `[]` adds it with 0, so
    // `reads[path]` is 0 for a file nobody read, while `count` tells whether the path was ever
    // entered.
    std::map<std::string, int> reads;
    // Held for the whole test. Tests that check console lines open a second capture just before
    // the run, so they see that run's lines alone.
    kal::console::ConsoleCapture quiet;

    void SetUp() override {
        // Clears what an interrupted run may have left under the same name.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // Both files hold the bytes "abc", so one digest, `ABC_SHA256`, stamps both sources. The
        // content is not parsed by the fake reader, which goes by path.
        post_path = write("po.gml", "abc");
        pre_path = write("przed.gml", "abc");
        auto api = lsh::register_standin();
        // Captures `this` and not the states, so the reader follows later assignments to `post`
        // and `pre`.
        api->read_parcel_attribute_states = [this](const std::string& path) {
            ++reads[path];
            // The path decides, and any path but `post_path` gets `pre`. A project that names the
            // new-state file as its file before division therefore gets `post` for both.
            return path == post_path ? post : pre;
        };
    }
    void TearDown() override {
        std::filesystem::remove_all(folder);
        lsh::register_standin();
    }

    std::string write(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path path = folder / name;
        // Binary mode keeps the bytes as given on every platform, which the digest depends on. The
        // stream is a temporary, so it is flushed and closed at the end of this statement, before
        // the path is handed out.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    /// A project with both sources stamped; `extra` adds or replaces fields.
    std::int64_t project(const std::vector<Value>& dzialki, const Value& extra = Value::map()) {
        // One record is enough to carry the source digest. The same text serves both data fields
        // because both files start with the same bytes.
        const std::string data = kal::json::dumps(
            Value::list({Value::map({{"nr", "1"}, {"_operat_source_sha256", ABC_SHA256}})}));
        Value fields = Value::map({{"gml_stan_nowy_path", post_path},
                                   {"gml_stan_nowy_data", data},
                                   {"gml_przed_podzialem_path", pre_path},
                                   {"gml_przed_podzialem_data", data}});
        Value list = Value::list();
        for (const Value& d : dzialki) {
            list.push_back(d);
        }
        fields.set("dzialki", list);
        // Runs last so that `extra` wins over the defaults above, including a null that takes a
        // source away or a data list with records of its own.
        for (const std::string& key : extra.keys()) {
            fields.set(key, extra[key]);
        }
        return database.add_project(fields);
    }

    /// Writes the index of the new-state list and of its file's states, as
    /// project init writes them; with `before_division` also those of the
    /// list before division and of its file.
    void index_states(std::int64_t id, bool before_division = false) const {
        db::DbSession session(database.engine());
        // The same list that `project` stores by default. Its text length is passed on with it, so
        // this helper describes the stored column only while a test leaves `gml_stan_nowy_data`
        // and its counterpart before division at their defaults.
        const Value stan_nowy =
            Value::list({Value::map({{"nr", "1"}, {"_operat_source_sha256", ABC_SHA256}})});
        // One transaction for all the index writes, so a reader finds either none of them or the
        // complete set. For each source the list's index is written first and the states' index
        // after it.
        session.connection().exec("BEGIN");
        dc::zapisz_indeks_listy_dzialek(session.connection(), id, "gml_stan_nowy_data",
                                        kal::json::dumps(stan_nowy).size(), stan_nowy);
        dc::zapisz_indeks_stanow_dzialek(session.connection(), id);
        if (before_division) {
            dc::zapisz_indeks_listy_dzialek(session.connection(), id, "gml_przed_podzialem_data",
                                            kal::json::dumps(stan_nowy).size(), stan_nowy);
            dc::zapisz_indeks_stanow_przed_podzialem(session.connection(), id);
        }
        session.connection().exec("COMMIT");
    }

    std::vector<dc::detail::LandChangeGroup> groups(std::int64_t id) {
        // A new session for each call, so a run sees what earlier steps of the test committed,
        // such as an index or an update.
        db::DbSession session(database.engine());
        return dc::detail::land_change_groups(session, Value(id));
    }

    // Turns a refused run into its message. Other exception types pass through and fail the test.
    std::string failure(std::int64_t id) {
        try {
            groups(id);
        } catch (const kal::ValueError& e) {
            return e.what();
        }
        // Not a message any case expects, so a run that wrongly succeeds shows up as a readable
        // mismatch.
        return "(no ValueError)";
    }
};

// Keeps the order of the parcels, so comparing the result checks their order as well as which ones
// are there.
std::vector<std::string> numbers(const std::vector<Value>& parcels) {
    std::vector<std::string> out;
    for (const Value& p : parcels) {
        out.push_back(p["nr"].as_str());
    }
    return out;
}

using Numbers = std::vector<std::string>;

// Without a mapping, the cache decides what is new: 1 is in it and drops out, leaving 2/1, 2/2 and
// 3. The part before "/" leads 2/1 and 2/2 back to subject 2, which gets a labelled group. 3 has
// no such parent, so it joins the undivided 1 in the general group, whose label is empty and which
// comes last.
TEST_F(land_change_groups, the_cache_leaves_out_base_parcels_and_a_division_gets_its_own_group) {
    post = states_of({state("1"), state("2/1"), state("2/2"), state("3")},
                     {state("1"), state("2", "0.2000")});
    const auto id = project({subject("1", "KW/1", "7"), subject("2", "KW/2", "8")},
                            Value::map({{"gml_cache_json", R"([{"nr": "1"}, {"nr": "2"}])"}}));
    const auto grupy = groups(id);
    ASSERT_EQ(grupy.size(), 2U);
    EXPECT_EQ(grupy[0].label, "dzialka 2");
    EXPECT_EQ(numbers(grupy[0].stare), Numbers{"2"});
    EXPECT_EQ(numbers(grupy[0].nastepcy), (Numbers{"2/1", "2/2"}));
    // The historical state of 2 has neither number, so both come from the subject row.
    EXPECT_EQ(grupy[0].nr_kw, Value("KW/2"));
    EXPECT_EQ(grupy[0].jrg, Value("8"));
    EXPECT_EQ(grupy[0].stare[0]["pow"], Value("0.2000"));
    EXPECT_EQ(grupy[0].stare[0]["id_pelny"], Value("141201_1.0001.2"));
    EXPECT_EQ(grupy[1].label, "");
    EXPECT_EQ(numbers(grupy[1].stare), Numbers{"1"});
    EXPECT_EQ(numbers(grupy[1].nastepcy), Numbers{"3"});
    // The history of the new state sufficed: the GML before division was not read.
    EXPECT_EQ(reads.count(pre_path), 0U);
}

// 20 is named by the entries of both 14 and 15, so it belongs to neither alone and no labelled
// group is made. The group's own register numbers are those of its first old parcel, here 14,
// whose state supplies them although its subject row is empty.
TEST_F(land_change_groups, a_merge_makes_one_general_group_of_all_its_old_parcels) {
    post =
        states_of({state("20", "0.3000", rows({"0.2000", "0.1000"}))},
                  {state("14", "0.1000", rows({"0.1000"}), "KW/14", "J14"), state("15", "0.2000")});
    const auto grupy = groups(
        project({subject("14"), subject("15", "KW/15", "J15")},
                Value::map({{"mapowanie_dzialek_json", R"({"14": ["20"], "15": ["20"]})"}})));
    ASSERT_EQ(grupy.size(), 1U);
    EXPECT_EQ(grupy[0].label, "");
    EXPECT_EQ(numbers(grupy[0].stare), (Numbers{"14", "15"}));
    EXPECT_EQ(numbers(grupy[0].nastepcy), Numbers{"20"});
    EXPECT_EQ(grupy[0].nr_kw, Value("KW/14"));
    EXPECT_EQ(grupy[0].jrg, Value("J14"));
    // Each old parcel keeps its own number beside the group's: the state of 15 has none, so the
    // row's "KW/15" is used.
    EXPECT_EQ(grupy[0].stare[1]["nr_kw"], Value("KW/15"));
    EXPECT_EQ(grupy[0].nastepcy[0]["klasouzytki"].size(), 2U);
    EXPECT_EQ(grupy[0].nastepcy[0]["id_full"], Value("141201_1.0001.20"));
}

TEST_F(land_change_groups, the_mapping_chooses_the_new_parcels_and_a_single_text_is_one_number) {
    post = states_of(
        {state("5/1"), state("5/2"), state("5/3"), state("6"), state("12/3"), state("12")},
        {state("5"), state("12")});
    struct Case {
        const char* mapping;
        Numbers subjects;
        // One list per expected group, so its length is also the expected number of groups.
        std::vector<Numbers> successors;
    };
    const Case cases[] = {
        {R"({"5": ["5/1", "5/2"]})", {"5"}, {{"5/1", "5/2"}}},
        // A single text names one number, never its characters.
        {R"({"12": "12/3"})", {"12"}, {{"12/3"}}},
        {R"({"12": "12"})", {"12"}, {{"12"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mapping);
        std::vector<Value> dzialki;
        for (const std::string& nr : c.subjects) {
            dzialki.push_back(subject(nr));
        }
        // The cache would rule the new parcels out; with a mapping it plays no part.
        const auto id = project(
            dzialki, Value::map({{"mapowanie_dzialek_json", c.mapping},
                                 {"gml_cache_json", R"([{"nr": "5/1"}, {"nr": "12/3"}])"}}));
        const auto grupy = groups(id);
        ASSERT_EQ(grupy.size(), c.successors.size());
        // The size assertion before this loop stops the test on a mismatch, which keeps the index
        // within both lists.
        for (std::size_t i = 0; i < grupy.size(); ++i) {
            EXPECT_EQ(numbers(grupy[i].nastepcy), c.successors[i]);
        }
    }
}

// Parcel 811 in two precincts, the mapping keyed by full identifiers: the
// subject parcel finds its own entry, and a listed full identifier chooses
// that precinct's record only.
TEST_F(land_change_groups, a_mapping_by_full_identifiers_chooses_the_precincts_own_parcels) {
    // Same number, other precinct. The differing area, 0.5000 against 0.1000, shows which of the
    // two records was taken even where the numbers are equal.
    Value other = state("811", "0.5000");
    other.set("id_full", Value("141201_1.0002.811"));
    post = states_of({state("811", "0.1000"), other, state("811/1")}, {state("811")});
    struct Case {
        const char* mapping;
        Numbers successors;
        const char* first_id;
    };
    const Case cases[] = {
        {R"({"141201_1.0001.811": ["811/1"], "141201_1.0002.811": ["141201_1.0002.811"]})",
         {"811/1"},
         "141201_1.0001.811/1"},
        {R"({"141201_1.0001.811": ["141201_1.0001.811"], "141201_1.0002.811": ["811/1"]})",
         {"811"},
         "141201_1.0001.811"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mapping);
        const auto grupy =
            groups(project({subject("811")}, Value::map({{"mapowanie_dzialek_json", c.mapping}})));
        ASSERT_EQ(grupy.size(), 1U);
        // In the second case two active states have the number 811. A single "811" here means that
        // the full identifier picked one record and the shared number did not pull in the other.
        EXPECT_EQ(numbers(grupy[0].nastepcy), c.successors);
        EXPECT_EQ(grupy[0].nastepcy[0]["id_full"], Value(c.first_id));
        EXPECT_EQ(grupy[0].nastepcy[0]["pow"], Value("0.1000"));
    }
}

// With a mapping the groups follow its entries, not the part of a number
// before "/": 809/1 divided into 809/3 and 809/4 has no parent "809".
TEST_F(land_change_groups, with_a_mapping_each_division_groups_the_parcels_its_entry_names) {
    // An expected group. The cases below bear out how parcels are placed: a successor named by one
    // entry stays with that subject, and a successor named by several goes to the general group. A
    // subject whose entry is just its own number counts as staying whole, and goes there too. An
    // entry that renames the parcel, such as 7 to 15, still makes a labelled group.
    struct Group {
        std::string label;
        Numbers stare;
        Numbers nastepcy;
    };
    struct Case {
        const char* note;
        Numbers subjects;
        const char* mapping;
        std::vector<Group> groups;
    };
    // The fourth case traced: 20 is named by 14 and 15, so it leaves both entries. 14 then has
    // nothing of its own and falls to the general group, 15 keeps 21 in a labelled group, and 16
    // stays whole. The general group lists 14 and 16 as old, and as new first the parcel that
    // stayed, 16, then the shared 20.
    const std::vector<Case> cases = {
        {"a parcel whose number has a slash, beside parcels that stay",
         {"809/1", "810/3", "811"},
         R"({"809/1": ["809/3", "809/4"], "810/3": ["810/3"], "811": ["811"]})",
         {{"dzialka 809/1", {"809/1"}, {"809/3", "809/4"}},
          {"", {"810/3", "811"}, {"810/3", "811"}}}},
        {"the order of the subject parcels and of each entry; a parcel renumbered",
         {"9", "7", "10"},
         R"({"10": ["10/1", "10/2"], "9": ["9/2", "9/1"], "7": ["15"]})",
         {{"dzialka 9", {"9"}, {"9/2", "9/1"}},
          {"dzialka 7", {"7"}, {"15"}},
          {"dzialka 10", {"10"}, {"10/1", "10/2"}}}},
        {"a successor of two subject parcels goes to the general group",
         {"811", "812", "809/1"},
         R"({"811": ["811"], "812": ["811", "812"], "809/1": ["809/3", "811"]})",
         {{"dzialka 812", {"812"}, {"812"}},
          {"dzialka 809/1", {"809/1"}, {"809/3"}},
          {"", {"811"}, {"811"}}}},
        {"an entry whose every successor is shared makes no group",
         {"14", "15", "16"},
         R"({"14": ["20"], "15": ["20", "21"], "16": ["16"]})",
         {{"dzialka 15", {"15"}, {"21"}}, {"", {"14", "16"}, {"16", "20"}}}},
        {"every subject divided: the general group lists them all",
         {"1", "2"},
         R"({"1": ["1/1", "3"], "2": ["3", "2/1"]})",
         {{"dzialka 1", {"1"}, {"1/1"}}, {"dzialka 2", {"2"}, {"2/1"}}, {"", {"1", "2"}, {"3"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        std::vector<Value> active;
        std::vector<Value> historical;
        std::vector<Value> dzialki;
        for (const std::string& nr : c.subjects) {
            dzialki.push_back(subject(nr));
            // Every subject gets a historical state, so the file before division is not needed and
            // the outcome rests on the mapping.
            historical.push_back(state(nr));
        }
        // One pool for all the cases, wider than any one mapping. Parcels that no entry names,
        // such as 15 and 20 in the first case, must not turn up in a group.
        for (const char* nr : {"809/3", "809/4", "810/3", "811", "812", "1/1", "2/1", "3", "9/1",
                               "9/2", "10/1", "10/2", "15", "16", "20", "21"}) {
            active.push_back(state(nr));
        }
        post = states_of(active, historical);
        const auto grupy =
            groups(project(dzialki, Value::map({{"mapowanie_dzialek_json", c.mapping}})));
        ASSERT_EQ(grupy.size(), c.groups.size());
        for (std::size_t i = 0; i < grupy.size(); ++i) {
            EXPECT_EQ(grupy[i].label, c.groups[i].label) << i;
            EXPECT_EQ(numbers(grupy[i].stare), c.groups[i].stare) << i;
            EXPECT_EQ(numbers(grupy[i].nastepcy), c.groups[i].nastepcy) << i;
        }
    }
}

TEST_F(land_change_groups, a_shared_successor_is_named_on_the_console_with_its_subject_parcels) {
    post = states_of({state("811"), state("812")}, {state("811"), state("812")});
    // Opened after the setup, so the text searched below holds just what this run prints.
    kal::console::ConsoleCapture console;
    groups(project(
        {subject("811"), subject("812")},
        Value::map({{"mapowanie_dzialek_json", R"({"811": ["811"], "812": ["811", "812"]})"}})));
    EXPECT_NE(console.text().find("[WYKAZ v5] Działka 811 powstaje z kilku działek przedmiotowych "
                                  "(811, 812): trafia do grupy ogólnej\n"),
              std::string::npos)
        << console.text();
    // 812 is named by one entry only, so no such line may appear for it.
    EXPECT_EQ(console.text().find("Działka 812 powstaje"), std::string::npos);
}

// The rows go to the workbook as the register gives them; a sum at odds with
// the area, within half a step of the area's decimals, is told.
TEST_F(land_change_groups, land_use_rows_at_odds_with_the_area_are_told_for_old_and_new_parcels) {
    kal::host::landuse_areas::register_standin();
    const std::string warning = "[OPERAT] UWAGA: dzialka ";
    struct Case {
        const char* note;
        std::string pow;
        Value ku;
        std::string sum_and_area; // empty: no warning
        // The area accuracy code of both parcels in the project's stored
        // register records (the states read carry none); empty: none.
        std::string kod = "";
    };
    // The step comes from the accuracy code when there is one, otherwise from the number of
    // decimals written. For 0.2420 it is 0.0001, so 0.24205 is still within half a step and
    // 0.24206 is not. For "0,24" it is 0.01, so 0.245 passes and 0.2451 does not. Code 1 makes
    // 0.12 as strict as four decimals, and code 2 lets 0.1200 differ by 0.003. The message prints
    // four decimals, hence 0.2421 for 0.24206.
    const std::vector<Case> cases = {
        {"one row of a hectare", "0.2420", rows({"1.0000"}),
         "1.0000 ha rozni sie od pola ewidencyjnego 0.2420"},
        {"rows that add up", "0.2420", rows({"0,1210", "0.1210"}), ""},
        {"half a step off still agrees", "0.2420", rows({"0.24205"}), ""},
        {"more than half a step off", "0.2420", rows({"0.24206"}),
         "0.2421 ha rozni sie od pola ewidencyjnego 0.2420"},
        {"two decimals: a step of 0.01", "0,24", rows({"0.245"}), ""},
        {"two decimals, beyond half the step", "0,24", rows({"0.2451"}),
         "0.2451 ha rozni sie od pola ewidencyjnego 0.2400"},
        {"two decimals of code 1: a step of 0.0001", "0.12", rows({"0.123"}),
         "0.1230 ha rozni sie od pola ewidencyjnego 0.1200", "1"},
        {"two decimals of code 1, half a step off", "0.12", rows({"0.12005"}), "", "1"},
        {"four decimals of code 2: a step of 0.01", "0.1200", rows({"0.123"}), "", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        // The old and the new parcel have the same area and rows, so each case tests both checks
        // at once and gives either two warnings or none.
        post = states_of({state("809/3", c.pow, c.ku)}, {state("809/1", c.pow, c.ku)});
        Value extra = Value::map({{"mapowanie_dzialek_json", R"({"809/1": ["809/3"]})"}});
        // The accuracy code is found in the stored records and not in the states: the new parcel's
        // in the new-state list, the old parcel's in the cache.
        if (!c.kod.empty()) {
            const auto record = [&c](const std::string& nr) {
                // The digest is repeated in the record because this list replaces the default one,
                // which was what carried the source stamp.
                return Value::map({{"nr", nr},
                                   {"id_full", std::string(PREFIX) + "." + nr},
                                   {"dokladnosc_reprezentacji_pola", c.kod},
                                   {"_operat_source_sha256", ABC_SHA256}});
            };
            extra.set("gml_stan_nowy_data",
                      Value(kal::json::dumps(Value::list({record("809/3")}))));
            extra.set("gml_cache_json", Value(kal::json::dumps(Value::list({record("809/1")}))));
        }
        kal::console::ConsoleCapture console;
        const auto grupy = groups(project({subject("809/1")}, extra));
        ASSERT_EQ(grupy.size(), 1U);
        // Written as the register gives them.
        EXPECT_EQ(grupy[0].stare[0]["ku"], c.ku);
        std::vector<std::string> told;
        for (const std::string& line : kal::text::py_splitlines(console.text())) {
            // Keeps just the lines that begin with the warning, so other console output does not
            // affect the comparison.
            if (line.rfind(warning, 0) == 0) {
                told.push_back(line);
            }
        }
        // The order counts: the old parcel is told before the new one.
        const std::vector<std::string> expected =
            c.sum_and_area.empty()
                ? std::vector<std::string>{}
                : std::vector<std::string>{
                      warning + "809/1 - suma klasouzytkow " + c.sum_and_area + " ha",
                      warning + "809/3 - suma klasouzytkow " + c.sum_and_area + " ha"};
        EXPECT_EQ(told, expected);
    }
}

// Every case compares the whole message, so a change of wording, line break or order of numbers
// fails here. The cases also fix which check answers when several things could be wrong.
TEST_F(land_change_groups, each_failure_stops_the_run_with_its_message) {
    post = states_of({state("1/1"), state("1/2"), state("9")}, {state("1")});
    const Value empty_pow = state("1", "");
    const Value no_rows = state("1", "0.1000", Value::list());
    struct Case {
        const char* note;
        std::vector<Value> dzialki;
        Value extra;
        Value post_states;
        std::string message;
    };
    // In the third case 1/1 exists and is left out of the message, while 10/1 comes before 9/1
    // because the numbers are sorted as text. In the fourth the cache lists all three active
    // parcels, so nothing new remains. Subject 4 is in neither the history nor the empty states
    // before division. An area that is empty and a list of land uses that is empty both count as
    // incomplete data, for old and new parcels alike.
    const std::vector<Case> cases = {
        {"no subject parcel",
         {Value::map({{"numer_dzialki", "1"}, {"czy_przedmiotowa", false}})},
         Value::map(),
         post,
         "Brak dzialek przedmiotowych w projekcie!\nDodaj dzialki przedmiotowe w zakladce Operat."},
        {"mapping without the subject's number",
         {subject("1")},
         Value::map({{"mapowanie_dzialek_json", R"({"2": ["2/1"]})"}}),
         post,
         "Brak mapowania dzialek przedmiotowych do podzialu."},
        {"mapped numbers missing, in text order",
         {subject("1")},
         Value::map({{"mapowanie_dzialek_json", R"({"1": ["9/1", "1/1", "10/1"]})"}}),
         post,
         "Brak dzialek wynikowych w GML po podziale: 10/1, 9/1"},
        {"no new parcel",
         {subject("1")},
         Value::map({{"gml_cache_json", R"([{"nr": "1/1"}, {"nr": "1/2"}, {"nr": "9"}])"}}),
         post,
         "Brak nowych dzialek w GML (stan nowy)!\nWczytaj roznicowy GML w zakladce Operat."},
        {"old state nowhere",
         {subject("4")},
         Value::map(),
         post,
         "Brak stanu dotychczasowego dzialki 141201_1.0001.4: ani w historii GML po podziale, ani "
         "w GML przed "
         "podzialem."},
        {"old state without area",
         {subject("1")},
         Value::map(),
         states_of({state("1/1")}, {empty_pow}),
         "Niepelne dane stanu dotychczasowego dzialki 141201_1.0001.1."},
        {"old state without land uses",
         {subject("1")},
         Value::map(),
         states_of({state("1/1")}, {no_rows}),
         "Niepelne dane stanu dotychczasowego dzialki 141201_1.0001.1."},
        {"new parcel without area",
         {subject("1")},
         Value::map(),
         states_of({state("1/1", "")}, {state("1")}),
         "Niepelne dane dzialki wynikowej 1/1."},
        {"new parcel without land uses",
         {subject("1")},
         Value::map(),
         states_of({state("1/1", "0.1", Value::list())}, {state("1")}),
         "Niepelne dane dzialki wynikowej 1/1."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        // Each case sets its own states before the run and adds a new project, so nothing carries
        // over from the case before.
        post = c.post_states;
        EXPECT_EQ(failure(project(c.dzialki, c.extra)), c.message);
    }
}

// Without a mapping the labelled groups do not follow the order of the subjects: 10 comes before 9
// although 9 was added first. The general group is still last.
TEST_F(land_change_groups,
       successors_without_a_subject_parent_join_the_general_group_after_whole_parcels) {
    post = states_of({state("8/1"), state("7"), state("10/1"), state("9/1"), state("6")},
                     {state("9"), state("10"), state("11")});
    const auto grupy = groups(project({subject("9"), subject("10"), subject("11")}));
    ASSERT_EQ(grupy.size(), 3U);
    EXPECT_EQ(grupy[0].label, "dzialka 10");
    EXPECT_EQ(grupy[1].label, "dzialka 9");
    EXPECT_EQ(grupy[2].label, "");
    // Whole parcels come first, in the order the reader gives them, so 7 precedes 6. 8/1 follows
    // although it was read before both, because its parent 8 is not a subject of this project.
    EXPECT_EQ(numbers(grupy[2].nastepcy), (Numbers{"7", "6", "8/1"}));
    EXPECT_EQ(numbers(grupy[2].stare), Numbers{"11"});
}

// 1 and 2 each have a labelled group, but 3 has no parent by number and still needs old parcels to
// stand against. With no undivided subject left, the general group repeats 1 and 2 and takes its
// register numbers from the first of them.
TEST_F(land_change_groups,
       when_every_old_parcel_was_divided_the_general_group_lists_them_all_again) {
    post = states_of({state("1/1"), state("3"), state("2/1")},
                     {state("1", "0.1", rows({"0.1"}), "KW/A", "J1"), state("2")});
    const auto grupy = groups(project({subject("1"), subject("2")}));
    ASSERT_EQ(grupy.size(), 3U);
    EXPECT_EQ(numbers(grupy[2].stare), (Numbers{"1", "2"}));
    EXPECT_EQ(numbers(grupy[2].nastepcy), Numbers{"3"});
    EXPECT_EQ(grupy[2].nr_kw, Value("KW/A"));
    EXPECT_EQ(grupy[2].jrg, Value("J1"));
}

// An identifier with fewer than two dots is replaced by the district of the first old parcel and
// the parcel's number: with the old identifier 141201_1.0001.12, both "" and "0001.12/2" are
// completed. One with two dots is kept even though its district differs.
TEST_F(land_change_groups, new_identifiers_are_completed_with_the_district_of_the_first_old_one) {
    Value no_id = state("12/1");
    no_id.set("id_full", "");
    Value one_dot = state("12/2");
    one_dot.set("id_full", "0001.12/2");
    Value two_dots = state("12/3");
    two_dots.set("id_full", "999999_9.0009.12/3");
    // An absent key is a separate case from the empty text of `no_id`, and must end in the same
    // completion.
    Value absent = state("12/4");
    absent.erase("id_full");
    post = states_of({no_id, one_dot, two_dots, absent}, {state("12")});
    auto grupy = groups(project({subject("12")}));
    ASSERT_EQ(grupy.size(), 1U);
    std::vector<std::string> ids;
    for (const Value& p : grupy[0].nastepcy) {
        ids.push_back(p["id_full"].as_str());
    }
    EXPECT_EQ(ids, (Numbers{"141201_1.0001.12/1", "141201_1.0001.12/2", "999999_9.0009.12/3",
                            "141201_1.0001.12/4"}));

    // Without a dotted old identifier nothing is completed.
    Value bare = Value::map(
        {{"numer_dzialki", "12"}, {"identyfikator_pelny", "12"}, {"czy_przedmiotowa", true}});
    Value old_state = state("12");
    pre = states_of({old_state});
    Value by_bare = old_state;
    by_bare.set("id_full", "12");
    // The old state is filed under "12", the identifier the subject row has. The new state's
    // result below has no history, so the run has to come here for it.
    pre = Value::map({{"active", Value::map({{"12", by_bare}})}, {"historical", Value::map()}});
    post = states_of({no_id});
    grupy = groups(project({bare}));
    ASSERT_EQ(grupy.size(), 1U);
    // The old identifier "12" has no dot, so there is no district to take from it and the empty
    // identifier stays empty.
    EXPECT_EQ(grupy[0].nastepcy[0]["id_full"], Value(""));
}

// Rows up to and including 0.00005 are dropped, as is a row with no area at all: of the four rows
// here, "0,00006" and "0.5" remain, with their spelling unchanged.
TEST_F(land_change_groups, negligible_land_uses_are_dropped_after_the_completeness_check) {
    Value mixed = rows({"0,00005", "0,00006", "0.5"});
    mixed.push_back(Value::map({{"ofu", "dr"}}));
    post = states_of({state("3/1", "0.1", mixed)}, {state("3", "0.1", rows({"0"}))});
    const auto grupy = groups(project({subject("3")}));
    ASSERT_EQ(grupy.size(), 1U);
    // The old parcel's single row of "0" is enough to pass the completeness check, and is dropped
    // after it. In the other order the list would be empty at the check and the run would stop
    // with a message about incomplete data.
    EXPECT_EQ(grupy[0].stare[0]["ku"], Value::list());
    const Value& kept = grupy[0].nastepcy[0]["klasouzytki"];
    ASSERT_EQ(kept.size(), 2U);
    EXPECT_EQ(kept.at(0)["area"], Value("0,00006"));
    EXPECT_EQ(kept.at(1)["area"], Value("0.5"));
}

// The cache text is not valid JSON and counts as naming no parcel at all. So 1 is taken as new
// along with 1/1, and lands in the general group; a readable cache with 1 in it would have kept it
// out and left one group.
TEST_F(land_change_groups, a_broken_cache_chooses_every_new_parcel) {
    post = states_of({state("1"), state("1/1")}, {state("1")});
    const auto grupy =
        groups(project({subject("1")}, Value::map({{"gml_cache_json", "[{\"nr\": \"1\"}, oops"}})));
    ASSERT_EQ(grupy.size(), 2U);
    EXPECT_EQ(numbers(grupy[1].nastepcy), Numbers{"1"});
}

// The history is empty, so both subjects need the file before division. One read must serve both.
TEST_F(land_change_groups, the_gml_before_division_is_checked_and_read_once_and_only_when_needed) {
    post = states_of({state("4/1"), state("5/1")}, {});
    pre = states_of({state("4", "0.4", rows({"0.4"}), "KW/4", ""), state("5")});
    const auto grupy = groups(project({subject("4", "KW/X", "J/4"), subject("5", "", "")}));
    ASSERT_EQ(grupy.size(), 2U);
    EXPECT_EQ(reads[pre_path], 1);
    EXPECT_EQ(reads[post_path], 1);
    // The old state's own numbers first, the parcel row's where it has none.
    EXPECT_EQ(grupy[0].stare[0]["nr_kw"], Value("KW/4"));
    // The state of 4 has an empty `jrg`, so the row's "J/4" fills it, while "KW/4" above wins over
    // the row's "KW/X".
    EXPECT_EQ(grupy[0].stare[0]["jrg"], Value("J/4"));
    EXPECT_EQ(grupy[1].stare[0]["nr_kw"], Value(""));

    // A changed GML before division stops the run only when it is needed.
    write("przed.gml", "abd");
    EXPECT_EQ(
        failure(project({subject("4")})).rfind("Plik zrodlowy GML przed podzialem zmienil sie", 0),
        0U);
    // The file is still the changed one, but the history now holds 4, so it is not looked at and
    // the run succeeds.
    post = states_of({state("4/1")}, {state("4")});
    EXPECT_EQ(groups(project({subject("4")})).size(), 1U);
}

// A project without a GML before division: the old state of a parcel the
// new state's history lacks comes from the project's base register (its
// records as project init stores them, the register's own rows, told when
// they do not sum to the area); a parcel the base register lacks is refused
// as a project without that file is.
TEST_F(land_change_groups, without_the_gml_before_division_the_base_register_gives_the_old_state) {
    kal::host::landuse_areas::register_standin();
    post = states_of({state("4"), state("5/1")}, {});
    // A single row of 1 hectare against an area of 0.32, so the mismatch warning is due for both
    // parcels.
    const Value register_rows =
        Value::list({Value::map({{"ofu", "R"}, {"ozu", "R"}, {"ozk", "VI"}, {"area", "1"}})});
    Value base = Value::list();
    for (const char* nr : {"4", "5"}) {
        Value record = state(nr, "0.32", register_rows, std::string("KW/") + nr, "J.1");
        // With code 1 the two decimals of 0.32 are held to a step of 0.0001, as in the land use
        // cases earlier.
        record.set("dokladnosc_reprezentacji_pola", "1");
        base.push_back(record);
    }
    // Nulls replace the fixture's defaults and take the file before division away. The mapping
    // chooses the new parcels, so the cache serves here purely as the base register; otherwise its
    // record of 4 would rule out the new 4.
    const Value without_pre =
        Value::map({{"gml_przed_podzialem_path", Value()},
                    {"gml_przed_podzialem_data", Value()},
                    {"gml_cache_json", kal::json::dumps(base)},
                    {"mapowanie_dzialek_json", R"({"4": ["4"], "5": ["5/1"]})"}});
    kal::console::ConsoleCapture capture;
    const auto grupy = groups(project({subject("4"), subject("5")}, without_pre));
    EXPECT_EQ(reads[pre_path], 0);
    ASSERT_EQ(grupy.size(), 2U);
    EXPECT_EQ(grupy[0].label, "dzialka 5");
    EXPECT_EQ(numbers(grupy[1].stare), Numbers{"4"});
    // 5 was divided and comes first with a label. 4 is mapped to itself, stays whole and is found
    // in the general group at index 1.
    for (const auto& [group, nr] : {std::pair{0, "5"}, std::pair{1, "4"}}) {
        const Value& old = grupy[static_cast<std::size_t>(group)].stare[0];
        EXPECT_EQ(old["pow"], Value("0.32"));
        EXPECT_EQ(old["ku"], register_rows);
        EXPECT_EQ(old["nr_kw"], Value(std::string("KW/") + nr));
        // Where the old state came from is told for each parcel by its full identifier, while the
        // land use warning uses the bare number.
        EXPECT_NE(capture.text().find(
                      std::string("[WYKAZ v5] Stan dotychczasowy działki ") + PREFIX + "." + nr +
                      " z rejestru bazowego projektu (brak GML przed podziałem).\n"),
                  std::string::npos);
        EXPECT_NE(capture.text().find(std::string("[OPERAT] UWAGA: dzialka ") + nr +
                                      " - suma klasouzytkow 1.0000 ha rozni sie od pola "
                                      "ewidencyjnego 0.3200 ha\n"),
                  std::string::npos);
    }
    // 6 is no parcel of the base register.
    post = states_of({state("6/1")}, {});
    // Only the mapping changes. The base register still lists 4 and 5, so the lookup of 6 fails
    // there.
    Value lacking = without_pre;
    lacking.set("mapowanie_dzialek_json", R"({"6": ["6/1"]})");
    EXPECT_EQ(failure(project({subject("6")}, lacking)),
              "Brak danych GML przed podzialem. Wczytaj ponownie plik GML do projektu.");
}

// Both projects are in the same database and the history knows 1 and 2, so only the limit to the
// project's own rows keeps 2 out.
TEST_F(land_change_groups, subject_parcels_of_another_project_stay_out) {
    post = states_of({state("1/1")}, {state("1"), state("2")});
    project({subject("2")});
    const auto grupy = groups(project({subject("1")}));
    ASSERT_EQ(grupy.size(), 1U);
    EXPECT_EQ(numbers(grupy[0].stare), Numbers{"1"});
}

/// The groups of a run (or its failure) and its console lines, as one text.
std::string outcome_of(const std::function<std::vector<dc::detail::LandChangeGroup>()>& run) {
    // A capture of its own for each call, so the console lines of two runs can be compared without
    // mixing.
    kal::console::ConsoleCapture console;
    std::string out;
    try {
        for (const auto& group : run()) {
            Value stare = Value::list();
            for (const Value& p : group.stare) {
                stare.push_back(p);
            }
            Value nastepcy = Value::list();
            for (const Value& p : group.nastepcy) {
                nastepcy.push_back(p);
            }
            // Whole parcel records are written out and not just their numbers, so a difference in
            // any field makes two outcomes unequal.
            out += kal::json::dumps(
                       Value::list({group.nr_kw, group.jrg, stare, nastepcy, Value(group.label)})) +
                   "\n";
        }
    } catch (const kal::ValueError& e) {
        // A failure becomes part of the text, which lets a refused run be compared in the same way
        // as a successful one.
        out += std::string("ValueError: ") + e.what() + "\n";
    }
    return out + console.text();
}

// With the index of the new state's parcel states (as project init writes
// it) the groups, the failures and the console lines are those of the
// component's result, and the component is not asked for the new state:
// without a mapping (the cache choosing), with one by numbers and by full
// identifiers, a state without "nr" or "pow", an old state from the GML
// before division, and one found nowhere.
TEST_F(land_change_groups, through_the_states_index_everything_is_as_from_the_component) {
    // The key is removed and not set to empty, so the index has to reproduce a state that lacks
    // the field. The same holds for the state without "nr" below.
    Value no_pow = state("7");
    no_pow.erase("pow");
    Value no_nr = state("8/1");
    no_nr.erase("nr");
    Value other = state("811", "0.5000");
    other.set("id_full", Value("141201_1.0002.811"));
    // The one state with a filled point list; the others have an empty one, which would not show
    // whether points survive the index.
    Value points = state("2/2");
    points.set("_points", Value::list({Value::list({"1", "2"}), Value::list({"3", "4"})}));
    // 4 and 9 are left out on purpose. 4 is then found in the file before division, and 9 nowhere,
    // so its run ends in a failure that both ways must word alike.
    const std::vector<Value> historical = {state("1"), state("2", "0.2000"), state("5"),
                                           state("811"), state("8")};
    struct Case {
        const char* what;
        std::vector<Value> active;
        std::vector<std::string> subjects;
        Value extra;
    };
    const Case cases[] = {
        {"the cache chooses",
         {state("1"), state("2/1"), points, state("3"), state("10/1")},
         {"1", "2"},
         Value::map({{"gml_cache_json", R"([{"nr": "1"}, {"nr": "2"}])"}})},
        {"no area", {state("1"), no_pow}, {"1"}, Value::map({{"gml_cache_json", "[]"}})},
        {"a mapping",
         {state("5/1"), state("5/2"), state("6")},
         {"5"},
         Value::map({{"mapowanie_dzialek_json", R"({"5": ["5/1", "5/2"]})"}})},
        {"a state without nr",
         {state("5/1"), no_nr},
         {"5"},
         Value::map({{"mapowanie_dzialek_json", R"({"5": ["5/1"]})"}})},
        {"by full identifiers",
         {state("811"), other},
         {"811"},
         Value::map(
             {{"mapowanie_dzialek_json", R"({"141201_1.0001.811": ["141201_1.0002.811"]})"}})},
        {"before division", {state("4/1"), state("5/1")}, {"4", "5"}, Value::map()},
        {"nowhere", {state("9/1")}, {"9"}, Value::map()},
    };
    pre = states_of({state("4", "0.4", rows({"0.4"}), "KW/4", "")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        post = states_of(c.active, historical);
        std::vector<Value> dzialki;
        for (const std::string& nr : c.subjects) {
            dzialki.push_back(subject(nr, "KW/" + nr));
        }
        const std::int64_t id = project(dzialki, c.extra);
        reads.clear();
        // The reference outcome, taken before any index exists for this project. The counts were
        // cleared first because they add up over the cases.
        const std::string from_component = outcome_of([&] { return groups(id); });
        EXPECT_EQ(reads[post_path], 1);
        // Depends on the case: the file before division is read only when a subject is missing
        // from the history. Indexing the new state must not change this number.
        const int pre_reads = reads[pre_path];
        index_states(id);
        // Cleared again because writing the index reads the files too, and those reads are not
        // part of the run being checked.
        reads.clear();
        const std::string through_index = outcome_of([&] { return groups(id); });
        EXPECT_EQ(through_index, from_component);
        EXPECT_EQ(reads[post_path], 0);
        EXPECT_EQ(reads[pre_path], pre_reads);
        // With the index of the states before division neither file is read.
        index_states(id, true);
        reads.clear();
        EXPECT_EQ(outcome_of([&] { return groups(id); }), from_component);
        EXPECT_EQ(reads[post_path], 0);
        EXPECT_EQ(reads[pre_path], 0);
    }
}

// A GML before division that is the new-state file (the same path and
// digest) is read through the new-state index of its states, which its own
// index names; with that index dropped it is read from the component again.
TEST_F(land_change_groups, a_gml_before_division_that_is_the_new_state_file_shares_its_index) {
    // 4 is among the active states, because the one file has to supply both the new parcel 4/1 and
    // the old state of 4.
    post = states_of({state("4/1"), state("4/2"), state("4", "0.4", rows({"0.4"}), "KW/4", "")});
    const std::int64_t id =
        project({subject("4")}, Value::map({{"gml_przed_podzialem_path", post_path},
                                            {"gml_cache_json", R"([{"nr": "4"}])"},
                                            {"mapowanie_dzialek_json", R"({"4": ["4/1"]})"}}));
    const std::string from_component = outcome_of([&] { return groups(id); });
    // The subject row has no such number, so finding it shows that the old state really came from
    // the shared file.
    EXPECT_NE(from_component.find("KW/4"), std::string::npos) << from_component;
    EXPECT_EQ(reads[post_path], 2) << "as the new state and as the state before division";
    reads.clear();
    index_states(id, true);
    EXPECT_EQ(reads[post_path], 1) << "the file is indexed once";
    {
        // The block closes this connection before the next run opens its session.
        kal::sqlite::Connection connection(database.path().string(), kal::sqlite::Access::ReadOnly);
        auto rows_of = connection.prepare(
            "SELECT (SELECT count(*) FROM stan_projektu_stany_przed), "
            "(SELECT wspolny FROM stan_projektu_stany_przed_zrodlo WHERE projekt_id = ?)");
        rows_of.bind(1, kal::sqlite::Param::of_int(id));
        ASSERT_TRUE(rows_of.step());
        // No states are stored a second time for the file before division; its source row is
        // marked as shared instead.
        EXPECT_EQ(rows_of.column_int(0), 0);
        EXPECT_EQ(rows_of.column_int(1), 1);
    }
    reads.clear();
    EXPECT_EQ(outcome_of([&] { return groups(id); }), from_component);
    EXPECT_EQ(reads[post_path], 0);
    // A write of the new-state list drops the index the other names.
    {
        // The column is set to its own value: the text stays the same, and the write alone makes
        // the index go.
        db::DbSession session(database.engine());
        auto update = session.connection().prepare(
            "UPDATE projekty SET gml_stan_nowy_data = gml_stan_nowy_data WHERE id = ?");
        update.bind(1, kal::sqlite::Param::of_int(id));
        update.step();
    }
    reads.clear();
    EXPECT_EQ(outcome_of([&] { return groups(id); }), from_component);
    // Back to two reads, one for each role. The index of the states before division pointed to the
    // dropped one and must not be used without it.
    EXPECT_EQ(reads[post_path], 2);
}

// A project without the index (an earlier build's) is only read: its
// database file stays the same bytes and gets no index tables.
TEST_F(land_change_groups, a_project_without_the_states_index_is_left_as_it_was) {
    post = states_of({state("2/1"), state("2/2")}, {state("2")});
    const std::int64_t id = project({subject("2")});
    // The digest is taken after the project is stored and before the run, so any write to the file
    // in between would show.
    const std::string before = kal::hash::sha256_file_hex(database.path().string());
    EXPECT_EQ(groups(id).size(), 1U);
    EXPECT_EQ(reads[post_path], 1);
    EXPECT_EQ(kal::hash::sha256_file_hex(database.path().string()), before);
    kal::sqlite::Connection connection(database.path().string(), kal::sqlite::Access::ReadOnly);
    // In LIKE an underscore matches any single character, so the pattern is slightly wider than
    // the prefix it spells; a count of 0 rules out the index tables all the same.
    auto tables = connection.prepare(
        "SELECT count(*) FROM sqlite_master WHERE name LIKE 'stan_projektu_stany%'");
    ASSERT_TRUE(tables.step());
    EXPECT_EQ(tables.column_int(0), 0);
}

// Callers get a number for any input: a comma counts as the decimal point, spaces around the
// number are ignored, and null, empty text or a word gives 0. Exact comparison works because the
// expected literals and the parsed texts round to the same doubles.
TEST(land_change_numbers, safe_float_reads_commas_and_gives_zero_for_anything_unreadable) {
    struct Case {
        Value in;
        double out;
    };
    const Case cases[] = {{Value("1,5"), 1.5},  {Value(""), 0.0},         {Value(), 0.0},
                          {Value("brak"), 0.0}, {Value(2), 2.0},          {Value(" 0.25 "), 0.25},
                          {Value(0), 0.0},      {Value("1.5e-3"), 0.0015}};
    for (const Case& c : cases) {
        EXPECT_EQ(dc::detail::safe_float(c.in), c.out) << kal::json::dumps(c.in);
    }
}

// Three outcomes to keep apart: a readable area is printed with four decimals, one that is
// negative or rounds to nothing gives empty text, and text that is no number, such as "brak" or
// "1,2,3", is returned as it came. `safe_float` would give 0 for that last kind.
TEST(land_change_numbers, areas_print_with_four_decimals_and_a_comma) {
    struct Case {
        Value in;
        const char* out;
    };
    // The limit lies at 0.00005, which still prints as "0,0001", while 0.0000499 prints nothing.
    // Dropping land use rows treats the same limit the other way: there a row of exactly 0.00005
    // goes.
    const Case cases[] = {
        {Value("0,1234"), "0,1234"},
        {Value(1.5), "1,5000"},
        {Value(12.34567), "12,3457"},
        {Value(0.00004), ""},
        {Value(-3.0), ""},
        {Value("-0,5"), ""},
        {Value(0.00005), "0,0001"},
        {Value(0.0000499), ""},
        {Value(0), ""},
        {Value(""), ""},
        {Value(), ""},
        {Value("brak"), "brak"},
        {Value("1,2,3"), "1,2,3"},
        {Value(" 2 "), "2,0000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dc::detail::fmt_pow_4(c.in), c.out) << kal::json::dumps(c.in);
    }
}

} // namespace
