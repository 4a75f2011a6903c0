#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_set>

#include <gtest/gtest.h>

#include "common/core/plugin.hpp"
#include "common/geom/geometry.hpp"
#include "conformance/adjacency_audit/adjacency_audit.hpp"
#include "conformance/adjacency_audit/tests/gml_fixture.hpp"
#include "conformance/shape_readers/shape_readers.hpp"
#include "host/embankment_hatching/embankment_hatching.hpp"

namespace aa = kal::conformance::adjacency_audit;
namespace eh = kal::host::embankment_hatching;
using adjacency_fixture::collection;
using adjacency_fixture::element;

namespace {

kal::xml::Document presentation(const std::string& body) {
    return element("ot:PrezentacjaGraficzna", body);
}

std::string line(const std::string& pos_list) {
    return "<gml:LineString><gml:posList>" + pos_list + "</gml:posList></gml:LineString>";
}

std::string multi_curve(const std::vector<std::string>& pos_lists) {
    std::string text = "<gml:MultiCurve>";
    for (const auto& p : pos_lists) {
        text += "<gml:curveMember>" + line(p) + "</gml:curveMember>";
    }
    return text + "</gml:MultiCurve>";
}

// Drains the walk into a list. An object without a gml:id appears under its local name, so a
// wrapper or comment returned by mistake would show in the comparison instead of vanishing.
std::vector<std::string> ids_of(aa::RootFeatureObjects walk) {
    std::vector<std::string> ids;
    while (const auto f = walk.next()) {
        ids.push_back(f->get("{http://www.opengis.net/gml/3.2}id").value_or(f->local_name()));
    }
    return ids;
}

// The slope outline: its top runs along y = 0 from (0, 0) to (16, 0), the
// bottom line takes the rest (down the right side, along y = -4 and up).
const kal::geom::Geometry& outline() {
    // Built on first use and kept for the whole run, so the returned reference stays valid in all
    // tests. The ring starts at the top's start point and goes along the top first.
    static const auto g = kal::geom::from_wkt("POLYGON ((0 0, 16 0, 16 -4, 0 -4, 0 0))");
    return g;
}
// The order of the two ends carries meaning: swapping them exchanges the top and the bottom line,
// as TopEndsSwappedTurnTheVerdict shows.
const aa::Point TOP_START{0, 0};
const aa::Point TOP_END{16, 0};

// One end lies on the top line and the other 1 below it, 3 away from the line at y = -4, so the
// tick counts for the top alone. bottom_tick mirrors this.
aa::TickLine top_tick(double x) { return {{x, 0}, {x, -1}}; }
aa::TickLine bottom_tick(double x) { return {{x, -4}, {x, -3}}; }

// Ticks stand at x = 2, 4, 6 and so on. Keep the counts at 7 or below: the eighth would stand at 2
// + 2 * 7 = 16, on the right side of the outline, which belongs to the bottom line, so a top tick
// there would count for both.
std::vector<aa::TickLine> ticks(int on_top, int on_bottom) {
    std::vector<aa::TickLine> result;
    for (int i = 0; i < on_top; ++i) {
        result.push_back(top_tick(2.0 + 2.0 * i));
    }
    for (int i = 0; i < on_bottom; ++i) {
        result.push_back(bottom_tick(2.0 + 2.0 * i));
    }
    return result;
}

class TicksTopSide : public ::testing::Test {
protected:
    void SetUp() override { m_api = eh::register_standin(); }
    void TearDown() override { kal::plugin::Registry::instance().remove(eh::MODULE_NAME); }
    std::shared_ptr<eh::Api> m_api;
};

} // namespace

TEST(PgPointsToClosed, ReferenceFormsAndEmptySet) {
    // The second id holds a "#" of its own, so that the "##b2" case can tell dropping one "#" from
    // dropping them all.
    const std::set<std::string> closed = {"b1", "#b2"};
    // A match in one reference is enough: in the case with two, the first names an unknown id and
    // the second, nested in another element, decides. A bare "#" leaves an empty id, which is not
    // in the set.
    const std::pair<std::string, bool> cases[] = {
        {"<ot:obiektPrzedstawiany xlink:href='#b1'/>", true},
        {"<ot:obiektPrzedstawiany xlink:href='b1'/>", true},
        {"<ot:obiektPrzedstawiany href='#b1'/>", true},
        // An empty XLink reference falls back to the plain attribute.
        {"<ot:obiektPrzedstawiany xlink:href='' href='b1'/>", true},
        // Only one "#" is dropped: "##b2" is read as "#b2", "##b1" as "#b1".
        {"<ot:obiektPrzedstawiany xlink:href='##b1'/>", false},
        {"<ot:obiektPrzedstawiany xlink:href='##b2'/>", true},
        {"<ot:obiektPrzedstawiany xlink:href='#'/>", false},
        {"<ot:obiektPrzedstawiany xlink:href='x'/><ot:a><ot:obiektPrzedstawiany "
         "xlink:href='#b1'/></ot:a>",
         true},
        {"<ot:obiektPrzedstawiany/>", false},
    };
    for (const auto& [body, expected] : cases) {
        const auto doc = presentation(body);
        EXPECT_EQ(aa::pg_points_to_closed(doc.root(), closed), expected) << body;
        // With no closed ids the answer is false for every body, including those that matched
        // above.
        EXPECT_FALSE(aa::pg_points_to_closed(doc.root(), {})) << body;
    }
}

TEST(PgHasActiveGraphics, DirectChildrenWithContent) {
    // Content means text other than white space, a child element or even a comment. The nested
    // geometria does not count, because just the direct children of the presentation are looked
    // at.
    const std::pair<std::string, bool> cases[] = {
        {"<ot:geometria>  \n </ot:geometria><ot:etykieta/>", false},
        {"<ot:geometria><!-- c --></ot:geometria>", true},
        {"<ot:etykieta> Ab </ot:etykieta>", true},
        {"<ot:geometria><gml:Point/></ot:geometria>", true},
        {"<ot:x><ot:geometria><gml:Point/></ot:geometria></ot:x>", false},
        {"", false},
    };
    for (const auto& [body, expected] : cases) {
        const auto doc = presentation(body);
        EXPECT_EQ(aa::pg_has_active_graphics(doc.root()), expected) << body;
    }
}

TEST(SegmentKey, DirectionRoundingAndNegativeZero) {
    // Both calls round to three decimals and then put the smaller end first: (1.0004, 2.0) becomes
    // (1.0, 2.0) and (1.0, 2.0003) becomes (1.0, 2.0), so the shared edge gets one key from either
    // neighbour and in either direction.
    EXPECT_EQ(aa::segment_key({1.0004, 2.0}, {0.0, 5.0}),
              aa::segment_key({0.0, 5.0}, {1.0, 2.0003}));
    EXPECT_EQ(aa::segment_key({0.0, 5.0}, {1.0, 2.0}), (aa::SegmentKey{{0.0, 5.0}, {1.0, 2.0}}));
    // Equal x: ordered by y.
    EXPECT_EQ(aa::segment_key({1.0, 3.0}, {1.0, 2.0}), (aa::SegmentKey{{1.0, 2.0}, {1.0, 3.0}}));
    // Rounding follows the exact value of the double: 0.1235 lies just below
    // the half and rounds down, 0.0125 just above it and rounds up (a scaled
    // rounding would give 0.124 and 0.012).
    EXPECT_EQ(aa::segment_key({0.1235, 0.0125}, {9, 9}).first, aa::Point(0.123, 0.013));
    // -0.0004 rounds to negative zero, which compares equal to zero but has another bit pattern.
    const auto negative = aa::segment_key({-0.0004, 1.0}, {2.0, 2.0});
    const auto positive = aa::segment_key({0.0004, 1.0}, {2.0, 2.0});
    EXPECT_EQ(negative, positive);
    // The equality above holds for either sign of zero, so the sign bit is checked on its own.
    EXPECT_FALSE(std::signbit(negative.first.first));
    // Equal keys must have equal hashes, or the set below could look in the wrong bucket and miss
    // the edge.
    EXPECT_EQ(aa::SegmentKeyHash{}(negative), aa::SegmentKeyHash{}(positive));
    const std::unordered_set<aa::SegmentKey, aa::SegmentKeyHash> keys = {negative};
    EXPECT_TRUE(keys.contains(positive));
}

TEST(PgTickLines, EveryPosListOfACurveGeometry) {
    // One curve geometry can hold many ticks: each posList becomes a tick of its own, in document
    // order.
    const auto four =
        presentation("<ot:geometria>" + multi_curve({"0 0 1 1", "2 2 3 3", "4 4 5 5", "6 6 7 7"}) +
                     "</ot:geometria>");
    const auto lines = aa::pg_tick_lines(four.root());
    ASSERT_EQ(lines.size(), 4U);
    EXPECT_EQ(lines[0], (aa::TickLine{{0, 0}, {1, 1}}));
    EXPECT_EQ(lines[3], (aa::TickLine{{6, 6}, {7, 7}}));

    // Lines are gathered over both geometria elements. The comment before the LineString must not
    // hide it, and the Curve gives one line per segment.
    const auto two_geometries =
        presentation("<ot:geometria><!-- c -->" + line("0 0 1 0 2 0") +
                     "</ot:geometria><ot:etykieta/><ot:geometria>" +
                     "<gml:Curve><gml:segments><gml:LineStringSegment><gml:posList>5 5 6 6"
                     "</gml:posList></gml:LineStringSegment><gml:LineStringSegment>"
                     "<gml:posList>7 7</gml:posList></gml:LineStringSegment></gml:segments>"
                     "</gml:Curve></ot:geometria>");
    const auto both = aa::pg_tick_lines(two_geometries.root());
    ASSERT_EQ(both.size(), 2U); // the single-point posList is skipped
    EXPECT_EQ(both[0].size(), 3U);
    EXPECT_EQ(both[1], (aa::TickLine{{5, 5}, {6, 6}}));

    // The first child element of the geometry decides. A Point or Surface in front rules out the
    // curve that follows it, although that curve could be read on its own.
    const std::string not_curves[] = {
        "<gml:Point><gml:pos>1 1</gml:pos></gml:Point>" + line("0 0 1 1"),
        "<gml:Surface/>" + multi_curve({"0 0 1 1"}),
        // Positions written as pos elements are not read.
        "<gml:LineString><gml:pos>0 0</gml:pos><gml:pos>1 1</gml:pos></gml:LineString>",
        "",
    };
    for (const auto& geometry : not_curves) {
        const auto doc = presentation("<ot:geometria>" + geometry + "</ot:geometria>");
        EXPECT_TRUE(aa::pg_tick_lines(doc.root()).empty()) << geometry;
    }
    // Words in a posList raise an error, whereas point_child answers such a pos with no value; a
    // caller has to be ready for both.
    const auto words = presentation("<ot:geometria>" + line("0 0 x 1") + "</ot:geometria>");
    EXPECT_THROW(aa::pg_tick_lines(words.root()), kal::ValueError);
}

TEST(PgCode, CutAtTheParenthesis) {
    // The text is cut at the parenthesis and trimmed, so " OTRK (skarpa umocniona)" gives "OTRK".
    // A blank element is passed over and a later one, even nested, is read. Text that starts with
    // the parenthesis leaves nothing.
    const std::pair<std::string, std::string> cases[] = {
        {"<ot:kodObiektu> OTRK (skarpa umocniona)</ot:kodObiektu>", "OTRK"},
        {"<ot:kodObiektu> </ot:kodObiektu><ot:x><ot:kodObiektu>OTWG</ot:kodObiektu></ot:x>",
         "OTWG"},
        {"<ot:kodObiektu>(opis)</ot:kodObiektu>", ""},
        {"", ""},
    };
    for (const auto& [body, expected] : cases) {
        const auto doc = presentation(body);
        EXPECT_EQ(aa::pg_code(doc.root()), expected) << body;
    }
}

TEST(PgPresentedHref, FirstHrefLikeAttributeDecides) {
    // Here all leading "#" are dropped, so "##s1" gives "s1", while pg_points_to_closed drops a
    // single one. An element without an href attribute is passed over, and xlink:title does not
    // count as one, but an href that is present and empty ends the search.
    const std::pair<std::string, std::string> cases[] = {
        {"<ot:obiektPrzedstawiany xlink:href='##s1'/>", "s1"},
        {"<ot:obiektPrzedstawiany xlink:title='t' href='s2'/>", "s2"},
        {"<ot:obiektPrzedstawiany/><ot:obiektPrzedstawiany xlink:href='#s3'/>", "s3"},
        // An empty first reference is the answer, even with a later one.
        {"<ot:obiektPrzedstawiany xlink:href='' href='s4'/><ot:obiektPrzedstawiany "
         "xlink:href='s5'/>",
         ""},
        {"<ot:obiektPrzedstawiany xlink:href='###'/>", ""},
        {"", ""},
    };
    for (const auto& [body, expected] : cases) {
        const auto doc = presentation(body);
        EXPECT_EQ(aa::pg_presented_href(doc.root()), expected) << body;
    }
}

TEST(PointChild, FirstPosOfTwoValuesOrMore) {
    // Under poczatekGorySkarpy the pos with one value is passed over, and the third number of the
    // next one is ignored, giving (1.5, 2.5).
    const auto slope = element(
        "ot:OT_Skarpa",
        "<ot:poczatekGorySkarpy><gml:Point><gml:pos>5</gml:pos><gml:pos>1.5 2.5 100"
        "</gml:pos></gml:Point></ot:poczatekGorySkarpy>"
        "<ot:koniecGorySkarpy><gml:Point><gml:pos>a 1</gml:pos><gml:pos>3 4</gml:pos>"
        "</gml:Point></ot:koniecGorySkarpy>"
        "<ot:inna><gml:pos>7 8</gml:pos></ot:inna><ot:pusta><gml:pos/></ot:pusta>"
        "<ot:pusta><gml:pos>9 9</gml:pos></ot:pusta>"
        "<ot:dwa><gml:pos>b 1</gml:pos></ot:dwa><ot:dwa><gml:pos>3 4</gml:pos></ot:dwa>"
        "<ot:trzy><gml:pos>1 1</gml:pos></ot:trzy><ot:trzy><gml:pos>2 2</gml:pos></ot:trzy>");
    EXPECT_EQ(aa::point_child(slope.root(), "poczatekGorySkarpy"), aa::Point(1.5, 2.5));
    // "a 1" has two values, so it is the pos that decides, and since it is not numeric the result
    // is empty; the readable "3 4" after it is not tried.
    EXPECT_FALSE(aa::point_child(slope.root(), "koniecGorySkarpy"));
    EXPECT_FALSE(aa::point_child(slope.root(), "brak"));
    // The element itself counts; a later element of the name is read when
    // the first has no usable pos.
    EXPECT_EQ(aa::point_child(slope.root(), "OT_Skarpa"), aa::Point(1.5, 2.5));
    EXPECT_EQ(aa::point_child(slope.root(), "pusta"), aa::Point(9, 9));
    // The first usable pos decides, in a later element of the name too.
    EXPECT_FALSE(aa::point_child(slope.root(), "dwa"));
    // With usable positions in both elements the first one wins.
    EXPECT_EQ(aa::point_child(slope.root(), "trzy"), aa::Point(1, 1));
}

TEST(RootFeatureObjects, MemberWrappersCommentsAndEnvelope) {
    // The ids 1 to 6 stand where an object is expected; "env" and "deep" must stay out. The walk
    // takes the element children of a member wrapper and does not go down into them, so the member
    // nested in object 4 is not opened. An empty wrapper gives nothing, and ot:Member is accepted
    // in spite of its prefix and capital letter.
    const auto doc = collection(
        "<gml:boundedBy><gml:Envelope gml:id='env'/></gml:boundedBy><!-- c -->"
        "<gml:featureMember><ot:A gml:id='1'/></gml:featureMember>"
        "<gml:featureMembers><ot:A gml:id='2'/><!-- c --><?pi x?><ot:A gml:id='3'/>"
        "<ot:A gml:id='4'><gml:member><ot:X gml:id='deep'/></gml:member></ot:A>"
        "</gml:featureMembers><gml:featureMember/>"
        "<gml:member><ot:A gml:id='5'/></gml:member><ot:Member><ot:A gml:id='6'/></ot:Member>");
    EXPECT_EQ(ids_of(aa::RootFeatureObjects(doc.root())),
              (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
    // An object directly under the root, with no member wrapper around it, is not found.
    const auto none = collection("<gml:boundedBy/><ot:A gml:id='x'/>");
    EXPECT_TRUE(ids_of(aa::RootFeatureObjects(none.root())).empty());
    // The walk is lazy: it goes on where the caller left it.
    aa::RootFeatureObjects walk(doc.root());
    EXPECT_EQ(walk.next()->get("{http://www.opengis.net/gml/3.2}id"), "1");
    // The second call leaves the first wrapper and continues in the next one, so the position is
    // kept across wrappers.
    EXPECT_EQ(walk.next()->get("{http://www.opengis.net/gml/3.2}id"), "2");
}

TEST_F(TicksTopSide, CountsAndTheRatio) {
    // The winning side needs three ticks and a clear lead: 3 against 2 (1.5 to 1) decides, 4
    // against 3 (about 1.33 to 1) does not, and 2 against 0 is too few in spite of the lead. The
    // same holds for the bottom with "reverse".
    const std::tuple<int, int, std::string> cases[] = {
        {3, 2, "forward"}, {4, 3, ""}, {2, 0, ""},        {1, 3, "reverse"}, {3, 0, "forward"},
        {0, 3, "reverse"}, {3, 3, ""}, {4, 2, "forward"}, {0, 0, ""},
    };
    for (const auto& [top, bottom, expected] : cases) {
        EXPECT_EQ(aa::ticks_top_side(outline(), TOP_START, TOP_END, ticks(top, bottom)), expected)
            << top << " / " << bottom;
    }
}

TEST_F(TicksTopSide, EitherEndWithinTheToleranceCounts) {
    // Tick ends near the top line at 0.04 (in) and 0.06 (out) of the default
    // tolerance; a tick reaching the line with its last point counts.
    auto near_top = [](double x, double gap) { return aa::TickLine{{x, -gap}, {x, -1}}; };
    // The third tick is written from the inside to the line, so it counts through its last point.
    // All three are needed to reach the minimum.
    const std::vector<aa::TickLine> in = {
        near_top(2, 0.04), near_top(4, 0.04), {{6, -1}, {6, -0.04}}};
    EXPECT_EQ(aa::ticks_top_side(outline(), TOP_START, TOP_END, in), "forward");
    // The tick at 0.06 drops out, which leaves two, one short of the minimum, so the verdict turns
    // empty.
    const std::vector<aa::TickLine> out = {near_top(2, 0.04), near_top(4, 0.04), near_top(6, 0.06)};
    EXPECT_EQ(aa::ticks_top_side(outline(), TOP_START, TOP_END, out), "");

    // At the tolerance exactly (values exact in binary): counted; beyond: not.
    const double tol = 0.5;
    // The next double above 0.5, the smallest step past the tolerance that can be written.
    const double beyond = std::nextafter(tol, 1.0);
    // The third tick starts 0.5 above the outline and leads away from it, so its first point alone
    // can bring it within the tolerance.
    const std::vector<aa::TickLine> at = {top_tick(2), top_tick(4), {{6, tol}, {6, 1.5}}};
    EXPECT_EQ(aa::ticks_top_side(outline(), TOP_START, TOP_END, at, tol), "forward");
    const std::vector<aa::TickLine> past = {top_tick(2), top_tick(4), {{6, beyond}, {6, 1.5}}};
    EXPECT_EQ(aa::ticks_top_side(outline(), TOP_START, TOP_END, past, tol), "");
}

TEST_F(TicksTopSide, ATickMayCountForBothLines) {
    // Three ticks spanning the slope reach both lines: 3 against 3.
    const std::vector<aa::TickLine> spanning = {
        {{2, 0}, {2, -4}}, {{4, 0}, {4, -4}}, {{6, 0}, {6, -4}}};
    EXPECT_EQ(aa::ticks_top_side(outline(), TOP_START, TOP_END, spanning), "");
}

TEST_F(TicksTopSide, TopEndsSwappedTurnTheVerdict) {
    // With the top's ends given the other way round the stand-in walks the
    // outline from (16, 0) on: its top line is then the rest of the outline.
    EXPECT_EQ(aa::ticks_top_side(outline(), TOP_END, TOP_START, ticks(3, 0)), "reverse");
}

TEST_F(TicksTopSide, UndecidedWithoutAUsableSplit) {
    const auto forward = ticks(3, 0);
    kal::plugin::Registry::instance().remove(eh::MODULE_NAME);
    EXPECT_EQ(aa::ticks_top_side(outline(), TOP_START, TOP_END, forward), "");

    // m_api has to be set again: after the removal the old pointer no longer belongs to the
    // registered module, and changes made through it would have no effect on the calls below.
    m_api = eh::register_standin();
    m_api->split_polygon_into_directed_top_bottom = nullptr;
    EXPECT_EQ(aa::ticks_top_side(outline(), TOP_START, TOP_END, forward), "");

    // An exception from the split is taken as undecided and does not reach the caller.
    m_api->split_polygon_into_directed_top_bottom =
        [](const eh::PointList&, const eh::Point&,
           const eh::Point&) -> std::pair<eh::PointList, eh::PointList> {
        throw std::runtime_error("split");
    };
    EXPECT_EQ(aa::ticks_top_side(outline(), TOP_START, TOP_END, forward), "");

    // The ring handed over has no closing point; a line of one point is no line.
    eh::PointList seen;
    // The one-point top line comes with a bottom line along y = 0, on which all three ticks lie.
    // If the short top line were merely counted as 0, the result would be 0 against 3 and
    // "reverse"; the empty verdict shows that the split as a whole is rejected.
    m_api->split_polygon_into_directed_top_bottom = [&seen](const eh::PointList& ring,
                                                            const eh::Point&, const eh::Point&) {
        seen = ring;
        return std::pair<eh::PointList, eh::PointList>{{{0, 0}}, {{0, 0}, {16, 0}}};
    };
    EXPECT_EQ(aa::ticks_top_side(outline(), TOP_START, TOP_END, forward), "");
    // Four points for the five of the closed ring, in the order of the outline.
    EXPECT_EQ(seen, (eh::PointList{{0, 0}, {16, 0}, {16, -4}, {0, -4}}));
}

// Unlike a failed split, a wrong argument is reported by an exception. For the line geometry the
// type of the exception is left open; for a tick without points it is kal::ValueError.
TEST_F(TicksTopSide, NoPolygonOrAnEmptyTickIsAnError) {
    const auto line = kal::geom::from_wkt("LINESTRING (0 0, 1 1)");
    EXPECT_ANY_THROW(aa::ticks_top_side(line, TOP_START, TOP_END, ticks(3, 0)));
    EXPECT_THROW(aa::ticks_top_side(outline(), TOP_START, TOP_END, {aa::TickLine{}}),
                 kal::ValueError);
}

// A slope and two presentations of it read from GML as the checker reads
// them: one with its ticks on the top line, one with its ticks on the bottom.
TEST_F(TicksTopSide, SlopePresentationsWithTicksOnEitherSide) {
    const std::string slope =
        "<gml:featureMember><ot:OT_Skarpa "
        "gml:id='s1'><ot:geometria><gml:Polygon><gml:exterior><gml:LinearRing>"
        "<gml:posList>0 0 16 0 16 -4 0 -4 0 "
        "0</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon>"
        "</ot:geometria><ot:poczatekGorySkarpy><gml:Point><gml:pos>0 "
        "0</gml:pos></gml:Point></ot:poczatekGorySkarpy>"
        "<ot:koniecGorySkarpy><gml:Point><gml:pos>16 0</gml:pos></gml:Point></ot:koniecGorySkarpy>"
        "</ot:OT_Skarpa></gml:featureMember>";
    auto pg = [](const std::string& id, const std::string& code,
                 const std::vector<std::string>& t) {
        return "<gml:featureMember><ot:PrezentacjaGraficzna gml:id='" + id +
               "'><ot:obiektPrzedstawiany xlink:href='#s1'/>"
               "<ot:kodObiektu>" +
               code + "</ot:kodObiektu><ot:geometria>" + multi_curve(t) +
               "</ot:geometria></ot:PrezentacjaGraficzna></gml:featureMember>";
    };
    // "top" has four ticks from y = 0 downwards and "bottom" four from y = -4 upwards, so each
    // verdict is 4 against 0. "other" refers to the same slope but has a code outside the slope
    // codes.
    const auto doc = collection(
        slope + pg("top", "OTRK (skarpa)", {"2 0 2 -1", "6 0 6 -1", "10 0 10 -1", "14 0 14 -1"}) +
        pg("bottom", "OTWW", {"2 -4 2 -3", "6 -4 6 -3", "10 -4 10 -3"}) +
        pg("other", "OTXX", {"2 0 2 -1"}));
    std::map<std::string, kal::xml::Element> by_id;
    std::vector<kal::xml::Element> presentations;
    aa::RootFeatureObjects walk(doc.root());
    while (const auto f = walk.next()) {
        // emplace keeps the first feature when an id occurs twice, and features without an id
        // share the empty key.
        by_id.emplace(f->get("{http://www.opengis.net/gml/3.2}id").value_or(""), *f);
        if (f->local_name() == "PrezentacjaGraficzna") {
            presentations.push_back(*f);
        }
    }
    // The verdicts are worked out after the walk has ended, so a presentation may stand before the
    // slope it refers to.
    std::map<std::string, std::string> verdicts;
    const aa::NamespaceMap ns = {{"gml", kal::conformance::shape_readers::NS_GML}};
    for (const auto& p : presentations) {
        // The code is cut at the parenthesis first, so "OTRK (skarpa)" is tested as "OTRK".
        // Presentations of other codes leave no entry in verdicts.
        if (!aa::is_skarpa_presentation_code(aa::pg_code(p))) {
            continue;
        }
        // pg_presented_href drops the "#", so "#s1" finds the feature stored under its gml:id
        // "s1". at() throws for an unknown id, which fails the test instead of adding an empty
        // feature.
        const auto& feature = by_id.at(aa::pg_presented_href(p));
        const auto polygon = aa::extract_shapely_geom(feature, ns);
        ASSERT_NE(polygon, nullptr);
        const auto start = aa::point_child(feature, "poczatekGorySkarpy");
        const auto end = aa::point_child(feature, "koniecGorySkarpy");
        // Checked before the two optionals are dereferenced below.
        ASSERT_TRUE(start && end);
        verdicts[p.get("{http://www.opengis.net/gml/3.2}id").value_or("")] =
            aa::ticks_top_side(*polygon, *start, *end, aa::pg_tick_lines(p));
    }
    // Comparing the whole map also proves that "other" was left out, since an entry for it would
    // make the maps differ even with an empty verdict.
    EXPECT_EQ(verdicts,
              (std::map<std::string, std::string>{{"top", "forward"}, {"bottom", "reverse"}}));
}
