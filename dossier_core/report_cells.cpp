// The text the technical report puts into its document: 8 pt runs, text
// cleared of what XML cannot hold, the row texts of its tables, and the
// names of the other persons taking part.

#include <cstddef>
#include <string>
#include <string_view>

#include "common/text/text.hpp"
#include "common/text/utf8.hpp"
#include "common/value/py.hpp"
#include "dossier_core/report_passages.hpp"

namespace kal::dossier_core::detail {

namespace {

constexpr std::string_view WIERSZ_INNYCH_OSOB = "imiona i nazwiska innych osób";

} // namespace

std::string tekst_dozwolony_w_xml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t cp = utf8::next(text, pos);
        const bool invalid_byte = cp == utf8::kReplacement && pos - start == 1;
        const bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                             (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
        if (allowed && !invalid_byte) {
            out.append(text.substr(start, pos - start));
        }
    }
    return out;
}

docx::Run add_text_8pt(const docx::Paragraph& paragraph, std::string_view text) {
    const docx::Run run = paragraph.add_run("");
    const xml::Element r_pr = xml::make_child(run.element(), docx::qn("w:rPr"));
    xml::make_child(r_pr, docx::qn("w:sz")).set(docx::qn("w:val"), "16");
    docx::append_run_text(run.element(), tekst_dozwolony_w_xml(text));
    return run;
}

/// The cells' texts of a row, one per grid position, joined by blanks.
std::string tekst_wiersza_tabeli(const docx::Row& row) {
    std::string out;
    bool first = true;
    for (const docx::Cell& cell : row.grid_cells()) {
        out += (first ? "" : " ") + cell.text();
        first = false;
    }
    return out;
}

void wpisz_inne_osoby(const docx::Document& doc, const Value& inne_osoby) {
    if (!py::truthy(inne_osoby)) {
        return;
    }
    const std::string osoby = tekst_dozwolony_w_xml(inne_osoby.is_str() ? inne_osoby.as_str() : py::py_str(inne_osoby));
    for (const docx::Table& table : doc.tables()) {
        for (const docx::Row& row : table.rows()) {
            if (text::lower(tekst_wiersza_tabeli(row)).find(WIERSZ_INNYCH_OSOB) == std::string::npos) {
                continue;
            }
            for (const docx::Cell& cell : row.grid_cells()) {
                if (text::py_strip(cell.text()).empty()) {
                    cell.set_text(osoby);
                    break;
                }
            }
        }
    }
}

} // namespace kal::dossier_core::detail
