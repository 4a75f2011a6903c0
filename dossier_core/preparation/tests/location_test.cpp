/*
 * Checks how a project's unit and precinct identifiers and names are found and written into the
 * template keys of the documents. A search tries its candidates in a fixed order: the given
 * parcel, the project's own fields, then the project's parcels, which are read from the database
 * in batches when the project is a stored row. Projects come as maps in memory, as a row from
 * `SeededProject`, or from the database of `stored_location`, and several tests compare the
 * answers of the two forms. `RecordingTeryt` replaces the teryt module to expose the arguments it
 * receives. Host modules are bound in `dc::load()`, so a change in the registry has to be followed
 * by an unload and a load before the code under test sees it.
 */
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/preparation/preparation.hpp"
#include "dossier_core/tests/host_fixture.hpp"
#include "dossier_core/tests/project_fixture.hpp"
#include "host/admin_boundary_checks/admin_boundary_checks.hpp"
#include "host/database/database.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace detail = kal::dossier_core::detail;
namespace teryt = kal::host::teryt;
using kal::Value;

// The precinct field says 0005 while the one parcel lies in 0001, so an expected value shows which
// of the two sources a search used. Both share the unit code 146501_1.
Value project_map() {
    return Value::map(
        {{"zgl_jednostka", "Wzorcowo"},
         {"zgl_obreb", "Zarzecze"},
         {"zgl_id_obreb", "146501_1.0005"},
         {"dzialki", Value::list({Value::map(
                         {{"identyfikator_pelny", "146501_1.0001.7"}, {"numer_dzialki", "7"}})})}});
}

namespace db = kal::host::database;

/// The project stored in a project database file with its parcels, and
/// read back as a `Projekt` row whose `dzialki` are `Dzialka` rows.
class SeededProject {
public:
    // Seeds the file through an engine, reads the row in a session and closes that session before
    // any test uses the row. The path depends on the running test's name alone, so a test may hold
    // one instance at a time; a second would delete and recreate the same file.
    explicit SeededProject(const Value& fields) {
        const char* tmp = std::getenv("TMPDIR");
        // The null check comes first because a path cannot be built from a null pointer, which is
        // what `getenv` returns for an unset variable.
        m_path =
            (tmp != nullptr ? std::filesystem::path(tmp) : std::filesystem::temp_directory_path()) /
            ("location_" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
             ".sqlite");
        // A run that ended before the destructor leaves its file behind; creating the database
        // over it would mix old projects with the new one.
        host_fixture::remove_database(m_path);
        db::create_project_database(m_path.string());
        auto engine = std::make_shared<db::Engine>(m_path.string());
        const std::int64_t id = project_fixture::seed_project(engine, fields);
        db::DbSession session(engine);
        m_row = session.get<db::Projekt>(id);
        session.close();
    }
    // The body runs before the members are destroyed, so the file is removed while `m_row` still
    // exists.
    ~SeededProject() { host_fixture::remove_database(m_path); }
    // A copy would remove the same file in its own destructor, while the other instance still
    // relies on it.
    SeededProject(const SeededProject&) = delete;
    SeededProject& operator=(const SeededProject&) = delete;

    const db::Projekt& row() const { return *m_row; }
    const std::shared_ptr<db::Projekt>& shared_row() const { return m_row; }

private:
    std::filesystem::path m_path;
    std::shared_ptr<db::Projekt> m_row;
};

/// A teryt that records each call before it hands it to the stand-in.
struct RecordingTeryt {
    // One text per call in call order, such as `obreb('Zarzecze', '146501_1.0005')`; tests index
    // into it, so the order is part of what they check.
    std::vector<std::string> calls;
    std::shared_ptr<teryt::Api> api;

    RecordingTeryt() {
        const std::shared_ptr<teryt::Api> real = teryt::make_api(teryt::read_table(
            std::string(KAL_SOURCE_DIR) + "/host/teryt/data/teryt_jednostki.csv"));
        // The wrapper has to be a separate object. If the lambdas were assigned into `real`
        // itself, `real->formalna_nazwa_jednostki` would call the lambda again without end. The
        // lambdas share ownership of `real`, which keeps it alive after the constructor returns.
        api = std::make_shared<teryt::Api>(*real);
        api->formalna_nazwa_jednostki = [this, real](const Value& written,
                                                     const kal::ValueList& further,
                                                     const Value& code, bool short_name) {
            // The long form of the name is marked in the record, since the short and the long
            // request otherwise carry equal arguments.
            calls.push_back("jednostka(" + describe(written, further, code) +
                            (short_name ? ")" : ", short=False)"));
            return real->formalna_nazwa_jednostki(written, further, code, short_name);
        };
        api->formalna_nazwa_obrebu = [this, real](const Value& written,
                                                  const kal::ValueList& further,
                                                  const Value& location) {
            calls.push_back("obreb(" + describe(written, further, location) + ")");
            return real->formalna_nazwa_obrebu(written, further, location);
        };
        // Registering must come before the reload: `load()` takes the modules from the registry,
        // and a binding made earlier would go on using the former teryt.
        kal::plugin::Registry::instance().provide(teryt::MODULE_NAME, api);
        dc::unload_for_tests();
        dc::load();
    }

    // Writes the arguments in the order they were passed. The Python form keeps types apart: the
    // text '12' is quoted and the number 12 is not, so a value converted on its way would show up.
    static std::string describe(const Value& written, const kal::ValueList& further,
                                const Value& last) {
        std::string out = kal::py::py_repr(written);
        for (const Value& value : further) {
            out += ", " + kal::py::py_repr(value);
        }
        return out + ", " + kal::py::py_repr(last);
    }
};

class location : public host_fixture::LoadedHosts {};

// Candidates are tried in the order parcel identifier, `zgl_id_obreb`, `zgl_obreb`, then the
// project's parcels. The first that holds a precinct identifier gives both results, so unit and
// precinct come from one source.
TEST_F(location, unit_and_precinct_identifiers_from_the_first_candidate_that_holds_one) {
    struct Case {
        const char* note;
        Value parcel_id;
        Value project_id_obreb;
        Value project_obreb;
        std::pair<std::string, std::string> expected;
    };
    // The shape is strict at its end: after the four digits may come the end of the text or a dot,
    // but not a blank or another digit. "146501_1.00051" is therefore passed over instead of being
    // cut to 0005, and the name "obręb 061304_5.0011." supplies the answer.
    const std::vector<Case> cases = {
        {"the parcel decides",
         Value("146501_1.0005.123/4"),
         Value("061304_5.0012"),
         Value(""),
         {"146501_1", "146501_1.0005"}},
        {"a precinct identifier alone",
         Value("146501_1.0005"),
         Value(""),
         Value(""),
         {"146501_1", "146501_1.0005"}},
        {"a final line break counts as the end",
         Value("146501_1.0005\n"),
         Value(""),
         Value(""),
         {"146501_1", "146501_1.0005"}},
        {"a blank after the digits: next candidate",
         Value("146501_1.0005 Zarzecze"),
         Value("061304_5.0012"),
         Value(""),
         {"061304_5", "061304_5.0012"}},
        {"a fifth digit: next candidate",
         Value("146501_1.00051"),
         Value(""),
         Value("obręb 061304_5.0011."),
         {"061304_5", "061304_5.0011"}},
        {"anywhere in the written name",
         Value(""),
         Value(""),
         Value("Obręb nr 146501_1.0002.stary"),
         {"146501_1", "146501_1.0002"}},
        {"the project's parcels last",
         Value(),
         Value("x"),
         Value("y"),
         {"146501_1", "146501_1.0001"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        // A fresh map for each case; its parcel 146501_1.0001.7 stays in place, and the last case
        // falls back on it because null, "x" and "y" hold no identifier.
        Value project = project_map();
        project.set("zgl_id_obreb", c.project_id_obreb);
        project.set("zgl_obreb", c.project_obreb);
        const auto [unit, precinct] = detail::identyfikatory_jednostki_i_obrebu(
            Value::map({{"identyfikator_pelny", c.parcel_id}}), project);
        EXPECT_EQ(unit, Value(c.expected.first));
        EXPECT_EQ(precinct, Value(c.expected.second));
    }
}

TEST_F(location, identifiers_without_a_match) {
    // No identifier and no project: two empty texts.
    const auto none = detail::identyfikatory_jednostki_i_obrebu(Value::map());
    EXPECT_EQ(none, (std::pair<Value, Value>{Value(""), Value("")}));
    // A project and no matching candidate: its unit code and the empty text.
    const Value project = Value::map({{"zgl_id_obreb", "146501_1"}, {"zgl_obreb", "Zarzecze"}});
    const auto unit_only = detail::identyfikatory_jednostki_i_obrebu(
        Value::map({{"identyfikator_pelny", "7"}}), project);
    EXPECT_EQ(unit_only, (std::pair<Value, Value>{Value("146501_1"), Value("")}));
    // A parcel that is no map has no identifier.
    const auto from_row = detail::identyfikatory_jednostki_i_obrebu(Value("146501_1.0005.1"));
    EXPECT_EQ(from_row, (std::pair<Value, Value>{Value(""), Value("")}));
    // The code is found inside a longer text as well: the leading "a." is skipped and the precinct
    // digits are dropped.
    EXPECT_EQ(detail::kod_jednostki_z_wartosci(Value("a.146501_1.0001")), Value("146501_1"));
    const SeededProject stored(project_map());
    EXPECT_EQ(detail::kod_jednostki_z_projektu(stored.row()), Value("146501_1"));
    std::vector<Value> identifiers;
    // The visitor's result steers the walk: true asks for the next identifier, false ends it. Here
    // it collects the whole list.
    detail::visit_project_parcel_identifiers(stored.row(), [&](const Value& identifier) {
        identifiers.push_back(identifier);
        return true;
    });
    EXPECT_EQ(identifiers, std::vector<Value>{Value("146501_1.0001.7")});
}

/// Projects stored with their parcels, read as `Projekt` rows of an open
/// session as the documents read them.
class stored_location : public ::testing::Test {
protected:
    project_fixture::SeededDatabase database;

    /// A project with these fields and one parcel per identifier, in order.
    std::int64_t project(Value fields, const std::vector<Value>& identifiers) const {
        // Sets `dzialki` last, so the identifiers given win over parcels already in the fields.
        fields.set("dzialki", parcels_of(identifiers));
        return database.add_project(fields);
    }
    // The parcel number is the position in the list, so parcels stay distinguishable even when the
    // same identifier occurs several times, as in the repeated sample below.
    static Value parcels_of(const std::vector<Value>& identifiers) {
        Value parcels = Value::list();
        for (std::size_t i = 0; i < identifiers.size(); ++i) {
            parcels.push_back(Value::map({{"identyfikator_pelny", identifiers[i]},
                                          {"numer_dzialki", Value(std::to_string(i))}}));
        }
        return parcels;
    }
};

/// `count` identifiers that hold neither a precinct identifier nor a unit
/// code, but for the given ones at their positions.
std::vector<Value> plain_identifiers(std::size_t count,
                                     const std::vector<std::pair<std::size_t, Value>>& at = {}) {
    std::vector<Value> out;
    for (std::size_t i = 0; i < count; ++i) {
        // Gives "800/1", "801/1" and so on. Without an underscore or a dot they match neither
        // pattern, yet they still have to be read and passed over.
        out.emplace_back(std::to_string(800 + i) + "/1");
    }
    for (const auto& [position, identifier] : at) {
        // `at` throws for a position outside the list, so a mistyped case fails instead of writing
        // past the end.
        out.at(position) = identifier;
    }
    return out;
}

// Identifiers are fetched from the database in batches, and the walk decides how many batches are
// needed. The number read is therefore a batch boundary or the end of the list, not the number
// handed out.
TEST_F(stored_location, parcel_identifiers_are_read_in_growing_batches_only_as_far_as_the_walk) {
    std::vector<Value> all;
    for (int i = 0; i < 300; ++i) {
        all.emplace_back("061304_5.0012." + std::to_string(i));
    }
    const std::int64_t id = project(Value::map(), all);
    db::DbSession session(database.engine());
    const std::shared_ptr<db::Projekt> row = session.get<db::Projekt>(id);
    // Batches of 64, 64, 128, then the 44 left.
    const std::pair<std::size_t, std::size_t> stops[] = {{1, 64},    {64, 64},   {65, 128},
                                                         {128, 128}, {129, 256}, {256, 256},
                                                         {257, 300}, {300, 300}, {301, 300}};
    // The pairs sit on both sides of the batch limits: stopping at the 64th identifier costs 64
    // reads, stopping at the 65th costs 128. With 301 the visitor does not stop the walk, which
    // ends at the 300 stored.
    for (const auto& [stop_after, read] : stops) {
        SCOPED_TRACE(stop_after);
        // A new reader for each stop, because one reader keeps what it has read and its count
        // would carry over from the stop before.
        detail::ProjectParcelIdentifiers identifiers;
        std::vector<Value> handed;
        identifiers.visit(*row, [&](const Value& identifier) {
            handed.push_back(identifier);
            // The identifier is stored before the test, so with `stop_after` 1 the first call
            // already returns false.
            return handed.size() < stop_after;
        });
        // The smaller of the two numbers keeps the end iterator inside `all` for the stop at 301.
        EXPECT_EQ(handed,
                  std::vector<Value>(all.begin(), all.begin() + std::min(stop_after, all.size())));
        EXPECT_EQ(identifiers.read(), read);
    }
    // Later walks start from the first again over what was read, and read
    // on only past it.
    detail::ProjectParcelIdentifiers identifiers;
    std::vector<Value> handed;
    // Stops at the first identifier, which leaves a full batch of 64 in the reader. The second
    // walk has to hand those out again from the start before it fetches the rest.
    identifiers.visit(*row, [&](const Value&) { return false; });
    identifiers.visit(*row, [&](const Value& identifier) {
        handed.push_back(identifier);
        return true;
    });
    EXPECT_EQ(handed, all);
    EXPECT_EQ(identifiers.read(), 300u);
    // A project without parcels hands none.
    const std::int64_t empty = project(Value::map(), {});
    detail::ProjectParcelIdentifiers none;
    none.visit(*session.get<db::Projekt>(empty), [](const Value&) {
        // The visitor must not run for an empty list; a call would be recorded as a failure.
        ADD_FAILURE() << "an identifier of a project without parcels";
        return true;
    });
    EXPECT_EQ(none.read(), 0u);
}

// A precinct identifier anywhere beats a unit code found earlier. A search may stop at the first
// precinct, but it has to read the whole list before it can settle for a unit code or for nothing,
// which is why those cases read 300.
TEST_F(stored_location, the_location_searches_read_the_parcels_only_up_to_the_batch_of_the_match) {
    struct Case {
        const char* note;
        Value id_obreb;
        std::vector<std::pair<std::size_t, Value>> at;
        const char* location;
        std::pair<const char*, const char*> identifiers;
        std::size_t read;
    };
    // A full parcel identifier; the searches are expected to cut the parcel number and answer
    // 061304_5.0012.
    const Value precinct("061304_5.0012.9");
    // The position decides the count: 63 is the last of the first batch (64 read), 64 opens the
    // second (128) and 128 opens the third (256). A precinct in the project's field needs no
    // parcel at all, so 0 are read. Among unit codes the first wins, position 100 before 200.
    const std::vector<Case> cases = {
        {"the precinct in the project's field",
         Value("146501_1.0005"),
         {{0, precinct}},
         "146501_1.0005",
         {"146501_1", "146501_1.0005"},
         0},
        {"the precinct in the first identifier",
         Value(""),
         {{0, precinct}, {1, Value("146501_1.0005.2")}},
         "061304_5.0012",
         {"061304_5", "061304_5.0012"},
         64},
        {"the precinct last in the first batch",
         Value(),
         {{63, precinct}},
         "061304_5.0012",
         {"061304_5", "061304_5.0012"},
         64},
        {"the precinct first past the first batch, after a unit code",
         Value("146501_1"),
         {{64, precinct}},
         "061304_5.0012",
         {"061304_5", "061304_5.0012"},
         128},
        {"the precinct in the third batch",
         Value(),
         {{128, precinct}, {299, Value("146501_1.0005.2")}},
         "061304_5.0012",
         {"061304_5", "061304_5.0012"},
         256},
        {"only a unit code, in the field",
         Value("146501_1"),
         {},
         "146501_1",
         {"146501_1", ""},
         300},
        {"only a unit code, among the parcels",
         Value(""),
         {{100, Value("061304_5")}, {200, Value("146501_1")}},
         "061304_5",
         {"061304_5", ""},
         300},
        {"nothing", Value("Zarzecze"), {}, "", {"", ""}, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        const std::int64_t id =
            project(Value::map({{"zgl_id_obreb", c.id_obreb}}), plain_identifiers(300, c.at));
        db::DbSession session(database.engine());
        const std::shared_ptr<db::Projekt> row = session.get<db::Projekt>(id);
        const std::pair<Value, Value> expected{Value(c.identifiers.first),
                                               Value(c.identifiers.second)};
        {
            // A scope of its own for each search, so the count below measures this search alone
            // and not batches that an earlier one had fetched. The count has to be asked before
            // the scope ends.
            const detail::ProjectParcelReadScope scope;
            EXPECT_EQ(detail::identyfikator_lokalizacji_projektu(*row), Value(c.location));
            EXPECT_EQ(detail::scoped_parcel_identifiers_read(*row), c.read);
        }
        {
            const detail::ProjectParcelReadScope scope;
            // The empty map stands for a parcel without an identifier, so the search goes straight
            // to the project and must stop at the same batch as the one above.
            EXPECT_EQ(detail::identyfikatory_jednostki_i_obrebu(Value::map(), *row), expected);
            EXPECT_EQ(detail::scoped_parcel_identifiers_read(*row), c.read);
        }
        // Without a scope the same answers.
        EXPECT_EQ(detail::identyfikator_lokalizacji_projektu(*row), Value(c.location));
        EXPECT_EQ(detail::identyfikatory_jednostki_i_obrebu(Value::map(), *row), expected);
    }
}

// Compares the batched search with a plain one over the complete list, written out in the test,
// and then the row form of the project with the map form.
TEST_F(stored_location, the_searches_give_what_the_whole_list_gives_on_the_sample_parcels) {
    // The sample's parcel identifiers in file order, each once, over and
    // over so that the list spans several batches.
    std::ifstream file(std::string(KAL_SAMPLES_DIR) + "/dane-EGiB.gml", std::ios::binary);
    // The extra parentheses around the first argument make this a variable; without them the line
    // would declare a function.
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    const std::string tag = "<egb:idDzialki>";
    std::vector<std::string> sample;
    // The position moves past the tag inside the loop body; the next search starts there and so
    // cannot find the same tag again.
    for (std::size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at)) {
        at += tag.size();
        const std::string identifier = text.substr(at, text.find('<', at) - at);
        // A linear search instead of a set, because the order of the file has to be kept: which
        // identifier comes first decides the expected result.
        if (std::find(sample.begin(), sample.end(), identifier) == sample.end()) {
            sample.push_back(identifier);
        }
    }
    // Stops the test when the sample could not be read. With an empty sample the loop below would
    // add nothing and not end.
    ASSERT_GT(sample.size(), 10u);
    std::vector<std::string> repeated;
    // Appends the sample as a whole, so the final size can exceed 200; later code uses
    // `repeated.size()` for that reason.
    while (repeated.size() < 200) {
        repeated.insert(repeated.end(), sample.begin(), sample.end());
    }
    const teryt::Api& api = *dc::detail::bound().teryt;
    // `stripped` is also the index of the first identifier that still has its precinct: 63 closes
    // the first batch, 64 opens the second and 129 lies in the third. With the full size no
    // precinct is left, so the answer is the unit code of the field or the empty text.
    for (const std::size_t stripped :
         {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65},
          std::size_t{129}, repeated.size()}) {
        for (const Value& id_obreb : {Value(), Value("146501_1")}) {
            SCOPED_TRACE(std::to_string(stripped) + " " + kal::py::py_repr(id_obreb));
            // The first `stripped` identifiers cut to their parcel numbers.
            std::vector<Value> identifiers;
            for (std::size_t i = 0; i < repeated.size(); ++i) {
                const std::string& full = repeated[i];
                // Keeps what follows the last dot: "146501_1.0001.7" becomes "7". Without a dot
                // `rfind` gives `npos`, and adding 1 wraps to 0, which keeps the text whole.
                identifiers.emplace_back(i < stripped ? full.substr(full.rfind('.') + 1) : full);
            }
            Value fields = Value::map({{"zgl_id_obreb", id_obreb}, {"zgl_obreb", "Zarzecze"}});
            const std::int64_t id = project(fields, identifiers);
            db::DbSession session(database.engine());
            const std::shared_ptr<db::Projekt> row = session.get<db::Projekt>(id);
            // The whole list as the database returns it, searched whole: the
            // first candidate with a precinct identifier, else the first
            // with a unit code.
            std::vector<Value> candidates{id_obreb};
            // Sorting by id fixes the order of the candidates, on which the first match depends; a
            // query without it promises no order.
            for (const std::vector<Value>& stored :
                 session.query_columns(db::Dzialka::info(), {db::col("identyfikator_pelny")})
                     .filter(db::col("projekt_id") == Value(id))
                     .order_by(db::asc(db::col("id")))
                     .all()) {
                candidates.push_back(stored.at(0));
            }
            Value whole("");
            // The patterns form the outer loop so that the precinct is looked for in the complete
            // list before any unit code counts. With the loops swapped, the unit code in
            // `zgl_id_obreb` would beat a precinct in a later parcel. Once `whole` is filled it is
            // left alone, so the first match stays.
            for (const auto& code_in : {api.kod_obrebu_z_teryt, api.kod_jednostki_z_teryt}) {
                for (const Value& candidate : candidates) {
                    if (whole == Value("")) {
                        whole = code_in(candidate);
                    }
                }
            }
            EXPECT_EQ(detail::identyfikator_lokalizacji_projektu(*row), whole);
            // The project as a map holds the whole list in memory.
            fields.set("dzialki", parcels_of(identifiers));
            // Neither parcel holds a precinct, so both calls go on to the project. "7" checks that
            // an identifier without a match is treated like a missing one.
            for (const Value& parcel : {Value::map(), Value::map({{"identyfikator_pelny", "7"}})}) {
                EXPECT_EQ(detail::identyfikatory_jednostki_i_obrebu(parcel, *row),
                          detail::identyfikatory_jednostki_i_obrebu(parcel, fields));
            }
        }
    }
}

// A scope can keep a project's row so that later reads by id reuse it. The lookups check that the
// same shared object comes back, and that it is tied to the id, to the type of the id and to the
// lifetime of the outermost scope.
TEST_F(location, a_kept_project_row_serves_its_own_project_within_its_scope_only) {
    const SeededProject stored(project_map());
    const std::int64_t id = *stored.row().id();
    // Without a scope nothing is kept.
    detail::keep_scoped_project_row(stored.shared_row());
    EXPECT_EQ(detail::scoped_project_row(Value(id)), nullptr);
    {
        const detail::ProjectParcelReadScope scope;
        EXPECT_EQ(detail::scoped_project_row(Value(id)), nullptr) << "nothing kept yet";
        detail::keep_scoped_project_row(stored.shared_row());
        EXPECT_EQ(detail::scoped_project_row(Value(id)), stored.shared_row());
        {
            const detail::ProjectParcelReadScope inner;
            EXPECT_EQ(detail::scoped_project_row(Value(id)), stored.shared_row())
                << "an inner scope shares it";
        }
        EXPECT_EQ(detail::scoped_project_row(Value(id)), stored.shared_row())
            << "the inner scope's end keeps it";
        // Another project, or an id that is no whole number, is read anew.
        EXPECT_EQ(detail::scoped_project_row(Value(id + 1)), nullptr);
        // The id as text must not match, even though it spells the same number.
        EXPECT_EQ(detail::scoped_project_row(Value(std::to_string(id))), nullptr);
        // If the id is 1, this is the boolean true, which compares equal to 1 in Python terms but
        // must not be taken for an id.
        EXPECT_EQ(detail::scoped_project_row(Value(id == 1)), nullptr);
        EXPECT_EQ(detail::scoped_project_row(Value()), nullptr);
    }
    // The next scope starts without the row of the one before.
    const detail::ProjectParcelReadScope next;
    EXPECT_EQ(detail::scoped_project_row(Value(id)), nullptr);
}

// The location values overwrite keys that are already present: `{GMINA}` changes from "stara" to
// "Wzorcowo", while the unrelated `{INNE}` is left as it was.
TEST_F(location, location_keys_on_a_copy_of_the_map) {
    const Value given = Value::map({{"{GMINA}", "stara"}, {"{INNE}", "zostaje"}});
    const Value filled = detail::uzupelnij_zmienne_lokalizacji_wzde(given, project_map());
    EXPECT_EQ(given, Value::map({{"{GMINA}", "stara"}, {"{INNE}", "zostaje"}}))
        << "the caller's map is unchanged";
    const Value expected = Value::map({{"{GMINA}", "Wzorcowo"},
                                       {"{INNE}", "zostaje"},
                                       {"{gmina}", "Wzorcowo"},
                                       {"{ZGL_JEDNOSTKA}", "Wzorcowo - miasto"},
                                       {"{JRG_NAZWA}", "Wzorcowo - miasto"},
                                       {"{OBREB}", "Zarzecze"},
                                       {"{ZGL_OBREB}", "Zarzecze"},
                                       {"{OBREB_NAZWA}", "Zarzecze"}});
    EXPECT_EQ(filled, expected);
    // The order of the keys is checked too: those of the given map keep their places and the new
    // ones follow.
    EXPECT_EQ(filled.keys(), expected.keys());
    // Null gives exactly the seven location keys; a row reads the same.
    const SeededProject stored(project_map());
    // The row was stored from the same fields as the map, so any difference would come from the
    // way the row is read.
    const Value seven = detail::uzupelnij_zmienne_lokalizacji_wzde(Value(), stored.row());
    EXPECT_EQ(seven, detail::uzupelnij_zmienne_lokalizacji_wzde(Value(), project_map()));
    EXPECT_EQ(seven.keys(),
              (std::vector<std::string>{"{GMINA}", "{gmina}", "{ZGL_JEDNOSTKA}", "{JRG_NAZWA}",
                                        "{OBREB}", "{ZGL_OBREB}", "{OBREB_NAZWA}"}));
}

TEST_F(location, further_values_reach_teryt_between_the_written_name_and_the_code) {
    RecordingTeryt recording;
    // The result is dropped on purpose; the recorded calls are what this test looks at. The number
    // 12 among the further values shows that they are passed on without being turned into text.
    static_cast<void>(detail::uzupelnij_zmienne_lokalizacji_wzde(
        Value(), project_map(), {Value("146501_1.0001.7"), Value(12)}));
    // Two unit names are asked for, short and long, then the precinct. The precinct's code comes
    // from the project's own field (0005), although the further value names a parcel in 0001.
    EXPECT_EQ(recording.calls,
              (std::vector<std::string>{
                  "jednostka('Wzorcowo', '146501_1.0001.7', 12, '146501_1')",
                  "jednostka('Wzorcowo', '146501_1.0001.7', 12, '146501_1', short=False)",
                  "obreb('Zarzecze', '146501_1.0001.7', 12, '146501_1.0005')"}));
    // Clears the record so that the next comparison sees just the calls made after this point.
    recording.calls.clear();
    // Without further values only the written name and the code go; missing
    // fields are read as the empty text.
    static_cast<void>(detail::nazwa_gminy_z_projektu(Value::map()));
    EXPECT_EQ(recording.calls, (std::vector<std::string>{"jednostka('', '')"}));
}

TEST_F(location, boundary_point_map_asks_the_precinct_name_by_the_parcels_own_precinct) {
    RecordingTeryt recording;
    const Value parcel =
        Value::map({{"identyfikator_pelny", "146501_1.0001.7"}, {"numer_dzialki", Value()}});
    // The third argument adds the caller's own keys; `{X}` has to arrive in the result with its
    // number unchanged.
    const Value map =
        detail::mapuj_zmienne_wzde_punktow(project_map(), parcel, Value::map({{"{X}", 1}}));
    EXPECT_EQ(map["{OBREB}"], Value("Zarzecze"));
    EXPECT_EQ(map["{ZGL_OBREB}"], Value("Zarzecze"));
    // Differs from `{OBREB}` because it is looked up by the parcel's precinct 0001 and not by the
    // project's 0005. It comes from the last teryt call and replaces the name that the location
    // keys had set.
    EXPECT_EQ(map["{OBREB_NAZWA}"], Value("Śródmieście Wzorcowe"));
    EXPECT_EQ(map["{NUMER_DZIALKI}"], Value("")) << "an absent number is the empty text";
    EXPECT_EQ(map["{IDENTYFIKATOR_DZIALKI}"], Value("146501_1.0001.7"));
    EXPECT_EQ(map["{JRG_ID}"], Value("146501_1"));
    EXPECT_EQ(map["{OBREB_ID}"], Value("146501_1.0001"));
    EXPECT_EQ(map["{X}"], Value(1));
    EXPECT_EQ(recording.calls.back(), "obreb('Zarzecze', '146501_1.0001')");
    // Index 2 follows the two unit name calls. This precinct call belongs to the location keys,
    // hence the project's code 0005 with the parcel's identifier as a further value.
    EXPECT_EQ(recording.calls[2], "obreb('Zarzecze', '146501_1.0001.7', '146501_1.0005')");

    // No precinct found: {OBREB_ID} is empty and the name is asked with it.
    const Value bare = Value::map({{"identyfikator_pelny", "7"}, {"numer_dzialki", "7"}});
    const Value project = Value::map({{"zgl_obreb", "Zarzecze"}, {"zgl_id_obreb", "146501_1"}});
    const Value unit_only = detail::mapuj_zmienne_wzde_punktow(project, bare);
    EXPECT_EQ(unit_only["{OBREB_ID}"], Value(""));
    EXPECT_EQ(unit_only["{JRG_ID}"], Value("146501_1"));
    // With no precinct code to look up, the name stays as it is written in the project.
    EXPECT_EQ(unit_only["{OBREB_NAZWA}"], Value("Zarzecze"));
    EXPECT_EQ(unit_only["{NUMER_DZIALKI}"], Value("7"));
}

TEST_F(location, required_fields_and_teryt_errors_reach_the_caller) {
    const Value parcel =
        Value::map({{"identyfikator_pelny", "146501_1.0001.7"}, {"numer_dzialki", "7"}});
    // The key `numer_dzialki` is missing altogether, which is an error, whereas a key that is
    // present with null gives the empty text, as in the test above.
    EXPECT_THROW(detail::mapuj_zmienne_wzde_punktow(project_map(),
                                                    Value::map({{"identyfikator_pelny", "x"}})),
                 kal::KeyError);
    // A Projekt row always has its columns; a parcel row lacking a field
    // cannot exist, so the missing-field error of rows is a map's here.
    EXPECT_THROW(
        detail::mapuj_zmienne_wzde_punktow(Value::map({{"zgl_jednostka", "Wzorcowo"}}), parcel),
        kal::KeyError);
    // The unit name is unknown, and the precinct field and the parcels are emptied too. Otherwise
    // the code 146501_1 would be found there and could reach the lookup along with the name.
    Value unknown = project_map();
    unknown.set("zgl_jednostka", "Atlantyda");
    unknown.set("zgl_id_obreb", "");
    unknown.set("dzialki", Value::list());
    EXPECT_THROW(detail::uzupelnij_zmienne_lokalizacji_wzde(Value(), unknown),
                 kal::host::admin_boundary_checks::LocationValidationError);
}

// A plain test without the fixture, because it takes modules out of the registry and loads again
// itself. The sheet index is optional: without it the load succeeds and the designation is empty.
// Teryt and the boundary checks are required, and `load()` throws an `ImportError` without them.
TEST(location_load, loads_without_sheet_index_and_fails_without_teryt) {
    host_fixture::register_standard_hosts();
    const Value project =
        Value::map({{"gml_cache_json", R"([{"nr": "1", "_points": [[5579990.0, 6212010.0]]}])"}});
    kal::plugin::Registry::instance().remove(kal::host::sheet_index::MODULE_NAME);
    dc::unload_for_tests();
    dc::load();
    EXPECT_EQ(dc::detail::bound().sheet_index, nullptr);
    EXPECT_NE(dc::detail::bound().teryt, nullptr);
    EXPECT_EQ(detail::map_sheet_designation(project), Value(""))
        << "no sheet index: an empty designation";

    kal::host::sheet_index::register_standin();
    dc::unload_for_tests();
    dc::load();
    EXPECT_NE(dc::detail::bound().sheet_index, nullptr);
    EXPECT_EQ(detail::map_sheet_designation(project), Value("6.115.27.01.1.1"));
    // A sheet index without its name counts as missing.
    auto nameless = kal::host::sheet_index::register_standin();
    // The handle refers to the registered object, so clearing the function here changes what the
    // following `load()` finds.
    nameless->oblicz_godlo_dla_projektu = nullptr;
    dc::unload_for_tests();
    dc::load();
    EXPECT_EQ(detail::map_sheet_designation(project), Value(""));

    kal::plugin::Registry::instance().remove(kal::host::teryt::MODULE_NAME);
    dc::unload_for_tests();
    EXPECT_THROW(dc::load(), kal::ImportError);
    // A teryt without one of its names does not load either.
    auto lacking = kal::host::teryt::make_api({});
    lacking->kod_obrebu_z_teryt = nullptr;
    kal::plugin::Registry::instance().provide(kal::host::teryt::MODULE_NAME, lacking);
    // Written as try and catch because the text of the error is checked as well: it names the
    // missing function and its module.
    try {
        dc::load();
        ADD_FAILURE() << "no error";
    } catch (const kal::ImportError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "cannot import name 'kod_obrebu_z_teryt' from 'teryt'");
    }
    kal::plugin::Registry::instance().remove(kal::host::admin_boundary_checks::MODULE_NAME);
    // Puts a complete teryt back, so that the error below can only be due to the boundary checks
    // removed just before.
    kal::host::teryt::register_standin();
    EXPECT_THROW(dc::load(), kal::ImportError);
    // The registry is shared by the whole process, so the standard modules are restored here. The
    // unload comes last and leaves no binding from this test behind.
    host_fixture::register_standard_hosts();
    dc::unload_for_tests();
}

} // namespace
