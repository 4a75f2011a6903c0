// The stand-in's control list: reading "nr x y [h]" files, finding a point
// by its number and choosing the points near a work.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sys/fs.hpp"
#include "common/value/value.hpp"
#include "host/benchmark_store/benchmark_store.hpp"

namespace bs = kal::host::benchmark_store;
using kal::Value;

namespace {

// gtest builds a fresh fixture object for each test, so each test has its own folder and files
// written by one test are not found by another that lists the folder.
class BenchmarkStoreTest : public ::testing::Test {
protected:
    // The "x" is only a name inside the system's temporary directory for the new folder to stand
    // beside; nothing here creates it.
    BenchmarkStoreTest()
        : m_dir(kal::fs::make_temp_dir_beside(std::filesystem::temp_directory_path() / "x",
                                              "benchmark_store_")) {}

    // Returns the path as text because the readers take a string and because wczytaj reports the
    // file it chose under "plik", which the folder test compares with this very text.
    std::string write(const std::string& name, const std::string& bytes) const {
        const kal::fs::Path path = m_dir.path() / name;
        kal::fs::write_file_bytes(path, bytes);
        return path.string();
    }
    const kal::fs::Path& dir() const { return m_dir.path(); }

private:
    kal::fs::TempDir m_dir;
};

// The height is a Value and not a double so that a test can pass null. The key "h" is put in the
// map even then, and the whole-map comparisons below count on it.
Value point(const std::string& nr, double x, double y, const Value& h) {
    return Value::map({{"nr", Value(nr)}, {"x", Value(x)}, {"y", Value(y)}, {"h", h}});
}

TEST_F(BenchmarkStoreTest, a_list_file_gives_its_points_in_order_and_names_the_lines_it_skips) {
    const std::string path = write("lista.txt", "# osnowa 2024\n"
                                                "501 5000.10 6000.20 215.5\n"
                                                "\n"
                                                "502\t5001,5\t6001,25\n"
                                                "503 abc 1 2\n"
                                                "504 1 2 3 4\r\n"
                                                "505 1\n"
                                                "   506  7 8 9.75   \r\n"
                                                "507 1 2 inf\n");
    const Value read = bs::wczytaj_wsp(path);
    ASSERT_TRUE(read.is_tuple());
    const Value expected =
        Value::list({point("501", 5000.10, 6000.20, Value(215.5)),
                     point("502", 5001.5, 6001.25, Value()), point("506", 7.0, 8.0, Value(9.75))});
    EXPECT_EQ(read[0], expected);
    EXPECT_EQ(read[1], Value::list({
                           Value("Wiersz 5: wspolrzedne i wysokosc musza byc liczbami."),
                           Value("Wiersz 6: oczekiwano 'nr x y [h]', jest 5 pol."),
                           Value("Wiersz 7: oczekiwano 'nr x y [h]', jest 2 pol."),
                           Value("Wiersz 9: wspolrzedne i wysokosc musza byc liczbami."),
                       }));
    // The height of a point without one is present and null.
    EXPECT_TRUE(read[0][1].contains("h"));
}

// In Windows-1250 the byte B3 is "ł", but in UTF-8 it cannot start a character, so the reader has
// to fall back to the other encoding. The digit 1 is written as \x31 because a hex escape takes in
// every hex digit that follows, and "\xb31" would be a single escape.
TEST_F(BenchmarkStoreTest, windows_1250_bytes_and_a_byte_order_mark_are_read) {
    const std::string cp1250 = write("cp.txt", "\xb3\x31 1 2 3\n");
    EXPECT_EQ(bs::wczytaj_wsp(cp1250)[0][0]["nr"], Value("ł1"));
    const std::string bom = write("bom.txt", "\xef\xbb\xbf"
                                             "P1 1 2\n");
    EXPECT_EQ(bs::wczytaj_wsp(bom)[0][0]["nr"], Value("P1"));
}

// A list file named directly has to exist. This differs from wczytaj, which answers an absent
// folder with an empty list, as the next test shows.
TEST_F(BenchmarkStoreTest, a_missing_file_is_a_read_error) {
    EXPECT_THROW(bs::wczytaj_wsp((dir() / "brak.txt").string()), kal::FileNotFoundError);
}

// The steps share one folder and build on each other: first no list, then "wsp.TXT" alone, then
// "WSP.txt" beside it. Their order matters, since the first check needs the folder empty.
TEST_F(BenchmarkStoreTest, a_folder_gives_the_points_of_its_list_file_named_in_any_letter_case) {
    EXPECT_EQ(bs::wczytaj(dir().string()),
              Value::map({{"punkty", Value::list()}, {"plik", Value("")}}));
    const std::string path = write("wsp.TXT", "7 100 200 300\n");
    const Value read = bs::wczytaj(dir().string());
    EXPECT_EQ(read["punkty"], Value::list({point("7", 100, 200, Value(300.0))}));
    EXPECT_EQ(read["plik"], Value(path));
    // The standard name wins over another spelling.
    const std::string standard = write("WSP.txt", "8 1 2\n");
    // Two separate files exist here only where the file system tells letter case apart.
    EXPECT_EQ(bs::wczytaj(dir().string())["plik"], Value(standard));
    // A folder that does not exist has no list.
    EXPECT_EQ(bs::wczytaj((dir() / "brak").string())["punkty"], Value::list());
}

// Numbers are compared as text, with surrounding blanks and letter case ignored. So the integer
// 501 finds "501" and "a1" finds "A1", but "07" does not find "7", and "50" does not match the
// beginning of "501". An entry that is not a map is passed over, and no match gives null.
TEST(benchmark_store, a_point_is_found_by_the_text_of_its_number) {
    const Value points = Value::list({Value("nie punkt"), point("501", 1, 2, Value(3.0)),
                                      point("A1", 4, 5, Value()), point("7", 6, 7, Value())});
    struct FindCase {
        Value nr;
        Value found;
    };
    const std::vector<FindCase> cases = {
        {Value("501"), points[1]}, {Value(" 501 "), points[1]}, {Value(501), points[1]},
        {Value("a1"), points[2]},  {Value("07"), Value()},      {Value("50"), Value()},
        {Value(), Value()},
    };
    for (const FindCase& c : cases) {
        // as_str is called only for a text; the integer and null cases share the label "not text".
        SCOPED_TRACE(kal::Value(c.nr).is_str() ? c.nr.as_str() : "not text");
        EXPECT_EQ(bs::znajdz(points, c.nr), c.found);
    }
    EXPECT_EQ(bs::znajdz(Value(), Value("501")), Value());
}

// Coordinates are in metres and the limit in kilometres. Of the eight entries three remain:
// "near_a" and "near_b" at sqrt(300² + 400²) = 500 m, which is 0.5 km, and "in" at 6.999999 km.
// "far" is at exactly 7.0 km, and the comparison is strict. The others lack a height, have an x
// that is not a number, or are not maps.
TEST(benchmark_store, candidates_have_a_height_and_lie_closer_than_the_limit_nearest_first) {
    const Value points = Value::list({
        point("far", 7000.0, 0.0, Value(1.0)), // exactly at the limit: left out
        point("in", 0.0, 6999.999, Value(2.0)),
        point("no_h", 10.0, 10.0, Value()),
        Value::map({{"nr", Value("missing_h")}, {"x", Value(1.0)}, {"y", Value(1.0)}}),
        Value::map(
            {{"nr", Value("bad_x")}, {"x", Value("x")}, {"y", Value(1.0)}, {"h", Value(1.0)}}),
        point("near_a", 300.0, 400.0, Value(3.0)),   // 0.5 km
        point("near_b", -400.0, -300.0, Value(4.0)), // 0.5 km, later in the list
        Value(5),
    });
    const Value found = bs::kandydaci(points, Value::tuple({Value(0.0), Value(0.0)}), 7.0);
    // An assertion that stops the test, because the lines below index the first three results.
    ASSERT_EQ(found.size(), 3U);
    EXPECT_EQ(found[0]["nr"], Value("near_a"));
    // Equal distances keep the order of the input list, so a sort that is not stable could swap
    // these two.
    EXPECT_EQ(found[1]["nr"], Value("near_b"));
    EXPECT_EQ(found[2]["nr"], Value("in"));
    EXPECT_DOUBLE_EQ(found[0]["odleglosc_km"].as_float(), 0.5);
    EXPECT_DOUBLE_EQ(found[2]["odleglosc_km"].as_float(), 6.999999);
    // The caller's points stay as they were.
    EXPECT_FALSE(points[5].contains("odleglosc_km"));
    // A centre given as a list of numeric texts reads too.
    EXPECT_EQ(bs::kandydaci(points, Value::list({Value("300"), Value("400")}), 0.001).size(), 1U);
}

// Null and an empty tuple both mean that there is no centre, and that is not an error. A centre
// that is given but is not two numbers throws: one coordinate, a plain text, or a second
// coordinate that cannot be read.
TEST(benchmark_store, an_absent_centre_gives_no_candidates_and_a_bad_one_is_refused) {
    const Value points = Value::list({point("1", 0, 0, Value(1.0))});
    EXPECT_EQ(bs::kandydaci(points, Value(), 7.0), Value::list());
    EXPECT_EQ(bs::kandydaci(points, Value::tuple(), 7.0), Value::list());
    for (const Value& bad :
         {Value::tuple({Value(1.0)}), Value("1 2"), Value::tuple({Value(1.0), Value("y")})}) {
        try {
            bs::kandydaci(points, bad, 7.0);
            // ADD_FAILURE records the failure and lets the loop go on to the remaining bad
            // centres, where FAIL would leave the test.
            ADD_FAILURE() << "accepted";
        } catch (const kal::ValueError& error) {
            EXPECT_STREQ(error.what(), "Srodek pracy musi byc para liczb (x, y).");
        }
    }
}

// Registration has to come before require_module, which looks the module up by name. The last
// check shows only that the members are set; it does not call them.
TEST(benchmark_store, the_registered_module_offers_every_member) {
    bs::register_standin();
    const auto api = kal::plugin::require_module<bs::Api>(bs::MODULE_NAME);
    EXPECT_EQ(api->PLIK_WSP, "WSP.txt");
    EXPECT_TRUE(api->wczytaj && api->wczytaj_wsp && api->znajdz && api->kandydaci);
}

} // namespace
