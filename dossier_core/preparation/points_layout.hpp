#pragma once

// The layout of the boundary-point change list: A4 landscape sections, the
// 18-column grid of its points table with fixed widths, and no-wrap cells in
// the rows of points.  Shared among dossier_core's own sources.

#include <array>

#include "common/xml/element.hpp"
#include "dossier_core/docx/docx.hpp"

namespace kal::dossier_core::detail {

/// `WZDE_POINTS_COLUMN_WIDTHS_MM`, in grid-column order.
inline constexpr std::array<int, 18> WZDE_POINTS_COLUMN_WIDTHS_MM = {
    7, 25, 13, 15, 20, 20, 9, 9, 9, 27, 13, 15, 20, 20, 9, 9, 9, 27};
/// `WZDE_POINTS_NOWRAP_COLUMNS`: zero-based cell indexes of a data row.
inline constexpr std::array<int, 6> WZDE_POINTS_NOWRAP_COLUMNS = {4, 5, 9, 12, 13, 17};

/// Whole millimetres in twips: mm * 36000 / 635 EMU to the nearest whole
/// number (whole millimetres never fall on a half).
long mm_to_twips(long mm);

/// `set_table_cell_width`: w:tcW of the cell (created at its schema place)
/// gets w:type "dxa" and w:w the width with its fraction cut off; other
/// attributes stay.  ValueError for a width that is not finite.
void set_table_cell_width(const xml::Element& tc, double width_twips);

/// `configure_wzde_points_row_widths`: every cell of the row gets the sum of
/// the widths of the grid columns it spans (columns past the 18th count 0).
/// ValueError for a malformed w:gridSpan.
void configure_wzde_points_row_widths(const docx::Row& row);

/// `configure_wzde_points_data_row`: widths as above, then w:noWrap in the
/// cells of the six no-wrap columns.  IndexError (after the widths are set)
/// for a row with fewer than 18 grid positions.
void configure_wzde_points_data_row(const docx::Row& row);

/// `configure_wzde_points_document`: every section A4 landscape, the table
/// fixed with exactly 18 grid columns of the set widths, and the widths of
/// every row the table has now (without no-wrap).
void configure_wzde_points_document(const docx::Document& doc, const docx::Table& table);

} // namespace kal::dossier_core::detail
