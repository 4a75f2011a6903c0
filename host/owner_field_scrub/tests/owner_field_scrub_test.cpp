/*
 * Checks which elements the scrub removes, how it counts nested matches, and its answers for text
 * with nothing to remove and for malformed text.
 */
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "host/owner_field_scrub/owner_field_scrub.hpp"

namespace ofs = kal::host::owner_field_scrub;

namespace {

// Holds pesel twice, once inside podmiot and once directly under the root, so nested and separate
// matches are both exercised.
constexpr const char* kFeature =
    R"(<egb:EGB_Udzial xmlns:egb="ewidencjaGruntowIBudynkow:1.0" xmlns:gml="http://www.opengis.net/gml/3.2" gml:id="U1"><egb:licznik>1</egb:licznik><egb:podmiot><egb:osoba><egb:pesel>1</egb:pesel></egb:osoba></egb:podmiot><egb:pesel>2</egb:pesel></egb:EGB_Udzial>)";

} // namespace

TEST(owner_field_scrub, named_elements_are_removed_and_counted) {
    const auto [xml, removed] =
        ofs::strip_subject_attributes_from_feature_xml(kFeature, {"podmiot", "pesel"});
    // The pesel inside the removed podmiot goes with it and is not counted twice.
    EXPECT_EQ(removed, 2);
    EXPECT_EQ(xml.find("podmiot"), std::string::npos);
    EXPECT_EQ(xml.find("pesel"), std::string::npos);
    EXPECT_NE(xml.find("<egb:licznik>1</egb:licznik>"), std::string::npos);
    // The root must keep its namespace declaration, or the egb prefixes left in the text would be
    // unbound.
    EXPECT_NE(xml.find("xmlns:egb=\"ewidencjaGruntowIBudynkow:1.0\""), std::string::npos);
}

TEST(owner_field_scrub, a_text_without_the_names_comes_back_unchanged) {
    const auto [xml, removed] = ofs::strip_subject_attributes_from_feature_xml(kFeature, {"inne"});
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(xml, kFeature);
}

TEST(owner_field_scrub, a_malformed_text_fails_with_the_syntax_error) {
    // The set must not be empty here, because an empty one returns before the text is parsed.
    EXPECT_THROW(ofs::strip_subject_attributes_from_feature_xml("<a><b></a>", {"b"}),
                 kal::XmlSyntaxError);
}
