/*
 * Checks the eighteen-column point table of a Word document, from a single appended row up to the
 * saved package and its metadata. The fixture opens the template, lays out its last table and
 * reads each appended row back as texts, run sizes, colours and console output. Column 0 holds the
 * row number, columns 1 to 9 the base state and 10 to 17 the new state, with red for what is new
 * or changed. One test demands that the row writer gives the same document.xml as rows laid out
 * singly, so speed or reuse in the writer may not alter the output. The closing tests cover the
 * template's own shape and the order of the metadata keys.
 */
#include <array>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/sys/fs.hpp"
#include "common/value/value.hpp"
#include "common/zip/zip.hpp"
#include "dossier_core/docx/docx.hpp"
#include "dossier_core/point_change_lists/detail/internal.hpp"
#include "dossier_core/point_change_lists/point_change_lists.hpp"
#include "dossier_core/preparation/preparation.hpp"
#include "dossier_core/tests/host_fixture.hpp"
#include "dossier_core/tests/points_fixture.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace docx = kal::dossier_core::docx;
namespace detail = kal::dossier_core::detail;
using kal::Value;

// KAL_SZABLONY_DIR has to be defined by the build as a string literal, since it is turned straight
// into a std::string.
const std::string kTemplate = std::string(KAL_SZABLONY_DIR) + "/wzde_punkty.docx";

using Texts = std::array<std::string, 18>;

// x has three decimals and y has one, so the written cells show both rounding, 5500123.456 to
// 5500123.46, and padding, 6500321.1 to 6500321.10. There is no w_gml key here.
Value base_point() {
    return Value::map({{"full_id", "PL.PZGiK.1.P1"},
                       {"id", "P1"},
                       {"id_punktu", "P1"},
                       {"nr_w_operacie", "101"},
                       {"x", "5500123.456"},
                       {"y", "6500321.1"},
                       {"spd", "1"},
                       {"isd", "3"},
                       {"stb", "2"},
                       {"operat", "P.0001.2020.1"}});
}

// Equal to base_point except for the flag, so a difference between the two states comes only from
// what a test sets afterwards.
Value new_point_in_gml() {
    Value point = base_point();
    point.set("w_gml", true);
    return point;
}

/// What the row shows and which of its columns hold a red run.
struct WrittenRow {
    Texts texts;
    // Holds column numbers from 0. A column enters as soon as one of its runs has a colour
    // element, whatever the colour; the value itself goes into colours and is checked there.
    std::set<int> red;
    std::vector<std::string> sizes;   // w:sz of every run of the row
    std::vector<std::string> colours; // w:color of every run that has one
    std::string console;
};

// Gives each test its own freshly opened template. doc and table are optional because they get
// their values in SetUp, not in the constructor. Rows appended through table become part of doc,
// so saving doc saves them.
class point_change_document : public host_fixture::LoadedHosts {
protected:
    void SetUp() override {
        // This override replaces the base version, so the base has to be called by hand for the
        // hosts to be loaded.
        host_fixture::LoadedHosts::SetUp();
        doc.emplace(docx::Document::open(kal::fs::read_file_bytes(kTemplate), "wzde_punkty.docx"));
        // The template has two tables; back() takes the last, the one whose two heading rows span
        // the eighteen columns.
        table.emplace(doc->tables().back());
        detail::configure_wzde_points_document(*doc, *table);
    }

    // Appends one row and reads it back from the document, so the checks see what was written and
    // not what was passed in. Rows stay in the table, so repeated calls in a test add up. Without
    // lp the row is number 1, which is also the number in its console line.
    WrittenRow write(const Value& bazowy, const Value& nowy, bool is_new, bool modified,
                     const std::vector<std::string>& changed, std::int64_t lp = 1) {
        WrittenRow out;
        // The capture is opened just before the append and read right after it, so the text holds
        // the console lines of this one row.
        kal::console::ConsoleCapture capture;
        const docx::Row row =
            detail::append_wzde_point_row(*table, lp, bazowy, nowy, is_new, modified, changed);
        out.console = capture.text();
        const std::vector<docx::Cell> cells = row.cells_in_order();
        // EXPECT does not stop the function, so the loop has to check its bounds itself:
        // cells.size() for a short row and 18 for the size of out.texts.
        EXPECT_EQ(cells.size(), 18U);
        for (std::size_t column = 0; column < cells.size() && column < 18; ++column) {
            out.texts[column] = cells[column].text();
            for (const docx::Paragraph& paragraph : cells[column].paragraphs()) {
                for (const docx::Run& run : paragraph.runs()) {
                    const auto r_pr = docx::w_child(run.element(), "rPr");
                    const auto sz = r_pr ? docx::w_child(*r_pr, "sz") : std::nullopt;
                    // A run without a size is recorded as "none" and a size without a value as
                    // "?". A missing property then shows up as a plain mismatch with "16" and no
                    // empty optional is dereferenced.
                    out.sizes.push_back(sz ? sz->get(docx::qn("w:val")).value_or("?") : "none");
                    if (const auto colour = r_pr ? docx::w_child(*r_pr, "color") : std::nullopt) {
                        out.colours.push_back(colour->get(docx::qn("w:val")).value_or("?"));
                        out.red.insert(static_cast<int>(column));
                    }
                }
            }
        }
        return out;
    }

    std::optional<docx::Document> doc;
    std::optional<docx::Table> table;
};

// What base_point looks like as row 1: the number, nine texts of the base state, and eight blanks
// that with_new fills in.
const Texts kBaseShown = {"1",          "PL.PZGiK.1.P1",
                          "P1",         "101",
                          "5500123.46", "6500321.10",
                          "1",          "3",
                          "2",          "P.0001.2020.1",
                          "",           "",
                          "",           "",
                          "",           "",
                          "",           ""};

// Entry 0 of new_section lands in column 10 and entry 7 in column 17. The texts are taken by
// value, so the shared kBaseShown stays as it is.
Texts with_new(Texts texts, const std::array<std::string, 8>& new_section) {
    for (std::size_t i = 0; i < 8; ++i) {
        texts[10 + i] = new_section[i];
    }
    return texts;
}

// Starts at 1 because column 0 keeps its row number even when there is no base state to show.
Texts dashes_for_base(Texts texts) {
    for (std::size_t i = 1; i < 10; ++i) {
        texts[i] = "-";
    }
    return texts;
}

// changed is the list of names handed to the writer, red the columns that should come out
// coloured. They need not agree: outside GML the names nr_w_operacie, x and spd redden only column
// 12, because the other two cells show "-".
struct RowCase {
    const char* name;
    Value bazowy;
    Value nowy;
    bool is_new;
    bool modified;
    std::vector<std::string> changed;
    Texts texts;
    std::set<int> red;
    std::string console;
};

std::vector<RowCase> row_cases() {
    Value moved = new_point_in_gml();
    moved.set("x", "5500123.756");
    moved.set("spd", "5");
    moved.set("nr_w_operacie", "7");
    // Copied after all three changes, so it differs from moved only in the flag. Being outside GML
    // turns columns 11 and 14 to 17 into "-" and leaves the identifier and the coordinates.
    Value moved_outside = moved;
    moved_outside.set("w_gml", false);
    // The number shown is the new 55, yet column 10 is still expected to read P1 although the new
    // id is N9.
    Value renumbered = new_point_in_gml();
    renumbered.set("id", "N9");
    renumbered.set("nr_w_operacie", "55");
    // One record covers several rules. The x that is no number is written as it stands, y
    // 6500000.004 becomes 6500000.00, and the absent operat becomes "-". The empty nr_w_operacie
    // counts as given, so nr 12 is not used and columns 10 and 11 both show "-".
    Value fresh = Value::map({{"id", "N1"},
                              {"id_punktu", "N1"},
                              {"nr_w_operacie", ""},
                              {"nr", "12"},
                              {"x", "abc"},
                              {"y", 6500000.004},
                              {"spd", "1"},
                              {"isd", "1"},
                              {"stb", "2"},
                              {"w_gml", true}});
    Value fresh_no_key = fresh;
    // With the key gone, nr steps in, and 12 appears in columns 10 and 11 alike.
    fresh_no_key.erase("nr_w_operacie");
    Value fresh_outside = fresh_no_key;
    // Outside GML column 11 drops to "-", but column 10 still shows 12.
    fresh_outside.set("w_gml", false);
    Value spaced = base_point();
    // Stored texts are not trimmed, so " 5 " keeps its spaces. A text of spaces alone is shown as
    // "-", the same as an absent key.
    spaced.set("nr_w_operacie", " 5 ");
    spaced.set("isd", "   ");
    spaced.erase("full_id");
    spaced.erase("stb");
    // Characters no document may hold: dropped from the cell, told by point
    // and field.
    Value controlled = base_point();
    // The literal is split because a hex escape swallows every hex digit that follows: "P\x011"
    // would hold the single character with code 17 instead of code 1 and then the digit 1.
    controlled.set("id", "P\x01"
                         "1");
    controlled.set("spd", "1\x0b");
    Value controlled_new = fresh_no_key;
    // The warning for this point names it 12, the number its row shows, and not N1.
    controlled_new.set("isd", "1\x01");
    // The line prints the names as passed, in that order and in Python list form. It does not
    // depend on which cells turn red, so the cases inside and outside GML share it.
    const std::string changed_line =
        "  [PUNKT 1] ZMODYFIKOWANY - zmienione atrybuty: ['nr_w_operacie', 'x', 'spd']\n";
    // The red sets of new points leave out the cells that show "-". With a blank number and no
    // operat the row is red in 12 to 16 only; outside GML it is red in 10, 12 and 13.
    return {
        {"deleted",
         base_point(),
         Value(),
         false,
         false,
         {},
         with_new(kBaseShown, {"-", "-", "-", "-", "-", "-", "-", "-"}),
         {},
         "  [PUNKT 1] DOPASOWANY - bez zmian kolorow\n"},
        {"matched_keeps_the_register_number",
         base_point(),
         renumbered,
         false,
         false,
         {},
         with_new(kBaseShown,
                  {"P1", "55", "5500123.46", "6500321.10", "1", "3", "2", "P.0001.2020.1"}),
         {},
         "  [PUNKT 1] DOPASOWANY - bez zmian kolorow\n"},
        {"modified_in_gml",
         base_point(),
         moved,
         false,
         true,
         {"nr_w_operacie", "x", "spd"},
         with_new(kBaseShown,
                  {"P1", "7", "5500123.76", "6500321.10", "5", "3", "2", "P.0001.2020.1"}),
         {11, 12, 14},
         changed_line},
        {"modified_outside_gml",
         base_point(),
         moved_outside,
         false,
         true,
         {"nr_w_operacie", "x", "spd"},
         with_new(kBaseShown, {"P1", "-", "5500123.76", "6500321.10", "-", "-", "-", "-"}),
         {12},
         changed_line},
        {"new_with_an_empty_number_key",
         Value(),
         fresh,
         true,
         false,
         {},
         with_new(dashes_for_base(kBaseShown), {"-", "-", "abc", "6500000.00", "1", "1", "2", "-"}),
         {12, 13, 14, 15, 16},
         "  [PUNKT 1] NOWY - cala sekcja nowego stanu na czerwono\n"},
        {"new_without_the_number_key",
         Value(),
         fresh_no_key,
         true,
         false,
         {},
         with_new(dashes_for_base(kBaseShown),
                  {"12", "12", "abc", "6500000.00", "1", "1", "2", "-"}),
         {10, 11, 12, 13, 14, 15, 16},
         "  [PUNKT 1] NOWY - cala sekcja nowego stanu na czerwono\n"},
        {"new_outside_gml",
         Value(),
         fresh_outside,
         true,
         false,
         {},
         with_new(dashes_for_base(kBaseShown),
                  {"12", "-", "abc", "6500000.00", "-", "-", "-", "-"}),
         {10, 12, 13},
         "  [PUNKT 1] NOWY - cala sekcja nowego stanu na czerwono\n"},
        // No base point makes a new-point row even without the flag.
        {"no_base_point_counts_as_new",
         Value(),
         fresh_no_key,
         false,
         false,
         {},
         with_new(dashes_for_base(kBaseShown),
                  {"12", "12", "abc", "6500000.00", "1", "1", "2", "-"}),
         {10, 11, 12, 13, 14, 15, 16},
         "  [PUNKT 1] NOWY - cala sekcja nowego stanu na czerwono\n"},
        // An empty base record: no base section, and the new point's own id.
        {"empty_base_record",
         Value::map(),
         fresh_no_key,
         false,
         false,
         {},
         with_new(dashes_for_base(kBaseShown),
                  {"N1", "12", "abc", "6500000.00", "1", "1", "2", "-"}),
         {},
         "  [PUNKT 1] DOPASOWANY - bez zmian kolorow\n"},
        {"characters_no_document_may_hold_in_the_base_state",
         controlled,
         Value(),
         false,
         false,
         {},
         with_new(kBaseShown, {"-", "-", "-", "-", "-", "-", "-", "-"}),
         {},
         "  [PUNKT 1] DOPASOWANY - bez zmian kolorow\n"
         "[OPERAT] UWAGA: punkt P1, pole id (stan dotychczasowy): usunięto znaki niedozwolone w "
         "dokumencie "
         "(kody 1)\n"
         "[OPERAT] UWAGA: punkt P1, pole spd (stan dotychczasowy): usunięto znaki niedozwolone w "
         "dokumencie "
         "(kody 11)\n"},
        {"characters_no_document_may_hold_in_the_new_state",
         Value(),
         controlled_new,
         true,
         false,
         {},
         with_new(dashes_for_base(kBaseShown),
                  {"12", "12", "abc", "6500000.00", "1", "1", "2", "-"}),
         {10, 11, 12, 13, 14, 15, 16},
         "  [PUNKT 1] NOWY - cala sekcja nowego stanu na czerwono\n"
         "[OPERAT] UWAGA: punkt 12, pole isd (stan nowy): usunięto znaki niedozwolone w dokumencie "
         "(kody 1)\n"},
        {"stored_base_texts_untrimmed_and_blank_as_dash",
         spaced,
         Value(),
         false,
         false,
         {},
         with_new(
             {"1", "-", "P1", " 5 ", "5500123.46", "6500321.10", "1", "-", "-", "P.0001.2020.1"},
             {"-", "-", "-", "-", "-", "-", "-", "-"}),
         {},
         "  [PUNKT 1] DOPASOWANY - bez zmian kolorow\n"},
    };
}

// The cases share one table that grows by a row each time. That does no harm, as write reads only
// the row it has just appended.
TEST_F(point_change_document, row_texts_and_red_cells_follow_the_kind_of_row) {
    for (const RowCase& c : row_cases()) {
        SCOPED_TRACE(c.name);
        const WrittenRow row = write(c.bazowy, c.nowy, c.is_new, c.modified, c.changed);
        EXPECT_EQ(row.texts, c.texts);
        EXPECT_EQ(row.red, c.red);
        EXPECT_EQ(row.console, c.console);
        // One run per cell, each 8 pt; red ones only in FF0000.
        EXPECT_EQ(row.sizes, std::vector<std::string>(18, "16"));
        // One colour entry is expected per red column, so a cell with two red runs would fail here
        // even though the red set looks right.
        EXPECT_EQ(row.colours, std::vector<std::string>(c.red.size(), "FF0000"));
    }
}

// Goes from name to column and back: one name has to redden exactly one column, and that column's
// attribute has to be the same name. Both records hold equal values, so the red can come only from
// the names passed in, not from a comparison of the two states.
TEST_F(point_change_document, a_changed_name_colours_only_its_own_column) {
    // Column 10 has no attribute: "nr_w_operacie" reddens column 11 only.
    for (const char* name : {"nr_w_operacie", "x", "y", "spd", "isd", "stb", "operat"}) {
        SCOPED_TRACE(name);
        const WrittenRow row = write(base_point(), new_point_in_gml(), false, true, {name});
        // ASSERT is needed here, because the next line dereferences begin(), which an empty set
        // does not allow.
        ASSERT_EQ(row.red.size(), 1U);
        const int column = *row.red.begin();
        EXPECT_GE(column, 11);
        EXPECT_EQ(
            std::string(detail::wzde_points_column_attribute(static_cast<std::size_t>(column))),
            name);
    }
    // The same names on a row that is not modified colour nothing.
    EXPECT_TRUE(write(base_point(), new_point_in_gml(), false, false, {"x", "spd"}).red.empty());
    // A column without an attribute is told by a null pointer, for 10 as well as for 18, one past
    // the last column. A caller has to test for it before making a string.
    EXPECT_EQ(detail::wzde_points_column_attribute(10), nullptr);
    EXPECT_EQ(detail::wzde_points_column_attribute(18), nullptr);
}

TEST_F(point_change_document, rows_go_after_the_template_rows_and_keep_them) {
    const std::vector<docx::Row> before = table->rows();
    ASSERT_EQ(before.size(), 2U);
    // Copied out as text before rows are added, so the later check compares the heading with its
    // earlier state.
    const std::string heading = before[1].cells_in_order()[1].text();
    for (std::int64_t lp = 1; lp <= 3; ++lp) {
        write(base_point(), new_point_in_gml(), false, false, {}, lp);
    }
    const std::vector<docx::Row> rows = table->rows();
    ASSERT_EQ(rows.size(), 5U);
    EXPECT_EQ(rows[0].element(), before[0].element());
    EXPECT_EQ(rows[1].cells_in_order()[1].text(), heading);
    // Data rows start at index 2, after the two heading rows, so the row at index i shows i - 1:
    // index 2 shows 1 and index 4 shows 3.
    for (std::size_t i = 2; i < 5; ++i) {
        EXPECT_EQ(rows[i].cells_in_order()[0].text(), std::to_string(i - 1));
        // Laid out as a data row: no-wrap on the coordinate and register columns.
        EXPECT_TRUE(docx::w_child(rows[i].cell_at(4).properties(), "noWrap").has_value());
        // Column 4 holds x and must not wrap, while column 6 holds spd and may.
        EXPECT_FALSE(docx::w_child(rows[i].cell_at(6).properties(), "noWrap").has_value());
    }
}

// A row has eighteen texts to place, so a grid of ten columns has to raise the library's
// IndexError, the type that the comparison test further down also catches.
TEST_F(point_change_document, a_grid_shorter_than_eighteen_columns_is_an_index_error) {
    const docx::Document small =
        docx::Document::open(points_fixture::template_docx(10), "maly.docx");
    EXPECT_THROW(detail::append_wzde_point_row(small.tables().back(), 1, base_point(), Value(),
                                               false, false, {}),
                 kal::IndexError);
}

TEST_F(point_change_document, run_properties_keep_their_schema_order) {
    // A red run: w:color before w:sz, as the schema orders them.
    const docx::Row row =
        detail::append_wzde_point_row(*table, 1, Value(), new_point_in_gml(), true, false, {});
    // Column 12 holds x, which this new point has, so the run is red and carries both properties.
    // A cell showing "-" would have a size but no colour.
    const docx::Run run = row.cells_in_order()[12].paragraphs()[0].runs()[0];
    std::vector<std::string> names;
    for (const kal::xml::Element& child : docx::w_child(run.element(), "rPr")->element_children()) {
        names.push_back(child.local_name());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"color", "sz"}));
}

// Takes the whole path from rows to saved bytes. Rows and events are separate inputs: three rows
// go in beside four events, and only the row list decides what the table holds, while the events
// go to the metadata and the debug lines.
TEST_F(point_change_document,
       saved_document_holds_the_rows_in_order_and_the_metadata_and_debug_lines) {
    Value base = Value::list({base_point(), new_point_in_gml(), base_point()});
    Value fresh = new_point_in_gml();
    fresh.set("id", "N1");
    const Value events =
        Value::list({Value::map({{"typ", "deleted"}, {"idx_baz", 0}}),
                     Value::map({{"typ", "new_podzialowy"}, {"idx_now", 1}}),
                     Value::map({{"typ", "new"}, {"idx_now", 0}}),
                     Value::map({{"typ", "match"}, {"idx_baz", 1}, {"idx_now", 0}})});
    const Value news = Value::list({fresh, fresh});
    // The last two initialisers give the kind of row: true, false for the deleted point, false,
    // true for the new one and false twice for the match. Mixing them up still compiles, so keep
    // their order in mind.
    dc::WzdePointRow deleted{base[0], Value(), false, {}, true, false};
    dc::WzdePointRow added{Value(), news[0], false, {}, false, true};
    dc::WzdePointRow matched{base[1], news[0], false, {}, false, false};
    const Value parcel = Value::map({{"id", 7}, {"numer_dzialki", "12/3"}});
    kal::console::ConsoleCapture capture;
    const auto [bytes, metadata] = dc::zapisz_wzde_punktow(*doc, *table, {deleted, added, matched},
                                                           events, base, news, parcel, "gml");
    // No row number is passed in. It is counted from 1 along the list, so the third row reports as
    // PUNKT 3.
    EXPECT_NE(capture.text().find("  [PUNKT 3] DOPASOWANY - bez zmian kolorow\n"),
              std::string::npos);
    // The text sought begins with two line breaks, so a blank line has to stand before the debug
    // block. The first event is printed in Python dict form with its keys in the order they were
    // given.
    EXPECT_NE(capture.text().find("\n\n[DEBUG METADANE] Przygotowane metadane mapowania:\n"
                                  "  - mapowanie_punktow: 4 zdarzen\n"
                                  "  - punkty_bazowe: 3 punktow\n"
                                  "  - punkty_nowe: 2 punktow\n"
                                  "  - dzialka_id: 7, dzialka_numer: 12/3\n"
                                  "  - Pierwsze zdarzenie: {'typ': 'deleted', 'idx_baz': 0}\n"),
              std::string::npos)
        << capture.text();

    // Opens the returned bytes anew, so the checks see what was really saved and not the objects
    // still in memory.
    const docx::Document saved = docx::Document::open(bytes, "zapisany.docx");
    ASSERT_EQ(saved.tables().size(), 2U);
    const std::vector<docx::Row> rows = saved.tables().back().rows();
    ASSERT_EQ(rows.size(), 5U);
    // Each entry holds columns 0, 2 and 10 of one row. The new point shows its number 101 in
    // column 10 although its id is N1, while the matched point shows P1 there.
    const std::vector<std::array<std::string, 3>> expected = {
        {"1", "P1", "-"}, {"2", "-", "101"}, {"3", "P1", "P1"}};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::vector<docx::Cell> cells = rows[i + 2].cells_in_order();
        EXPECT_EQ((std::array<std::string, 3>{cells[0].text(), cells[2].text(), cells[10].text()}),
                  expected[i]);
    }
    EXPECT_EQ(metadata, dc::wzde_points_metadata(events, base, news, parcel, "gml"));
    // The shared payload address shows that the metadata holds the caller's list itself and not a
    // rebuilt one.
    EXPECT_EQ(metadata["punkty_bazowe"].payload_address(), base.payload_address());
}

// The events and points reach the metadata through their own arguments, so they are complete even
// when the table gets no row and keeps just its two heading rows.
TEST_F(point_change_document, without_rows_the_template_rows_stay_and_the_metadata_is_whole) {
    const Value events = Value::list({Value::map({{"typ", "new_podzialowy"}, {"idx_now", 0}})});
    kal::console::ConsoleCapture capture;
    const auto [bytes, metadata] =
        dc::zapisz_wzde_punktow(*doc, *table, {}, events, Value::list({base_point()}),
                                Value::list({base_point()}), Value::map(), "txt");
    EXPECT_EQ(docx::Document::open(bytes, "pusty.docx").tables().back().rows().size(), 2U);
    EXPECT_EQ(metadata["mapowanie_punktow"], events);
    EXPECT_EQ(metadata["zrodlo_danych"], Value("txt"));
    // An empty parcel record gives none under dzialka_id; the absent key is no error.
    EXPECT_TRUE(metadata["dzialka_id"].is_none());
    EXPECT_EQ(capture.text().find("[PUNKT"), std::string::npos);

    // No events: the count is 0 and no first event is printed.
    kal::console::ConsoleCapture second;
    dc::zapisz_wzde_punktow(*doc, *table, {}, Value::list(), Value::list(), Value::list(),
                            Value::map(), "gml");
    EXPECT_NE(second.text().find("  - mapowanie_punktow: 0 zdarzen\n"), std::string::npos);
    EXPECT_EQ(second.text().find("Pierwsze zdarzenie"), std::string::npos);
}

// The layout every data row had when each was laid out on its own: a new
// row, the data-row layout, the texts, then every run 8 pt and red where the
// written row is red.
void lay_out_one_by_one(const docx::Table& table, const Texts& texts, const std::set<int>& red) {
    // These are the run properties that the schema puts ahead of w:color. The list tells
    // get_or_add_child what a new colour element has to follow.
    const std::vector<std::string_view> before_colour = {
        "rStyle", "rFonts",    "b",       "bCs",        "i",       "iCs",
        "caps",   "smallCaps", "strike",  "dstrike",    "outline", "shadow",
        "emboss", "imprint",   "noProof", "snapToGrid", "vanish",  "webHidden"};
    // w:sz comes after color and four further elements, so its list is the colour list plus those
    // five names.
    std::vector<std::string_view> before_size = before_colour;
    before_size.insert(before_size.end(), {"color", "spacing", "w", "kern", "position"});
    const docx::Row row = table.add_row();
    detail::configure_wzde_points_data_row(row);
    const std::vector<docx::Cell> cells = row.cells_in_order();
    // cells.at would throw std::out_of_range, which the caller does not catch. A grid that is too
    // short therefore has to fail before this loop, with the library's IndexError.
    for (std::size_t column = 0; column < 18; ++column) {
        cells.at(column).set_text(texts[column]);
        for (const docx::Paragraph& paragraph : cells[column].paragraphs()) {
            for (const docx::Run& run : paragraph.runs()) {
                // Nothing may come before rPr inside a run, hence the empty list.
                const kal::xml::Element r_pr = docx::get_or_add_child(run.element(), "rPr", {});
                if (red.count(static_cast<int>(column)) != 0) {
                    docx::get_or_add_child(r_pr, "color", before_colour)
                        .set(docx::qn("w:val"), "FF0000");
                }
                docx::get_or_add_child(r_pr, "sz", before_size).set(docx::qn("w:val"), "16");
            }
        }
    }
}

// The search goes on behind the inserted text, so a replacement that contains the search text is
// not replaced again: "a" to "aa" turns "aba" into "aabaa" and ends. from must not be empty, as an
// empty text is found at every position.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Swaps the main document part only; the other parts stay as the fixture makes them, so the
// package still opens as a whole.
std::string package_with(const std::string& document_xml) {
    kal::zip::Archive archive = kal::zip::Archive::from_bytes(points_fixture::template_docx());
    archive.put("word/document.xml", document_xml);
    return archive.save();
}

// The texts and red columns read back from each written row are fed to lay_out_one_by_one on a
// second document, and both must save to the same XML. This pins structure and formatting only: a
// wrong text would be copied to both sides, and it is the row cases above that check the texts.
TEST_F(point_change_document, rows_copied_from_the_blank_are_the_rows_laid_out_one_by_one) {
    Value moved = new_point_in_gml();
    moved.set("x", "5500123.756");
    // A tab, a carriage return and spaces at the edges are not plain run text in WordprocessingML,
    // which has its own elements for tabs and breaks and an attribute for kept spaces. Both ways
    // of writing have to treat them alike.
    const Value fresh = Value::map(
        {{"id", "N1"}, {"nr", "1\t2"}, {"x", "a\rb"}, {"y", " 3 "}, {"spd", "1"}, {"w_gml", true}});
    struct Input {
        Value bazowy;
        Value nowy;
        bool is_new;
        bool modified;
        std::vector<std::string> changed;
    };
    const std::vector<Input> inputs = {{base_point(), moved, false, true, {"x", "spd"}},
                                       {Value(), fresh, true, false, {}},
                                       {base_point(), Value(), false, false, {}},
                                       {base_point(), new_point_in_gml(), false, false, {}}};
    // Here the last row is not directly followed by the table's end tag, so a writer that looked
    // for the two side by side would find no place for its rows.
    const std::string padded = "</w:tr>\n  <!-- koniec -->\n </w:tbl><w:p/>";
    // The shipped template and hand-written ones: another prefix for the
    // namespace, white space and a comment at the table's end, grids of 10,
    // 18 and 20 columns; each laid out as a list's table is, and left as it
    // is (20 columns: rows of 20 cells; 10: the index error of every row).
    const std::vector<std::pair<std::string, std::string>> templates = {
        {"shipped", kal::fs::read_file_bytes(kTemplate)},
        {"10 columns", points_fixture::template_docx(10)},
        {"18 columns", points_fixture::template_docx(18)},
        {"20 columns", points_fixture::template_docx(20)},
        {"prefix ns0",
         package_with(replaced(replaced(points_fixture::document_xml(20), "w:", "ns0:"),
                               "xmlns:w=", "xmlns:ns0="))},
        {"padded table",
         package_with(replaced(points_fixture::document_xml(18), "</w:tr></w:tbl><w:p/>", padded))},
    };
    for (const bool laid_out : {true, false}) {
        for (const auto& [name, bytes] : templates) {
            SCOPED_TRACE(name + (laid_out ? ", laid out" : ", as it is"));
            // Opening the same bytes twice gives two separate documents, so rows added to one do
            // not show up in the other.
            const docx::Document written = docx::Document::open(bytes, "wzde_punkty.docx");
            const docx::Document expected = docx::Document::open(bytes, "wzde_punkty.docx");
            const docx::Table written_table = written.tables().back();
            const docx::Table expected_table = expected.tables().back();
            if (laid_out) {
                detail::configure_wzde_points_document(written, written_table);
                detail::configure_wzde_points_document(expected, expected_table);
            }
            // One writer serves all four rows, so nothing may carry over from one to the next. The
            // inputs test this: two rows with red cells come first, then two that must have none.
            detail::WzdePointRowWriter writer(written_table);
            kal::console::ConsoleCapture capture;
            std::int64_t lp = 1;
            for (const Input& input : inputs) {
                // If append throws, texts and red stay empty and the reference is still called
                // with them. That is needed, because it has to fail in the same way and leave the
                // same XML behind.
                std::string error;
                Texts texts;
                std::set<int> red;
                try {
                    const docx::Row row = writer.append(lp, input.bazowy, input.nowy, input.is_new,
                                                        input.modified, input.changed);
                    const std::vector<docx::Cell> cells = row.cells_in_order();
                    for (std::size_t column = 0; column < 18; ++column) {
                        texts[column] = cells.at(column).text();
                        const docx::Run run = cells[column].paragraphs().at(0).runs().at(0);
                        // Dereferencing rPr relies on each written run having a size, so the
                        // element is there even where no colour is.
                        if (docx::w_child(*docx::w_child(run.element(), "rPr"), "color")) {
                            red.insert(static_cast<int>(column));
                        }
                    }
                } catch (const kal::IndexError& e) {
                    error = e.what();
                }
                std::string expected_error;
                try {
                    lay_out_one_by_one(expected_table, texts, red);
                } catch (const kal::IndexError& e) {
                    expected_error = e.what();
                }
                // On a grid that is wide enough both messages are empty, so this also fails when
                // only one side throws.
                EXPECT_EQ(error, expected_error) << "row " << lp;
                ++lp;
            }
            // The saved parts are compared as text, so prefixes, white space and the order of
            // elements count, not only what the cells show. For the ten-column template this
            // covers what the failed rows left in the table.
            EXPECT_EQ(kal::zip::Archive::from_bytes(written.save()).read("word/document.xml"),
                      kal::zip::Archive::from_bytes(expected.save()).read("word/document.xml"));
        }
    }
}

// Guards what the writer and the tests above take for granted about the template file. If an edit
// to the template changes its tables or drops a placeholder, the failure shows up here with its
// cause.
TEST(point_change_template,
     two_tables_the_last_with_two_heading_rows_over_eighteen_columns_and_the_placeholders) {
    const docx::Document shipped =
        docx::Document::open(kal::fs::read_file_bytes(kTemplate), "wzde_punkty.docx");
    const std::vector<docx::Table> tables = shipped.tables();
    ASSERT_EQ(tables.size(), 2U);
    const std::vector<docx::Row> rows = tables.back().rows();
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(tables.back().grid_columns().size(), 18U);
    for (const docx::Row& row : rows) {
        EXPECT_EQ(row.grid_cells().size(), 18U);
    }
    // grid_cells repeats a merged cell for each column it covers, while cells_in_order lists it
    // once. That is why this row has eighteen of the former and three of the latter.
    EXPECT_EQ(rows[0].cells_in_order().size(), 3U);
    EXPECT_EQ(rows[1].cell_at(0).element(), rows[0].cell_at(0).element()); // "Lp." over both rows
    std::string text;
    for (const docx::Paragraph& paragraph : shipped.paragraphs()) {
        // The line break keeps the end of one paragraph and the start of the next from forming a
        // placeholder that is in neither. Placeholders may stand in the body or in the first
        // table, so both go into one text.
        text += paragraph.text() + "\n";
    }
    for (const docx::Row& row : tables.front().rows()) {
        for (const docx::Cell& cell : row.cells_in_order()) {
            text += cell.text() + "\n";
        }
    }
    for (const char* placeholder : {"{GMINA}", "{JRG_NAZWA}", "{OBREB_NAZWA}", "{NUMER_DZIALKI}",
                                    "{IDENTYFIKATOR_DZIALKI}", "{JRG_ID}", "{OBREB_ID}"}) {
        EXPECT_NE(text.find(placeholder), std::string::npos) << placeholder;
    }
}

TEST(point_change_metadata, keys_in_order_with_the_lists_as_given) {
    const Value events = Value::list({Value::map({{"typ", "new_podzialowy"}, {"idx_now", 0}})});
    const Value base = Value::list({base_point(), base_point()});
    // The id stays the number 7 under its new key dzialka_id, and numer_dzialki becomes
    // dzialka_numer. identyfikator_pelny is there to show that further parcel keys do not reach
    // the metadata.
    const Value parcel =
        Value::map({{"id", 7}, {"numer_dzialki", "12/3"}, {"identyfikator_pelny", "x"}});
    const Value metadata = dc::wzde_points_metadata(events, base, Value::list(), parcel, "txt");
    EXPECT_EQ(metadata.keys(), (std::vector<std::string>(std::begin(dc::WZDE_POINTS_METADATA_KEYS),
                                                         std::end(dc::WZDE_POINTS_METADATA_KEYS))));
    // The check above ties the metadata to the constant; this one spells the names out, so a
    // change to the constant itself is noticed too.
    EXPECT_EQ(metadata.keys(),
              (std::vector<std::string>{"mapowanie_punktow", "punkty_bazowe", "punkty_nowe",
                                        "dzialka_id", "dzialka_numer", "zrodlo_danych"}));
    EXPECT_EQ(metadata["mapowanie_punktow"].payload_address(), events.payload_address());
    EXPECT_EQ(metadata["punkty_bazowe"].size(), 2U);
    EXPECT_EQ(metadata["dzialka_id"], Value(7));
    EXPECT_EQ(metadata["dzialka_numer"], Value("12/3"));
    EXPECT_EQ(metadata["zrodlo_danych"], Value("txt"));
}

} // namespace
