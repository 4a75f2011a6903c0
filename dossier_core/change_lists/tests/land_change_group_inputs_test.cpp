/*
 * Exercises land_change_groups against a seeded database, checking that source paths and parcel
 * numbers are matched with surrounding blanks removed, and that bad input is reported in a fixed
 * order. The fixture writes two small source files and installs a fake state reader. Each test
 * sets the states in post and pre, stores a project row through project(), and passes the returned
 * id to groups(). The fake reader picks up post and pre when it is called, so they must be set
 * before groups() runs, not before SetUp.
 */
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "dossier_core/change_lists/detail/internal.hpp"
#include "dossier_core/tests/project_fixture.hpp"
#include "host/lot_state_history/lot_state_history.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace db = kal::host::database;
namespace lsh = kal::host::lot_state_history;
using kal::Value;

/// SHA-256 of the three bytes "abc".
constexpr const char* ABC_SHA256 =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
// Joined to a parcel number by a dot to form the full identifier, so number 4/1 becomes
// 141201_1.0001.4/1. Both state() and subject() use it, which lets a subject and a state share one
// identifier.
constexpr const char* PREFIX = "141201_1.0001";

/// A parcel state as the state reader gives it, one land use of its area.
Value state(const std::string& nr) {
    return Value::map(
        {{"nr", nr},
         {"id_full", std::string(PREFIX) + "." + nr},
         {"pow", "0.1000"},
         {"klasouzytki", Value::list({Value::map({{"ofu", "R"}, {"area", "0.1000"}})})},
         {"_points", Value::list()},
         {"kw", ""},
         {"jrg_nr", ""}});
}

// Builds the reader's result: two maps keyed by full identifier, not by the bare number. A state
// whose nr is changed afterwards is therefore still filed under its original identifier.
Value states_of(const std::vector<Value>& active, const std::vector<Value>& historical) {
    Value a = Value::map();
    for (const Value& s : active) {
        a.set(s["id_full"].as_str(), s);
    }
    Value h = Value::map();
    for (const Value& s : historical) {
        h.set(s["id_full"].as_str(), s);
    }
    return Value::map({{"active", a}, {"historical", h}});
}

/// A subject parcel numbered `nr`, its identifier built from the trimmed number.
Value subject(const std::string& nr, const std::string& trimmed) {
    // The raw number and the identifier can differ on purpose: subject("12 ", "12") keeps the
    // trailing blank in the number while its identifier equals that of state("12").
    return Value::map({{"numer_dzialki", nr},
                       {"identyfikator_pelny", std::string(PREFIX) + "." + trimmed},
                       {"czy_przedmiotowa", true}});
}

/// A seeded project with two stamped sources whose states a fake reader
/// hands out by the exact path it is given (any other path: no file).
class land_change_group_inputs : public ::testing::Test {
protected:
    // Must stay declared before folder, whose initialiser calls database.path(); members are
    // initialised in declaration order.
    project_fixture::SeededDatabase database;
    std::filesystem::path folder = database.path().string() + ".d";
    std::string post_path;
    std::string pre_path;
    Value post = states_of({}, {});
    Value pre = states_of({}, {});
    std::map<std::string, int> reads;
    kal::console::ConsoleCapture quiet;

    void SetUp() override {
        // Clears leftovers of an interrupted run; remove_all does not fail when the folder is
        // absent.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        post_path = write("po.gml");
        pre_path = write("przed.gml");
        auto api = lsh::register_standin();
        // Captures this, so the reader returns the current post and pre on every call, but it must
        // not be called once the fixture is destroyed.
        api->read_parcel_attribute_states = [this](const std::string& path) {
            // Counted before the path is compared, so a read of an unexpected path is recorded
            // too, even though it then throws.
            ++reads[path];
            if (path == post_path) {
                return post;
            }
            if (path == pre_path) {
                return pre;
            }
            throw kal::FileNotFoundError("Brak pliku GML stanow dzialek: " + path);
        };
    }
    void TearDown() override {
        std::filesystem::remove_all(folder);
        lsh::register_standin();
    }

    // The content must hash to ABC_SHA256, so the two change together; binary mode keeps the bytes
    // exact. The temporary stream closes at the end of its statement, so the file is complete when
    // the path is returned.
    std::string write(const std::string& name) const {
        const std::filesystem::path path = folder / name;
        std::ofstream(path, std::ios::binary) << "abc";
        return path.string();
    }

    std::int64_t project(const std::vector<Value>& dzialki, const Value& extra = Value::map()) {
        // The stamp equals the hash of the files from write(), so both stored sources match what
        // is on disk.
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
        // Applied last, so a key in extra replaces the default of the same name, as with the
        // padded paths, while other keys add columns such as mapowanie_dzialek_json.
        for (const std::string& key : extra.keys()) {
            fields.set(key, extra[key]);
        }
        return database.add_project(fields);
    }

    std::vector<dc::detail::LandChangeGroup> groups(std::int64_t id) {
        db::DbSession session(database.engine());
        return dc::detail::land_change_groups(session, Value(id));
    }
};

// Returns the numbers untrimmed and in order, so comparisons also cover stored blanks and
// sequence.
std::vector<std::string> numbers(const std::vector<Value>& parcels) {
    std::vector<std::string> out;
    for (const Value& p : parcels) {
        out.push_back(p["nr"].as_str());
    }
    return out;
}

using Numbers = std::vector<std::string>;

TEST_F(land_change_group_inputs, the_states_are_read_from_the_source_paths_the_check_accepted) {
    // Source paths stored with surrounding blanks: the freshness check
    // accepts the trimmed paths, and the states come from those same files.
    post = states_of({state("4/1")}, {});
    pre = states_of({state("4")}, {});
    const auto id = project({subject("4", "4")},
                            Value::map({{"gml_stan_nowy_path", "  " + post_path + "\n"},
                                        {"gml_przed_podzialem_path", " " + pre_path + " "}}));
    const auto grupy = groups(id);
    ASSERT_EQ(grupy.size(), 1U);
    EXPECT_EQ(grupy[0].label, "dzialka 4");
    // Comparing the whole map proves three things at once: the paths arrived trimmed, each file
    // was read exactly once, and no other path was tried.
    EXPECT_EQ(reads, (std::map<std::string, int>{{post_path, 1}, {pre_path, 1}}));
}

// Trimming applies to matching only: the expected groups still carry the numbers as stored, such
// as "12 " and " 6/1", while the label shows the trimmed 12.
TEST_F(land_change_group_inputs, parcel_numbers_are_compared_as_trimmed_texts) {
    struct Group {
        std::string label;
        Numbers stare;
        Numbers nastepcy;
    };
    struct Case {
        const char* note;
        std::vector<Value> active;
        std::vector<Value> dzialki;
        Value extra;
        std::vector<Group> grupy;
    };
    Value padded_successor = state("6/1");
    // Only nr is padded; id_full was already built from the clean 6/1.
    padded_successor.set("nr", " 6/1");
    // In the second case parcel 3 is new against pre, but the cached " 3 " matches it, so only the
    // group of 4 remains. In the third, 5/1 and 5/2 are both active, yet the mapping names just
    // 5/1, so 5/2 is not among the successors.
    const std::vector<Case> cases = {
        {"a subject number with a trailing blank keeps its division group",
         {state("12/1"), state("12/2")},
         {subject("12 ", "12")},
         Value::map(),
         {{"dzialka 12", {"12 "}, {"12/1", "12/2"}}}},
        {"a padded number of the cached base state leaves its parcel out",
         {state("3"), state("4/1")},
         {subject("4", "4")},
         Value::map({{"gml_cache_json", R"([{"nr": " 3 "}])"}}),
         {{"dzialka 4", {"4"}, {"4/1"}}}},
        {"padded numbers of the mapping name the parcels",
         {state("5/1"), state("5/2")},
         {subject("5", "5")},
         Value::map({{"mapowanie_dzialek_json", R"({" 5 ": ["5/1 "]})"}}),
         {{"dzialka 5", {"5"}, {"5/1"}}}},
        {"a padded successor number finds its parent",
         {padded_successor},
         {subject("6", "6")},
         Value::map(),
         {{"dzialka 6", {"6"}, {" 6/1"}}}},
    };
    // Shared by all cases. Parcel 3 is left out deliberately, so that only the cached base state
    // can account for it.
    pre = states_of({state("12"), state("4"), state("5"), state("6")}, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        post = states_of(c.active, {});
        std::vector<dc::detail::LandChangeGroup> grupy;
        try {
            grupy = groups(project(c.dzialki, c.extra));
        } catch (const kal::Error& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        EXPECT_EQ(grupy.size(), c.grupy.size());
        // An ASSERT would leave the whole test here; skipping just this case also keeps the index
        // loop within both vectors.
        if (grupy.size() != c.grupy.size()) {
            continue;
        }
        for (std::size_t i = 0; i < grupy.size(); ++i) {
            EXPECT_EQ(grupy[i].label, c.grupy[i].label);
            EXPECT_EQ(numbers(grupy[i].stare), c.grupy[i].stare);
            EXPECT_EQ(numbers(grupy[i].nastepcy), c.grupy[i].nastepcy);
        }
    }
}

TEST_F(land_change_group_inputs,
       a_mapping_that_is_no_object_fails_in_its_step_after_the_earlier_checks) {
    post = states_of({state("1/1")}, {state("1")});
    struct Case {
        std::vector<Value> dzialki;
        std::string message;
    };
    // Both projects store the same mapping, a list instead of an object. The first has no subject
    // parcel and must report that instead, which shows the subject check comes before the mapping
    // is judged; the second passes it and reaches the mapping error.
    const Case cases[] = {
        {{Value::map({{"numer_dzialki", "1"}, {"czy_przedmiotowa", false}})},
         "Brak dzialek przedmiotowych w projekcie!\nDodaj dzialki przedmiotowe w zakladce Operat."},
        {{subject("1", "1")},
         "Kolumna mapowanie_dzialek_json tabeli projekty (rekord {id}): mapowanie dzialek projektu "
         "nie jest "
         "slownikiem JSON (jest lista)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const auto id = project(c.dzialki, Value::map({{"mapowanie_dzialek_json", R"(["1/1"])"}}));
        try {
            groups(id);
            ADD_FAILURE() << "no ValueError";
        } catch (const kal::ValueError& e) {
            std::string expected = c.message;
            // The record id exists only after the project is stored, so it is filled in here,
            // replacing the four characters of {id}. The first message has no placeholder and is
            // compared unchanged.
            if (const std::size_t at = expected.find("{id}"); at != std::string::npos) {
                expected.replace(at, 4, std::to_string(id));
            }
            EXPECT_EQ(std::string(e.what()), expected);
        }
    }
}

} // namespace
