/*
 * Pins how features are read from small GML fragments and WKT shapes: who owns a position list,
 * what shape a feature gives, whether it is closed or valid, and where a problem is located. The
 * local helpers wrap a fragment into a document, and the tested functions start from its root.
 * Several tests ask the same question plainly and again while a scope object is alive, and require
 * the same answer, because a scope may share work but must not change results. A scope acts from
 * its construction to the end of its block, so the plain answers are taken first.
 */
#include <gtest/gtest.h>

#include "common/geom/geometry.hpp"
#include "conformance/adjacency_audit/adjacency_audit.hpp"
#include "conformance/adjacency_audit/detail/checker_internal.hpp"
#include "conformance/adjacency_audit/tests/gml_fixture.hpp"
#include "conformance/predicate_library/predicate_library.hpp"

namespace aa = kal::conformance::adjacency_audit;
using adjacency_fixture::collection;
using adjacency_fixture::element;

namespace {

/// A BDOT500 feature whose geometry is `geometry`.
kal::xml::Document feature(const std::string& geometry) {
    // The ot:geometria wrapper matters, as positions outside it are not taken for the feature's
    // geometry. The text is pasted in as it stands, so it must already be well-formed XML.
    return element("ot:OT_Budowle", "<ot:geometria>" + geometry + "</ot:geometria>");
}

// Nothing checks the rings, so tests can pass open or too short ones on purpose. An empty interior
// leaves the element out altogether instead of writing an empty ring.
std::string polygon(const std::string& exterior, const std::string& interior = "") {
    std::string text = "<gml:Polygon><gml:exterior><gml:LinearRing><gml:posList>" + exterior +
                       "</gml:posList></gml:LinearRing></gml:exterior>";
    if (!interior.empty()) {
        text += "<gml:interior><gml:LinearRing><gml:posList>" + interior +
                "</gml:posList></gml:LinearRing></gml:interior>";
    }
    return text + "</gml:Polygon>";
}

} // namespace

// The fragment sets up each way an owner can be found: a nearer id before a farther one, an empty
// id, and no id at all.
TEST(IterPosLists, OwnerIsNearestIdentifiedAncestor) {
    const auto doc = collection(
        "<gml:featureMember><ot:OT_Budowle gml:id='F1'><ot:geometria>"
        "<gml:Polygon gml:id='P1'><gml:exterior><gml:LinearRing><gml:posList gml:id='own'>0 0 1 0 "
        "1 1 0 0"
        "</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon>"
        "<gml:LineString gml:id=''><gml:posList>   </gml:posList></gml:LineString>"
        "<gml:LineString><gml:posList></gml:posList></gml:LineString>"
        "</ot:geometria></ot:OT_Budowle></gml:featureMember>"
        "<gml:featureMember><ot:X><gml:posList>5 5 6 6</gml:posList></ot:X></gml:featureMember>");
    aa::PosListIterator lists(doc.root());
    const auto first = lists.next();
    ASSERT_TRUE(first);
    // The list carries the id 'own', but the search begins at its parent. There P1 is nearer than
    // F1 and wins.
    EXPECT_EQ(first->owner_id, "P1");
    EXPECT_EQ(first->text, "0 0 1 0 1 1 0 0");
    const auto blanks = lists.next();
    ASSERT_TRUE(blanks);
    EXPECT_EQ(blanks->owner_id, "F1"); // the empty id of the line string is passed over
    // Blank text is yielded unchanged, so a caller has to cope with a list that holds no numbers.
    EXPECT_EQ(blanks->text, "   ");
    const auto loose = lists.next(); // the empty posList is not yielded
    ASSERT_TRUE(loose);
    // Neither ot:X nor the elements above it carry an id, so a fixed word stands in for the owner.
    EXPECT_EQ(loose->owner_id, "unknown");
    EXPECT_FALSE(lists.next());
}

// The lists found through the index must be the ones a walk finds, in the same order. The fragment
// adds two things that must be left out both ways: a posList in another namespace and an empty
// one.
TEST(IterPosLists, TheSharedIndexGivesTheListsOfAWalk) {
    const auto doc = collection(
        "<gml:featureMember><ot:A gml:id='F1'><gml:LineString><gml:posList>0 0 1 1</gml:posList>"
        "</gml:LineString><ot:posList>9 9 8 8</ot:posList></ot:A></gml:featureMember>"
        "<gml:featureMember><ot:B gml:id='F2'><gml:posList>2 2 3 3</gml:posList>"
        "<gml:posList/></ot:B></gml:featureMember>");
    // Makes a new iterator on each call, because next() uses one up.
    const auto entries = [&](const kal::xml::Element& root) {
        std::vector<std::pair<std::string, std::string>> seen;
        aa::PosListIterator lists(root);
        while (const auto entry = lists.next()) {
            seen.emplace_back(entry->owner_id, entry->text);
        }
        return seen;
    };
    // Taken before the index exists, so this is the answer of a plain walk; the index comes to
    // life only below.
    const auto walked = entries(doc.root());
    EXPECT_EQ(walked, (std::vector<std::pair<std::string, std::string>>{{"F1", "0 0 1 1"},
                                                                        {"F2", "2 2 3 3"}}));
    const kal::conformance::predicate_library::SharedIndexScope index(doc.root());
    EXPECT_EQ(entries(doc.root()), walked);
    // A posList as the root is not its own.
    const auto lone = element("gml:posList", "4 4 5 5");
    const kal::conformance::predicate_library::SharedIndexScope lone_index(lone.root());
    EXPECT_TRUE(entries(lone.root()).empty());
}

// The three features give a polygon's hole, a multi-surface reached through an unknown element,
// and a curve. Any surface above the list is enough, however many levels lie between.
TEST(IsPolygonContext, SurfaceAncestorsOnly) {
    const auto doc = collection(
        "<ot:A><gml:Polygon><gml:interior><gml:LinearRing><gml:posList>1 1</gml:posList>"
        "</gml:LinearRing></gml:interior></gml:Polygon></ot:A>"
        "<ot:B><gml:MultiSurface><gml:surfaceMember><x><gml:posList>2 2</gml:posList></x>"
        "</gml:surfaceMember></gml:MultiSurface></ot:B>"
        "<ot:C><gml:Curve><gml:segments><gml:LineStringSegment><gml:posList>3 3</gml:posList>"
        "</gml:LineStringSegment></gml:segments></gml:Curve></ot:C>");
    aa::PosListIterator lists(doc.root());
    std::vector<bool> contexts;
    while (const auto entry = lists.next()) {
        contexts.push_back(aa::is_polygon_context(entry->pos_list));
    }
    // The answers follow document order, so they belong to features A, B and C in turn.
    EXPECT_EQ(contexts, (std::vector<bool>{true, true, false}));
    // The element itself is not tested, and a root has no ancestors.
    const auto lone = element("gml:Polygon", "");
    EXPECT_FALSE(aa::is_polygon_context(lone.root()));
}

TEST(ExtractShapelyGeom, RingClosureAtTheTolerance) {
    // One row for each kind of input; the name is shown when that row fails.
    struct Case {
        const char* name;
        std::string geometry;
        const char* type; // "" for none
    };
    // The first two rows fix the closing rule. The gap of 0.0009 on both axes is about 0.00127 in
    // a straight line and still closes the ring, so each axis is judged alone; a gap of exactly
    // 0.001 does not close it. A closed ring of three pairs is too short for a polygon and becomes
    // a line, and a single pair in a ring gives nothing. One arc makes the whole curve give
    // nothing, rather than only its straight part.
    const std::vector<Case> cases = {
        {"closed within 0.001", polygon("0 0 10 0 10 10 0 10 0.0009 0.0009"), "Polygon"},
        {"last pair exactly 0.001 away", polygon("0 0 10 0 10 10 0 10 0.001 0"), "LineString"},
        {"three pairs", polygon("0 0 10 0 0 0"), "LineString"},
        {"one pair", polygon("4 5"), ""},
        {"line string", "<gml:LineString><gml:posList>0 0 3 4</gml:posList></gml:LineString>",
         "LineString"},
        {"point as one-pair list", "<gml:Point><gml:posList>7 8</gml:posList></gml:Point>",
         "Point"},
        {"point with height", "<gml:Point><gml:pos>10.5 20.25 101.3</gml:pos></gml:Point>",
         "Point"},
        {"pos of one number", "<gml:Point><gml:pos>10.5</gml:pos></gml:Point>", ""},
        {"arc among straight segments",
         "<gml:Curve><gml:segments><gml:LineStringSegment><gml:posList>0 0 1 "
         "0</gml:posList></gml:LineStringSegment>"
         "<gml:Arc><gml:posList>1 0 2 1 3 0</gml:posList></gml:Arc></gml:segments></gml:Curve>",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto doc = feature(c.geometry);
        const auto geometry = aa::extract_shapely_geom(doc.root(), {});
        if (std::string(c.type).empty()) {
            EXPECT_EQ(geometry, nullptr);
        } else {
            // Stops the test before the null pointer would be used; the rows after it are then not
            // run.
            ASSERT_NE(geometry, nullptr);
            EXPECT_EQ(geometry->geom_type(), c.type);
        }
    }
    const auto point = feature("<gml:Point><gml:pos>10.5 20.25 101.3</gml:pos></gml:Point>");
    const auto built = aa::extract_shapely_geom(point.root(), {});
    ASSERT_NE(built, nullptr);
    // The third number, the height, is dropped and only the planar pair is kept.
    EXPECT_EQ(built->coords().front(), (kal::geom::Coord{10.5, 20.25}));
    // The same kind of position under another element is not a geometry, so the result is null and
    // not a point.
    const auto no_geometry = element("ot:OT_Budowle", "<ot:x><gml:pos>1 2</gml:pos></ot:x>");
    EXPECT_EQ(aa::extract_shapely_geom(no_geometry.root(), {}), nullptr);
}

// A hole that can be built is kept, while one that cannot be built costs only itself and not the
// shell around it.
TEST(ExtractShapelyGeom, HolesAndTheirRefusal) {
    const auto with_hole = feature(polygon("0 0 10 0 10 10 0 10 0 0", "2 2 4 2 4 4 2 2"));
    const auto holed = aa::extract_shapely_geom(with_hole.root(), {});
    ASSERT_NE(holed, nullptr);
    EXPECT_EQ(holed->interior_rings_coords().size(), 1U);
    // A hole of two positions cannot be built: the shell alone is returned.
    const auto bad_hole = feature(polygon("0 0 10 0 10 10 0 10 0 0", "2 2 4 2"));
    const auto shell = aa::extract_shapely_geom(bad_hole.root(), {});
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->geom_type(), "Polygon");
    EXPECT_TRUE(shell->interior_rings_coords().empty());
    // The full 10 by 10 square, so nothing was cut out of it. The triangular hole of the first
    // case would take away 2.
    EXPECT_DOUBLE_EQ(shell->area(), 100.0);
}

// Text that is not a number throws, unlike a position with too few numbers, which gives a null
// result. Callers must be ready for both.
TEST(ExtractShapelyGeom, PosOfWordsIsAValueError) {
    const auto doc = feature("<gml:Point><gml:pos>north east</gml:pos></gml:Point>");
    EXPECT_THROW(aa::extract_shapely_geom(doc.root(), {}), kal::ValueError);
}

// Identity is tested by comparing pointers: the same pointer means a remembered answer, a
// different one means the element was read again.
TEST(ExtractShapelyGeom, AMemoScopeSharesEachElementsFirstAnswer) {
    const auto square = feature(polygon("0 0 10 0 10 10 0 10 0 0"));
    const auto other = feature(polygon("0 0 5 0 5 5 0 5 0 0"));
    const auto words = feature("<gml:Point><gml:pos>north east</gml:pos></gml:Point>");
    const auto arc = feature("<gml:Curve><gml:segments><gml:Arc><gml:posList>0 0 1 1 2 0"
                             "</gml:posList></gml:Arc></gml:segments></gml:Curve>");
    // Built before any scope exists, to show later that remembering does not alter the shape.
    const auto unscoped = aa::extract_shapely_geom(square.root(), {});
    ASSERT_NE(unscoped, nullptr);
    {
        // The scope must be a named variable; an unnamed one would end with its own statement and
        // remember nothing.
        const aa::detail::GeometryMemoScope memo;
        const auto first = aa::extract_shapely_geom(square.root(), {});
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(aa::extract_shapely_geom(square.root(), {}), first);
        EXPECT_EQ(first->to_wkt(), unscoped->to_wkt());
        const auto second = aa::extract_shapely_geom(other.root(), {});
        ASSERT_NE(second, nullptr);
        // Answers are kept per element, so a second feature must not receive the first one's
        // shape. Its area of 5 by 5 = 25 confirms which square was read.
        EXPECT_NE(second, first);
        EXPECT_DOUBLE_EQ(second->area(), 25.0);
        // No geometry is an answer too; a failure is not remembered.
        EXPECT_EQ(aa::extract_shapely_geom(arc.root(), {}), nullptr);
        EXPECT_EQ(aa::extract_shapely_geom(arc.root(), {}), nullptr);
        EXPECT_THROW(aa::extract_shapely_geom(words.root(), {}), kal::ValueError);
        // Asked twice because the second call is the telling one: it must throw again and not
        // return a remembered null.
        EXPECT_THROW(aa::extract_shapely_geom(words.root(), {}), kal::ValueError);
        {
            // An inner scope starts afresh and gives the outer one back.
            const aa::detail::GeometryMemoScope inner;
            const auto again = aa::extract_shapely_geom(square.root(), {});
            // A different pointer but the same text: the inner scope does not see the outer one's
            // answers, yet reads the same shape.
            EXPECT_NE(again, first);
            EXPECT_EQ(again->to_wkt(), first->to_wkt());
        }
        // The inner scope has ended, and the outer one still holds its first answer, so nesting
        // does not empty it.
        EXPECT_EQ(aa::extract_shapely_geom(square.root(), {}), first);
    }
    // Without a scope each call reads the element again.
    EXPECT_NE(aa::extract_shapely_geom(square.root(), {}),
              aa::extract_shapely_geom(square.root(), {}));
}

TEST(IsLinearGeometry, CurveWithoutSurface) {
    // The middle row holds both a line string and a ring, and the ring makes it not linear. A
    // point has neither a curve nor a surface, so it is not linear either.
    const struct {
        std::string geometry;
        bool linear;
    } cases[] = {
        {"<gml:LineString><gml:posList>0 0 1 1</gml:posList></gml:LineString>", true},
        {"<gml:MultiGeometry><!-- LinearRing --><gml:LineString><gml:posList>0 0 1 1</gml:posList>"
         "</gml:LineString><gml:LinearRing><gml:posList>0 0 1 0 1 1 0 "
         "0</gml:posList></gml:LinearRing>"
         "</gml:MultiGeometry>",
         false},
        {"<gml:Point><gml:pos>1 1</gml:pos></gml:Point>", false},
    };
    for (const auto& c : cases) {
        const auto doc = feature(c.geometry);
        EXPECT_EQ(aa::is_linear_geometry(doc.root(), {}), c.linear) << c.geometry;
    }
    // With no geometry at all the answer is false, not an error.
    const auto bare = element("ot:OT_Budowle", "<ot:x>1</ot:x>");
    EXPECT_FALSE(aa::is_linear_geometry(bare.root(), {}));
}

// The location comes from the first bracketed pair of numbers in the reason. When there is none
// that can be read, the centroid of the geometry is used instead.
TEST(ParseLocationFromReason, BracketedPairElseCentroid) {
    const auto square = kal::geom::box(0, 0, 2, 4); // centroid (1, 2)
    const aa::Location centre{1.0, 2.0};
    // Signs and a lower-case exponent are understood: -3e+02 is read as -300.
    EXPECT_EQ(aa::parse_location_from_reason("Self-intersection[12.5 -3e+02]", &square),
              aa::Location(12.5, -300.0));
    EXPECT_EQ(aa::parse_location_from_reason("Ring [1 2] and [3 4]", &square),
              aa::Location(1.0, 2.0));
    // The pair before this one, (1, 2), is also the square's centroid. With (5, 6) the answer can
    // only have come from the first bracket.
    EXPECT_EQ(aa::parse_location_from_reason("Ring [5 6] and [3 4]", &square),
              aa::Location(5.0, 6.0));
    EXPECT_EQ(aa::parse_location_from_reason("Valid Geometry", &square), centre);
    // 1.2.3 is not a number, so the bracket is not taken as a pair; reading only a part of it
    // would give a wrong place.
    EXPECT_EQ(aa::parse_location_from_reason("Self-intersection[1.2.3 4]", &square), centre);
    // An upper-case E is not accepted in the exponent, so this too falls back to the centroid.
    EXPECT_EQ(aa::parse_location_from_reason("Self-intersection[1E+02 4]", &square), centre);
    const auto empty = kal::geom::empty_polygon();
    // An empty polygon has no centroid to fall back on, so there is no location.
    EXPECT_FALSE(aa::parse_location_from_reason("no pair", &empty));
    // A null geometry is allowed and also gives no location when the reason holds no pair.
    EXPECT_FALSE(aa::parse_location_from_reason("no pair", nullptr));
}

TEST(GeomCentroid, OfThePlanarGeometry) {
    const auto doc = feature(polygon("0 0 4 0 4 2 0 2 0 0"));
    // The middle of a rectangle 4 wide and 2 high, so (2, 1).
    EXPECT_EQ(aa::geom_centroid(doc.root(), {}), aa::Location(2.0, 1.0));
    const auto arc =
        feature("<gml:Curve><gml:segments><gml:Arc><gml:posList>0 0 1 1 2 0</gml:posList></gml:Arc>"
                "</gml:segments></gml:Curve>");
    // An arc gives no planar geometry, hence no centroid; the result is empty and nothing is
    // thrown.
    EXPECT_FALSE(aa::geom_centroid(arc.root(), {}));
}

// Closing depends on an end element having text that is not blank. The text is not read as a date:
// a plain "x" closes the object as well.
TEST(ObjectIsClosed, NonBlankEndElement) {
    const auto dated = element(
        "ot:OT_Budowle", "<ot:koniecWersjaObiekt>2024-01-01T00:00:00</ot:koniecWersjaObiekt>");
    EXPECT_TRUE(aa::object_is_closed(dated.root()));
    const auto blank = element("ot:OT_Budowle", "<ot:koniecObiekt>  </ot:koniecObiekt>");
    EXPECT_FALSE(aa::object_is_closed(blank.root()));
    // The blank end element comes first and must not stop the search. The one that counts lies a
    // level deeper and has another spelling of the name.
    const auto later = element("ot:OT_Budowle",
                               "<ot:koniecObiekt> </ot:koniecObiekt><ot:a><ot:koniecWersjiObiektu>x"
                               "</ot:koniecWersjiObiektu></ot:a>");
    EXPECT_TRUE(aa::object_is_closed(later.root()));
}

// Each element of both trees is asked, not only the features, so the scopes are held to the walk's
// answers at each level of nesting.
TEST(ObjectIsClosed, TheSharedIndexGivesTheAnswersOfAWalk) {
    const auto doc = collection(
        "<gml:featureMember><ot:A gml:id='open'><ot:koniecObiekt> </ot:koniecObiekt>"
        "</ot:A></gml:featureMember>"
        "<gml:featureMember><ot:A gml:id='deep'><ot:a><ot:b><ot:koniecWersjiObiektu>x"
        "</ot:koniecWersjiObiektu></ot:b></ot:a></ot:A></gml:featureMember>"
        "<gml:featureMember><ot:A gml:id='outer'><ot:c><gml:featureMember><ot:A gml:id='inner'>"
        "<ot:koniecWersjaObiekt>2024</ot:koniecWersjaObiekt></ot:A></gml:featureMember></ot:c>"
        "<ot:koniecObiekt/></ot:A></gml:featureMember>");
    // A second tree that the index below does not cover.
    const auto base = collection("<gml:featureMember><ot:A gml:id='base'><ot:koniecObiekt>1"
                                 "</ot:koniecObiekt></ot:A></gml:featureMember>");
    // Goes through both trees in document order and pairs each answer with the element's id, or
    // "-" if it has none. That gives 16 entries for the first tree and 4 for the base.
    const auto answers = [&] {
        std::vector<std::pair<std::string, bool>> seen;
        for (const auto* root : {&doc, &base}) {
            root->root().walk([&](const kal::xml::Element& node) {
                seen.emplace_back(node.get("{http://www.opengis.net/gml/3.2}id").value_or("-"),
                                  aa::object_is_closed(node));
                return true;
            });
        }
        return seen;
    };
    // Taken before any scope is made, so these are the answers of the plain walk.
    const auto walked = answers();
    // The walk: an end with text anywhere below, the element itself included.
    const std::vector<std::pair<std::string, bool>> expected = {
        {"-", true},     {"-", false}, {"open", false}, {"-", false},    {"-", true},
        {"deep", true},  {"-", true},  {"-", true},     {"-", true},     {"-", true},
        {"outer", true}, {"-", true},  {"-", true},     {"inner", true}, {"-", true},
        {"-", false},    {"-", true},  {"-", true},     {"base", true},  {"-", true}};
    // 'open' is false because its end element is blank. 'outer' is true although its own end
    // element is empty, because the object nested in it has one with text.
    EXPECT_EQ(walked, expected);
    {
        // Without the shared index the scope changes nothing.
        const aa::ClosedObjectsScope closed(doc.root());
        EXPECT_EQ(answers(), walked);
    }
    // The shared index has to exist before the closed-objects scope that uses it, so these two
    // lines must keep their order.
    const kal::conformance::predicate_library::SharedIndexScope index(doc.root());
    const aa::ClosedObjectsScope closed(doc.root());
    // The base tree, outside the index, is still walked.
    EXPECT_EQ(answers(), walked);
}

// Only an empty list of findings is ok; the severity of an entry makes no difference.
TEST(TopoCheckResultOk, WarningsCount) {
    aa::TopoCheckResult result{"c", "n"};
    EXPECT_TRUE(result.ok());
    result.errors.push_back(aa::TopoError{"c", "g", "m", "warning"});
    EXPECT_FALSE(result.ok());
}

TEST(MeetsTest, AnswersAsThePlainPredicate) {
    // A square with a square hole, so that a shape can lie within the outer edge and still not
    // touch the area.
    const auto base = kal::geom::from_wkt("POLYGON ((0 0 , 10 0, 10 10, 0 10, 0 0), "
                                          "(4 4, 6 4, 6 6, 4 6, 4 4))");
    // Touching counts as meeting, at a single corner as much as along an edge. There is no
    // tolerance: a gap of 0.000001 is apart. Shapes wholly in the hole do not meet the base, but
    // one drawn along the hole's outline does. For a multipolygon one part that meets is enough.
    const struct {
        const char* other;
        bool meets;
    } cases[] = {
        {"POLYGON ((20 20, 30 20, 30 30, 20 30, 20 20))", false}, // apart
        {"POLYGON ((10 10, 20 10, 20 20, 10 20, 10 10))", true},  // one corner shared
        {"POLYGON ((10 2, 20 2, 20 8, 10 8, 10 2))", true},       // an edge shared
        {"POLYGON ((10.000001 2, 20 2, 20 8, 10.000001 8, 10.000001 2))", false}, // a hair apart
        {"POLYGON ((9 2, 20 2, 20 8, 9 8, 9 2))", true},                          // overlapping
        {"POLYGON ((4.5 4.5, 5.5 4.5, 5.5 5.5, 4.5 5.5, 4.5 4.5))", false},       // inside the hole
        {"POLYGON ((4 4, 6 4, 6 6, 4 6, 4 4))", true},           // the hole's outline
        {"POLYGON ((-5 -5, 15 -5, 15 15, -5 15, -5 -5))", true}, // around it
        {"LINESTRING (11 0, 11 10)", false},
        {"LINESTRING (5 -1, 5 1)", true},
        {"POINT (5 5)", false},
        {"POINT (0 5)", true},
        {"MULTIPOLYGON (((20 0, 21 0, 21 1, 20 1, 20 0)), ((1 1, 2 1, 2 2, 1 2, 1 1)))", true},
    };
    // One object answers for the whole table, so an answer must not depend on the shapes asked
    // about before.
    aa::detail::MeetsTest test(base);
    for (const auto& c : cases) {
        const auto other = kal::geom::from_wkt(c.other);
        // The plain predicate is held to the table too, so a wrong row can be told from a wrong
        // answer by the faster test.
        EXPECT_EQ(base.intersects(other), c.meets) << c.other;
        EXPECT_EQ(test.meets(other), c.meets) << c.other;
    }
}

// Validity is asked through the element and its geometry together. The answers must match with and
// without a scope, and when the two do not belong together.
TEST(SharedIsValid, AnswersAsIsValid) {
    const auto square = feature(polygon("0 0 10 0 10 10 0 10 0 0"));
    // The ring crosses itself: the edge from (0, 0) to (10, 10) meets the edge from (10, 0) to (0,
    // 10) at (5, 5), so the polygon is invalid.
    const auto bowtie = feature(polygon("0 0 10 10 10 0 0 10 0 0"));
    // Built outside any scope, so these are other objects than the ones the scope hands out later,
    // even though the shapes are the same.
    const auto plain_square = aa::extract_shapely_geom(square.root(), {});
    const auto plain_bowtie = aa::extract_shapely_geom(bowtie.root(), {});
    ASSERT_NE(plain_square, nullptr);
    ASSERT_NE(plain_bowtie, nullptr);
    EXPECT_TRUE(aa::detail::shared_is_valid(square.root(), plain_square));
    EXPECT_FALSE(aa::detail::shared_is_valid(bowtie.root(), plain_bowtie));
    const aa::detail::GeometryMemoScope memo;
    const auto scoped_square = aa::extract_shapely_geom(square.root(), {});
    const auto scoped_bowtie = aa::extract_shapely_geom(bowtie.root(), {});
    // The second round asks again for what the first has already answered, so a remembered answer
    // is compared as well.
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(aa::detail::shared_is_valid(square.root(), scoped_square));
        EXPECT_FALSE(aa::detail::shared_is_valid(bowtie.root(), scoped_bowtie));
    }
    // A geometry the scope did not give for the element is asked itself,
    // not answered with the remembered one's answer.
    EXPECT_FALSE(aa::detail::shared_is_valid(square.root(), plain_bowtie));
    EXPECT_TRUE(aa::detail::shared_is_valid(bowtie.root(), plain_square));
    // Asking with mismatched pairs must not have replaced the answers remembered for the two
    // elements.
    EXPECT_TRUE(aa::detail::shared_is_valid(square.root(), scoped_square));
    EXPECT_FALSE(aa::detail::shared_is_valid(bowtie.root(), scoped_bowtie));
}

TEST(EgibFeatureObjects, AMemoScopeGivesTheSameFeatures) {
    // The second member holds two features, so a reader that took one for each member would find 2
    // and not 3.
    const auto doc = collection("<gml:featureMember><ot:OT_Budowle gml:id='A'/></gml:featureMember>"
                                "<gml:featureMember><ot:OT_Budowle gml:id='B'/>"
                                "<ot:OT_Budowle gml:id='C'/></gml:featureMember>");
    const auto plain = aa::egib_feature_objects(doc.root());
    const aa::detail::GeometryMemoScope memo;
    const auto first = aa::egib_feature_objects(doc.root());
    // The second call within the scope is the one that could be served from memory.
    const auto second = aa::egib_feature_objects(doc.root());
    EXPECT_EQ(first, plain);
    EXPECT_EQ(second, plain);
    EXPECT_EQ(plain.size(), 3u);
    // A document that was not given counts as one without features, so callers need no test of
    // their own.
    EXPECT_TRUE(aa::egib_feature_objects(std::nullopt).empty());
}
