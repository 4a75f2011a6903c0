/*
 * Runs a table of attribute maps through gesut_label_text and compares the label texts, with a
 * note that names the failing row.
 */
#include <gtest/gtest.h>

#include "host/utility_caption_text/utility_caption_text.hpp"

namespace uct = kal::host::utility_caption_text;
using kal::Value;

TEST(utility_caption_text, diameter_then_material) {
    struct Case {
        const char* note;
        Value attrs;
        const char* expected;
    };
    // The rows cover a diameter given as text and as an integer; "12,5" must come out with a
    // decimal point, and a material alone must have no leading blank.
    const Case cases[] = {
        {"none", Value(), ""},
        {"whole diameter", Value::map({{"srednica", Value("100")}}), "DN 100"},
        {"comma diameter and material",
         Value::map({{"srednica", Value("12,5")}, {"material", Value("PE")}}), "DN 12.5 PE"},
        {"integer diameter", Value::map({{"srednica", Value(150)}}), "DN 150"},
        {"material only", Value::map({{"rodzaj_materialu", Value("st")}}), "st"},
        {"text None counts as empty", Value::map({{"srednica", Value("None")}}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(uct::gesut_label_text("SUWO", c.attrs, std::nullopt), c.expected);
    }
}
