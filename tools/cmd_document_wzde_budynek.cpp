// The kind "wzde-budynek" of `kalviron document`: the list of changes of the
// data of one building of a project.
//
//   kalviron document wzde-budynek --project DB.sqlite [--id N] --spec SPEC.json
//                                  [--out FILE.docx] [--data-dokumentu D]
//
// SPEC.json describes the building as a JSON object: "typ" ("baza",
// "nowy", "usuniety", "deleted" or "reczny"), "id" (the `Budynek` id of a
// base building, else the building identifier), "idx" (a position in the
// project's new-state building list), "stan_nowy_idx" (the position of a
// base building's new state) and "dane" (the data of a manual building).
// Warnings of the list (the corners of an outline without a surveyed point,
// whose cell then reads "-") go to standard error, each after "Ostrzeżenie: ".
// --save stores the list with the metadata the technical report reads.

#include <cstdint>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include "common/core/errors.hpp"
#include "common/sys/fs.hpp"
#include "common/value/fields.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/dossier_core.hpp"
#include "dossier_core/preparation/state.hpp"
#include "tools/document_kinds.hpp"

namespace kal::tools {

namespace {

/// The building description of SPEC.json; ValueError (Polish) for a file that cannot be
/// read, is not standard JSON (NaN and Infinity are refused), holds no
/// object, or holds a key or a value a building description does not take.
Value building_spec(const std::string& path) {
    Value spec;
    try {
        spec = json::parse_strict(kal::fs::read_file_bytes(path));
    } catch (const kal::Error& e) {
        throw ValueError("Nie odczytano opisu budynku z " + path + " (" + e.what() + ")");
    }
    const fields::Record record(spec, "Plik opisu budynku " + path);
    record.only_keys({"typ", "id", "idx", "stan_nowy_idx", "dane"});
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    const std::optional<std::string> typ =
        record.choice("typ", {"baza", "nowy", "usuniety", "deleted", "reczny"});
    if (!typ) {
        throw ValueError(record.where() + ": brak pola \u201etyp\u201d (oczekiwano jednego z "
                                          "tekstów: baza, nowy, usuniety, deleted, reczny)");
    }
    if (*typ == "baza") {
        // The id of the project's building row.
        if (!record.integer("id", 1, most)) {
            throw ValueError(record.where() +
                             ": brak pola \u201eid\u201d (id budynku bazowego, liczba całkowita)");
        }
    } else {
        static_cast<void>(record.text("id"));
    }
    static_cast<void>(record.integer("idx", 0, most));
    static_cast<void>(record.integer("stan_nowy_idx", 0, most));
    const Value dane = record.object("dane");
    if (dane.is_map()) {
        const fields::Record manual(dane, record.where() + ", pole \u201edane\u201d");
        manual.only_keys({"id", "powierzchnia", "kondygnacje_nadziemne", "kondygnacje_podziemne",
                          "rodzaj", "adres"});
        static_cast<void>(manual.text_or_number("id"));
        static_cast<void>(manual.number("powierzchnia", fields::SQUARE_METRES));
        static_cast<void>(manual.integer("kondygnacje_nadziemne", 0, 1000));
        static_cast<void>(manual.integer("kondygnacje_podziemne", 0, 1000));
        static_cast<void>(manual.text("rodzaj"));
        // The address: a map of its parts, or one text.
        const Value* adres = manual.find("adres");
        if (adres != nullptr && !adres->is_map() && !adres->is_str()) {
            manual.refuse("adres", "obiektem JSON (ulica, numer, miejscowosc) albo tekstem",
                          *adres);
        }
        if (adres != nullptr && adres->is_map()) {
            const fields::Record address(*adres, manual.where() + ", pole \u201eadres\u201d");
            address.only_keys({"ulica", "numer", "miejscowosc"});
            static_cast<void>(address.text("ulica"));
            static_cast<void>(address.text_or_number("numer"));
            static_cast<void>(address.text("miejscowosc"));
        }
    }
    return spec;
}

std::string generate_wzde_budynek(const DocumentRequest& request) {
    const Value spec = building_spec(request.options.at("--spec"));
    static_cast<void>(dossier_core::pobierz_ostrzezenia_wzde_budynku());
    std::string bytes = dossier_core::generuj_wzde_budynki(Value(request.projekt_id), spec);
    // What the list could not show (a partial outline's corners) is said.
    for (const std::string& warning : dossier_core::pobierz_ostrzezenia_wzde_budynku()) {
        std::cerr << "Ostrzeżenie: " << warning << "\n";
    }
    return bytes;
}

const DocumentKindRegistration wzde_budynek_registration(DocumentKind{
    "wzde-budynek",
    {{.name = "--spec",
      .placeholder = "SPEC.json",
      .description =
          "plik JSON specyfikacji budynku (typ baza|nowy|usuniety|reczny, wiersz budynku)",
      .required = true}},
    generate_wzde_budynek,
    nullptr,
    // What the technical report reads of the list.
    [](const DocumentRequest&) { return dossier_core::pobierz_metadane_wzde_budynku(); },
});

} // namespace

} // namespace kal::tools
