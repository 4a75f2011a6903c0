/*
 * Checks that land_change_groups reads parcel states from the trimmed form of the source paths
 * stored in a project. The fixture writes two small files, registers a reader that knows only
 * their exact paths, and stores a project whose source data carry the hash of those files. The
 * test then sets the states for both paths, asks for the groups, and compares the label and the
 * count of reads per path.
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
#include "dossier_core/land_change_internal.hpp"
#include "dossier_core/tests/project_fixture.hpp"
#include "host/lot_state_history/lot_state_history.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace db = kal::host::database;
namespace lsh = kal::host::lot_state_history;
using kal::Value;

/// SHA-256 of the three bytes "abc".
constexpr const char* ABC_SHA256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
// Shared by the states and the subject parcels, so equal numbers give equal identifiers: "4"
// becomes "141201_1.0001.4" in both.
constexpr const char* PREFIX = "141201_1.0001";

/// A parcel state as the state reader gives it, one land use of its area.
Value state(const std::string& nr) {
    // The single land use has the same area as the parcel, 0.1000, so the two agree.
    return Value::map({{"nr", nr},
                       {"id_full", std::string(PREFIX) + "." + nr},
                       {"pow", "0.1000"},
                       {"klasouzytki", Value::list({Value::map({{"ofu", "R"}, {"area", "0.1000"}})})},
                       {"_points", Value::list()},
                       {"kw", ""},
                       {"jrg_nr", ""}});
}

// Both maps are keyed by the full identifier, so states given in one list need different numbers.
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
    // The number and the identifier are given apart, so a number with stray blanks can be paired
    // with a clean identifier.
    return Value::map(
        {{"numer_dzialki", nr}, {"identyfikator_pelny", std::string(PREFIX) + "." + trimmed}, {"czy_przedmiotowa", true}});
}

/// A seeded project with two stamped sources whose states a fake reader
/// hands out by the exact path it is given (any other path: no file).
class land_change_review : public ::testing::Test {
protected:
    // Must stay declared before the folder, whose initial value is built from the database path;
    // members are initialised in the order of declaration.
    project_fixture::SeededDatabase database;
    std::filesystem::path folder = database.path().string() + ".d";
    std::string post_path;
    std::string pre_path;
    // The reader looks at these two when it is called, so a test can assign them after SetUp has
    // run.
    Value post = states_of({}, {});
    Value pre = states_of({}, {});
    std::map<std::string, int> reads;
    kal::console::ConsoleCapture quiet;

    void SetUp() override {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        post_path = write("po.gml");
        pre_path = write("przed.gml");
        auto api = lsh::register_standin();
        api->read_parcel_attribute_states = [this](const std::string& path) {
            // Counted before the path is compared, so a read with an unexpected path leaves a
            // trace too.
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

    // The content must stay "abc", the bytes whose hash project() stores. The temporary stream
    // closes the file at the end of its statement, before the path is returned.
    std::string write(const std::string& name) const {
        const std::filesystem::path path = folder / name;
        std::ofstream(path, std::ios::binary) << "abc";
        return path.string();
    }

    std::int64_t project(const std::vector<Value>& dzialki, const Value& extra = Value::map()) {
        // One text serves both sources, because both files hold the same bytes and so have the
        // same hash.
        const std::string data =
            kal::json::dumps(Value::list({Value::map({{"nr", "1"}, {"_operat_source_sha256", ABC_SHA256}})}));
        Value fields = Value::map({{"gml_stan_nowy_path", post_path},
                                   {"gml_stan_nowy_data", data},
                                   {"gml_przed_podzialem_path", pre_path},
                                   {"gml_przed_podzialem_data", data}});
        Value list = Value::list();
        for (const Value& d : dzialki) {
            list.push_back(d);
        }
        fields.set("dzialki", list);
        // Applied last, so an extra field replaces a default of the same name, as the test does
        // with both paths.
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

TEST_F(land_change_review, the_states_are_read_from_the_source_paths_the_check_accepted) {
    // Source paths stored with surrounding blanks: the freshness check
    // accepts the trimmed paths, and the states come from those same files.
    post = states_of({state("4/1")}, {});
    pre = states_of({state("4")}, {});
    const auto id = project({subject("4", "4")}, Value::map({{"gml_stan_nowy_path", "  " + post_path + "\n"},
                                                             {"gml_przed_podzialem_path", " " + pre_path + " "}}));
    const auto grupy = groups(id);
    // Stops the test here if the count is wrong, since the next line reads the first group.
    ASSERT_EQ(grupy.size(), 1U);
    EXPECT_EQ(grupy[0].label, "dzialka 4");
    // Comparing the whole map shows that each file was read exactly once and that no padded path
    // reached the reader, as that would add a third key.
    EXPECT_EQ(reads, (std::map<std::string, int>{{post_path, 1}, {pre_path, 1}}));
}

} // namespace
