/*
 * Checks how the decimals of GML coordinates are counted in a source and carried over to new
 * coordinates. Geometries are built from plain texts, so a case needs only its coordinate strings.
 * The first test reads the most and fewest decimals from such a geometry. The others rewrite a
 * geometry in place with a given style and read its texts back, the last one with input that must
 * stay as it is.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/xml/xml.hpp"
#include "sketchboard/legacy_transfer/detail/internal.hpp"
#include "sketchboard/legacy_transfer/tests/test_support.hpp"

namespace kal::sketchboard::legacy_transfer {
namespace {

using detail::NumberStyle;
using testing::parse_root;

/// A geometry property with one pos element per given text.
xml::Element geometry(const std::vector<std::string>& texts, const char* kind = "pos") {
    // Both prefixes are declared here because the string is parsed as a document of its own. The
    // texts are inserted unescaped, so they must hold no markup characters.
    std::string xml = R"(<egb:geometria xmlns:egb="ewidencjaGruntowIBudynkow:1.0")"
                      R"( xmlns:gml="http://www.opengis.net/gml/3.2"><gml:MultiPoint>)";
    for (const auto& text : texts) {
        xml += std::string("<gml:") + kind + ">" + text + "</gml:" + kind + ">";
    }
    xml += "</gml:MultiPoint></egb:geometria>";
    return parse_root(xml);
}

// Matches by local name, so it serves whichever kind the geometry was built with. An empty element
// adds an empty text and so keeps its place in the comparison.
std::vector<std::string> coordinate_texts(const xml::Element& element) {
    std::vector<std::string> texts;
    for (const auto& node : element.iter()) {
        const std::string name = node.local_name();
        if (name == "pos" || name == "posList" || name == "coordinates") {
            texts.push_back(node.text_or_empty());
        }
    }
    return texts;
}

TEST(number_style, reads_most_and_fewest_decimals_of_the_source) {
    struct Case {
        std::vector<std::string> texts;
        std::optional<NumberStyle> expected;
        const char* note;
    };
    // The expected pair is most decimals, then fewest: 1.125, 2.5 and 7.0 have 3, 1 and 1, which
    // gives {3, 1}. One exponent token beside a plain number is enough to give no style.
    const std::vector<Case> cases = {
        {{"210.12 345.5"}, NumberStyle{2, 1}, "trimmed"},
        {{"210.12 345.50"}, NumberStyle{2, 2}, "fixed, trailing zero kept"},
        {{"1.5 2"}, NumberStyle{1, 0}, "a whole number counts 0"},
        {{"12. 3.25"}, NumberStyle{2, 0}, "a token ending in its point counts 0"},
        {{"1.125\n   2.5", "7.0"}, NumberStyle{3, 1}, "over every coordinate element"},
        {{"1.5e3 2.25"}, std::nullopt, "exponent form"},
        {{"1.5 2.0E-1"}, std::nullopt, "exponent form, upper case"},
        {{"", "  "}, std::nullopt, "no token at all"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.note);
        EXPECT_EQ(detail::number_style(geometry(item.texts)), item.expected);
    }
    // Comma pairs are one token each: every character after the first point counts.
    EXPECT_EQ(detail::number_style(geometry({"1.5,2.25 3.5,4.0"}, "coordinates")),
              (NumberStyle{6, 5}));
    // The element itself counts, and comments do not.
    EXPECT_EQ(detail::number_style(parse_root(
                  R"(<pos xmlns="http://www.opengis.net/gml/3.2">1.5<!--x-->9.999</pos>)")),
              (NumberStyle{1, 1}));
}

TEST(number_style, rewrites_new_coordinates_in_the_source_style) {
    struct Case {
        NumberStyle style;
        std::vector<std::string> texts;
        std::vector<std::string> expected;
        const char* note;
    };
    // Equal counts mean a fixed style, unequal ones a trimmed style. With {2, 2} the value 1.2345
    // needs 4 decimals, so 2 becomes 2.0000.
    const std::vector<Case> cases = {
        {{2, 1}, {"211.1 346.25"}, {"211.1 346.25"}, "trimmed keeps what each value needs"},
        {{2, 2}, {"211.1 346"}, {"211.10 346.00"}, "fixed pads with zeros"},
        {{1, 0}, {"3.0 4.25"}, {"3 4.25"}, "trimmed may drop the point"},
        {{2, 2}, {"1.2345 2"}, {"1.2345 2.0000"}, "a value needing more widens every number"},
        {{2, 2}, {"1.2345678 2"}, {"1.2345678 2"}, "more than 6 decimals: left as built"},
        {{2, 2}, {"1.5 abc"}, {"1.5 abc"}, "not a number: left as built"},
        {{2, 2}, {"1.5\n     2.25    3", "4"}, {"1.50 2.25 3.00", "4.00"}, "single spaces"},
        {{2, 2}, {"1.5 2", ""}, {"1.50 2.00", ""}, "an empty element gets the empty text"},
        {{2, 2}, {"", " "}, {"", ""}, "no number at all"},
        {{3, 1}, {"5724155.7100000001 1.000"}, {"5724155.71 1.0"}, "within 1e-9, fewest kept"},
        {{2, 2}, {"0.125"}, {"0.125"}, "needed 3 wins over most 2"},
        {{2, 2}, {"1.005 2"}, {"1.005 2.000"}, "rounding follows the exact value"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.note);
        const xml::Element element = geometry(item.texts);
        detail::apply_number_style(element, item.style);
        EXPECT_EQ(coordinate_texts(element), item.expected);
    }
}

// The first element alone could become 1.50 2.50, so its unchanged text shows that a bad token in
// a later element also holds back the earlier ones.
TEST(number_style, a_bad_token_anywhere_leaves_every_element_untouched) {
    const xml::Element element = geometry({"1.5 2.5", "3.5 x"}, "posList");
    detail::apply_number_style(element, NumberStyle{2, 2});
    EXPECT_EQ(coordinate_texts(element), (std::vector<std::string>{"1.5 2.5", "3.5 x"}));

    // A comma pair is not one number for the rewrite, although number_style counts decimals in it.
    const xml::Element pairs = geometry({"1.5,2.25 3.5,4.0"}, "coordinates");
    detail::apply_number_style(pairs, NumberStyle{2, 2});
    EXPECT_EQ(coordinate_texts(pairs), (std::vector<std::string>{"1.5,2.25 3.5,4.0"}));

    // Parsers such as strtod accept inf, so a successful parse alone does not make a token a
    // usable coordinate.
    const xml::Element infinite = geometry({"1.5 inf"});
    detail::apply_number_style(infinite, NumberStyle{2, 2});
    EXPECT_EQ(coordinate_texts(infinite), (std::vector<std::string>{"1.5 inf"}));
}

} // namespace
} // namespace kal::sketchboard::legacy_transfer
