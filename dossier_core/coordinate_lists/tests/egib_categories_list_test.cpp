// The EGiB boundary-point list of three given categories, read back from
// its bytes: the body's order, the title, the section headings, the tables
// and the spaced signature block.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "dossier_core/coordinate_lists/egib_categories.hpp"
#include "dossier_core/docx/docx.hpp"
#include "dossier_core/preparation/state.hpp"
#include "dossier_core/tests/project_fixture.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace docx = kal::dossier_core::docx;
using kal::Value;

// Feeds hand-made points of three categories to the document generator, reopens the bytes it
// returns and checks texts, tables, run formatting and console output. The project has to be
// stored first, because make() passes the generator nothing but its id along with the lists.
// make() fixes the document date, captures the console around the call and leaves the printed text
// in m_console. The tests then read the reopened document through outline(), which flattens the
// body to comparable strings, and through row_texts(), spacing(), bold() and size(), which look
// into single elements.
Value pt(const char* nr, const char* x, const char* y) {
    return Value::map({{"id", Value(nr)},
                       {"nr_w_operacie", Value(nr)},
                       {"x", Value(x)},
                       {"y", Value(y)},
                       {"spd", Value("1")},
                       {"isd", Value("1")},
                       {"stb", Value("2")}});
}

// Takes the bare local name and gives nothing when the child is absent, which is how the readers
// below tell a property that is not set from one that is.
std::optional<kal::xml::Element> w(const kal::xml::Element& parent, const char* local) {
    return docx::w_child(parent, local);
}

// Unlike w(), this takes the prefixed name, as in "w:val", because qn() does the expansion to the
// qualified name.
std::optional<std::string> w_attr(const kal::xml::Element& element, const char* name) {
    return element.get(docx::qn(name));
}

/// My reading of one body element: "p:<text>" or "tbl:<rows>x<columns of the first row>".
std::vector<std::string> outline(const docx::Document& doc) {
    std::vector<std::string> out;
    // Children that are neither paragraphs nor tables, such as section properties, add no entry,
    // so the expected lists name just the visible content.
    for (const kal::xml::Element& child : doc.body().element_children()) {
        if (child.local_name() == "p") {
            out.push_back("p:" + docx::Paragraph(child).text());
        } else if (child.local_name() == "tbl") {
            const std::vector<kal::xml::Element> rows = docx::w_children(child, "tr");
            // A category of two points gives "tbl:3x7": one header row, two point rows, seven
            // columns. A table with no rows makes at(0) throw, which ends the test with an error.
            out.push_back("tbl:" + std::to_string(rows.size()) + "x" +
                          std::to_string(docx::w_children(rows.at(0), "tc").size()));
        }
    }
    return out;
}

// Paragraphs inside table cells are not among these, so indices follow the body alone: in the
// first test index 4 is the heading of b, although a table stands before it.
std::vector<kal::xml::Element> body_paragraphs(const docx::Document& doc) {
    return docx::w_children(doc.body(), "p");
}

// The presence of the b element decides; its value is not read. A run without any run properties
// counts as plain.
bool bold(const kal::xml::Element& r) {
    const std::optional<kal::xml::Element> rpr = w(r, "rPr");
    return rpr && w(*rpr, "b");
}

// The size as stored, in half-points, so "16" means 8 pt. Missing run properties and a missing sz
// element both give nullopt.
std::optional<std::string> size(const kal::xml::Element& r) {
    const std::optional<kal::xml::Element> rpr = w(r, "rPr");
    if (!rpr) {
        return std::nullopt;
    }
    const std::optional<kal::xml::Element> sz = w(*rpr, "sz");
    return sz ? w_attr(*sz, "w:val") : std::nullopt;
}

/// The spacing of a paragraph: "before/after/keep", "-" for what is not set.
std::string spacing(const kal::xml::Element& p) {
    const std::optional<kal::xml::Element> ppr = w(p, "pPr");
    std::string before = "-";
    std::string after = "-";
    std::string keep = "-";
    if (ppr) {
        if (const std::optional<kal::xml::Element> s = w(*ppr, "spacing")) {
            // The numbers are twentieths of a point: 120 is 6 pt. An explicit "0" stays different
            // from "-", so a test can tell a zero spacing from one left to the style.
            before = w_attr(*s, "w:before").value_or("-");
            after = w_attr(*s, "w:after").value_or("-");
        }
        if (w(*ppr, "keepNext")) {
            keep = "keep";
        }
    }
    return before + "/" + after + "/" + keep;
}

std::vector<std::string> row_texts(const kal::xml::Element& tr) {
    std::vector<std::string> out;
    for (const kal::xml::Element& tc : docx::w_children(tr, "tc")) {
        out.push_back(docx::Cell(tc).text());
    }
    return out;
}

using Texts = std::vector<std::string>;

class egib_list_of_categories : public ::testing::Test {
protected:
    void SetUp() override { m_db = std::make_unique<project_fixture::SeededDatabase>(); }
    void TearDown() override { m_db.reset(); }

    // With false the project has a name and nothing else, which shows how the title line and
    // signature block print when their data are absent.
    std::int64_t project(bool with_fields) {
        Value fields = Value::map({{"nazwa", Value("P")}});
        if (with_fields) {
            fields.set("numer_zgloszenia", Value("GN.6640.15.2021"));
            fields.set("zgl_kierownik", Value("Jan Kowalski"));
            fields.set("kierownik_nr_upr", Value("12345"));
            fields.set("zgl_wykonawca_nazwa", Value("Geo-Firma"));
            fields.set("zgl_wykonawca_adres", Value("ul. Polna 1"));
            fields.set("zgl_wykonawca_id", Value("1234567890"));
        }
        return m_db->add_project(fields);
    }

    docx::Document make(std::int64_t projekt, const Value& a, const Value& b, const Value& c) {
        // The object is named so that it lives through the generator call; a temporary would be
        // gone before the date line is written.
        const dc::ustaw_date_dokumentu date(Value("05.01.2024"));
        kal::console::ConsoleCapture console;
        std::string bytes =
            dc::generuj_wykaz_wspolrzednych_punktow_egib_z_kategorii(Value(projekt), a, b, c);
        // Taken while the capture is still open and before the bytes are parsed, so the text is
        // what the generator printed.
        m_console = console.text();
        return docx::Document::open(std::move(bytes), "wykaz.docx");
    }

    std::unique_ptr<project_fixture::SeededDatabase> m_db;
    std::string m_console;
};

constexpr const char* kTitle = "Wykaz współrzędnych punktów granicznych przyjętych do obliczenia "
                               "pól powierzchni działek ewidencyjnych";
// Starts with a no-break space, so an ordinary space in the title would fail the comparison. It
// follows the title just when list a has points.
constexpr const char* kSuffix = "\u00a0pozyskanych z zasobu i niepodlegających modyfikacji";
constexpr const char* kHeadingB =
    "pozyskanych z zasobu i zmodyfikowanych w ramach realizacji prac geodezyjnych";
constexpr const char* kHeadingC =
    "projektowanych i nowo utworzonych w ramach realizacji prac geodezyjnych";

TEST_F(egib_list_of_categories, three_categories_in_order_with_the_spaced_signature_block) {
    const std::int64_t projekt = project(true);
    // The b point gives 10.3 once with a dot and once with a comma, and the c point has a word as
    // its y, to show how cells treat each.
    const docx::Document doc =
        make(projekt, Value::list({pt("A", "0.0", "0"), pt("A2", "1", "1")}),
             Value::list({pt("B", "10.3", "10,3")}), Value::list({pt("C", "5", "slowo")}));
    EXPECT_EQ(
        outline(doc),
        (Texts{"p:GN.6640.15.2021", std::string("p:") + kTitle + kSuffix, "p:", "tbl:3x7",
               "p:", std::string("p:") + kHeadingB, "tbl:2x7", "p:", std::string("p:") + kHeadingC,
               "tbl:2x7", "p:dn. 05.01.2024 r.", "p:GEODETA UPRAWNIONY",
               "p:Jan Kowalski Nr upr.: 12345", "p:Geo-Firma", "p:ul. Polna 1 NIP: 1234567890"}));
    const std::vector<kal::xml::Element> tables = docx::w_children(doc.body(), "tbl");
    const std::vector<kal::xml::Element> b_rows = docx::w_children(tables.at(1), "tr");
    EXPECT_EQ(row_texts(b_rows.at(0)), (Texts{"Numer", "Ozn", "X", "Y", "SPD", "ISD", "STB"}));
    // Both spellings of the number come out as "10.30": the comma is read as a decimal sign and
    // two decimals are written.
    EXPECT_EQ(row_texts(b_rows.at(1)), (Texts{"B", "B", "10.30", "10.30", "1", "1", "2"}));
    // "5" becomes "5.00", while a text that is no number goes into the cell unchanged instead of
    // failing the document.
    EXPECT_EQ(row_texts(docx::w_children(tables.at(2), "tr").at(1)),
              (Texts{"C", "C", "5.00", "slowo", "1", "1", "2"}));

    const std::vector<kal::xml::Element> paragraphs = body_paragraphs(doc);
    const std::size_t n = paragraphs.size();
    // The headings of b and c are bold; the footer is 8 pt, plain, spaced.
    const std::vector<kal::xml::Element> heading_b = docx::w_children(paragraphs.at(4), "r");
    // Stops the test here if the run is missing, before at(0) would throw.
    ASSERT_EQ(heading_b.size(), 1U);
    EXPECT_TRUE(bold(heading_b.at(0)));
    const Texts expected_spacing = {"120/0/-", "120/0/keep", "-/0/-", "120/0/keep", "-/0/-"};
    for (std::size_t i = 0; i < 5; ++i) {
        // Counted from the end, so the footer is found whatever tables precede it: i = 0 is the
        // date line and i = 4 the address line with the NIP.
        const kal::xml::Element& p = paragraphs.at(n - 5 + i);
        EXPECT_EQ(spacing(p), expected_spacing.at(i)) << i;
        const std::vector<kal::xml::Element> runs = docx::w_children(p, "r");
        ASSERT_EQ(runs.size(), 1U) << i;
        EXPECT_EQ(size(runs.at(0)), std::optional<std::string>("16")) << i;
        EXPECT_FALSE(bold(runs.at(0))) << i;
    }
    EXPECT_EQ(
        m_console,
        "[WYKAZ EGIB Z KATEGORII] a=2, b=1, c=1\n[WYKAZ EGIB Z KATEGORII] Wygenerowano dokument\n");
}

TEST_F(egib_list_of_categories,
       empty_categories_give_the_plain_empty_text_and_the_date_line_right_after) {
    const std::int64_t projekt = project(false);
    const docx::Document doc = make(projekt, Value::list(), Value::list(), Value::list());
    // Labels such as "Nr upr.:" and "NIP:" are printed even without their values, and the title
    // loses its suffix because list a is empty.
    EXPECT_EQ(outline(doc), (Texts{"p:", std::string("p:") + kTitle,
                                   "p:", "p:Brak punktów do wykazania.", "p:dn. 05.01.2024 r.",
                                   "p:GEODETA UPRAWNIONY", "p: Nr upr.: ", "p:", "p: NIP: "}));
    const std::vector<kal::xml::Element> paragraphs = body_paragraphs(doc);
    const std::vector<kal::xml::Element> empty_text = docx::w_children(paragraphs.at(3), "r");
    ASSERT_EQ(empty_text.size(), 1U);
    EXPECT_FALSE(bold(empty_text.at(0)));
    // No blank paragraph separates the empty text from the date line; the gap comes from the date
    // line's own 6 pt before it.
    EXPECT_EQ(spacing(paragraphs.at(4)), "120/0/-");
    // The contractor's name paragraph keeps its one empty run.
    EXPECT_EQ(docx::w_children(paragraphs.at(7), "r").size(), 1U);
}

TEST_F(egib_list_of_categories, only_list_b_has_a_bare_title_and_its_heading) {
    const std::int64_t projekt = project(true);
    const docx::Document doc =
        make(projekt, Value::list(), Value::list({pt("B", "1", "2")}), Value::list());
    const Texts got = outline(doc);
    // Guards the iterator range below, which needs at least five entries.
    ASSERT_GE(got.size(), 5U);
    EXPECT_EQ(Texts(got.begin(), got.begin() + 5),
              (Texts{"p:GN.6640.15.2021", std::string("p:") + kTitle,
                     "p:", std::string("p:") + kHeadingB, "tbl:2x7"}));
    // The date line follows the last table directly; blank paragraphs stand between sections, not
    // after the final one.
    EXPECT_EQ(got.at(5), "p:dn. 05.01.2024 r.");
}

TEST_F(egib_list_of_categories,
       a_missing_project_or_a_category_that_is_no_list_fails_before_the_first_line) {
    const std::int64_t projekt = project(true);
    // One capture spans both failing calls, so the closing check proves that neither printed
    // anything before it threw.
    kal::console::ConsoleCapture console;
    try {
        dc::generuj_wykaz_wspolrzednych_punktow_egib_z_kategorii(Value(987), Value::list(),
                                                                 Value::list(), Value::list());
        // FAIL() returns from the test rather than throwing, so the handler below does not swallow
        // it.
        FAIL();
    } catch (const kal::ValueError& e) {
        EXPECT_STREQ(e.what(), "Nie znaleziono projektu o ID 987");
    }
    // The project exists here, so the refusal comes from the none value passed as list b, although
    // a and c are proper lists.
    EXPECT_THROW(dc::generuj_wykaz_wspolrzednych_punktow_egib_z_kategorii(
                     Value(projekt), Value::list(), Value(), Value::list()),
                 kal::TypeError);
    EXPECT_EQ(console.text(), "");
}

} // namespace
