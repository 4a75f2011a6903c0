// Placeholder replacement over the Word document model.

#include "dossier_core/docx/document_fill.hpp"

#include <string>
#include <vector>

#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "common/xml/xml.hpp"

namespace kal::dossier_core {

namespace {

/// What a rewritten run keeps besides its new text.
bool kept_in_rewritten_run(const xml::Element& child) {
    return child.is(docx::W_NS, "rPr") || child.is(docx::W_NS, "drawing") ||
           child.is(docx::W_NS, "pict");
}

// Non-element nodes such as comments go as well. The surviving w:rPr stays ahead of the text
// appended later, so the new text takes that run's formatting.
void empty_run_keeping_pictures(const docx::Run& run) {
    for (const xml::Element& child : run.element().children()) {
        if (!child.is_element() || !kept_in_rewritten_run(child)) {
            xml::remove(child);
        }
    }
}

// A null value has to be caught here, because py_str follows Python's str(), where None reads
// "None".
std::string value_text(const Value& value) {
    return value.is_none() ? std::string() : py::py_str(value);
}

} // namespace

namespace detail {

void zastap_w_paragrafie(const docx::Paragraph& paragraph, const Value& zmienne) {
    const std::vector<docx::Run> runs = paragraph.runs();
    std::string old_text;
    for (const docx::Run& run : runs) {
        old_text += run.text();
    }
    if (old_text.empty()) {
        return; // no placeholder to replace
    }
    std::string new_text = old_text;
    for (const auto& [key, value] : zmienne.as_map()) {
        // find() reports an empty key at position 0 of any text, so such a key is skipped before
        // the search.
        if (!key.empty() && new_text.find(key) != std::string::npos) {
            new_text = text::replace_all(new_text, key, value_text(value));
        }
    }
    if (new_text == old_text) {
        return;
    }
    // The new text is complete before the runs are emptied. All of it then lands in the first run:
    // with "Dear " plain and a key in a bold second run, the replaced value comes out plain.
    for (const docx::Run& run : runs) {
        empty_run_keeping_pictures(run);
    }
    if (runs.empty()) {
        paragraph.add_run(new_text);
        return;
    }
    docx::append_run_text(runs.front().element(), new_text);
}

} // namespace detail

void zastap_zmienne_w_docx(const docx::Document& doc, const Value& zmienne) {
    for (const docx::Paragraph& paragraph : doc.paragraphs()) {
        detail::zastap_w_paragrafie(paragraph, zmienne);
    }
    for (const docx::Table& table : doc.tables()) {
        for (const docx::Row& row : table.rows()) {
            // A cell standing at several grid positions comes up again; a later visit rewrites it
            // only if its text still holds a key.
            for (const docx::Cell& cell : row.grid_cells()) {
                for (const docx::Paragraph& paragraph : cell.paragraphs()) {
                    detail::zastap_w_paragrafie(paragraph, zmienne);
                }
            }
        }
    }
}

} // namespace kal::dossier_core
