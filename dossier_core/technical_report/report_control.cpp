// The control-measurement sentence of the technical report and its
// deviations.

#include <array>
#include <cmath>
#include <utility>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/text/re.hpp"
#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "dossier_core/technical_report/report_checks.hpp"
#include "dossier_core/technical_report/technical_report.hpp"
#include "operat/report_outline/detail/bound_by_name.hpp"

namespace kal::dossier_core {

namespace {

// Builds the control-measurement sentence from the report data. The public entry picks the form by
// measurement type; the detail path first chooses one saved record, takes number and kind from the
// report data or else from that record, and hands over to the boundary-point form when the host
// module says the record lies on such a point. Both of these forms read deviations through the
// same component table and number rules, so their figures agree. Warnings are appended to one list
// in the order the gaps are found, and the record is returned with the sentence only when
// deviations were written into it.
constexpr const char* SIEDEM_KM =
    "znajdującym się w odległości nie większej niż 7 km od punktów będących przedmiotem pomiaru";

/// One deviation component: its label and the keys it is read from.
struct Skladowa {
    const char* etykieta;
    // Key of the stored deviation, which wins over the difference of the two keys below.
    const char* klucz;
    // Key of the surveyed value, from which the register value is subtracted.
    const char* klucz_pikiety;
    const char* klucz_bazy;
};

// The order is relied on: dH stands last, so asking for the first two components leaves out the
// height.
constexpr std::array<Skladowa, 3> SKLADOWE = {{
    {"dX", "dx", "pikieta_x", "gml_x"},
    {"dY", "dy", "pikieta_y", "gml_y"},
    {"dH", "dh", "pikieta_h", "gml_h"},
}};

/// The entry of a map, null for a missing key or a value that is no map.
Value pole(const Value& map, std::string_view key) {
    return map.is_map() ? map.get_or(key) : Value();
}

/// The text of a value: "" for a false one, a whole number as its digits.
std::string tekst(const Value& value) {
    // Zero and false become empty text too, so a point number stored as the number 0 counts as not
    // given.
    if (!py::truthy(value)) {
        return "";
    }
    if (value.is_float()) {
        const double number = value.as_float();
        // Whole floats below 1e15 lose their fraction, so 12.0 and the text "12" compare equal as
        // point numbers; 12.5 stays "12.5". The finite test comes first and keeps infinity and NaN
        // away from the integer conversion.
        if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 1e15) {
            return py::py_str(py::py_int_value(value));
        }
    }
    return py::py_str(value);
}

std::string tekst_przyciety(const Value& value) { return text::py_strip(tekst(value)); }

/// The number of a value: a number, or a text of plain decimal notation.
std::optional<double> liczba(const Value& value) {
    if (value.is_number()) {
        return value.as_float();
    }
    if (!value.is_str()) {
        return std::nullopt;
    }
    // The whole trimmed text must match, so "0.05" and "-.5e1" are numbers while "0,05" is none.
    // This also keeps out forms such as "inf" or "1_000", which Python's float() would take.
    static const re::Regex plain(R"([+-]?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)(?:[eE][+-]?[0-9]+)?)");
    const std::string stripped = text::py_strip(value.as_str());
    if (!plain.fullmatch(stripped)) {
        return std::nullopt;
    }
    return py::py_float(stripped);
}

/// The deviation items of the components, in order, with their labels.
struct Pozycje {
    std::vector<std::string> pozycje;
    std::vector<std::string> etykiety;
};

// Takes the first components of the table; the count must not exceed the table's size, as it is
// not checked here. A component without a deviation is skipped in both lists, so they stay
// parallel.
Pozycje pozycje_odchylek(const Value& pk, std::size_t ile_skladowych) {
    Pozycje out;
    for (std::size_t i = 0; i < ile_skladowych; ++i) {
        const Skladowa& s = SKLADOWE[i];
        if (const auto odchylka =
                detail::odchylka_pomiaru(pk, s.klucz, s.klucz_pikiety, s.klucz_bazy)) {
            out.pozycje.push_back(std::string(s.etykieta) + " = " +
                                  detail::format_odchylki_m(*odchylka));
            out.etykiety.emplace_back(s.etykieta);
        }
    }
    return out;
}

bool ma_rekord(const Value& pomiar) { return pomiar.is_map() && !pomiar.empty(); }

} // namespace

std::string zdanie_pomiaru_kontrolnego(const Value& dane_sprawozdania,
                                       std::vector<std::string>* ostrzezenia) {
    const Value typ = pole(dane_sprawozdania, "typ_pomiaru");
    if (typ.is_str() && typ.as_str() == "ogolne") {
        return std::string(ZDANIE_OGOLNE_POMIARU_KONTROLNEGO);
    }
    if (typ.is_str() && typ.as_str() == "osnowa") {
        // A lookup by pointer is needed to tell a missing key from a key holding null: only the
        // present null drops dH, while a missing key keeps it.
        const Value* h =
            dane_sprawozdania.is_map() ? dane_sprawozdania.find("h_punktu_osnowy") : nullptr;
        const bool bez_h = h != nullptr && h->is_none();
        return zdanie_pomiaru_kontrolnego_osnowy(pole(dane_sprawozdania, "nr_punktu_osnowy"),
                                                 bez_h);
    }
    return detail::zdanie_pomiaru_kontrolnego_szczegolu(dane_sprawozdania, ostrzezenia).zdanie;
}

std::string zdanie_pomiaru_kontrolnego_osnowy(const Value& nr_punktu_osnowy, bool bez_h) {
    return "Pomiar kontrolny wykonano na punkcie osnowy geodezyjnej o numerze " +
           tekst(nr_punktu_osnowy) + " " + SIEDEM_KM + " " +
           (bez_h ? "(dx, dy\u22640.12m)." : "(dx, dy\u22640.12m, dh\u22640.09m).");
}

namespace detail {

Value pomiar_kontrolny_szczegolu(const Value& dane_sprawozdania) {
    const Value lista = pole(dane_sprawozdania, "pomiary_kontrolne");
    // The pointers refer into the local list, which lives until the return; the chosen entry is
    // returned by value.
    std::vector<const Value*> kandydaci;
    if (lista.is_sequence()) {
        for (const Value& item : lista.elements()) {
            if (item.is_map()) {
                kandydaci.push_back(&item);
            }
        }
    }
    const std::string szukany = tekst_przyciety(pole(dane_sprawozdania, "nr_punktu_kontrolnego"));
    if (!szukany.empty()) {
        // Searching from the back makes the latest of several records with the same number win.
        // Both sides pass through the same text form, so a stored 7.0 matches the wanted "7".
        for (auto it = kandydaci.rbegin(); it != kandydaci.rend(); ++it) {
            if (tekst_przyciety(pole(**it, "pikieta_nr")) == szukany) {
                return **it;
            }
        }
        // A given number without a match does not fall back to the last record, since the sentence
        // would then show another point's deviations under this number.
        return Value();
    }
    return kandydaci.empty() ? Value() : *kandydaci.back();
}

std::optional<double> odchylka_pomiaru(const Value& pk, std::string_view klucz,
                                       std::string_view klucz_pikiety,
                                       std::string_view klucz_bazy) {
    const Value zapisana = pole(pk, klucz);
    // A stored 0 is a real result and is kept. Null, empty text or text that is no number leads on
    // to the subtraction.
    if (!py::is_null_or_empty_text(zapisana)) {
        if (const auto number = liczba(zapisana)) {
            return number;
        }
    }
    const auto pikieta = liczba(pole(pk, klucz_pikiety));
    const auto baza = liczba(pole(pk, klucz_bazy));
    // For example, surveyed 100.25 and register 100.20 give +0.05, whereas a register value of 0
    // gives no deviation instead of one of 100.25.
    if (!pikieta || !baza || *pikieta == 0.0 || *baza == 0.0) {
        return std::nullopt;
    }
    return *pikieta - *baza;
}

std::string format_odchylki_m(double value) {
    return text::replace_all(py::signed_fixed(value, 2), ".", ",") + " m";
}

bool kontrola_na_punkcie_granicznym(const Value& pk) {
    namespace ro = kal::operat::report_outline;
    const auto api = kal::plugin::require_module<ro::ModuleApi>(ro::MODULE_NAME);
    // Raises ImportError for a name the module does not provide, before the call below goes
    // through it.
    kal::plugin::require_function(api->kontrola_na_punkcie_granicznym,
                                  "kontrola_na_punkcie_granicznym", ro::MODULE_NAME);
    return api->kontrola_na_punkcie_granicznym(pk);
}

ZdanieKontroli zdanie_pomiaru_kontrolnego_szczegolu(const Value& dane_sprawozdania,
                                                    std::vector<std::string>* ostrzezenia) {
    // Stands in for a missing list, so the code below can add warnings without testing for null.
    std::vector<std::string> dropped;
    std::vector<std::string>& warnings = ostrzezenia != nullptr ? *ostrzezenia : dropped;
    const Value pomiar = pomiar_kontrolny_szczegolu(dane_sprawozdania);
    const bool rekord = ma_rekord(pomiar);

    std::string nr = tekst_przyciety(pole(dane_sprawozdania, "nr_punktu_kontrolnego"));
    if (nr.empty() && rekord) {
        nr = tekst_przyciety(pole(pomiar, "pikieta_nr"));
    }
    std::string rodzaj = tekst_przyciety(pole(dane_sprawozdania, "rodzaj_szczegolu"));
    if (rodzaj.empty() && rekord) {
        rodzaj = tekst(pole(pomiar, "gml_kod")) + " (" + tekst(pole(pomiar, "gml_opis")) + ")";
    }
    // With code "A" and no description the text "A ()" becomes "A"; with neither it becomes empty
    // and leads to the warning on the kind. Outer dashes are cut because the sentence puts its own
    // dash before the kind.
    rodzaj = text::py_strip(text::replace_all(rodzaj, "()", ""), " -\u2013\u2014");

    // Without a record the host module is not looked up. The branch comes before the first warning
    // of the detail form, so a boundary point collects only its own.
    if (rekord && kontrola_na_punkcie_granicznym(pomiar)) {
        return zdanie_kontroli_na_punkcie_granicznym(pomiar, nr, warnings);
    }

    std::string zdanie =
        "Pomiar kontrolny wykonano na jednoznacznie zidentyfikowanym szczególe terenowym I grupy "
        "dokładnościowej";
    if (!rodzaj.empty()) {
        zdanie += " \u2013 " + rodzaj;
    }
    if (!nr.empty()) {
        zdanie += " (pikieta nr " + nr + ")";
    } else {
        warnings.emplace_back("Pomiar kontrolny na szczególe I grupy: brak numeru pikiety.");
    }
    zdanie += std::string(", ") + SIEDEM_KM + ".";
    if (rodzaj.empty()) {
        warnings.emplace_back("Pomiar kontrolny na szczególe I grupy: brak rodzaju szczegółu.");
    }
    const Pozycje pozycje = rekord ? pozycje_odchylek(pomiar, SKLADOWE.size()) : Pozycje{};
    if (pozycje.pozycje.empty()) {
        warnings.push_back(
            "Pomiar kontrolny na szczególe I grupy (pikieta " +
            (nr.empty() ? std::string("?") : nr) +
            "): brak zapisanego pomiaru kontrolnego z odchyłkami - zdanie bez oceny odchyłek, "
            "uzupełnij wynik kontroli.");
        // The null record tells the caller that the sentence carries no deviations.
        return {zdanie, Value()};
    }
    zdanie += " Uzyskane odchyłki względem współrzędnych z bazy danych: " +
              text::join(pozycje.pozycje, ", ") +
              " (dopuszczalne: dX, dY \u2264 0,12 m, dH \u2264 0,09 m).";
    // Reached with one or two of the three components; the warning lists the labels that were
    // found, such as "dX, dY" when the height is missing.
    if (pozycje.pozycje.size() < SKLADOWE.size()) {
        warnings.push_back("Pomiar kontrolny na szczególe I grupy: niepełne odchyłki (" +
                           text::join(pozycje.etykiety, ", ") + ") - sprawdź wysokość H.");
    }
    return {zdanie, pomiar};
}

ZdanieKontroli zdanie_kontroli_na_punkcie_granicznym(const Value& pk, const std::string& nr_pikiety,
                                                     std::vector<std::string>& ostrzezenia) {
    std::string nr;
    // The record's own point number comes first, then the register's, then the number passed in;
    // the first text that is not empty ends the search.
    for (const std::string& candidate :
         {tekst(pole(pk, "nr_punktu")), tekst(pole(pk, "gml_nr")), nr_pikiety}) {
        if (!candidate.empty()) {
            nr = text::py_strip(candidate);
            break;
        }
    }
    const Value stabilizowany = pole(pk, "stabilizowany");
    // Only an explicit boolean false selects the wording without stabilisation; a missing, null or
    // non-boolean value keeps "stabilizowanym".
    const bool niestabilizowany = stabilizowany.is_bool() && !stabilizowany.as_bool();
    std::string zdanie =
        std::string("Pomiar kontrolny wykonano na ") +
        (niestabilizowany ? "punkcie granicznym" : "stabilizowanym punkcie granicznym");
    if (!nr.empty()) {
        zdanie += " nr " + nr;
    }
    zdanie += " (szczegół terenowy I grupy dokładnościowej).";
    if (nr.empty()) {
        ostrzezenia.emplace_back("Pomiar kontrolny na punkcie granicznym: brak numeru punktu.");
    }
    const Value gml_h = pole(pk, "gml_h");
    // Decides both the number of components read and whether the dH limit is quoted, so the two
    // stay in step. With gml_h null, empty or the number 0, a stored dh is left out as well.
    const bool z_h =
        !py::is_null_or_empty_text(gml_h) && !(gml_h.is_number() && gml_h.as_float() == 0.0);
    const Pozycje pozycje = pozycje_odchylek(pk, z_h ? 3 : 2);
    if (pozycje.pozycje.empty()) {
        ostrzezenia.push_back(
            "Pomiar kontrolny na punkcie granicznym " + (nr.empty() ? std::string("?") : nr) +
            ": brak zapisanego pomiaru z odchyłkami - zdanie bez oceny odchyłek, uzupełnij wynik "
            "kontroli.");
        return {zdanie, Value()};
    }
    zdanie += " Uzyskane odchyłki względem współrzędnych z bazy danych: " +
              text::join(pozycje.pozycje, ", ") + " (dopuszczalne: dX, dY \u2264 0,12 m" +
              (z_h ? ", dH \u2264 0,09 m" : "") + ").";
    return {zdanie, pk};
}

} // namespace detail

} // namespace kal::dossier_core
