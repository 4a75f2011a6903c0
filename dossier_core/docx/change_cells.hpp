#pragma once

// The cells of the change-list tables: the text of a parcel's number and
// identifier, the vertical-merge plan of the written rows, the filling of
// one cell, the table's indent and an emptied copy of a row.  New elements
// go to their places in the order the WordprocessingML schema gives; one
// already there is reused or replaced, never doubled.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "common/value/value.hpp"
#include "common/xml/element.hpp"
#include "dossier_core/docx/docx.hpp"

namespace kal::dossier_core::detail {

/// (row index, cell index) to "restart" or "continue".  A pair the plan does
/// not hold is not merged.
using MapaScalania = std::map<std::pair<std::int64_t, std::int64_t>, std::string>;

/// `wzde_tekst_numer_i_id`: the number and the identifier (each a text, a
/// number or null; an empty one, zero included, counts as none), each
/// stripped of white space, joined by one line feed; the one present alone;
/// the empty text when neither is.
std::string wzde_tekst_numer_i_id(const Value& numer, const Value& identyfikator);

/// `wzde_mapa_scalania_pionowego`: `zakresy` is a list of ranges
/// [start row, row count, [cell indices...]].  A range of fewer than two rows
/// merges nothing; otherwise each of its cells is "restart" in the start row
/// and "continue" in the following count-1 rows.  A later range overwrites
/// an earlier one's states.  ValueError when a range has not exactly three
/// members (the plan built so far is dropped).
MapaScalania wzde_mapa_scalania_pionowego(const Value& zakresy);

/// `wzde_wypelnij_komorke_xml`: fills the cell `tc` with `text_value` (its
/// text form; an empty value gives the empty text).  The cell keeps its
/// w:tcPr (created first when missing), which gets the merge state
/// (`merge_state` "restart": w:vMerge w:val "restart"; any other non-empty
/// state: w:vMerge without value; empty: no w:vMerge) and w:vAlign "center".
/// The first paragraph (appended when missing) keeps its w:pPr (created
/// first when missing) with w:jc "center" (`center`) or "left", loses every
/// other child and gets one run without properties: the lines of the text
/// as w:t, a w:br between two.  Further paragraphs stay as they are.
void wzde_wypelnij_komorke_xml(const xml::Element& tc, const Value& text_value,
                               const std::optional<std::string>& merge_state = std::nullopt,
                               bool center = true);

/// The table's indent w:tblInd (w:w `twips`, w:type "dxa") in its w:tblPr,
/// replacing one already there.  A table without w:tblPr is left alone.
void ustaw_wciecie_tabeli(const xml::Element& tbl, std::int64_t twips);

/// `insert_row_before`: a deep copy of the row at `row_index` whose t
/// elements (of any namespace) are emptied, inserted right before that row;
/// returns the copy's w:tr.  IndexError (the document unchanged) for an index
/// outside the rows.
xml::Element insert_row_before(const docx::Table& table, std::int64_t row_index);

} // namespace kal::dossier_core::detail
