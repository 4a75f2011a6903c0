#pragma once

// The document types of the survey documentation, one row per type that a
// project database stores in `typ_dokumentu`: the words its file names
// carry, its default category, whether its file is a PDF, which content
// column holds it, whether a project has one document of it, the words the
// file search reads from it and the `kalviron document` kinds that write it.
// The catalogue, the document store, the technical report and the host read
// their lists from this table (document_types.cpp).  Other stored types
// (zewnetrzny, import_protokol_zestaw, ...) carry none of these and have no
// row; they, and the folders of every type, are the store's and the
// catalogue's own rules.

#include <span>
#include <string_view>

namespace kal::dossier_core {

/// How the name under which a kind stores its document names the
/// document's subject, so that the documents of different subjects are
/// separate documents and those of one subject versions of each other.
enum class DocumentNameSubject {
    /// --nazwa, else the default name.
    none,
    /// --nazwa, else the default name, followed by " (działka ID=<id>)" of
    /// the parcel (tools' parcel_document_name).
    parcel_id,
    /// --nazwa as given, else the default name followed by the building the
    /// --spec file names (tools' building_document_name).
    building_spec,
    /// --nazwa as given, else the default name followed by " (działka N)" of
    /// the drawing's change record (tools' drawing_list_name).
    drawing_parcel,
    /// As drawing_parcel, with " (podział działki N)" of the parent parcel.
    drawing_division,
    /// As drawing_parcel, with " (budynek X)".
    drawing_building,
    /// --nazwa, else the default name, followed by " <n>.xlsx", n counting
    /// the workbooks of one run from 1.
    workbook_number,
};

/// One kind of `kalviron document` that writes (and with --save stores) a
/// document of its row's type.
struct DocumentKindRow {
    /// The kind as the command takes it ("wzde-dzialki").
    std::string_view kind;
    /// Its summary: the line under the kind in `kalviron document --help`.
    std::string_view summary;
    /// The template of SZABLONY_DIR the generator fills (the first it
    /// tries); empty for a kind that fills none.
    std::string_view template_file;
    /// The default name of the stored document.
    std::string_view default_name;
    DocumentNameSubject subject = DocumentNameSubject::none;
};

/// One stored document type.
struct DocumentTypeRow {
    /// The stored `typ_dokumentu` (exact text, lower case).
    std::string_view typ{};
    /// The words (folded, lower case) that the file names of the type carry,
    /// all of them; empty for a type without words.  The file search takes
    /// the types with words in the order of the table.
    std::span<const std::string_view> file_words{};
    /// The category of the documentation a document of the type gets when
    /// its metadata name none; 0 for none.
    int default_category = 0;
    /// Whether its file is a PDF (".pdf" where its name has no known
    /// extension, instead of ".docx").
    bool pdf = false;
    /// Whether its content is a PDF whatever its name says: the store keeps
    /// it in "dokument_pdf", the file search expects ".pdf" where the row
    /// names no extension, and reading prefers its project file to the
    /// content column.  Not "mapa_wynikowa", a PDF only for its file name.
    bool pdf_content = false;
    /// Whether a project has one document of the type: saving it without
    /// versions overwrites the project's row of the type in place.
    bool singleton = false;
    /// The word (folded, lower case) that the file of a change list carries
    /// besides "wykaz zmian" or "wzde" ("dzialka"); empty for a type that
    /// is no change list.
    std::string_view change_list_word{};
    /// The word (folded, lower case) whose file is never the project's
    /// "operat_pdf"; empty for none.  Several types may share one.
    std::string_view operat_pdf_exclusion{};
    /// The `kalviron document` kinds that write it, none for a type only
    /// imported or saved by the catalogue.
    std::span<const DocumentKindRow> kinds{};
};

/// The table, in its fixed order.
std::span<const DocumentTypeRow> document_types();

/// The row of a stored type (compared exactly), or null.
const DocumentTypeRow* find_document_type(std::string_view typ);

/// The row of a `kalviron document` kind, or null; `type_of_document_kind`
/// gives the row of the type it writes.
const DocumentKindRow* find_document_kind(std::string_view kind);
const DocumentTypeRow* type_of_document_kind(std::string_view kind);

/// The default category of a stored type, 0 for none or a type without a row.
int default_document_category(std::string_view typ);

/// Whether the file of a stored type is a PDF; false for a type without a row.
bool is_pdf_document_type(std::string_view typ);

/// Whether the content of a stored type is a PDF (`pdf_content`); false for
/// a type without a row.
bool is_pdf_content_document_type(std::string_view typ);

/// Whether a project has one document of a stored type (`singleton`); false
/// for a type without a row.
bool is_singleton_document_type(std::string_view typ);

/// The change-list word of a stored type (`change_list_word`), empty for a
/// type that is no change list or has no row.
std::string_view change_list_word(std::string_view typ);

} // namespace kal::dossier_core
