#pragma once

// The project record of a generation: its lookup in the caller's database
// session, the lenient reading of its written location (each failed check
// a warning, not an error), and the completion date of the work as the
// cover page prints it.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/value/value.hpp"
#include "dossier_core/preparation/records.hpp"
#include "host/database/database.hpp"

namespace kal::dossier_core {

/// `pobierz_dane_projektu`: the first `Projekt` of `session` whose `id`
/// equals `projekt_id`.  The row belongs to the caller's session.
/// ValueError "Nie znaleziono projektu o ID <id>" when there is none;
/// database errors pass unchanged.
std::shared_ptr<kal::host::database::Projekt>
pobierz_dane_projektu(const Value& projekt_id, kal::host::database::DbSession& session);

/// The written location of a project as the documents print it.
struct LokalizacjaProjektu {
    Value gmina;
    Value jednostka;
    /// The location identifier `teryt` gave, or "" when its check failed.
    Value identyfikator;
    Value obreb;
};

/// `normalizuj_date_zakonczenia`: the completion date as "%d.%m.%Y", or
/// null for a null value or a blank text.  A date (or date-time) is
/// formatted; any other value is read from its trimmed text form, first as
/// "%d.%m.%Y", then as "%Y-%m-%d" (one-digit day and month accepted).
/// ValueError "Niepoprawna data zakończenia prac: <repr of the text>
/// (oczekiwano dd.mm.rrrr)" when neither reads the whole text: the text in
/// single quotes, or double quotes when it holds a single quote and no
/// double quote, escaped as Python's repr().
Value normalizuj_date_zakonczenia(const Value& value);

/// A date field of a project record (`zgl_data`, `data_pomiaru`) as
/// "%d.%m.%Y": a date or date-time, or a text read as "%d.%m.%Y" or
/// "%Y-%m-%d" (one-digit day and month accepted).  ValueError naming the
/// field, the project and the value, and the forms read, for anything else.
std::string sformatowana_data_pola(const RecordRef& record, std::string_view field,
                                   const Value& value);

namespace detail {

/// `probuj`: `func()`, or `fallback` when it raises
/// LocationValidationError, which then becomes the warning "<opis>: <text>"
/// in `ostrzezenia`.  Other errors pass unchanged.
Value probuj(std::string_view opis, const std::function<Value()>& func, const Value& fallback,
             std::vector<std::string>& ostrzezenia);

/// `lokalizacja_wpisana_w_projekcie`: commune, cadastral unit, location
/// identifier and precinct of the project, each checked through `teryt`;
/// a check the register does not confirm appends a warning to
/// `ostrzezenia` (labels "Gmina", "Jednostka ewidencyjna", "Identyfikator
/// lokalizacji", "Obręb") and gives the written value instead.  Errors of
/// the fallbacks, and errors other than LocationValidationError, pass on;
/// the warnings appended before stay.
LokalizacjaProjektu lokalizacja_wpisana_w_projekcie(const RecordRef& projekt,
                                                    std::vector<std::string>& ostrzezenia);

} // namespace detail

} // namespace kal::dossier_core
