// The page and table layout of the boundary-point change list.

#include "dossier_core/preparation/points_layout.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "common/core/errors.hpp"
#include "common/xml/xml.hpp"

namespace kal::dossier_core::detail {

namespace {

// Converts fixed millimetre widths into twips and writes them into a WordprocessingML table twice:
// on the grid columns and on each cell. The document-level function turns the pages, brings the
// grid to 18 columns and then sizes the rows present at that moment. Rows added later need their
// own call to the data-row function, which reuses the same width pass and adds no-wrap. Nothing is
// kept between calls.
constexpr long kA4LongSideMm = 297;
constexpr long kA4ShortSideMm = 210;

std::array<long, 18> column_twips() {
    std::array<long, 18> out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = mm_to_twips(WZDE_POINTS_COLUMN_WIDTHS_MM[i]);
    }
    return out;
}

} // namespace

long mm_to_twips(long mm) {
    // 36000 EMU to the millimetre, 635 EMU to the twip: mm * 7200 / 127,
    // rounded; 127 is odd, so a whole millimetre is never a tie.
    const long scaled = mm * 7200;
    // Adding 63, half of 127 rounded down, makes the truncating division round to nearest: 297 mm
    // gives 2138463 / 127 = 16838. Negative values are negated first because integer division
    // truncates toward zero.
    return scaled >= 0 ? (scaled + 63) / 127 : -((-scaled + 63) / 127);
}

void set_table_cell_width(const xml::Element& tc, double width_twips) {
    // Checked before the cell is touched, so a rejected width leaves it unchanged; converting NaN
    // or infinity to an integer would be undefined.
    if (!std::isfinite(width_twips)) {
        throw ValueError("Szerokość komórki tabeli nie jest liczbą skończoną");
    }
    const xml::Element tc_pr = docx::Cell(tc).properties();
    const xml::Element tc_w = docx::get_or_add_child(tc_pr, "tcW", docx::tc_pr_predecessors("tcW"));
    // "dxa" makes w:w count in twips; a type left from before, such as a percentage, would give
    // the number another meaning.
    tc_w.set(docx::qn("w:type"), "dxa");
    tc_w.set(docx::qn("w:w"), std::to_string(static_cast<long long>(std::trunc(width_twips))));
}

void configure_wzde_points_row_widths(const docx::Row& row) {
    const std::array<long, 18> twips = column_twips();
    std::size_t column = 0;
    for (const docx::Cell& cell : row.cells_in_order()) {
        static_cast<void>(cell.properties());
        const long span = cell.grid_span();
        long width = 0;
        for (long i = 0; i < span; ++i) {
            const std::size_t grid_column = column + static_cast<std::size_t>(i);
            if (grid_column < twips.size()) {
                // Sums the already rounded columns so that a merged cell matches the grid: three 9
                // mm columns give 3 * 510 = 1530, while 27 mm converted at once would give 1531.
                width += twips[grid_column];
            }
        }
        set_table_cell_width(cell.element(), static_cast<double>(width));
        column += span > 0 ? static_cast<std::size_t>(span) : 0;
    }
}

void configure_wzde_points_data_row(const docx::Row& row) {
    configure_wzde_points_row_widths(row);
    // The row's grid positions once, not once per column.
    const std::vector<docx::Cell> cells = row.grid_cells();
    for (const int column : WZDE_POINTS_NOWRAP_COLUMNS) {
        const auto at = static_cast<std::size_t>(column);
        const xml::Element tc_pr = (at < cells.size() ? cells[at] : row.cell_at(at)).properties();
        static_cast<void>(
            docx::get_or_add_child(tc_pr, "noWrap", docx::tc_pr_predecessors("noWrap")));
    }
}

void configure_wzde_points_document(const docx::Document& doc, const docx::Table& table) {
    const long page_width = mm_to_twips(kA4LongSideMm);
    const long page_height = mm_to_twips(kA4ShortSideMm);
    for (const docx::Section& section : doc.sections()) {
        // Orientation and page size are separate settings, so the long side must also be written
        // as the width.
        section.set_orientation(docx::Orientation::landscape);
        section.set_page_width(page_width);
        section.set_page_height(page_height);
    }
    table.set_autofit(false);

    const std::array<long, 18> twips = column_twips();
    const xml::Element grid = table.grid();
    std::vector<xml::Element> columns = table.grid_columns();
    while (columns.size() < twips.size()) {
        // A new column goes right after the last one (first in an empty grid).
        const std::size_t index =
            columns.empty() ? 0 : columns.back().index_in_parent().value_or(0) + 1;
        columns.push_back(xml::insert(grid, index, xml::make_child(grid, docx::qn("w:gridCol"))));
    }
    // Removal detaches the elements but does not shrink the vector, so the indexes stay valid.
    for (std::size_t i = twips.size(); i < columns.size(); ++i) {
        xml::remove(columns[i]);
    }
    for (std::size_t i = 0; i < twips.size(); ++i) {
        columns[i].set(docx::qn("w:w"), std::to_string(twips[i]));
    }
    for (const docx::Row& row : table.rows()) {
        configure_wzde_points_row_widths(row);
    }
}

} // namespace kal::dossier_core::detail
