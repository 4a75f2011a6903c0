#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "dossier_core/dossier_core.hpp"
#include "dossier_core/technical_report/internal.hpp"
#include "dossier_core/preparation/preparation.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace dd = kal::dossier_core::detail;

TEST(ModuleTables, PointsTableWidthsFitTheLandscapePage) {
    const int sum = std::accumulate(dd::WZDE_POINTS_COLUMN_WIDTHS_MM.begin(), dd::WZDE_POINTS_COLUMN_WIDTHS_MM.end(), 0);
    EXPECT_EQ(sum, 276);
    EXPECT_LT(sum, 297);
    // After the first two, the same eight widths for the base and the new state.
    for (std::size_t i = 2; i < 10; ++i) {
        EXPECT_EQ(dd::WZDE_POINTS_COLUMN_WIDTHS_MM[i], dd::WZDE_POINTS_COLUMN_WIDTHS_MM[i + 8]) << i;
    }
    EXPECT_EQ(dd::WZDE_POINTS_NOWRAP_COLUMNS, (std::array<int, 6>{4, 5, 9, 12, 13, 17}));
}

TEST(ModuleTables, DocumentCategoriesAndTypes) {
    EXPECT_EQ(dd::default_kategoria_operatu("szkic_egib"), 7);
    EXPECT_EQ(dd::default_kategoria_operatu("okladka"), 1);
    EXPECT_EQ(dd::default_kategoria_operatu("wzde_dzialka"), 0);
    EXPECT_EQ(dd::TYPY_DOKUMENTOW_Z_TOKENAMI.front(), "mapa_porownania");
    EXPECT_EQ(dd::TYPY_DOKUMENTOW_Z_TOKENAMI.back(), "okladka");
    EXPECT_TRUE(dd::contains(dd::KNOWN_DOCUMENT_EXTENSIONS, ".xlsm"));
    EXPECT_FALSE(dd::contains(dd::KNOWN_DOCUMENT_EXTENSIONS, "xlsm"));
    EXPECT_EQ(dd::MAX_METADATA_JSON_PATH_LOOKUP_BYTES, 1024 * 1024);
    EXPECT_EQ(dd::KLUCZE_DATY_ZAKONCZENIA.front(), "{DATA_ZAKONCZENIA_PRAC}");
    EXPECT_EQ(dd::KLUCZE_DATY_ZAKONCZENIA.back(), "{{ data_dzisiejsza }}");
}

TEST(ModuleTables, EgibListTitleAndItsSuffixMeetAtOneNoBreakSpace) {
    const std::string title = std::string(dd::WYKAZ_EGIB_TITLE) + std::string(dd::WYKAZ_EGIB_SECTION_A_SUFFIX);
    EXPECT_EQ(title,
              "Wykaz współrzędnych punktów granicznych przyjętych do obliczenia pól powierzchni działek ewidencyjnych"
              "\xC2\xA0pozyskanych z zasobu i niepodlegających modyfikacji");
    EXPECT_EQ(dd::WYKAZ_EGIB_TITLE.back(), 'h');
}

TEST(ModuleTables, ThresholdsOfTheRecalculation) {
    EXPECT_EQ(dd::MIN_CONTOUR_COVERAGE, 0.5);
    EXPECT_EQ(dd::MAX_CONTOUR_COVERAGE, 1.1);
    EXPECT_EQ(dd::POW_DIFF_TOLERANCE_M2, 1.0);
    EXPECT_EQ(dd::BORDER_CHANGE_TOLERANCE_M2, 0.05);
    EXPECT_EQ(dc::TOLERANCJA_KONTURU_WZDE_M, 0.01);
    EXPECT_EQ(dd::CLASSIFIED_OFU_CODES.size(), 9U);
    EXPECT_TRUE(dd::contains(dd::CLASSIFIED_OFU_CODES, "ł"));
    EXPECT_EQ(dd::OPERAT_GML_SOURCE_SHA256, "_operat_source_sha256");
    EXPECT_EQ(dd::WERSJA_MAPOWANIA_PUNKTOW, 2);
}

} // namespace
