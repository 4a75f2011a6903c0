// The report template the build packs: what the generator relies on being in
// it (the placeholders of the values it fills, the braced lines the cell
// rules fill, the description row, the other-persons row and the anchor of
// the boundary-point sentence), and no fixed line that a survey may belie.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/sys/fs.hpp"
#include "common/text/text.hpp"
#include "common/value/value.hpp"
#include "dossier_core/docx/docx.hpp"
#include "dossier_core/technical_report/technical_report.hpp"

namespace {

using kal::Value;
namespace dc = kal::dossier_core;
namespace docx = kal::dossier_core::docx;
namespace report = kal::dossier_core::detail;

bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(ShippedReportTemplate, HoldsEveryPlaceholderTheAlternativeLinesAndTheRowsTheReportFills) {
    const std::filesystem::path path =
        std::filesystem::path(KAL_SZABLONY_DIR) / dc::SZABLON_SPRAWOZDANIA;
    const docx::Document doc = docx::Document::open(kal::fs::read_file_bytes(path), path.string());

    std::string body;
    for (const docx::Paragraph& paragraph : doc.paragraphs()) {
        body += paragraph.text() + "\n";
    }
    std::string cells;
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
                empty_cell = empty_cell || kal::text::py_strip(cell.text()).empty();
                for (const docx::Paragraph& paragraph : cell.paragraphs()) {
                    cell_paragraphs.push_back(paragraph.text());
                }
            }
            cells += row_text + "\n";
            description_row =
                description_row ||
                (holds(row_text, "Opis przebiegu i wyniki wykonanych prac geodezyjnych") &&
                 grid.size() >= 4);
            persons_row =
                persons_row ||
                (holds(kal::text::lower(row_text), "imiona i nazwiska innych osób") && empty_cell);
        }
    }

    // Every braced text of the template is a placeholder of the map or one
    // of the two braced lines the cell rules fill (the control sentence and
    // the file names); nothing else waits for a value.
    const Value zmienne = report::zmienne_sprawozdania(Value::map(), "", "", "", "");
    ASSERT_EQ(zmienne.keys().size(), 24U);
    std::string rest = body + cells;
    for (const std::string& key : zmienne.keys()) {
        rest = kal::text::replace_all(rest, key, "");
    }
    const std::vector<std::string> filled_lines = {
        "{Pomiar kontrolny wykonano na punkcie osnowy nr ........ o znanych współrzędnych.}",
        std::string(report::NAZWY_PLIKOW_BAZY)};
    for (const std::string& line : filled_lines) {
        EXPECT_TRUE(holds(rest, line)) << line;
        rest = kal::text::replace_all(rest, line, "");
    }
    EXPECT_FALSE(holds(rest, "{")) << rest;
    EXPECT_FALSE(holds(rest, "}")) << rest;

    // Each value the report fills stands in the template in one of its
    // spellings: the project's fields, the parcels, the dates, the precinct.
    const std::vector<std::vector<std::string>> wanted = {
        {"{{ id_zgloszenia }}", "{{id_zgloszenia}}"},
        {"{{ kierownik }}", "{{kierownik}}"},
        {"{{ nr_uprawnien }}", "{{nr_uprawnien}}"},
        {"{{ ksiega_robot }}", "{{ksiega_robot}}"},
        {"{{ dzialki_przedmiotowe_str }}", "{{dzialki_przedmiotowe_str}}"},
        {"{{ wykonawca_nazwa }}", "{{wykonawca_nazwa}}"},
        {"{{ wykonawca_adres }}", "{{wykonawca_adres}}"},
        {"{{ wykonawca_nip }}", "{{wykonawca_nip}}"},
        {"{data_dzisiejsza}", "{Data_dzisiejsza}"},
        {"{Cel pracy}"},
        {"{Cel_Pracy2}"},
        {"{obreb}"},
        {"{Data_Zgloszenia}", "{Data_Zgloszenia }"}};
    for (const std::vector<std::string>& spellings : wanted) {
        bool found = false;
        for (const std::string& key : spellings) {
            found = found || holds(body + cells, key);
        }
        EXPECT_TRUE(found) << spellings.front();
    }

    // The fixed lines state nothing a survey may not have: no document made
    // (the change lists and the comparison map are told by the description
    // of works), no alternative left for the surveyor to strike out.
    for (const std::string& text : cell_paragraphs) {
        EXPECT_FALSE(holds(text, "Mapa porównania")) << text;
        EXPECT_FALSE(holds(text, "Sporządzono wykaz")) << text;
        EXPECT_FALSE(holds(text, "LUB")) << text;
    }
    EXPECT_TRUE(description_row);
    EXPECT_TRUE(persons_row);
    EXPECT_TRUE(holds(body + cells, "przydatność do dalszego wykorzystania"));
}

} // namespace
