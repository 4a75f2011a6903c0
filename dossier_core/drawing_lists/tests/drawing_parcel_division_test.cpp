// The change list of a divided parcel made from drawing change records: the
// blocks of the divided parcel and of its children above the table's footer
// row (at its end without one), their areas and decimals, the land uses of each child by its
// number, the indent, and the errors.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sys/fs.hpp"
#include "common/value/value.hpp"
#include "common/xml/xml.hpp"
#include "common/zip/zip.hpp"
#include "dossier_core/docx/docx.hpp"
#include "dossier_core/drawing_lists/drawing_parcel_change_list.hpp"
#include "dossier_core/tests/docx_fixture.hpp"
#include "dossier_core/tests/host_fixture.hpp"
#include "dossier_core/tests/project_fixture.hpp"
#include "host/database/database.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace db = kal::host::database;
namespace docx = kal::dossier_core::docx;
namespace fs = std::filesystem;
using kal::Value;
using Texts = std::vector<std::string>;

// The text goes into the XML as it stands, so a caller must pass markup-ready text. A placeholder
// such as {FIRMA} stays whole inside one run.
std::string cell(const std::string& text) {
    return "<w:tc><w:p><w:r><w:t>" + text + "</w:t></w:r></w:p></w:tc>";
}

// Cells are numbered from zero, so row(11, "naglowek") holds naglowek0 to naglowek10 and the first
// cell's text tells the header row apart.
std::string row(int cells, const std::string& prefix) {
    std::string out = "<w:tr>";
    for (int i = 0; i < cells; ++i) {
        out += cell(prefix + std::to_string(i));
    }
    return out + "</w:tr>";
}

// Each column gets its own width, 1000, 1001 and so on.
std::string grid(int columns) {
    std::string out = "<w:tblGrid>";
    for (int i = 0; i < columns; ++i) {
        out += "<w:gridCol w:w=\"" + std::to_string(1000 + i) + "\"/>";
    }
    return out + "</w:tblGrid>";
}

// The indent of 300 differs from the -567 expected in the result, so a template indent left in
// place would show. Its place between tblW and tblLook is checked too.
const std::string TBL_PR =
    "<w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/>"
    "<w:tblInd w:w=\"300\" w:type=\"dxa\"/><w:tblLook w:val=\"04A0\"/></w:tblPr>";

/// A header row and a footer row holding "Sporz", the list's rows go between
/// them; `tail` follows the footer.
std::string body(int columns = 11, const std::string& tbl_pr = TBL_PR,
                 const std::string& tail = "") {
    // The header row has one cell per column, but the footer row has a single cell whatever the
    // column count. The placeholders in the title and the footer are filled from the project's
    // fields.
    return "<w:p><w:r><w:t>Podział {NAZWA_PRACY}</w:t></w:r></w:p><w:tbl>" + tbl_pr +
           grid(columns) + row(columns, "naglowek") + "<w:tr>" + cell("Sporządził: {FIRMA}") +
           "</w:tr>" + tail + "</w:tbl>";
}

// Joins the text of every run in the cell and turns a line break into a newline, so an unexpected
// break inside a cell makes a comparison fail.
std::string text_of(const docx::Cell& c) {
    std::string text;
    c.element().walk([&text](const kal::xml::Element& node) {
        if (node.is(docx::W_NS, "t")) {
            text += node.text_or_empty();
        } else if (node.is(docx::W_NS, "br")) {
            text += "\n";
        }
        return true;
    });
    return text;
}

// Builds an expected row of 11 cells from the filled ones alone. The rest must be empty, so text
// that lands in the wrong column fails the comparison. The keys must lie between 0 and 10, since
// the index is not checked.
Texts cells(std::map<int, std::string> filled) {
    Texts out(11, "");
    for (const auto& [i, text] : filled) {
        out[static_cast<std::size_t>(i)] = text;
    }
    return out;
}

// The area is a Value so that a test can pass either text or a number. The two differ at zero:
// "0.0000" is printed, while a numeric 0 leaves the cell empty.
Value land_use(const char* ofu, const char* ozu, const char* ozk, const Value& area) {
    return Value::map({{"ofu", ofu}, {"ozu", ozu}, {"ozk", ozk}, {"powierzchnia_ha", area}});
}

/// A change record with its new attributes, number and areas (null: left out).
Value parcel(const Value& attrs, const Value& numer = Value(), const Value& nowa = Value(),
             const Value& stara = Value()) {
    // A left-out key is not the same as a zero: Value(0) is stored, and the area cases depend on
    // that difference.
    Value out = Value::map(
        {{"new_attributes", attrs}, {"status", "deleted"}, {"old_attributes", Value::map()}});
    if (!numer.is_none()) {
        out.set("numer", numer);
    }
    if (!nowa.is_none()) {
        out.set("powierzchnia_nowa", nowa);
    }
    if (!stara.is_none()) {
        out.set("powierzchnia_stara", stara);
    }
    return out;
}

// The contractor's name ends up in the footer as "Sporządził: Geo-Test" and the work's name in the
// title paragraph, so changing either value breaks the expected texts.
Value project_fields() {
    return Value::map({{"nazwa_pracy", "Podział działki 809"},
                       {"zgl_jednostka", "Przykładowo"},
                       {"zgl_obreb", "Obręb Drugi"},
                       {"zgl_id_obreb", "061304_5.0012"},
                       {"zgl_wykonawca_nazwa", "Geo-Test"}});
}

// Gives each test its own directory with a project database, one seeded project and a default
// template. Tests that need another table call set_template again before generating.
class drawing_parcel_division : public host_fixture::Hosts {
protected:
    // The order matters: the database file is created before it is registered, and the project is
    // seeded last, through the engine that the plugin registry hands out.
    void SetUp() override {
        m_dir = host_fixture::fresh_test_dir("wzde_podzial_rysunek_");
        host_fixture::Hosts::SetUp();
        db::create_project_database((m_dir / "projekt.sqlite").string());
        db::register_standin((m_dir / "projekt.sqlite").string());
        // The module directory points at the test directory, so the generator looks for its
        // templates where template_path builds its paths.
        kal::fs::set_module_dir(dc::MODULE_NAME, m_dir);
        dc::load();
        set_template(body());
        auto api = kal::plugin::Registry::instance().find<db::Api>(db::MODULE_NAME);
        m_projekt_id = project_fixture::seed_project(api->engine, project_fields());
    }
    // The directory override is cleared and the base fixture torn down first; the files they
    // relied on are removed last.
    void TearDown() override {
        kal::fs::clear_module_dir(dc::MODULE_NAME);
        host_fixture::Hosts::TearDown();
        fs::remove_all(m_dir);
    }

    // The default name is the template that is tried first; wzde_dzialki.docx is the one used when
    // it is missing.
    fs::path template_path(const char* name = "wzde_dzialki_nowy.docx") const {
        return m_dir / "szablony" / "operat" / name;
    }
    void set_template(const std::string& text, const char* name = "wzde_dzialki_nowy.docx") const {
        kal::fs::write_file_bytes(template_path(name), docx_fixture::package(text));
    }

    /// The rows between the template's header row and its footer row, which
    /// stays the table's last.
    std::vector<Texts> appended(const Value& parent, const Value& children,
                                const Value& ku_parent = Value(),
                                const Value& ku_children = Value()) const {
        // The result is opened again from its bytes, so the checks see the finished package and
        // not an object in memory.
        const docx::Document document =
            docx::Document::open(dc::generuj_wykaz_zmian_gruntowych_z_encji(
                                     Value(m_projekt_id), parent, children, ku_parent, ku_children),
                                 "wynik.docx");
        std::vector<Texts> out;
        const std::vector<docx::Row> rows = document.tables().front().rows();
        // This check runs on every call, so each test using the helper also proves that the footer
        // is still last and filled. It is an EXPECT because a gtest ASSERT cannot be used in a
        // function that returns a value.
        EXPECT_EQ(text_of(rows.back().cells_in_order().front()), "Sporządził: Geo-Test");
        // Starts after the header and stops before the footer. Writing r + 1 < size avoids
        // subtracting from an unsigned size. With three rows only row 1 is read.
        for (std::size_t r = 1; r + 1 < rows.size(); ++r) {
            Texts texts;
            for (const docx::Cell& c : rows[r].cells_in_order()) {
                texts.push_back(text_of(c));
            }
            out.push_back(texts);
        }
        return out;
    }

    fs::path m_dir;
    std::int64_t m_projekt_id = 0;
};

// The area's text carries its own decimals: "0.5000" is expected as "0,5000", and the parcel's
// land use areas follow with four decimals as well.
const Value PARENT_ATTRS = Value::map({{"numer_dzialki", "809"},
                                       {"identyfikator_dzialki", "061304_5.0012.809"},
                                       {"pole_ewidencyjne", "0.5000"}});

// The number is also the key under which a child's land uses are looked up. The area is text, so
// "0.2500" and "0.25" ask for four and two decimals.
Value child_attrs(const char* numer, const char* pole) {
    return Value::map({{"numer_dzialki", numer},
                       {"identyfikator_dzialki", std::string("061304_5.0012.") + numer},
                       {"pole_ewidencyjne", pole}});
}

TEST_F(drawing_parcel_division, a_divided_parcel_alone_adds_one_row) {
    // Number and identifier share cell 2, parted by two spaces, and the area stands in cell 3 with
    // a decimal comma.
    EXPECT_EQ(appended(parcel(PARENT_ATTRS), Value::list()),
              (std::vector<Texts>{cells({{2, "809  061304_5.0012.809"}, {3, "0,5000"}})}));
    // Null children count as none too.
    EXPECT_EQ(appended(parcel(PARENT_ATTRS), Value()).size(), 1U);
}

TEST_F(drawing_parcel_division, each_parcel_has_a_block_of_its_land_use_rows) {
    const Value ku_parent = Value::list({land_use("R", "R", "IVa", Value("0.2000")),
                                         land_use("Ps", "Ps", "IV", Value(0.2)),
                                         land_use("Ls", "Ls", "", Value("0.1"))});
    // Land uses of the children are keyed by parcel number, not by position in the list of
    // children.
    const Value ku_children = Value::map({
        {"809/1", Value::list({land_use("R", "R", "IVa", Value("0.2")),
                               land_use("Ps", "Ps", "IV", Value(0.05))})},
        {"809/2", Value::list({land_use("Ps", "Ps", "IV", Value("0.15")),
                               land_use("Ls", "", "", Value(0.1))})},
        // A key that is no child's number is never read.
        {"809", Value::list({land_use("B", "", "", Value(0.5))})},
    });
    const Value children =
        Value::list({parcel(child_attrs("809/1", "0.2500")), parcel(child_attrs("809/2", "0.25"))});
    const std::vector<Texts> rows =
        appended(parcel(PARENT_ATTRS), children, ku_parent, ku_children);
    // A block has one row per land use, and its first row also carries the number and area: three
    // rows for the parent and two for each child make seven. The label is ofu, a hyphen, then ozu
    // and ozk, as in "Ps-PsIV"; an empty ozk gives "Ls-Ls", and with ozu empty too only "Ls" is
    // left. Decimals follow the parcel: 0.1 is "0,10" under "0.25", while "0.2" is "0,2000" under
    // "0.2500".
    EXPECT_EQ(
        rows,
        (std::vector<Texts>{
            cells({{2, "809  061304_5.0012.809"}, {3, "0,5000"}, {4, "R-RIVa"}, {5, "0,2000"}}),
            cells({{4, "Ps-PsIV"}, {5, "0,2000"}}),
            cells({{4, "Ls-Ls"}, {5, "0,1000"}}),
            cells({{6, "809/1  061304_5.0012.809/1"}, {7, "0,2500"}, {8, "R-RIVa"}, {9, "0,2000"}}),
            cells({{8, "Ps-PsIV"}, {9, "0,0500"}}),
            cells({{6, "809/2  061304_5.0012.809/2"}, {7, "0,25"}, {8, "Ps-PsIV"}, {9, "0,15"}}),
            cells({{8, "Ls"}, {9, "0,10"}}),
        }));
}

// The expected rows also fix how the number is chosen: a filled numer_dzialki wins over the
// record's numer, an empty one gives way to it, and a numeric 5 is printed as "5". The two spaces
// stay even when there is no identifier.
TEST_F(drawing_parcel_division, areas_numbers_and_decimals_of_each_block) {
    struct Case {
        const char* name;
        Value parent;
        Value child;
        Texts parent_row;
        Texts child_row;
    };
    // Without attributes, the number and the area can come only from the record itself.
    const Value bare = Value::map();
    // Record areas get four decimals unless the accuracy code is "2", which is read under either
    // spelling of its key. With that code 0.125 becomes "0,12", not "0,13", because the tie rounds
    // to the even digit. A register area of "0.12" keeps its two decimals without a code, while
    // code "1" turns it into "0,1200". With no area at all the cell shows "0,0000".
    const std::vector<Case> table = {
        {"record areas: the old one when the new is zero; a child's zero stays",
         parcel(bare, Value("809"), Value(0), Value(0.25)), parcel(bare, Value("809/1"), Value(0)),
         cells({{2, "809  "}, {3, "0,2500"}}), cells({{6, "809/1  "}, {7, "0,0000"}})},
        {"code 2 gives two decimals",
         parcel(Value::map({{"dokladnosc_reprezentacji_pola", "2"}}), Value("809"), Value(0),
                Value(0.25)),
         parcel(Value::map({{"dokladnoscReprezentacjiPola", "2"}}), Value("809/1"), Value(0.125)),
         cells({{2, "809  "}, {3, "0,25"}}), cells({{6, "809/1  "}, {7, "0,12"}})},
        {"a positive new area wins over the old one",
         parcel(bare, Value("809"), Value(0.3), Value(0.25)),
         parcel(bare, Value("809/1"), Value(-0.01)), cells({{2, "809  "}, {3, "0,3000"}}),
         cells({{6, "809/1  "}, {7, "-0,0100"}})},
        {"register areas with and without a code",
         parcel(Value::map({{"pole_ewidencyjne", "0.12"}}), Value("809")),
         parcel(Value::map({{"pole_ewidencyjne", "0.12"}, {"dokladnosc_reprezentacji_pola", "1"}}),
                Value("809/1")),
         cells({{2, "809  "}, {3, "0,12"}}), cells({{6, "809/1  "}, {7, "0,1200"}})},
        {"the number attribute before the record's, never shortened",
         parcel(Value::map({{"numer_dzialki", "061304_5.0012.809"}}), Value("1")),
         parcel(
             Value::map({{"numer_dzialki", ""}, {"identyfikator_dzialki", "061304_5.0012.809/1"}}),
             Value(5)),
         cells({{2, "061304_5.0012.809  "}, {3, "0,0000"}}),
         cells({{6, "5  061304_5.0012.809/1"}, {7, "0,0000"}})},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        // No land uses are passed, so each parcel yields exactly one row: the parent's first, then
        // the child's.
        EXPECT_EQ(appended(c.parent, Value::list({c.child})),
                  (std::vector<Texts>{c.parent_row, c.child_row}));
    }
}

TEST_F(drawing_parcel_division, land_use_areas_take_the_decimals_of_their_parcel) {
    // Four ways to have no area: the text "0.0000" is still printed, while a numeric zero, an
    // empty text and a missing key leave the cell empty.
    const Value ku =
        Value::list({land_use("R", "R", "V", Value("0.0000")), land_use("R", "R", "VI", Value(0)),
                     land_use("W", "", "", Value("")), Value::map({{"ofu", "dr"}})});
    // The same list is used for parent and child, so only the parcel's decimals differ: "0.0000"
    // reads "0,0000" under "0.5000" and "0,00" under "0.12".
    const Value child =
        parcel(Value::map({{"numer_dzialki", "809/1"}, {"pole_ewidencyjne", "0.12"}}));
    const std::vector<Texts> rows =
        appended(parcel(PARENT_ATTRS), Value::list({child}), ku, Value::map({{"809/1", ku}}));
    // Four uses for the parent and four for the child. This is an ASSERT because the lines below
    // index into the rows.
    ASSERT_EQ(rows.size(), 8U);
    // The slice takes cells 4 and 5, the parent's label and area; for the child, whose block
    // starts at row 4, the same pair stands in cells 8 and 9.
    EXPECT_EQ(Texts(rows[0].begin() + 4, rows[0].begin() + 6), Texts({"R-RV", "0,0000"}));
    EXPECT_EQ(Texts(rows[1].begin() + 4, rows[1].begin() + 6), Texts({"R-RVI", ""}));
    EXPECT_EQ(Texts(rows[2].begin() + 4, rows[2].begin() + 6), Texts({"W", ""}));
    EXPECT_EQ(Texts(rows[3].begin() + 4, rows[3].begin() + 6), Texts({"dr", ""}));
    EXPECT_EQ(Texts(rows[4].begin() + 8, rows[4].begin() + 10), Texts({"R-RV", "0,00"}));
    EXPECT_EQ(rows[4][6], "809/1  ");
}

TEST_F(drawing_parcel_division,
       the_rows_go_above_the_footer_and_the_indent_replaces_the_templates) {
    const std::string bytes = dc::generuj_wykaz_zmian_gruntowych_z_encji(
        Value(m_projekt_id), parcel(Value::map({{"numer_dzialki", "{GMINA}"}})), Value::list());
    const docx::Document document = docx::Document::open(bytes, "wynik.docx");
    const docx::Table table = document.tables().front();
    const std::vector<docx::Row> rows = table.rows();
    // The header, one row for the parcel and the footer.
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(text_of(rows[2].cells_in_order()[0]), "Sporządził: Geo-Test");
    // The record's text stays as given: placeholders were filled before.
    EXPECT_EQ(text_of(rows[1].cells_in_order()[2]), "{GMINA}  ");
    EXPECT_EQ(document.paragraphs().front().text(), "Podział Podział działki 809");
    // The indent must appear once and in its old place among the properties, not as a second
    // element beside the template's.
    EXPECT_EQ(docx_fixture::child_names(table.properties()),
              Texts({"tblStyle", "tblW", "tblInd", "tblLook"}));
    EXPECT_EQ(docx::w_child(table.properties(), "tblInd")->get(docx::qn("w:w")), "-567");
    // Plain cells: the column's width, one paragraph, one run without properties.
    for (const docx::Cell& c : rows[1].cells_in_order()) {
        EXPECT_EQ(docx_fixture::child_names(c.element()), Texts({"tcPr", "p"}));
        EXPECT_EQ(docx_fixture::child_names(c.paragraphs().front().element()), Texts({"r"}));
        EXPECT_FALSE(
            docx::w_child(c.paragraphs().front().runs().front().element(), "rPr").has_value());
    }
}

TEST_F(drawing_parcel_division,
       the_blocks_go_above_the_first_footer_row_or_at_the_end_without_one) {
    // first_cells lists the first cell of every row from top to bottom, so it fixes both the
    // number of rows and where the blocks stand; inserted rows show as empty texts.
    struct Case {
        const char* name;
        std::string table_rows;
        Texts first_cells;
    };
    const std::string header = row(11, "naglowek");
    const std::string footer = "<w:tr>" + cell("Sporządził: {FIRMA}") + "</w:tr>";
    const std::string after = "<w:tr>" + cell("Data") + "</w:tr>";
    // Each case gets four inserted rows: two for the parent's land uses and one for each child.
    // Without a footer row they come after "Data", the table's last row.
    const std::vector<Case> cases = {
        {"a row after the footer stays after it",
         header + footer + after,
         {"naglowek0", "", "", "", "", "Sporządził: Geo-Test", "Data"}},
        {"the first of two footer rows",
         header + footer + footer,
         {"naglowek0", "", "", "", "", "Sporządził: Geo-Test", "Sporządził: Geo-Test"}},
        {"without a footer row the rows are appended",
         header + after,
         {"naglowek0", "Data", "", "", "", ""}},
    };
    const Value children = Value::list(
        {parcel(child_attrs("809/3", "0.1210")), parcel(child_attrs("809/4", "0.1210"))});
    // Only the parent has land uses here. The children's argument is left out, so each child still
    // gets one row, with its number and area.
    const Value ku_parent = Value::list(
        {land_use("R", "R", "IVa", Value("0.1420")), land_use("Ps", "Ps", "IV", Value(0.1))});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_template("<w:tbl>" + TBL_PR + grid(11) + c.table_rows + "</w:tbl>");
        const docx::Document document = docx::Document::open(
            dc::generuj_wykaz_zmian_gruntowych_z_encji(Value(m_projekt_id), parcel(PARENT_ATTRS),
                                                       children, ku_parent),
            "wynik.docx");
        Texts first;
        std::vector<Texts> blocks;
        for (const docx::Row& r : document.tables().front().rows()) {
            const std::vector<docx::Cell> row_cells = r.cells_in_order();
            first.push_back(text_of(row_cells.front()));
            // Picks out the inserted rows: the header has 11 cells but a filled first one, and the
            // rows after it in the template have a single cell.
            if (row_cells.size() == 11 && text_of(row_cells.front()).empty()) {
                blocks.emplace_back(
                    Texts{text_of(row_cells[2]), text_of(row_cells[4]), text_of(row_cells[6])});
            }
        }
        EXPECT_EQ(first, c.first_cells);
        // The blocks in their order and form wherever they stand.
        EXPECT_EQ(blocks, (std::vector<Texts>{{"809  061304_5.0012.809", "R-RIVa", ""},
                                              {"", "Ps-PsIV", ""},
                                              {"", "", "809/3  061304_5.0012.809/3"},
                                              {"", "", "809/4  061304_5.0012.809/4"}}));
    }
}

// Markup characters must come back as the same text, while control characters are dropped: the
// number is expected as 1<2>&"3 without its last two characters.
TEST_F(drawing_parcel_division, record_texts_enter_the_document_as_text_only) {
    const std::string numer = "1<2>&\"3\x01\x0b";
    const Value attrs =
        Value::map({{"numer_dzialki", numer}, {"identyfikator_dzialki", "id]]>\x1f"}});
    // The ozu holds only a control character. It still counts as filled when the label is built,
    // so the hyphen stays although nothing follows it: "<w:b/>-".
    const Value ku = Value::list(
        {Value::map({{"ofu", "<w:b/>"}, {"ozu", "\x02"}, {"powierzchnia_ha", Value("0.1")}})});
    // The land uses are keyed by the raw number, control characters included. The child's row
    // shows its label, so the lookup must use the number before it is cleaned.
    const std::string bytes = dc::generuj_wykaz_zmian_gruntowych_z_encji(
        Value(m_projekt_id), parcel(attrs, Value(), Value(0.5)),
        Value::list({parcel(attrs, Value(), Value(0.25))}), ku, Value::map({{numer, ku}}));
    // The package reads back through the hardened parser: no character
    // XML 1.0 forbids, not even as a character reference.
    const std::string document_xml = kal::zip::Archive::from_bytes(bytes).read("word/document.xml");
    // The search runs on the raw XML, where "<w:b/>-" could appear only if the label had been
    // written as markup instead of escaped text.
    for (const char* forbidden : {"\x01", "\x02", "\x0b", "\x1f", "&#1;", "&#x1;", "<w:b/>-"}) {
        EXPECT_EQ(document_xml.find(forbidden), std::string::npos) << forbidden;
    }
    const docx::Document document = docx::Document::open(bytes, "wynik.docx");
    const std::vector<docx::Row> rows = document.tables().front().rows();
    // The header, one row each for the parent and the child, and the footer.
    ASSERT_EQ(rows.size(), 4U);
    Texts parent;
    Texts child;
    for (const docx::Cell& c : rows[1].cells_in_order()) {
        parent.push_back(text_of(c));
    }
    for (const docx::Cell& c : rows[2].cells_in_order()) {
        child.push_back(text_of(c));
    }
    EXPECT_EQ(parent,
              cells({{2, "1<2>&\"3  id]]>"}, {3, "0,5000"}, {4, "<w:b/>-"}, {5, "0,1000"}}));
    EXPECT_EQ(child, cells({{6, "1<2>&\"3  id]]>"}, {7, "0,2500"}, {8, "<w:b/>-"}, {9, "0,1000"}}));
}

TEST_F(drawing_parcel_division, errors_of_the_template_the_project_and_a_narrow_table) {
    // Both the grid and the header row have ten columns, one short of the 11 cells that a row of
    // the list needs.
    set_template(body(10));
    try {
        appended(parcel(PARENT_ATTRS), Value::list());
        // FAIL records the failure and leaves the test at once, so the later steps run only if
        // each earlier error was thrown. An exception of another type is not caught here and fails
        // the test as well.
        FAIL() << "no error";
    } catch (const kal::IndexError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Tabela szablonu ma 10 kolumn, a wiersz wykazu zmian wymaga 11 komórek");
    }
    set_template("<w:p/>");
    try {
        appended(parcel(PARENT_ATTRS), Value::list());
        FAIL() << "no error";
    } catch (const kal::ValueError& e) {
        EXPECT_EQ(std::string(e.what()), "Szablon nie zawiera tabeli");
    }
    try {
        // The template still has no table at this point, yet the missing project is what gets
        // reported, so the project must be looked up before the table is.
        dc::generuj_wykaz_zmian_gruntowych_z_encji(Value(m_projekt_id + 7), parcel(PARENT_ATTRS),
                                                   Value::list());
        FAIL() << "no error";
    } catch (const kal::ValueError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Nie znaleziono projektu o ID " + std::to_string(m_projekt_id + 7));
    }
    // Neither template exists now. The message names the fallback's path, not that of the file
    // just removed.
    fs::remove(template_path());
    try {
        appended(parcel(PARENT_ATTRS), Value::list());
        FAIL() << "no error";
    } catch (const kal::FileNotFoundError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Brak szablonu: " + template_path("wzde_dzialki.docx").string());
    }
    // The fallback template serves when the first is missing.
    set_template(body(), "wzde_dzialki.docx");
    EXPECT_EQ(appended(parcel(PARENT_ATTRS), Value::list()).size(), 1U);
}

} // namespace
