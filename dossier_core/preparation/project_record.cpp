// The project record of a generation, its written location and the
// completion date of the work.

#include "dossier_core/preparation/project_record.hpp"

#include <optional>
#include <utility>

#include "common/core/errors.hpp"
#include "common/sys/clock.hpp"
#include "common/text/re.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "dossier_core/host_bindings.hpp"
#include "dossier_core/preparation/preparation.hpp"

namespace kal::dossier_core {

namespace {

namespace db = kal::host::database;

/// The text form of a field, "" when it is missing or empty, trimmed.
std::string trimmed_field(const RecordRef& record, std::string_view name) {
    return py::trimmed_text(record.get_or(name));
}

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

/// The date of the day, month and year texts, or nothing when they name no
/// calendar day.
std::optional<Date> calendar_date(const std::string& year, const std::string& month,
                                  const std::string& day) {
    static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const Date date(std::stoi(year), std::stoi(month), std::stoi(day));
    if (date.year < 1 || date.month < 1 || date.month > 12 || date.day < 1) {
        return std::nullopt;
    }
    const int last = DAYS[date.month - 1] + (date.month == 2 && is_leap(date.year) ? 1 : 0);
    if (date.day > last) {
        return std::nullopt;
    }
    return date;
}

/// The text read as "%d.%m.%Y", then as "%Y-%m-%d"; the first that reads the
/// whole text and names a calendar day wins.
std::optional<Date> read_completion_date(const std::string& text) {
    static const re::Regex dotted(R"(([0-9]{1,2})\.([0-9]{1,2})\.([0-9]{4}))");
    static const re::Regex iso(R"(([0-9]{4})-([0-9]{1,2})-([0-9]{1,2}))");
    if (const auto match = dotted.fullmatch(text)) {
        if (auto date = calendar_date(*match->group(3), *match->group(2), *match->group(1))) {
            return date;
        }
    }
    if (const auto match = iso.fullmatch(text)) {
        if (auto date = calendar_date(*match->group(1), *match->group(2), *match->group(3))) {
            return date;
        }
    }
    return std::nullopt;
}

} // namespace

std::string sformatowana_data_pola(const RecordRef& record, std::string_view field,
                                   const Value& value) {
    if (value.is_datetime()) {
        return clock::format(value.as_datetime(), "%d.%m.%Y");
    }
    if (value.is_date()) {
        return clock::format(value.as_date(), "%d.%m.%Y");
    }
    const std::string text = text::py_strip(py::py_str(value));
    if (value.is_str()) {
        if (const std::optional<Date> date = read_completion_date(text)) {
            return clock::format(*date, "%d.%m.%Y");
        }
    }
    const Value id = record.get_or("id");
    throw ValueError("Pole " + std::string(field) + " projektu" +
                     (id.is_none() ? std::string() : " " + py::py_str(id)) +
                     " zawiera datę, której nie można odczytać: " + py::py_repr_text(text) +
                     " (czytane są daty w postaci dd.mm.rrrr i rrrr-mm-dd)");
}

std::shared_ptr<db::Projekt> pobierz_dane_projektu(const Value& projekt_id,
                                                   db::DbSession& session) {
    // The cached register states and lists are left unloaded: a column is
    // read when first asked for, so a document that never reads them does
    // not pay for the size of the register the project was made from.
    auto query = session.query<db::Projekt>().filter_by({{"id", projekt_id}});
    if (const auto& light = detail::bound().database->bez_ciezkich_kolumn_projektu) {
        query.options(light());
    }
    std::shared_ptr<db::Projekt> projekt = query.first();
    if (!projekt) {
        throw ValueError("Nie znaleziono projektu o ID " + py::py_str(projekt_id));
    }
    return projekt;
}

Value normalizuj_date_zakonczenia(const Value& value) {
    if (value.is_none()) {
        return Value();
    }
    if (value.is_datetime()) {
        return Value(clock::format(value.as_datetime(), "%d.%m.%Y"));
    }
    if (value.is_date()) {
        return Value(clock::format(value.as_date(), "%d.%m.%Y"));
    }
    const std::string text = text::py_strip(py::py_str(value));
    if (text.empty()) {
        return Value();
    }
    if (const std::optional<Date> date = read_completion_date(text)) {
        return Value(clock::format(*date, "%d.%m.%Y"));
    }
    throw ValueError("Niepoprawna data zakończenia prac: " + py::py_repr_text(text) +
                     " (oczekiwano dd.mm.rrrr)");
}

namespace detail {

Value probuj(std::string_view opis, const std::function<Value()>& func, const Value& fallback,
             std::vector<std::string>& ostrzezenia) {
    try {
        return func();
    } catch (const host::admin_boundary_checks::LocationValidationError& error) {
        ostrzezenia.push_back(std::string(opis) + ": " + error.what());
        return fallback;
    }
}

LokalizacjaProjektu lokalizacja_wpisana_w_projekcie(const RecordRef& projekt,
                                                    std::vector<std::string>& ostrzezenia) {
    const host::teryt::Api& teryt = *bound().teryt;
    const Value unit_text(trimmed_field(projekt, "zgl_jednostka"));
    LokalizacjaProjektu out;
    // Each fallback is computed before its attempt, so an error of the
    // fallback ends the check even when the attempt would succeed.
    const Value gmina_fallback = teryt.nazwa_gminy_z_jednostki(unit_text);
    out.gmina = probuj(
        "Gmina", [&] { return nazwa_gminy_z_projektu(projekt); }, gmina_fallback, ostrzezenia);
    out.jednostka = probuj(
        "Jednostka ewidencyjna", [&] { return nazwa_jednostki_ewidencyjnej_z_projektu(projekt); },
        unit_text, ostrzezenia);
    out.identyfikator = probuj(
        "Identyfikator lokalizacji",
        [&] { return teryt.identyfikator_lokalizacji_projektu(teryt_project_record(projekt)); },
        Value(""), ostrzezenia);
    const Value obreb_fallback(trimmed_field(projekt, "zgl_obreb"));
    // The precinct is asked with the written name as stored, untrimmed.
    const Value zgl_obreb = projekt.get_or("zgl_obreb", Value(""));
    out.obreb = probuj(
        "Obręb", [&] { return teryt.formalna_nazwa_obrebu(zgl_obreb, {}, out.identyfikator); },
        obreb_fallback, ostrzezenia);
    return out;
}

} // namespace detail

} // namespace kal::dossier_core
