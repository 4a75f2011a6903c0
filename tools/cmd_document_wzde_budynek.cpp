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

#include <iostream>
#include <map>
#include <optional>
#include <string>

#include "common/core/errors.hpp"
#include "common/sys/fs.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/dossier_core.hpp"
#include "dossier_core/preparation/state.hpp"
#include "tools/document_kinds.hpp"

namespace kal::tools {

namespace {

/// The spec of SPEC.json; ValueError (Polish) for a file that cannot be
/// read, is not standard JSON (NaN and Infinity are refused) or holds no
/// object.
Value building_spec(const std::string& path) {
    Value spec;
    try {
        spec = json::parse_strict(kal::fs::read_file_bytes(path));
    } catch (const kal::Error& e) {
        throw ValueError("Nie odczytano opisu budynku z " + path + " (" + e.what() + ")");
    }
    if (!spec.is_map()) {
        throw ValueError("Plik opisu budynku " + path + " musi zawierać obiekt JSON");
    }
    // The whole numbers the list reads, their range checked before they are read.
    for (const char* field : {"id", "idx", "stan_nowy_idx"}) {
        if (const Value* number = spec.find(field); number != nullptr && number->is_big_int()) {
            throw ValueError("Plik opisu budynku " + path + ": pole " + field +
                             " ma liczbę całkowitą spoza zakresu (od -9223372036854775808 do "
                             "9223372036854775807): " +
                             py::py_str(*number));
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
    "--spec SPEC.json",
    {"--spec"},
    {"--spec"},
    generate_wzde_budynek,
    nullptr,
    // What the technical report reads of the list.
    [](const DocumentRequest&) { return dossier_core::pobierz_metadane_wzde_budynku(); },
});

} // namespace

} // namespace kal::tools
