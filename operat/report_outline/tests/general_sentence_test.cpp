// Readers of the report answers at the edges of their rules.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/value/py.hpp"
#include "common/value/value.hpp"
#include "operat/report_outline/report_outline.hpp"

namespace kal::operat::report_outline {
namespace {

TEST(general_sentence, an_underscore_at_either_end_of_the_general_word_is_no_blank_removed) {
    // The answer is trimmed before "_" becomes a blank; the blanks that make
    // are only collapsed, so they stay at the ends and the word no longer
    // reads as the general sentence.
    struct GeneralCase {
        Value answer;
        bool general;
    };
    const std::vector<GeneralCase> cases = {
        {Value("_ogolne"), false},
        {Value("ogolne_"), false},
        {Value("__zdanie_ogolne"), false},
        {Value(" zdanie ogolne_ "), false},
        {Value("_"), false},
        // Inside the words any run of blanks and "_" is one blank.
        {Value("zdanie__ogolne"), true},
        {Value("zdanie _\t_ ogolne"), true},
        {Value(" \tZDANIE_OGÓLNE\n"), true},
    };
    for (const GeneralCase& c : cases) {
        SCOPED_TRACE(kal::py::py_repr(c.answer));
        EXPECT_EQ(czy_zdanie_ogolne(c.answer), c.general);
    }
}

} // namespace
} // namespace kal::operat::report_outline
