// The cells of the change-list tables in WordprocessingML.

#include "dossier_core/docx/change_cells.hpp"

#include <vector>

#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "common/xml/xml.hpp"

namespace kal::dossier_core::detail {

namespace {

// Builds and fills table cells directly on the WordprocessingML tree. A caller's values become
// cell text and a map of vertical merge states, and the cell filler takes both, one cell and one
// state per call. Separate helpers set a table's indent and make blank rows by copying an existing
// one. Apart from the plan, which is plain data, the functions change the caller's tree in place
// and keep no state between calls.
std::string w_attr(std::string_view local) {
    return "{" + std::string(docx::W_NS) + "}" + std::string(local);
}

std::string stripped_text(const Value& value) { return text::py_strip(py::text_or_empty(value)); }

// Booleans pass as 1 or 0; a float or a numeric text is refused rather than converted.
std::int64_t whole_number(const Value& value) {
    if (value.is_int() || value.is_bool()) {
        return value.is_bool() ? (value.as_bool() ? 1 : 0) : value.as_int();
    }
    throw ValueError("Zakres scalania: oczekiwano liczby całkowitej, jest " + py::py_repr(value));
}

} // namespace

std::string wzde_tekst_numer_i_id(const Value& numer, const Value& identyfikator) {
    const std::string number = stripped_text(numer);
    const std::string id = stripped_text(identyfikator);
    // The line feed put here becomes a w:br once the text goes through wzde_wypelnij_komorke_xml,
    // so number and identifier show on two lines of one paragraph.
    if (!number.empty() && !id.empty()) {
        return number + "\n" + id;
    }
    return number.empty() ? id : number;
}

MapaScalania wzde_mapa_scalania_pionowego(const Value& zakresy) {
    MapaScalania plan;
    if (zakresy.is_none()) {
        return plan;
    }
    for (const Value& range : zakresy.elements()) {
        if (!(range.is_list() || range.is_tuple()) || range.elements().size() != 3) {
            throw ValueError("Zakres scalania musi mieć trzy elementy (wiersz początkowy, liczbę "
                             "wierszy, kolumny), "
                             "a jest: " +
                             py::py_repr(range));
        }
        const std::int64_t start = whole_number(range.elements()[0]);
        const std::int64_t count = whole_number(range.elements()[1]);
        // The skip comes before the cell indices are read, so a range of one row, or of zero or
        // fewer, is never checked for what its third member holds.
        if (count <= 1) {
            continue;
        }
        for (const Value& column_value : range.elements()[2].elements()) {
            const std::int64_t column = whole_number(column_value);
            plan[{start, column}] = "restart";
            // For example [2, 3, [0]] gives (2,0) "restart", then (3,0) and (4,0) "continue"; row
            // 5 is outside the range.
            for (std::int64_t row = start + 1; row < start + count; ++row) {
                plan[{row, column}] = "continue";
            }
        }
    }
    return plan;
}

void wzde_wypelnij_komorke_xml(const xml::Element& tc, const Value& text_value,
                               const std::optional<std::string>& merge_state, bool center) {
    // 1-3. Cell properties and the merge state, at its place in w:tcPr.
    const xml::Element tc_pr = docx::Cell(tc).properties();
    for (const xml::Element& merge : docx::w_children(tc_pr, "vMerge")) {
        xml::remove(merge);
    }
    if (merge_state && !merge_state->empty()) {
        const xml::Element merge =
            docx::get_or_add_child(tc_pr, "vMerge", docx::tc_pr_predecessors("vMerge"));
        // A w:vMerge without w:val means "continue" in WordprocessingML, so only the first cell of
        // a merge needs the attribute.
        if (*merge_state == "restart") {
            merge.set(w_attr("val"), "restart");
        }
    }
    // 4. Vertical alignment.
    docx::get_or_add_child(tc_pr, "vAlign", docx::tc_pr_predecessors("vAlign"))
        .set(w_attr("val"), "center");
    // 5-8. The first paragraph, emptied but for its properties.
    std::optional<xml::Element> paragraph = docx::w_child(tc, "p");
    if (!paragraph) {
        paragraph = xml::make_child(tc, w_attr("p"));
    }
    const std::optional<xml::Element> kept = docx::w_child(*paragraph, "pPr");
    for (const xml::Element& child : paragraph->children()) {
        if (!(kept && child == *kept)) {
            xml::remove(child);
        }
    }
    // By now a paragraph without w:pPr has lost all its children, so the new one needs no
    // predecessors to come first, as the schema demands. The run must be added after this.
    const xml::Element p_pr = kept ? *kept : docx::get_or_add_child(*paragraph, "pPr", {});
    // 9. Justification, at its place in w:pPr.
    docx::get_or_add_child(p_pr, "jc", docx::p_pr_predecessors("jc"))
        .set(w_attr("val"), center ? "center" : "left");
    // 10-12. One run, the lines of the text with a break between two.
    const xml::Element run = xml::make_child(*paragraph, w_attr("r"));
    const std::vector<std::string> lines = text::py_split(py::text_or_empty(text_value), "\n");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            xml::make_child(run, w_attr("br"));
        }
        xml::make_child(run, w_attr("t")).set_text(lines[i]);
    }
}

void ustaw_wciecie_tabeli(const xml::Element& tbl, std::int64_t twips) {
    const std::optional<xml::Element> tbl_pr = docx::w_child(tbl, "tblPr");
    if (!tbl_pr) {
        return;
    }
    // Removing the old element instead of reusing it also drops any other attributes it carried.
    for (const xml::Element& indent : docx::w_children(*tbl_pr, "tblInd")) {
        xml::remove(indent);
    }
    const xml::Element indent =
        docx::get_or_add_child(*tbl_pr, "tblInd", docx::tbl_pr_predecessors("tblInd"));
    indent.set(w_attr("w"), std::to_string(twips));
    indent.set(w_attr("type"), "dxa");
}

xml::Element insert_row_before(const docx::Table& table, std::int64_t row_index) {
    const std::vector<docx::Row> rows = table.rows();
    // A negative index is an error here; it does not count from the end as in Python.
    if (row_index < 0 || static_cast<std::size_t>(row_index) >= rows.size()) {
        throw IndexError("Tabela ma " + std::to_string(rows.size()) +
                         " wierszy; brak wiersza o indeksie " + std::to_string(row_index));
    }
    const xml::Element model = rows[static_cast<std::size_t>(row_index)].element();
    const xml::Element copy = xml::deep_copy(model);
    for (const xml::Element& node : copy.iter()) {
        // Only the text goes: runs, formatting and any breaks of the model row stay in the copy.
        if (node.local_name_view() == "t") {
            node.set_text(std::string_view());
        }
    }
    // The copy takes row_index and the model moves to row_index + 1. A second call with the same
    // index therefore copies the blank row, not the model, and puts the new one above it.
    return xml::insert_before(model, copy);
}

} // namespace kal::dossier_core::detail
