// The table of document types.  The rows with file words come first, in the
// order the file search tries them; a new type without words goes after them.

#include "dossier_core/document_types.hpp"

namespace kal::dossier_core {

namespace {

using Subject = DocumentNameSubject;

constexpr std::string_view kWordsMapaPorownania[] = {"mapa", "porownania"};
constexpr std::string_view kWordsSzkicPolowy[] = {"szkic", "polowy"};
constexpr std::string_view kWordsSzkicEgib[] = {"szkic", "aktualizacji", "egib"};
constexpr std::string_view kWordsSzkicGraniczny[] = {"szkic", "graniczny"};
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
constexpr DocumentKindRow kKindsWykazPunktowEgib[] = {
    {"wykaz-egib",
     "wykaz współrzędnych punktów granicznych EGiB (z zapisanego wykazu zmian, z mapowania albo z "
     "kategorii), plik docx",
     "wykaz_wspolrzednych.docx", "Wykaz współrzędnych punktów EGiB", Subject::none},
};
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

// typ, file words, default category, PDF, kinds.
constexpr DocumentTypeRow kDocumentTypes[] = {
    {"mapa_porownania", kWordsMapaPorownania, 5, true, {}},
    {"szkic_polowy", kWordsSzkicPolowy, 7, true, {}},
    {"szkic_egib", kWordsSzkicEgib, 7, true, {}},
    {"szkic_graniczny", kWordsSzkicGraniczny, 0, false, {}},
    {"wykaz_gruntowy", kWordsWykazGruntowy, 0, false, kKindsWykazGruntowy},
    {"wykaz_szczegolow", kWordsWykazSzczegolow, 0, false, kKindsWykazSzczegolow},
    {"wykaz_punktow_egib", kWordsWykazPunktowEgib, 0, false, kKindsWykazPunktowEgib},
    {"wzde_dzialka", kWordsWzdeDzialka, 0, false, kKindsWzdeDzialka},
    {"wzde_budynek", kWordsWzdeBudynek, 0, false, kKindsWzdeBudynek},
    {"wzde_punkt", kWordsWzdePunkt, 0, false, kKindsWzdePunkt},
    {"sprawozdanie", kWordsSprawozdanie, 3, false, kKindsSprawozdanie},
    {"okladka", kWordsOkladka, 1, false, kKindsOkladka},
    {"spis", {}, 0, false, kKindsSpis},
    {"operat_pdf", {}, 0, true, {}},
    {"mapa_wynikowa", {}, 0, true, {}},
};

} // namespace

std::span<const DocumentTypeRow> document_types() { return kDocumentTypes; }

const DocumentTypeRow* find_document_type(std::string_view typ) {
    for (const DocumentTypeRow& row : kDocumentTypes) {
        if (row.typ == typ) {
            return &row;
        }
    }
    return nullptr;
}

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

const DocumentKindRow* find_document_kind(std::string_view kind) {
    if (const DocumentTypeRow* row = type_of_document_kind(kind)) {
        for (const DocumentKindRow& one : row->kinds) {
            if (one.kind == kind) {
                return &one;
            }
        }
    }
    return nullptr;
}

int default_document_category(std::string_view typ) {
    const DocumentTypeRow* row = find_document_type(typ);
    return row != nullptr ? row->default_category : 0;
}

bool is_pdf_document_type(std::string_view typ) {
    const DocumentTypeRow* row = find_document_type(typ);
    return row != nullptr && row->pdf;
}

} // namespace kal::dossier_core
