#pragma once

// One data row of the boundary-point change list, as the document step
// writes it.  Shared among dossier_core's own sources and its tests.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/value/value.hpp"
#include "common/xml/element.hpp"
#include "dossier_core/docx.hpp"

namespace kal::dossier_core::detail {

/// The changeable attribute of the new state shown in a column (11 to 17),
/// or null for another column.
const char* wzde_points_column_attribute(std::size_t column);

/// Appends row number `lp` to the points table and writes it: laid out as a
/// data row, its 18 cell texts, 8 pt runs and the red ones.  `bazowy` and
/// `nowy` are the points (null when absent; a row has a point when it is a
/// non-empty record); a row without a base point counts as a new-point row
/// whatever `is_new` says.  Prints the row's console line.  IndexError from
/// the layout for a grid of fewer than 18 columns.
docx::Row append_wzde_point_row(const docx::Table& tabela, std::int64_t lp, const Value& bazowy, const Value& nowy,
                                bool is_new, bool modified, const std::vector<std::string>& zmienione_atrybuty);

/// Appends the data rows of one points table as append_wzde_point_row()
/// does, one after another: every row starts as a copy of one blank row
/// laid out as a data row, with an empty 8 pt run in each of its 18 cells.
/// For a grid of the 18 columns the blank is made once per thread; for
/// another grid the first row is laid out in the table and kept as the
/// blank (IndexError for fewer columns).  The grid must not change between
/// two rows.
class WzdePointRowWriter {
public:
    explicit WzdePointRowWriter(docx::Table tabela);
    docx::Row append(std::int64_t lp, const Value& bazowy, const Value& nowy, bool is_new, bool modified,
                     const std::vector<std::string>& zmienione_atrybuty);

private:
    docx::Row first_row();

    docx::Table m_table;
    std::optional<xml::Element> m_blank;
};

} // namespace kal::dossier_core::detail
