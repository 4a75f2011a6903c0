// The technical report: its placeholders, the alternative lines of the
// template's cells, the other persons and the documents it works with.

#include "dossier_core/technical_report/technical_report.hpp"

#include <cstddef>
#include <map>
#include <string>

#include "common/sys/clock.hpp"
#include "common/text/text.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/document_types.hpp"
#include "dossier_core/preparation/records.hpp"
#include "dossier_core/technical_report/report_checks.hpp"

namespace kal::dossier_core::detail {

namespace {

namespace db = kal::host::database;

/// The placeholders of the report in their order, each with the project
/// field it stands for (nullptr for a value the report works out).
struct PoleZmiennej {
    // Matched literally, blanks and letter case included, so each spelling used in the template
    // needs a row of its own.
    const char* placeholder;
    const char* pole;
};

/// The cell texts each rule looks for.
constexpr std::string_view WARIANT_OSNOWY = "Pomiar kontrolny wykonano na punkcie osnowy";
// ZDANIE_OGOLNE_POMIARU_KONTROLNEGO begins with these same words, so a paragraph already holding
// that sentence would match this variant as well.
constexpr std::string_view WARIANT_SZCZEGOLU = "Pomiar kontrolny wykonano na jednoznacznie";
constexpr std::string_view LINIA_WYKAZU = "Sporządzono wykaz zmian danych ewidencyjnych";
// Shorter than the text above but tied to the leading hyphen, so it also catches lines that go on
// in other words.
constexpr std::string_view LINIA_WYKAZU_Z_MYSLNIKIEM = "-Sporządzono wykaz";
// In lower case because the row text is lower-cased before the comparison.
constexpr std::string_view WIERSZ_INNYCH_OSOB = "imiona i nazwiska innych osób";

bool zawiera(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

/// Every non-overlapping occurrence of `what` replaced, left to right.
std::string zastap_wszystkie(const std::string& text, std::string_view what,
                             std::string_view with) {
    // The search resumes behind each match in the source text and never looks into what was
    // inserted, so a replacement that contains `what` cannot cause a loop. `what` must not be
    // empty: an empty text is found without `start` moving on.
    std::string out;
    std::size_t start = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, start)) {
        out.append(text, start, at - start);
        out.append(with);
        start = at + what.size();
    }
    out.append(text, start, std::string::npos);
    return out;
}

/// Setting a paragraph's text: cleared, then one run without properties.
void ustaw_tekst_akapitu(const docx::Paragraph& paragraph, std::string_view text) {
    wyczysc_akapit(paragraph);
    paragraph.add_run(text);
}

/// The length of the UTF-8 sequence starting at `at` when it is a valid
/// character XML 1.0 allows, else 0.
std::size_t dozwolony_znak(std::string_view text, std::size_t at) {
    // The bytes are read as unsigned because a plain char may be signed, and the comparisons with
    // 0x80 and 0x20 would then go wrong for bytes above 0x7F. `at` must lie inside the text.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        return (lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r') ? 1 : 0;
    }
    std::size_t length = 0;
    char32_t code = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
    } else {
        // A continuation byte (0x80 to 0xBF) standing where a character should begin ends here, as
        // do 0xF8 and above.
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits. For "ł", bytes C5 82, the lead leaves 0x05 and the
        // result is (0x05 << 6) | 0x02 = 0x142.
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // A character must use its shortest encoding: C0 AF decodes to 0x2F, which fits in one byte,
    // so it is refused. The last bound refuses values beyond the Unicode range, such as F4 90 80
    // 80 (0x110000).
    const bool shortest = (length == 2 && code >= 0x80) || (length == 3 && code >= 0x800) ||
                          (length == 4 && code >= 0x10000 && code <= 0x10FFFF);
    // Surrogate codes and U+FFFE and U+FFFF can be written as well-formed three-byte patterns, yet
    // XML 1.0 does not allow them as characters.
    const bool allowed = !(code >= 0xD800 && code <= 0xDFFF) && code != 0xFFFE && code != 0xFFFF;
    return shortest && allowed ? length : 0;
}

} // namespace

// A type is a change list exactly when change_list_word() has a word for it; the empty answer
// means any other document.
bool typ_wykazu_zmian(std::string_view typ) { return !change_list_word(typ).empty(); }

// A false value gives the empty text, so a null column and a numeric 0 both leave their field
// blank.
std::string tekst_wartosci(const Value& value) { return py::text_or_empty(value); }

Value zmienne_sprawozdania(const RecordRef& projekt, const std::string& dzialki_przedmiotowe,
                           const std::string& data_dokumentu, const std::string& obreb,
                           const std::string& data_zgloszenia) {
    static constexpr PoleZmiennej kPola[] = {
        {"{{ id_zgloszenia }}", "numer_zgloszenia"},
        {"{{id_zgloszenia}}", "numer_zgloszenia"},
        {"{{ kierownik }}", "zgl_kierownik"},
        {"{{kierownik}}", "zgl_kierownik"},
        {"{{ nr_uprawnien }}", "kierownik_nr_upr"},
        {"{{nr_uprawnien}}", "kierownik_nr_upr"},
        {"{{nr_uprawnien }}", "kierownik_nr_upr"},
        {"{{ ksiega_robot }}", "ksiega_robot"},
        {"{{ksiega_robot}}", "ksiega_robot"},
        {"{{ dzialki_przedmiotowe_str }}", nullptr},
        {"{{dzialki_przedmiotowe_str}}", nullptr},
        {"{{ wykonawca_nazwa }}", "zgl_wykonawca_nazwa"},
        {"{{wykonawca_nazwa}}", "zgl_wykonawca_nazwa"},
        {"{{ wykonawca_adres }}", "zgl_wykonawca_adres"},
        {"{{wykonawca_adres}}", "zgl_wykonawca_adres"},
        {"{{ wykonawca_nip }}", "zgl_wykonawca_id"},
        {"{{wykonawca_nip}}", "zgl_wykonawca_id"},
        {"{data_dzisiejsza}", nullptr},
        {"{Data_dzisiejsza}", nullptr},
        {"{Cel pracy}", "zgl_cel"},
        {"{Cel_Pracy2}", "zgl_cel2"},
        {"{obreb}", nullptr},
        {"{Data_Zgloszenia}", nullptr},
        {"{Data_Zgloszenia }", nullptr},
    };
    Value zmienne = Value::map();
    // Each column once, though several spellings of its placeholder take it:
    // a character no document may hold is left out with one warning.
    std::map<std::string_view, std::string> kolumny;
    // Rows with a project field take their value from the record and the others from the
    // arguments. All spellings of one placeholder therefore end up with the same text.
    for (const PoleZmiennej& pole : kPola) {
        const std::string_view key = pole.placeholder;
        std::string value;
        if (pole.pole != nullptr) {
            // `nowa` is true only for the first spelling of a column, and that is when the value
            // is read and filtered. The views used as keys point to string literals, so they stay
            // valid for the life of the map.
            auto [at, nowa] = kolumny.try_emplace(pole.pole);
            if (nowa) {
                at->second = tekst_do_dokumentu(tekst_wartosci(projekt.get_or(pole.pole)),
                                                opis_kolumny(projekt, pole.pole));
            }
            value = at->second;
        } else if (zawiera(key, "dzialki_przedmiotowe")) {
            // The text passed in goes out as it is; tekst_do_dokumentu is applied here to project
            // columns only.
            value = dzialki_przedmiotowe;
        } else if (zawiera(key, "ata_dzisiejsza")) {
            value = data_dokumentu;
        } else if (key == "{obreb}") {
            value = obreb;
        } else {
            // Takes whatever is left, which today means the two spellings of "{Data_Zgloszenia}".
            // A new row with nullptr needs a branch of its own above, or it will silently receive
            // this date.
            value = data_zgloszenia;
        }
        zmienne.set(std::string(key), Value(value));
    }
    return zmienne;
}

std::string data_zgloszenia(const Value& data_rozpoczecia, const RecordRef& projekt) {
    // A start date that was entered wins over the project's and is used as written, without being
    // parsed or reformatted.
    std::string text = py::trimmed_text(data_rozpoczecia);
    if (!text.empty()) {
        return text;
    }
    const Value zgl_data = projekt.get_or("zgl_data");
    if (zgl_data.is_datetime()) {
        return clock::format(zgl_data.as_datetime(), "%d.%m.%Y");
    }
    if (zgl_data.is_date()) {
        return clock::format(zgl_data.as_date(), "%d.%m.%Y");
    }
    // Null ends here, and so does any `zgl_data` that is neither a date nor a date with time; a
    // text in that field is not interpreted.
    return {};
}

void wyczysc_akapit(const docx::Paragraph& paragraph) {
    for (const xml::Element& child : paragraph.element().children()) {
        // The paragraph properties stay, so alignment and style survive the emptying. All other
        // child elements go, not just the runs.
        if (!child.is(docx::W_NS, "pPr")) {
            xml::remove(child);
        }
    }
}

void zamien_zmienne_8pt(const docx::Paragraph& paragraph, const Value& zmienne) {
    // The replacement works on the text of the whole paragraph, so a placeholder split over
    // several runs is still found. The price is that a changed paragraph loses its separate runs
    // and comes back as one 8 pt run.
    std::string text = paragraph.text();
    bool changed = false;
    for (const std::string& key : zmienne.keys()) {
        if (zawiera(text, key)) {
            text = zastap_wszystkie(text, key, tekst_wartosci(zmienne[key]));
            changed = true;
        }
    }
    // A paragraph without a placeholder is not rewritten and keeps its runs and their formatting.
    if (changed) {
        wyczysc_akapit(paragraph);
        dodaj_run_8pt(paragraph, text);
    }
}

void zastosuj_reguly_komorki(const docx::Paragraph& paragraph, const Value& zmienne,
                             const TekstyKomorek& teksty) {
    // Taken before the replacement, because afterwards the brace that marks a template paragraph
    // may be gone.
    const std::string unfilled = paragraph.text();
    zamien_zmienne_8pt(paragraph, zmienne);
    // Only paragraphs that held a brace on arrival are subject to the rules. This also protects a
    // spanned cell, which wypelnij_komorki visits once per grid position: by the second visit the
    // control sentence may stand there, and as it can begin like WARIANT_SZCZEGOLU it would be
    // blanked.
    if (!zawiera(unfilled, "{")) {
        return;
    }
    const std::string text = paragraph.text();
    // At most one rule applies, and the order decides. Of the template's alternatives, this
    // paragraph receives the chosen control sentence, while the other variant and the "LUB" line
    // between them are emptied.
    if (zawiera(text, WARIANT_OSNOWY)) {
        ustaw_tekst_akapitu(paragraph, teksty.zdanie_kontrolne);
    } else if (zawiera(text, WARIANT_SZCZEGOLU)) {
        ustaw_tekst_akapitu(paragraph, "");
    } else if (zawiera(text, "LUB") && !zawiera(text, "Pomiar")) {
        ustaw_tekst_akapitu(paragraph, "");
    } else if (zawiera(text, LINIA_WYKAZU) || zawiera(text, LINIA_WYKAZU_Z_MYSLNIKIEM)) {
        ustaw_tekst_akapitu(paragraph, "");
    } else if (zawiera(text, NAZWY_PLIKOW_BAZY)) {
        // The marker is cut out and the file names follow in a run of their own at the end of the
        // paragraph, even if the marker stood in the middle. When only white space remains, no run
        // is made for it.
        const std::string rest = zastap_wszystkie(text, NAZWY_PLIKOW_BAZY, "");
        wyczysc_akapit(paragraph);
        if (!text::py_strip(rest).empty()) {
            dodaj_run_8pt(paragraph, rest);
        }
        dodaj_run_8pt(paragraph, teksty.pliki_bazy);
    }
}

void wypelnij_komorki(const docx::Document& doc, const Value& zmienne,
                      const TekstyKomorek& teksty) {
    for (const docx::Table& table : doc.tables()) {
        for (const docx::Row& row : table.rows()) {
            for (const docx::Cell& cell : row.grid_cells()) {
                for (const docx::Paragraph& paragraph : cell.paragraphs()) {
                    zastosuj_reguly_komorki(paragraph, zmienne, teksty);
                }
            }
        }
    }
}

void wpisz_inne_osoby(const docx::Document& doc, const Value& inne_osoby) {
    // With no other persons given, the template's row stays as it is.
    if (!py::truthy(inne_osoby)) {
        return;
    }
    // Filtered once before the loops, so a forbidden character is not reported again for each row
    // that takes the names.
    const std::string names =
        tekst_do_dokumentu(tekst_wartosci(inne_osoby), "dane sprawozdania, pole inne_osoby");
    for (const docx::Table& table : doc.tables()) {
        for (const docx::Row& row : table.rows()) {
            const std::vector<docx::Cell> cells = row.grid_cells();
            std::string row_text;
            for (std::size_t i = 0; i < cells.size(); ++i) {
                row_text += (i == 0 ? "" : " ") + cells[i].text();
            }
            // The cells are joined before the test, so the label is recognised in any column. The
            // search does not stop at the first hit: each matching row in each table is filled.
            if (!zawiera(text::lower(row_text), WIERSZ_INNYCH_OSOB)) {
                continue;
            }
            for (const docx::Cell& cell : cells) {
                // The names go into the first blank cell, and the break leaves further blank cells
                // alone. A row with no blank cell is not changed.
                if (text::py_strip(cell.text()).empty()) {
                    cell.set_text(names);
                    break;
                }
            }
        }
    }
}

std::string klucz_i_wartosc(std::string_view key, const Value& value) {
    json::DumpOptions options;
    options.ensure_ascii = false;
    options.item_separator = ",";
    options.key_separator = ":";
    std::string shown;
    try {
        shown = json::dumps(value, options);
    } catch (const kal::Error&) {
        // A value JSON cannot write is shown by its repr instead.
        shown = py::py_repr(value);
    }
    return "\"" + std::string(key) + "\":" + shown;
}

ValueList lista_danych_sprawozdania(const Value& value, std::string_view key, std::string_view what,
                                    bool maps) {
    // Null means that nothing was given and counts as an empty list. Other values that are no
    // sequence, an empty text or a map included, are refused.
    if (value.is_none()) {
        return {};
    }
    if (!value.is_sequence()) {
        throw ValueError("Dane sprawozdania: " + std::string(what) + " " +
                         klucz_i_wartosc(key, value) + " muszą być listą" +
                         (maps ? " obiektów JSON." : "."));
    }
    // All items are checked before any is returned, so a caller never works through part of a bad
    // list. With `maps` false the items are passed on unchecked.
    if (maps) {
        for (const Value& item : value.elements()) {
            if (!item.is_map()) {
                throw ValueError("Dane sprawozdania: " + std::string(what) + " " +
                                 klucz_i_wartosc(key, value) +
                                 " muszą być listą obiektów JSON, a pozycja " + py::py_repr(item) +
                                 " nim nie jest.");
            }
        }
    }
    return value.elements();
}

std::vector<std::shared_ptr<db::OperatDokument>>
dokumenty_sprawozdania(const std::vector<std::shared_ptr<db::OperatDokument>>& zapisane,
                       const Value& dokumenty_podgladu) {
    // An absent or empty preview keeps the stored change lists. A non-empty one takes the place of
    // all of them, even if it names lists of one type only.
    if (!py::truthy(dokumenty_podgladu)) {
        return zapisane;
    }
    std::vector<std::shared_ptr<db::OperatDokument>> out;
    for (const auto& dokument : zapisane) {
        // Other stored documents keep their relative order, and the preview records are appended
        // behind them.
        if (!typ_wykazu_zmian(tekst_wartosci(dokument->get_or("typ_dokumentu")))) {
            out.push_back(dokument);
        }
    }
    json::DumpOptions options;
    options.ensure_ascii = false;
    for (const Value& entry : lista_danych_sprawozdania(dokumenty_podgladu, "dokumenty_podgladu",
                                                        "dokumenty do podglądu", true)) {
        const Value typ = entry.get_or("typ_dokumentu");
        // An entry of another type, or whose type is no text, is passed over without an error,
        // whereas an entry that is no map has already made lista_danych_sprawozdania throw.
        if (!typ.is_str() || !typ_wykazu_zmian(typ.as_str())) {
            continue;
        }
        // The record is built in memory and not attached to a session here; it gives readers the
        // same fields as a stored row.
        auto podglad = std::make_shared<db::OperatDokument>();
        podglad->set("typ_dokumentu", typ);
        const Value nazwa = entry.get_or("nazwa");
        podglad->set("nazwa", py::truthy(nazwa) ? Value(tekst_wartosci(nazwa)) : Value(""));
        podglad->set("kategoria_operatu", Value());
        const Value metadane = entry.get_or("metadane");
        // Readers of these records expect metadata as JSON text, so the map is serialised, and
        // missing metadata becomes "{}". Unlike in klucz_i_wartosc, a value that JSON cannot write
        // is not replaced by its repr: the error reaches the caller.
        podglad->set("metadane_json",
                     Value(json::dumps(py::truthy(metadane) ? metadane : Value::map(), options)));
        out.push_back(podglad);
    }
    return out;
}

std::string bez_znakow_niedozwolonych(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t length = dozwolony_znak(text, at);
        if (length == 0) {
            // Only one byte is skipped, so reading picks up again at the next valid character. In
            // "a", C5, "b" the lone lead byte is dropped and "b" is kept; skipping the announced
            // length of two would lose it.
            ++at;
            continue;
        }
        out.append(text, at, length);
        at += length;
    }
    return out;
}

void usun_znaki_niedozwolone(const docx::Document& doc) {
    const auto clean = [](const std::optional<std::string>& text) {
        // True when there is something to remove. The filter only leaves bytes out, so equal sizes
        // mean an unchanged text.
        return text && bez_znakow_niedozwolonych(*text).size() != text->size();
    };
    for (const xml::Element& element : doc.element().iter()) {
        if (const std::optional<std::string> text = element.text(); clean(text)) {
            element.set_text(bez_znakow_niedozwolonych(*text));
        }
        // The tail is the text that follows an element's end tag and is held apart from its own
        // text, so it needs a pass of its own. Attribute values are not touched.
        if (const std::optional<std::string> tail = element.tail(); clean(tail)) {
            element.set_tail(bez_znakow_niedozwolonych(*tail));
        }
    }
}

} // namespace kal::dossier_core::detail
