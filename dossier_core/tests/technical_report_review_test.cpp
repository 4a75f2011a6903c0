// The report template the build packs: what the generator relies on being in
// it (every placeholder, the alternative lines of cells, the description
// row, the other-persons row and the anchor of the boundary-point sentence).

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/sys/fs.hpp"
#include "common/text/text.hpp"
#include "common/value/value.hpp"
#include "dossier_core/docx.hpp"
#include "dossier_core/technical_report.hpp"

namespace {

using kal::Value;
namespace dc = kal::dossier_core;
namespace docx = kal::dossier_core::docx;
namespace report = kal::dossier_core::detail;

// Compares bytes, so letter case matters, and an empty part is found in every text.
bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ShippedReportTemplate, HoldsEveryPlaceholderTheAlternativeLinesAndTheRowsTheReportFills) {
    const std::filesystem::path path = std::filesystem::path(KAL_SZABLONY_DIR) /
                                       dc::SZABLON_SPRAWOZDANIA;
    const docx::Document doc = docx::Document::open(kal::fs::read_file_bytes(path), path.string());

    // The newline after each paragraph keeps a match from running across two paragraphs.
    std::string body;
    for (const docx::Paragraph& paragraph : doc.paragraphs()) {
        body += paragraph.text() + "\n";
    }
    std::string cells;
    // Paragraphs of cells are also kept apart, because the check of braced lines needs the brace
    // and the line in the same paragraph; the joined row text could not show that.
    std::vector<std::string> cell_paragraphs;
    bool description_row = false;
    bool persons_row = false;
    for (const docx::Table& table : doc.tables()) {
        for (const docx::Row& row : table.rows()) {
            const std::vector<docx::Cell> grid = row.grid_cells();
            std::string row_text;
            bool empty_cell = false;
            for (const docx::Cell& cell : row.cells_in_order()) {
                row_text += cell.text() + " ";
                // Stays true once one cell of the row is blank; the row of other persons needs
                // such a cell beside its label.
                empty_cell = empty_cell || kal::text::py_strip(cell.text()).empty();
                for (const docx::Paragraph& paragraph : cell.paragraphs()) {
                    cell_paragraphs.push_back(paragraph.text());
                }
            }
            cells += row_text + "\n";
            // Both row flags gather over all tables, so one fitting row anywhere is enough. The
            // width is counted on grid_cells(), while the text comes from cells_in_order().
            description_row = description_row ||
                              (holds(row_text, "Opis przebiegu i wyniki wykonanych prac geodezyjnych") && grid.size() >= 4);
            // The row text is lowered first, so the phrase searched for has to be written in lower
            // case.
            persons_row = persons_row || (holds(kal::text::lower(row_text), "imiona i nazwiska innych osób") && empty_cell);
        }
    }

    // The placeholder names come from the generator itself, called with empty input, so a key
    // added there is looked for in the template too.
    const Value zmienne = report::zmienne_sprawozdania(Value::map(), "", "", "", "");
    // The exact count also keeps the loop below from passing on an empty set of keys.
    ASSERT_EQ(zmienne.keys().size(), 24U);
    std::size_t in_body = 0;
    std::size_t in_cells = 0;
    for (const std::string& key : zmienne.keys()) {
        EXPECT_TRUE(holds(body, key) || holds(cells, key)) << key;
        in_body += holds(body, key) ? 1 : 0;
        in_cells += holds(cells, key) ? 1 : 0;
    }
    // A key may count in both places, but neither the body nor the tables may be left without
    // placeholders.
    EXPECT_GT(in_body, 0U);
    EXPECT_GT(in_cells, 0U);

    // Each cell rule has its braced line to act on.
    const std::vector<std::string> braced = {"Pomiar kontrolny wykonano na punkcie osnowy",
                                             "Pomiar kontrolny wykonano na jednoznacznie", "LUB",
                                             "Sporządzono wykaz zmian danych ewidencyjnych",
                                             std::string(report::NAZWY_PLIKOW_BAZY)};
    for (const std::string& line : braced) {
        bool found = false;
        for (const std::string& text : cell_paragraphs) {
            found = found || (holds(text, "{") && holds(text, line));
        }
        EXPECT_TRUE(found) << line;
    }
    EXPECT_TRUE(description_row);
    EXPECT_TRUE(persons_row);
    // The anchor may stand in the body or in a cell, hence the search in both.
    EXPECT_TRUE(holds(body + cells, "przydatność do dalszego wykorzystania"));
}

} // namespace
