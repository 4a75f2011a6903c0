#pragma once

// The option --save of the `kalviron document` commands: the generated
// bytes stored as a document of the project (a new version of the stored
// document of the same slot, or a row without versioning) instead of, or
// besides, the --out file.  --nazwa NAZWA names the stored document (the
// kind's own name when left out); documents of one type with one name are
// versions of each other.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/value/value.hpp"
#include "dossier_core/store/document_store.hpp"
#include "tools/option_table.hpp"

namespace kal::tools {

struct DocumentSaveOption {
    bool save = false;
    /// --nazwa; the kind's own name when empty.
    std::optional<std::string> nazwa;
    /// The --out file the run writes after the save, checked before it.
    std::optional<std::string> out;
};

/// The document type and the default name under which a kind of
/// `kalviron document` is stored, from its row of the table of document
/// types (dossier_core/document_types.hpp); nothing for a kind not stored.
std::optional<std::pair<std::string, std::string>> saved_document_kind(std::string_view kind);

/// The sentence of a wrong combination (--nazwa without --save), or nothing.
std::optional<std::string> check_document_save_option(const DocumentSaveOption& option);

/// The `[--out FILE.docx]` row of a one-file document kind writing
/// `default_file` without it.
OptionRow document_out_row(const std::string& default_file);

/// The `[--save` row of a one-file document kind, opening the group its
/// document_nazwa_row() closes.
OptionRow document_save_row();

/// The `[--nazwa NAZWA]]` row: a name that is not blank.
OptionRow document_nazwa_row();

/// The `[--data-dokumentu D]` row of the document kinds.
OptionRow document_date_row();

/// --save, --nazwa and (with --save) --out as read over a table holding
/// document_save_row() and document_nazwa_row().
DocumentSaveOption document_save_option(const OptionValues& values);

/// The name of the stored document of one parcel: --nazwa, else
/// `default_nazwa`, followed by " (działka ID=<dzialka_id>)", so that the
/// documents of different parcels are separate documents and those of one
/// parcel versions of each other.
std::string parcel_document_name(const DocumentSaveOption& option, const std::string& default_nazwa,
                                 const kal::Value& dzialka_id);

/// The name of the stored list of one building: --nazwa as given, else
/// `default_nazwa` followed by the building that `spec` (the JSON object of
/// --spec) names: " (budynek ID=<id>)" for its "id", " (budynek nr <idx>
/// stanu nowego)" for its "idx", " (budynek <identyfikator>)" for the "id"
/// of its "dane"; so that the lists of different buildings are separate
/// documents and those of one building versions of each other.  Nothing is
/// added for a building description that names none of them.
std::string building_document_name(const DocumentSaveOption& option,
                                   const std::string& default_nazwa, const kal::Value& spec);

/// The default name of a drawing list ("wzde-dzialka-rysunek",
/// "wzde-podzial-rysunek", "wzde-budynek-rysunek"): `default_nazwa` with
/// its subject from the change `record` (a decoded JSON object; for a
/// division the parent's): " (działka N)", " (podział działki N)" or
/// " (budynek X)", N and X its `numer`, else the number in its
/// `new_attributes`, else its `local_id`; `default_nazwa` alone when the
/// record has none of them.  The kind's row of the table of document types
/// chooses the form (a kind without a row: the parcel's).
std::string drawing_list_name(std::string_view kind, const std::string& default_nazwa,
                              const kal::Value& record);

/// The name under which `kalviron document <kind>` stores its document: for
/// a kind whose row names its building by --spec ("wzde-budynek")
/// building_document_name of the building choice in the file
/// `options` names under "--spec", for every other kind --nazwa, else
/// `default_nazwa`.
std::string stored_document_name(std::string_view kind, const DocumentSaveOption& option,
                                 const std::string& default_nazwa,
                                 const std::map<std::string, std::string>& options);

/// Stores `bytes` as a document `typ_dokumentu` of the project, named by
/// --nazwa or `default_nazwa`, through zapisz_dokument_operatu (the --out
/// file of `option` checked first: outputs_allowed_before_save), and prints
/// one console line: "Zapisano dokument ID=<id> w bazie projektu (nowa
/// wersja: <plik>)" or "(bez wersji)".  The DocumentSaveResult; nothing
/// after the message "kalviron <command>: nie zapisano dokumentu w bazie
/// projektu (<reason>)" on standard error.
std::optional<kal::Value>
save_generated_document(std::string_view command, const DocumentSaveOption& option,
                        std::int64_t projekt_id, const std::string& typ_dokumentu,
                        const std::string& default_nazwa, const std::string& bytes,
                        const kal::Value& metadane = kal::Value());

/// Stores several documents of the project as one save, through
/// zapisz_dokumenty_operatu (each under its own name; nothing is saved when
/// one cannot be; the `outputs` the run writes into its --out-dir after the
/// save checked first: outputs_allowed_before_save), and prints for each the console line of
/// save_generated_document.  The DocumentSaveResult of each, in order;
/// nothing after the message "kalviron <command>: nie zapisano dokumentów w
/// bazie projektu (<reason>)" on standard error.
std::optional<std::vector<kal::Value>>
save_generated_documents(std::string_view command, std::int64_t projekt_id,
                         const std::vector<dossier_core::DocumentToSave>& documents,
                         const std::vector<std::string>& outputs = {});

} // namespace kal::tools
