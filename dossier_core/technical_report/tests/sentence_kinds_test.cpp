// The description of works and the sentence kinds found in it: the order of
// the checks and the bounds of the word gaps the kinds allow.

#include <string>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "dossier_core/technical_report/report_text_utils.hpp"

namespace {

namespace dd = kal::dossier_core::detail;
using kal::Value;

TEST(SentenceKinds, AnEmptyDescriptionAnswersBeforeTheKindIsLookedUp) {
    // Nothing to search: no kind is looked up, known or not.
    for (const Value& opis : {Value(), Value(""), Value(" \t\n "), Value(false), Value(0)}) {
        EXPECT_FALSE(dd::opis_zawiera_zdanie(opis, "nieznany"));
    }
    // A description to search makes the unknown kind the caller's error.
    EXPECT_THROW(static_cast<void>(dd::opis_zawiera_zdanie(Value("Pomiar wykonano"), "nieznany")),
                 kal::KeyError);
}

struct GapCase {
    const char* opis;
    const char* rodzaj;
    bool expected;
};

TEST(SentenceKinds, SentenceKindsAllowTheirWordGapsAndNoMore) {
    const GapCase cases[] = {
        // Up to three words between the survey and its verb.
        {"Pomiar sytuacyjny i wysokościowy wykonano w dniu 3 maja", "data_pomiaru", true},
        {"Pomiar sytuacyjny i wysokościowy szczegółów wykonano w dniu 3 maja", "data_pomiaru",
         false},
        {"Przeprowadzono pomiary sytuacyjne i wysokościowe w dniach 3-4 maja", "data_pomiaru",
         true},
        {"Przeprowadzono pomiary sytuacyjne i wysokościowe terenu dnia 3 maja", "data_pomiaru",
         false},
        {"Pomiar kontrolny na punktach osnowy wykonano", "pomiar_kontrolny", true},
        {"Pomiar kontrolny na dwóch punktach osnowy wykonano", "pomiar_kontrolny", false},
        // Up to two words between the verb and the control measurement.
        {"Dokonano także dodatkowego pomiaru kontrolnego", "pomiar_kontrolny", true},
        {"Dokonano także w terenie pomiaru kontrolnego", "pomiar_kontrolny", false},
        // A skipped boundary-point match does not end the search.
        {"Wykonano pomiar kontrolny punktów granicznych. Dokonano pomiaru kontrolnego osnowy.",
         "pomiar_kontrolny", true},
        {"Pomiar kontrolny punktów granicznych przeprowadzono.", "pomiar_kontrolny", false},
        // The control sentence's trailing words reach "granicz" three words on, not four.
        {"Wykonano pomiar kontrolny na trzech stabilizowanych granicznych", "pomiar_kontrolny",
         true},
        {"Wykonano pomiar kontrolny na dwóch granicznych", "pomiar_kontrolny", false},
        {"Nie sporządzono w terenie mapy porównania", "brak_mapy_porownania", true},
        {"Nie sporządzono w tym terenie mapy porównania", "brak_mapy_porownania", false},
    };
    for (const GapCase& c : cases) {
        SCOPED_TRACE(std::string(c.rodzaj) + ": " + c.opis);
        EXPECT_EQ(dd::opis_zawiera_zdanie(Value(c.opis), c.rodzaj), c.expected);
    }
}

} // namespace
