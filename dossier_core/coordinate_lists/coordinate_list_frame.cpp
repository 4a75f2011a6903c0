// The frame of the coordinate lists: the blank base document, its page, the
// header and title paragraphs, the paragraphs and tables of a body, and the
// date line with the signature block.

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "common/core/errors.hpp"
#include "common/sys/fs.hpp"
#include "common/value/py.hpp"
#include "common/xml/xml.hpp"
#include "dossier_core/coordinate_lists/coordinate_lists.hpp"
#include "dossier_core/preparation/records.hpp"
#include "dossier_core/preparation/state.hpp"
#include "dossier_core/technical_report/technical_report.hpp"

namespace kal::dossier_core {

namespace {

/// The text width of the frame's page: the page width less both margins.
constexpr long kTextWidthTwips = WYKAZ_PAGE_WIDTH_TWIPS - 2 * WYKAZ_MARGIN_TWIPS;

/// A field of the project row as the frame prints it: the empty text when
/// it is null or empty, else its text form unchanged.
std::string project_text(const RecordRef& projekt, std::string_view name) {
    return py::text_or_empty(projekt.get_or(name));
}

/// A new element w:`local` appended at the end of the body, before the
/// body's own section properties.
xml::Element append_block(const docx::Document& doc, std::string_view local) {
    const xml::Element body = doc.body();
    const xml::Element created = xml::make_child(body, docx::qn("w:" + std::string(local)));
    if (const std::optional<xml::Element> section = docx::w_child(body, "sectPr")) {
        return xml::insert_before(*section, created);
    }
    return created;
}

/// Run properties of the frame, in their schema order (b, color, sz).
struct RunStyle {
    bool bold = false;
    const char* color = nullptr;
    int size_half_points = 0;
};

/// The text as the document holds it: a character that no docx may hold is
/// dropped and told, naming `where` (the record and field it came from).
std::string document_text(std::string_view text, const std::string& where) {
    return tekst_do_dokumentu(text, where);
}

docx::Run add_styled_run(const docx::Paragraph& paragraph, std::string_view raw,
                         const RunStyle& style, const std::string& where) {
    const std::string text = document_text(raw, where);
    const docx::Run run(xml::make_child(paragraph.element(), docx::qn("w:r")));
    if (style.bold || style.color != nullptr || style.size_half_points > 0) {
        const xml::Element properties = xml::make_child(run.element(), docx::qn("w:rPr"));
        if (style.bold) {
            xml::make_child(properties, docx::qn("w:b"));
        }
        if (style.color != nullptr) {
            xml::make_child(properties, docx::qn("w:color")).set(docx::qn("w:val"), style.color);
        }
        if (style.size_half_points > 0) {
            xml::make_child(properties, docx::qn("w:sz"))
                .set(docx::qn("w:val"), std::to_string(style.size_half_points));
        }
    }
    docx::append_run_text(run.element(), text);
    return run;
}

/// Paragraph properties of the frame, in their schema order.
struct ParagraphStyle {
    bool keep_with_next = false;
    std::optional<long> space_before;
    std::optional<long> space_after;
    const char* alignment = nullptr;
};

docx::Paragraph add_styled_paragraph(const docx::Document& doc, const ParagraphStyle& style) {
    const docx::Paragraph paragraph(append_block(doc, "p"));
    if (!style.keep_with_next && !style.space_before && !style.space_after &&
        style.alignment == nullptr) {
        return paragraph;
    }
    const xml::Element properties = xml::make_child(paragraph.element(), docx::qn("w:pPr"));
    if (style.keep_with_next) {
        xml::make_child(properties, docx::qn("w:keepNext"));
    }
    if (style.space_before || style.space_after) {
        const xml::Element spacing = xml::make_child(properties, docx::qn("w:spacing"));
        if (style.space_before) {
            spacing.set(docx::qn("w:before"), std::to_string(*style.space_before));
        }
        if (style.space_after) {
            spacing.set(docx::qn("w:after"), std::to_string(*style.space_after));
        }
    }
    if (style.alignment != nullptr) {
        xml::make_child(properties, docx::qn("w:jc")).set(docx::qn("w:val"), style.alignment);
    }
    return paragraph;
}

/// One cell of a table row: its width and one paragraph of one run.
void add_cell(const xml::Element& row, long width, std::string_view text, bool bold,
              const std::string& where) {
    const xml::Element cell = xml::make_child(row, docx::qn("w:tc"));
    const xml::Element properties = xml::make_child(cell, docx::qn("w:tcPr"));
    const xml::Element cell_width = xml::make_child(properties, docx::qn("w:tcW"));
    cell_width.set(docx::qn("w:w"), std::to_string(width));
    cell_width.set(docx::qn("w:type"), "dxa");
    const docx::Paragraph paragraph(xml::make_child(cell, docx::qn("w:p")));
    add_styled_run(paragraph, text, RunStyle{bold, nullptr, 0}, where);
}

} // namespace

docx::Document nowy_dokument_wykazu() {
    const std::filesystem::path path = SZABLONY_DIR() / SZABLON_WYKAZU_WSPOLRZEDNYCH;
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        throw FileNotFoundError("Brak szablonu: " + path.string());
    }
    return docx::Document::open(kal::fs::read_file_bytes(path), path.string());
}

void rozpocznij_ramke_wykazu(const docx::Document& doc, const RecordRef& projekt,
                             std::string_view tytul) {
    const std::vector<docx::Section> sections = doc.sections();
    if (sections.empty()) {
        throw ValueError("Dokument bazowy wykazu nie ma sekcji");
    }
    const docx::Section& section = sections.front();
    section.set_page_width(WYKAZ_PAGE_WIDTH_TWIPS);
    section.set_page_height(WYKAZ_PAGE_HEIGHT_TWIPS);
    const xml::Element margins =
        docx::get_or_add_child(section.element(), "pgMar", docx::sect_pr_predecessors("pgMar"));
    for (const char* side : {"w:top", "w:right", "w:bottom", "w:left"}) {
        margins.set(docx::qn(side), std::to_string(WYKAZ_MARGIN_TWIPS));
    }

    const docx::Paragraph header =
        add_styled_paragraph(doc, ParagraphStyle{false, {}, {}, "right"});
    add_styled_run(header, project_text(projekt, "numer_zgloszenia"),
                   RunStyle{true, WYKAZ_HEADER_COLOR, 0},
                   opis_kolumny(projekt, "numer_zgloszenia"));
    const docx::Paragraph title =
        add_styled_paragraph(doc, ParagraphStyle{false, {}, {}, "center"});
    add_styled_run(title, tytul, RunStyle{true, nullptr, 0}, "tytuł wykazu");
}

void zakoncz_ramke_wykazu(const docx::Document& doc, const RecordRef& projekt,
                          UkladStopkiWykazu uklad) {
    const bool spaced = uklad == UkladStopkiWykazu::odstepy;
    // Space before 6 pt and after 0 pt where the spaced block opens a group;
    // after 0 pt alone on the line that closes it.
    const ParagraphStyle opens{false, spaced ? std::optional<long>(120) : std::nullopt,
                               spaced ? std::optional<long>(0) : std::nullopt, nullptr};
    const ParagraphStyle opens_kept{spaced, opens.space_before, opens.space_after, nullptr};
    const ParagraphStyle closes{false, std::nullopt, spaced ? std::optional<long>(0) : std::nullopt,
                                nullptr};
    const RunStyle footer_run{false, nullptr, WYKAZ_FOOTER_SIZE_HALF_POINTS};
    // Each footer line names the project fields it prints.
    auto line = [&](const ParagraphStyle& style, const std::string& text,
                    const std::string& fields) {
        add_styled_run(add_styled_paragraph(doc, style), text, footer_run, fields);
    };
    auto gap = [&]() {
        if (!spaced) {
            dodaj_pusty_akapit_wykazu(doc);
        }
    };

    gap();
    line(opens, "dn. " + data_dokumentu() + " r.", "data dokumentu");
    gap();
    line(opens_kept, "GEODETA UPRAWNIONY", "stopka wykazu");
    line(closes,
         project_text(projekt, "zgl_kierownik") +
             " Nr upr.: " + project_text(projekt, "kierownik_nr_upr"),
         opis_kolumny(projekt, "zgl_kierownik") + " lub kierownik_nr_upr");
    gap();
    line(opens_kept, project_text(projekt, "zgl_wykonawca_nazwa"),
         opis_kolumny(projekt, "zgl_wykonawca_nazwa"));
    line(closes,
         project_text(projekt, "zgl_wykonawca_adres") +
             " NIP: " + project_text(projekt, "zgl_wykonawca_id"),
         opis_kolumny(projekt, "zgl_wykonawca_adres") + " lub zgl_wykonawca_id");
}

docx::Paragraph dodaj_pusty_akapit_wykazu(const docx::Document& doc) {
    return docx::Paragraph(append_block(doc, "p"));
}

docx::Paragraph dodaj_akapit_wykazu(const docx::Document& doc, std::string_view tekst,
                                    bool pogrubiony) {
    const docx::Paragraph paragraph = dodaj_pusty_akapit_wykazu(doc);
    add_styled_run(paragraph, tekst, RunStyle{pogrubiony, nullptr, 0}, "akapit wykazu");
    return paragraph;
}

docx::Table dodaj_tabele_wykazu(const docx::Document& doc,
                                const std::vector<std::string>& naglowki) {
    if (naglowki.empty()) {
        throw ValueError("Tabela wykazu musi mieć co najmniej jedną kolumnę");
    }
    const docx::Table table(append_block(doc, "tbl"));
    const xml::Element properties = xml::make_child(table.element(), docx::qn("w:tblPr"));
    xml::make_child(properties, docx::qn("w:tblStyle")).set(docx::qn("w:val"), "TableGrid");
    const xml::Element table_width = xml::make_child(properties, docx::qn("w:tblW"));
    table_width.set(docx::qn("w:w"), "0");
    table_width.set(docx::qn("w:type"), "auto");
    xml::make_child(properties, docx::qn("w:tblLook")).set(docx::qn("w:val"), "04A0");
    // Columns without widths of their own share the text width equally.
    const long width = kTextWidthTwips / static_cast<long>(naglowki.size());
    const xml::Element grid = xml::make_child(table.element(), docx::qn("w:tblGrid"));
    for (std::size_t i = 0; i < naglowki.size(); ++i) {
        xml::make_child(grid, docx::qn("w:gridCol")).set(docx::qn("w:w"), std::to_string(width));
    }
    const xml::Element row = xml::make_child(table.element(), docx::qn("w:tr"));
    for (const std::string& naglowek : naglowki) {
        add_cell(row, width, naglowek, true, "nagłówek tabeli wykazu");
    }
    return table;
}

void dodaj_wiersz_wykazu(const docx::Table& tabela, const std::vector<std::string>& komorki) {
    const std::vector<xml::Element> columns = tabela.grid_columns();
    if (columns.size() != komorki.size()) {
        throw ValueError("Wiersz wykazu ma " + std::to_string(komorki.size()) +
                         " komórek, a tabela " + std::to_string(columns.size()) + " kolumn");
    }
    const long width = kTextWidthTwips / static_cast<long>(columns.size());
    // A dropped character names the row by its first cell (the point
    // number) and the column by its header.
    std::vector<docx::Row> rows = tabela.rows();
    std::vector<docx::Cell> headers;
    if (!rows.empty()) {
        headers = rows.front().cells_in_order();
    }
    const std::string number = detail::bez_znakow_niedozwolonych(komorki.front());
    const std::string record =
        number.empty() ? "wiersz " + std::to_string(rows.size()) : "punkt " + number;
    const xml::Element row = xml::make_child(tabela.element(), docx::qn("w:tr"));
    for (std::size_t i = 0; i < komorki.size(); ++i) {
        const std::string column = i < headers.size() ? headers[i].text() : std::to_string(i + 1);
        add_cell(row, width, komorki[i], false, record + ", kolumna " + column);
    }
}

} // namespace kal::dossier_core
