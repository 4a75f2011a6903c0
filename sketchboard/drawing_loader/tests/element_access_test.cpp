/*
 * Checks the small lookups that the readers use on elements: text, links, local names and
 * reference keys. Most tests parse a short fragment, whose prefixes the fixture declares, and
 * query it by path or by local name. The cases fix what counts as missing, which match wins and
 * which blanks are stripped.
 */
#include <string>

#include <gtest/gtest.h>

#include "sketchboard/drawing_loader/detail/element_access.hpp"
#include "sketchboard/drawing_loader/tests/fixtures.hpp"

namespace kal::sketchboard::drawing_loader::detail {
namespace {

using testing::element;

// The default stands in for a missing element or one without any text. Blanks are text, so ot:a
// gives an empty string and not the default. Stripping touches the ends alone: the line break
// inside ot:c stays.
TEST(element_access, get_text_strips_and_falls_back_only_without_text) {
    const auto feature = element(R"(<ot:F><ot:a>   </ot:a><ot:b/><ot:c> x
y </ot:c><ot:d>first-empty</ot:d></ot:F>)");
    EXPECT_EQ(get_text(feature, "./ot:a", "dflt"), "");
    EXPECT_EQ(get_text(feature, "./ot:b", "dflt"), "dflt");
    EXPECT_EQ(get_text(feature, "./ot:missing", "dflt"), "dflt");
    EXPECT_EQ(get_text(feature, "./ot:c"), "x\ny");

    // Only the first match counts, even when a later one has text.
    const auto two = element(R"(<ot:F><ot:x/><ot:x>later</ot:x></ot:F>)");
    EXPECT_EQ(get_text(two, ".//ot:x", "dflt"), "dflt");

    // ".//" finds the first match in document order, nested ones included.
    const auto nested = element(
        R"(<ot:F><ot:inner><ot:startObiekt>nested</ot:startObiekt></ot:inner><ot:startObiekt>top</ot:startObiekt></ot:F>)");
    EXPECT_EQ(get_text(nested, ".//ot:startObiekt"), "nested");
}

// The id comes back with its blanks, while links are stripped and keep their leading '#'. Equal
// links stay twice in the list; the blank link and the element without one add nothing.
TEST(element_access, hrefs_are_stripped_and_blank_ones_dropped) {
    const auto feature = element(R"(<egb:F gml:id=" id1 ">
        <egb:r xlink:href=" #a "/><egb:r xlink:href="#a"/><egb:r xlink:href="   "/><egb:r/></egb:F>)");
    EXPECT_EQ(get_gml_id(feature), " id1 ");
    EXPECT_EQ(get_xlink_href(feature, "./egb:r"), "#a");
    EXPECT_EQ(get_xlink_hrefs(feature, "./egb:r"), (std::vector<std::string>{"#a", "#a"}));
    EXPECT_EQ(get_xlink_href(feature, "./egb:none"), "");
}

// The outer os:nazwa has text of its own, yet it is not a match for itself. The single lookup
// stops at the first match even if that is empty, whereas the list skips empty matches and goes on
// to "pkt" and "n".
TEST(element_access, local_name_lookups_skip_the_element_itself_and_empty_matches) {
    const auto feature = element(R"(<os:nazwa>self<!-- nazwa --><os:x><os:nazwaPkt/></os:x>
        <ges:nazwa>  </ges:nazwa><ot:nazwaPkt>pkt</ot:nazwaPkt><os:nazwa>n</os:nazwa></os:nazwa>)");
    EXPECT_EQ(get_text_by_local_names(feature, {"nazwaPkt", "nazwa"}), "");
    EXPECT_EQ(get_text_by_local_names(feature, {"nazwa"}), "");
    EXPECT_EQ(get_texts_by_local_names(feature, {"nazwa"}), (std::vector<std::string>{"n"}));
    EXPECT_EQ(get_texts_by_local_names(feature, {"nazwaPkt", "nazwa"}),
              (std::vector<std::string>{"pkt", "n"}));
    EXPECT_EQ(get_text_by_local_names(feature, {"brak"}, "d"), "d");
    ASSERT_TRUE(find_first_by_local_name(feature, "nazwaPkt"));
    EXPECT_EQ(find_first_by_local_name(feature, "nazwaPkt")->line(), 1);
    EXPECT_FALSE(find_first_by_local_name(feature, "brak"));
}

TEST(element_access, tag_and_reference_rules_follow_their_tables) {
    struct Case {
        const char* input;
        const char* local;
        const char* ns;
        const char* normalized;
        const char* local_id;
    };
    // The local name follows the last '}', the namespace ends at the first. A reference loses its
    // outer blanks and one '#'. With three or more parts between underscores the local id is the
    // last but one, so "a_b_c_d" gives "c". Otherwise it is what follows the last ':'. The
    // underscore rule goes first, or the colons of the time in the long reference would cut it to
    // "00".
    const Case cases[] = {
        {"{ns}a}b", "b", "ns", "{ns}a}b", "{ns}a}b"},
        {"pos", "pos", "", "pos", "pos"},
        {"", "", "", "", ""},
        {"{}x", "x", "", "{}x", "{}x"},
        {"{abc", "{abc", "abc", "{abc", "{abc"},
        {" #abc ", " #abc ", "", "abc", "abc"},
        {"##abc", "##abc", "", "#abc", "#abc"},
        {"#PL.X.1_ABC-12_2021-01-01T10:00:00", "#PL.X.1_ABC-12_2021-01-01T10:00:00", "",
         "PL.X.1_ABC-12_2021-01-01T10:00:00", "ABC-12"},
        {"a_b_c_d", "a_b_c_d", "", "a_b_c_d", "c"},
        {"urn:x:y:LOC1", "urn:x:y:LOC1", "", "urn:x:y:LOC1", "LOC1"},
        {"a_b", "a_b", "", "a_b", "a_b"},
        {"x:y_z", "x:y_z", "", "x:y_z", "y_z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(local_name(c.input), c.local);
        EXPECT_EQ(namespace_uri(c.input), c.ns);
        EXPECT_EQ(normalize_href_ref(c.input), c.normalized);
        EXPECT_EQ(extract_local_id_from_ref(c.input), c.local_id);
    }
    EXPECT_EQ(normalize_href_ref(std::nullopt), "");
}

TEST(element_access, relation_keys_keep_case_only_with_a_source_store) {
    // An empty store is enough here, as the test changes nothing but its presence.
    struct Store : SourceStore {
        std::string original_bytes() const override { return {}; }
        xml::Element interpretation_root() const override { return element("<gml:x/>"); }
    };
    RORIZUImporter importer;
    EXPECT_EQ(norm_id_key(" AbC "), "abc");
    EXPECT_EQ(relation_id_key(importer, " AbC "), "abc");
    // From here on case tells keys apart: "AbC" stays as written, though its blanks are still
    // stripped.
    importer.source_store = std::make_shared<Store>();
    EXPECT_EQ(relation_id_key(importer, " AbC "), "AbC");
    EXPECT_EQ(relation_id_key(importer, std::nullopt), "");
}

} // namespace
} // namespace kal::sketchboard::drawing_loader::detail
