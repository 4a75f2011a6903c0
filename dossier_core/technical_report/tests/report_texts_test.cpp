/*
 * Pins down the fixed texts of the report and the recognition of sentence kinds in text that is
 * already normalised. The first test looks for fragments around special characters and line
 * breaks, where an edit could change the bytes unnoticed. The others call the matcher directly,
 * without the normalising step.
 */
#include <string>

#include <gtest/gtest.h>

#include "dossier_core/dossier_core.hpp"
#include "dossier_core/technical_report/detail/internal.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace dd = kal::dossier_core::detail;

TEST(ReportTexts, FixedTextsCarryTheirSpecialCharacters) {
    EXPECT_EQ(dc::SPRAWOZDANIE_PUSTE_POLE.size(), 12U);
    // Together with the size check this means exactly twelve full stops; alone it would also hold
    // for an empty text.
    EXPECT_EQ(dc::SPRAWOZDANIE_PUSTE_POLE.find_first_not_of('.'), std::string::npos);
    // Three U+2264 and decimal commas.
    EXPECT_NE(dc::ZDANIE_OGOLNE_POMIARU_KONTROLNEGO.find(
                  "dx \xE2\x89\xA4 0,12 m i dy \xE2\x89\xA4 0,12 m oraz dh "
                  "\xE2\x89\xA4 0,09 m."),
              std::string::npos);
    EXPECT_NE(dd::SPRAWOZDANIE_BRAK_MAPY_POROWNANIA_TEKST.find("Zgodnie z par.8.2 rozporządzenia"),
              std::string::npos);
    EXPECT_NE(dd::SPRAWOZDANIE_BRAK_MAPY_POROWNANIA_TEKST.find("kartograficznego- nie wykonywano"),
              std::string::npos);
    const std::string question(dc::PYTANIE_MDCP_BEZ_ZMIAN);
    EXPECT_NE(question.find("z terenem.\n\nJeśli pomiar"), std::string::npos);
    // The escape \x9E ends at the N because that is not a hex digit. A word starting with a letter
    // from a to f would be drawn into it and would need a split literal.
    EXPECT_NE(question.find("wybierz \xE2\x80\x9ENie\xE2\x80\x9D, skartuj"), std::string::npos);
    EXPECT_NE(question.find("porównania.\n\nJeśli zmian nie ma, operat MDCP"), std::string::npos);
    // The expected ending is seven ASCII characters, one byte each, which is why the length can be
    // taken in bytes.
    EXPECT_EQ(question.substr(question.size() - 7), "zmian)?");
    // Paragraphs are parted by one blank line and no more.
    EXPECT_EQ(question.find("\n\n\n"), std::string::npos);
}

struct SentenceCase {
    const char* opis;
    const char* rodzaj;
    bool expected;
};

TEST(ReportTexts, SentenceKindsAreRecognisedInANormalisedDescription) {
    // The inputs are lower case and free of Polish letters, as this function expects. Three words
    // may stand before the verb, as in "osnowy na punkcie", but the four of "a b c d" are too
    // many. An unknown kind gives false here, whereas opis_zawiera_zdanie throws for it.
    const SentenceCase cases[] = {
        {"pomiar kontrolny wykonano na punkcie osnowy", "pomiar_kontrolny", true},
        {"pomiar kontrolny osnowy na punkcie wykonano", "pomiar_kontrolny", true},
        {"pomiar kontrolny a b c d wykonano", "pomiar_kontrolny", false},
        {"pomiar kontrolny punktow granicznych wykonano", "pomiar_kontrolny", false},
        {"wykonano pomiary kontrolne osnowy", "pomiar_kontrolny", true},
        {"zgodnie z par. 8.2 rozporzadzenia", "brak_mapy_porownania", true},
        {"zgodnie z par 8 ust. 2 rozporzadzenia", "brak_mapy_porownania", true},
        {"zgodnie z par. 8.25 rozporzadzenia", "brak_mapy_porownania", false},
        {"nie sporzadzono jednak mapy porownania", "brak_mapy_porownania", true},
        {"pomiar sytuacyjny wykonano w dniu 3 maja", "data_pomiaru", true},
        {"metoda rtn z poprawkami", "technologia", true},
        {"metoda rtnx", "technologia", false},
        {"sporzadzono wykazy zmian danych", "wykazy", true},
        {"zaktualizowano bazy danych", "zmiany_baz", true},
        {"wykonano pomiar sytuacyjno-wysokosciowy", "zakres_pomiaru", true},
        {"wykonano pomiar sytuacyjno-wysokosciowy", "nieznany_rodzaj", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rodzaj) + ": " + c.opis);
        EXPECT_EQ(dd::opis_znormalizowany_zawiera_zdanie(c.opis, c.rodzaj), c.expected);
    }
}

// The match on "punktow granicznych" is rejected, and the search goes on to "osnowy", which is
// accepted. Stopping at the first match would give false.
TEST(ReportTexts, TheBoundaryPointExclusionSkipsOnlyThatMatch) {
    // The first match names boundary points; a later one does not.
    EXPECT_TRUE(dd::opis_znormalizowany_zawiera_zdanie(
        "pomiar kontrolny punktow granicznych wykonano, a pomiar kontrolny osnowy wykonano",
        "pomiar_kontrolny"));
}

} // namespace
