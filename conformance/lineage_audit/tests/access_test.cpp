/*
 * Feeds small inline XML documents to the helpers that read names, texts, ids and members from a
 * GML tree, and compares the results with literals. The tests share no state: each one parses its
 * own input or passes plain strings. Two themes recur: which occurrence wins when a name appears
 * more than once, and what an empty or missing value yields, which is an empty string here and not
 * an error.
 */
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/xml/xml.hpp"
#include "conformance/lineage_audit/shared_with_office_intake_audit.hpp"
#include "host/guarded_markup/guarded_markup.hpp"

namespace la = kal::conformance::lineage_audit::detail;

namespace {

kal::xml::Document parse(std::string_view text) {
    return kal::xml::parse(text, kal::host::guarded_markup::safe_xml_parser());
}

// Reduces the found features to their n attribute, so a failure prints short marks instead of
// elements. A feature without n shows up as "?" and fails the comparison rather than dropping out
// of the list.
std::vector<std::string> local_ids(const std::vector<kal::xml::Element>& features) {
    std::vector<std::string> ids;
    for (const auto& feature : features) {
        ids.push_back(feature.get("n").value_or("?"));
    }
    return ids;
}

constexpr std::array<std::string_view, 1> LOKALNY_ID = {"lokalnyId"};

} // namespace

TEST(access, local_name_keeps_the_part_after_the_last_brace_and_the_first_colon) {
    // The brace part is cut first, at the last brace, and then the prefix, at the first colon. So
    // "{urn:x}p:q" becomes "p:q" and then "q", while "a:b:c" keeps its second colon and gives
    // "b:c".
    const struct {
        std::string_view tag;
        std::string_view expected;
    } cases[] = {
        {"", ""},
        {"{urn:x}lokalnyId", "lokalnyId"},
        {"gml:id", "id"},
        {"a:b:c", "b:c"},
        {"x}y}z", "z"},
        {"{urn:x}p:q", "q"},
        {"lokalnyId", "lokalnyId"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tag));
        EXPECT_EQ(la::local_name(c.tag), c.expected);
    }
}

TEST(access, text_trims_python_white_space_including_no_break_spaces) {
    EXPECT_EQ(la::text("  abc \n"), "abc");
    // The bytes C2 A0 are the UTF-8 form of the no-break space, and 1C is a control character that
    // Python's strip also removes. Trimming only ASCII blanks would leave both behind.
    EXPECT_EQ(la::text("\xC2\xA0 \x1C\t"), "");
    EXPECT_EQ(la::text("a  b"), "a  b");
    EXPECT_EQ(la::text_of(std::nullopt), "");
}

TEST(access, first_descendant_text_passes_over_empty_occurrences) {
    // The blank lokalnyId comes first in document order but does not end the search, so the later
    // X is returned.
    const auto doc = parse(R"(<F><idIIP><lokalnyId>  </lokalnyId></idIIP>
        <x><lokalnyId>X</lokalnyId></x></F>)");
    EXPECT_EQ(la::first_descendant_text(doc.root(), LOKALNY_ID), "X");
    // The search includes the starting element itself, not just what lies below it.
    const auto own = parse("<lokalnyId> own </lokalnyId>");
    EXPECT_EQ(la::first_descendant_text(own.root(), LOKALNY_ID), "own");
    const auto none = parse("<F><a>1</a></F>");
    EXPECT_EQ(la::first_descendant_text(none.root(), LOKALNY_ID), "");
}

TEST(access, direct_child_text_lets_the_first_matching_child_decide) {
    // The empty first element settles the answer. The date in the sibling after it is not used as
    // a fallback, unlike in first_descendant_text.
    const auto doc = parse(
        R"(<F><koniecWersjaObiekt/><koniecWersjiObiektu>2024-01-01T10:00:00</koniecWersjiObiektu></F>)");
    EXPECT_EQ(la::direct_child_text(doc.root(), la::END_VERSION_NAMES), "");
    // Grandchildren do not count, so a date one level down gives an empty string.
    const auto nested = parse("<F><a><koniecObiekt>2024</koniecObiekt></a></F>");
    EXPECT_EQ(la::direct_child_text(nested.root(), la::END_OBJECT_NAMES), "");
    // Only the text before the first child node is read. The comment splits the value, and "-01"
    // is lost.
    const auto split = parse("<F><startObiekt>2024<!--c-->-01</startObiekt></F>");
    EXPECT_EQ(la::direct_child_text(split.root(), la::START_OBJECT_NAMES), "2024");
}

TEST(access, feature_members_follow_the_collection_rules) {
    // Results come in document order, with a nested featureMember listed directly after the
    // feature that holds it: 1, 1b, 2. A plain member counts only as part of the collection
    // structure, so the one inside a feature adds nothing.
    const struct {
        const char* name;
        const char* xml;
        std::vector<std::string> expected;
    } cases[] = {
        {"featureMember children in file order",
         R"(<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2">
              <gml:featureMember><A n="1"/></gml:featureMember>
              <gml:featureMember><!--c--><A n="2"/></gml:featureMember>
              <gml:featureMember><A n="3"/></gml:featureMember></gml:FeatureCollection>)",
         {"1", "2", "3"}},
        {"member under a FeatureCollection of any namespace",
         R"(<x:FeatureCollection xmlns:x="urn:any"><x:member><A n="1"/></x:member></x:FeatureCollection>)",
         {"1"}},
        {"member inside a feature is no container",
         R"(<FeatureCollection><member><A n="1"><member><B n="2"/></member></A></member></FeatureCollection>)",
         {"1"}},
        {"featureMembers without member wrappers yield nothing",
         R"(<FeatureCollection><featureMembers><A n="1"/><A n="2"/></featureMembers></FeatureCollection>)",
         {}},
        {"featureMembers with member wrappers",
         R"(<FeatureCollection><featureMembers><member><A n="1"/></member><member><A n="2"/></member></featureMembers></FeatureCollection>)",
         {"1", "2"}},
        {"nested featureMember right after its enclosing feature",
         R"(<FeatureCollection><featureMember><A n="1"><featureMember><B n="1b"/></featureMember></A></featureMember>
              <featureMember><A n="2"/></featureMember></FeatureCollection>)",
         {"1", "1b", "2"}},
        {"a root that is itself a feature", R"(<A n="1"><x/></A>)", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto doc = parse(c.xml);
        EXPECT_EQ(local_ids(la::feature_members(doc.root())), c.expected);
    }
}

TEST(access, gml_id_prefers_gml_32_and_ignores_plain_id) {
    // The third element has a blank GML 3.2 id. Blank counts as absent there, so the older
    // namespace supplies "old". An id without a namespace is never taken.
    const auto doc = parse(
        R"(<r xmlns:g32="http://www.opengis.net/gml/3.2" xmlns:g31="http://www.opengis.net/gml">
        <A g31:id="old"/><A g32:id="new" g31:id="old"/><A g32:id="  " g31:id="old"/><A id="plain"/></r>)");
    const auto features = doc.root().element_children();
    // Stops the test here on a wrong count, because the lines below index four elements.
    ASSERT_EQ(features.size(), 4u);
    EXPECT_EQ(la::gml_id(features[0]), "old");
    EXPECT_EQ(la::gml_id(features[1]), "new");
    EXPECT_EQ(la::gml_id(features[2]), "old");
    EXPECT_EQ(la::gml_id(features[3]), "");
}
