/*
 * Checks how land-use contours are decoded, identified and merged into the new state, from single
 * values up to loading from a project. Contours travel as JSON lists of maps; each gets a key from
 * its identifiers, ended versions drop out, and the newest active version of a key stands for it.
 * Contours of the differential file then replace or remove base contours with the same key. The
 * loading tests cover the cases in which no file is read and the base state has to stand by
 * itself.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/value/json.hpp"
#include "common/value/value.hpp"
#include "dossier_core/landuse/detail/internal.hpp"

namespace {

namespace d = kal::dossier_core::detail;
using kal::Value;

// Anything but the text of a JSON list gives an empty list without an exception: null, an object,
// cut-off text, and even a value that is already a list, because only text is decoded.
TEST(contours, json_list_decodes_only_lists) {
    EXPECT_EQ(d::json_list(Value("")), Value::list());
    EXPECT_EQ(d::json_list(Value("null")), Value::list());
    EXPECT_EQ(d::json_list(Value("{}")), Value::list());
    EXPECT_EQ(d::json_list(Value("[1, 2")), Value::list());
    EXPECT_EQ(d::json_list(Value::list({1, 2})), Value::list());
    EXPECT_EQ(d::json_list(Value("[1, 2]")), Value::list({1, 2}));
}

TEST(contours, hectare_values_from_numbers_and_texts) {
    struct Case {
        Value value;
        double ha;
    };
    // Spaces around a number and a decimal comma are accepted, and true counts as 1. Text that is
    // no number, nan and inf give 0.0, so they cannot spoil a sum of areas; a negative value
    // passes through unchanged.
    const std::vector<Case> cases = {
        {Value(), 0.0},         {Value(" 12,5 "), 12.5},   {Value("abc"), 0.0},
        {Value(true), 1.0},     {Value("0,1234"), 0.1234}, {Value(3), 3.0},
        {Value("1e-3"), 0.001}, {Value("-0.5"), -0.5},     {Value("nan"), 0.0},
        {Value("inf"), 0.0},    {Value::list(), 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kal::json::dumps(c.value));
        EXPECT_EQ(d::float_ha(c.value), c.ha);
    }
}

TEST(contours, contour_keys_from_local_or_feature_identifiers) {
    struct Case {
        Value record;
        std::string key;
        const char* note;
    };
    // A blank identifier does not count as present, so the second record moves on and takes "Q-2"
    // from lokalnyId, not "q" from localId. Without a local identifier the feature identifier is
    // used: a UUID inside it wins, otherwise a trailing version part is cut off, so that two
    // versions of one contour share a key.
    const std::vector<Case> cases = {
        {Value::map({{"lokalny_id", " AB-1 "}, {"gml_id", "X_1"}}), "ab-1",
         "local identifier, trimmed"},
        {Value::map({{"lokalny_id", "  "}, {"localId", "q"}, {"lokalnyId", "Q-2"}}), "q-2",
         "later local key"},
        {Value::map({{"gml_id", "PL.PZGIK_9F2C3D4E-1A2B-4C3D-8E9F-0123456789AB_2021"}}),
         "9f2c3d4e-1a2b-4c3d-8e9f-0123456789ab", "UUID inside"},
        {Value::map({{"_gml_id", "KU_146501_1.0001_12_2020-01-01"}}), "ku_146501_1.0001_12",
         "version part dropped"},
        {Value::map({{"id", "KU.7"}}), "ku.7", "only lower-cased"},
        {Value::map({{"ofu", "R"}}), "", "no identity"},
        {Value("KU_1"), "", "not a map"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(d::contour_state_key(c.record), c.key);
    }
}

// A filled end date or an ending status marks a contour as ended, whatever the letter case or
// spaces of the status. An empty status does not hide gml_status, and an empty end date means the
// contour is still active.
TEST(contours, ended_contours_and_version_values) {
    EXPECT_TRUE(d::contour_is_ended(Value::map({{"koniec_wersja_obiekt", "2021-01-01T00:00:00"}})));
    EXPECT_TRUE(d::contour_is_ended(Value::map({{"koniecObiekt", "x"}})));
    EXPECT_TRUE(d::contour_is_ended(Value::map({{"status", " USUNIĘTY "}})));
    EXPECT_TRUE(d::contour_is_ended(Value::map({{"status", ""}, {"gml_status", "Archiwalny"}})));
    EXPECT_FALSE(
        d::contour_is_ended(Value::map({{"status", "zmodyfikowany"}, {"koniec_obiekt", ""}})));
    EXPECT_FALSE(d::contour_is_ended(Value("deleted")));
    EXPECT_EQ(d::contour_version_sort_value(Value::map({{"startWersjaObiekt", " 2020-01-01 "}})),
              "2020-01-01");
    // Without a start date the part after the last underscore serves as the version; an identifier
    // with no underscore is taken whole.
    EXPECT_EQ(d::contour_version_sort_value(Value::map({{"gml_id", "KU_1_2019"}})), "2019");
    EXPECT_EQ(d::contour_version_sort_value(Value::map({{"gml_id", "KU1"}})), "KU1");
    EXPECT_EQ(d::contour_version_sort_value(Value::map()), "");
}

// An empty end leaves the contour active.
Value contour(const std::string& id, const std::string& start, const std::string& ofu,
              const std::string& end = "") {
    return Value::map({{"lokalny_id", id},
                       {"start_wersja_obiekt", start},
                       {"koniec_wersja_obiekt", end},
                       {"ofu", ofu}});
}

// Lists the records in their order, so the comparisons below check the order of the merged list as
// well as its content.
std::string ofus(const Value& records) {
    std::string out;
    for (const Value& r : records.elements()) {
        out += r["lokalny_id"].as_str() + ":" + r["ofu"].as_str() + " ";
    }
    return out;
}

TEST(contours, the_differential_file_overlays_the_base_by_contour_key) {
    const Value base = Value::list({
        contour("A", "2019", "R"),
        contour("B", "2019", "Ps"),
        contour("A", "2020", "Ł"), // newest base version of A
        contour("C", "2018", "N"),
        contour("D", "2018", "W", "2020"), // ended in the base: gone
        contour("E", "2021", "Br"),
        contour("E", "2021", "Lz"), // tie: the first wins
        contour("F", "2018", "S"),
        Value::map({{"ofu", "R"}}), // no key
        Value("x"),
    });
    const Value diff = Value::list({
        contour("B", "2017", "B"),           // older start still replaces
        contour("C", "2018", "N", "2022"),   // ended old version ...
        contour("C", "2022", "dr"),          // ... and active new version
        contour("F", "2022", "S", "2022"),   // only ended: removed
        contour("G", "2022", "Wsr", "2022"), // only ended, not in base: nothing
        contour("H", "2022", "Ls"),          // only here: appended
    });
    // Base order is kept and new keys come last. F is gone because the differential file holds
    // only an ended version of it, while C stays because an active version stands beside the ended
    // one.
    EXPECT_EQ(ofus(d::merge_contours_for_state_new(base, diff)), "A:Ł B:B C:dr E:Br H:Ls ");
    // Without a differential file the base is still reduced to one active version per key: A keeps
    // its 2020 version, and D and the records without a key are dropped.
    EXPECT_EQ(ofus(d::merge_contours_for_state_new(base, Value())), "A:Ł B:Ps C:N E:Br F:S ");
}

class contour_loading : public ::testing::Test {
protected:
    // A folder of each test's own: the tests of this fixture run side by
    // side as processes of their own.
    std::filesystem::path m_dir = std::filesystem::temp_directory_path() /
                                  ("dossier_contours_test-" + std::to_string(::getpid()) + "-" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { std::filesystem::create_directories(m_dir); }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
};

// The ended B is dropped even though nothing is overlaid, and text that is not JSON counts as no
// contours. A path to a file that does not exist is passed over silently.
TEST_F(contour_loading, without_a_file_the_base_state_stands_and_nothing_is_printed) {
    d::ContourSources projekt;
    projekt.gml_kontury_uzytkow_json =
        kal::json::dumps(Value::list({contour("A", "1", "R"), contour("B", "1", "N", "2")}));
    projekt.gml_kontury_klasyfikacyjne_json = Value("not json");
    projekt.gml_stan_nowy_path = Value((m_dir / "missing.gml").string());
    kal::console::ConsoleCapture capture;
    auto [uzytki, klasy] = d::load_state_new_contours(projekt);
    EXPECT_EQ(ofus(uzytki), "A:R ");
    EXPECT_EQ(klasy, Value::list());
    EXPECT_EQ(capture.text(), "");
}

TEST_F(contour_loading, an_empty_path_given_is_not_replaced_by_the_stored_one) {
    const std::filesystem::path broken = m_dir / "broken.gml";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the loading starts.
    std::ofstream(broken) << "<not xml";
    d::ContourSources projekt;
    projekt.gml_stan_nowy_path = Value(broken.string());
    // Reading the broken file would print a line, so an empty capture shows that the stored path
    // was not used.
    kal::console::ConsoleCapture capture;
    (void)d::load_state_new_contours(projekt, Value(""));
    EXPECT_EQ(capture.text(), "");
}

} // namespace
