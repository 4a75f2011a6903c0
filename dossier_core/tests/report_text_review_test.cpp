// The description of works and the sentence kinds found in it.

#include <gtest/gtest.h>

#include <string>

#include "common/core/errors.hpp"
#include "dossier_core/report_text_utils.hpp"

namespace {

namespace dd = kal::dossier_core::detail;
using kal::Value;

TEST(ReportTextReview, AnEmptyDescriptionAnswersBeforeTheKindIsLookedUp) {
    // Nothing to search: no kind is looked up, known or not.
    for (const Value& opis : {Value(), Value(""), Value(" \t\n "), Value(false), Value(0)}) {
        EXPECT_FALSE(dd::opis_zawiera_zdanie(opis, "nieznany"));
    }
    // A description to search makes the unknown kind the caller's error.
    EXPECT_THROW(static_cast<void>(dd::opis_zawiera_zdanie(Value("Pomiar wykonano"), "nieznany")), kal::KeyError);
}

} // namespace
