/*
 * Runs the point list reader against real files on disk and compares what it returns and prints.
 * write_list turns a byte string into a temporary file; parse_txt_punkty then reads it from start
 * to finish, while loaded stops after loading, separator and header detection so that one later
 * step can be called alone. Those steps build on each other: the header row and the column roles
 * are worked out from lines already loaded, with the separator already stored in the reader. Lists
 * and maps are mostly compared as JSON text, which pins key order and value types too, and
 * ConsoleCapture holds the printed warnings for comparison.
 */
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "point_list_reader/point_list_reader.hpp"

namespace kal::point_list_reader {
namespace {

/// Writes `bytes` to a fresh file of the test's own temporary folder.
std::string write_list(const std::string& bytes) {
    // The process id and this counter together keep names apart: the counter within one run, the
    // id between test processes that share the folder.
    static std::atomic<int> counter{0};
    const auto dir = std::filesystem::temp_directory_path() / "kal_point_list_reader_tests";
    std::filesystem::create_directories(dir);
    const auto path =
        dir / ("list_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + ".txt");
    // Binary mode keeps "\r", byte order marks and Windows-1250 bytes exactly as given, which the
    // loading tests depend on.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    // The stream closes when it goes out of scope here, so the bytes are written out before the
    // caller opens the path.
    return path.string();
}

// The detection methods are const and only return their findings, so each result is stored by
// hand, the separator first. data_start_row and columns_map keep their initial values; a test that
// needs them calls the matching detection itself.
PointListReader loaded(const std::string& bytes) {
    PointListReader reader(write_list(bytes));
    reader.load_file();
    reader.separator = reader.detect_separator();
    reader.header_row = reader.detect_header_row();
    return reader;
}

// The text shows the order of map keys, so an expected string also fixes the order in which roles
// were assigned, and it tells the text "1" from the number 1.
std::string dump(const Value& value) { return json::dumps(value); }

TEST(PointListLoad, UniversalNewlinesAndNoByteOrderMark) {
    // The literal is split after the mark because a hex escape takes in every hex digit that
    // follows: "\xBFa" would be one escape. The bytes then hold "\r\n", a lone "\r" and a lone
    // "\n", each ending one line, and a last line with no ending.
    PointListReader reader(write_list("\xEF\xBB\xBF"
                                      "a\r\nb\rc\xC5\x81\nd"));
    reader.load_file();
    ASSERT_EQ(reader.lines.size(), 4U);
    EXPECT_EQ(reader.lines[0], "a\n");
    EXPECT_EQ(reader.lines[1], "b\n");
    EXPECT_EQ(reader.lines[2], "c\xC5\x81\n");
    EXPECT_EQ(reader.lines[3], "d");
}

// Bytes that are not UTF-8 are Windows-1250, as the register GML reader
// reads them: a whole file of them, Polish letters kept.
TEST(PointListLoad, Windows1250WhenNotUtf8) {
    // "Łąka" and "Żółw" in Windows-1250; 0x81 is undefined there.
    auto [records, metadata] = parse_txt_punkty(write_list("Nr\tX\tY\tkod\n1\t10\t20\t\xA3\xB9ka\n"
                                                           "2\t11\t21\t\xAF\xF3\xB3w\x81\n"));
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(records[0]["kod"], Value("Łąka"));
    // The undefined byte turns into one U+FFFD; neither the line nor the file is given up for it.
    EXPECT_EQ(records[1]["kod"], Value("Żółw\uFFFD"));
    // the same letters in UTF-8 stay as they are
    auto [utf8_records, utf8_metadata] =
        parse_txt_punkty(write_list("Nr\tX\tY\tkod\n1\t10\t20\tŁąka\n"));
    ASSERT_EQ(utf8_records.size(), 1U);
    EXPECT_EQ(utf8_records[0]["kod"], Value("Łąka"));
}

// A byte order mark does not hide the first header cell: the point numbers
// are read from it.
TEST(PointListParse, ByteOrderMarkBeforeTheHeaderKeepsPointNumbers) {
    // The same list once with blanks and once with tabs, since the header cells are cut
    // differently in the two cases.
    for (const std::string bytes :
         {"\xEF\xBB\xBFNr X Y H\n7 10 20 5\n", "\xEF\xBB\xBFNr\tX\tY\tH\n7\t10\t20\t5\n"}) {
        auto [records, metadata] = parse_txt_punkty(write_list(bytes));
        EXPECT_EQ(metadata["header_row"], Value(std::int64_t{0})) << bytes;
        EXPECT_EQ(dump(metadata["columns_map"]), R"({"numer": 0, "x": 1, "y": 2, "h": 3})")
            << bytes;
        ASSERT_EQ(records.size(), 1U) << bytes;
        EXPECT_EQ(records[0]["id"], Value("7")) << bytes;
    }
}

// Lines of fields separated only by commas or semicolons have no separator
// the reader knows: it says so instead of giving no points in silence.
TEST(PointListParse, CommaOrSemicolonOnlyListIsRefusedWithAMessage) {
    // Each list has a data line that stays one field and holds a comma or semicolon. A title, a
    // blank line or a header before it changes nothing, and in "1\n2,5\n" the lone "2,5" is enough
    // although it could be a decimal number.
    const std::vector<std::string> refused = {
        "1,5800000.00,6520000.00\n2,5800001.00,6520001.00\n",
        "Nr;X;Y;H\n1;5800000,00;6520000,00;101,5\n",
        "Wykaz punktow\n\n1;10;20\n",
        "1\n2,5\n",
        "Nr,X,Y\n1,10,20\n",
    };
    for (const auto& bytes : refused) {
        const std::string path = write_list(bytes);
        console::ConsoleCapture capture;
        try {
            (void)parse_txt_punkty(path);
            // Reached only when nothing was thrown. It records the failure without leaving the
            // loop, so the remaining lists are still tried.
            ADD_FAILURE() << "read: " << bytes;
        } catch (const ValueError& error) {
            const std::string message = error.what();
            // rfind with start 0 can match only at position 0, so this tests that the message
            // begins with the text and the path. The line number that follows is left open.
            EXPECT_EQ(message.rfind("Nie rozpoznano separatora pól w wykazie punktów " + path +
                                        ": wiersz ",
                                    0),
                      0U)
                << message;
            EXPECT_NE(message.find("przecinkami lub średnikami"), std::string::npos) << message;
        }
    }
    // Decimal commas between tabs or spaces, a single column, a blank file
    // and a header without coordinates are no such list.
    const std::vector<std::pair<std::string, std::size_t>> read = {
        {"1\t5800000,00\t6520000,00\n", 1U},
        {"1 5800000,00 6520000,00\n", 1U},
        {"1\n2\n", 0U},
        {"Nr;X;Y\n", 0U},
        {"\n \n", 0U},
        {"Nr\tkod\tspd\n1\tA,B\t2\n", 0U},
    };
    // "Nr;X;Y" alone is accepted because the refusal concerns data lines and there is none after
    // the header. In the last list "A,B" is one of three fields, so its comma does not count; that
    // list gives no points because no column is x or y.
    for (const auto& [bytes, count] : read) {
        auto [records, metadata] = parse_txt_punkty(write_list(bytes));
        EXPECT_EQ(records.size(), count) << bytes;
    }
}

// Only the fact of an error is checked, not its type. The preset line shows that a failed load
// does not clear what the reader held before.
TEST(PointListLoad, MissingFileFailsAndKeepsLines) {
    PointListReader reader("/nonexistent/kal/list.txt");
    reader.lines = {"kept"};
    EXPECT_ANY_THROW(reader.load_file());
    EXPECT_EQ(reader.lines, std::vector<std::string>{"kept"});
    EXPECT_ANY_THROW(parse_txt_punkty("/nonexistent/kal/list.txt"));
}

TEST(PointListDetection, Separator) {
    struct Case {
        std::string bytes;
        std::string expected;
    };
    std::string late_tabs;
    for (int i = 0; i < 20; ++i) {
        late_tabs += "a b\n";
    }
    late_tabs += "1\t2\t3\n1\t2\t3\n";
    const std::vector<Case> cases = {
        {"", "\\s+"},
        {late_tabs, "\\s+"},
        // one tab against one run of two spaces: equal counts
        {"1\t2\n1  2\n", "\\s+"},
        // two tabs, no double space: 2 against 0
        {"1\t2\t3\n", "\t"},
        // two spaces, then one space before the line end: two runs
        {"1\t2\t3\n1  2 \n", "\\s+"},
        {"1\t2\t3\n1  2\n", "\t"},
    };
    // The last two cases differ by one blank before the line end. With it, that blank and the "\n"
    // form a second run, the count is 2 tabs to 2 runs, and a tie goes to whitespace; without it,
    // 2 to 1 gives the tab.
    for (const auto& c : cases) {
        EXPECT_EQ(loaded(c.bytes).detect_separator(), c.expected) << c.bytes;
    }
}

TEST(PointListDetection, HeaderRow) {
    // Only "X" and "Y" are header words here, one short of the three needed.
    EXPECT_FALSE(loaded("Punkt X Y\n1 2 3\n").header_row);
    EXPECT_EQ(loaded("Nr X Y\n1 2 3\n").header_row, 0U);
    // A repeated word counts once, so "x x y" holds two words, not three.
    EXPECT_FALSE(loaded("x x y\n").header_row);
    EXPECT_EQ(loaded("tytul\nWykaz: nr, x, y\nabc\n1 2 3\n").header_row, 1U);
    // Each line is six characters long. After all 30 the header has index 30, outside the 30 lines
    // searched; substr(6) drops one line and brings it to index 29, the last one examined.
    std::string late;
    for (int i = 0; i < 30; ++i) {
        late += "1 2 3\n";
    }
    EXPECT_FALSE(loaded(late + "Nr X Y\n").header_row);
    EXPECT_EQ(loaded(late.substr(6) + "Nr X Y\n").header_row, 29U);
}

TEST(PointListDetection, DataStartRow) {
    auto reader = loaded("tytul\nWykaz: nr, x, y\nabc\n");
    EXPECT_EQ(reader.detect_data_start_row(reader.header_row), 2U);
    // A given header row is trusted without looking at the lines: 7 gives 8 though the file has
    // three lines.
    EXPECT_EQ(reader.detect_data_start_row(std::size_t{7}), 8U);
    EXPECT_EQ(loaded("12 abc def\n12 550,10 650,20\n").detect_data_start_row(), 1U);
    // "1.234,56" has both a point and a comma and is no number, so this 0 is the fallback for
    // "nothing found". The next case tells the two apart: the same line at index 2 is passed over
    // and "q 1 2" at index 3, with two numbers, is taken.
    EXPECT_EQ(loaded("1.234,56 7.890,12\n").detect_data_start_row(), 0U);
    EXPECT_EQ(loaded("a b\nc d\n1.234,56 7.890,12\nq 1 2\n").detect_data_start_row(), 3U);
    EXPECT_EQ(loaded("").detect_data_start_row(), 0U);
}

TEST(PointListDetection, NumberTest) {
    struct Case {
        const char* text;
        bool expected;
    };
    // The accepted forms are those of Python's float(), with the comma read as a point: single
    // underscores between digits, infinities, NaN and non-ASCII digits such as U+0663 pass.
    // Passing here does not make a usable coordinate, as parse() still refuses NaN and infinities.
    const std::vector<Case> cases = {
        {"12", true},   {" -1,5 ", true},   {"1e3", true},      {"1_000", true}, {"INF", true},
        {"nan", true},  {"\xD9\xA3", true}, {"1.234,5", false}, {"", false},     {"1__0", false},
        {"abc", false}, {"1e", false},      {"+.5", true},      {"1,", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PointListReader::_is_number(std::string_view(c.text)), c.expected) << c.text;
    }
    // An integer Value goes to the other overload, which answers false for whatever is not text.
    EXPECT_FALSE(PointListReader::_is_number(Value(std::int64_t{5})));
}

TEST(PointListDetection, HeaderRoles) {
    struct Case {
        std::string header;
        std::string expected;
    };
    // When two cells claim one role, the later index wins but the role keeps its first place in
    // the map. So "Nr", "Numer" gives numer 1, and "ozn" comes before "x" although its final
    // column is 3. Not every similar cell counts: "Nr pkt" and "Xm" get no role.
    const std::vector<Case> cases = {
        {"Nr pkt\tX\tY\tkod", R"({"x": 1, "y": 2, "kod": 3})"},
        {"Numer punktu\tX\tY\tH", R"({"numer": 0, "x": 1, "y": 2, "h": 3})"},
        {"Numer w operacie\tX\tY\tOznaczenie", R"({"ozn": 3, "x": 1, "y": 2})"},
        {"Nr\tKod obiektu\tX (m)\tXm\tY[m]", R"({"numer": 0, "kod": 1, "x": 2, "y": 4})"},
        {"Nr\tX\tY\tH [m]\th[m]", R"({"numer": 0, "x": 1, "y": 2, "h": 4})"},
        {"Nr\tX\tY\tZ\tspd\tisd\tstb\toperat",
         R"({"numer": 0, "x": 1, "y": 2, "h": 3, "spd": 4, "isd": 5, "stb": 6, "operat": 7})"},
        {"Nr\tNumer\tX\tY", R"({"numer": 1, "x": 2, "y": 3})"},
        {"\xEF\xBB\xBFNr\tX\tY\tH", R"({"numer": 0, "x": 1, "y": 2, "h": 3})"},
        {"\xEF\xBB\xBFNumer\tX\tY\tH", R"({"numer": 0, "x": 1, "y": 2, "h": 3})"},
    };
    for (const auto& c : cases) {
        auto reader = loaded(c.header + "\n1\t2\t3\t4\n");
        ASSERT_EQ(reader.separator, "\t") << c.header;
        ASSERT_EQ(reader.header_row, 0U) << c.header;
        EXPECT_EQ(dump(reader.detect_columns({})), c.expected) << c.header;
    }
}

TEST(PointListDetection, HeaderAlignedWithSpacesIsSplitAgain) {
    // The four tabs of the data lines outweigh the two double blanks of the header, so the
    // separator is a tab and the header would be a single cell. It is therefore cut again at
    // blanks, and an information line reports that.
    auto reader = loaded("Nr  X  Y\n1\t2\t3\n4\t5\t6\n");
    ASSERT_EQ(reader.separator, "\t");
    console::ConsoleCapture capture;
    EXPECT_EQ(dump(reader.detect_columns({})), R"({"numer": 0, "x": 1, "y": 2})");
    EXPECT_EQ(capture.text(), "[INFO] Naglowek podzielony spacjami: ['Nr', 'X', 'Y']\n");

    // Four cells are never split again.
    auto wide = loaded("Nr\tX\tY\tkod  opis\n1\t2\t3\t4\n1\t2\t3\t4\n");
    console::ConsoleCapture quiet;
    EXPECT_EQ(dump(wide.detect_columns({})), R"({"numer": 0, "x": 1, "y": 2, "kod": 3})");
    EXPECT_EQ(quiet.text(), "");
}

TEST(PointListDetection, RolesWithoutHeader) {
    struct Case {
        std::vector<std::string> samples;
        std::string expected;
    };
    // The first three roles follow the first sample: "1 10" has two fields, so y is missing in the
    // fourth case. The fourth column is judged over all samples that have it, hence "h" at 3
    // there, and one "PKT" among numbers turns it into "kod".
    const std::vector<Case> cases = {
        {{"1 10 20 1.5\n", "2 10 20\n", "3 10 20 2,3\n"},
         R"({"numer": 0, "x": 1, "y": 2, "h": 3})"},
        {{"1 10 20 1.5\n", "2 10 20 PKT\n"}, R"({"numer": 0, "x": 1, "y": 2, "kod": 3})"},
        {{"1 10 20\n", "2 10 20\n"}, R"({"numer": 0, "x": 1, "y": 2})"},
        {{"1 10\n", "2 10 20 4\n"}, R"({"numer": 0, "x": 1, "h": 3})"},
        {{}, "{}"},
    };
    for (const auto& c : cases) {
        auto reader = loaded("1 2 3\n");
        ASSERT_EQ(reader.separator, "\\s+");
        EXPECT_EQ(dump(reader.detect_columns(c.samples)), c.expected);
    }
    // With tabs, an empty fourth field is not collected.
    auto tabbed = loaded("1\t2\t3\t\n1\t2\t3\t1.5\n");
    EXPECT_EQ(dump(tabbed.detect_columns({"1\t2\t3\t\n", "1\t2\t3\t1.5\n"})),
              R"({"numer": 0, "x": 1, "y": 2, "h": 3})");
}

TEST(PointListParse, EmptyFileAndHeaderOnly) {
    auto [records, metadata] = parse_txt_punkty(write_list(""));
    EXPECT_EQ(dump(records), "[]");
    EXPECT_EQ(dump(metadata), R"({"separator": "SPACJE", "header_row": null, "data_start_row": 0, )"
                              R"("columns_map": {}, "total_rows": 0, "parsed_points": 0})");
    // The header has no line ending and still counts as a line. data_start_row 1 equals
    // total_rows, one past the last line, so there is nothing to read.
    auto [none, header_only] = parse_txt_punkty(write_list("Nr X Y"));
    EXPECT_EQ(dump(none), "[]");
    EXPECT_EQ(header_only["data_start_row"], Value(std::int64_t{1}));
    EXPECT_EQ(header_only["total_rows"], Value(std::int64_t{1}));
}

TEST(PointListParse, SpaceSeparatedWithoutHeader) {
    // The title and the blank line hold no two numbers, so data starts at index 2. Because "abc"
    // stands in the fourth column, the column is "kod" and "101.5" is kept as a code, not a
    // height. Coordinates only change the comma to a point: "550,10" becomes "550.10" with its
    // last zero.
    const auto path = write_list("Wykaz punktow\n\n1 550,10 650,20 101.5\n2 551 651 abc\n");
    auto [records, metadata] = parse_txt_punkty(path);
    EXPECT_EQ(
        dump(records),
        R"([{"id": "1", "x": "550.10", "y": "650.20", "spd": "-", "isd": "-", "stb": "-", "kod": "101.5"}, )"
        R"({"id": "2", "x": "551", "y": "651", "spd": "-", "isd": "-", "stb": "-", "kod": "abc"}])");
    EXPECT_EQ(
        dump(metadata),
        R"({"separator": "SPACJE", "header_row": null, "data_start_row": 2, )"
        R"("columns_map": {"numer": 0, "x": 1, "y": 2, "kod": 3}, "total_rows": 4, "parsed_points": 2})");
}

TEST(PointListParse, TabSeparatedWithHeaderAndAllRoles) {
    const std::string text = "Nr\tX\tY\tH\tSPD\tISD\tSTB\tKOD\tOzn\tOperat\n"
                             "10\t5001,5\t6002,25\t101,5\t1\t\t3\tA, a ,A,,GES_RZEDNA\t7\tP.1.2\n"
                             "11\t5001\t6002\n";
    PointListReader reader(write_list(text));
    auto [records, metadata] = reader.parse();
    EXPECT_EQ(
        dump(records),
        R"([{"id": "10", "x": "5001.5", "y": "6002.25", "h": "101.5", "spd": "1", "isd": "", "stb": "3", )"
        R"("kod": "A,a", "nr_w_operacie": "7", "operat": "P.1.2"}, )"
        R"({"id": "11", "x": "5001", "y": "6002", "spd": "-", "isd": "-", "stb": "-"}])");
    EXPECT_EQ(metadata["separator"], Value("TAB"));
    EXPECT_EQ(reader.separator, "\t");
    EXPECT_EQ(reader.data_start_row, 1U);
}

// Without a number column the id is "P" and the 1-based position among the data lines. The blank
// line gives no record but uses up position 2, so the ids go P1, P3, P4.
TEST(PointListParse, GeneratedIdsCountBlankLines) {
    auto [records, metadata] =
        parse_txt_punkty(write_list("X\tY\tkod\n1\t2\tA\n\n3\t4\tB\n5\t6\tC\n"));
    ASSERT_EQ(records.size(), 4U - 1U);
    EXPECT_EQ(records[0]["id"], Value("P1"));
    EXPECT_EQ(records[1]["id"], Value("P3"));
    EXPECT_EQ(records[2]["id"], Value("P4"));
    EXPECT_EQ(metadata["parsed_points"], Value(std::int64_t{3}));
}

TEST(PointListParse, ShortLineIsReportedAndSkipped) {
    console::ConsoleCapture capture;
    const std::string path = write_list("Nr\tX\tY\tH\n1\t2\t3\t4\n2\n3\t5\t6\n");
    auto [records, metadata] = parse_txt_punkty(path);
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(records[1]["id"], Value("3"));
    EXPECT_FALSE(records[1].contains("h"));
    EXPECT_EQ(capture.text(), "[OSTRZEŻENIE] Pominięto wiersz 3 pliku " + path +
                                  ": brak pola w kolumnie 2 (wiersz ma 1 pole)\n");
}

// A coordinate that is no finite number within the reach of positions
// leaves its line out, said as a line without the field is; so does a
// missing field, the count of the line's fields said as Polish says it.
TEST(PointListParse, LineWithoutAReadablePositionIsReportedAndSkipped) {
    const std::string x_expects = "pole \u201ex\u201d musi być liczbą metrów od -1000000000 do "
                                  "1000000000 (liczbą albo tekstem liczby), a jest: ";
    const std::string y_expects = "pole \u201ey\u201d musi być liczbą metrów od -1000000000 do "
                                  "1000000000 (liczbą albo tekstem liczby), a jest: ";
    // An empty second text marks a line that must be accepted. Among the others, "1e400" is beyond
    // the range of a double, "1000000000.01" is just over the limit, and blanks inside a number
    // are refused, not removed. The surplus empty fields of 516 do no harm.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"509\tNaN\t8430750", x_expects + "tekst 'NaN'"},
        {"510\tabc\t8430750", x_expects + "tekst 'abc'"},
        {"511\t5600000\t1e400", y_expects + "tekst '1e400'"},
        {"512\t1234567890123456789012345\t8430750",
         x_expects + "tekst '1234567890123456789012345'"},
        {"513\t-inf\t8430750", x_expects + "tekst '-inf'"},
        {"514\t1000000000.01\t8430750", x_expects + "tekst '1000000000.01'"},
        {"515\t5 600 000,5\t8430750", x_expects + "tekst '5 600 000,5'"},
        {"516\t5600000\t8430750\t\t\t\t\t\t\t\t\t\t\t", ""},
    };
    for (const auto& [line, said] : cases) {
        SCOPED_TRACE(line);
        console::ConsoleCapture capture;
        // The first data line sits exactly on both limits, 1000000000 and -1000000000, and must be
        // read each time, which shows that the limits themselves are allowed.
        const std::string path = write_list("Nr\tX\tY\n1\t1000000000\t-1000000000\n" + line + "\n");
        auto [records, metadata] = parse_txt_punkty(path);
        if (said.empty()) {
            EXPECT_EQ(records.size(), 2U);
            EXPECT_EQ(capture.text(), "");
            continue;
        }
        ASSERT_EQ(records.size(), 1U);
        EXPECT_EQ(records[0]["x"], Value("1000000000"));
        EXPECT_EQ(capture.text(),
                  "[OSTRZEŻENIE] Pominięto wiersz 3 pliku " + path + ": " + said + "\n");
    }
    // The count of a short line's fields.
    for (const auto& [fields, said] : std::vector<std::pair<std::string, std::string>>{
             {"7\t1\t2", "3 pola"}, {"7\t1\t2\t3\t4", "5 pól"}}) {
        console::ConsoleCapture capture;
        // X and Y are columns 7 and 8 here, so lines of three and of five fields are both too
        // short. They cover the Polish forms "pola" for 2 to 4 and "pól" for 5; "pole" for 1 is
        // checked with the short line above.
        const std::string path =
            write_list("Nr\tA\tB\tC\tD\tE\tX\tY\n1\t\t\t\t\t\t1\t2\n" + fields + "\n");
        auto [records, metadata] = parse_txt_punkty(path);
        EXPECT_EQ(records.size(), 1U);
        EXPECT_NE(capture.text().find("(wiersz ma " + said + ")"), std::string::npos)
            << capture.text();
    }
}

// A height, where the line has one, is a position as the coordinates are:
// a line whose height is none leaves out, said as a bad coordinate is; a
// line without a height, or an empty one, keeps its point without it.
TEST(PointListParse, LineWithoutAReadableHeightIsReportedAndSkipped) {
    const std::string h_expects = "pole \u201eh\u201d musi być liczbą metrów od -1000000000 do "
                                  "1000000000 (liczbą albo tekstem liczby), a jest: ";
    // As with coordinates, an empty second text means the point is kept. The lower limit itself
    // passes and 0.01 below it does not.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"509\t5600000\t8430750\tNaN", h_expects + "tekst 'NaN'"},
        {"510\t5600000\t8430750\tjutro", h_expects + "tekst 'jutro'"},
        {"511\t5600000\t8430750\t1e400", h_expects + "tekst '1e400'"},
        {"512\t5600000\t8430750\t1234567890123456789012345",
         h_expects + "tekst '1234567890123456789012345'"},
        {"513\t5600000\t8430750\t-1000000000.01", h_expects + "tekst '-1000000000.01'"},
        {"514\t5600000\t8430750\t-1000000000", ""},
        {"515\t5600000\t8430750\t101,5", ""},
        {"516\t5600000\t8430750\t", ""},
    };
    for (const auto& [line, said] : cases) {
        SCOPED_TRACE(line);
        console::ConsoleCapture capture;
        const std::string path =
            write_list("Nr\tX\tY\tH\n1\t1000000000\t-1000000000\t5\n" + line + "\n");
        auto [records, metadata] = parse_txt_punkty(path);
        if (said.empty()) {
            ASSERT_EQ(records.size(), 2U);
            EXPECT_EQ(capture.text(), "");
            continue;
        }
        ASSERT_EQ(records.size(), 1U);
        EXPECT_EQ(records[0]["h"], Value("5"));
        EXPECT_EQ(capture.text(),
                  "[OSTRZEŻENIE] Pominięto wiersz 3 pliku " + path + ": " + said + "\n");
    }
}

TEST(PointListParse, HeaderWithoutCoordinatesGivesNoRecords) {
    console::ConsoleCapture capture;
    // Three header words are enough for a header, yet none of them gives x or y. The whole list
    // then yields nothing, without a warning for every line.
    auto [records, metadata] = parse_txt_punkty(write_list("Nr\tkod\tspd\n1\tA\t2\n"));
    EXPECT_EQ(records.size(), 0U);
    EXPECT_EQ(capture.text(), "");
}

// An empty first or last column keeps its place with the tab separator,
// in the header and in the data alike.
TEST(PointListParse, EmptyEdgeColumnsKeepTheirPlaceWithTabs) {
    // Trimming a line before cutting it would move "10" into the number column. Since that column
    // exists, an empty cell gives the id "" and not a made-up one, and an empty SPD gives "", not
    // "-". The line of tabs alone is dropped without a warning.
    const std::string text = "Nr\tX\tY\tSPD\n"
                             "\t10\t20\t1\n"
                             "2\t11\t21\t\n"
                             "\t\t\n";
    console::ConsoleCapture capture;
    auto [records, metadata] = parse_txt_punkty(write_list(text));
    EXPECT_EQ(dump(records),
              R"([{"id": "", "x": "10", "y": "20", "spd": "1", "isd": "-", "stb": "-"}, )"
              R"({"id": "2", "x": "11", "y": "21", "spd": "", "isd": "-", "stb": "-"}])");
    EXPECT_EQ(capture.text(), "");

    auto header = loaded("\tX\tY\tkod\n1\t2\t3\t4\n");
    EXPECT_EQ(dump(header.detect_columns({})), R"({"x": 1, "y": 2, "kod": 3})");
    // Roles without a header go by position, so the empty first field is still "numer" and the
    // coordinates stay at 1 and 2.
    auto no_header = loaded("\t10\t20\t1.5\n\t11\t21\t2\n");
    EXPECT_EQ(dump(no_header.detect_columns({"\t10\t20\t1.5\n"})),
              R"({"numer": 0, "x": 1, "y": 2, "h": 3})");
}

TEST(PointCodes, Cleaning) {
    struct Case {
        Value input;
        std::string expected;
    };
    // Null, an empty text and the number 0 all mean no code, while 12 becomes "12". Repeats are
    // told apart by letter case, so "A" and "a" both stay, but a skipped code is recognised in
    // lower case and with a suffix, as "ges_rzedna_opis" shows.
    const std::vector<Case> cases = {
        {Value(), ""},
        {Value(""), ""},
        {Value(std::int64_t{0}), ""},
        {Value(std::int64_t{12}), "12"},
        {Value("  "), ""},
        {Value("GES_RZEDNA"), ""},
        {Value("ges_rzedna_opis, X"), "X"},
        {Value("A, a ,A"), "A,a"},
        {Value("A,,B , C"), "A,B,C"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(oczysc_kod_punktu(c.input), c.expected) << json::dumps(c.input);
    }
}

TEST(PointCodes, SkippedCodeLeavesEmptyKodInRecord) {
    auto [records, metadata] = parse_txt_punkty(write_list("Nr\tX\tY\tkod\n1\t2\t3\tGES_RZEDNA\n"));
    ASSERT_EQ(records.size(), 1U);
    // The key stays with an empty text, and the point itself is kept; only the code is removed.
    EXPECT_EQ(records[0]["kod"], Value(""));
}

} // namespace
} // namespace kal::point_list_reader
