// Facts for the text of the technical report.

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "common/core/console.hpp"
#include "common/core/plugin.hpp"
#include "common/text/re.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "dossier_core/technical_report/report_checks.hpp"
#include "dossier_core/technical_report/technical_report.hpp"
#include "host/config/config.hpp"

namespace kal::dossier_core::detail {

namespace {

// The order is the precedence: a map holding both `id_full` and `nr` is named by its `id_full`.
constexpr const char* KLUCZE_DZIALKI[] = {"id_full", "identyfikator_dzialki", "id", "nr"};

/// The text a parcel-number element stands for ("" when it names none).
std::string tekst_elementu(const Value& element) {
    if (element.is_map()) {
        for (const char* key : KLUCZE_DZIALKI) {
            const Value value = element.get_or(key);
            if (!py::text_or_empty(value).empty()) {
                return py::trimmed_text(value);
            }
        }
        return {};
    }
    if (element.is_float()) {
        const double number = element.as_float();
        // Whole numbers below 9.0e15 are exact in a double and fit std::int64_t, so the cast below
        // loses nothing. 12.0 becomes "12" while 12.5, NaN and infinities give "". The integer
        // form matters because numery_dzialek cuts at the last full stop: a text "12.0" would come
        // out as parcel "0".
        if (!std::isfinite(number) || number != std::floor(number) || std::fabs(number) >= 9.0e15) {
            return {};
        }
        return py::trimmed_text(Value(static_cast<std::int64_t>(number)));
    }
    return py::trimmed_text(element);
}

/// The configured equipment map, or an empty map.
Value konfiguracja_sprzetu() {
    const auto config = kal::plugin::Registry::instance().find<kal::host::config::Api>(
        kal::host::config::MODULE_NAME);
    if (!config) {
        return Value::map();
    }
    const std::optional<Value> sprzet = config->sprzet_config();
    if (!sprzet || !sprzet->is_map()) {
        return Value::map();
    }
    return *sprzet;
}

// A text of white space only counts as empty too, since the test is made after trimming.
std::string tekst_lub_puste_pole(const Value& value) {
    std::string text = py::trimmed_text(value);
    return text.empty() ? std::string(SPRAWOZDANIE_PUSTE_POLE) : text;
}

} // namespace

bool wyglada_na_id_budynku(const Value& value) {
    const std::string text = py::trimmed_text(value);
    if (text.empty()) {
        return false;
    }
    // The closing full stop is required: "123456_7.0001.5" matches, "123456_7.0001" does not. The
    // pattern is compiled once, on the first call with a non-empty text.
    static const re::Regex pattern(R"(^\d{6}_\d\.\d{4}\.)");
    return pattern.match(text).has_value() || text::lower(text).find("auto") != std::string::npos;
}

std::vector<std::string> numery_dzialek(const Value& values) {
    ValueList elements;
    // An empty sequence goes in here and yields nothing. A single value is wrapped as one element
    // when it is truthy, so null, "" and 0 give the empty list, while a lone map goes on to
    // tekst_elementu.
    if (values.is_sequence()) {
        elements = values.elements();
    } else if (py::truthy(values)) {
        elements.push_back(values);
    }
    std::vector<std::string> out;
    for (const Value& element : elements) {
        const std::string text = tekst_elementu(element);
        // "123456_7.0001.12/3" gives "12/3", a text without a full stop is taken whole, and "12."
        // leaves an empty part that is dropped below.
        const std::size_t dot = text.rfind('.');
        const std::string part =
            text::py_strip(dot == std::string::npos ? text : text.substr(dot + 1));
        // Repeats are judged on the short number, so "123456_7.0001.12" and "123456_7.0002.12"
        // together give a single "12". The linear search keeps the first-seen order, which a
        // sorted set would lose.
        if (!part.empty() && std::find(out.begin(), out.end(), part) == out.end()) {
            out.push_back(part);
        }
    }
    return out;
}

std::vector<std::string> numery_dzialek_z_metadanych_wzde(const Value& meta) {
    if (!meta.is_map()) {
        return {};
    }
    // A key counts by the numbers it yields, not by its presence: `dzialki_budynku` holding [""]
    // yields none, so `dzialka_numer` is tried next. Lists of different keys are never merged.
    for (const char* key : {"dzialki_budynku", "dzialka_numer", "identyfikator_dzialki"}) {
        std::vector<std::string> numbers = numery_dzialek(meta.get_or(key));
        if (!numbers.empty()) {
            return numbers;
        }
    }
    return {};
}

std::pair<std::string, std::string> sprzet_sprawozdania(const Value& nadpisanie) {
    Value sprzet = konfiguracja_sprzetu();
    if (nadpisanie.is_map()) {
        for (const std::string& key : nadpisanie.keys()) {
            const Value& value = nadpisanie[key];
            // A blank override is skipped instead of stored, otherwise an empty form field would
            // wipe out the configured name. The value is stored as given, and trimming follows
            // when the result is built.
            if (!py::trimmed_text(value).empty()) {
                sprzet.set(key, value);
            }
        }
    }
    return {tekst_lub_puste_pole(sprzet.get_or("odbiornik_gnss")),
            tekst_lub_puste_pole(sprzet.get_or("strumien_rtn"))};
}

std::string zdanie_mdcp_granice(std::int64_t liczba_przedmiotowych) {
    // Zero takes the singular as well, so a project without subject parcels still gets a complete
    // sentence; 2 is the first count with the plural.
    const char* start = liczba_przedmiotowych <= 1
                            ? "Punkty graniczne działki przedmiotowej spełniają"
                            : "Punkty graniczne działek przedmiotowych spełniają";
    return std::string(start) +
           " standardy dokładnościowe, niniejsza mapa służy do projektowania w odległości "
           "mniejszej niż 4,0 m od "
           "granic nieruchomości (\u00a7 31 ust. 1 standardów technicznych, Dz.U. 2022 poz. 1670).";
}

bool dopisz_zdanie_mdcp_granice(const docx::Document& doc, std::int64_t liczba_przedmiotowych) {
    const std::string zdanie = zdanie_mdcp_granice(liczba_przedmiotowych);
    // grid_cells() gives a spanned cell once for each grid position it covers, so the same
    // paragraph can come up several times. The set of elements lets each be examined once.
    std::unordered_set<xml::Element> seen;
    for (const docx::Table& table : doc.tables()) {
        for (const docx::Row& row : table.rows()) {
            for (const docx::Cell& cell : row.grid_cells()) {
                for (const docx::Paragraph& paragraph : cell.paragraphs()) {
                    if (!seen.insert(paragraph.element()).second) {
                        continue;
                    }
                    const std::string text = paragraph.text();
                    // The marker must be there and the sentence must not. A paragraph already
                    // holding it does not end the search, so a later paragraph with the marker can
                    // still receive it. The comparison is with the exact wording for this count:
                    // the singular form does not stand in for the plural one.
                    if (text.find("przydatność do dalszego wykorzystania") == std::string::npos ||
                        text.find(zdanie) != std::string::npos) {
                        continue;
                    }
                    const std::vector<docx::Run> runs = paragraph.runs();
                    if (runs.empty()) {
                        paragraph.add_run(zdanie);
                    } else {
                        // Only the last run is rewritten, so the earlier runs keep their text and
                        // the sentence takes on the formatting of the last one. "wykorzystania.  "
                        // becomes "wykorzystania. " followed by the sentence.
                        runs.back().set_text(text::py_rstrip(runs.back().text()) + " " + zdanie);
                    }
                    return true;
                }
            }
        }
    }
    // Reached only when no paragraph qualified, which includes the case where each one with the
    // marker already holds the sentence.
    kal::console::warning(
        "[SPRAWOZDANIE] UWAGA: nie znaleziono zdania o analizie materialow - zdanie "
        "MDCP pominiete");
    return false;
}

} // namespace kal::dossier_core::detail
