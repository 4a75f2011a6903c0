// The EGiB point table and the EGiB boundary-point list made from a stored
// boundary-point change list: categories, title, sections, the parcel
// filter, and the refusals (another project's document among them).

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "common/value/value.hpp"
#include "dossier_core/coordinate_lists/coordinate_lists.hpp"
#include "dossier_core/preparation/state.hpp"
#include "dossier_core/technical_report/report_database.hpp"
#include "dossier_core/tests/coordinate_list_fixture.hpp"
#include "dossier_core/tests/host_fixture.hpp"
#include "dossier_core/tests/project_fixture.hpp"

namespace {

using kal::Value;
namespace dc = kal::dossier_core;
namespace db = kal::host::database;
namespace fx = coordinate_list_fixture;

using Rows = std::vector<std::vector<std::string>>;

// Stands as the first row of the expected tables below. Its order fixes the cell indexes used
// there: 0 is the number, 1 the Ozn cell and 4 the SPD cell.
const std::vector<std::string> kHeader = {"Numer", "Ozn", "X", "Y", "SPD", "ISD", "STB"};

// Keys not given are absent, which the table treats differently from keys given with an empty text
// or a null.
Value rec(std::initializer_list<std::pair<std::string, Value>> fields) {
    return Value::map(fields);
}

using EgibTable = host_fixture::LoadedHosts;

// The number comes from `id` whenever that key is there, even if it is empty or null. Without it,
// `numer` or `nr_w_operacie` stands in. The Ozn cell comes from `nr_w_operacie`, and from `nr`
// where that key is missing.
TEST_F(EgibTable, CellsFollowThePresenceOfKeysAndAbsentCoordinatesStayEmpty) {
    const dc::docx::Document doc = dc::nowy_dokument_wykazu();
    dc::detail::dodaj_tabele_punktow_egib(doc, Value::list());
    dc::detail::dodaj_tabele_punktow_egib(doc, Value());
    // Neither an empty list nor a null adds anything to the document, not even a header row. The
    // single block found later therefore belongs to the call with points.
    EXPECT_TRUE(fx::blocks(doc).empty());

    // Used twice in the list to show that this table repeats equal points and does not merge them
    // as the detail list does.
    const Value dup = rec({{"id", Value("5")}, {"x", Value(1.0)}, {"y", Value(2.0)}});
    // In the third record the empty `id` wins over `numer`, so the number cell is empty. In the
    // fourth, `numer` gives "N" and `nr` gives "9". The fifth has a null `id` and a null x, which
    // show as empty cells beside a y of 2.00.
    const Value punkty = Value::list({
        rec({{"id", Value("12")},
             {"nr_w_operacie", Value("7")},
             {"nr", Value("9")},
             {"x", Value("100.005")},
             {"y", Value(200.0)},
             {"spd", Value("1")},
             {"isd", Value("-")},
             {"stb", Value(3)}}),
        rec({{"nr_w_operacie", Value("7")}, {"x", Value("1,5")}, {"y", Value("2")}}),
        rec({{"id", Value("")},
             {"numer", Value("N")},
             {"nr_w_operacie", Value("7")},
             {"nr", Value("9")}}),
        rec({{"numer", Value("N")}, {"nr", Value("9")}, {"x", Value("")}, {"y", Value("słowo")}}),
        rec({{"id", Value()}, {"x", Value()}, {"y", Value(2.0)}}),
        dup,
        dup,
    });
    dc::detail::dodaj_tabele_punktow_egib(doc, punkty);
    const std::vector<fx::Block> blocks = fx::blocks(doc);
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_TRUE(blocks[0].table);
    // Coordinates are shown with two decimals: the text "100.005" becomes 100.00 and "1,5" becomes
    // 1.50. An unreadable one stays as written. The remaining columns take their value
    // unformatted, so the number 3 is "3" and "-" is kept.
    const Rows expected = {
        kHeader,
        {"12", "7", "100.00", "200.00", "1", "-", "3"},
        {"7", "7", "1.50", "2.00", "", "", ""},
        {"", "7", "", "", "", "", ""},
        {"N", "9", "", "słowo", "", "", ""},
        {"", "", "", "2.00", "", "", ""},
        {"5", "", "1.00", "2.00", "", "", ""},
        {"5", "", "1.00", "2.00", "", "", ""},
    };
    EXPECT_EQ(fx::cells(blocks[0].element), expected);
    EXPECT_TRUE(fx::row_all_bold(blocks[0].element, 0, true));
    for (std::size_t row = 1; row < expected.size(); ++row) {
        EXPECT_TRUE(fx::row_all_bold(blocks[0].element, row, false)) << row;
    }
    EXPECT_EQ(fx::w_attr(dc::docx::Table(blocks[0].element).properties(), "tblStyle", "val"),
              "TableGrid");
    // A list entry that is no record raises TypeError here, unlike the merge of the detail list,
    // which raises ValueError for it.
    EXPECT_THROW(dc::detail::dodaj_tabele_punktow_egib(doc, Value::list({Value("P1")})),
                 kal::TypeError);
    // Tab, line feed and carriage return may stand in a cell; other control
    // characters and U+FFFF are dropped and told, naming the row and column.
    EXPECT_NO_THROW(dc::detail::dodaj_tabele_punktow_egib(
        doc, Value::list({rec({{"spd", Value("1\t2\n3\r")}})})));
    // One unwanted text for the SPD cell, what remains of it, and the codes the message must name.
    struct Bad {
        const char* text;
        const char* kept;
        const char* codes;
    };
    // The codes are those of the UTF-8 bytes, not of the character: U+FFFF is stored as three
    // bytes and is reported as 239, 191, 191. The first text is split after its escape, because
    // the digit 2 would otherwise be taken into it.
    for (const Bad& bad : {Bad{"1\x0b"
                               "2",
                               "12", "11"},
                           Bad{"\xef\xbf\xbf", "", "239, 191, 191"}}) {
        // Each case gets its own document, so the last block is sure to be the table of this case.
        const dc::docx::Document fresh = dc::nowy_dokument_wykazu();
        const kal::console::ConsoleCapture capture;
        EXPECT_NO_THROW(dc::detail::dodaj_tabele_punktow_egib(
            fresh, Value::list({rec({{"id", Value("P\x01"
                                                  "7")},
                                     {"spd", Value(bad.text)}})})));
        // The whole captured text is compared, so no other line may appear. The messages follow
        // the column order, and the second already uses the cleaned number P7.
        EXPECT_EQ(
            capture.text(),
            std::string("[OPERAT] UWAGA: punkt P7, kolumna Numer: usunięto znaki niedozwolone w "
                        "dokumencie (kody 1)\n[OPERAT] UWAGA: punkt P7, kolumna SPD: usunięto "
                        "znaki niedozwolone w dokumencie (kody ") +
                bad.codes + ")\n");
        const auto cells = fx::cells(fx::blocks(fresh).back().element);
        // The header and one row; the indexes below rely on it.
        ASSERT_EQ(cells.size(), 2u);
        EXPECT_EQ(cells[1][0], "P7");
        EXPECT_EQ(cells[1][4], bad.kept);
    }
}

// --- the list from a stored change list ---------------------------------------

struct Stored {
    // The two ids travel together because the generator needs both: it refuses a document that
    // does not belong to the given project.
    std::int64_t projekt_id = 0;
    std::int64_t dokument_id = 0;
};

// Writes one document row and commits it, so that the generator can find it by the returned id.
// The type and the metadata are free, which lets the refusal tests store wrong ones.
std::int64_t add_document(const project_fixture::SeededDatabase& base, std::int64_t projekt_id,
                          const Value& typ, const Value& metadane) {
    db::DbSession session(base.engine());
    auto dokument = std::make_shared<db::OperatDokument>();
    dokument->set("projekt_id", Value(projekt_id));
    dokument->set("typ_dokumentu", typ);
    dokument->set("nazwa", Value("WZDE"));
    // A text or a null is stored untouched and anything else is dumped to JSON. Without this
    // distinction a case could not store broken JSON such as "{nie json", since it would be quoted
    // into a valid JSON string.
    dokument->set("metadane_json", metadane.is_str() || metadane.is_none()
                                       ? metadane
                                       : Value(kal::json::dumps(metadane)));
    session.add(dokument);
    session.commit();
    // The id is read after the commit, once the row has been written and has received it.
    return *dokument->id();
}

// The "B" before the number and the values 1, 2, 3 mark a row as taken from a base point. The
// coordinates become texts with six decimals, so 1.0 is stored as "1.000000" and the table has to
// format it.
Value base_point(const char* id, double x, double y) {
    return rec({{"id", Value(id)},
                {"id_punktu", Value(id)},
                {"nr_w_operacie", Value(std::string("B") + id)},
                {"x", Value(std::to_string(x))},
                {"y", Value(std::to_string(y))},
                {"spd", Value("1")},
                {"isd", Value("2")},
                {"stb", Value("3")}});
}

// The "N" and the values 4, 5, 6 mark a row as taken from a new point, so the expected tables show
// which record each cell came from. `w_gml` decides, for a match, whether the new point itself or
// the moved base point is listed.
Value new_point(const char* id, const char* x, const char* y, bool w_gml) {
    return rec({{"id", Value(id)},
                {"nr_w_operacie", Value(std::string("N") + id)},
                {"x", Value(x)},
                {"y", Value(y)},
                {"spd", Value("4")},
                {"isd", Value("5")},
                {"stb", Value("6")},
                {"w_gml", Value(w_gml)}});
}

// Builds one entry of the stored mapping. The indexes are Values so that a null can stand for "no
// point on this side".
Value event(const char* typ, Value idx_baz, Value idx_now) {
    Value out = rec({{"typ", Value(typ)}});
    // A match without a base point keeps the key `idx_baz` with a null in it, while other kinds of
    // event leave the key out.
    if (!idx_baz.is_none() || std::string(typ) == "match") {
        out.set("idx_baz", idx_baz);
    }
    if (!idx_now.is_none()) {
        out.set("idx_now", idx_now);
    }
    return out;
}

// Parcel 10 takes part in the filter only if the document also stores parcel numbers for its new
// points. Tests whose metadata lacks them run unfiltered with this same project.
Value project_fields() {
    return Value::map({{"numer_zgloszenia", Value("GN.6640.1.2024")},
                       {"dzialki", Value::list({rec({{"numer_dzialki", Value("10")}}),
                                                rec({{"numer_dzialki", Value("")}})})}});
}

// The blocks of the generated document in order, with the console text of the same run, so one
// call serves both kinds of check.
struct Listed {
    std::vector<fx::Block> blocks;
    std::string console;
};

// Generates the list and reads it back from the returned document. The capture is opened first, so
// it holds the console lines of the whole run.
Listed list_of(const Stored& stored) {
    const kal::console::ConsoleCapture capture;
    const dc::docx::Document doc =
        dc::docx::Document::open(dc::generuj_wykaz_wspolrzednych_punktow_egib(
            Value(stored.projekt_id), Value(stored.dokument_id)));
    return Listed{fx::blocks(doc), capture.text()};
}

// A table becomes a fixed marker, so a sequence of blocks can be compared as plain strings while
// the cells are checked separately.
std::string text_of(const fx::Block& block) {
    return block.table ? std::string("<table>") : fx::view(block.element).text();
}

/// The body between the title and the frame's footer, as texts.
std::vector<std::string> body_texts(const Listed& listed) {
    // Two blocks at the front and eight at the end are left out: of 18 blocks, indexes 2 to 9
    // remain. The bound adds 8 to the index instead of subtracting it from the size, because an
    // unsigned size below 8 would wrap round to a huge number.
    std::vector<std::string> out;
    // header, title ... body ... empty, date, empty, GEODETA, manager, empty, name, address
    for (std::size_t i = 2; i + 8 < listed.blocks.size(); ++i) {
        out.push_back(text_of(listed.blocks[i]));
    }
    return out;
}

TEST(EgibFromChangeList, EventsFillCategoriesInStoredOrder) {
    const project_fixture::SeededDatabase base;
    // Fixes the document date for this test; the footer check below expects the same day.
    const dc::ustaw_date_dokumentu date(Value("05.06.2026"));
    Stored stored;
    stored.projekt_id = base.add_project(project_fields());
    // Matches go to the first section, modified points to the second, new and division points to
    // the third, and deleted ones nowhere. Index 4 is named by a division event and by a match,
    // and the match wins, so it is absent from the third section. That leaves indexes 0, 1, 4 and
    // 0 again in the first section, 2 in the second and 3 in the third.
    const Value meta = rec({
        {"mapowanie_punktow",
         Value::list({
             event("match", Value(0), Value(0)), // new point in GML: itself
             event("match", Value(1),
                   Value(1)), // outside GML: base point moved to the new position
             event("modified", Value(2), Value(2)), event("deleted", Value(3), Value()),
             event("new", Value(), Value(3)), event("new_podzialowy", Value(), Value(4)),
             event("match", Value(), Value(4)),  // no base point: the new point as stored
             event("new", Value(), Value(5)),    // idx_now == number of new points: skipped
             event("new", Value(), Value(-1)),   // unusable index: skipped
             event("match", Value(0), Value(0)), // named twice: listed twice
         })},
        {"punkty_bazowe", Value::list({base_point("1", 1.0, 2.0), base_point("2", 3.0, 4.0),
                                       base_point("3", 5.0, 6.0), base_point("4", 7.0, 8.0)})},
        {"punkty_nowe",
         Value::list({new_point("1", "1.0", "2.0", true), new_point("2", "3.004", "4.006", false),
                      new_point("3", "5.5", "6.5", true), new_point("5", "9", "9", true),
                      new_point("6", "10", "10", true)})},
    });
    stored.dokument_id = add_document(base, stored.projekt_id, Value("wzde_punkt"), meta);
    const Listed listed = list_of(stored);

    // Header and title, eight body blocks, eight footer blocks. The fixed indexes below hold only
    // for this count.
    ASSERT_EQ(listed.blocks.size(), 2u + 8u + 8u);
    const fx::ParagraphView title = fx::view(listed.blocks[1].element);
    ASSERT_EQ(title.runs.size(), 1u);
    // The first section has no heading of its own. Its text is joined to the title by a no-break
    // space, within the same bold run.
    EXPECT_EQ(title.runs[0].text, std::string(dc::WYKAZ_EGIB_TITLE) +
                                      "\u00a0pozyskanych z zasobu i niepodlegających "
                                      "modyfikacji");
    EXPECT_TRUE(title.runs[0].bold);
    const std::vector<std::string> body = body_texts(listed);
    const std::vector<std::string> expected_body = {
        "",
        "<table>",
        "",
        "pozyskanych z zasobu i zmodyfikowanych w ramach realizacji prac geodezyjnych",
        "<table>",
        "",
        "projektowanych i nowo utworzonych w ramach realizacji prac geodezyjnych",
        "<table>"};
    EXPECT_EQ(body, expected_body);
    // Blocks 5 and 8 are the headings of the second and third sections: positions 3 and 6 of the
    // body, moved on by the two blocks before it.
    EXPECT_TRUE(fx::view(listed.blocks[5].element).runs.at(0).bold);
    EXPECT_TRUE(fx::view(listed.blocks[8].element).runs.at(0).bold);

    // Point 2 is outside the GML, so its row keeps B2 and 1, 2, 3 from the base point but takes
    // the new position: 3.004 becomes 3.00 and 4.006 becomes 4.01. The last row repeats the first,
    // because matches are not reduced to one per index.
    const Rows a = {kHeader,
                    {"1", "N1", "1.00", "2.00", "4", "5", "6"},
                    {"2", "B2", "3.00", "4.01", "1", "2", "3"},
                    {"6", "N6", "10.00", "10.00", "4", "5", "6"},
                    {"1", "N1", "1.00", "2.00", "4", "5", "6"}};
    const Rows b = {kHeader, {"3", "N3", "5.50", "6.50", "4", "5", "6"}};
    const Rows c = {kHeader, {"5", "N5", "9.00", "9.00", "4", "5", "6"}};
    // The tables stand at body positions 1, 4 and 7, which are blocks 3, 6 and 9.
    EXPECT_EQ(fx::cells(listed.blocks[3].element), a);
    EXPECT_EQ(fx::cells(listed.blocks[6].element), b);
    EXPECT_EQ(fx::cells(listed.blocks[9].element), c);
    // The frame's footer with its three empty paragraphs.
    EXPECT_EQ(text_of(listed.blocks[11]), "dn. 05.06.2026 r.");
    for (const std::size_t empty : {10u, 12u, 15u}) {
        EXPECT_TRUE(fx::is_empty_paragraph(listed.blocks[empty])) << empty;
    }

    // The first line counts the stored events, with the skipped and the deleted ones among them.
    // That is why it says 10 while the categories add up to 6.
    for (const char* line :
         {"[WYKAZ EGIB] Mapowanie: 10 zdarzen\n", "[WYKAZ EGIB] Punkty bazowe: 4, nowe: 5\n",
          "[WYKAZ EGIB] Kategorie: a=4, b=1, c=1\n", "[WYKAZ EGIB] Wygenerowano dokument\n"}) {
        EXPECT_NE(listed.console.find(line), std::string::npos) << line << listed.console;
    }
    // The project has a parcel, but the metadata holds no parcel numbers for the points, so the
    // filter must not even be mentioned.
    EXPECT_EQ(listed.console.find("Filtr"), std::string::npos) << listed.console;
}

TEST(EgibFromChangeList, TitleWithoutSuffixAndTheEmptyText) {
    const project_fixture::SeededDatabase base;
    const std::int64_t projekt = base.add_project(project_fields());
    // The new event is stored before the modified one, yet the modified section comes first, since
    // the order of the sections is fixed. The modified event names base index 0 although no base
    // points are stored; its row does not need one.
    const Value only_b_c = rec(
        {{"mapowanie_punktow",
          Value::list({event("new", Value(), Value(1)), event("modified", Value(0), Value(0))})},
         {"punkty_nowe",
          Value::list({new_point("1", "1", "2", true), new_point("2", "3", "4", true)})}});
    const Listed bc =
        list_of(Stored{projekt, add_document(base, projekt, Value("wzde_punkt"), only_b_c)});
    // With no matches the title gets no suffix, and both remaining sections carry their headings
    // in the body.
    EXPECT_EQ(fx::view(bc.blocks[1].element).text(), dc::WYKAZ_EGIB_TITLE);
    const std::vector<std::string> expected_bc = {
        "",
        "pozyskanych z zasobu i zmodyfikowanych w ramach realizacji prac geodezyjnych",
        "<table>",
        "",
        "projektowanych i nowo utworzonych w ramach realizacji prac geodezyjnych",
        "<table>"};
    EXPECT_EQ(body_texts(bc), expected_bc);

    // Events but no new points: every event is skipped.
    const Value no_points =
        rec({{"mapowanie_punktow", Value::list({event("match", Value(0), Value(0))})},
             {"punkty_bazowe", Value::list({base_point("1", 1.0, 2.0)})}});
    // The event's index 0 is already past the end of an absent list of new points, so the base
    // point alone gives no row and the list has nothing to show.
    const Listed empty =
        list_of(Stored{projekt, add_document(base, projekt, Value("wzde_punkt"), no_points)});
    EXPECT_EQ(fx::view(empty.blocks[1].element).text(), dc::WYKAZ_EGIB_TITLE);
    EXPECT_EQ(body_texts(empty), (std::vector<std::string>{"", "Brak punktów do wykazania."}));
    // Block 3 is the second body block, the one with the notice. It is a single plain run, unlike
    // the bold section headings.
    const fx::ParagraphView empty_text = fx::view(empty.blocks[3].element);
    ASSERT_EQ(empty_text.runs.size(), 1u);
    EXPECT_FALSE(empty_text.runs[0].bold);
}

// Section c of the points a list names as new: a division point as much as a
// point of the work, each index once, and none that the list pairs with a
// register point.
TEST(EgibFromChangeList, NewAndDivisionPointsGoIntoSectionCOncePerIndex) {
    const project_fixture::SeededDatabase base;
    const std::int64_t projekt = base.add_project(project_fields());
    // Shared by the cases; index 0 is N1, index 1 is N2 and so on, which is how the expected
    // numbers are to be read.
    const Value nowe =
        Value::list({new_point("1", "1", "2", true), new_point("2", "3", "4", true),
                     new_point("3", "5", "6", true), new_point("4", "7", "8", true)});
    // The third section is given by its point numbers, because their order matters. For the other
    // two sections the counts are enough.
    struct Case {
        const char* what;
        Value events;
        std::vector<std::string> c; // the point numbers of section c, in order
        std::size_t a;
        std::size_t b;
    };
    // Order follows the first naming of each index: 2 then 1 gives N3, N2. In the second case 0,
    // 0, 3, 3, 1, 1 gives N1, N4, N2. In the third, index 0 is named as a division point before
    // the match names it and is still left out, so the matched and modified indexes must be known
    // before this section is filled.
    const std::vector<Case> cases = {
        {"division points alone",
         Value::list({event("new_podzialowy", Value(), Value(2)),
                      event("new_podzialowy", Value(), Value(1))}),
         {"N3", "N2"},
         0,
         0},
        {"one index named by new and new_podzialowy, and one by either twice",
         Value::list({event("new", Value(), Value(0)), event("new_podzialowy", Value(), Value(0)),
                      event("new_podzialowy", Value(), Value(3)),
                      event("new_podzialowy", Value(), Value(3)), event("new", Value(), Value(1)),
                      event("new", Value(), Value(1))}),
         {"N1", "N4", "N2"},
         0,
         0},
        {"an index a match or a modified event names stays in a or b",
         Value::list({event("new_podzialowy", Value(), Value(0)),
                      event("match", Value(0), Value(0)), event("new", Value(), Value(1)),
                      event("modified", Value(1), Value(1)),
                      event("new_podzialowy", Value(), Value(2))}),
         {"N3"},
         1,
         1},
        {"deleted events list nothing",
         Value::list(
             {event("deleted", Value(0), Value()), event("new_podzialowy", Value(), Value(3))}),
         {"N4"},
         0,
         0},
    };
    for (const Case& one : cases) {
        const Value meta = rec(
            {{"mapowanie_punktow", one.events},
             {"punkty_bazowe", Value::list({base_point("1", 1.0, 2.0), base_point("2", 3.0, 4.0)})},
             {"punkty_nowe", nowe}});
        const Listed listed =
            list_of(Stored{projekt, add_document(base, projekt, Value("wzde_punkt"), meta)});
        // The console line is the check on the first two sections; their tables are not read here.
        EXPECT_NE(listed.console.find("[WYKAZ EGIB] Kategorie: a=" + std::to_string(one.a) +
                                      ", b=" + std::to_string(one.b) +
                                      ", c=" + std::to_string(one.c.size()) + "\n"),
                  std::string::npos)
            << one.what << "\n"
            << listed.console;
        // Section c is the last table of the list.
        const fx::Block* last = nullptr;
        // The loop keeps overwriting the pointer until the last table remains. This picks the
        // third section because no case leaves that section empty.
        for (const fx::Block& block : listed.blocks) {
            if (block.table) {
                last = &block;
            }
        }
        ASSERT_NE(last, nullptr) << one.what;
        const Rows rows = fx::cells(last->element);
        std::vector<std::string> numbers;
        for (std::size_t row = 1; row < rows.size(); ++row) {
            // Cell 1 holds the "N" number of the new point, which is what the cases list.
            numbers.push_back(rows[row].at(1));
        }
        EXPECT_EQ(numbers, one.c) << one.what;
    }
}

// A point stays if at least one of its parcels is among the project's parcels or in the parcel
// mapping. Point 4 with parcels 99 and 10 is kept, and a point with no parcels at all is dropped.
TEST(EgibFromChangeList, ParcelFilterKeepsPointsOfTheProjectsParcelsAndMapping) {
    const project_fixture::SeededDatabase base;
    struct Case {
        const char* what;
        Value mapping_json;
        std::vector<std::string> kept; // ids of the listed new points
        std::size_t filtered;
    };
    // Without a mapping, parcel 10 alone keeps indexes 0 and 4 and drops 1, 2, 3 and 5. The full
    // mapping adds 20, 21 and 22, which saves indexes 1 and 2. In the last case 20 is taken before
    // its value 5 turns out to be no list, and the walk ends there, so 21 is not added and index 2
    // is dropped.
    const std::vector<Case> cases = {
        {"parcel rows only", Value(), {"1", "4"}, 4},
        {"mapping names old and new numbers",
         Value(R"({"20": ["21", "22"]})"),
         {"1", "2", "3", "4"},
         2},
        {"broken mapping adds nothing", Value(R"({"20": ["21")"), {"1", "4"}, 4},
        {"mapping walked until its fault", Value(R"({"20": 5, "22": ["21"]})"), {"1", "2", "4"}, 3},
    };
    for (const Case& c : cases) {
        Value fields = project_fields();
        // A null means that the column is left unset, not that a null is written to it.
        if (!c.mapping_json.is_none()) {
            fields.set("mapowanie_dzialek_json", c.mapping_json);
        }
        // Each case needs a project of its own, since the mapping is stored with the project.
        const std::int64_t projekt = base.add_project(fields);
        // The parcel numbers are keyed by the index of the new point, written as text, and not by
        // the point's id. The point "D" sits at index 3, so the id "4" belongs to index 4.
        const Value meta = rec({
            {"mapowanie_punktow",
             Value::list({event("new", Value(), Value(0)), event("new", Value(), Value(1)),
                          event("new", Value(), Value(2)), event("deleted", Value(0), Value(3)),
                          event("new", Value(), Value(4)), event("new", Value(), Value(5))})},
            {"punkty_bazowe", Value::list({base_point("1", 1.0, 2.0)})},
            {"punkty_nowe",
             Value::list({new_point("1", "1", "1", true), new_point("2", "2", "2", true),
                          new_point("3", "3", "3", true), new_point("D", "4", "4", true),
                          new_point("4", "5", "5", true), new_point("5", "6", "6", true)})},
            {"new_point_parcel_nrs", rec({{"0", Value::list({Value("10")})},
                                          {"1", Value::list({Value("20"), Value("99")})},
                                          {"2", Value::list({Value("21")})},
                                          {"3", Value::list({Value("99")})},
                                          {"4", Value::list({Value("99"), Value("10")})},
                                          {"5", Value::list()}})},
        });
        const Listed listed =
            list_of(Stored{projekt, add_document(base, projekt, Value("wzde_punkt"), meta)});
        // The ids are collected from whatever tables there are, without their header rows, so a
        // point in an unexpected section would show up too.
        std::vector<std::string> ids;
        for (const fx::Block& block : listed.blocks) {
            if (block.table) {
                const Rows rows = fx::cells(block.element);
                for (std::size_t i = 1; i < rows.size(); ++i) {
                    ids.push_back(rows[i][0]);
                }
            }
        }
        EXPECT_EQ(ids, c.kept) << c.what;
        EXPECT_NE(listed.console.find("[WYKAZ EGIB] Odfiltrowano " + std::to_string(c.filtered) +
                                      " punktow spoza wybranych dzialek\n"),
                  std::string::npos)
            << c.what << "\n"
            << listed.console;
        // The deleted event is filtered (and counted) before its kind is looked at.
        EXPECT_NE(listed.console.find("[WYKAZ EGIB] Odfiltrowano punkt idx=3: parcels={'99'}\n"),
                  std::string::npos)
            << c.what;
        // The sets are printed in Python's notation, in which an empty set is "set()" and not a
        // pair of braces.
        EXPECT_NE(listed.console.find("[WYKAZ EGIB] Odfiltrowano punkt idx=5: parcels=set()\n"),
                  std::string::npos)
            << c.what;
        // The match ends after the first member because the rest of the set differs between the
        // cases with the mapping.
        EXPECT_NE(listed.console.find("[WYKAZ EGIB] Filtr dzialek: {'10'"), std::string::npos)
            << c.what;
    }
}

TEST(EgibFromChangeList, FilterStaysOffWithoutParcelNumbersOnEitherSide) {
    const project_fixture::SeededDatabase base;
    // Parcel 77 belongs to no project here, so an active filter would drop the only point and
    // leave the list without a table.
    const Value meta = rec({{"mapowanie_punktow", Value::list({event("new", Value(), Value(0))})},
                            {"punkty_nowe", Value::list({new_point("1", "1", "1", true)})},
                            {"new_point_parcel_nrs", rec({{"0", Value::list({Value("77")})}})}});
    // A project without parcel numbers and without a parcel mapping.
    const std::int64_t projekt = base.add_project(Value::map());
    const Listed listed =
        list_of(Stored{projekt, add_document(base, projekt, Value("wzde_punkt"), meta)});
    EXPECT_EQ(listed.console.find("Filtr"), std::string::npos);
    // Header, title, an empty paragraph and the section heading come first, so the table is block
    // 4.
    ASSERT_TRUE(listed.blocks.at(4).table);
    // The header and the one point, which shows that nothing was filtered out.
    EXPECT_EQ(fx::cells(listed.blocks[4].element).size(), 2u);
}

// The message is compared in full where the generator words the refusal itself. For malformed
// structures deeper in the metadata, the type of the exception is enough.
TEST(EgibFromChangeList, RefusalsOfDocumentsAndMetadata) {
    const project_fixture::SeededDatabase base;
    const std::int64_t projekt = base.add_project(project_fields());
    const std::int64_t other = base.add_project(Value::map({{"numer_zgloszenia", Value("INNY")}}));
    // This metadata yields a list, so a refusal of a document that carries it comes from its owner
    // or its type.
    const Value good = rec({{"mapowanie_punktow", Value::list({event("new", Value(), Value(0))})},
                            {"punkty_nowe", Value::list({new_point("1", "1", "1", true)})}});
    // One message serves absent metadata, unreadable JSON and metadata without events; a caller
    // can't tell these apart.
    const std::string missing = "Brak danych o mapowaniu punktow w WZDE!\n\nWZDE punktow musi byc "
                                "wygenerowane ponownie - starsza wersja "
                                "nie zapisywala metadanych mapowania.";
    const std::int64_t of_other = add_document(base, other, Value("wzde_punkt"), good);
    struct Case {
        const char* what;
        std::int64_t dokument;
        std::string message;
    };
    // A document of another project gets the same message as one that does not exist, so the
    // answer does not reveal that the id is in use elsewhere.
    const std::vector<Case> cases = {
        {"no such document", 9999, "Nie znaleziono dokumentu WZDE o ID 9999"},
        {"another project's change list", of_other,
         "Nie znaleziono dokumentu WZDE o ID " + std::to_string(of_other)},
        {"wrong type", add_document(base, projekt, Value("wzde_dzialki"), good),
         "Wybrany dokument nie jest WZDE punktow (typ: wzde_dzialki)"},
        {"no metadata", add_document(base, projekt, Value("wzde_punkt"), Value()), missing},
        {"unreadable metadata",
         add_document(base, projekt, Value("wzde_punkt"), Value("{nie json")), missing},
        {"no events",
         add_document(base, projekt, Value("wzde_punkt"),
                      rec({{"punkty_nowe", Value::list({new_point("1", "1", "1", true)})}})),
         missing},
    };
    for (const Case& c : cases) {
        const kal::console::ConsoleCapture quiet;
        try {
            (void)dc::generuj_wykaz_wspolrzednych_punktow_egib(Value(projekt), Value(c.dokument));
            ADD_FAILURE() << c.what << ": no error";
        } catch (const kal::ValueError& error) {
            EXPECT_EQ(std::string(error.what()), c.message) << c.what;
        }
    }
    // The other project's own list reads its document.
    const kal::console::ConsoleCapture quiet;
    // The same document works with its own project, which proves that the refusal above came from
    // the pairing and not from the content.
    EXPECT_NO_THROW(
        (void)dc::generuj_wykaz_wspolrzednych_punktow_egib(Value(other), Value(of_other)));

    // The match points at base index 1 of a list with one entry. The point is outside the GML, so
    // its base record is really needed and the lookup raises IndexError. A bad index of a new
    // point is skipped instead.
    const std::int64_t bad_index =
        add_document(base, projekt, Value("wzde_punkt"),
                     rec({{"mapowanie_punktow", Value::list({event("match", Value(1), Value(0))})},
                          {"punkty_bazowe", Value::list({base_point("1", 1.0, 2.0)})},
                          {"punkty_nowe", Value::list({new_point("1", "1", "1", false)})}}));
    EXPECT_THROW(
        (void)dc::generuj_wykaz_wspolrzednych_punktow_egib(Value(projekt), Value(bad_index)),
        kal::IndexError);
    // This is readable JSON, so it does not count as missing metadata; an array where a record is
    // needed raises TypeError.
    const std::int64_t list_meta =
        add_document(base, projekt, Value("wzde_punkt"), Value("[1, 2]"));
    EXPECT_THROW(
        (void)dc::generuj_wykaz_wspolrzednych_punktow_egib(Value(projekt), Value(list_meta)),
        kal::TypeError);
    // The mapping is there and is a list, but its entry is a bare text and not a record.
    const std::int64_t bad_event =
        add_document(base, projekt, Value("wzde_punkt"),
                     rec({{"mapowanie_punktow", Value::list({Value("match")})}}));
    EXPECT_THROW(
        (void)dc::generuj_wykaz_wspolrzednych_punktow_egib(Value(projekt), Value(bad_event)),
        kal::TypeError);
    // Parcel numbers of a point of the wrong shape are refused in Polish,
    // naming the point, with the reader's own text after it.
    struct Shape {
        Value nrs;
        std::string message;
    };
    // The first value is a text where a list belongs. The second is a list whose member is itself
    // a list and so can't go into a set of numbers, which is what the text in brackets reports.
    const std::vector<Shape> shapes = {
        {Value("10"), "Metadane dokumentu WZDE mają numery działek punktu idx=0 innego rodzaju niż "
                      "lista (tekst '10')"},
        {Value::list({Value::list({Value("10")})}),
         "Metadane dokumentu WZDE mają numer działki punktu idx=0 innego rodzaju niż tekst albo "
         "liczba "
         "(unhashable type: 'list')"},
    };
    for (const Shape& shape : shapes) {
        // The project has parcel 10, and this is what switches the filter on and makes the
        // generator read the malformed numbers.
        const std::int64_t dokument =
            add_document(base, projekt, Value("wzde_punkt"),
                         rec({{"mapowanie_punktow", Value::list({event("new", Value(), Value(0))})},
                              {"punkty_nowe", Value::list({new_point("1", "1", "1", true)})},
                              {"new_point_parcel_nrs", rec({{"0", shape.nrs}})}}));
        const kal::console::ConsoleCapture quiet_shape;
        try {
            (void)dc::generuj_wykaz_wspolrzednych_punktow_egib(Value(projekt), Value(dokument));
            ADD_FAILURE() << shape.message << ": no error";
        } catch (const kal::TypeError& error) {
            EXPECT_EQ(std::string(error.what()), shape.message);
        }
    }
    // The document exists, but the message names the project, so the project is looked up before
    // the document is judged.
    try {
        (void)dc::generuj_wykaz_wspolrzednych_punktow_egib(Value(4242), Value(of_other));
        ADD_FAILURE() << "missing project: no error";
    } catch (const kal::ValueError& error) {
        EXPECT_STREQ(error.what(), "Nie znaleziono projektu o ID 4242");
    }
}

} // namespace

namespace {

// The listing must filter by project and by type and sort by creation time; the lookup by id must
// respect the project as well.
TEST(EgibChangeListDocuments, OfOneProjectAndTypeNewestFirstAndByIdWithinTheProject) {
    const project_fixture::SeededDatabase base;
    const std::int64_t projekt = base.add_project(Value::map());
    const std::int64_t other = base.add_project(Value::map());
    struct Seed {
        std::int64_t projekt;
        const char* typ;
        kal::DateTime created;
        const char* nazwa;
    };
    // The oldest matching row is inserted last and the newest second, so neither insertion order
    // nor its reverse gives the expected result. Two rows differ by a single second, so the time
    // counts and not just the day. The rows of the other type and the other project are newer than
    // the matches and would come first if a filter failed.
    const std::vector<Seed> seeds = {
        {projekt, "wzde_punkt", kal::DateTime(2026, 1, 2, 10, 0, 0), "starszy"},
        {projekt, "wzde_punkt", kal::DateTime(2026, 1, 2, 10, 0, 1), "nowszy"},
        {projekt, "wzde_dzialki", kal::DateTime(2026, 3, 1), "inny typ"},
        {other, "wzde_punkt", kal::DateTime(2026, 5, 1), "inny projekt"},
        {projekt, "wzde_punkt", kal::DateTime(2025, 12, 31, 23, 59, 59), "najstarszy"},
    };
    // Filled in the order of the seeds, so ids[0] is a document of the first project and ids[3]
    // the one of the other project.
    std::vector<std::int64_t> ids;
    {
        db::DbSession session(base.engine());
        for (const Seed& seed : seeds) {
            auto dokument = std::make_shared<db::OperatDokument>();
            dokument->set("projekt_id", Value(seed.projekt));
            dokument->set("typ_dokumentu", Value(seed.typ));
            dokument->set("nazwa", Value(seed.nazwa));
            dokument->set("data_utworzenia", Value(seed.created));
            dokument->set("metadane_json", Value("{}"));
            session.add(dokument);
            // The flush writes the row and gives it its id while the transaction is still open;
            // one commit after the loop then covers the five rows.
            session.flush();
            ids.push_back(*dokument->id());
        }
        session.commit();
    }
    // A new session, so the documents are read from the database and not from the objects of the
    // session that wrote them.
    db::DbSession session(base.engine());
    std::vector<std::string> names;
    for (const auto& dokument :
         dc::dokumenty_projektu_typu(session, Value(projekt), Value("wzde_punkt"))) {
        names.push_back(kal::py::py_str(dokument->get_or("nazwa")));
        EXPECT_EQ(dokument->get_or("metadane_json"), Value("{}"));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"nowszy", "starszy", "najstarszy"}));

    EXPECT_NE(dc::dokument_projektu(session, Value(ids[0]), Value(projekt)), nullptr);
    // A foreign document gives a null pointer and not an exception, so a caller has to check the
    // result. The next line finds the same id through its own project.
    EXPECT_EQ(dc::dokument_projektu(session, Value(ids[3]), Value(projekt)), nullptr);
    EXPECT_NE(dc::dokument_projektu(session, Value(ids[3]), Value(other)), nullptr);
}

} // namespace
