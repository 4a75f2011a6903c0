// The frame of the coordinate lists on a seeded project: page, header,
// title, the date line and signature block in both spacings.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/sys/fs.hpp"
#include "common/value/value.hpp"
#include "common/zip/zip.hpp"
#include "dossier_core/coordinate_lists/coordinate_lists.hpp"
#include "dossier_core/preparation/state.hpp"
#include "dossier_core/tests/coordinate_list_fixture.hpp"
#include "dossier_core/tests/project_fixture.hpp"

namespace {

using kal::Value;
namespace dc = kal::dossier_core;
namespace fx = coordinate_list_fixture;

// One point is enough for the frame tests, since the table counts as a single block whatever its
// rows hold.
Value one_point() {
    return Value::list(
        {Value::map({{"id", Value("1")}, {"x", Value("100.00")}, {"y", Value("200.00")}})});
}

// These values reappear as literals in the footer expectations of two tests, so a change here must
// be repeated there. The manager's name and licence number are joined into one footer line, as are
// the contractor's address and id.
Value full_project() {
    return Value::map({{"numer_zgloszenia", Value("GN.6640.15.2021")},
                       {"zgl_kierownik", Value("Jan Kowalski")},
                       {"kierownik_nr_upr", Value("12345")},
                       {"zgl_wykonawca_nazwa", Value("Geo Sp. z o.o.")},
                       {"zgl_wykonawca_adres", Value("ul. Polna 1, Łódź")},
                       {"zgl_wykonawca_id", Value("1234567890")}});
}

// Stores the project, generates the list by the new id and reopens the result, so the tests look
// at the finished document and not at a builder's state.
dc::docx::Document detail_list(const project_fixture::SeededDatabase& db, const Value& fields) {
    const std::int64_t id = db.add_project(fields);
    // The capture needs a name: an unnamed temporary would end with its own statement, before the
    // generator on the next line runs.
    const kal::console::ConsoleCapture quiet;
    return dc::docx::Document::open(
        dc::generuj_wykaz_wspolrzednych_szczegolow(Value(id), one_point()));
}

TEST(CoordinateListFrame, PageHeaderTitleAndFooterInOrder) {
    const project_fixture::SeededDatabase db;
    // The date holds for as long as this object lives, so it must be created before the document
    // is generated. The blanks around the value are deliberate: the footer below shows "dn.
    // 03.02.2025 r." without them.
    const dc::ustaw_date_dokumentu date(Value("  03.02.2025 "));
    const dc::docx::Document doc = detail_list(db, full_project());

    const std::vector<dc::docx::Section> sections = doc.sections();
    ASSERT_EQ(sections.size(), 1u);
    const kal::xml::Element sect = sections.front().element();
    // Page measures are compared as the attribute text. WordprocessingML counts them in twentieths
    // of a point, so a width of 11909 is 595.45 pt and a margin of 1134 is 56.7 pt.
    EXPECT_EQ(fx::w_attr(sect, "pgSz", "w"), "11909");
    EXPECT_EQ(fx::w_attr(sect, "pgSz", "h"), "16834");
    // The attribute must be absent altogether, which leaves the page at the format's default,
    // portrait.
    EXPECT_EQ(fx::w_attr(sect, "pgSz", "orient"), std::nullopt);
    for (const char* side : {"top", "right", "bottom", "left"}) {
        EXPECT_EQ(fx::w_attr(sect, "pgMar", side), "1134") << side;
    }

    const std::vector<fx::Block> blocks = fx::blocks(doc);
    // header, title, empty, table, empty, date, empty, GEODETA, manager,
    // empty, contractor name, address
    ASSERT_EQ(blocks.size(), 12u);
    const fx::ParagraphView header = fx::view(blocks[0].element);
    EXPECT_EQ(header.alignment, "right");
    ASSERT_EQ(header.runs.size(), 1u);
    EXPECT_EQ(header.runs[0].text, "GN.6640.15.2021");
    EXPECT_TRUE(header.runs[0].bold);
    EXPECT_EQ(header.runs[0].color, "FF3333");
    // No size is set on the run itself, unlike the footer runs, which carry their own.
    EXPECT_EQ(header.runs[0].size, std::nullopt);

    const fx::ParagraphView title = fx::view(blocks[1].element);
    EXPECT_EQ(title.alignment, "center");
    ASSERT_EQ(title.runs.size(), 1u);
    EXPECT_EQ(title.runs[0].text, "Wykaz współrzędnych punktów szczegółów terenowych");
    EXPECT_TRUE(title.runs[0].bold);
    EXPECT_EQ(title.runs[0].color, std::nullopt);
    EXPECT_EQ(title.runs[0].size, std::nullopt);

    EXPECT_TRUE(fx::is_empty_paragraph(blocks[2]));
    EXPECT_TRUE(blocks[3].table);
    for (const std::size_t empty : {4u, 6u, 9u}) {
        EXPECT_TRUE(fx::is_empty_paragraph(blocks[empty])) << empty;
    }
    // Each pair holds a block index and the whole text expected there. The gaps at 6 and 9 are the
    // empty paragraphs checked above.
    const std::vector<std::pair<std::size_t, std::string>> footer = {
        {5, "dn. 03.02.2025 r."},
        {7, "GEODETA UPRAWNIONY"},
        {8, "Jan Kowalski Nr upr.: 12345"},
        {10, "Geo Sp. z o.o."},
        {11, "ul. Polna 1, Łódź NIP: 1234567890"},
    };
    for (const auto& [index, text] : footer) {
        const fx::ParagraphView line = fx::view(blocks[index].element);
        // In this layout the distance between lines comes from empty paragraphs alone, so the
        // footer lines carry no paragraph properties. The spaced layout works the other way round.
        EXPECT_FALSE(line.has_properties) << text;
        ASSERT_EQ(line.runs.size(), 1u) << text;
        EXPECT_EQ(line.runs[0].text, text);
        // Run sizes are given in half-points, so "16" is 8 pt.
        EXPECT_EQ(line.runs[0].size, "16") << text;
        EXPECT_FALSE(line.runs[0].bold) << text;
        EXPECT_EQ(line.runs[0].color, std::nullopt) << text;
    }
}

TEST(CoordinateListFrame, EmptyFieldsKeepEveryLineAndTheLabels) {
    const project_fixture::SeededDatabase db;
    // Only the number is given, and it is empty; the manager and contractor fields are missing.
    // The block count stays 12, so the positions match those of a full project.
    const dc::docx::Document doc = detail_list(db, Value::map({{"numer_zgloszenia", Value("")}}));
    const std::vector<fx::Block> blocks = fx::blocks(doc);
    ASSERT_EQ(blocks.size(), 12u);
    const fx::ParagraphView header = fx::view(blocks[0].element);
    EXPECT_EQ(header.alignment, "right");
    ASSERT_EQ(header.runs.size(), 1u);
    EXPECT_EQ(header.runs[0].text, "");
    EXPECT_TRUE(header.runs[0].bold);
    EXPECT_EQ(header.runs[0].color, "FF3333");
    // Without a date scope the date is today's.
    EXPECT_EQ(fx::view(blocks[5].element).text(), "dn. " + fx::today() + " r.");
    // The blanks of the label stay even with nothing on either side: empty name, " Nr upr.: ",
    // empty number.
    EXPECT_EQ(fx::view(blocks[8].element).text(), " Nr upr.: ");
    const fx::ParagraphView name = fx::view(blocks[10].element);
    // An empty name still gets its run, with text "" and the footer size, and not a bare
    // paragraph.
    ASSERT_EQ(name.runs.size(), 1u);
    EXPECT_EQ(name.runs[0].text, "");
    EXPECT_EQ(name.runs[0].size, "16");
    EXPECT_EQ(fx::view(blocks[11].element).text(), " NIP: ");
}

TEST(CoordinateListFrame, SpacedFooterHasNoEmptyParagraphs) {
    const project_fixture::SeededDatabase db;
    const dc::ustaw_date_dokumentu date(Value("01.01.2026"));
    const Value project = full_project();
    // The const covers only the handle: the frame functions below still add content to the
    // document through it.
    const dc::docx::Document doc = dc::nowy_dokument_wykazu();
    dc::rozpocznij_ramke_wykazu(doc, dc::RecordRef(project), "Tytuł");
    // The frame is closed straight after it is opened, with no table between. The opening call
    // gives the header and title, and this one appends the date and signature lines after them, so
    // the order of the calls is the order on the page.
    dc::zakoncz_ramke_wykazu(doc, dc::RecordRef(project), dc::UkladStopkiWykazu::odstepy);
    const dc::docx::Document saved = dc::docx::Document::open(doc.save());
    const std::vector<fx::Block> blocks = fx::blocks(saved);
    // Two blocks from the opening and five footer lines. The footer therefore starts at block 2,
    // which is the offset used in the loop.
    ASSERT_EQ(blocks.size(), 7u);
    struct Expected {
        std::string text;
        // Without a value the paragraph must have no spacing before it set at all, which is not
        // the same as "0".
        std::optional<std::string> before;
        bool keep;
    };
    // The date and the first line of each signature pair get 120 (6 pt) above them. The first line
    // of a pair is also kept with the next, so a page break cannot part the heading from the
    // manager or the contractor's name from the address.
    const std::vector<Expected> lines = {
        {"dn. 01.01.2026 r.", "120", false},
        {"GEODETA UPRAWNIONY", "120", true},
        {"Jan Kowalski Nr upr.: 12345", std::nullopt, false},
        {"Geo Sp. z o.o.", "120", true},
        {"ul. Polna 1, Łódź NIP: 1234567890", std::nullopt, false},
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const fx::ParagraphView line = fx::view(blocks[i + 2].element);
        EXPECT_EQ(line.text(), lines[i].text);
        EXPECT_EQ(line.space_before, lines[i].before) << lines[i].text;
        EXPECT_EQ(line.space_after, "0") << lines[i].text;
        EXPECT_EQ(line.keep_with_next, lines[i].keep) << lines[i].text;
        EXPECT_EQ(line.alignment, std::nullopt) << lines[i].text;
        ASSERT_EQ(line.runs.size(), 1u);
        EXPECT_EQ(line.runs[0].size, "16");
        EXPECT_FALSE(line.runs[0].bold);
    }
}

TEST(CoordinateListFrame, BaseDocumentHasTheTableGridStyleAndOneSection) {
    const project_fixture::SeededDatabase db;
    // The style is looked up in the template package by its display name, "Table Grid", while the
    // table further down refers to it by its id, "TableGrid". Both have to be there for the
    // borders to apply.
    const kal::zip::Archive package = kal::zip::Archive::from_bytes(
        kal::fs::read_file_bytes(dc::SZABLONY_DIR() / dc::SZABLON_WYKAZU_WSPOLRZEDNYCH));
    EXPECT_NE(package.read("word/styles.xml").find(R"(<w:name w:val="Table Grid"/>)"),
              std::string::npos);
    const dc::docx::Document doc = dc::nowy_dokument_wykazu();
    // The base document has no content of its own but does have its section, so the first block
    // added becomes block 0.
    EXPECT_TRUE(fx::blocks(doc).empty());
    EXPECT_EQ(doc.sections().size(), 1u);
    const dc::docx::Table table = dc::dodaj_tabele_wykazu(doc, {"A", "B", "C"});
    EXPECT_EQ(fx::w_attr(table.properties(), "tblStyle", "val"), "TableGrid");
    // Three columns share the text width 11909 - 2 * 1134 = 9641 equally.
    const std::vector<kal::xml::Element> columns = table.grid_columns();
    ASSERT_EQ(columns.size(), 3u);
    for (const kal::xml::Element& column : columns) {
        // 9641 / 3 is 3213.67, and the fraction is dropped. The three columns add up to 9639, two
        // units less than the text width.
        EXPECT_EQ(column.get(dc::docx::qn("w:w")), "3213");
    }
    // A row must have as many cells as the table has columns; two values for three columns are
    // refused.
    EXPECT_THROW(dc::dodaj_wiersz_wykazu(table, {"1", "2"}), kal::ValueError);
}

TEST(CoordinateListFrame, MissingProjectFailsBeforeAnyDocument) {
    const project_fixture::SeededDatabase db;
    try {
        (void)dc::generuj_wykaz_wspolrzednych_szczegolow(Value(999), one_point());
        // FAIL records the failure and returns without throwing, so the handler below cannot
        // mistake it for the expected error. An exception of another type is not caught here and
        // fails the test as well.
        FAIL() << "no error";
    } catch (const kal::ValueError& error) {
        EXPECT_STREQ(error.what(), "Nie znaleziono projektu o ID 999");
    }
}

} // namespace
