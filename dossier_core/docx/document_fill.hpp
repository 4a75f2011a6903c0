#pragma once

// Placeholder replacement in Word documents: the keys of a placeholder map
// replaced by their values in the body paragraphs and in the cells of the
// body's tables.

#include "common/value/value.hpp"
#include "dossier_core/docx/docx.hpp"

namespace kal::dossier_core {

/// `zastap_zmienne_w_docx`: replaces the keys of `zmienne` (an ordered,
/// text-keyed Value map: the project's placeholder map or one of the same
/// kind) in `doc`, in place.  Visited: every body paragraph, then every
/// paragraph of every cell of every body table, row by row and cell by
/// cell as the row gives them by grid position (a spanned cell once per
/// column it covers, a vertically merged cell in each row it covers, in the
/// cell where its merge starts).  Tables nested in cells, headers, footers,
/// text boxes and content controls are not visited.
void zastap_zmienne_w_docx(const docx::Document& doc, const Value& zmienne);

namespace detail {

/// `zastap_w_paragrafie`: one paragraph.  Its runs' texts are joined (so a
/// key split over several runs is found whole); each key, in map order,
/// has every occurrence replaced by its value's text (a null value by the
/// empty text), later keys also inside values already put in.  When the
/// text changed, every run is emptied but keeps its properties and its
/// pictures (w:drawing, w:pict), and the first run takes the whole new text
/// after its pictures; a paragraph without runs gets one new run.  A
/// paragraph whose text does not change is left as it is.
void zastap_w_paragrafie(const docx::Paragraph& paragraph, const Value& zmienne);

} // namespace detail

} // namespace kal::dossier_core
