// The detail-point coordinate list: the merge of repeated field records,
// the formatter and merge key, the table's columns and cells, and the
// messages for missing or bad data.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "common/value/value.hpp"
#include "dossier_core/coordinate_lists/coordinate_lists.hpp"
#include "dossier_core/tests/coordinate_list_fixture.hpp"
#include "dossier_core/tests/host_fixture.hpp"
#include "dossier_core/tests/project_fixture.hpp"

namespace {

using kal::Value;
namespace dc = kal::dossier_core;
namespace fx = coordinate_list_fixture;

// A key left out of the list is truly absent from the record, while a key given with an empty text
// or a null is present. The merge reacts differently to the two, so a case must choose
// deliberately which one it writes.
Value rec(std::initializer_list<std::pair<std::string, Value>> fields) {
    return Value::map(fields);
}

// The coordinates are taken as Value and not as double, so that a case can pass a number, a text
// with a comma, an empty text or a word through the same helper.
Value pt(const char* id, Value x, Value y) {
    return rec({{"id", Value(id)}, {"x", std::move(x)}, {"y", std::move(y)}});
}

// The record comes in by value and the changed one is returned, so a shared base point can be
// extended in several cases. Calls nest to add more than one key.
Value with(Value record, const char* key, Value value) {
    record.set(key, std::move(value));
    return record;
}

using DetailMerge = host_fixture::LoadedHosts;

// Two records are candidates for one row when the stripped number and both coordinates, rounded to
// two decimals, agree. Heights then decide: equal heights join, and different heights stay in
// separate rows.
TEST_F(DetailMerge, RepeatedPointsMergeByNumberPositionAndHeight) {
    struct Case {
        const char* what;
        Value input;
        std::vector<std::pair<std::string, Value>> expected; // (id, h) per row; h null: no key
    };
    // The base point of most cases. Its x rounds to 100.67, as does 100.674, so those two meet
    // under one key, while 100.675 rounds to 100.68 and stays apart.
    const Value a = pt("12", Value(100.671), Value(200.0));
    // The outcome depends on how many candidates exist when a record arrives. After heights 101.23
    // and 101.50, a record without height fits neither alone and gets its own row; a later 99.0
    // then fills that row. With two such rows open, 99.0 has no single target and starts a fifth
    // row. With one candidate, a record without height joins it whatever its height. The text
    // "101.5" equals the number 101.50, so heights are compared by value and not by spelling.
    const std::vector<Case> cases = {
        {"a height only the second has survives",
         Value::list({a, with(pt("12", Value(100.674), Value(200.0)), "h", Value(101.23))}),
         {{"12", Value(101.23)}}},
        {"a centimetre apart after rounding stays apart",
         Value::list({a, pt("12", Value(100.675), Value(200.0))}),
         {{"12", Value()}, {"12", Value()}}},
        {"two heights, then one without, then a repeat of the second",
         Value::list({with(a, "h", Value(101.23)), with(a, "h", Value(101.50)), a,
                      with(a, "h", Value("101.5"))}),
         {{"12", Value(101.23)}, {"12", Value(101.50)}, {"12", Value()}}},
        {"both without height", Value::list({a, a}), {{"12", Value()}}},
        {"a new height goes to the one entry without height among several",
         Value::list({with(a, "h", Value(101.23)), with(a, "h", Value(101.50)), a,
                      with(a, "h", Value(99.0))}),
         {{"12", Value(101.23)}, {"12", Value(101.50)}, {"12", Value(99.0)}}},
        {"two entries without height: a new height starts its own row",
         Value::list(
             {with(a, "h", Value(1.0)), with(a, "h", Value(2.0)), a, a, with(a, "h", Value(99.0))}),
         {{"12", Value(1.0)},
          {"12", Value(2.0)},
          {"12", Value()},
          {"12", Value()},
          {"12", Value(99.0)}}},
        {"without height into the only candidate, whatever its height",
         Value::list({with(a, "h", Value(101.23)), a, with(a, "h", Value(99.0))}),
         {{"12", Value(101.23)}, {"12", Value(99.0)}}},
        {"numbers are stripped for the key",
         Value::list({pt(" 12", Value(100.671), Value(200.0)), a}),
         {{" 12", Value()}}},
        {"an empty number is never merged",
         Value::list({pt("", Value(1.0), Value(2.0)), pt("", Value(1.0), Value(2.0))}),
         {{"", Value()}, {"", Value()}}},
        {"a zero or absent coordinate is never merged",
         Value::list({pt("5", Value(0), Value(2.0)), pt("5", Value(0), Value(2.0)),
                      rec({{"id", Value("5")}, {"y", Value(2.0)}}),
                      rec({{"id", Value("5")}, {"y", Value(2.0)}})}),
         {{"5", Value()}, {"5", Value()}, {"5", Value()}, {"5", Value()}}},
    };
    for (const Case& c : cases) {
        const Value merged = dc::detail::scal_punkty_wykazu_szczegolow(c.input);
        // The size is asserted before the rows are indexed. A failure here leaves the whole test,
        // so the cases after it do not run; the case text in the message tells where it stopped.
        ASSERT_EQ(merged.size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(merged.at(i)["id"], Value(c.expected[i].first)) << c.what << " row " << i;
            // The lookup returns a pointer, which is null when the key is missing. That tells a
            // row without "h" from a row whose "h" is present but empty, and the expected null
            // stands for the first of these.
            const Value* h = merged.at(i).find("h");
            if (c.expected[i].second.is_none()) {
                EXPECT_EQ(h, nullptr) << c.what << " row " << i;
            } else {
                // This has to be an assertion that stops the test, because the next line
                // dereferences the pointer.
                ASSERT_NE(h, nullptr) << c.what << " row " << i;
                EXPECT_EQ(*h, c.expected[i].second) << c.what << " row " << i;
            }
        }
    }
}

// The first two records share number 7 and position, since 1.001 rounds to 1.00, and become one
// row. The last two have an empty `id`, which hides their `numer` 8; their number is therefore
// empty and they stay two rows.
TEST_F(DetailMerge, NumberAndHeightFallBackByPresenceOfTheKey) {
    // `numer` stands in only where there is no `id`; `z` only where there is no `h`.
    const Value merged = dc::detail::scal_punkty_wykazu_szczegolow(Value::list({
        rec({{"numer", Value("7")}, {"x", Value("1.00")}, {"y", Value("2.00")}, {"z", Value("")}}),
        rec({{"numer", Value("7")},
             {"x", Value("1.001")},
             {"y", Value("2.00")},
             {"z", Value("55.5")}}),
        rec({{"id", Value("")}, {"numer", Value("8")}, {"x", Value("1.00")}, {"y", Value("2.00")}}),
        rec({{"id", Value("")}, {"numer", Value("8")}, {"x", Value("1.00")}, {"y", Value("2.00")}}),
    }));
    ASSERT_EQ(merged.size(), 3u);
    // The empty height kept under `z` is completed under `h`.
    EXPECT_EQ(merged.at(0)["h"], Value("55.5"));
    // Completing the height adds `h` and leaves the original `z` as it was, so the merged record
    // carries both keys.
    EXPECT_EQ(merged.at(0)["z"], Value(""));
    EXPECT_EQ(merged.at(1)["id"], Value(""));
    EXPECT_EQ(merged.at(2)["id"], Value(""));
}

// The union is case-sensitive but the sorting is not: "a2" and "A2" both survive and stand next to
// each other, ahead of "b1" and "C3".
TEST_F(DetailMerge, CodesOfMergedPointsAreUnitedAndSortedByUpperCase) {
    const Value first = with(pt("1", Value(1.0), Value(2.0)), "kod", Value("b1, a2"));
    const Value second = with(pt("1", Value(1.0), Value(2.0)), "kod", Value("A2,C3"));
    // A point that merges with nothing keeps its codes in their written order, "b1" before "a2".
    // The blank after the comma goes, and so does the entry GES_RZEDNA.
    const Value alone = with(pt("2", Value(5.0), Value(6.0)), "kod", Value("b1, a2,GES_RZEDNA"));
    const Value input = Value::list({first, second, alone});
    const Value before = input;
    const Value merged = dc::detail::scal_punkty_wykazu_szczegolow(input);
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged.at(0)["kod"], Value("a2,A2,b1,C3"));
    EXPECT_EQ(merged.at(1)["kod"], Value("b1,a2"));
    // The input records are not changed.
    EXPECT_EQ(input, before);
    // This compares with a literal text, so it would notice a change to the input even if `before`
    // and `input` shared their storage.
    EXPECT_EQ(input.at(0)["kod"], Value("b1, a2"));
}

// A null and the number 0 count as blank entries. Their number is empty, so they are not merged
// with each other and give two rows. A null in place of the whole list gives an empty result,
// whereas a text entry raises ValueError.
TEST_F(DetailMerge, EntriesThatAreNoRecordsAreRefusedAndBlankOnesAreEmptyRecords) {
    const Value merged =
        dc::detail::scal_punkty_wykazu_szczegolow(Value::list({Value(), Value(0)}));
    ASSERT_EQ(merged.size(), 2u);
    // The merge sets `kod` even on a record that had no codes, so later steps find the key there
    // with an empty text.
    EXPECT_EQ(merged.at(0), rec({{"kod", Value("")}}));
    EXPECT_TRUE(dc::detail::scal_punkty_wykazu_szczegolow(Value()).empty());
    EXPECT_THROW(dc::detail::scal_punkty_wykazu_szczegolow(Value::list({Value("12 1.0 2.0")})),
                 kal::ValueError);
}

TEST_F(DetailMerge, FormatterAndMergeKey) {
    // The double nearest to 2.675 lies slightly below it, so rounding the binary value would give
    // 2.67. The expected 2.68 requires rounding by the decimal digits.
    EXPECT_EQ(dc::detail::formatuj_wsp_wykazu(Value(2.675)), "2.68");
    EXPECT_EQ(dc::detail::formatuj_wsp_wykazu(Value("5,5")), "5.50");
    // The second argument is the number of decimals; the calls without it show two.
    EXPECT_EQ(dc::detail::formatuj_wsp_wykazu(Value(3), 3), "3.000");
    // The formatter refuses what it can't read as a number, including null and the empty text. A
    // caller that wants an empty cell or the raw word must deal with that case itself.
    for (const Value& bad : {Value(), Value(""), Value("abc"), Value::list()}) {
        EXPECT_THROW(dc::detail::formatuj_wsp_wykazu(bad), kal::ValueError);
    }
    struct Case {
        Value value;
        const char* key;
    };
    // The number 0 and false give an empty key, but the text "0" gives "0.00": blankness is judged
    // on the value before it is parsed. A text that is no number is stripped, has its commas
    // turned into points and serves as the key, so "1,2,3" becomes "1.2.3" instead of raising an
    // error.
    const std::vector<Case> keys = {
        {Value(), ""},
        {Value(0), ""},
        {Value(false), ""},
        {Value(""), ""},
        {Value("  "), ""},
        {Value(100.671), "100.67"},
        {Value("100,674"), "100.67"},
        {Value("0"), "0.00"},
        {Value(" abc "), "abc"},
        {Value("1,2,3"), "1.2.3"},
        {Value("nan"), "nan"},
    };
    for (const Case& c : keys) {
        EXPECT_EQ(dc::detail::wartosc_wykazu_do_klucza(c.value), c.key) << c.key;
    }
}

// What a test reads back from one generated list. Row 0 of `rows` is the header, and `rows` stays
// empty when the document holds no table.
struct Generated {
    std::vector<std::vector<std::string>> rows;
    std::string console;
};

// Stores the project, generates the list for its id and reads the cells from the returned
// document, so the tests see what was really written to it. A null for `points` leaves the choice
// of the points to the generator.
Generated generate(const project_fixture::SeededDatabase& db, const Value& project,
                   const Value& points) {
    const std::int64_t id = db.add_project(project);
    // The capture must exist before the generator runs, or the console lines the tests look for
    // would not be in it.
    const kal::console::ConsoleCapture capture;
    const dc::docx::Document doc =
        dc::docx::Document::open(dc::generuj_wykaz_wspolrzednych_szczegolow(Value(id), points));
    Generated out;
    out.console = capture.text();
    for (const fx::Block& block : fx::blocks(doc)) {
        if (block.table) {
            // The boldness of the header and of the other rows is checked here, so each test that
            // goes through this helper covers it without further code.
            EXPECT_TRUE(fx::row_all_bold(block.element, 0, true));
            const auto cells = fx::cells(block.element);
            for (std::size_t i = 1; i < cells.size(); ++i) {
                EXPECT_TRUE(fx::row_all_bold(block.element, i, false)) << i;
            }
            // A later table would replace the rows of an earlier one; the helper suits a document
            // with a single table.
            out.rows = cells;
        }
    }
    return out;
}

TEST(DetailList, CellsColumnsAndConsoleLines) {
    const project_fixture::SeededDatabase db;
    // The first two records merge, which makes four points out of five records. None of the
    // heights "0.00", empty and "0" brings a height column, and the lone code GES_RZEDNA brings no
    // code column.
    const Value points = Value::list({
        with(pt("1", Value("100,5"), Value(200.0)), "h", Value("0.00")),
        pt("1", Value(100.5), Value(200.0)),
        with(rec({{"id", Value("2")}, {"y", Value("7")}}), "h", Value("")),
        with(pt("3", Value(""), Value("słowo")), "h", Value("0")),
        with(pt("4", Value(1.0), Value(2.0)), "kod", Value("GES_RZEDNA")),
    });
    const Generated out = generate(db, Value::map(), points);
    // A coordinate that can't be read as a number is shown as it was written, as with "słowo",
    // while an empty or absent one gives an empty cell.
    const std::vector<std::vector<std::string>> expected = {
        {"Nr", "X [m]", "Y [m]"},
        {"1", "100.50", "200.00"},
        // An absent x leaves its cell empty; y "7" is formatted.
        {"2", "", "7.00"},
        {"3", "", "słowo"},
        {"4", "1.00", "2.00"},
    };
    EXPECT_EQ(out.rows, expected);
    // The match includes the line feed but not the surrounding output. The count before the merge
    // and the count after it both have to be right: 5 records, 4 points.
    EXPECT_NE(out.console.find(
                  "[WYKAZ SZCZEGOLOW] Generowanie wykazu dla 4 punktow po scaleniu 5 rekordow\n"),
              std::string::npos)
        << out.console;
    EXPECT_NE(out.console.find("[WYKAZ SZCZEGÓŁÓW] Wykryte kolumny: ['Nr', 'X [m]', 'Y [m]']\n"),
              std::string::npos)
        << out.console;
    EXPECT_NE(out.console.find("[WYKAZ SZCZEGÓŁÓW] Wygenerowano dokument z 4 punktami\n"),
              std::string::npos);
}

// The column depends on how a zero is spelled: "0.0" and "0,00" bring it, although the test above
// shows that "0.00" and "0" do not.
TEST(DetailList, HeightsWrittenAsZeroWithADecimalOrCommaBringTheColumn) {
    const project_fixture::SeededDatabase db;
    for (const char* height : {"0.0", "0,00", "101.234"}) {
        const Value points = Value::list({with(pt("1", Value(1.0), Value(2.0)), "h", Value(height)),
                                          with(pt("2", Value(3.0), Value(4.0)), "z", Value(0))});
        const Generated out = generate(db, Value::map(), points);
        // Rows 0 to 2 are indexed below, so a wrong number of rows must stop the test here.
        ASSERT_EQ(out.rows.size(), 3u) << height;
        EXPECT_EQ(out.rows[0], (std::vector<std::string>{"Nr", "X [m]", "Y [m]", "H [m]"}))
            << height;
        const std::string shown = std::string(height) == "101.234" ? "101.23" : "0.00";
        EXPECT_EQ(out.rows[1][3], shown) << height;
        // A blank height (here the number 0 under `z`) leaves the cell empty.
        EXPECT_EQ(out.rows[2][3], "") << height;
    }
}

TEST(DetailList, CodeColumnWithMergedAndSortedCodes) {
    const project_fixture::SeededDatabase db;
    // Just the first record has a height, and that is enough for the column to appear. Point 1
    // keeps its 12.5 after the merge with a record that has none, and point 2 gets an empty cell.
    const Value points = Value::list({
        with(with(pt("1", Value(1.0), Value(2.0)), "kod", Value("b1, a2")), "h", Value("12.5")),
        with(pt("1", Value(1.0), Value(2.0)), "kod", Value("A2,C3")),
        with(pt("2", Value(5.0), Value(6.0)), "kod", Value("b1, a2")),
    });
    const Generated out = generate(db, Value::map(), points);
    const std::vector<std::vector<std::string>> expected = {
        {"Nr", "X [m]", "Y [m]", "H [m]", "KOD"},
        {"1", "1.00", "2.00", "12.50", "a2,A2,b1,C3"},
        {"2", "5.00", "6.00", "", "b1,a2"},
    };
    EXPECT_EQ(out.rows, expected);
}

TEST(DetailList, StoredListIsReadWhenNoneIsGiven) {
    const project_fixture::SeededDatabase db;
    // The numbers " 12" and "12" and the x values 100.671 and 100.674 agree under the merge key,
    // so the stored list also passes through the merge and leaves one row below the header.
    const Value stored = Value::list(
        {pt(" 12", Value("100.671"), Value("200.0")), pt("12", Value("100.674"), Value("200.0"))});
    // The column holds the list as JSON text and not as a structured value, hence the dump.
    const Value project =
        Value::map({{"txt_wspolrzedne_terenowe_json", Value(kal::json::dumps(stored))}});
    const Generated out = generate(db, project, Value());
    ASSERT_EQ(out.rows.size(), 2u);
    // The first record's number as stored, blank included.
    EXPECT_EQ(out.rows[1], (std::vector<std::string>{" 12", "100.67", "200.00"}));
}

TEST(DetailList, MessagesForMissingOrBadPoints) {
    const project_fixture::SeededDatabase db;
    const std::string stored = kal::json::dumps(Value::list({pt("1", Value(1.0), Value(2.0))}));
    struct Case {
        const char* what;
        Value project;
        Value points;
        std::string message;
    };
    // Three situations have to stay apart: nothing stored, an empty list, and a stored value of
    // the wrong kind. An empty list passed by the caller is used as given and does not fall back
    // to the stored one, even though that one has a point.
    const std::vector<Case> cases = {
        {"nothing stored", Value::map(), Value(),
         "Brak wgranych współrzędnych terenowych (TXT)!\nUżyj przycisku 'Wgraj współrzędne "
         "terenowe (txt)'"},
        {"empty text stored", Value::map({{"txt_wspolrzedne_terenowe_json", Value("")}}), Value(),
         "Brak wgranych współrzędnych terenowych (TXT)!\nUżyj przycisku 'Wgraj współrzędne "
         "terenowe (txt)'"},
        {"empty list given beside a stored one",
         Value::map({{"txt_wspolrzedne_terenowe_json", Value(stored)}}), Value::list(),
         "Brak punktów terenowych do wyeksportowania!"},
        {"empty array stored", Value::map({{"txt_wspolrzedne_terenowe_json", Value("[]")}}),
         Value(), "Brak punktów terenowych do wyeksportowania!"},
        {"JSON null stored", Value::map({{"txt_wspolrzedne_terenowe_json", Value("null")}}),
         Value(), "Brak punktów terenowych do wyeksportowania!"},
        {"a number stored", Value::map({{"txt_wspolrzedne_terenowe_json", Value("5")}}), Value(),
         "Kolumna txt_wspolrzedne_terenowe_json tabeli projekty (rekord {id}) ma wartość złego "
         "rodzaju: oczekiwano "
         "listy punktów, jest liczba 5"},
    };
    for (const Case& c : cases) {
        const std::int64_t id = db.add_project(c.project);
        // Keeps the generator's console lines out of the test output; its text is not read.
        const kal::console::ConsoleCapture quiet;
        try {
            (void)dc::generuj_wykaz_wspolrzednych_szczegolow(Value(id), c.points);
            // Records the failure and goes on, so the remaining cases still run. An exception of
            // another type is not caught here and fails the test.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const kal::ValueError& error) {
            std::string expected = c.message;
            // The project's id is known only after the insert, so the table carries the
            // placeholder "{id}", four characters long, and the real id is put in here.
            if (const std::size_t at = expected.find("{id}"); at != std::string::npos) {
                expected.replace(at, 4, std::to_string(id));
            }
            EXPECT_EQ(std::string(error.what()), expected) << c.what;
        }
    }
    const std::int64_t broken =
        db.add_project(Value::map({{"txt_wspolrzedne_terenowe_json", Value("[{")}}));
    try {
        (void)dc::generuj_wykaz_wspolrzednych_szczegolow(Value(broken));
        ADD_FAILURE() << "broken JSON: no error";
    } catch (const kal::ValueError& error) {
        // A search backwards from position 0 can match only at the start, so this is a prefix
        // test. The parser's own text after the prefix is left open.
        EXPECT_EQ(std::string(error.what()).rfind("Błąd parsowania danych terenowych: ", 0), 0u)
            << error.what();
    }
    // A character that no docx may hold (U+0001 in a number, U+000B in a
    // coordinate text, in the project's notification number) is dropped and
    // told, naming the point or the project and the field; the other rows
    // and the rest of the list stay.
    {
        // The literals are split because a hex escape takes in every hex digit that follows:
        // "\x01B" would be one character, not U+0001 and the letter B.
        const Generated list = generate(db,
                                        Value::map({{"numer_zgloszenia", "GK.\x0b"
                                                                         "1"}}),
                                        Value::list({pt("A\x01"
                                                        "B",
                                                        Value(1.0), Value(2.0)),
                                                     pt("C",
                                                        Value("5724059.6\x0b"
                                                              "5"),
                                                        Value(3.0)),
                                                     pt("D", Value(4.0), Value(5.0))}));
        ASSERT_EQ(list.rows.size(), 4u);
        EXPECT_EQ(list.rows[1][0], "AB");
        EXPECT_EQ(list.rows[2][0], "C");
        // The character is removed from inside the number, and the digits on both sides close up
        // to 5724059.65.
        EXPECT_EQ(list.rows[2][1], "5724059.65");
        EXPECT_EQ(list.rows[3][0], "D");
        // The message names the point by its cleaned number, AB, and gives the dropped character's
        // code in decimal. U+000B is therefore reported as 11 below.
        EXPECT_NE(
            list.console.find(
                "[OPERAT] UWAGA: punkt AB, kolumna Nr: usunięto znaki niedozwolone w dokumencie "
                "(kody 1)\n"),
            std::string::npos)
            << list.console;
        EXPECT_NE(
            list.console.find(
                "[OPERAT] UWAGA: punkt C, kolumna X [m]: usunięto znaki niedozwolone w dokumencie "
                "(kody 11)\n"),
            std::string::npos)
            << list.console;
        // The text stops before the record id, because the helper that adds the project does not
        // return it.
        EXPECT_NE(
            list.console.find("[OPERAT] UWAGA: Kolumna numer_zgloszenia tabeli projekty (rekord "),
            std::string::npos)
            << list.console;
    }
    // This text is valid JSON but an object, so it gets past the parser and is refused for its
    // kind.
    const std::int64_t not_list =
        db.add_project(Value::map({{"txt_wspolrzedne_terenowe_json", Value("{\"a\": 1}")}}));
    EXPECT_THROW((void)dc::generuj_wykaz_wspolrzednych_szczegolow(Value(not_list)),
                 kal::ValueError);
}

} // namespace
