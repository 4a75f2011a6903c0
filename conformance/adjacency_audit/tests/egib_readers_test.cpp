/*
 * Checks the readers that the EGiB checks draw their input from, one reader per test group. Most
 * tests build a small GML element or collection with the fixture, hand its root to a reader and
 * compare the result with a literal. The ring vertex, token and decimal readers take plain values,
 * so their cases need no XML. No state passes between tests, so they can run in any order. Much of
 * the weight lies on edge input: blank text, missing attributes, repeated values and numbers that
 * cannot be read.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "conformance/adjacency_audit/adjacency_audit.hpp"
#include "conformance/adjacency_audit/tests/gml_fixture.hpp"

namespace aa = kal::conformance::adjacency_audit;
using adjacency_fixture::collection;
using adjacency_fixture::element;

namespace {

// Reduces each element to "name:id", so a single vector comparison covers which features were
// selected and in what order. A feature without gml:id would show as "name:" and not be dropped.
std::vector<std::string> local_names(const std::vector<kal::xml::Element>& elements) {
    std::vector<std::string> out;
    for (const auto& e : elements) {
        out.push_back(e.local_name() + ":" +
                      e.get("{http://www.opengis.net/gml/3.2}id").value_or(""));
    }
    return out;
}

} // namespace

// Five features arrive through three kinds of wrapper and must come back in document order. The
// comment and the processing instruction between members are not elements and must not be
// returned. Building d has an end date and is still listed, so leaving out closed objects is up to
// the callers.
TEST(EgibFeatureObjects, EveryMemberWrapperCommentsAndBoundsSkipped) {
    const auto doc =
        collection("<gml:boundedBy><gml:Envelope/></gml:boundedBy>"
                   "<gml:featureMembers><egb:EGB_DzialkaEwidencyjna gml:id='a'/><!-- uwaga -->"
                   "<egb:EGB_Budynek gml:id='b'/><?pi x?><egb:EGB_PunktGraniczny "
                   "gml:id='c'/></gml:featureMembers>"
                   "<gml:featureMember><egb:EGB_Budynek "
                   "gml:id='d'><egb:koniecObiekt>2024-01-01</egb:koniecObiekt>"
                   "</egb:EGB_Budynek></gml:featureMember>"
                   "<gml:member><egb:EGB_Budynek gml:id='e'/></gml:member>");
    EXPECT_EQ(local_names(aa::egib_feature_objects(doc.root())),
              (std::vector<std::string>{"EGB_DzialkaEwidencyjna:a", "EGB_Budynek:b",
                                        "EGB_PunktGraniczny:c", "EGB_Budynek:d", "EGB_Budynek:e"}));
    // A document without a root gives an empty list, not an error.
    EXPECT_TRUE(aa::egib_feature_objects(std::nullopt).empty());
}

TEST(LidFromToken, TableOfTokens) {
    // Blanks and leading hashes go first, then the token is split at underscores. With three or
    // more parts the second from the end is the local id: "a_b_c_d" gives "c", and "_a_" splits
    // into "", "a", "" and gives "a". With fewer parts the token stays whole, as "a_b" does.
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {"#ns_AB-12_v3", "AB-12"}, {"AB-12", "AB-12"}, {"a_b", "a_b"}, {"a_b_c_d", "c"},
        {"  ##x_y_z ", "y"},       {std::nullopt, ""}, {"###", ""},    {"_a_", "a"},
    };
    for (const auto& [token, expected] : cases) {
        EXPECT_EQ(aa::lid_from_token(token), expected) << token.value_or("<none>");
    }
}

TEST(EgibLocalId, LokalnyIdElseTheGmlId) {
    // The lokalnyId sits two levels down and is found there. It wins over the gml:id, which would
    // have given "AB-12", and its blanks are trimmed.
    const auto with_lid =
        element("egb:EGB_Budynek",
                "<egb:idIIP><egb:BT_Identyfikator><egb:lokalnyId> L-1 </egb:lokalnyId>"
                "</egb:BT_Identyfikator></egb:idIIP>",
                " gml:id='ns_AB-12_v3'");
    EXPECT_EQ(aa::egib_local_id(with_lid.root()), "L-1");
    // A lokalnyId of blanks only counts as absent, so the id is taken from the middle of the
    // gml:id.
    const auto blank_lid =
        element("egb:EGB_Budynek", "<egb:lokalnyId>  </egb:lokalnyId>", " gml:id='ns_AB-12_v3'");
    EXPECT_EQ(aa::egib_local_id(blank_lid.root()), "AB-12");
    // With neither source the result is the fixed word "unknown", so two such features share one
    // local id.
    const auto nothing = element("egb:EGB_Budynek", "");
    EXPECT_EQ(aa::egib_local_id(nothing.root()), "unknown");
    // The feature's own name never counts, only what lies below it.
    const auto self = element("egb:lokalnyId", "X", " gml:id='p_Q_1'");
    EXPECT_EQ(aa::egib_local_id(self.root()), "Q");
}

TEST(EgibPointCoord, FirstReadablePosNotPosList) {
    // The first pos is blank and is passed over; reading goes on to the second instead of giving
    // up.
    const auto point =
        element("egb:EGB_PunktGraniczny",
                "<egb:geometria><gml:Point><gml:pos> </gml:pos><gml:pos>100.5 200.25</gml:pos>"
                "</gml:Point></egb:geometria>");
    ASSERT_TRUE(aa::egib_point_coord(point.root(), {}).has_value());
    EXPECT_EQ(*aa::egib_point_coord(point.root(), {}), aa::Point(100.5, 200.25));
    const auto only_list = element("egb:EGB_PunktGraniczny", "<gml:posList>1 2 3 4</gml:posList>");
    EXPECT_FALSE(aa::egib_point_coord(only_list.root(), {}).has_value());
    // An unreadable number throws, while a missing position gives an empty optional. Callers have
    // to handle both outcomes.
    const auto bad = element("egb:EGB_PunktGraniczny", "<gml:pos>1 x</gml:pos>");
    EXPECT_THROW(aa::egib_point_coord(bad.root(), {}), kal::ValueError);
}

TEST(EgibPointCoord, PlanarPointComesFirst) {
    // A point geometry written as a one-pair posList has a planar point,
    // which no pos element of the feature gives.
    const auto as_list =
        element("egb:EGB_PunktGraniczny",
                "<egb:geometria><gml:Point><gml:posList>5 6</gml:posList></gml:Point>"
                "</egb:geometria>");
    ASSERT_TRUE(aa::egib_point_coord(as_list.root(), {}).has_value());
    EXPECT_EQ(*aa::egib_point_coord(as_list.root(), {}), aa::Point(5, 6));
    // A line geometry gives no point: the pos element below it is read.
    const auto line =
        element("egb:EGB_PunktGraniczny",
                "<egb:geometria><gml:LineString><gml:posList>0 0 1 1</gml:posList></gml:LineString>"
                "</egb:geometria><egb:opis><gml:pos>7 8</gml:pos></egb:opis>");
    ASSERT_TRUE(aa::egib_point_coord(line.root(), {}).has_value());
    EXPECT_EQ(*aa::egib_point_coord(line.root(), {}), aa::Point(7, 8));
}

TEST(UniqueRingVertices, ClosingPointAndRoundedKeys) {
    // The fifth point repeats the first and is dropped, and the order of the others is kept.
    const std::vector<aa::Point> square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    EXPECT_EQ(aa::unique_ring_vertices({square}),
              (std::vector<aa::Point>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    // Keys are rounded to 0.001. 10.0001 rounds to 10.000 and counts as a repeat of the first
    // point, while 10.0006 rounds to 10.001 and stays. The coordinates returned are the unrounded
    // ones of the first point with that key. The ring ends far from its start, so the closing rule
    // plays no part here.
    const std::vector<aa::Point> near_keys = {
        {10.0, 20.0}, {10.0001, 20.0}, {10.0006, 20.0}, {15.0, 25.0}};
    EXPECT_EQ(aa::unique_ring_vertices({near_keys}),
              (std::vector<aa::Point>{{10.0, 20.0}, {10.0006, 20.0}, {15.0, 25.0}}));
    // The closing point is compared strictly within 0.001: at 0.001 it stays
    // (its key differs), just inside it is dropped.
    const std::vector<aa::Point> at_tol = {{0.5, 0.5}, {2, 0.5}, {2, 2}, {0.5 + 0.001, 0.5}};
    EXPECT_EQ(aa::unique_ring_vertices({at_tol}).size(), 4U);
    // 0.5009 rounds to 0.501, a different key from 0.500, so only the comparison with the first
    // point can remove it.
    const std::vector<aa::Point> inside = {{0.5, 0.5}, {2, 0.5}, {2, 2}, {0.5 + 0.0009, 0.5}};
    EXPECT_EQ(aa::unique_ring_vertices({inside}).size(), 3U);
    // Keys carry across rings; an empty list gives nothing.
    EXPECT_EQ(aa::unique_ring_vertices({{{0, 0}, {1, 0}}, {{1, 0}, {2, 0}}}).size(), 3U);
    EXPECT_TRUE(aa::unique_ring_vertices({}).empty());
}

TEST(ParcelPointRefs, StrippedHashesRemovedEmptySkipped) {
    // P3 is left out because its href is not in the xlink namespace, and P4 because its element is
    // not a direct child. P1 is returned twice: repeats are kept, which matters to a caller that
    // counts references.
    const auto parcel = element("egb:EGB_DzialkaEwidencyjna",
                                "<egb:punktGranicyDzialki xlink:href='#P1'/>"
                                "<egb:punktGranicyDzialki xlink:href='  P2 '/>"
                                "<egb:punktGranicyDzialki/>"
                                "<egb:punktGranicyDzialki href='P3'/>"
                                "<egb:inne><egb:punktGranicyDzialki xlink:href='P4'/></egb:inne>"
                                "<egb:punktGranicyDzialki xlink:href='##P1'/>");
    EXPECT_EQ(aa::parcel_point_refs(parcel.root()), (std::vector<std::string>{"P1", "P2", "P1"}));
}

TEST(ChildText, StringValueOfTheFirstDirectChild) {
    // The nested 9 is passed over because it is not a direct child. The text of the chosen element
    // includes that of its descendants, so 1, 2 and 3 join to "123", and the later 7 is ignored.
    const auto unit = element("egb:EGB_DzialkaEwidencyjna",
                              "<egb:inne><egb:poleEwidencyjne>9</egb:poleEwidencyjne></egb:inne>"
                              "<egb:poleEwidencyjne> 1<egb:x>2</egb:x>3 </egb:poleEwidencyjne>"
                              "<egb:poleEwidencyjne>7</egb:poleEwidencyjne>");
    EXPECT_EQ(aa::child_text(unit.root(), "poleEwidencyjne"), "123");
    // An absent child reads as an empty string, the same as an empty one.
    EXPECT_EQ(aa::child_text(unit.root(), "OFU"), "");
}

TEST(ParseAreaDecimal, PlainPositionalFormOnly) {
    // A comma is read as the decimal point, so "1,000.5" has two points and is refused, not taken
    // as a thousand. Signs and a bare leading or trailing point are accepted, but at least one
    // digit is needed.
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {" 0,0500 ", "0.0500"},
        {"-1", "-1"},
        {"1,50", "1.50"},
        {"5.", "5"},
        {".5", "0.5"},
        {"+2", "2"},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {std::nullopt, std::nullopt},
        {"1,000.5", std::nullopt},
        {"abc", std::nullopt},
        {"12 ha", std::nullopt},
        {".", std::nullopt},
        {"-", std::nullopt},
        {"1_000", std::nullopt},
        // Exponent forms and special values are no readable area.
        {"1.5e3", std::nullopt},
        {"1E2", std::nullopt},
        {"Infinity", std::nullopt},
        {"-inf", std::nullopt},
        {"NaN", std::nullopt},
        {"snan", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        const auto got = aa::parse_area_decimal(text);
        EXPECT_EQ(got.has_value(), expected.has_value()) << text.value_or("<none>");
        // The presence check above does not stop the loop when it fails, so both optionals are
        // tested before they are read.
        if (got && expected) {
            EXPECT_EQ(got->to_string(), *expected) << *text;
        }
    }
    // The scale is kept: 1,50 equals 1.5 and prints with two places.
    EXPECT_EQ(*aa::parse_area_decimal("1,50"), kal::dec::Decimal::parse("1.5"));
}

TEST(DecimalPlaces, CharactersAfterTheFirstPoint) {
    // This counts characters and does not validate the number: "1.5e3" gives 3 although it is no
    // readable area. Outer blanks do not count. In the last case the two bytes of one UTF-8 letter
    // count once, so the result is 2 and not 3.
    const std::pair<std::optional<std::string>, int> cases[] = {
        {"0,1234", 4}, {"1.50", 2},    {"12", 0}, {"1.5e3", 3},      {"1.2.3", 3},
        {".", 0},      {" 3,000 ", 3}, {"", 0},   {std::nullopt, 0}, {"1.\xc5\x82x", 2},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(aa::decimal_places(text), expected) << text.value_or("<none>");
    }
}
