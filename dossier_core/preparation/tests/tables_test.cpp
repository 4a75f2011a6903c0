// What the module's tables decide, read through the functions that use them:
// a document type's default category, its file words and whether its file is
// a PDF; the extensions a document file keeps; the date keys of the cover;
// the boundary-point table on the landscape page; the title of the EGiB list
// and the tolerance of a building outline.  Each case is the register's rule
// written out, not the table read back.

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/sys/fs.hpp"
#include "common/value/value.hpp"
#include "dossier_core/coordinate_lists/coordinate_lists.hpp"
#include "dossier_core/docx/docx.hpp"
#include "dossier_core/dossier_core.hpp"
#include "dossier_core/preparation/preparation.hpp"
#include "dossier_core/store/store.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace dd = kal::dossier_core::detail;
namespace docx = kal::dossier_core::docx;
using kal::Value;
using Words = std::vector<std::string>;

/// One stored document type as the catalogue and the store treat it.
struct DocumentType {
    const char* typ;
    std::optional<std::int64_t> category;
    bool pdf;
    Words words;
};

const std::vector<DocumentType>& document_types() {
    static const std::vector<DocumentType> types = {
        {"mapa_porownania", 5, true, {"mapa", "porownania"}},
        {"szkic_polowy", 7, true, {"szkic", "polowy"}},
        {"szkic_egib", 7, true, {"szkic", "aktualizacji", "egib"}},
        {"szkic_graniczny", std::nullopt, false, {"szkic", "graniczny"}},
        {"wykaz_gruntowy", std::nullopt, false, {"wykaz", "zmian", "grunt"}},
        {"wykaz_szczegolow", std::nullopt, false, {"wykaz", "wspolrzednych"}},
        {"wykaz_punktow_egib", std::nullopt, false, {"wykaz", "wspolrzednych", "egib"}},
        {"wzde_dzialka", std::nullopt, false, {"wykaz", "zmian", "dzialka"}},
        {"wzde_budynek", std::nullopt, false, {"wykaz", "zmian", "budynek"}},
        {"wzde_punkt", std::nullopt, false, {"wykaz", "zmian", "punkt"}},
        {"sprawozdanie", 3, false, {"sprawozdanie"}},
        {"okladka", 1, false, {"okladka"}},
        {"operat_pdf", std::nullopt, true, {}},
        {"mapa_wynikowa", std::nullopt, true, {}},
    };
    return types;
}

TEST(ModuleTables, EachDocumentTypeHasItsCategoryFileWordsAndFileKind) {
    for (const DocumentType& type : document_types()) {
        SCOPED_TRACE(type.typ);
        EXPECT_EQ(dd::extract_kategoria_operatu(Value(type.typ), Value()), type.category);
        EXPECT_EQ(dd::tokeny_typu_dokumentu_operatu(Value(type.typ)), type.words);
        EXPECT_EQ(dd::extension_for_document_filename(Value(), Value(type.typ)),
                  type.pdf ? ".pdf" : ".docx");
    }
    // The category and the file kind go by the exact type text.
    EXPECT_EQ(dd::extract_kategoria_operatu(Value("Okladka"), Value()), std::nullopt);
    EXPECT_EQ(dd::extract_kategoria_operatu(Value(""), Value()), std::nullopt);
    EXPECT_EQ(dd::extension_for_document_filename(Value(), Value("SZKIC_POLOWY")), ".docx");
    EXPECT_EQ(dd::extension_for_document_filename(Value(), Value("zewnetrzny")), ".docx");
}

TEST(ModuleTables, AFileKeepsOnlyTheSevenDocumentExtensions) {
    // The file name's own extension wins over the type's, in any case, when
    // it is one of the seven; any other goes to the type's.
    for (const char* known : {".doc", ".docx", ".pdf", ".xls", ".xlsx", ".xlsm", ".ods"}) {
        SCOPED_TRACE(known);
        const std::string name = std::string("plik") + known;
        EXPECT_EQ(dd::extension_for_document_filename(Value(name), Value("szkic_egib")), known);
        EXPECT_EQ(dd::extension_for_document_filename(Value(name), Value("okladka")), known);
        std::string upper = name;
        for (char& c : upper) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        EXPECT_EQ(dd::extension_for_document_filename(Value(upper), Value("okladka")), known);
        // A known extension is replaced by the one asked for.
        EXPECT_EQ(dd::dopasuj_rozszerzenie_pliku(Value("dane/" + name), Value(".odt")).string(),
                  "dane/plik.odt");
    }
    for (const char* other :
         {"plik.odt", "plik.rtf", "plik.txt", "plik.jpg", "plik.xlsb", "xlsm"}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(dd::extension_for_document_filename(Value(other), Value("szkic_egib")), ".pdf");
        EXPECT_EQ(dd::extension_for_document_filename(Value(other), Value("okladka")), ".docx");
        // Another extension stays, and the one asked for follows it.
        EXPECT_EQ(dd::dopasuj_rozszerzenie_pliku(Value(other), Value(".pdf")).string(),
                  std::string(other) + ".pdf");
    }
}

TEST(ModuleTables, TheCoverPrintsTheCompletionDateUnderEachSpellingOfItsKey) {
    const Value filled = dd::podstaw_date_zakonczenia(Value(), Value("15.03.2026"));
    EXPECT_EQ(filled.keys(),
              (Words{"{DATA_ZAKONCZENIA_PRAC}", "{DATA_DZIS}", "{DATA_DZISIEJSZA}",
                     "{data_dzisiejsza}", "{{data_dzisiejsza}}", "{{ data_dzisiejsza }}"}));
    for (const std::string& key : filled.keys()) {
        EXPECT_EQ(filled[key], Value("15.03.2026")) << key;
    }
    // Other placeholders are no date keys: they keep their values.
    const Value others = dd::podstaw_date_zakonczenia(
        Value::map({{"{DATA}", "x"}, {"{data_zgloszenia}", "y"}}), Value("15.03.2026"));
    EXPECT_EQ(others["{DATA}"], Value("x"));
    EXPECT_EQ(others["{data_zgloszenia}"], Value("y"));
    EXPECT_EQ(others.size(), 8u);
}

long twips_of(const kal::xml::Element& element, const char* attribute) {
    return std::stol(element.get(docx::qn(std::string("w:") + attribute)).value_or("0"));
}

TEST(ModuleTables, TheBoundaryPointTableFitsTheLandscapePageWithOneWidthPerStateColumn) {
    const std::filesystem::path path = std::filesystem::path(KAL_SZABLONY_DIR) / "wzde_punkty.docx";
    const docx::Document doc = docx::Document::open(kal::fs::read_file_bytes(path), path.string());
    const docx::Table table = doc.tables().back();
    dd::configure_wzde_points_document(doc, table);

    const std::vector<kal::xml::Element> columns = table.grid_columns();
    ASSERT_EQ(columns.size(), 18u);
    long total = 0;
    for (const auto& column : columns) {
        total += twips_of(column, "w");
    }
    // 276 mm of columns: inside the 297 mm page and its 1 cm margins.
    EXPECT_EQ(total, 15646);
    for (const docx::Section& section : doc.sections()) {
        const auto size = docx::w_child(section.element(), "pgSz");
        const auto margins = docx::w_child(section.element(), "pgMar");
        ASSERT_TRUE(size && margins);
        EXPECT_EQ(twips_of(*size, "w"), 16838);
        EXPECT_LE(total,
                  twips_of(*size, "w") - twips_of(*margins, "left") - twips_of(*margins, "right"));
    }
    // The base state's eight columns and the new state's have the same widths.
    for (std::size_t i = 2; i < 10; ++i) {
        EXPECT_EQ(twips_of(columns[i], "w"), twips_of(columns[i + 8], "w")) << i;
    }
}

TEST(ModuleTables, TheEgibListTitleMeetsItsSuffixAtOneNoBreakSpace) {
    const std::string title =
        "Wykaz współrzędnych punktów granicznych przyjętych do obliczenia pól powierzchni "
        "działek ewidencyjnych";
    EXPECT_EQ(dd::tytul_wykazu_egib(false), title);
    EXPECT_EQ(dd::tytul_wykazu_egib(true),
              title + "\xC2\xA0pozyskanych z zasobu i niepodlegających modyfikacji");
}

TEST(ModuleTables, ABuildingOutlineMatchesSurveyedPointsWithinOneCentimetre) {
    const auto point = [](const char* id, double x, double y) {
        return Value::map({{"id", id}, {"x", x}, {"y", y}});
    };
    const auto vertex = [](double x, double y) { return Value::map({{"x", x}, {"y", y}}); };
    const Value outline = Value::list({vertex(0, 0), vertex(10, 0), vertex(10, 10)});
    const Value near =
        Value::list({point("1", 0.0, 0.0099), point("2", 10.0, 0.0), point("3", 10.0, 10.0)});
    const Value far =
        Value::list({point("1", 0.0, 0.0101), point("2", 10.0, 0.0), point("3", 10.0, 10.0)});
    EXPECT_EQ(dc::dopasuj_kontur_budynku_do_txt(outline, near, dc::TOLERANCJA_KONTURU_WZDE_M),
              (Words{"1", "2", "3", "1"}));
    EXPECT_EQ(dc::dopasuj_kontur_budynku_do_txt(outline, far, dc::TOLERANCJA_KONTURU_WZDE_M),
              std::nullopt);
}

} // namespace
