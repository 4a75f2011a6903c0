// The table of document types against the lists it replaced: the file words
// and their order, the PDF types, the default categories and the document
// kinds with their stored type, name, summary, template and subject; and
// what the store and the catalogue decide from it.

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/value/value.hpp"
#include "dossier_core/change_lists/change_lists.hpp"
#include "dossier_core/coordinate_lists/coordinate_lists.hpp"
#include "dossier_core/document_types.hpp"
#include "dossier_core/point_change_lists/internal.hpp"
#include "dossier_core/preparation/preparation.hpp"
#include "dossier_core/store/store.hpp"
#include "dossier_core/technical_report/technical_report.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace dd = kal::dossier_core::detail;
using kal::Value;
using Subject = dc::DocumentNameSubject;

// The lists as they stood before the table, copied literally.

/// The types whose file names carry words, in the order the file search follows.
const std::vector<std::pair<std::string, std::vector<std::string>>> kTypeWords = {
    {"mapa_porownania", {"mapa", "porownania"}},
    {"szkic_polowy", {"szkic", "polowy"}},
    {"szkic_egib", {"szkic", "aktualizacji", "egib"}},
    {"szkic_graniczny", {"szkic", "graniczny"}},
    {"wykaz_gruntowy", {"wykaz", "zmian", "grunt"}},
    {"wykaz_szczegolow", {"wykaz", "wspolrzednych"}},
    {"wykaz_punktow_egib", {"wykaz", "wspolrzednych", "egib"}},
    {"wzde_dzialka", {"wykaz", "zmian", "dzialka"}},
    {"wzde_budynek", {"wykaz", "zmian", "budynek"}},
    {"wzde_punkt", {"wykaz", "zmian", "punkt"}},
    {"sprawozdanie", {"sprawozdanie"}},
    {"okladka", {"okladka"}},
};

const std::set<std::string> kPdfTypes = {"mapa_porownania", "szkic_polowy", "szkic_egib",
                                         "operat_pdf", "mapa_wynikowa"};

const std::map<std::string, int> kDefaultCategories = {{"okladka", 1},
                                                       {"sprawozdanie", 3},
                                                       {"mapa_porownania", 5},
                                                       {"szkic_polowy", 7},
                                                       {"szkic_egib", 7}};

struct Kind {
    std::string kind;
    std::string typ;
    std::string default_name;
    std::string summary;
};

/// Every kind `kalviron document` registers: its stored type and default
/// name, and the summary its help prints.
const std::vector<Kind> kKinds = {
    {"okladka", "okladka", "Okładka", "okładka operatu (strona tytułowa) projektu, plik docx"},
    {"spis-tresci", "spis", "Spis treści", "spis treści operatu projektu, plik docx"},
    {"sprawozdanie", "sprawozdanie", "Sprawozdanie techniczne",
     "sprawozdanie techniczne z danych REPORT.json, plik docx; --check-map: kontrola mapy "
     "porównania"},
    {"wzde-dzialki", "wzde_dzialka", "Wykaz zmian danych ewidencyjnych działek",
     "wykaz zmian danych ewidencyjnych wybranych działek, plik docx"},
    {"wzde-budynek", "wzde_budynek", "Wykaz zmian danych ewidencyjnych budynku",
     "wykaz zmian danych ewidencyjnych jednego budynku, plik docx"},
    {"wzde-punkty", "wzde_punkt", "Wykaz zmian danych ewidencyjnych punktów",
     "wykaz zmian danych punktów granicznych jednej działki, plik docx"},
    {"wzde-punkty-multi", "wzde_punkt", "Wykaz zmian danych ewidencyjnych punktów",
     "wykazy zmian danych punktów granicznych kilku działek, jeden plik docx na działkę"},
    {"wykaz-gruntowy", "wykaz_gruntowy", "Wykaz zmian gruntowych",
     "wykaz zmian gruntowych: jeden skoroszyt xlsx na grupę działek (podział albo grupa ogólna), "
     "bez daty dokumentu"},
    {"wykaz-szczegolow", "wykaz_szczegolow", "Wykaz współrzędnych punktów szczegółów",
     "wykaz współrzędnych szczegółów terenowych projektu, plik docx"},
    {"wykaz-egib", "wykaz_punktow_egib", "Wykaz współrzędnych punktów EGiB",
     "wykaz współrzędnych punktów granicznych EGiB (z zapisanego wykazu zmian, z mapowania albo z "
     "kategorii), plik docx"},
    {"wzde-dzialka-rysunek", "wzde_dzialka", "Wykaz zmian danych ewidencyjnych działki z rysunku",
     "wykaz zmian danych działki z rekordu zmiany edytora rysunku, plik docx"},
    {"wzde-podzial-rysunek", "wzde_dzialka",
     "Wykaz zmian danych ewidencyjnych podziału działki z rysunku",
     "wykaz zmian danych przy podziale działki z rekordów rysunku, plik docx"},
    {"wzde-budynek-rysunek", "wzde_budynek", "Wykaz zmian danych ewidencyjnych budynku z rysunku",
     "wykaz zmian danych budynku z rekordu zmiany edytora rysunku, plik docx"},
};

std::vector<std::string> texts(std::span<const std::string_view> views) {
    return std::vector<std::string>(views.begin(), views.end());
}

TEST(DocumentTypes, FileWordsInTheOrderOfTheFileSearch) {
    std::vector<std::pair<std::string, std::vector<std::string>>> with_words;
    for (const dc::DocumentTypeRow& row : dc::document_types()) {
        if (!row.file_words.empty()) {
            with_words.emplace_back(std::string(row.typ), texts(row.file_words));
        }
    }
    EXPECT_EQ(with_words, kTypeWords);
    std::vector<std::string> order(dd::TYPY_DOKUMENTOW_Z_TOKENAMI.begin(),
                                   dd::TYPY_DOKUMENTOW_Z_TOKENAMI.end());
    std::vector<std::string> expected;
    for (const auto& [typ, words] : kTypeWords) {
        expected.push_back(typ);
        // The catalogue's words of the type, its letter case ignored.
        EXPECT_EQ(dd::tokeny_typu_dokumentu_operatu(Value(typ)), words) << typ;
        std::string upper = typ;
        for (char& c : upper) {
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        }
        EXPECT_EQ(dd::tokeny_typu_dokumentu_operatu(Value(upper)), words) << upper;
    }
    EXPECT_EQ(order, expected);
    for (const char* without : {"spis", "operat_pdf", "mapa_wynikowa", "zewnetrzny", "protokol"}) {
        EXPECT_TRUE(dd::tokeny_typu_dokumentu_operatu(Value(without)).empty()) << without;
    }
}

TEST(DocumentTypes, PdfTypesAreExactlyTheFiveOfOld) {
    std::set<std::string> pdf;
    for (const dc::DocumentTypeRow& row : dc::document_types()) {
        EXPECT_EQ(dc::is_pdf_document_type(row.typ), row.pdf) << row.typ;
        if (row.pdf) {
            pdf.insert(std::string(row.typ));
        }
    }
    EXPECT_EQ(pdf, kPdfTypes);
    // Compared exactly: another letter case or a space is no PDF type.
    EXPECT_FALSE(dc::is_pdf_document_type("MAPA_POROWNANIA"));
    EXPECT_FALSE(dc::is_pdf_document_type(" operat_pdf"));
    EXPECT_FALSE(dc::is_pdf_document_type("szkic_graniczny"));
    EXPECT_FALSE(dc::is_pdf_document_type(""));
    // What the store decides from it: the extension of a name without a known one.
    EXPECT_EQ(dd::extension_for_document_filename(Value("mapa"), Value("mapa_wynikowa")), ".pdf");
    EXPECT_EQ(dd::extension_for_document_filename(Value("szkic"), Value("szkic_graniczny")),
              ".docx");
    EXPECT_EQ(dd::extension_for_document_filename(Value("szkic.xlsx"), Value("szkic_egib")),
              ".xlsx");
    EXPECT_EQ(dd::nazwa_pliku_dokumentu_operatu(Value("szkic_polowy"), Value("Szkic"), Value()),
              "Szkic.pdf");
    EXPECT_EQ(dd::nazwa_pliku_dokumentu_operatu(Value("Szkic_polowy"), Value("Szkic"), Value()),
              "Szkic.docx");
}

TEST(DocumentTypes, DefaultCategoriesAreTheFiveOfOld) {
    std::map<std::string, int> categories;
    for (const dc::DocumentTypeRow& row : dc::document_types()) {
        EXPECT_EQ(dc::default_document_category(row.typ), row.default_category) << row.typ;
        EXPECT_EQ(dd::default_kategoria_operatu(row.typ), row.default_category) << row.typ;
        if (row.default_category != 0) {
            categories.emplace(std::string(row.typ), row.default_category);
        }
    }
    EXPECT_EQ(categories, kDefaultCategories);
    EXPECT_EQ(dc::default_document_category("OKLADKA"), 0);
    EXPECT_EQ(dc::default_document_category("zewnetrzny"), 0);
    // What the store decides from it: the category of metadata that name none.
    EXPECT_EQ(dd::extract_kategoria_operatu(Value("sprawozdanie"), Value::map()), 3);
    EXPECT_EQ(dd::extract_kategoria_operatu(Value("wzde_dzialka"), Value::map()), std::nullopt);
}

TEST(DocumentTypes, EveryKindOfTheCommandHasItsRow) {
    std::set<std::string> named;
    for (const Kind& kind : kKinds) {
        named.insert(kind.kind);
        const dc::DocumentKindRow* row = dc::find_document_kind(kind.kind);
        const dc::DocumentTypeRow* type = dc::type_of_document_kind(kind.kind);
        ASSERT_NE(row, nullptr) << kind.kind;
        ASSERT_NE(type, nullptr) << kind.kind;
        EXPECT_EQ(row->kind, kind.kind);
        EXPECT_EQ(type->typ, kind.typ) << kind.kind;
        EXPECT_EQ(row->default_name, kind.default_name) << kind.kind;
        EXPECT_EQ(row->summary, kind.summary) << kind.kind;
    }
    // No other kind, and each kind in one row only.
    std::vector<std::string> in_table;
    for (const dc::DocumentTypeRow& type : dc::document_types()) {
        for (const dc::DocumentKindRow& row : type.kinds) {
            in_table.emplace_back(row.kind);
        }
    }
    EXPECT_EQ(std::set<std::string>(in_table.begin(), in_table.end()), named);
    EXPECT_EQ(in_table.size(), named.size());
    EXPECT_EQ(dc::find_document_kind("wzde_dzialka"), nullptr);
    EXPECT_EQ(dc::type_of_document_kind("nieznany"), nullptr);
}

TEST(DocumentTypes, RowsAreUniqueAndOnlyGeneratedTypesHaveKinds) {
    std::set<std::string_view> types;
    for (const dc::DocumentTypeRow& row : dc::document_types()) {
        EXPECT_TRUE(types.insert(row.typ).second) << row.typ;
        EXPECT_EQ(dc::find_document_type(row.typ), &row);
    }
    EXPECT_EQ(dc::find_document_type("Okladka"), nullptr);
    for (const char* without : {"mapa_porownania", "szkic_polowy", "szkic_egib", "szkic_graniczny",
                                "operat_pdf", "mapa_wynikowa"}) {
        ASSERT_NE(dc::find_document_type(without), nullptr) << without;
        EXPECT_TRUE(dc::find_document_type(without)->kinds.empty()) << without;
    }
    EXPECT_EQ(dc::find_document_type("wzde_dzialka")->kinds.size(), 3U);
    EXPECT_EQ(dc::find_document_type("wzde_budynek")->kinds.size(), 2U);
    EXPECT_EQ(dc::find_document_type("wzde_punkt")->kinds.size(), 2U);
}

TEST(DocumentTypes, HowEachKindNamesItsSubject) {
    const std::map<std::string, Subject> expected = {
        {"wzde-punkty", Subject::parcel_id},
        {"wzde-punkty-multi", Subject::parcel_id},
        {"wzde-budynek", Subject::building_spec},
        {"wzde-dzialka-rysunek", Subject::drawing_parcel},
        {"wzde-podzial-rysunek", Subject::drawing_division},
        {"wzde-budynek-rysunek", Subject::drawing_building},
        {"wykaz-gruntowy", Subject::workbook_number},
    };
    for (const Kind& kind : kKinds) {
        const auto it = expected.find(kind.kind);
        EXPECT_EQ(dc::find_document_kind(kind.kind)->subject,
                  it == expected.end() ? Subject::none : it->second)
            << kind.kind;
    }
}

TEST(DocumentTypes, TemplatesAreTheGeneratorsAndShipped) {
    const std::map<std::string, std::string> expected = {
        {"okladka", "okladka.docx"},
        {"spis-tresci", "spis_tresci.docx"},
        {"sprawozdanie", dc::SZABLON_SPRAWOZDANIA},
        {"wzde-dzialki", "wzde_dzialki_nowy.docx"},
        {"wzde-dzialka-rysunek", "wzde_dzialki_nowy.docx"},
        {"wzde-podzial-rysunek", "wzde_dzialki_nowy.docx"},
        {"wzde-budynek", dd::SZABLON_WZDE_BUDYNKU},
        {"wzde-budynek-rysunek", dd::SZABLON_WZDE_BUDYNKU},
        {"wzde-punkty", dd::SZABLON_WZDE_PUNKTOW},
        {"wzde-punkty-multi", dd::SZABLON_WZDE_PUNKTOW},
        {"wykaz-szczegolow", dc::SZABLON_WYKAZU_WSPOLRZEDNYCH},
        {"wykaz-egib", dc::SZABLON_WYKAZU_WSPOLRZEDNYCH},
        {"wykaz-gruntowy", ""},
    };
    for (const Kind& kind : kKinds) {
        const std::string_view file = dc::find_document_kind(kind.kind)->template_file;
        EXPECT_EQ(file, expected.at(kind.kind)) << kind.kind;
        if (!file.empty()) {
            EXPECT_TRUE(
                std::filesystem::is_regular_file(std::filesystem::path(KAL_SZABLONY_DIR) / file))
                << file;
        }
    }
}

} // namespace
