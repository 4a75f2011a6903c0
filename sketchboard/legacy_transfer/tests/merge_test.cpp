/*
 * Exercises merge_new_version and refresh_version_identifier on a small parcel written as XML text
 * and on two features from sample files. A merge takes a source as the register wrote it, a
 * baseline and a new state; a group of children that differs between baseline and new state comes
 * from the new state, and otherwise the source's own children stay. Templates with markers in
 * braces are filled and parsed by helpers, so a test names just the parts it changes. The source
 * and the built elements differ on purpose in number format, child order and link titles, which
 * lets the assertions tell where a child of the result came from.
 */
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "common/xml/xml.hpp"
#include "sketchboard/legacy_transfer/detail/internal.hpp"
#include "sketchboard/legacy_transfer/legacy_transfer.hpp"
#include "sketchboard/legacy_transfer/tests/test_support.hpp"

namespace kal::sketchboard::legacy_transfer {
namespace {

using testing::parse_root;

constexpr const char* EGB_NS = "ewidencjaGruntowIBudynkow:1.0";

/// The parcel as the register delivered it: its own formatting, an element
/// the builder does not write (podstawaUtworzeniaWersjiObiektu), and
/// lokalizacjaDzialki ahead of the boundary points, against the schema.
const std::string SOURCE =
    R"(<egb:EGB_DzialkaEwidencyjna xmlns:egb="ewidencjaGruntowIBudynkow:1.0"
    xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:xlink="http://www.w3.org/1999/xlink"
    gml:id="SRC">
    <egb:idIIP>
        <egb:EGB_IdentyfikatorIIP>
            <egb:lokalnyId>L1</egb:lokalnyId>
            <egb:przestrzenNazw>PL.PZGiK.1</egb:przestrzenNazw>
            <egb:wersjaId>2020-01-01T00:00:00</egb:wersjaId>
        </egb:EGB_IdentyfikatorIIP>
    </egb:idIIP>
    <egb:startObiekt>2019-05-01T10:00:00</egb:startObiekt>
    <egb:startWersjaObiekt>2020-01-01T00:00:00</egb:startWersjaObiekt>{SOURCE_KONIEC}
    <egb:podstawaUtworzeniaWersjiObiektu nilReason="missing" />
    <egb:idDzialki>061304_5.0012.1</egb:idDzialki>{SOURCE_GEOMETRY}
    <egb:poleEwidencyjne uom="ha">0.1200</egb:poleEwidencyjne>
    <egb:dokladnoscReprezentacjiPola>4</egb:dokladnoscReprezentacjiPola>
    <egb:klasouzytek>
        <egb:EGB_Klasouzytek>
            <egb:OFU>R</egb:OFU><egb:powierzchnia>0.1200</egb:powierzchnia>
        </egb:EGB_Klasouzytek>
    </egb:klasouzytek>{SOURCE_JRG2}
    <egb:lokalizacjaDzialki xlink:href="OBR-1" />
    <egb:punktGranicyDzialki xlink:href="P-1" xlink:title="P 1" />
    <egb:punktGranicyDzialki xlink:href="P-2" xlink:title="P 2" />
</egb:EGB_DzialkaEwidencyjna>)";

// Each coordinate here has two decimals, so number_style yields the pair 2 and 2 and trailing
// zeros are kept in rewritten geometry. The line break inside the list is harmless to the style,
// because tokens are split on whitespace.
const std::string SOURCE_GEOMETRY = R"(
    <egb:geometria>
        <gml:Polygon gml:id="SRC-G" srsName="urn:ogc:def:crs:EPSG::2179">
            <gml:exterior><gml:LinearRing><gml:posList srsDimension="2">10.10 20.20 30.30
                40.40 50.50 60.60 10.10 20.20</gml:posList></gml:LinearRing></gml:exterior>
        </gml:Polygon>
    </egb:geometria>)";

// Kept apart from the template so that a test can drop the element, or append further children to
// it, through the one marker. The leading line break belongs to the value, so an empty replacement
// leaves no blank line behind.
const std::string SOURCE_JRG2 = R"(
    <egb:JRG2 xlink:href="JRG-1" />)";

/// The same parcel as the feature builder writes it, in the builder's order.
const std::string BUILT =
    R"(<egb:EGB_DzialkaEwidencyjna xmlns:egb="ewidencjaGruntowIBudynkow:1.0")"
    R"( xmlns:gml="http://www.opengis.net/gml/3.2")"
    R"( xmlns:xlink="http://www.w3.org/1999/xlink"{ID}>)"
    R"(<egb:idIIP><egb:EGB_IdentyfikatorIIP><egb:lokalnyId>L1</egb:lokalnyId>)"
    R"(<egb:przestrzenNazw>PL.PZGiK.1</egb:przestrzenNazw>)"
    R"(<egb:wersjaId>{VERSION}</egb:wersjaId></egb:EGB_IdentyfikatorIIP></egb:idIIP>)"
    R"(<egb:startObiekt>2019-05-01T10:00:00</egb:startObiekt>)"
    R"(<egb:startWersjaObiekt>{VERSION}</egb:startWersjaObiekt>)"
    R"(<egb:idDzialki>061304_5.0012.1</egb:idDzialki>)"
    R"(<egb:geometria><gml:Polygon gml:id="{GEOMETRY_ID}" srsName="urn:ogc:def:crs:EPSG::2179">)"
    R"(<gml:exterior><gml:LinearRing><gml:posList srsDimension="2">{POS}</gml:posList>)"
    R"(</gml:LinearRing></gml:exterior></gml:Polygon></egb:geometria>)"
    R"(<egb:poleEwidencyjne uom="ha">{POLE}</egb:poleEwidencyjne>)"
    R"(<egb:dokladnoscReprezentacjiPola>4</egb:dokladnoscReprezentacjiPola>)"
    R"(<egb:klasouzytek><egb:EGB_Klasouzytek><egb:OFU>R</egb:OFU>)"
    R"(<egb:powierzchnia>0.12</egb:powierzchnia></egb:EGB_Klasouzytek></egb:klasouzytek>)"
    R"(<egb:lokalizacjaDzialki xlink:href="OBR-1"/>)"
    R"(<egb:JRG2 xlink:href="JRG-1"/>{POINTS}{EXTRA}</egb:EGB_DzialkaEwidencyjna>)";

// The same points as in the source geometry, but with one decimal. The source text therefore
// differs from the baseline text although nothing changed, and a merge that compared the source
// with the new state would wrongly replace the geometry.
const std::string POS = "10.1 20.2 30.3 40.4 50.5 60.6 10.1 20.2";
// Unlike the source's points, these carry no xlink:title. A missing title in a result thus shows
// that the group was taken from the new element.
const std::string POINTS =
    R"(<egb:punktGranicyDzialki xlink:href="P-1"/><egb:punktGranicyDzialki xlink:href="P-2"/>)";
// Equal to the version in the source template, so the default baseline describes the same state as
// the source.
const std::string OLD_VERSION = "2020-01-01T00:00:00";
const std::string NEW_VERSION = "2024-11-14T11:31:36";

// Replaces every occurrence of each marker with its value. A marker can be any non-empty text, not
// just a name in braces: tests also use it to swap whole tags and coordinates. Markers are handled
// in the key order of the map, so a value that holds a marker sorted later is expanded in its
// turn. A marker that does not occur is ignored without notice.
std::string fill(std::string text, const std::map<std::string, std::string>& values) {
    for (const auto& [marker, value] : values) {
        // The search resumes behind the inserted value. Without that, a value that contains its
        // own marker, such as an identifier followed by the very tag it is put in front of, would
        // be found again without end.
        for (auto at = text.find(marker); at != std::string::npos;
             at = text.find(marker, at + value.size())) {
            text.replace(at, marker.size(), value);
        }
    }
    return text;
}

// Parses the register's parcel with the given replacements. The defaults are added afterwards with
// emplace, which leaves an existing key alone, so the caller's value wins over the default.
xml::Element source(std::map<std::string, std::string> values = {}) {
    values.emplace("{SOURCE_KONIEC}", "");
    values.emplace("{SOURCE_GEOMETRY}", SOURCE_GEOMETRY);
    values.emplace("{SOURCE_JRG2}", SOURCE_JRG2);
    return parse_root(fill(SOURCE, values));
}

/// The builder's element; `values` overrides the parts of the baseline state.
xml::Element built(std::map<std::string, std::string> values = {}) {
    // The value brings its own leading blank because the marker follows the preceding attribute
    // directly. An empty value then leaves a well-formed tag without gml:id.
    values.emplace("{ID}", R"( gml:id="BASE")");
    values.emplace("{VERSION}", OLD_VERSION);
    values.emplace("{GEOMETRY_ID}", "BASE-G");
    values.emplace("{POS}", POS);
    values.emplace("{POLE}", "0.12");
    values.emplace("{POINTS}", POINTS);
    values.emplace("{EXTRA}", "");
    return parse_root(fill(BUILT, values));
}

/// The new state: other version data and identifiers, and `values` on top.
xml::Element built_new(std::map<std::string, std::string> values = {}) {
    // Three layers of values meet here, and the first to set a key wins: the caller's, then those
    // of the new state, then the baseline defaults that built adds. Putting these lines after the
    // call would not work, since built has parsed the text by then.
    values.emplace("{ID}", R"( gml:id="NEW")");
    values.emplace("{VERSION}", NEW_VERSION);
    values.emplace("{GEOMETRY_ID}", "NEW-G");
    return built(std::move(values));
}

// Lists repeated children once per occurrence, so comparing two such lists checks order and count
// together.
std::vector<std::string> names(const xml::Element& element) {
    std::vector<std::string> result;
    for (const auto& child : element.element_children()) {
        result.push_back(child.local_name());
    }
    return result;
}

/// The n-th child with that local name.
xml::Element child(const xml::Element& element, const std::string& name, std::size_t n = 0) {
    // The right side of the condition runs only when the name matches, so n counts down over
    // matching children alone. With n = 1 the first match tests 1 and lowers it to 0, and the
    // second match is returned.
    for (const auto& candidate : element.element_children()) {
        if (candidate.local_name() == name && n-- == 0) {
            return candidate;
        }
    }
    // A miss is recorded as a test failure, but the function still has to return an element. It
    // hands back the parent, so the assertions that follow run on and may report further
    // mismatches caused by this one.
    ADD_FAILURE() << "no child " << name;
    return element;
}

// Gives the raw text of the first posList in document order, line breaks included. No value means
// that there is no such node, which differs from an empty list.
std::optional<std::string> pos_list(const xml::Element& element) {
    for (const auto& node : element.iter()) {
        if (node.local_name() == "posList") {
            return node.text_or_empty();
        }
    }
    return std::nullopt;
}

/// Every child of `result` equals (in canonical form) the child of the same
/// name and occurrence in `source`, or in `fresh` for the names given; names
/// in `skip` are checked by the caller.
void expect_children_from(const xml::Element& result, const xml::Element& src,
                          const xml::Element& fresh, const std::set<std::string>& from_new,
                          const std::set<std::string>& skip = {}) {
    // Counts the occurrences met so far for each name. The walk covers the children of the result
    // alone, so a child that is missing from it goes unnoticed here; the callers compare the name
    // lists as well to close that gap.
    std::map<std::string, std::size_t> seen;
    for (const auto& item : result.element_children()) {
        const std::string name = item.local_name();
        SCOPED_TRACE(name);
        if (skip.count(name) != 0) {
            continue;
        }
        const xml::Element& origin = from_new.count(name) != 0 ? fresh : src;
        // The post-increment pairs the first child of a name with occurrence 0, the second with
        // occurrence 1, and so on. Canonical form evens out attribute order and the notation of
        // empty tags, while text and whitespace inside the child still count.
        EXPECT_EQ(xml::c14n_exclusive(item),
                  xml::c14n_exclusive(child(origin, name, seen[name]++)));
    }
}

// The expected order puts JRG2 and the boundary points ahead of lokalizacjaDzialki, whereas the
// source template has lokalizacjaDzialki before the points. A result that merely kept the source's
// order would fail against this list.
const std::vector<std::string> PARCEL_ORDER = {"idIIP",
                                               "startObiekt",
                                               "startWersjaObiekt",
                                               "podstawaUtworzeniaWersjiObiektu",
                                               "idDzialki",
                                               "geometria",
                                               "poleEwidencyjne",
                                               "dokladnoscReprezentacjiPola",
                                               "klasouzytek",
                                               "JRG2",
                                               "punktGranicyDzialki",
                                               "punktGranicyDzialki",
                                               "lokalizacjaDzialki"};

class merge : public testing::LegacyTransferTest {};

TEST_F(merge, version_data_comes_from_the_new_element_and_the_rest_from_the_source) {
    const auto src = source({{"{SOURCE_KONIEC}", R"(
    <egb:koniecWersjaObiekt>2024-01-01T00:00:00</egb:koniecWersjaObiekt>)"}});
    const auto fresh = built_new();
    const auto result = merge_new_version(src, built(), fresh);

    // koniecWersjaObiekt is version data the new element lacks, so it goes;
    // the source's own child order gives way to the schema's.
    EXPECT_EQ(names(result), PARCEL_ORDER);
    // Apart from the two version children, each child must match the source in canonical form.
    // That includes the area written as 0.1200, which the builder would write as 0.12.
    expect_children_from(result, src, fresh, {"idIIP", "startWersjaObiekt"});
    EXPECT_EQ(result.get(GML_ID), "NEW");
    EXPECT_EQ(result.tag(), std::string("{") + EGB_NS + "}EGB_DzialkaEwidencyjna");
    EXPECT_EQ(result.prefix(), "egb");
    // The result stands as a root of its own and is not attached to a tree of one of the inputs.
    EXPECT_FALSE(result.parent().has_value());
}

TEST_F(merge, a_changed_group_is_taken_from_the_new_element) {
    const auto src = source();
    // The baseline area stays at 0.12, so this is the one group besides the version data whose
    // content differs between the two built states. The source's 0.1200 plays no part in that
    // decision.
    const auto fresh = built_new({{"{POLE}", "0.13"}});
    const auto result = merge_new_version(src, built(), fresh);
    EXPECT_EQ(names(result), PARCEL_ORDER);
    expect_children_from(result, src, fresh, {"idIIP", "startWersjaObiekt", "poleEwidencyjne"});
    EXPECT_EQ(child(result, "poleEwidencyjne").text(), "0.13");
}

TEST_F(merge, comparison_ignores_nested_ids_blank_text_and_attribute_order_only) {
    struct Case {
        std::map<std::string, std::string> baseline;
        std::map<std::string, std::string> fresh;
        bool forced;
        const char* note;
    };
    // Adds blanks between, inside and around the points without changing their content. The second
    // point keeps the compact form, so the group mixes both notations.
    const std::string points_spaced =
        "\n  <egb:punktGranicyDzialki   xlink:href=\"P-1\" >\n </egb:punktGranicyDzialki>"
        "<egb:punktGranicyDzialki xlink:href=\"P-2\"/>\n";
    // In the cases with dodatkoweInformacje, the source lacks the child. When baseline and new
    // state compare equal, nothing is added; when they differ, the child appears in the result.
    // The first case relies on the defaults, whose polygon ids are BASE-G and NEW-G: an id below
    // the compared child is ignored, but the child's own id counts.
    const std::vector<Case> cases = {
        {{}, {}, false, "nested gml:id differs only"},
        {{}, {{"{POINTS}", points_spaced}}, false, "whitespace-only text and tails"},
        {{{"{EXTRA}", R"(<egb:dodatkoweInformacje a="1" b="2">x</egb:dodatkoweInformacje>)"}},
         {{"{EXTRA}", R"(<egb:dodatkoweInformacje b="2" a="1">x</egb:dodatkoweInformacje>)"}},
         false,
         "attribute order"},
        {{{"{EXTRA}", R"(<egb:dodatkoweInformacje gml:id="A">x</egb:dodatkoweInformacje>)"}},
         {{"{EXTRA}", R"(<egb:dodatkoweInformacje gml:id="B">x</egb:dodatkoweInformacje>)"}},
         true,
         "the compared child's own gml:id"},
        {{},
         {{"{POINTS}", POINTS + R"(<egb:punktGranicyDzialki xlink:href="P-3"/>)"}},
         true,
         "one more child of the name"},
        {{}, {{"{POLE}", "0.12 "}}, true, "text differing by a trailing blank"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.note);
        // dodatkoweInformacje: the source has none, so it can only come from the new element.
        const auto fresh = built_new(item.fresh);
        const auto result = merge_new_version(source(), built(item.baseline), fresh);
        // The source's boundary points carry a title that the builder never writes.
        const bool points_from_new =
            !child(result, "punktGranicyDzialki").get("{http://www.w3.org/1999/xlink}title");
        const auto result_names = names(result);
        const bool has_info =
            std::count(result_names.begin(), result_names.end(), "dodatkoweInformacje") != 0;
        // The source writes 0.1200 and the builder 0.12 with or without a blank, so text other
        // than the source's means that the group was replaced.
        const bool pole_from_new = child(result, "poleEwidencyjne").text() != "0.1200";
        // One flag covers the three signs, because each case changes a single group. In an
        // unforced case none of them may show, which also guards against a different group being
        // replaced by mistake.
        EXPECT_EQ(points_from_new || has_info || pole_from_new, item.forced);
    }
}

TEST_F(merge, groups_missing_from_one_side_follow_the_three_way_rules) {
    // The source and baseline have dokumentWlasnosci, the new state dropped it;
    // baseline and new share numerKW that the source lacks; only the new state
    // has dodatkoweInformacje and a child the schema does not know.
    const auto src = source({{"{SOURCE_JRG2}", SOURCE_JRG2 + R"(
    <egb:dokumentWlasnosci>KW 1</egb:dokumentWlasnosci>)"}});
    const auto baseline = built(
        {{"{EXTRA}",
          R"(<egb:dokumentWlasnosci>KW 1</egb:dokumentWlasnosci><egb:numerKW>N1</egb:numerKW>)"}});
    // The value for the area closes the first poleEwidencyjne early, puts the unknown child behind
    // it and opens a second one that the template then closes. The new state thus has two area
    // elements against one in the baseline, and that difference in count alone forces the group.
    const auto fresh = built_new(
        {{"{EXTRA}",
          R"(<egb:numerKW>N1</egb:numerKW><egb:dodatkoweInformacje>nowa</egb:dodatkoweInformacje>)"},
         {"{POLE}",
          R"(0.12</egb:poleEwidencyjne><egb:nieznany>?</egb:nieznany><egb:poleEwidencyjne uom="ha">0.12)"}});
    const auto result = merge_new_version(src, baseline, fresh);

    // The unknown child was inserted behind the source's first
    // poleEwidencyjne and moves with it; poleEwidencyjne itself now differs
    // in count and comes from the new element.
    const std::vector<std::string> expected = {"idIIP",
                                               "startObiekt",
                                               "startWersjaObiekt",
                                               "podstawaUtworzeniaWersjiObiektu",
                                               "idDzialki",
                                               "geometria",
                                               "poleEwidencyjne",
                                               "poleEwidencyjne",
                                               "nieznany",
                                               "dokladnoscReprezentacjiPola",
                                               "klasouzytek",
                                               "dodatkoweInformacje",
                                               "JRG2",
                                               "punktGranicyDzialki",
                                               "punktGranicyDzialki",
                                               "lokalizacjaDzialki"};
    // Neither dokumentWlasnosci nor numerKW is expected. The first was dropped between baseline
    // and new state; the second is the same in both, so its absence from the source is left as it
    // is.
    EXPECT_EQ(names(result), expected);
    EXPECT_EQ(child(result, "dodatkoweInformacje").text(), "nowa");
}

// JRG2 is equal in baseline and new state and missing from the source, which for an ordinary child
// means that it stays out. Being required by the schema, it is added all the same, but as an empty
// element without attributes.
TEST_F(merge, a_required_child_the_source_lacks_is_taken_without_its_reference) {
    const auto src = source({{"{SOURCE_JRG2}", ""}});
    const auto baseline = built();
    const auto fresh = built_new();
    // Setting the attribute on the returned handle changes the tree behind it. Both states get the
    // same attribute, so the group still compares equal and the required-child rule is what brings
    // it in.
    child(baseline, "JRG2").set(XLINK_TYPE, "simple");
    child(fresh, "JRG2").set(XLINK_TYPE, "simple");
    const auto result = merge_new_version(src, baseline, fresh);

    EXPECT_EQ(names(result), PARCEL_ORDER);
    const auto jrg2 = child(result, "JRG2");
    EXPECT_TRUE(jrg2.attributes().empty());
    // Other references keep theirs: only the schema-added group is cleared.
    EXPECT_EQ(child(result, "lokalizacjaDzialki").get(XLINK_HREF), "OBR-1");
}

TEST_F(merge, a_required_child_with_content_keeps_its_attributes) {
    const auto src = source({{"{SOURCE_JRG2}", ""}});
    const std::string jrg2 = R"(<egb:JRG2 xlink:href="JRG-1"/>)";
    const std::string with_content =
        R"(<egb:JRG2 xlink:href="JRG-1"><egb:EGB_JednostkaRejestrowaGruntow gml:id="J"/></egb:JRG2>)";
    // The empty tag is replaced in serialized text, so the marker must match the serializer's
    // notation exactly. If it did not, the tag would stay empty, the merge would clear its
    // attributes and the assertion below would fail.
    const auto baseline =
        parse_root(fill(xml::serialize_element(built(), false), {{jrg2, with_content}}));
    const auto fresh =
        parse_root(fill(xml::serialize_element(built_new(), false), {{jrg2, with_content}}));
    const auto result = merge_new_version(src, baseline, fresh);
    EXPECT_EQ(child(result, "JRG2").get(XLINK_HREF), "JRG-1");
}

TEST_F(merge, a_forced_geometry_is_written_in_the_source_number_style) {
    // One decimal is enough for these values, but the source style asks for two, and the larger
    // number wins: 11.1 becomes 11.10. Both the first and the last point change, which keeps the
    // ring closed.
    const auto changed = built_new({{"{POS}", "11.1 20.2 30.3 40.4 50.5 60.6 11.1 20.2"}});
    const auto result = merge_new_version(source(), built(), changed);
    EXPECT_EQ(pos_list(child(result, "geometria")),
              "11.10 20.20 30.30 40.40 50.50 60.60 11.10 20.20");
    // Index 0 of the walk is geometria itself and index 1 the polygon. Rewriting the numbers
    // leaves the new polygon's own id in place.
    EXPECT_EQ(child(result, "geometria").iter()[1].get(GML_ID), "NEW-G");

    // Forced by the caller although the geometry compares equal.
    MergeOptions options;
    // The coordinates of both states are equal and just the polygon id differs, so without this
    // option the source geometry would be kept.
    options.force_new = {"geometria"};
    const auto forced = merge_new_version(source(), built(), built_new(), options);
    EXPECT_EQ(pos_list(child(forced, "geometria")),
              "10.10 20.20 30.30 40.40 50.50 60.60 10.10 20.20");

    // A source without geometry: the new one goes in as built.
    const auto no_geometry =
        merge_new_version(source({{"{SOURCE_GEOMETRY}", ""}}), built(), changed);
    EXPECT_EQ(names(no_geometry), PARCEL_ORDER);
    EXPECT_EQ(pos_list(child(no_geometry, "geometria")), "11.1 20.2 30.3 40.4 50.5 60.6 11.1 20.2");
}

TEST_F(merge, without_a_schema_the_new_element_gives_the_order) {
    const std::string ns = R"( xmlns:t="urn:nieznany" xmlns:gml="http://www.opengis.net/gml/3.2")";
    // s only in the source moves with a; p, forced, stands once for both source members.
    const auto src = parse_root(
        "<t:F" + ns +
        R"( gml:id="S"><t:a>1</t:a><t:s>keep</t:s><t:p>1</t:p><t:b>1</t:b><t:p>2</t:p></t:F>)");
    const auto baseline =
        parse_root("<t:F" + ns + R"(><t:b>1</t:b><t:a>1</t:a><t:p>1</t:p></t:F>)");
    const auto fresh =
        parse_root("<t:F" + ns + R"(><t:b>1</t:b><t:a>1</t:a><t:p>9</t:p><t:n>new</t:n></t:F>)");
    MergeOptions options;
    // The second name matches no child in the three inputs and must have no effect, neither an
    // error nor an empty element.
    options.force_new = {"p", "nowhere"};
    const auto result = merge_new_version(src, baseline, fresh, options);
    // The new state supplies b, a, p, n. The source-only s follows a, its predecessor in the
    // source, and the two source members of p give way to the single new one.
    EXPECT_EQ(names(result), (std::vector<std::string>{"b", "a", "s", "p", "n"}));
    EXPECT_EQ(child(result, "p").text(), "9");
    EXPECT_EQ(result.get(GML_ID), "S"); // the new element has no gml:id
}

TEST_F(merge, the_new_elements_empty_gml_id_keeps_the_source_one) {
    // An empty id in the new state counts as no id at all, so it must not overwrite the source's.
    const auto result =
        merge_new_version(source(), built(), built_new({{"{ID}", R"( gml:id="")"}}));
    EXPECT_EQ(result.get(GML_ID), "SRC");
}

TEST_F(merge, callbacks_renew_source_ids_and_see_every_reference_in_order) {
    std::vector<std::string> rewritten;
    std::vector<std::pair<std::string, bool>> resolved;
    SourceHrefs seen_hrefs;
    MergeOptions options;
    options.id_rewriter = [&](const std::string& id) {
        rewritten.push_back(id);
        return "R-" + id;
    };
    // The resolver replaces references in source children and returns an empty string for those
    // from the new element. The collected map is overwritten on each call, so the check further
    // down sees the one passed last.
    options.href_resolver = [&](const std::string& href, bool from_source,
                                const SourceHrefs& hrefs) {
        resolved.emplace_back(href, from_source);
        seen_hrefs = hrefs;
        return from_source ? "X-" + href : std::string();
    };
    // A third point makes the group differ from the baseline, so the points come from the new
    // element while JRG2 and lokalizacjaDzialki stay with the source. Both values of the
    // from_source flag therefore occur in one run.
    const auto fresh =
        built_new({{"{POINTS}", POINTS + R"(<egb:punktGranicyDzialki xlink:href="P-3"/>)"}});
    const auto result = merge_new_version(source(), built(), fresh, options);

    // Only the polygon id of the kept source geometry reaches the rewriter. The source's root id
    // does not, since the result takes the root id of the new element.
    EXPECT_EQ(rewritten, (std::vector<std::string>{"SRC-G"}));
    EXPECT_EQ(result.get(GML_ID), "NEW");
    EXPECT_EQ(child(result, "geometria").iter()[1].get(GML_ID), "R-SRC-G");
    // The calls follow the child order of the result, not that of the source, where OBR-1 comes
    // before the points.
    const std::vector<std::pair<std::string, bool>> expected_calls = {
        {"JRG-1", true}, {"P-1", false}, {"P-2", false}, {"P-3", false}, {"OBR-1", true}};
    EXPECT_EQ(resolved, expected_calls);
    // The map covers references of the source, including P-1 and P-2 whose group was replaced. P-3
    // is absent because the source never had it.
    const SourceHrefs expected_hrefs = {
        {"JRG-1", "JRG-1"}, {"OBR-1", "OBR-1"}, {"P-1", "P-1"}, {"P-2", "P-2"}};
    EXPECT_EQ(seen_hrefs, expected_hrefs);
    EXPECT_EQ(child(result, "JRG2").get(XLINK_HREF), "X-JRG-1");
    // An empty answer from the resolver leaves the reference as it was instead of blanking it.
    EXPECT_EQ(child(result, "punktGranicyDzialki", 2).get(XLINK_HREF), "P-3");
}

TEST_F(merge, the_inputs_are_left_unchanged) {
    const auto src = source();
    const auto baseline = built();
    // Three decimals exceed the two of the source style, so the count rises to three for the whole
    // geometry and 20.2 is written as 20.200. Precision takes priority over the look of the
    // source.
    const auto fresh = built_new({{"{POS}", "11.123 20.2 30.3 40.4 50.5 60.6 11.123 20.2"}});
    const std::string before = xml::serialize_element(src) + xml::serialize_element(baseline) +
                               xml::serialize_element(fresh);
    MergeOptions options;
    // Both callbacks alter what they are given, so a merge that worked on the input trees instead
    // of a copy would show up in the final comparison.
    options.id_rewriter = [](const std::string& id) { return id + "-2"; };
    options.href_resolver = [](const std::string& href, bool, const SourceHrefs&) {
        return href + "-2";
    };
    const auto result = merge_new_version(src, baseline, fresh, options);
    EXPECT_EQ(pos_list(child(result, "geometria")),
              "11.123 20.200 30.300 40.400 50.500 60.600 11.123 20.200");
    EXPECT_EQ(xml::serialize_element(src) + xml::serialize_element(baseline) +
                  xml::serialize_element(fresh),
              before);
}

TEST_F(merge, a_callback_failure_ends_the_call) {
    MergeOptions options;
    // The rewriter is reached because the unchanged geometry is kept from the source together with
    // its nested id. A source without such an id would let the call end normally and the test
    // would fail.
    options.id_rewriter = [](const std::string&) -> std::string {
        throw ValueError("zly identyfikator");
    };
    const auto src = source();
    const std::string before = xml::serialize_element(src);
    EXPECT_THROW(
        {
            try {
                merge_new_version(src, built(), built_new(), options);
            } catch (const ValueError& error) {
                EXPECT_STREQ(error.what(), "zly identyfikator");
                // The inner handler checks the message and then rethrows; without the rethrow,
                // EXPECT_THROW would see no exception and report a failure.
                throw;
            }
        },
        ValueError);
    EXPECT_EQ(xml::serialize_element(src), before);
}

TEST_F(merge, a_node_that_is_not_an_element_is_refused) {
    const auto comment = parse_root("<a><!--uwaga--></a>").children().front();
    // Stops the test at once if the first child is not a comment, since the refusal below would
    // then be tested with the wrong kind of node.
    ASSERT_TRUE(comment.is_comment());
    EXPECT_THROW(
        {
            try {
                merge_new_version(source(), comment, built_new());
            } catch (const ValueError& error) {
                EXPECT_STREQ(error.what(), "Scalenie wersji obiektu wymaga elementu bazowego, "
                                           "a otrzymano inny wezel XML");
                throw;
            }
        },
        ValueError);
}

TEST_F(merge, a_register_parcel_keeps_every_untouched_child_byte_for_byte) {
    const std::string id =
        "PL.PZGiK.1004.EGiB_04022323-1610-8636-2530-321713075445_2024-11-14T11-31-36";
    const auto src = testing::sample_feature("dane-EGiB.gml", id);
    ASSERT_EQ(src.local_name(), "EGB_DzialkaEwidencyjna");

    // The builder's versions: without the element it does not write, with the
    // coordinates in its own style and lokalizacjaDzialki first.
    auto builder_version = [&](const std::string& version, const std::string& first_northing) {
        const auto element = xml::deep_copy(src);
        xml::remove(child(element, "podstawaUtworzeniaWersjiObiektu"));
        const auto location = child(element, "lokalizacjaDzialki");
        xml::remove(location);
        // The same handle is put back after its removal, so the element is moved and not
        // duplicated. With location in front and one child missing, the order check below can pass
        // only if the merge restores the source's order.
        xml::insert(element, 0, location);
        for (const auto& node : element.iter()) {
            if (node.local_name() == "wersjaId" || node.local_name() == "startWersjaObiekt") {
                node.set_text(version);
            }
            if (node.local_name() == "posList") {
                std::string text = text::collapse_ws(node.text_or_empty());
                // The blank after the number marks its end, so a longer number with the same
                // beginning is not hit. Each matching occurrence is replaced, so a closing vertex
                // with that value moves too. For the baseline, marker and value are the same and
                // the coordinates stay equal to the source's.
                text = fill(text, {{"5724155.71 ", first_northing + " "}});
                node.set_text(text);
            }
        }
        return element;
    };
    const auto baseline = builder_version("2024-11-14T11:31:36", "5724155.71");
    const auto fresh = builder_version("2025-03-01T08:00:00", "5724155.8");
    fresh.set(GML_ID,
              "PL.PZGiK.1004.EGiB_04022323-1610-8636-2530-321713075445_2025-03-01T08-00-00");

    const auto result = merge_new_version(src, baseline, fresh);
    EXPECT_EQ(names(result), names(src));
    // The geometry is left out here because its numbers are rewritten: it equals neither the
    // source nor the new element and is checked on its own below.
    expect_children_from(result, src, fresh, {"idIIP", "startWersjaObiekt"}, {"geometria"});
    EXPECT_EQ(result.get(GML_ID), fresh.get(GML_ID));
    // The moved vertex is written with the source's two decimals.
    const std::string expected_pos = fill(text::collapse_ws(*pos_list(child(src, "geometria"))),
                                          {{"5724155.71 ", "5724155.80 "}});
    EXPECT_EQ(pos_list(child(result, "geometria")), expected_pos);
    // Confirms that the rewriting had something to do. The new element holds 5724155.8 where the
    // result must have 5724155.80, so a plain copy of the new geometry could not pass.
    EXPECT_NE(pos_list(child(fresh, "geometria")), expected_pos);
}

TEST_F(merge, a_utility_object_of_the_register_keeps_its_empty_elements) {
    const std::string id =
        "PL.PZGIK.0000.GESUT_45734447-5086-3552-1832-043618858216_2022-05-04T11-03-09";
    const auto src = testing::sample_feature("dane-GESUT.gml", id);
    ASSERT_EQ(src.local_name(), "GES_InneUrzadzeniaTowarzyszace");
    // The builder writes no empty zrodlo and status; both are required by the
    // schema but present in the source, so the source's stay.
    const auto baseline = xml::deep_copy(src);
    // Both children are missing from the baseline and from the new state copied from it, so the
    // comparison sees no change in them and the source's empty elements must survive.
    xml::remove(child(baseline, "zrodlo"));
    xml::remove(child(baseline, "status"));
    const auto fresh = xml::deep_copy(baseline);
    child(fresh, "wladajacy").set_text("Inny Operator SA");
    // The version sits deeper inside idIIP, so the walk goes through its descendants. Changing it
    // makes the whole idIIP group differ, which is why that name is expected from the new element.
    for (const auto& node : child(fresh, "idIIP").iter()) {
        if (node.local_name() == "wersjaId") {
            node.set_text("2025-01-01T00:00:00");
        }
    }

    const auto result = merge_new_version(src, baseline, fresh);
    EXPECT_EQ(names(result), names(src));
    expect_children_from(result, src, fresh, {"idIIP", "wladajacy"});
}

TEST_F(merge, the_version_part_of_a_copied_identifier_is_renewed) {
    const std::string identifier =
        "<gml:identifier codeSpace=\"PL\"> PL.PZGiK.1:L1:2020-01-01T00:00:00\n</gml:identifier>";
    const auto src = source({{"<egb:idIIP>", identifier + "<egb:idIIP>"}});
    const auto result = merge_new_version(src, built(), built_new());
    EXPECT_EQ(names(result).front(), "identifier");
    // The surrounding whitespace is gone and the last part is the new version. The version
    // contains colons itself, so cutting the text at its last colon would leave most of the old
    // version standing.
    EXPECT_EQ(child(result, "identifier").text(), "PL.PZGiK.1:L1:" + NEW_VERSION);
}

TEST(refresh_version_identifier, rewrites_only_a_first_identifier_ending_in_the_old_version) {
    struct Case {
        std::string identifiers;
        std::string new_version;
        bool rewritten;
        std::string first_text;
        const char* note;
    };
    // A row that is not rewritten must also keep its blanks, which shows that trimming happens
    // just together with a renewal. In the fourth row the text does end in V1, but a colon has to
    // stand before it.
    const std::vector<Case> cases = {
        {"<identifier> ns:L1:V1 </identifier>", "V2", true, "ns:L1:V2", "renewed and trimmed"},
        {"<identifier> ns:L1:V1 </identifier>", "V1", false, " ns:L1:V1 ", "equal versions"},
        {"<identifier> ns:L1:V1 </identifier>", "", false, " ns:L1:V1 ", "no new version"},
        {"<identifier>ns-L1-V1</identifier>", "V2", false, "ns-L1-V1", "no colon before it"},
        {"<identifier>x</identifier><identifier>ns:V1</identifier>", "V2", false, "x",
         "only the first identifier counts"},
        {"<other>ns:V1</other>", "V2", false, "ns:V1", "no identifier"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.note);
        const auto result = parse_root("<F>" + item.identifiers + "</F>");
        // The old version is nested one level down and padded with blanks, so it must be found
        // below the root and trimmed before it is compared.
        const auto src = parse_root("<F><i><wersjaId> V1 </wersjaId></i></F>");
        const auto fresh = parse_root(item.new_version.empty()
                                          ? std::string("<F/>")
                                          : "<F><wersjaId>" + item.new_version + "</wersjaId></F>");
        EXPECT_EQ(refresh_version_identifier(result, src, fresh), item.rewritten);
        // The element passed in is edited in place, and the return value says whether that
        // happened. The first child is read whatever its name, so the row without an identifier
        // can show that its text was left alone.
        EXPECT_EQ(result.element_children().front().text_or_empty(), item.first_text);
    }
}

} // namespace
} // namespace kal::sketchboard::legacy_transfer
