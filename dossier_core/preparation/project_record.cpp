// The project record of a generation, its written location and the
// completion date of the work.

#include "dossier_core/preparation/project_record.hpp"

#include <optional>
#include <utility>

#include "common/core/errors.hpp"
#include "common/sys/clock.hpp"
#include "common/text/text.hpp"
#include "common/value/fields.hpp"
#include "common/value/py.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/preparation/preparation.hpp"

namespace kal::dossier_core {

namespace {

namespace db = kal::host::database;

/// The text form of a field, "" when it is missing or empty, trimmed.
std::string trimmed_field(const RecordRef& record, std::string_view name) {
    return py::trimmed_text(record.get_or(name));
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
        if (const std::optional<Date> date = fields::calendar_date(text)) {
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
    if (const std::optional<Date> date = fields::calendar_date(text)) {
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
