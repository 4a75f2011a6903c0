// The parcel change list made from a drawing change record: the cells of
// each status, the land-use layout and its merges, the area decimals, the
// parcel number, the footer row and the plain rows at the table's end, the
// all-or-none row copies, the schema order of the properties the cells and
// the indent touch, the texts of records as text only, and the errors.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sys/fs.hpp"
#include "common/text/text.hpp"
#include "common/value/json.hpp"
#include "common/value/value.hpp"
#include "common/xml/xml.hpp"
#include "common/zip/zip.hpp"
#include "dossier_core/docx/docx.hpp"
#include "dossier_core/drawing_lists/detail/internal.hpp"
#include "dossier_core/drawing_lists/drawing_parcel_change_list.hpp"
#include "dossier_core/tests/docx_fixture.hpp"
#include "dossier_core/tests/host_fixture.hpp"
#include "dossier_core/tests/project_fixture.hpp"
#include "host/building_sheet_choices/building_sheet_choices.hpp"
#include "host/database/database.hpp"
#include "host/landuse_areas/landuse_areas.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace dd = kal::dossier_core::detail;
namespace db = kal::host::database;
namespace docx = kal::dossier_core::docx;
namespace lco = kal::operat::ledger_change_outline;
namespace fs = std::filesystem;
using kal::Value;
using Texts = std::vector<std::string>;

// --- templates -----------------------------------------------------------------

std::string cell(const std::string& text, const std::string& tc_pr = "",
                 const std::string& p_pr = "") {
    // Texts and properties go into the markup unescaped, so a caller must pass valid XML and give
    // the properties in schema order. Empty properties leave their element out altogether, which
    // is not the same as an empty tcPr. Even a blank cell has a paragraph with one run.
    return "<w:tc>" + (tc_pr.empty() ? std::string() : "<w:tcPr>" + tc_pr + "</w:tcPr>") + "<w:p>" +
           (p_pr.empty() ? std::string() : "<w:pPr>" + p_pr + "</w:pPr>") + "<w:r><w:t>" + text +
           "</w:t></w:r></w:p></w:tc>";
}

// A prefix numbers the cells: row(11, "naglowek") holds naglowek0 to naglowek10, so a test can
// tell which cell it reads. Without a prefix the cells are blank, as the default model row needs.
// The result opens with the six characters of the bare row tag, and some tests cut those off with
// substr(6) to put a cell of their own in front; an attribute on the tag would break them.
std::string row(int cells, const std::string& prefix = "", const std::string& tc_pr = "",
                const std::string& p_pr = "") {
    std::string out = "<w:tr>";
    for (int i = 0; i < cells; ++i) {
        out += cell(prefix.empty() ? std::string() : prefix + std::to_string(i), tc_pr, p_pr);
    }
    return out + "</w:tr>";
}

std::string grid(int columns) {
    std::string out = "<w:tblGrid>";
    for (int i = 0; i < columns; ++i) {
        // Column i is 1000 + i wide, so no two columns share a width and a test can see from which
        // one a plain row's cell took its own.
        out += "<w:gridCol w:w=\"" + std::to_string(1000 + i) + "\"/>";
    }
    return out + "</w:tblGrid>";
}

// There is no tblInd here, so with this template the list has to add its indent, not replace one.
const std::string TBL_PR =
    "<w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/>"
    "<w:tblLook w:val=\"04A0\"/></w:tblPr>";
// The text marks the row as the footer, above which the list puts its rows, and the placeholder
// shows that the template's texts are filled: it reads back as "Sporządził: Geo-Test". The row has
// a single cell, so it must not be read by the column numbers of the others.
const std::string FOOTER = "<w:tr>" + cell("Sporządził: {FIRMA}") + "</w:tr>";

/// A title with a placeholder, then the table: a header row, the model
/// row and the footer row.
std::string body(const std::string& model_row = row(11), const std::string& footer = FOOTER,
                 const std::string& tbl_pr = TBL_PR, int columns = 11) {
    // The column count sets the grid and the header row but not the model row, so body(row(9))
    // makes a model of 9 cells under 11 grid columns. With the defaults the header is row 0, the
    // model row 1 and the footer the last, an order that written_rows relies on.
    return "<w:p><w:r><w:t>Wykaz {NAZWA_PRACY}</w:t></w:r></w:p><w:tbl>" + tbl_pr + grid(columns) +
           row(columns, "naglowek") + model_row + footer + "</w:tbl>";
}

// --- reading back ------------------------------------------------------------------

std::string text_of(const docx::Cell& c) {
    // Joins the texts of all runs and paragraphs in document order. A line break becomes "\n",
    // which is how the number and the identifier of a parcel, two lines of one cell, show up in
    // the expected values.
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

/// "R" restart, "C" continue, "" none.
std::string merge_of(const docx::Cell& c) {
    // Either element may be missing, and both cases mean an unmerged cell.
    const auto tc_pr = docx::w_child(c.element(), "tcPr");
    const auto v_merge = tc_pr ? docx::w_child(*tc_pr, "vMerge") : std::nullopt;
    if (!v_merge) {
        return "";
    }
    // In WordprocessingML a vMerge without a value means continue, so whatever is not "restart"
    // counts as "C".
    return v_merge->get(docx::qn("w:val")).value_or("") == "restart" ? "R" : "C";
}

// The three lists run in parallel: texts[r][c], merges[r][c] and the cells of rows[r] speak of the
// same cell. Tests that look into rows keep the ReadBack in a variable, while those that copy a
// Written out of a temporary read its texts and merges alone.
struct Written {
    std::vector<Texts> texts;
    std::vector<Texts> merges;
    std::vector<docx::Row> rows;
    std::string document_xml;
};

/// The output read back through the module's document model, which parses
/// the main part with the hardened parser.
struct ReadBack {
    // Reads the first table only and needs one to be there, since front() is called without a
    // check. A template without a table has to fail in the generator, before this point.
    explicit ReadBack(const std::string& bytes)
        : document(docx::Document::open(bytes, "wynik.docx")) {
        for (const docx::Row& r : document.tables().front().rows()) {
            Texts texts;
            Texts merges;
            for (const docx::Cell& c : r.cells_in_order()) {
                texts.push_back(text_of(c));
                merges.push_back(merge_of(c));
            }
            written.texts.push_back(texts);
            written.merges.push_back(merges);
            written.rows.push_back(r);
        }
        // The raw XML is kept beside the parsed rows because parsing undoes escaping: only here
        // can a test see whether a "<" of a record became markup.
        written.document_xml = kal::zip::Archive::from_bytes(bytes).read("word/document.xml");
    }
    docx::Document document;
    Written written;
};

// Builds a full row from the few cells that matter, the rest blank, and serves for merge marks as
// well as for texts. A comparison with it therefore also checks that the other cells are empty.
// The keys must lie below count, as the index is not checked.
Texts cells(std::map<int, std::string> filled, std::size_t count = 11) {
    Texts out(count, "");
    for (const auto& [i, text] : filled) {
        out[static_cast<std::size_t>(i)] = text;
    }
    return out;
}

// The area is a Value so that a test can give it as a number, a text, an empty text or a text that
// is no number. The keys are in lower case, the only ones the list reads.
Value land_use(const char* ofu, const char* ozu, const char* ozk, const Value& area) {
    return Value::map({{"ofu", ofu}, {"ozu", ozu}, {"ozk", ozk}, {"powierzchnia_ha", area}});
}

// Holds neither outlines nor a number nor areas of its own; a test that needs them sets "numer" or
// "powierzchnia_stara" and "powierzchnia_nowa" on the result.
Value record(const char* status, const Value& old_attrs, const Value& new_attrs) {
    return Value::map(
        {{"status", status}, {"old_attributes", old_attrs}, {"new_attributes", new_attrs}});
}

// A null area or code leaves its key out instead of storing null, so the state really lacks the
// attribute. The decimals depend on this: no code and code 1 can give different results for the
// same area.
Value parcel_attrs(const char* numer, const char* identyfikator, const Value& pole,
                   const Value& kod = Value()) {
    Value attrs = Value::map({{"numer_dzialki", numer}, {"identyfikator_dzialki", identyfikator}});
    if (!pole.is_none()) {
        attrs.set("pole_ewidencyjne", pole);
    }
    if (!kod.is_none()) {
        attrs.set("dokladnosc_reprezentacji_pola", kod);
    }
    return attrs;
}

/// The names the WordprocessingML schema allows in w:tblPr, w:tcPr and
/// w:pPr, in the order of their sequences.
const std::vector<std::string> TBL_PR_SEQUENCE = {"tblStyle",
                                                  "tblpPr",
                                                  "tblOverlap",
                                                  "bidiVisual",
                                                  "tblStyleRowBandSize",
                                                  "tblStyleColBandSize",
                                                  "tblW",
                                                  "jc",
                                                  "tblCellSpacing",
                                                  "tblInd",
                                                  "tblBorders",
                                                  "shd",
                                                  "tblLayout",
                                                  "tblCellMar",
                                                  "tblLook",
                                                  "tblCaption",
                                                  "tblDescription",
                                                  "tblPrChange"};
const std::vector<std::string> TC_PR_SEQUENCE = {
    "cnfStyle", "tcW",     "gridSpan", "hMerge",        "vMerge",    "tcBorders",
    "shd",      "noWrap",  "tcMar",    "textDirection", "tcFitText", "vAlign",
    "hideMark", "headers", "cellIns",  "cellDel",       "cellMerge", "tcPrChange"};
const std::vector<std::string> P_PR_SEQUENCE = {"pStyle",
                                                "keepNext",
                                                "keepLines",
                                                "pageBreakBefore",
                                                "framePr",
                                                "widowControl",
                                                "numPr",
                                                "suppressLineNumbers",
                                                "pBdr",
                                                "shd",
                                                "tabs",
                                                "suppressAutoHyphens",
                                                "kinsoku",
                                                "wordWrap",
                                                "overflowPunct",
                                                "topLinePunct",
                                                "autoSpaceDE",
                                                "autoSpaceDN",
                                                "bidi",
                                                "adjustRightInd",
                                                "snapToGrid",
                                                "spacing",
                                                "ind",
                                                "contextualSpacing",
                                                "mirrorIndents",
                                                "suppressOverlap",
                                                "jc",
                                                "textDirection",
                                                "textAlignment",
                                                "textboxTightWrap",
                                                "outlineLvl",
                                                "divId",
                                                "cnfStyle",
                                                "rPr",
                                                "sectPr",
                                                "pPrChange"};

/// Empty when the children of every `local` element in `root` follow
/// `sequence` (each at most once); else a description of the first that does not.
std::string out_of_sequence(const kal::xml::Element& root, std::string_view local,
                            const std::vector<std::string>& sequence) {
    std::string problem;
    root.walk([&](const kal::xml::Element& node) {
        // Once a fault is found the later visits do nothing, so the first description stays. For
        // an element of another name the result is true and the walk goes on.
        if (!problem.empty() || !node.is(docx::W_NS, local)) {
            return problem.empty();
        }
        // Starts at -1 so that the first name of the sequence, index 0, is accepted.
        std::ptrdiff_t last = -1;
        for (const std::string& name : docx_fixture::child_names(node)) {
            const auto at = std::find(sequence.begin(), sequence.end(), name);
            const std::ptrdiff_t index = at - sequence.begin();
            // One comparison finds both wrong order and a repeat, because the index has to grow
            // strictly. In tcPr the children tcW, vMerge, tcBorders give 1, 4, 5 and pass; tcW,
            // vAlign, vMerge give 1, 11, 4 and fail at 4. A name not in the sequence fails as
            // well.
            if (at == sequence.end() || index <= last) {
                std::string names;
                for (const std::string& n : docx_fixture::child_names(node)) {
                    names += n + " ";
                }
                problem = std::string(local) + ": " + names;
                return false;
            }
            last = index;
        }
        return true;
    });
    return problem;
}

// --- fixture ----------------------------------------------------------------------

/// The project's fields that pass the location checks.
Value project_fields() {
    // The tests look for two of these values in the finished document: the job name in the title,
    // "Wykaz Podział działki 809", and the contractor in the footer row.
    return Value::map({{"nazwa_pracy", "Podział działki 809"},
                       {"zgl_jednostka", "Przykładowo"},
                       {"zgl_obreb", "Obręb Drugi"},
                       {"zgl_id_obreb", "061304_5.0012"},
                       {"zgl_wykonawca_nazwa", "Geo-Test"}});
}

// Gives each test a directory of its own with a project database, a seeded project and the default
// template, so a test may overwrite or delete templates without touching the next one. The modules
// live in a shared registry, which is why SetUp and TearDown have to load and release them in
// pairs.
class drawing_parcel_change_list : public host_fixture::Hosts {
protected:
    void SetUp() override {
        m_dir = host_fixture::fresh_test_dir("wzde_dzialki_rysunek_");
        host_fixture::Hosts::SetUp();
        db::create_project_database((m_dir / "projekt.sqlite").string());
        db::register_standin((m_dir / "projekt.sqlite").string());
        kal::fs::set_module_dir(dc::MODULE_NAME, m_dir);
        dc::load();
        kal::host::sheet_items::register_standin();
        kal::host::building_sheet_choices::register_standin();
        // Unloaded first, so that the module starts from the same state whatever ran before it in
        // this process.
        lco::unload_for_tests();
        lco::load();
        set_template(body());
        // The registry can answer only after register_standin above. The project goes into the
        // same database that the list reads, and its id is kept for generate.
        auto api = kal::plugin::Registry::instance().find<db::Api>(db::MODULE_NAME);
        m_projekt_id = project_fixture::seed_project(api->engine, project_fields());
    }
    // Undone roughly in reverse. The directory goes last, after the hosts that work with the
    // database file in it are taken down.
    void TearDown() override {
        lco::unload_for_tests();
        kal::fs::clear_module_dir(dc::MODULE_NAME);
        host_fixture::Hosts::TearDown();
        fs::remove_all(m_dir);
    }

    // The default name is the template tried first; "wzde_dzialki.docx" is the one used when that
    // is missing.
    fs::path template_path(const char* name = "wzde_dzialki_nowy.docx") const {
        return m_dir / "szablony" / "operat" / name;
    }
    // Packs the markup into a docx and replaces the file of that name, so the last call before
    // generate decides which template is used.
    void set_template(const std::string& text, const char* name = "wzde_dzialki_nowy.docx") const {
        kal::fs::write_file_bytes(template_path(name), docx_fixture::package(text));
    }

    // Calls the inner function and not the public one, because only the inner one takes the hook
    // that runs after a row copy and lets a test make the copying fail. The result is the bytes of
    // the docx, ready for ReadBack.
    std::string generate(const Value& zmiana, const Value& stare = Value(),
                         const Value& nowe = Value(),
                         const dd::PoWstawieniuKopiiWiersza& hook = {}) const {
        return dd::generuj_wzde_dzialki_z_encji(Value(m_projekt_id), zmiana, stare, nowe, hook);
    }

    /// The rows written by the list: those between the header and model rows
    /// and the footer row.
    static std::vector<Texts> written_rows(const Written& w) {
        // Holds only for a template shaped like body() with a footer that is recognised: two rows
        // before the list and one after it. Where rows land below the footer or the template has
        // other rows, the tests index texts themselves.
        return std::vector<Texts>(w.texts.begin() + 2, w.texts.end() - 1);
    }
    static std::vector<Texts> written_merges(const Written& w) {
        return std::vector<Texts>(w.merges.begin() + 2, w.merges.end() - 1);
    }

    fs::path m_dir;
    std::int64_t m_projekt_id = 0;
};

// The same parcel before and after, 0.2420 ha and 0.2410 ha, so a value in the wrong state's cell
// shows. Code 1 makes both states print four decimals.
const Value OLD = parcel_attrs("809/1", "061304_5.0012.809/1", Value("0.2420"), Value("1"));
const Value NEW = parcel_attrs("809/1", "061304_5.0012.809/1", Value("0.2410"), Value("1"));

// --- statuses ------------------------------------------------------------------

struct StatusCase {
    const char* status;
    std::vector<Texts> rows;
};

// Columns 2 to 5 hold the old state and 6 to 9 the new one, in the same order: number with
// identifier, area, land use, area of the land use. The status decides which half is filled, and a
// half that is left out gets no SUMA either.
TEST_F(drawing_parcel_change_list, each_status_fills_the_states_it_has) {
    // The old area is a number and the new one a text, and both come out with a comma and four
    // decimals.
    const Value stare = Value::list({land_use("R", "R", "VI", Value(0.2420))});
    const Value nowe = Value::list({land_use("R", "R", "VI", Value("0.2410"))});
    const std::string id = "809/1\n061304_5.0012.809/1";
    const Texts both = cells({{2, id},
                              {3, "0,2420"},
                              {4, "R-RVI"},
                              {5, "0,2420"},
                              {6, id},
                              {7, "0,2410"},
                              {8, "R-RVI"},
                              {9, "0,2410"}});
    const Texts suma_both = cells({{4, "SUMA"}, {5, "0,2420"}, {8, "SUMA"}, {9, "0,2410"}});
    // Only "new" and "deleted" drop a state. Any other text, even one made up here, fills both, so
    // an unknown status does not lose data.
    const std::vector<StatusCase> table = {
        {"modified", {both, suma_both}},
        {"nieujawniony", {both, suma_both}},
        {"zmieniony przez edytor", {both, suma_both}},
        {"new",
         {cells({{6, id}, {7, "0,2410"}, {8, "R-RVI"}, {9, "0,2410"}}),
          cells({{8, "SUMA"}, {9, "0,2410"}})}},
        {"deleted",
         {cells({{2, id}, {3, "0,2420"}, {4, "R-RVI"}, {5, "0,2420"}}),
          cells({{4, "SUMA"}, {5, "0,2420"}})}},
    };
    for (const StatusCase& c : table) {
        SCOPED_TRACE(c.status);
        // The state that does not exist is passed as an empty map and null land uses, as for a
        // parcel that has no such state.
        const bool is_new = std::string(c.status) == "new";
        const bool is_deleted = std::string(c.status) == "deleted";
        const ReadBack back(
            generate(record(c.status, is_new ? Value::map() : OLD, is_deleted ? Value::map() : NEW),
                     is_new ? Value() : stare, is_deleted ? Value() : nowe));
        EXPECT_EQ(written_rows(back.written), c.rows);
        // One data row: nothing is merged.
        EXPECT_EQ(written_merges(back.written), std::vector<Texts>(2, Texts(11, "")));
        // The template's rows stay where they were, placeholders filled.
        EXPECT_EQ(back.written.texts.front()[0], "naglowek0");
        EXPECT_EQ(back.written.texts.back()[0], "Sporządził: Geo-Test");
        EXPECT_EQ(back.document.paragraphs().front().text(), "Wykaz Podział działki 809");
    }
}

// The check compares the sum of a state's land uses with its register area and prints a line to
// the console; it neither stops the list nor corrects it. It runs per state, so a new parcel is
// told about its new rows and a deleted one about its old rows.
TEST_F(drawing_parcel_change_list,
       land_use_rows_at_odds_with_the_area_are_told_for_each_state_it_has) {
    kal::host::landuse_areas::register_standin();
    const Value hectare = Value::list({land_use("R", "R", "VI", Value("1.0000"))});
    // These add up to the old area, 0.2000 + 0.0420 = 0.2420, so no line is expected although one
    // area is a text and the other a number.
    const Value old_rows = Value::list(
        {land_use("R", "R", "VI", Value("0.2000")), land_use("Ps", "Ps", "IV", Value(0.042))});
    // This is 0.00005 ha away from the register's 0.2410, a difference too small to be told.
    // Together with the one-hectare rows it shows that the check has a tolerance.
    const Value new_rows = Value::list({land_use("R", "R", "VI", Value("0.24105"))});
    const std::string told = "[OPERAT] UWAGA: dzialka 809/1 - suma klasouzytkow ";
    const std::string old_line = told + "1.0000 ha rozni sie od pola ewidencyjnego 0.2420 ha";
    const std::string new_line = told + "1.0000 ha rozni sie od pola ewidencyjnego 0.2410 ha";
    struct Case {
        const char* status;
        Value stare;
        Value nowe;
        std::vector<std::string> lines;
        std::string first_area; // of the first row's first land use
    };
    const std::vector<Case> cases = {
        {"modified", hectare, hectare, {old_line, new_line}, "1,0000"},
        {"modified", old_rows, new_rows, {}, "0,2000"},
        {"modified", old_rows, hectare, {new_line}, "0,2000"},
        {"new", Value(), hectare, {new_line}, "1,0000"},
        {"deleted", hectare, Value(), {old_line}, "1,0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.status) + " " + kal::json::dumps(c.nowe));
        const bool is_new = std::string(c.status) == "new";
        const bool is_deleted = std::string(c.status) == "deleted";
        // The capture has to start before generate, which prints the lines, and is fresh for each
        // case so that lines do not carry over.
        kal::console::ConsoleCapture capture;
        const ReadBack back(
            generate(record(c.status, is_new ? Value::map() : OLD, is_deleted ? Value::map() : NEW),
                     c.stare, c.nowe));
        std::vector<std::string> lines;
        for (const std::string& line : kal::text::py_splitlines(capture.text())) {
            // Keeps only the lines about a parcel's sum, so other console output of the run does
            // not disturb the comparison. The order matters: the old state is told before the new
            // one.
            if (line.rfind("[OPERAT] UWAGA: dzialka", 0) == 0) {
                lines.push_back(line);
            }
        }
        EXPECT_EQ(lines, c.lines);
        // The rows are written as given.
        EXPECT_EQ(written_rows(back.written).front()[is_new ? 9 : 5], c.first_area);
    }
}

// Two land uses make two data rows and a SUMA row. The cells that exist once per parcel are merged
// down over the data rows, and columns 8 and 9 stay apart because each row has a land use of its
// own.
TEST_F(drawing_parcel_change_list, a_new_parcel_keeps_its_cells_merged_over_its_land_uses) {
    const Value nowe = Value::list(
        {land_use("R", "R", "IVa", Value(0.1)), land_use("Ps", "Ps", "IV", Value(0.05))});
    const ReadBack back(generate(record("new", Value::map(), NEW), Value(), nowe));
    const std::vector<Texts> merges = written_merges(back.written);
    ASSERT_EQ(merges.size(), 3U);
    // The empty old side is one cell over both rows too.
    EXPECT_EQ(merges[0], cells({{2, "R"}, {3, "R"}, {4, "R"}, {5, "R"}, {6, "R"}, {7, "R"}}));
    // Every "R" needs a "C" right below it: without the second mark the merge would cover one row
    // and the lower cell would stand empty on its own.
    EXPECT_EQ(merges[1], cells({{2, "C"}, {3, "C"}, {4, "C"}, {5, "C"}, {6, "C"}, {7, "C"}}));
    EXPECT_EQ(merges[2], Texts(11, ""));
    // No old side at all: its cells stay empty, no SUMA for it.
    for (const Texts& texts : written_rows(back.written)) {
        EXPECT_EQ(Texts(texts.begin() + 2, texts.begin() + 6), Texts(4, ""));
    }
    // The sum of the new side alone, 0.1 + 0.05, in the four decimals of code 1.
    EXPECT_EQ(written_rows(back.written)[2], cells({{8, "SUMA"}, {9, "0,1500"}}));
}

// --- land uses ----------------------------------------------------------------

TEST_F(drawing_parcel_change_list, one_old_land_use_beside_three_new_ones_is_merged_over_them) {
    // The two sides may differ in length, and the longer one sets the number of data rows, here
    // three. With a single old land use its two cells are merged over all three rows like the
    // number and the area.
    const Value stare = Value::list({land_use("R", "R", "IVa", Value("0.2420"))});
    const Value nowe = Value::list({land_use("R", "R", "IVa", Value("0.1000")),
                                    land_use("Ps", "Ps", "IV", Value(0.1)),
                                    land_use("B", "", "", Value("0.0410"))});
    const ReadBack back(generate(record("modified", OLD, NEW), stare, nowe));
    const std::vector<Texts> rows = written_rows(back.written);
    const std::string id = "809/1\n061304_5.0012.809/1";
    ASSERT_EQ(rows.size(), 4U);
    // The first row alone carries the values of the merged cells. Written into the lower rows too,
    // they would be hidden content of the merged cell.
    EXPECT_EQ(rows[0], cells({{2, id},
                              {3, "0,2420"},
                              {4, "R-RIVa"},
                              {5, "0,2420"},
                              {6, id},
                              {7, "0,2410"},
                              {8, "R-RIVa"},
                              {9, "0,1000"}}));
    EXPECT_EQ(rows[1], cells({{8, "Ps-PsIV"}, {9, "0,1000"}}));
    // The third land use has neither ozu nor ozk, and its label is "B" without a trailing dash.
    EXPECT_EQ(rows[2], cells({{8, "B"}, {9, "0,0410"}}));
    EXPECT_EQ(rows[3], cells({{4, "SUMA"}, {5, "0,2420"}, {8, "SUMA"}, {9, "0,2410"}}));
    const std::vector<Texts> merges = written_merges(back.written);
    EXPECT_EQ(merges[0], cells({{2, "R"}, {3, "R"}, {4, "R"}, {5, "R"}, {6, "R"}, {7, "R"}}));
    EXPECT_EQ(merges[1], cells({{2, "C"}, {3, "C"}, {4, "C"}, {5, "C"}, {6, "C"}, {7, "C"}}));
    // The third row continues the same merge; a second "restart" would split the cell.
    EXPECT_EQ(merges[2], merges[1]);
    // The SUMA row takes no part in the merge, or its label in column 4 would vanish into the old
    // land-use cell.
    EXPECT_EQ(merges[3], Texts(11, ""));
}

// The label joins ofu with ozu and ozk by a dash, and leaves the dash out when there is nothing
// behind it: "Ls" and "Ls" give "Ls-Ls", "W" alone gives "W". The area is read under
// "powierzchnia_ha" and no other key, so the 0.5 given as "area" and "powierzchnia" is not
// counted.
TEST_F(drawing_parcel_change_list, land_use_labels_and_areas_read_the_lower_case_keys) {
    const Value nowe = Value::list({
        land_use("Ls", "Ls", "", Value("0.0100")),
        Value::map({{"ofu", "W"}, {"powierzchnia_ha", Value(0)}}),
        Value::map({{"OFU", "R"}, {"OZU", "R"}, {"OZK", "V"}, {"powierzchnia_ha", Value("")}}),
        Value::map({{"ofu", "dr"}, {"area", Value(0.5)}, {"powierzchnia", Value(0.5)}}),
    });
    const ReadBack back(generate(record("modified", OLD, NEW), Value(), nowe));
    const std::vector<Texts> rows = written_rows(back.written);
    // Four land uses and the sum: a row without label and area still takes its place in the table.
    ASSERT_EQ(rows.size(), 5U);
    // The rows come in the table order of the land uses; compared as a set.
    std::multiset<std::pair<std::string, std::string>> land_uses;
    // A multiset keeps equal pairs, so a row written twice or dropped would show even though the
    // order is left open.
    for (std::size_t r = 0; r < 4; ++r) {
        land_uses.insert({rows[r][8], rows[r][9]});
    }
    // A zero, empty or missing area leaves the cell empty and counts 0; a
    // row keyed in upper case only has no label.
    EXPECT_EQ(land_uses, (std::multiset<std::pair<std::string, std::string>>{
                             {"Ls-Ls", "0,0100"}, {"W", ""}, {"", ""}, {"dr", ""}}));
    EXPECT_EQ(rows[4][9], "0,0100");
    // The old side has no land use: its sum is 0 with its own decimals.
    EXPECT_EQ(rows[4][5], "0,0000");
}

// An empty land-use table still needs a row for the parcel, so the data row is written with blank
// land-use cells and SUMA shows zero. The zero has the decimals of its state: with 0.12 it is
// "0,00", and with code 1 on the new side "0,0000" there while the old side keeps two.
TEST_F(drawing_parcel_change_list, without_land_uses_one_row_and_zero_sums) {
    struct Case {
        const char* name;
        Value old_attrs;
        Value new_attrs;
        Texts data;
        Texts suma;
    };
    const std::vector<Case> table = {
        {"dwa miejsca", parcel_attrs("5", "", Value("0.12")), parcel_attrs("5", "", Value("0.12")),
         cells({{2, "5"}, {3, "0,12"}, {6, "5"}, {7, "0,12"}}),
         cells({{4, "SUMA"}, {5, "0,00"}, {8, "SUMA"}, {9, "0,00"}})},
        {"cztery miejsca po zmianie", parcel_attrs("5", "", Value("0.12")),
         parcel_attrs("5", "", Value("0.12"), "1"),
         cells({{2, "5"}, {3, "0,12"}, {6, "5"}, {7, "0,1200"}}),
         cells({{4, "SUMA"}, {5, "0,00"}, {8, "SUMA"}, {9, "0,0000"}})},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        const ReadBack back(generate(record("modified", c.old_attrs, c.new_attrs)));
        EXPECT_EQ(written_rows(back.written), (std::vector<Texts>{c.data, c.suma}));
        // With one data row there is nothing to merge over, so no cell carries a vMerge.
        EXPECT_EQ(written_merges(back.written), std::vector<Texts>(2, Texts(11, "")));
    }
}

// --- areas and numbers -----------------------------------------------------------

TEST_F(drawing_parcel_change_list, the_area_of_a_state_sets_the_decimals_of_its_land_uses) {
    // An area comes from the register attribute if there is one, else from the record: 0.12 wins
    // over 0.9. Code 1 gives four decimals and code 2 gives two. Without a code a register area of
    // two decimals keeps two and 0.242 gets four, a record area above zero gets four, and a
    // missing or zero area leaves its cell blank and the land uses at two.
    struct Case {
        const char* name;
        Value attrs;
        Value powierzchnia;
        std::string area;
        std::string land_use;
    };
    // Takes the key as a parameter so that both spellings of the code can be tried; a null key
    // means a state without a code.
    const auto attrs = [](const Value& pole, const char* key, const Value& kod) {
        Value out = Value::map({{"numer_dzialki", "12"}});
        if (!pole.is_none()) {
            out.set("pole_ewidencyjne", pole);
        }
        if (key != nullptr) {
            out.set(key, kod);
        }
        return out;
    };
    const std::vector<Case> table = {
        {"area of the record", attrs(Value(), nullptr, Value()), Value(0.5), "0,5000", "0,1000"},
        {"area of the record, code 2", attrs(Value(), "dokladnosc_reprezentacji_pola", Value("2")),
         Value(0.5), "0,50", "0,10"},
        {"register area of two decimals", attrs(Value("0.12"), nullptr, Value()), Value(0.9),
         "0,12", "0,10"},
        {"register area, code 1", attrs(Value("0.12"), "dokladnosc_reprezentacji_pola", Value("1")),
         Value(), "0,1200", "0,1000"},
        {"code under the camel-case key",
         attrs(Value("0.12"), "dokladnoscReprezentacjiPola", Value("1")), Value(), "0,1200",
         "0,1000"},
        {"register area of three decimals", attrs(Value(0.242), nullptr, Value()), Value(),
         "0,2420", "0,1000"},
        {"record area zero", attrs(Value(), nullptr, Value()), Value(0), "", "0,10"},
        {"record area just above zero", attrs(Value(), nullptr, Value()), Value(0.00001), "0,0000",
         "0,1000"},
        {"no area at all", attrs(Value(), nullptr, Value()), Value(), "", "0,10"},
        {"record area zero, code 1", attrs(Value(), "dokladnosc_reprezentacji_pola", Value("1")),
         Value(0), "", "0,1000"},
    };
    const Value rows = Value::list({land_use("R", "R", "V", Value(0.1))});
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        Value zmiana = record("modified", c.attrs, c.attrs);
        // Set for both states, so the old and the new columns have to show the same result in
        // every case of the table. A null area stands in the record as null here.
        zmiana.set("powierzchnia_stara", c.powierzchnia);
        zmiana.set("powierzchnia_nowa", c.powierzchnia);
        const std::vector<Texts> written =
            written_rows(ReadBack(generate(zmiana, rows, rows)).written);
        EXPECT_EQ(written[0][3], c.area);
        EXPECT_EQ(written[0][7], c.area);
        EXPECT_EQ(written[0][5], c.land_use);
        EXPECT_EQ(written[0][9], c.land_use);
        // The SUMA row equals the single land use, which shows that its decimals come from the
        // state and not from the number 0.1.
        EXPECT_EQ(written[1][5], c.land_use);
    }
    // Each state by its own area and code: two decimals before, four after,
    // in the land-use cells and in the sums alike.
    const Value zmiana = record("modified", attrs(Value("0.12"), nullptr, Value()),
                                attrs(Value("0.12"), "dokladnosc_reprezentacji_pola", Value("1")));
    // The same 0.12 on both sides, so only the code can make the difference. This would fail if
    // one number of decimals were worked out for the whole table.
    const std::vector<Texts> mixed = written_rows(ReadBack(generate(zmiana, rows, rows)).written);
    ASSERT_EQ(mixed.size(), 2U);
    EXPECT_EQ(mixed[0], cells({{2, "12"},
                               {3, "0,12"},
                               {4, "R-RV"},
                               {5, "0,10"},
                               {6, "12"},
                               {7, "0,1200"},
                               {8, "R-RV"},
                               {9, "0,1000"}}));
    EXPECT_EQ(mixed[1], cells({{4, "SUMA"}, {5, "0,10"}, {8, "SUMA"}, {9, "0,1000"}}));
}

// The order is: the number attribute, the identifier attribute, the record's own number. A blank
// value counts as none, so "" falls through to 42. A source that is a full identifier is cut to
// its last part, " 061304_5.0012.809/2 " giving "809/2", but "12.5" has no precinct in front and
// is left whole. The identifier goes on a second line, when there is one.
TEST_F(drawing_parcel_change_list,
       the_parcel_number_comes_shortened_from_the_first_source_that_has_one) {
    struct Case {
        const char* name;
        Value attrs;
        Value numer;
        std::string cell;
    };
    const std::vector<Case> table = {
        {"identifier alone", Value::map({{"identyfikator_dzialki", "146509_8.0001.123/4"}}),
         Value("9"), "123/4\n146509_8.0001.123/4"},
        {"number first",
         Value::map({{"numer_dzialki", "77"}, {"identyfikator_dzialki", "061304_5.0012.809/1"}}),
         Value("9"), "77\n061304_5.0012.809/1"},
        {"full identifier as the number", Value::map({{"numer_dzialki", " 061304_5.0012.809/2 "}}),
         Value(), "809/2"},
        {"record's number", Value::map(), Value(" 31/5 "), "31/5"},
        {"record's number as a number", Value::map({{"numer_dzialki", ""}}), Value(42), "42"},
        {"a dotted number without a precinct is kept", Value::map({{"numer_dzialki", "12.5"}}),
         Value(), "12.5"},
        {"nothing", Value::map(), Value(), ""},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        Value zmiana = record("modified", c.attrs, c.attrs);
        // The record's number is set for each case, null included. In the first case it is "9" and
        // must lose to the identifier, whose shortened form comes first.
        zmiana.set("numer", c.numer);
        const std::vector<Texts> written = written_rows(ReadBack(generate(zmiana)).written);
        EXPECT_EQ(written[0][2], c.cell);
        EXPECT_EQ(written[0][6], c.cell);
    }
}

// --- the footer, the model row and the plain rows -----------------------------------

TEST_F(drawing_parcel_change_list, without_a_footer_row_the_rows_are_appended_plain_at_8_pt) {
    // Row copies need a footer to stand above, and "Podpis" is none. The model's top alignment is
    // there to prove that the rows written instead do not take it over.
    set_template(
        body(row(11, "", "<w:vAlign w:val=\"top\"/>"), "<w:tr>" + cell("Podpis") + "</w:tr>"));
    kal::console::ConsoleCapture capture;
    const Value stare = Value::list({land_use("R", "R", "IVa", Value("0.2420"))});
    const Value nowe = Value::list(
        {land_use("R", "R", "IVa", Value("0.1")), land_use("Ps", "Ps", "IV", Value(0.1))});
    const ReadBack back(generate(record("modified", OLD, NEW), stare, nowe));
    // The fall-back is told on the console and the document is still made. Only the opening words
    // are compared here, not the reason that follows them.
    EXPECT_NE(capture.text().find("[WZDE DZIALKI] Błąd wstawiania wierszy XML: "),
              std::string::npos)
        << capture.text();
    const Written& w = back.written;
    // Header, model and "Podpis" rows as they were, then the three rows.
    ASSERT_EQ(w.texts.size(), 6U);
    EXPECT_EQ(w.texts[2][0], "Podpis");
    const std::string id = "809/1\n061304_5.0012.809/1";
    EXPECT_EQ(w.texts[3], cells({{2, id},
                                 {3, "0,2420"},
                                 {4, "R-RIVa"},
                                 {5, "0,2420"},
                                 {6, id},
                                 {7, "0,2410"},
                                 {8, "R-RIVa"},
                                 {9, "0,1000"}}));
    EXPECT_EQ(w.texts[4], cells({{8, "Ps-PsIV"}, {9, "0,1000"}}));
    EXPECT_EQ(w.texts[5], cells({{4, "SUMA"}, {5, "0,2420"}, {8, "SUMA"}, {9, "0,2000"}}));
    // The plain rows hold the same texts as the copies but are built from nothing: no merges, a
    // width, one paragraph and one run. That is why the lower rows of the old side are blank cells
    // here and not parts of a merged one.
    for (std::size_t r = 3; r < 6; ++r) {
        EXPECT_EQ(w.merges[r], Texts(11, ""));
        const std::vector<docx::Cell> row_cells = w.rows[r].cells_in_order();
        for (std::size_t c = 0; c < row_cells.size(); ++c) {
            SCOPED_TRACE("row " + std::to_string(r) + " cell " + std::to_string(c));
            const auto tc_pr = docx::w_child(row_cells[c].element(), "tcPr");
            ASSERT_TRUE(tc_pr.has_value());
            // The width of its grid column, no alignment of the model row.
            EXPECT_EQ(docx_fixture::child_names(*tc_pr), Texts({"tcW"}));
            EXPECT_EQ(docx::w_child(*tc_pr, "tcW")->get(docx::qn("w:w")), std::to_string(1000 + c));
            const std::vector<docx::Paragraph> paragraphs = row_cells[c].paragraphs();
            ASSERT_EQ(paragraphs.size(), 1U);
            EXPECT_FALSE(docx::w_child(paragraphs[0].element(), "pPr").has_value());
            const std::vector<docx::Run> runs = paragraphs[0].runs();
            ASSERT_EQ(runs.size(), 1U);
            const auto r_pr = docx::w_child(runs[0].element(), "rPr");
            ASSERT_TRUE(r_pr.has_value());
            // The size is given in half-points, so 16 is 8 pt.
            EXPECT_EQ(docx::w_child(*r_pr, "sz")->get(docx::qn("w:val")), "16");
        }
    }
}

// The row is found by a piece of its text, compared with letter case. The search stops at the
// first hit, so a signature block of several such rows stays together below the list.
TEST_F(drawing_parcel_change_list, the_footer_is_the_first_row_holding_sporz_in_those_letters) {
    // Two rows hold it: the copies go above the first.
    set_template(body(row(11), "<w:tr>" + cell("Sporządził A") + "</w:tr><w:tr>" +
                                   cell("Sporządził B") + "</w:tr>"));
    // Header, model, data, SUMA, then both footer rows. Without land uses the list has two rows.
    Written w = ReadBack(generate(record("modified", OLD, NEW))).written;
    ASSERT_EQ(w.texts.size(), 6U);
    EXPECT_EQ(w.texts[2][2], "809/1\n061304_5.0012.809/1");
    EXPECT_EQ(w.texts[3][4], "SUMA");
    EXPECT_EQ(w.texts[4][0], "Sporządził A");
    EXPECT_EQ(w.texts[5][0], "Sporządził B");
    // Another letter case is no footer: the rows go plain after the table.
    set_template(body(row(11), "<w:tr>" + cell("SPORZĄDZIŁ") + "</w:tr>"));
    kal::console::ConsoleCapture capture;
    w = ReadBack(generate(record("modified", OLD, NEW))).written;
    // The second template takes the other way out: the message is printed and the two rows follow
    // "SPORZĄDZIŁ" as rows 3 and 4.
    EXPECT_NE(capture.text().find("[WZDE DZIALKI] Błąd wstawiania wierszy XML: "),
              std::string::npos);
    ASSERT_EQ(w.texts.size(), 5U);
    EXPECT_EQ(w.texts[2][0], "SPORZĄDZIŁ");
    EXPECT_EQ(w.texts[3][2], "809/1\n061304_5.0012.809/1");
    EXPECT_EQ(w.texts[4][4], "SUMA");
}

// Without a footer the rows are built on the table's grid, and a row of the list has 11 cells. Ten
// columns have no width for the last one, so the list stops with an IndexError instead of writing
// a shortened table. The next test shows that copies of a model row are less strict.
TEST_F(drawing_parcel_change_list, the_plain_rows_need_eleven_grid_columns) {
    set_template(body(row(10), "<w:tr>" + cell("Podpis") + "</w:tr>", TBL_PR, 10));
    kal::console::ConsoleMute mute;
    try {
        generate(record("modified", OLD, NEW));
        FAIL() << "no error";
    } catch (const kal::IndexError& e) {
        // The message names both counts, which tells whoever edits the template what to change.
        EXPECT_EQ(std::string(e.what()),
                  "Tabela szablonu ma 10 kolumn, a wiersz wykazu zmian wymaga 11 komórek");
    }
}

// A copy has as many cells as its model, and a value beyond the last cell is dropped without an
// error. With 9 cells that is value 9, the area of the new land use, and its sum as well.
TEST_F(drawing_parcel_change_list, a_model_row_of_fewer_cells_takes_the_values_it_has_room_for) {
    set_template(body(row(9)));
    const Value rows = Value::list({land_use("R", "R", "V", Value(0.1))});
    const Written w = ReadBack(generate(record("modified", OLD, NEW), rows, rows)).written;
    ASSERT_EQ(w.texts.size(), 5U);
    const std::string id = "809/1\n061304_5.0012.809/1";
    EXPECT_EQ(w.texts[2], cells({{2, id},
                                 {3, "0,2420"},
                                 {4, "R-RV"},
                                 {5, "0,1000"},
                                 {6, id},
                                 {7, "0,2410"},
                                 {8, "R-RV"}},
                                9));
    // "SUMA" of the new side still fits in column 8, but its sum would be column 9 and is not
    // written.
    EXPECT_EQ(w.texts[3], cells({{4, "SUMA"}, {5, "0,1000"}, {8, "SUMA"}}, 9));
}

// The list owns the first 11 cells and blanks those it has no value for, so "wzor10" disappears.
// Cell 11 lies outside and keeps both its text and its formatting, in the data and in the SUMA
// copy.
TEST_F(drawing_parcel_change_list, cells_after_the_eleventh_keep_the_models_content) {
    set_template(body(row(12, "wzor", "<w:vAlign w:val=\"top\"/>"), FOOTER, TBL_PR, 12));
    const ReadBack back(generate(record("modified", OLD, NEW)));
    const Written& w = back.written;
    // Header, model, the data and SUMA copies, footer.
    ASSERT_EQ(w.texts.size(), 5U);
    EXPECT_EQ(w.texts[2][2], "809/1\n061304_5.0012.809/1");
    EXPECT_EQ(w.texts[3][4], "SUMA");
    for (std::size_t r = 2; r < 4; ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        ASSERT_EQ(w.texts[r].size(), 12U);
        EXPECT_EQ(w.texts[r][10], "");
        EXPECT_EQ(w.texts[r][11], "wzor11");
        const docx::Cell last = w.rows[r].cells_in_order().back();
        // The list centres the cells it fills, so the model's "top" surviving here shows that the
        // twelfth cell was not touched.
        EXPECT_EQ(
            docx::w_child(*docx::w_child(last.element(), "tcPr"), "vAlign")->get(docx::qn("w:val")),
            "top");
    }
}

TEST_F(drawing_parcel_change_list,
       the_model_row_is_the_one_above_the_footer_and_its_formatting_is_kept) {
    // One row put together by hand: its own opening with trPr, a formatted first cell and ten
    // blank ones, taken from row(10) without its opening tag. The first cell is blank for the list
    // too, so what the tests find in it is formatting alone.
    const std::string model =
        "<w:tr><w:trPr><w:cantSplit/></w:trPr>" +
        cell("",
             "<w:tcW w:w=\"700\" w:type=\"dxa\"/><w:shd w:val=\"clear\" w:fill=\"EEEEEE\"/>"
             "<w:vAlign w:val=\"top\"/>",
             "<w:pStyle w:val=\"Normal\"/><w:spacing w:after=\"0\"/>"
             "<w:rPr><w:sz w:val=\"14\"/></w:rPr>") +
        row(10).substr(6);
    // A second row that could serve as a model. Its texts would show in the copies if the list
    // took the first row below the header.
    const std::string earlier = row(11, "wczesniejszy");
    set_template("<w:tbl>" + TBL_PR + grid(11) + row(11, "naglowek") + earlier + model + FOOTER +
                 "</w:tbl>");
    const ReadBack back(generate(record("modified", OLD, NEW)));
    const Written& w = back.written;
    // Header, earlier row, model, data, SUMA, footer. The model row itself stays in the table, and
    // the copies stand between it and the footer.
    ASSERT_EQ(w.texts.size(), 6U);
    EXPECT_EQ(w.texts[1][0], "wczesniejszy0");
    EXPECT_EQ(w.texts[3][2], "809/1\n061304_5.0012.809/1");
    EXPECT_EQ(w.texts[4][4], "SUMA");
    for (std::size_t r = 3; r < 5; ++r) {
        const docx::Row& copy = w.rows[r];
        // A row's properties come along with the copy, so a row that must not split over two pages
        // still does not.
        EXPECT_TRUE(docx::w_child(*docx::w_child(copy.element(), "trPr"), "cantSplit").has_value());
        const docx::Cell first = copy.cells_in_order().front();
        const kal::xml::Element tc_pr = *docx::w_child(first.element(), "tcPr");
        // The vertical alignment is changed from "top" to "center" in place and not added a second
        // time, while width and shading stay. In the paragraph jc is new and goes between spacing
        // and rPr.
        EXPECT_EQ(docx_fixture::child_names(tc_pr), Texts({"tcW", "shd", "vAlign"}));
        EXPECT_EQ(docx::w_child(tc_pr, "vAlign")->get(docx::qn("w:val")), "center");
        const kal::xml::Element p_pr = *docx::w_child(first.paragraphs().front().element(), "pPr");
        EXPECT_EQ(docx_fixture::child_names(p_pr), Texts({"pStyle", "spacing", "jc", "rPr"}));
        EXPECT_EQ(docx::w_child(p_pr, "jc")->get(docx::qn("w:val")), "center");
    }
}

// With no row above the footer there is nothing else to copy, so the footer row serves as the
// model. It is given 11 cells here so that the values have room.
TEST_F(drawing_parcel_change_list, a_footer_in_the_first_row_takes_itself_as_the_model) {
    set_template("<w:tbl>" + TBL_PR + grid(11) + "<w:tr>" + cell("Sporządził") + row(10).substr(6) +
                 row(11, "dalej") + "</w:tbl>");
    const Written w = ReadBack(generate(record("modified", OLD, NEW))).written;
    ASSERT_EQ(w.texts.size(), 4U);
    EXPECT_EQ(w.texts[0][2], "809/1\n061304_5.0012.809/1");
    // The footer's text must not come along: the copy's first cell is blanked, or "Sporządził"
    // would stand in every row of the list.
    EXPECT_EQ(w.texts[0][0], "");
    EXPECT_EQ(w.texts[1][4], "SUMA");
    // The footer itself keeps its text and its place below the copies, ahead of the row that
    // followed it.
    EXPECT_EQ(w.texts[2][0], "Sporządził");
    EXPECT_EQ(w.texts[3][0], "dalej0");
}

// --- the mends ----------------------------------------------------------------------

TEST_F(drawing_parcel_change_list, a_failed_row_copy_takes_the_copies_out_before_the_plain_rows) {
    // Two land uses and SUMA make three copies, and the hook fails on the last, when two complete
    // rows are already in the table. If they stayed, the plain rows would repeat them.
    const Value nowe = Value::list(
        {land_use("R", "R", "IVa", Value("0.1")), land_use("Ps", "Ps", "IV", Value(0.1))});
    std::vector<std::size_t> seen;
    kal::console::ConsoleCapture capture;
    const Written w =
        ReadBack(generate(record("modified", OLD, NEW), Value(), nowe, [&seen](std::size_t r) {
            seen.push_back(r);
            // The index counts the list's rows from 0, so 2 is the SUMA row. The hook runs after
            // the copy is put in, which makes this the latest point at which the copying can fail.
            if (r == 2) {
                throw kal::ValueError("trzecia kopia wiersza nie powiodła się");
            }
        })).written;
    // No fourth call and no second round: the plain rows are not passed through the hook.
    EXPECT_EQ(seen, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_NE(
        capture.text().find(
            "[WZDE DZIALKI] Błąd wstawiania wierszy XML: trzecia kopia wiersza nie powiodła się"),
        std::string::npos)
        << capture.text();
    // Header, model and footer rows, then each row once, plain.
    ASSERT_EQ(w.texts.size(), 6U);
    EXPECT_EQ(w.texts[0][0], "naglowek0");
    // The model row is as blank as before, so the failed attempt left nothing in it.
    EXPECT_EQ(w.texts[1], Texts(11, ""));
    EXPECT_EQ(w.texts[2][0], "Sporządził: Geo-Test");
    EXPECT_EQ(w.texts[3][6], "809/1\n061304_5.0012.809/1");
    EXPECT_EQ(w.texts[4][8], "Ps-PsIV");
    EXPECT_EQ(w.texts[5][8], "SUMA");
    // The marks of the copies are gone with them. The expected length is taken from the row
    // itself, since the footer has one cell and the others eleven.
    for (const Texts& merges : w.merges) {
        EXPECT_EQ(merges, Texts(merges.size(), ""));
    }
}

// The schema fixes the order of the children of tblPr, tcPr and pPr, and a strict reader may
// refuse a document that breaks it. The list adds or changes an indent, a merge, a vertical
// alignment and a justification, so each has to be put in at its place instead of at the end.
TEST_F(drawing_parcel_change_list, the_properties_it_touches_follow_the_schema_sequences) {
    const std::string tbl_pr =
        "<w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/>"
        "<w:tblInd w:w=\"120\" w:type=\"dxa\"/><w:tblBorders/><w:tblLayout w:type=\"fixed\"/>"
        "<w:tblLook w:val=\"04A0\"/></w:tblPr>";
    // The model has elements on both sides of each insertion: tcBorders after the place of vMerge,
    // hideMark after that of vAlign and textAlignment after that of jc. Simply appending would be
    // caught at all three.
    const std::string model =
        row(11, "",
            "<w:tcW w:w=\"900\" w:type=\"dxa\"/><w:tcBorders/><w:shd w:val=\"clear\"/>"
            "<w:noWrap/><w:hideMark/>",
            "<w:pStyle w:val=\"Normal\"/><w:spacing w:after=\"0\"/><w:ind w:left=\"0\"/>"
            "<w:textAlignment w:val=\"auto\"/><w:rPr><w:b/></w:rPr>");
    set_template(body(model, FOOTER, tbl_pr));
    const Value stare = Value::list({land_use("R", "R", "IVa", Value("0.2420"))});
    const Value nowe = Value::list(
        {land_use("R", "R", "IVa", Value("0.1")), land_use("Ps", "Ps", "IV", Value(0.1))});
    const ReadBack back(generate(record("modified", OLD, NEW), stare, nowe));
    const kal::xml::Element root = back.document.element();
    EXPECT_EQ(out_of_sequence(root, "tblPr", TBL_PR_SEQUENCE), "");
    EXPECT_EQ(out_of_sequence(root, "tcPr", TC_PR_SEQUENCE), "");
    EXPECT_EQ(out_of_sequence(root, "pPr", P_PR_SEQUENCE), "");
    // One indent, the list's own, at its place.
    const kal::xml::Element table_pr = back.document.tables().front().properties();
    EXPECT_EQ(docx_fixture::child_names(table_pr),
              Texts({"tblStyle", "tblW", "tblInd", "tblBorders", "tblLayout", "tblLook"}));
    const kal::xml::Element indent = *docx::w_child(table_pr, "tblInd");
    // The template's 120 is replaced, not joined by a second tblInd. The unit is a twentieth of a
    // point, so -567 moves the table about 1 cm to the left.
    EXPECT_EQ(indent.get(docx::qn("w:w")), "-567");
    EXPECT_EQ(indent.get(docx::qn("w:type")), "dxa");
    // A merged cell: the merge between the width and the borders.
    const docx::Cell merged = back.written.rows[2].cells_in_order()[2];
    EXPECT_EQ(merge_of(merged), "R");
    EXPECT_EQ(docx_fixture::child_names(*docx::w_child(merged.element(), "tcPr")),
              Texts({"tcW", "vMerge", "tcBorders", "shd", "noWrap", "vAlign", "hideMark"}));
    EXPECT_EQ(
        docx_fixture::child_names(*docx::w_child(merged.paragraphs().front().element(), "pPr")),
        Texts({"pStyle", "spacing", "ind", "jc", "textAlignment", "rPr"}));
}

// The indent goes into the table's tblPr, and a table without one is left as it is: the element is
// not created for it. The rows are written all the same.
TEST_F(drawing_parcel_change_list, a_table_without_properties_gets_no_indent) {
    set_template("<w:tbl>" + grid(11) + row(11, "naglowek") + row(11) + FOOTER + "</w:tbl>");
    const ReadBack back(generate(record("modified", OLD, NEW)));
    EXPECT_FALSE(docx::w_child(back.document.tables().front().element(), "tblPr").has_value());
    EXPECT_EQ(back.written.texts[2][2], "809/1\n061304_5.0012.809/1");
}

// --- the texts of records --------------------------------------------------------

TEST_F(drawing_parcel_change_list, record_texts_enter_the_document_as_text_only) {
    // Holds what could upset the XML or the template: markup characters, control characters and a
    // placeholder. XML 1.0 cannot hold most control characters even as references, so they have to
    // be dropped and not escaped.
    const Value attrs =
        Value::map({{"numer_dzialki", "1<2>&\"3\x01\x0b"}, {"identyfikator_dzialki", "{GMINA}"}});
    const Value nowe = Value::list(
        {Value::map({{"ofu", "<w:b/>"}, {"ozu", "]]>\x1f"}, {"powierzchnia_ha", Value("0.1")}})});
    const kal::console::ConsoleCapture capture;
    // Capture stays open during this call and is compared whole below, so an extra warning would
    // fail the test too.
    const ReadBack back(generate(record("modified", attrs, attrs), Value(), nowe));
    // Each dropped character is told, naming the parcel and the field.
    EXPECT_EQ(capture.text(), "[OPERAT] UWAGA: działka 1<2>&\"3, pole numer i identyfikator "
                              "działki (stan dotychczasowy): usunięto "
                              "znaki niedozwolone w dokumencie (kody 1)\n"
                              "[OPERAT] UWAGA: działka 1<2>&\"3, pole numer i identyfikator "
                              "działki (stan nowy): usunięto znaki "
                              "niedozwolone w dokumencie (kody 1)\n"
                              "[OPERAT] UWAGA: działka 1<2>&\"3, pole klasoużytek (stan nowy): "
                              "usunięto znaki niedozwolone w "
                              "dokumencie (kody 31)\n");
    const std::vector<Texts> rows = written_rows(back.written);
    // The "{GMINA}" of the record stays as it is. Only the template's placeholders are filled, so
    // a record cannot pull in a project field.
    EXPECT_EQ(rows[0][2], "1<2>&\"3\n{GMINA}");
    EXPECT_EQ(rows[0][8], "<w:b/>-]]>");
    // Searched with the dash behind it, because a real bold mark could stand in the document for
    // other reasons. Parsed back the label reads "<w:b/>-]]>", so in the raw XML it has to be
    // escaped.
    EXPECT_EQ(back.written.document_xml.find("<w:b/>-"), std::string::npos);
    EXPECT_EQ(back.written.document_xml.find('\x01'), std::string::npos);
}

// --- errors ---------------------------------------------------------------------------

TEST_F(drawing_parcel_change_list, the_fallback_template_and_the_missing_template) {
    // Removing the first template leaves the second to be tried. This one has no header row, so
    // the model is row 0 and the data row 1.
    fs::remove(template_path());
    set_template("<w:p><w:r><w:t>Zapasowy</w:t></w:r></w:p><w:tbl>" + TBL_PR + grid(11) + row(11) +
                     FOOTER + "</w:tbl>",
                 "wzde_dzialki.docx");
    const ReadBack back(generate(record("modified", OLD, NEW)));
    EXPECT_EQ(back.document.paragraphs().front().text(), "Zapasowy");
    EXPECT_EQ(back.written.texts[1][2], "809/1\n061304_5.0012.809/1");

    fs::remove(template_path("wzde_dzialki.docx"));
    try {
        generate(record("modified", OLD, NEW));
        FAIL() << "no error";
    } catch (const kal::FileNotFoundError& e) {
        // With both files gone the message names the fallback, the last path looked for, and not
        // the preferred one.
        EXPECT_EQ(std::string(e.what()),
                  "Brak szablonu: " + template_path("wzde_dzialki.docx").string());
    }
}

// Most of these errors are told in Polish as they reach the user, so the texts are compared whole.
// The cases run from the project through the land uses to the template, and the sums show which
// side is read at all.
TEST_F(drawing_parcel_change_list, the_errors_of_the_project_the_template_and_the_land_use_sums) {
    try {
        // An id that was not seeded, passed through the public function, which has no parameter
        // for the hook.
        dc::generuj_wzde_dzialki_z_encji(Value(m_projekt_id + 100), record("modified", OLD, NEW));
        FAIL() << "no error";
    } catch (const kal::ValueError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Nie znaleziono projektu o ID " + std::to_string(m_projekt_id + 100));
    }

    // The sum reads an area as the rows' check takes it: "0,5" is half a hectare.
    const Value comma = Value::list({land_use("R", "R", "V", Value("0,5"))});
    const std::vector<Texts> summed =
        written_rows(ReadBack(generate(record("modified", OLD, NEW), comma, Value())).written);
    const auto sum_row = std::find_if(summed.begin(), summed.end(),
                                      [](const Texts& row) { return row[4] == "SUMA"; });
    ASSERT_NE(sum_row, summed.end());
    // The comma is read as a decimal point, and OLD's code 1 prints the sum with four decimals.
    EXPECT_EQ((*sum_row)[5], "0,5000");
    // A text that is no number, the fuzzer's among them: the message is Polish alone.
    for (const char* text : {". 016", "jutro"}) {
        try {
            generate(record("modified", OLD, NEW),
                     Value::list({land_use("R", "R", "V", Value(text))}), Value());
            FAIL() << "no error";
        } catch (const kal::ValueError& e) {
            EXPECT_EQ(std::string(e.what()), "Powierzchnia klasoużytku stanu dotychczasowego nie "
                                             "jest liczbą: '" +
                                                 std::string(text) +
                                                 "' (podaj hektary, np. 0.1600).");
        }
    }
    // A state the status leaves out builds no sum: its rows never fail.
    const std::vector<Texts> rows =
        written_rows(ReadBack(generate(record("deleted", OLD, NEW), Value(), comma)).written);
    // The record of a deleted parcel carries new attributes and new land uses here. The land-use
    // cells of the new side are filled from what was passed in, but its SUMA cell stays blank
    // because the status has no new state.
    EXPECT_EQ(rows[0][8], "R-RV");
    EXPECT_EQ(rows[0][9], "0,5000");
    EXPECT_EQ(rows[1][9], "");

    // The template is replaced by one with a single paragraph, so this error comes from the
    // template and not from the record, which is the same as in the cases above.
    set_template("<w:p><w:r><w:t>Bez tabeli</w:t></w:r></w:p>");
    try {
        generate(record("modified", OLD, NEW));
        FAIL() << "no error";
    } catch (const kal::ValueError& e) {
        EXPECT_EQ(std::string(e.what()), "Szablon nie zawiera tabeli");
    }
}

// The function that shortens a parcel number belongs to another module and is looked up at each
// run, not when this module loads. Unloading it breaks the next list, and loading it again is
// enough to mend it.
TEST_F(drawing_parcel_change_list, the_short_number_is_bound_when_the_list_runs) {
    lco::unload_for_tests();
    try {
        generate(record("modified", OLD, NEW));
        FAIL() << "no error";
    } catch (const kal::ImportError& e) {
        EXPECT_EQ(std::string(e.what()), "No module named 'operat.ledger_change_outline'");
    }
    // Loaded again without touching the list's own module, so the next call has to find it by
    // itself.
    lco::load();
    EXPECT_EQ(written_rows(ReadBack(generate(record("modified", OLD, NEW))).written)[0][2],
              "809/1\n061304_5.0012.809/1");
}

// Runs the list on the real templates, whose rows are not known here, so the result is read from
// the end: footer, SUMA, second land use, first land use.
TEST_F(drawing_parcel_change_list, the_shipped_templates_take_the_rows_above_their_footer) {
    for (const char* name : {"wzde_dzialki_nowy.docx", "wzde_dzialki.docx"}) {
        SCOPED_TRACE(name);
        // The preferred template has to go in both rounds, or the second would never reach
        // "wzde_dzialki.docx". Removing a file that is not there is no error for fs::remove.
        fs::remove(template_path());
        fs::copy_file(fs::path(KAL_SZABLONY_DIR) / name, template_path(name),
                      fs::copy_options::overwrite_existing);
        const Value nowe = Value::list(
            {land_use("R", "R", "IVa", Value("0.1")), land_use("Ps", "Ps", "IV", Value("0.141"))});
        const ReadBack back(generate(record("modified", OLD, NEW), Value(), nowe));
        const Written& w = back.written;
        // The footer row is still last, the list's rows right above it.
        ASSERT_GE(w.texts.size(), 5U);
        EXPECT_EQ(w.texts.back()[0].rfind("Sporządził", 0), 0U) << w.texts.back()[0];
        EXPECT_EQ(w.texts[w.texts.size() - 2][8], "SUMA");
        // 0.1 + 0.141 in four decimals, which equals NEW's area.
        EXPECT_EQ(w.texts[w.texts.size() - 2][9], "0,2410");
        EXPECT_EQ(w.texts[w.texts.size() - 4][6], "809/1\n061304_5.0012.809/1");
        // A single brace left anywhere in the main part means that a placeholder of the template
        // has no value.
        EXPECT_EQ(w.document_xml.find('{'), std::string::npos) << "a placeholder left";
        EXPECT_EQ(out_of_sequence(back.document.element(), "tcPr", TC_PR_SEQUENCE), "");
        EXPECT_EQ(out_of_sequence(back.document.element(), "tblPr", TBL_PR_SEQUENCE), "");
        // Takes this round's file away and puts the default template back, so the next round
        // starts from the state that SetUp left.
        fs::remove(template_path(name));
        set_template(body());
    }
}

} // namespace
