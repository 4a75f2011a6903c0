// The control network: the list folder, reading the list through the
// store, the work centre and the tests of one control measurement.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sys/env.hpp"
#include "common/value/py.hpp"
#include "common/value/value.hpp"
#include "host/benchmark_store/benchmark_store.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "operat/report_outline/detail/internal.hpp"
#include "operat/report_outline/report_outline.hpp"
#include "operat/report_outline/tests/fixture.hpp"

namespace kal::operat::report_outline {
namespace {

namespace bs = kal::host::benchmark_store;
using testing::ReportTest;

// Checks the control-network functions: where the list folder comes from, how lists and points are
// read through the registered store, how the work centre is computed, and when a measurement
// counts as complete. Tests that need files or the store run on the ReportTest fixture with its
// own folder, while the pure rules are tables of cases. To see what is passed on, some tests
// register a RecordingStore, which logs its calls and returns marker values.
TEST(control_network, the_list_folder_is_the_variable_as_it_stands_else_the_office_drive) {
    struct FolderCase {
        std::optional<std::string> variable;
        std::string folder;
    };
    const std::vector<FolderCase> cases = {
        {std::nullopt, "K:\\OSNOWA"},
        {"", "K:\\OSNOWA"},
        // Not trimmed: a blank is a folder name of its own.
        {" ", " "},
        {" /srv/osnowa/ ", " /srv/osnowa/ "},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.variable.value_or("(unset)"));
        kal::env::ScopedEnv env;
        if (c.variable) {
            env.set("KALVIRON_OSNOWA_DIR", *c.variable);
        } else {
            // An unset variable and one set to empty text are separate cases, so this one cannot
            // be replaced by setting "".
            env.unset("KALVIRON_OSNOWA_DIR");
        }
        EXPECT_EQ(osnowa_dir(), c.folder);
    }
}

/// A store that records what it was asked.
struct RecordingStore {
    // One line for each call, in call order, so a test can also prove that a call was not made.
    std::vector<std::string> calls;
    // The lambdas keep a pointer to this recorder, so it must stay in place and alive for as long
    // as the store it returns may be called.
    std::shared_ptr<bs::Api> api() {
        auto store = std::make_shared<bs::Api>();
        // Folder reading returns a map with the points under "punkty", and file reading below
        // returns a tuple with the points first. The different marker texts show which of the two
        // paths produced a result.
        store->wczytaj = [this](const std::string& folder) {
            calls.push_back("wczytaj " + folder);
            return Value::map({{"punkty", Value::list({Value("z folderu")})}});
        };
        store->wczytaj_wsp = [this](const std::string& path) {
            calls.push_back("_wczytaj_wsp " + path);
            return Value::tuple({Value::list({Value("z pliku")}), Value::list()});
        };
        store->znajdz = [this](const Value& points, const Value& nr) {
            calls.push_back("znajdz " + std::to_string(points.size()) + " " + nr.as_str());
            return Value("znaleziony");
        };
        store->kandydaci = [this](const Value& points, const Value& center, double km) {
            // std::to_string writes a double with six decimals, so a limit of 7 is logged as
            // "7.000000".
            calls.push_back("kandydaci " + std::to_string(points.size()) + " " +
                            std::to_string(center.size()) + " " + std::to_string(km));
            return Value::list();
        };
        return store;
    }
};

TEST_F(ReportTest, the_standard_list_name_in_any_case_reads_the_folder_and_another_file_itself) {
    RecordingStore recording;
    kal::plugin::Registry::instance().provide<bs::Api>(bs::MODULE_NAME, recording.api());
    // The list lies in a subfolder so that a folder named WSP.txt can be made in dir() later
    // without meeting a file whose name differs only in letter case.
    const kal::fs::Path sub = dir() / "powiat";
    std::filesystem::create_directory(sub);
    kal::fs::write_file_bytes(sub / "wsp.TXT", "1 2 3\n");
    kal::fs::write_file_bytes(dir() / "inna.txt", "1 2 3\n");

    // The store receives the folder that holds the file, not the path of the file, as the call log
    // at the end confirms.
    EXPECT_EQ(wczytaj_osnowe((sub / "wsp.TXT").string()), Value::list({Value("z folderu")}));
    EXPECT_EQ(wczytaj_osnowe((dir() / "inna.txt").string()), Value::list({Value("z pliku")}));
    // A folder, even one named like the list, and a missing path give nothing.
    std::filesystem::create_directory(dir() / "WSP.txt");
    // The path exists but is a folder, so a test for mere existence would not be enough to return
    // the empty list.
    EXPECT_EQ(wczytaj_osnowe((dir() / "WSP.txt").string()), Value::list());
    EXPECT_EQ(wczytaj_osnowe((dir() / "brak.txt").string()), Value::list());
    // Two entries for four reads: the folder and the missing path never reached the store.
    EXPECT_EQ(recording.calls,
              (std::vector<std::string>{"wczytaj " + sub.string(),
                                        "_wczytaj_wsp " + (dir() / "inna.txt").string()}));
}

TEST_F(ReportTest, the_list_is_read_through_the_registered_store) {
    // The second line has no height, so point 502 is read with a null `h`.
    const std::string path = write_list("501 5000.10 6000.20 215.5\n502 5001 6001\n");
    const Value points = wczytaj_osnowe(path);
    ASSERT_EQ(points.size(), 2U);
    EXPECT_EQ(points[0]["nr"], Value("501"));
    EXPECT_EQ(points[1]["h"], Value());
    // The number is asked for as an integer although the list gives texts such as "501"; the
    // lookup still finds the point.
    EXPECT_EQ(znajdz_punkt_osnowy(points, Value(502)), points[1]);
    // Point 501 lies about 0.22 m from this centre and 502 about 1.41 m, both far within the
    // limit. Only 501 remains, because 502 has no height.
    const Value near = kandydaci_osnowy(points, Value::tuple({Value(5000.0), Value(6000.0)}));
    ASSERT_EQ(near.size(), 1U);
    EXPECT_EQ(near[0]["nr"], Value("501"));
}

TEST_F(ReportTest, a_bare_list_name_reads_the_list_of_the_current_folder) {
    write_list("9 1 2 3\n");
    // Saves the current folder before it is changed and restores it in the destructor, so it is
    // put back even when ASSERT_EQ leaves the test early.
    struct CurrentFolder {
        std::filesystem::path saved = std::filesystem::current_path();
        ~CurrentFolder() { std::filesystem::current_path(saved); }
    } restore;
    std::filesystem::current_path(dir());
    // A bare name has no folder part, so the reader must take the current folder as the place of
    // the list.
    const Value points = wczytaj_osnowe("WSP.txt");
    ASSERT_EQ(points.size(), 1U);
    EXPECT_EQ(points[0]["nr"], Value("9"));
}

TEST_F(ReportTest, the_store_is_asked_with_the_arguments_unchanged_and_the_seven_km_limit) {
    RecordingStore recording;
    kal::plugin::Registry::instance().provide<bs::Api>(bs::MODULE_NAME, recording.api());
    const Value points = Value::list({Value(1), Value(2)});
    // The blanks around 7 must arrive in the log: trimming the number is left to the store.
    EXPECT_EQ(znajdz_punkt_osnowy(points, Value(" 7 ")), Value("znaleziony"));
    // The result does not matter here; the call is made for its log entry, which holds two points,
    // a centre of two values and the limit.
    kandydaci_osnowy(points, Value::tuple({Value(1.0), Value(2.0)}));
    EXPECT_EQ(recording.calls,
              (std::vector<std::string>{"znajdz 2  7 ", "kandydaci 2 2 7.000000"}));
}

TEST_F(ReportTest, without_the_store_the_list_operations_fail_even_for_a_missing_path) {
    kal::plugin::Registry::instance().remove(bs::MODULE_NAME);
    // With a store registered, a missing path gives an empty list. The error here shows that the
    // store is looked up before the path is examined.
    EXPECT_THROW(wczytaj_osnowe((dir() / "brak.txt").string()), kal::ImportError);
    EXPECT_THROW(znajdz_punkt_osnowy(Value::list(), Value("1")), kal::ImportError);
    EXPECT_THROW(kandydaci_osnowy(Value::list(), Value()), kal::ImportError);
    // The rest of the module works without it.
    EXPECT_FALSE(kontrola_na_punkcie_granicznym(Value()));
}

TEST_F(ReportTest, a_store_lacking_a_member_or_giving_no_points_entry_fails_the_call) {
    auto store = std::make_shared<bs::Api>();
    // The reader succeeds but its map lacks "punkty", so the failure must come from the lookup of
    // that entry.
    store->wczytaj = [](const std::string&) { return Value::map(); };
    store->znajdz = nullptr;
    kal::plugin::Registry::instance().provide<bs::Api>(bs::MODULE_NAME, store);
    const std::string path = write_list("1 2 3\n");
    try {
        wczytaj_osnowe(path);
        // Reached only when nothing was thrown. An exception of another type is not caught here
        // and fails the test as well.
        ADD_FAILURE() << "read";
    } catch (const kal::KeyError& error) {
        // The quotation marks belong to the message: a KeyError shows the missing key in quotes.
        EXPECT_STREQ(error.what(), "'punkty'");
    }
    try {
        znajdz_punkt_osnowy(Value::list(), Value("1"));
        ADD_FAILURE() << "found";
    } catch (const kal::ImportError& error) {
        EXPECT_STREQ(error.what(), "cannot import name 'znajdz' from 'operat.benchmark_store'");
    }
}

// Makes an entity with just the code, status and vertices that the work centre cases vary.
kal::host::sheet_items::EntityPtr entity(const std::string& code, const std::string& status,
                                         kal::host::sheet_items::PointList points) {
    auto made = kal::host::sheet_items::make_entity();
    made->gml_code = code;
    made->gml_status = status;
    made->points = std::move(points);
    return made;
}

TEST(control_network, the_work_centre_is_the_mean_of_the_changed_cadastral_vertices_axes_swapped) {
    struct CentreCase {
        const char* note;
        EntityList entities;
        Value centre;
    };
    // For the single parcel, the vertices (10, 20) and (30, 40) have mean x 20 and mean y 30, and
    // the expected pair is (30, 20), y first. In the last case five vertices count: x sums to 16
    // and y to 12, which gives (12/5, 16/5). Had the topographic object at 1000 been included,
    // both values would be far larger.
    const std::vector<CentreCase> cases = {
        {"nothing", {}, Value()},
        {"unchanged and empty statuses",
         {entity("EGDE", "unchanged", {{1, 2}}), entity("EGDE", "", {{3, 4}})},
         Value()},
        {"a cadastral code in lower case", {entity("egde", "new", {{1, 2}})}, Value()},
        {"not a cadastral object", {entity("OTBU", "new", {{1, 2}})}, Value()},
        {"no vertices", {entity("EGDE", "new", {})}, Value()},
        {"one new parcel",
         {entity("EGDE", "new", {{10, 20}, {30, 40}})},
         Value::tuple({Value(30.0), Value(20.0)})},
        // Every vertex weighs the same, a repeated closing vertex twice and a
        // deleted object as much as a new one; other objects are left out.
        {"a closed outline, a deleted building and a topographic object",
         {entity("EGDE", "modified", {{0, 0}, {4, 0}, {4, 4}, {0, 0}}),
          entity("EGBU", "deleted", {{8, 8}}), entity("OTBU", "new", {{1000, 1000}})},
         Value::tuple({Value(12.0 / 5.0), Value(16.0 / 5.0)})},
    };
    for (const CentreCase& c : cases) {
        SCOPED_TRACE(c.note);
        // Centres are compared exactly, without a tolerance, which is why the fractions are
        // written as a sum divided by a count.
        EXPECT_EQ(srodek_pracy(c.entities), c.centre);
    }
}

TEST(control_network, a_boundary_point_is_named_by_its_register_code_or_its_flag) {
    struct BoundaryCase {
        Value pomiar;
        bool boundary;
    };
    // The code is trimmed and compared in any letter case, but as a whole, so "EGPG1" does not
    // match. The flag is judged by truthiness and can mark a point whose code says otherwise, and
    // a null measurement is simply no boundary point.
    const std::vector<BoundaryCase> cases = {
        {Value::map({{"gml_kod", Value("  egpg ")}}), true},
        {Value::map({{"gml_kod", Value("EGPG1")}}), false},
        {Value::map({{"gml_kod", Value("BUBD")}, {"punkt_graniczny", Value("tak")}}), true},
        {Value::map({{"punkt_graniczny", Value(0)}}), false},
        {Value::map({{"punkt_graniczny", Value(true)}}), true},
        {Value::map({{"gml_kod", Value()}, {"punkt_graniczny", Value("")}}), false},
        {Value::map(), false},
        {Value(), false},
    };
    for (const BoundaryCase& c : cases) {
        SCOPED_TRACE(kal::py::py_repr(c.pomiar));
        EXPECT_EQ(kontrola_na_punkcie_granicznym(c.pomiar), c.boundary);
    }
}

TEST(control_network, a_value_is_a_number_that_is_not_zero) {
    struct ValueCase {
        Value value;
        bool has;
    };
    // Texts are read as numbers with a decimal point, so "12,5" has no value while " 7 " has one.
    // Zero counts as missing in each of its forms, false included. "nan" passes because it reads
    // as a number and does not equal zero.
    const std::vector<ValueCase> cases = {
        {Value(0), false},
        {Value(0.0), false},
        {Value("0.00"), false},
        {Value("12,5"), false},
        {Value(""), false},
        {Value("abc"), false},
        {Value::list({Value(1)}), false},
        {Value(), false},
        {Value(false), false},
        {Value("12.5"), true},
        {Value(" 7 "), true},
        {Value(-3), true},
        {Value(true), true},
        {Value("1e-3"), true},
        {Value("nan"), true},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(kal::py::py_repr(c.value));
        EXPECT_EQ(detail::ma_wartosc(c.value), c.has);
    }
}

TEST(control_network,
     a_measurement_is_complete_with_both_pairs_and_heights_or_on_a_boundary_point) {
    // The base of all cases: a boundary point with both coordinate pairs, partly as text, and no
    // heights. Each case changes only the fields that it is about.
    const Value flat = Value::map({{"pikieta_x", Value(1.0)},
                                   {"pikieta_y", Value("2.5")},
                                   {"gml_x", Value(1.01)},
                                   {"gml_y", Value(2.49)},
                                   {"gml_kod", Value("EGPG")}});
    // The base is taken by value, because a field left behind in `flat` by one case would change
    // the outcome of the others.
    auto with = [](Value base, std::initializer_list<std::pair<std::string, Value>> fields) {
        for (const auto& [key, value] : fields) {
            base.set(key, value);
        }
        return base;
    };
    struct CompleteCase {
        const char* note;
        Value pomiar;
        bool ok;
    };
    // A boundary point needs the measured height only when its object has one: `gml_h` 210.5 alone
    // fails, and adding `pikieta_h` 210.52 completes it. Any other detail needs both heights. A
    // coordinate that is zero, null or written with a decimal comma counts as missing, even on a
    // boundary point.
    const std::vector<CompleteCase> cases = {
        {"boundary point without heights", flat, true},
        {"boundary point whose object has a height", with(flat, {{"gml_h", Value(210.5)}}), false},
        {"boundary point with both heights",
         with(flat, {{"gml_h", Value(210.5)}, {"pikieta_h", Value("210.52")}}), true},
        {"boundary point with the measured height only", with(flat, {{"pikieta_h", Value(1.0)}}),
         true},
        {"boundary by the flag",
         with(flat, {{"gml_kod", Value("BUBD")}, {"punkt_graniczny", Value(true)}}), true},
        {"detail with both heights",
         with(flat, {{"gml_kod", Value("BUBD")}, {"gml_h", Value(5.0)}, {"pikieta_h", Value(5.1)}}),
         true},
        {"detail without the object's height",
         with(flat, {{"gml_kod", Value("BUBD")}, {"pikieta_h", Value(5.1)}}), false},
        {"detail without heights", with(flat, {{"gml_kod", Value("BUBD")}}), false},
        {"object x zero", with(flat, {{"gml_x", Value(0)}}), false},
        {"measured y missing", with(flat, {{"pikieta_y", Value()}}), false},
        {"object y with a decimal comma", with(flat, {{"gml_y", Value("2,49")}}), false},
    };
    for (const CompleteCase& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(pomiar_kontrolny_ok(c.pomiar), c.ok);
    }
    // A null measurement is an error here, while kontrola_na_punkcie_granicznym answers false for
    // it.
    EXPECT_THROW(pomiar_kontrolny_ok(Value()), kal::TypeError);
}

} // namespace
} // namespace kal::operat::report_outline
