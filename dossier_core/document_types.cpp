// The table of document types.  The rows with file words come first, in the
// order the file search tries them; a new type without words goes after them.

#include "dossier_core/document_types.hpp"

namespace kal::dossier_core {

namespace {

using Subject = DocumentNameSubject;

// File words are lower case and carry no Polish diacritics ("porownania", "wspolrzednych"), unlike
// the titles of the document kinds below, so a word copied from a title must be reduced to this
// form first. These arrays sit at namespace scope because the rows of the table only refer to
// them; they have to outlive every row handed out.
constexpr std::string_view kWordsMapaPorownania[] = {"mapa", "porownania"};
constexpr std::string_view kWordsSzkicPolowy[] = {"szkic", "polowy"};
constexpr std::string_view kWordsSzkicEgib[] = {"szkic", "aktualizacji", "egib"};
constexpr std::string_view kWordsSzkicGraniczny[] = {"szkic", "graniczny"};
// "grunt" is a stem rather than a whole word: the title of this type has "gruntowych".
constexpr std::string_view kWordsWykazGruntowy[] = {"wykaz", "zmian", "grunt"};
constexpr std::string_view kWordsWykazSzczegolow[] = {"wykaz", "wspolrzednych"};
constexpr std::string_view kWordsWykazPunktowEgib[] = {"wykaz", "wspolrzednych", "egib"};
constexpr std::string_view kWordsWzdeDzialka[] = {"wykaz", "zmian", "dzialka"};
constexpr std::string_view kWordsWzdeBudynek[] = {"wykaz", "zmian", "budynek"};
constexpr std::string_view kWordsWzdePunkt[] = {"wykaz", "zmian", "punkt"};
constexpr std::string_view kWordsSprawozdanie[] = {"sprawozdanie"};
constexpr std::string_view kWordsOkladka[] = {"okladka"};

constexpr DocumentKindRow kKindsWykazGruntowy[] = {
    {"wykaz-gruntowy",
     "wykaz zmian gruntowych: jeden skoroszyt xlsx na grupę działek (podział albo grupa ogólna), "
     "bez daty dokumentu",
     "", "Wykaz zmian gruntowych", Subject::workbook_number},
};
constexpr DocumentKindRow kKindsWykazSzczegolow[] = {
    {"wykaz-szczegolow", "wykaz współrzędnych szczegółów terenowych projektu, plik docx",
     "wykaz_wspolrzednych.docx", "Wykaz współrzędnych punktów szczegółów", Subject::none},
};
// The file name is the same as for "wykaz-szczegolow", so it does not tell the two types apart;
// the kind does.
constexpr DocumentKindRow kKindsWykazPunktowEgib[] = {
    {"wykaz-egib",
     "wykaz współrzędnych punktów granicznych EGiB (z zapisanego wykazu zmian, z mapowania albo z "
     "kategorii), plik docx",
     "wykaz_wspolrzednych.docx", "Wykaz współrzędnych punktów EGiB", Subject::none},
};
// One type covers three kinds that share a file name. They differ in the source of the data and in
// the subject: the drawing kinds name a parcel or a division, the first names none.
constexpr DocumentKindRow kKindsWzdeDzialka[] = {
    {"wzde-dzialki", "wykaz zmian danych ewidencyjnych wybranych działek, plik docx",
     "wzde_dzialki_nowy.docx", "Wykaz zmian danych ewidencyjnych działek", Subject::none},
    {"wzde-dzialka-rysunek",
     "wykaz zmian danych działki z rekordu zmiany edytora rysunku, plik docx",
     "wzde_dzialki_nowy.docx", "Wykaz zmian danych ewidencyjnych działki z rysunku",
     Subject::drawing_parcel},
    {"wzde-podzial-rysunek",
     "wykaz zmian danych przy podziale działki z rekordów rysunku, plik docx",
     "wzde_dzialki_nowy.docx", "Wykaz zmian danych ewidencyjnych podziału działki z rysunku",
     Subject::drawing_division},
};
constexpr DocumentKindRow kKindsWzdeBudynek[] = {
    {"wzde-budynek", "wykaz zmian danych ewidencyjnych jednego budynku, plik docx",
     "wzde_budynku_NOWY.docx", "Wykaz zmian danych ewidencyjnych budynku", Subject::building_spec},
    {"wzde-budynek-rysunek",
     "wykaz zmian danych budynku z rekordu zmiany edytora rysunku, plik docx",
     "wzde_budynku_NOWY.docx", "Wykaz zmian danych ewidencyjnych budynku z rysunku",
     Subject::drawing_building},
};
// Both kinds share file name, title and subject, as each docx concerns one parcel;
// "wzde-punkty-multi" differs in yielding one such file per parcel.
constexpr DocumentKindRow kKindsWzdePunkt[] = {
    {"wzde-punkty", "wykaz zmian danych punktów granicznych jednej działki, plik docx",
     "wzde_punkty.docx", "Wykaz zmian danych ewidencyjnych punktów", Subject::parcel_id},
    {"wzde-punkty-multi",
     "wykazy zmian danych punktów granicznych kilku działek, jeden plik docx na działkę",
     "wzde_punkty.docx", "Wykaz zmian danych ewidencyjnych punktów", Subject::parcel_id},
};
constexpr DocumentKindRow kKindsSprawozdanie[] = {
    {"sprawozdanie",
     "sprawozdanie techniczne z danych REPORT.json, plik docx; --check-map: kontrola mapy "
     "porównania",
     "sprawozdanie_techniczne.docx", "Sprawozdanie techniczne", Subject::none},
};
constexpr DocumentKindRow kKindsOkladka[] = {
    {"okladka", "okładka operatu (strona tytułowa) projektu, plik docx", "okladka.docx", "Okładka",
     Subject::none},
};
constexpr DocumentKindRow kKindsSpis[] = {
    {"spis-tresci", "spis treści operatu projektu, plik docx", "spis_tresci.docx", "Spis treści",
     Subject::none},
};

// The initializers must keep the order in which the row type declares its fields, and a field left
// out takes its default. `typ` and each `kind` have to stay unique over the whole table, since the
// lookups stop at the first match. Exclusion words are coarser than types: "wykaz" stands in the
// coordinate lists, the land list and the three wzde rows alike. The `change_list_word` of a wzde
// row repeats its third file word. Each row that sets `pdf_content` sets `pdf` too.
constexpr DocumentTypeRow kDocumentTypes[] = {
    {.typ = "mapa_porownania",
     .file_words = kWordsMapaPorownania,
     .default_category = 5,
     .pdf = true,
     .pdf_content = true,
     .operat_pdf_exclusion = "mapa"},
    {.typ = "szkic_polowy",
     .file_words = kWordsSzkicPolowy,
     .default_category = 7,
     .pdf = true,
     .pdf_content = true,
     .operat_pdf_exclusion = "szkic"},
    {.typ = "szkic_egib",
     .file_words = kWordsSzkicEgib,
     .default_category = 7,
     .pdf = true,
     .pdf_content = true,
     .operat_pdf_exclusion = "szkic"},
    {.typ = "szkic_graniczny", .file_words = kWordsSzkicGraniczny, .operat_pdf_exclusion = "szkic"},
    {.typ = "wykaz_gruntowy",
     .file_words = kWordsWykazGruntowy,
     .operat_pdf_exclusion = "wykaz",
     .kinds = kKindsWykazGruntowy},
    {.typ = "wykaz_szczegolow",
     .file_words = kWordsWykazSzczegolow,
     .operat_pdf_exclusion = "wykaz",
     .kinds = kKindsWykazSzczegolow},
    {.typ = "wykaz_punktow_egib",
     .file_words = kWordsWykazPunktowEgib,
     .operat_pdf_exclusion = "wykaz",
     .kinds = kKindsWykazPunktowEgib},
    {.typ = "wzde_dzialka",
     .file_words = kWordsWzdeDzialka,
     .change_list_word = "dzialka",
     .operat_pdf_exclusion = "wykaz",
     .kinds = kKindsWzdeDzialka},
    {.typ = "wzde_budynek",
     .file_words = kWordsWzdeBudynek,
     .change_list_word = "budynek",
     .operat_pdf_exclusion = "wykaz",
     .kinds = kKindsWzdeBudynek},
    {.typ = "wzde_punkt",
     .file_words = kWordsWzdePunkt,
     .change_list_word = "punkt",
     .operat_pdf_exclusion = "wykaz",
     .kinds = kKindsWzdePunkt},
    {.typ = "sprawozdanie",
     .file_words = kWordsSprawozdanie,
     .default_category = 3,
     .operat_pdf_exclusion = "sprawozdanie",
     .kinds = kKindsSprawozdanie},
    {.typ = "okladka",
     .file_words = kWordsOkladka,
     .default_category = 1,
     .singleton = true,
     .operat_pdf_exclusion = "okladka",
     .kinds = kKindsOkladka},
    {.typ = "spis", .singleton = true, .kinds = kKindsSpis},
    {.typ = "operat_pdf", .pdf = true, .pdf_content = true, .singleton = true},
    {.typ = "mapa_wynikowa", .pdf = true},
    {.typ = "protokol", .operat_pdf_exclusion = "protokol"},
    {.typ = "zawiadomienie", .operat_pdf_exclusion = "zawiadomienie"},
};

} // namespace

// The span views the static table, so it stays valid for the whole run and gives the rows in table
// order.
std::span<const DocumentTypeRow> document_types() { return kDocumentTypes; }

// Compares exactly, case included. The pointer leads into the static table: the caller must not
// free it and may keep it.
const DocumentTypeRow* find_document_type(std::string_view typ) {
    for (const DocumentTypeRow& row : kDocumentTypes) {
        if (row.typ == typ) {
            return &row;
        }
    }
    // An unknown type is an ordinary result, not an error; the helpers below turn it into 0, false
    // or an empty view.
    return nullptr;
}

// The type cannot be derived from the spelling of the kind: "wykaz-egib" belongs to
// "wykaz_punktow_egib" and "wzde-podzial-rysunek" to "wzde_dzialka". Rows without kinds are passed
// over, as their inner loop has nothing to visit.
const DocumentTypeRow* type_of_document_kind(std::string_view kind) {
    for (const DocumentTypeRow& row : kDocumentTypes) {
        for (const DocumentKindRow& one : row.kinds) {
            if (one.kind == kind) {
                return &row;
            }
        }
    }
    return nullptr;
}

// Finds the owning type first and then searches only its kinds, so both lookups agree on where a
// kind belongs.
const DocumentKindRow* find_document_kind(std::string_view kind) {
    if (const DocumentTypeRow* row = type_of_document_kind(kind)) {
        for (const DocumentKindRow& one : row->kinds) {
            if (one.kind == kind) {
                return &one;
            }
        }
    }
    // Reached only for an unknown kind, because a row found above is known to hold a match.
    return nullptr;
}

// "szkic_polowy" gives 7 and "okladka" 1. An unknown type gives 0, a number no row sets
// explicitly.
int default_document_category(std::string_view typ) {
    const DocumentTypeRow* row = find_document_type(typ);
    return row != nullptr ? row->default_category : 0;
}

// The null test must come first; it keeps an unknown type from being dereferenced and makes the
// answer false.
bool is_pdf_document_type(std::string_view typ) {
    const DocumentTypeRow* row = find_document_type(typ);
    return row != nullptr && row->pdf;
}

// A narrower question than `is_pdf_document_type`: "operat_pdf" sets both flags, "mapa_wynikowa"
// only `pdf`.
bool is_pdf_content_document_type(std::string_view typ) {
    const DocumentTypeRow* row = find_document_type(typ);
    return row != nullptr && row->pdf_content;
}

// Set for "okladka", "spis" and "operat_pdf". This only reports the flag; keeping to a single
// document is up to the caller.
bool is_singleton_document_type(std::string_view typ) {
    const DocumentTypeRow* row = find_document_type(typ);
    return row != nullptr && row->singleton;
}

// "wzde_budynek" gives "budynek". The view refers to a string literal, so it may be stored; an
// unknown type gives an empty view.
std::string_view change_list_word(std::string_view typ) {
    const DocumentTypeRow* row = find_document_type(typ);
    return row != nullptr ? row->change_list_word : std::string_view();
}

} // namespace kal::dossier_core
