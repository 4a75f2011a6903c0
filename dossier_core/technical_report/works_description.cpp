// The description of works in the technical report: its cell found in the
// template table and emptied, then the generated passages and the
// surveyor's own description written into it as 8 pt runs.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/preparation/project_record.hpp"
#include "dossier_core/technical_report/report_checks.hpp"
#include "dossier_core/technical_report/report_text_utils.hpp"
#include "dossier_core/technical_report/technical_report.hpp"
#include "host/report_phrasing/report_phrasing.hpp"

namespace kal::dossier_core::detail {

namespace {

// Matched as a substring of a row's text, byte for byte. A template whose wording differs leaves
// the description unwritten, and no warning is added for it.
constexpr std::string_view NAGLOWEK_OPISU = "Opis przebiegu i wyniki wykonanych prac geodezyjnych";

/// The text form of a value: absent and null give the empty text, a text
/// stays as it is, anything else as Python prints it.
std::string tekst(const Value* value) {
    if (value == nullptr || value->is_none()) {
        return {};
    }
    return value->is_str() ? value->as_str() : py::py_str(*value);
}

// A record that is not a map reads as empty text, the same as a missing key, so callers need not
// check the record first.
std::string tekst(const Value& record, std::string_view key) {
    return record.is_map() ? tekst(record.find(key)) : std::string();
}

/// The list under a key: an absent or empty value gives none.
ValueList lista(const Value& record, std::string_view key) {
    const Value* value = record.is_map() ? record.find(key) : nullptr;
    // A value that is not a sequence counts as no entries, so callers only have to test for an
    // empty list.
    if (value == nullptr || !value->is_sequence()) {
        return {};
    }
    return value->elements();
}

/// "Setting a paragraph's text": everything but w:pPr removed, then one
/// run without properties holding the text.
void ustaw_tekst_akapitu(const docx::Paragraph& paragraph, std::string_view text) {
    // Clearing has to come first, as it would also take away a run added before it. With an empty
    // text the paragraph still gets a run.
    wyczysc_akapit(paragraph);
    paragraph.add_run(text);
}

void wyrownaj_do_lewej(const docx::Paragraph& paragraph) {
    const xml::Element p_pr = docx::get_or_add_child(paragraph.element(), "pPr", {});
    // An alignment already set by the template is reused and overwritten. The predecessors list
    // puts a new jc in its place among the children of pPr, whose order the WordprocessingML
    // schema fixes.
    const xml::Element jc = docx::get_or_add_child(p_pr, "jc", docx::p_pr_predecessors("jc"));
    jc.set(docx::qn("w:val"), "left");
}

/// The description paragraph of a table, emptied and aligned left; none
/// when the table has no heading row, too few cells or no paragraph there.
std::optional<docx::Paragraph> akapit_opisu(const docx::Table& table) {
    for (const docx::Row& row : table.rows()) {
        // The first row holding the heading decides the result. If that row has fewer than four
        // cells the search ends there, and later rows are not tried.
        if (tekst_wiersza_tabeli(row).find(NAGLOWEK_OPISU) == std::string::npos) {
            continue;
        }
        const std::vector<docx::Cell> cells = row.grid_cells();
        if (cells.size() < 4) {
            return std::nullopt;
        }
        const std::vector<docx::Paragraph> paragraphs = cells[3].paragraphs();
        for (const docx::Paragraph& paragraph : paragraphs) {
            ustaw_tekst_akapitu(paragraph, "");
        }
        // The first paragraph stays as the target of all later writing, and the rest go: of three
        // paragraphs, those at 1 and 2 are removed. The handles were collected beforehand, so
        // removing elements does not shift the indexes.
        for (std::size_t i = 1; i < paragraphs.size(); ++i) {
            xml::remove(paragraphs[i].element());
        }
        if (paragraphs.empty()) {
            return std::nullopt;
        }
        wyrownaj_do_lewej(paragraphs.front());
        return paragraphs.front();
    }
    return std::nullopt;
}

std::string wspolrzedna(const Value& rekord, std::string_view key) {
    const Value* value = rekord.is_map() ? rekord.find(key) : nullptr;
    // Zero stands in only for a missing key or a record that is not a map. A stored null is handed
    // to the formatter as it is.
    return bound().coordinate_rounding->format_coordinate(value != nullptr ? *value : Value(0), 2);
}

std::string numer_pikiety(const Value& rekord) {
    const Value* value = rekord.is_map() ? rekord.find("pikieta_nr") : nullptr;
    // A missing key prints "?", while a key holding null prints as empty text.
    return value == nullptr ? std::string("?") : tekst(value);
}

/// A deviation with two decimals, as stored ("%.2f").
std::string odchylenie(const Value& rekord, std::string_view key) {
    const Value* value = rekord.is_map() ? rekord.find(key) : nullptr;
    const std::optional<double> number =
        value != nullptr ? py::float_or_none(*value) : std::nullopt;
    // A missing value, or one that does not convert to a number, prints as "0.00".
    return py::fixed(number.value_or(0.0), 2);
}

// The form used for a single detail record: point number and both coordinate triples, without the
// deviations and limits that dlugi_blok adds.
std::string krotki_blok(const Value& rekord) {
    return "  Pikieta nr " + numer_pikiety(rekord) + ": X=" + wspolrzedna(rekord, "pikieta_x") +
           "  Y=" + wspolrzedna(rekord, "pikieta_y") + "  H=" + wspolrzedna(rekord, "pikieta_h") +
           "\n  Baza danych: X=" + wspolrzedna(rekord, "gml_x") +
           "  Y=" + wspolrzedna(rekord, "gml_y") + "  H=" + wspolrzedna(rekord, "gml_h") + "\n";
}

std::string dlugi_blok(const Value& rekord) {
    const Value* dh = rekord.is_map() ? rekord.find("dh") : nullptr;
    // Decides the height deviation and the height limit together, so neither is printed without
    // the other. A null dh has to be ruled out here, because odchylenie would turn it into "0.00".
    const bool z_wysokoscia = dh != nullptr && !dh->is_none();
    std::string out = "\nPomiar kontrolny: pikietka nr " + numer_pikiety(rekord) + " \u2014 " +
                      tekst(rekord, "gml_kod") + " (" + tekst(rekord, "gml_opis") + ")";
    out += "\n  Pikieta: X=" + wspolrzedna(rekord, "pikieta_x");
    out += "  Y=" + wspolrzedna(rekord, "pikieta_y") + "  H=" + wspolrzedna(rekord, "pikieta_h");
    out += "\n  Baza:    X=" + wspolrzedna(rekord, "gml_x");
    out += "  Y=" + wspolrzedna(rekord, "gml_y") + "  H=" + wspolrzedna(rekord, "gml_h");
    out += "\n  Odchylenia: dX=" + odchylenie(rekord, "dx");
    out += "  dY=" + odchylenie(rekord, "dy") + "  dL=" + odchylenie(rekord, "dl");
    if (z_wysokoscia) {
        out += "  dH=" + odchylenie(rekord, "dh");
    }
    out += "\n  dX, dY < 0.12 m";
    if (z_wysokoscia) {
        out += ", dH < 0.09 m";
    }
    return out + "\n";
}

bool zaczyna_sie(std::string_view text, std::string_view prefix) {
    // substr clamps the length, so a text shorter than the prefix simply compares unequal and
    // nothing is thrown.
    return text.substr(0, prefix.size()) == prefix;
}

/// The passages written into one description paragraph.
class Opis {
public:
    // Both arguments are kept as references, so they must outlive the object.
    Opis(const docx::Paragraph& paragraph, const OpisPracSprawozdania& opis)
        : m_paragraph(paragraph), m_opis(opis) {}

    // Each step appends to the same paragraph, so the call order is the order of the passages in
    // the report.
    void wpisz() {
        data_pomiaru();
        technologia();
        pomiar_kontrolny();
        pomiary_punktow_granicznych();
        dopisz("\n");
        zdania_profilu();
        // The surveyor's text is written after several generated passages, yet those could already
        // be checked against it: the duplicate test reads opis_prac itself, not the paragraph.
        if (!m_opis.opis_prac.empty()) {
            dopisz(m_opis.opis_prac + "\n");
        }
        wykazy();
        brak_mapy();
    }

private:
    const Value& dane() const { return m_opis.dane_sprawozdania; }

    void dopisz(std::string_view text) const { add_text_8pt(m_paragraph, text); }

    // Callable from const methods although it grows the list: the warnings collect in ostrzezenia
    // of the structure passed in, where the caller can read them.
    void ostrzez(std::string text) const { m_opis.ostrzezenia.push_back(std::move(text)); }

    // Asks without leaving a warning, unlike dubel. Use it where nothing generated is being
    // dropped.
    bool zawiera(std::string_view rodzaj) const {
        return opis_zawiera_zdanie(Value(m_opis.opis_prac), rodzaj);
    }

    /// `dubel`: whether the surveyor's description already holds a sentence
    /// of the kind; if so, a warning says the generated one is left out.
    bool dubel(std::string_view rodzaj, std::string_view opis_zdania) const {
        if (!zawiera(rodzaj)) {
            return false;
        }
        ostrzez("Pominięto generowane zdanie (" + std::string(opis_zdania) +
                ") - jest już w opisie prac.");
        return true;
    }

    /// A survey date written as a date (digits parted by points or
    /// hyphens) is one of the calendar, in one of the forms read; any other
    /// text (a range of days, words) is written as given.
    static void sprawdz_date_pomiaru(const std::string& data) {
        // Exactly two separators are required: "12.05.2024" and "2024-05-12" are checked, while
        // the range "12-14.05.2024" has three and passes as free text, as does "12.05" with one.
        const bool date_shaped = !data.empty() && std::all_of(data.begin(), data.end(), [](char c) {
            return (c >= '0' && c <= '9') || c == '.' || c == '-';
        }) && std::count_if(data.begin(), data.end(), [](char c) {
                  return c == '.' || c == '-';
              }) == 2;
        if (!date_shaped) {
            return;
        }
        try {
            // Called only for the ValueError it throws on a bad date. The normalised form is
            // dropped, and the report keeps the date as given.
            static_cast<void>(normalizuj_date_zakonczenia(Value(data)));
        } catch (const ValueError&) {
            throw ValueError("Dane sprawozdania, pole data_pomiaru: " + py::py_repr_text(data) +
                             " nie jest datą z kalendarza (podaj datę w postaci dd.mm.rrrr albo "
                             "rrrr-mm-dd)");
        }
    }

    void data_pomiaru() const {
        const Value wartosc = dane().is_map() ? dane().get_or("data_pomiaru") : Value();
        const std::string data = text::py_strip(tekst(&wartosc));
        if (data.empty()) {
            // A missing date is worth a warning only if the surveyor's own text does not state it
            // either.
            if (!zawiera("data_pomiaru")) {
                ostrzez("Brak daty pomiaru - zdanie 'Pomiar wykonano w dniu ...' pominięte.");
            }
            return;
        }
        // Runs before the duplicate test, so a date outside the calendar stops the report even
        // when the generated sentence would have been left out.
        sprawdz_date_pomiaru(data);
        if (dubel("data_pomiaru", "data pomiaru")) {
            return;
        }
        const auto phrasing = plugin::Registry::instance().require<host::report_phrasing::Api>(
            host::report_phrasing::MODULE_NAME);
        plugin::require_function(phrasing->zdanie_daty_pomiaru, "zdanie_daty_pomiaru",
                                 host::report_phrasing::MODULE_NAME);
        // The phrasing function gets the original value, not the stripped text. If its result is
        // empty or otherwise false, the sentence is built here: "12.05.2024" gives "Pomiar
        // wykonano w dniu 12.05.2024.".
        const Value zdanie = phrasing->zdanie_daty_pomiaru(wartosc);
        const std::string tekst_zdania =
            py::truthy(zdanie) ? tekst(&zdanie) : "Pomiar wykonano w dniu " + data + ".";
        dopisz(tekst_zdania + "\n\n");
    }

    void technologia() const {
        if (dubel("technologia", "technologia RTN")) {
            return;
        }
        const Value nadpisanie = dane().is_map() ? dane().get_or("sprzet") : Value();
        const auto [odbiornik, strumien] = sprzet_sprawozdania(nadpisanie);
        const std::string pole(SPRAWOZDANIE_PUSTE_POLE);
        // The receiver and the correction stream are tested separately, so both warnings can
        // appear. The blank field is still written into the sentences below, to be filled in by
        // hand.
        if (odbiornik == pole) {
            ostrzez("Brak odbiornika GNSS w konfiguracji (sprzet.odbiornik_gnss) - w sprawozdaniu "
                    "pozostało pole '" +
                    pole + "' do uzupełnienia.");
        }
        if (strumien == pole) {
            ostrzez("Brak strumienia poprawek RTN w konfiguracji (sprzet.strumien_rtn) - w "
                    "sprawozdaniu pozostało "
                    "pole '" +
                    pole + "' do uzupełnienia.");
        }
        dopisz("Zastosowane technologie i metody pomiarowe:\n");
        dopisz("Pomiar szczegółów terenowych wykonano metodą RTN (RTK network) - odbiornik GNSS " +
               odbiornik + ".\n");
        dopisz("Wykorzystywany system: ASG-EUPOS.\n");
        dopisz("Wykorzystywany strumień poprawek: " + strumien + "\n");
        dopisz("Format danych: RTCM 3.4\n\n");
    }

    void pomiar_kontrolny() const {
        // A duplicate drops the measurement block along with the sentence.
        if (dubel("pomiar_kontrolny", "pomiar kontrolny")) {
            return;
        }
        dopisz(m_opis.zdanie_kontrolne + "\n");
        // The detail record takes precedence and gets the short block. Without it, the first entry
        // of pomiary_kontrolne gets the long one and further entries are not written. With
        // neither, the sentence stands alone.
        if (!m_opis.rekord_szczegolu.is_none()) {
            dopisz(krotki_blok(m_opis.rekord_szczegolu));
            return;
        }
        const ValueList pomiary = lista(dane(), "pomiary_kontrolne");
        if (!pomiary.empty()) {
            dopisz(dlugi_blok(pomiary.front()));
        }
    }

    void pomiary_punktow_granicznych() const {
        // These lines are not tested against the surveyor's text. The count in the heading is the
        // number of lines that follow: three entries give "(3 pkt)" and three lines.
        const ValueList pomiary = lista(dane(), "pomiary_kontrolne_pg");
        if (pomiary.empty()) {
            return;
        }
        dopisz("\nPomiary kontrolne punktów granicznych (" + std::to_string(pomiary.size()) +
               " pkt):\n");
        for (const Value& pomiar : pomiary) {
            dopisz(format_sprawozdanie_pomiar_pg_line(pomiar) + "\n");
        }
    }

    void zdania_profilu() const {
        std::vector<std::string> zdania;
        for (const Value& item : lista(dane(), "zdania_profilu")) {
            std::string zdanie = tekst(&item);
            // Stripping serves only to drop blank entries; the sentence is written with its own
            // spacing.
            if (!text::py_strip(zdanie).empty()) {
                zdania.push_back(std::move(zdanie));
            }
        }
        for (const std::string& zdanie : zdania) {
            std::string_view rodzaj;
            // The prefix stops before the word's ending, so "bazę" and "bazy" both match. A
            // sentence matching neither prefix keeps an empty kind and is written without a
            // duplicate test.
            if (zaczyna_sie(zdanie, "Zaktualizowano baz")) {
                rodzaj = "zmiany_baz";
            } else if (zaczyna_sie(zdanie, "Wykonano pomiar sytuacyjno")) {
                rodzaj = "zakres_pomiaru";
            }
            if (!rodzaj.empty() && dubel(rodzaj, "zdanie profilu pracy")) {
                continue;
            }
            dopisz(zdanie + "\n");
        }
        // Depends on the sentences collected, not on those written, so the blank line appears even
        // if each one was skipped as a duplicate.
        if (!zdania.empty()) {
            dopisz("\n");
        }
    }

    void wykazy() const {
        if (m_opis.tekst_wykazow.empty()) {
            return;
        }
        const Value pomin = dane().is_map() ? dane().get_or("pomin_liste_wykazow") : Value();
        // The flag is tested first, so a list switched off on purpose leaves no duplicate warning.
        if (py::truthy(pomin) || dubel("wykazy", "lista wykazów zmian")) {
            return;
        }
        dopisz(m_opis.tekst_wykazow);
    }

    void brak_mapy() const {
        // With a comparison map present dubel is not called, so there is no warning about a
        // passage that was not due anyway.
        if (m_opis.ma_mape_porownania ||
            dubel("brak_mapy_porownania", "par. 8 ust. 2 - brak mapy porównania")) {
            return;
        }
        // The "no changes" variant needs both the flag and a project purpose that requires the
        // map; either one alone gives the other variant.
        const bool bez_zmian =
            m_opis.bez_zmian && sprawozdanie_cel_wymaga_mapy_porownania(m_opis.projekt);
        dodaj_informacje_o_braku_mapy_porownania(m_paragraph, bez_zmian);
    }

    const docx::Paragraph& m_paragraph;
    const OpisPracSprawozdania& m_opis;
};

} // namespace

void wpisz_opis_prac(const OpisPracSprawozdania& opis) {
    // Finding the paragraph also empties the cell, so a repeated call replaces the earlier
    // description instead of adding to it. It also means that an exception thrown while writing
    // leaves the template's text already gone.
    const std::optional<docx::Paragraph> paragraph = akapit_opisu(opis.tabela);
    if (!paragraph.has_value()) {
        return;
    }
    Opis(*paragraph, opis).wpisz();
}

} // namespace kal::dossier_core::detail
