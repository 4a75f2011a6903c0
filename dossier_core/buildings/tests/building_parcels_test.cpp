/*
 * Checks how a building is tied to parcel identifiers: by overlapping area, by names and
 * references in its attributes, and by the precinct code taken from an identifier. Most tests walk
 * a table of inputs and expected results, with a note that names the failing row. The order of the
 * identifiers is part of each expectation, as is the rule that a bare number gives way to a full
 * identifier with the same number. The project lists are written and read back through a temporary
 * SQLite file, while the other tests work on values in memory.
 */
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/value/py.hpp"
#include "common/value/value.hpp"
#include "dossier_core/buildings/buildings.hpp"
#include "dossier_core/dossier_core.hpp"
#include "dossier_core/tests/host_fixture.hpp"
#include "host/database/database.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace detail = kal::dossier_core::detail;
namespace db = kal::host::database;
using kal::Value;
using Ids = std::vector<std::string>;

using host_fixture::rect;

// A record with a full identifier and its outline under "_points". Cases that need a bare number,
// or lack one of the two keys, build their map by hand.
Value parcel(const std::string& id_full, const Value& points) {
    return Value::map({{"id_full", id_full}, {"_points", points}});
}

class building_parcels : public host_fixture::LoadedHosts {};

TEST_F(building_parcels, overlap_above_one_square_metre_largest_first) {
    const Value building = rect(0, 0, 10, 10);
    struct Case {
        const char* note;
        Value parcels;
        Ids expected;
    };
    // The areas follow from the shared strip: 0.5 by 2 is exactly 1.0 m2 and fails, 0.5 by 2.02 is
    // 1.01 and counts. In the repeated identifier case P.R.2 has 30 and 10 and P.R.1 has 70, so
    // P.R.2 comes second and once. In the bare number case 12/3 with 40 m2 folds into P.R.12/3
    // with 60. The last case shows that unusable records are passed over without an error.
    const std::vector<Case> cases = {
        {"80 and 0.9 m2: the first only",
         Value::list({parcel("P.R.1", rect(0, 0, 8, 10)), parcel("P.R.2", rect(9.91, 0, 20, 10))}),
         {"P.R.1"}},
        {"exactly 1.0 m2 does not count, 1.01 does",
         Value::list(
             {parcel("P.R.1", rect(9.5, 8, 20, 10)), parcel("P.R.2", rect(9.5, -10, 20, 2.02))}),
         {"P.R.2"}},
        {"equal overlaps keep the list order",
         Value::list({parcel("P.R.2", rect(5, 0, 20, 10)), parcel("P.R.1", rect(-10, 0, 5, 10))}),
         {"P.R.2", "P.R.1"}},
        {"a larger overlap first, whatever the order",
         Value::list({parcel("P.R.2", rect(6, 0, 20, 10)), parcel("P.R.1", rect(-10, 0, 6, 10))}),
         {"P.R.1", "P.R.2"}},
        {"one identifier twice: once, by its larger overlap",
         Value::list({parcel("P.R.2", rect(7, 0, 20, 10)), parcel("P.R.1", rect(-10, 0, 7, 10)),
                      parcel("P.R.2", rect(2, 0, 3, 10))}),
         {"P.R.1", "P.R.2"}},
        {"a bare number beside its full identifier",
         Value::list({parcel("P.R.12/3", rect(0, 0, 6, 10)),
                      Value::map({{"nr", "12/3"}, {"_points", rect(6, 0, 10, 10)}})}),
         {"P.R.12/3"}},
        {"no identifier, no polygon, not a map, no intersection",
         Value::list({Value::map({{"_points", rect(0, 0, 10, 10)}}),
                      Value::map({{"id_full", "P.R.3"}}), Value("P.R.4"),
                      parcel("P.R.5", rect(50, 50, 60, 60))}),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(detail::parcel_ids_by_building_overlap(building, c.parcels), c.expected);
    }
    // No building polygon: nothing, whatever the parcels.
    EXPECT_EQ(detail::parcel_ids_by_building_overlap(
                  Value::list({Value::list({0, 0}), Value::list({1, 1})}), cases[0].parcels),
              Ids{});
    // A null in place of the parcel list gives an empty result, just as a list without hits does.
    EXPECT_EQ(detail::parcel_ids_by_building_overlap(building, Value()), Ids{});
}

TEST_F(building_parcels, identifiers_named_by_the_attributes) {
    struct Case {
        const char* note;
        Value attrs;
        Ids expected;
    };
    // In the second case " 7 " is trimmed and equals the later "7"; both then yield to P.R.7,
    // which stands at its own place after P.R.5. The two overlap lists are alternatives and are
    // never merged: the second is read only when the first is empty. Within an entry nr is the
    // last choice, so the number 7 becomes the text "7", but nr 8 loses to P.R.9, and an entry
    // that is no map is skipped.
    const std::vector<Case> cases = {
        {"a single text", Value::map({{"dzialki_ids", "P.R.5"}}), {"P.R.5"}},
        {"a list, then the full identifier",
         Value::map(
             {{"dzialki_ids", Value::list({" 7 ", "P.R.5", "7"})}, {"dzialka_id_full", "P.R.7"}}),
         {"P.R.5", "P.R.7"}},
        {"a filled overlap list hides the second",
         Value::map({{"dzialki_overlap_m2", Value::list({Value::map({{"id_full", "P.R.1"}})})},
                     {"dzialki_zabudowane_overlap_m2",
                      Value::list({Value::map({{"id_full", "P.R.2"}})})}}),
         {"P.R.1"}},
        {"an empty overlap list reads the second",
         Value::map({{"dzialki_overlap_m2", Value::list()},
                     {"dzialki_zabudowane_overlap_m2",
                      Value::list({Value::map({{"id_full", "P.R.2"}})})}}),
         {"P.R.2"}},
        {"nr only when id_full, identyfikator_dzialki and id are empty",
         Value::map(
             {{"dzialki_overlap_m2",
               Value::list({Value::map({{"id_full", ""}, {"identyfikator_dzialki", ""}, {"nr", 7}}),
                            Value::map({{"id", "P.R.9"}, {"nr", 8}}), Value("not a map")})}}),
         {"7", "P.R.9"}},
        {"not a map", Value::list({"P.R.1"}), {}},
        {"an empty map", Value::map(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        // No parcel list is passed here, so these cases cover names that stand in the attributes
        // themselves.
        EXPECT_EQ(detail::parcel_ids_from_building_attrs(c.attrs), c.expected);
    }
}

TEST_F(building_parcels, references_resolve_to_every_answering_parcel) {
    // The first and third parcels share the number 12 in different precincts, while 112 and 12/3
    // are near misses for a comparison by suffix or prefix. The last entry is plain text and not a
    // map, so it must not answer any reference.
    const Value parcels = Value::list({
        Value::map({{"id_full", "146501_1.0001.12"}, {"gml_id", "PL.PZGiK.1.146501_1.0001.12"}}),
        Value::map({{"id_full", "146501_1.0001.112"}}),
        Value::map({{"id_full", "146501_1.0002.12"}}),
        Value::map({{"id_full", "146501_1.0002.12/3"}}),
        Value("146501_1.0003.12"),
    });
    // "#12" answers the two parcels numbered 12, never 112 or 12/3.
    EXPECT_EQ(
        detail::parcel_ids_from_building_attrs(Value::map({{"dzialka_gml_id", "#12"}}), parcels),
        (Ids{"146501_1.0001.12", "146501_1.0002.12"}));
    // Named identifiers first, then those found through references, in order.
    const Value attrs = Value::map({
        {"dzialki_gml_ids", Value::list({"nieznany", "#PL.PZGiK.1.146501_1.0001.12"})},
        {"dzialka_zabudowana_ref", "146501_1.0001.112"},
        {"dzialkaZabudowana", "#146501_1.0002.12/3"},
        {"dzialki_ids", "146501_1.0009.1"},
        {"dzialki_overlap_m2", Value::list({Value::map({{"ref", "12"}})})},
    });
    // 146501_1.0009.1 is kept although no parcel in the list has it, because it is a name and not
    // a reference; "nieznany" is a reference without an answer and disappears. The order is set by
    // the function and not by how the map is written: dzialki_ids stands fourth there, yet its
    // identifier comes first. 146501_1.0001.12 appears once, though both its gml id and the number
    // 12 lead to it.
    EXPECT_EQ(detail::parcel_ids_from_building_attrs(attrs, parcels),
              (Ids{"146501_1.0009.1", "146501_1.0001.12", "146501_1.0002.12", "146501_1.0001.112",
                   "146501_1.0002.12/3"}));
    // A reference list read only when the first is empty.
    EXPECT_EQ(
        detail::parcel_ids_from_building_attrs(
            Value::map({{"dzialki_gml_ids", Value::list()}, {"dzialki_zabudowane_refs", "112"}}),
            parcels),
        Ids{"146501_1.0001.112"});
    // Without a parcel list a reference stands as its trimmed text, "#" kept;
    // with one, a reference nothing answers is dropped.
    const Value unanswered =
        Value::map({{"dzialka_gml_id", " #PL.X.7 "}, {"dzialki_ids", "P.R.1"}});
    EXPECT_EQ(detail::parcel_ids_from_building_attrs(unanswered), (Ids{"P.R.1", "#PL.X.7"}));
    // An empty parcel list counts as none given, so the reference is still kept as text. Only a
    // list with entries can cause an unanswered reference to be dropped.
    EXPECT_EQ(detail::parcel_ids_from_building_attrs(unanswered, Value::list()),
              (Ids{"P.R.1", "#PL.X.7"}));
    EXPECT_EQ(detail::parcel_ids_from_building_attrs(unanswered, parcels), Ids{"P.R.1"});
}

// Each case is saved as a project row and loaded again before the merge, so the function sees the
// columns as the database returns them.
TEST_F(building_parcels, project_parcels_from_the_cached_and_new_state_lists) {
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path path =
        (tmp != nullptr ? std::filesystem::path(tmp) : std::filesystem::temp_directory_path()) /
        "building_parcels_project.sqlite";
    // The file name is fixed, so a file left by an interrupted run has to go before the database
    // is created. Removing a file that does not exist is no error.
    std::filesystem::remove(path);
    db::create_project_database(path.string());
    auto engine = std::make_shared<db::Engine>(path.string());
    struct Case {
        const char* note;
        Value cache;
        Value new_state;
        Value expected;
    };
    // In the first case the cached P.R.1 keeps position 0 but its record is replaced by the new
    // one, and P.R.2 is added after it; the entry with an empty nr and the number 5 have no key
    // and fall out. In the second case " G1 " is trimmed to G1, so both records share a key and
    // the later one wins, even within a single list. Valid JSON that is a map and not a list
    // counts for nothing, like broken JSON.
    const std::vector<Case> cases = {
        {"the new P.R.1 at the place of the cached one",
         Value(R"([{"id_full": "P.R.1", "pow": "0.1"}, {"nr": ""}, 5])"),
         Value(R"([{"id_full": "P.R.2"}, {"id_full": "P.R.1", "pow": "0.2"}])"),
         Value::list({Value::map({{"id_full", "P.R.1"}, {"pow", "0.2"}}),
                      Value::map({{"id_full", "P.R.2"}})})},
        {"keys by gml id when the identifier is empty",
         Value(R"([{"gml_id": " G1 "}, {"_gml_id": "G1", "x": 2}])"), Value(),
         Value::list({Value::map({{"_gml_id", "G1"}, {"x", 2}})})},
        {"a map or broken JSON is skipped", Value(R"({"id_full": "P.R.1"})"), Value("[{"),
         Value::list()},
        {"both empty", Value(""), Value(), Value::list()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        std::int64_t id = 0;
        {
            // The inner block ends the writing session before the reading one opens, so only the
            // id is carried over and the record is fetched again.
            db::DbSession session(engine);
            auto projekt = std::make_shared<db::Projekt>();
            projekt->set("gml_cache_json", c.cache);
            projekt->set("gml_stan_nowy_data", c.new_state);
            session.add(projekt);
            session.commit();
            // Read after the commit, when the row has its id, and still inside the block, because
            // projekt is local to it.
            id = *projekt->id();
        }
        db::DbSession session(engine);
        const auto projekt = session.get<db::Projekt>(id);
        EXPECT_EQ(detail::load_project_parcels_for_overlap(*projekt), c.expected);
    }
    // A map record with the same columns reads alike; a record without them gives none.
    const Value as_map = Value::map({{"gml_stan_nowy_data", R"([{"nr": "4"}])"}});
    // The missing cache column counts as empty, so the new state list alone gives the result.
    EXPECT_EQ(detail::load_project_parcels_for_overlap(as_map),
              Value::list({Value::map({{"nr", "4"}})}));
    EXPECT_EQ(detail::load_project_parcels_for_overlap(Value::map()), Value::list());
    // The expectations above do not stop the test when they fail, so the file is removed in that
    // case too.
    std::filesystem::remove(path);
}

TEST(building_precinct, teryt_of_identifiers_and_parcels) {
    struct Case {
        Value value;
        std::string expected;
    };
    // The code is the first two dot-separated parts, and both must be filled: ".0001.12" and
    // "146501_1..12" give the empty text. Outer spaces are trimmed, and an identifier of just two
    // parts is enough. Null and the number 0 give the empty text as well.
    const std::vector<Case> cases = {
        {Value("146501_1.0001.123/4"), "146501_1.0001"},
        {Value(" 146501_1.0001 "), "146501_1.0001"},
        {Value("123/4"), ""},
        {Value(".0001.12"), ""},
        {Value("146501_1..12"), ""},
        {Value(), ""},
        {Value(0), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(detail::teryt_from_parcel_identifier(c.value), c.expected);
    }
    const Value parcels = Value::list({Value("146501_1.0009.1"), Value::map({{"nr", "12/3"}}),
                                       Value::map({{"id_full", "146501_1.0002.7"}}),
                                       Value::map({{"id_full", "146501_1.0003.8"}})});
    // The first record that yields a code decides. The plain text is no map and is passed over
    // despite its complete identifier, nr 12/3 has no precinct part, and so 0002 is found before
    // 0003 is reached.
    EXPECT_EQ(detail::teryt_from_project_parcels(parcels), "146501_1.0002");
    EXPECT_EQ(detail::teryt_from_project_parcels(Value()), "");
}

// The fallback of the lists takes the first two dot-separated parts of the
// first parcel row's full identifier as they stand: two parts are enough.
TEST(building_precinct, teryt_of_the_first_parcel_row) {
    // Unlike the lookup tested above, nothing is trimmed here, so the spaces in " 146502_8 . 0001
    // " come back unchanged. A missing code is shown as "-" and not as the empty text, which
    // callers of the two functions must not mix up.
    const std::vector<std::pair<Value, std::string>> cases = {
        {Value("146502_8.0001.123/4"), "146502_8.0001"},
        {Value("146502_8.0001"), "146502_8.0001"},
        {Value(" 146502_8 . 0001 "), " 146502_8 . 0001 "},
        {Value("146502_8"), "-"},
        {Value(""), "-"},
        {Value(), "-"},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(detail::teryt_of_first_parcel_row(value), expected) << kal::py::py_repr(value);
    }
}

} // namespace
