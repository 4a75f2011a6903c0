/*
 * Holds what the document commands share for storing a generated document in the project database.
 * The option rows feed a DocumentSaveOption, whose given name wins over a default one; the naming
 * functions add to the default the parcel, building or drawing the document is about. The save
 * functions then check the output files, write to the database and print a result line. They
 * report a failure on standard error and return nothing, so the caller has to test the result.
 */
#include "tools/document_save.hpp"

#include <exception>
#include <iostream>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/sys/fs.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/document_types.hpp"
#include "dossier_core/store/document_store.hpp"
#include "tools/commands.hpp"
#include "tools/output_files.hpp"
#include "tools/project_args.hpp"

namespace kal::tools {

std::optional<std::pair<std::string, std::string>> saved_document_kind(std::string_view kind) {
    const dossier_core::DocumentKindRow* row = dossier_core::find_document_kind(kind);
    if (row == nullptr) {
        return std::nullopt;
    }
    return std::make_pair(std::string(dossier_core::type_of_document_kind(kind)->typ),
                          std::string(row->default_name));
}

OptionRow document_out_row(const std::string& default_file) {
    return {.name = "--out",
            .placeholder = "FILE.docx",
            .description = "plik dokumentu (domyślnie " + default_file +
                           " w bieżącym folderze; z --save tylko podany)"};
}

OptionRow document_save_row() {
    // The bracket opened here is closed by the row of --nazwa, so the two rows must stay next to
    // each other in this order to read "[--save [--nazwa NAZWA]]" in the synopsis.
    return {.name = "--save",
            .kind = OptionKind::flag,
            .description = "zapisuje dokument w bazie projektu (nowa wersja dokumentu tej samej "
                           "nazwy); plik wtedy tylko z --out",
            .usage = "[--save"};
}

OptionRow document_nazwa_row() {
    return {.name = "--nazwa",
            .placeholder = "NAZWA",
            .usage = "[--nazwa NAZWA]]",
            .check = [](const std::string& value) -> std::optional<std::string> {
                // Trimming serves only this test: a name of blanks is refused, while an accepted
                // one is not altered here.
                if (py::trimmed_text(Value(value)).empty()) {
                    return "--nazwa nie może być pusta";
                }
                return std::nullopt;
            }};
}

OptionRow document_date_row() { return {.name = "--data-dokumentu", .placeholder = "D"}; }

DocumentSaveOption document_save_option(const OptionValues& values) {
    const bool save = values.given("--save");
    // Without --save the out field stays empty even if --out was given, so a file named here
    // always accompanies a save.
    return {.save = save,
            .nazwa = values.given_text("--nazwa"),
            .out = save ? values.given_text("--out") : std::nullopt};
}

std::optional<std::string> check_document_save_option(const DocumentSaveOption& option) {
    if (option.nazwa && !option.save) {
        return "--nazwa wymaga --save";
    }
    return std::nullopt;
}

std::string parcel_document_name(const DocumentSaveOption& option, const std::string& default_nazwa,
                                 const Value& dzialka_id) {
    // The parcel is added even to a name given by the user, so documents of several parcels saved
    // under one --nazwa stay apart: "Opis" for parcel 12 becomes "Opis (działka ID=12)".
    return (option.nazwa ? *option.nazwa : default_nazwa) +
           " (działka ID=" + py::py_str(dzialka_id) + ")";
}

namespace {

/// A building description's reference as text: a non-empty text trimmed, or a number; else nothing.
std::optional<std::string> reference_text(const Value* value) {
    // True and false are turned away along with null, so neither can end up as a reference in a
    // document name.
    if (value == nullptr || value->is_none() || value->is_bool()) {
        return std::nullopt;
    }
    if (value->is_str()) {
        const std::string text = py::trimmed_text(*value);
        return text.empty() ? std::nullopt : std::optional<std::string>(text);
    }
    if (value->is_int() || value->is_float()) {
        return py::py_str(*value);
    }
    return std::nullopt;
}

} // namespace

std::string building_document_name(const DocumentSaveOption& option,
                                   const std::string& default_nazwa, const Value& spec) {
    // Unlike the parcel names, a given name is used as it is, with no building added.
    if (option.nazwa) {
        return *option.nazwa;
    }
    const std::string& nazwa = default_nazwa;
    if (!spec.is_map()) {
        return nazwa;
    }
    // The first usable reference wins: id, then idx, then the id inside dane. With a blank id and
    // idx 2 the name ends in "(budynek nr 2 stanu nowego)"; with none of the three the default
    // name stands alone.
    if (const auto id = reference_text(spec.find("id"))) {
        return nazwa + " (budynek ID=" + *id + ")";
    }
    if (const auto idx = reference_text(spec.find("idx"))) {
        return nazwa + " (budynek nr " + *idx + " stanu nowego)";
    }
    const Value* dane = spec.find("dane");
    if (dane != nullptr && dane->is_map()) {
        if (const auto identifier = reference_text(dane->find("id"))) {
            return nazwa + " (budynek " + *identifier + ")";
        }
    }
    return nazwa;
}

std::string drawing_list_name(std::string_view kind, const std::string& default_nazwa,
                              const Value& record) {
    if (!record.is_map()) {
        return default_nazwa;
    }
    std::optional<std::string> subject = reference_text(record.find("numer"));
    const Value* attributes = record.find("new_attributes");
    // The record's own numer comes first, then these keys in this order, and local_id last. The
    // test of subject inside the loop keeps a later key from replacing one already found.
    for (const char* key : {"numer", "numer_dzialki", "numer_budynku"}) {
        if (!subject && attributes != nullptr && attributes->is_map()) {
            subject = reference_text(attributes->find(key));
        }
    }
    if (!subject) {
        subject = reference_text(record.find("local_id"));
    }
    if (!subject) {
        return default_nazwa;
    }
    const dossier_core::DocumentKindRow* row = dossier_core::find_document_kind(kind);
    // A kind without a row gets no special wording and falls through to the parcel form at the
    // end.
    const auto way = row != nullptr ? row->subject : dossier_core::DocumentNameSubject::none;
    if (way == dossier_core::DocumentNameSubject::drawing_division) {
        return default_nazwa + " (podział działki " + *subject + ")";
    }
    if (way == dossier_core::DocumentNameSubject::drawing_building) {
        return default_nazwa + " (budynek " + *subject + ")";
    }
    return default_nazwa + " (działka " + *subject + ")";
}

std::string stored_document_name(std::string_view kind, const DocumentSaveOption& option,
                                 const std::string& default_nazwa,
                                 const std::map<std::string, std::string>& options) {
    const dossier_core::DocumentKindRow* row = dossier_core::find_document_kind(kind);
    // Only kinds named after a building description read the --spec file; the others, and a run
    // without --spec, use the given or default name.
    if (row != nullptr && row->subject == dossier_core::DocumentNameSubject::building_spec) {
        const auto spec = options.find("--spec");
        if (spec != options.end()) {
            Value parsed;
            try {
                parsed = json::parse_strict(fs::read_file_bytes(spec->second));
            } catch (const kal::Error& failure) {
                // The error is raised again with the path in it, so the user learns which file
                // could not be read or parsed.
                throw ValueError("Nie odczytano opisu budynku z " + spec->second + " (" +
                                 failure.what() + ")");
            }
            return building_document_name(option, default_nazwa, parsed);
        }
    }
    return option.nazwa ? *option.nazwa : default_nazwa;
}

namespace {

/// The result line of a stored document; beside a JSON document on
/// standard output, on standard error.
void say_saved(const Value& result) {
    // This flag chooses only the wording: with it the line names the stored file, without it the
    // line says there is no version.
    const bool version = py::truthy(result.get_or("nowa_wersja"));
    (json_result() ? std::cerr : std::cout)
        << "Zapisano dokument ID=" << py::py_str(result.get_or("dokument_id"))
        << " w bazie projektu ("
        << (version ? "nowa wersja: " + py::py_str(result.get_or("plik"))
                    : std::string("bez wersji"))
        << ")\n";
}

} // namespace

std::optional<std::vector<Value>>
save_generated_documents(std::string_view command, std::int64_t projekt_id,
                         const std::vector<dossier_core::DocumentToSave>& documents,
                         const std::vector<std::string>& outputs) {
    // Checked before anything is stored, so a refused output file leaves the database as it was.
    if (!outputs_allowed_before_save(command, outputs, true)) {
        return std::nullopt;
    }
    try {
        // The whole set goes to the store in one call, and result lines are printed only after it
        // returns; if it throws, no document is announced as saved.
        std::vector<Value> results =
            dossier_core::zapisz_dokumenty_operatu(Value(projekt_id), documents);
        for (const Value& result : results) {
            say_saved(result);
        }
        return results;
    } catch (const std::exception& failure) {
        console::flush();
        std::cerr << "kalviron " << command << ": nie zapisano dokumentów w bazie projektu ("
                  << failure.what() << ")\n";
        return std::nullopt;
    }
}

std::optional<Value> save_generated_document(std::string_view command,
                                             const DocumentSaveOption& option,
                                             std::int64_t projekt_id,
                                             const std::string& typ_dokumentu,
                                             const std::string& default_nazwa,
                                             const std::string& bytes, const Value& metadane) {
    // Without --out there is no file to check and the document goes to the database alone.
    if (option.out && !outputs_allowed_before_save(command, {*option.out})) {
        return std::nullopt;
    }
    const std::string nazwa = option.nazwa ? *option.nazwa : default_nazwa;
    try {
        const Value result = dossier_core::zapisz_dokument_operatu(
            Value(projekt_id), Value(typ_dokumentu), Value(nazwa), bytes, metadane);
        say_saved(result);
        return result;
    } catch (const std::exception& failure) {
        // Flushed before the message is written, so that earlier output is not left waiting behind
        // the error.
        console::flush();
        std::cerr << "kalviron " << command << ": nie zapisano dokumentu w bazie projektu ("
                  << failure.what() << ")\n";
        return std::nullopt;
    }
}

} // namespace kal::tools
