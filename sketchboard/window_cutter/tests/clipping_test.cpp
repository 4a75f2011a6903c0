/*
 * Builds small entities with coordinates that can be worked out by hand, runs them through the
 * clipping functions and compares the number, type, geometry and attributes of the pieces. The
 * order goes from the parts to the whole: label angle, piece direction and linetype phase, then
 * the functions that write a cut geometry back into an entity, then clip_entity as a whole, and
 * last the multicurves. clip_entity is run against one shared extent of 100 by 100, so 0 and 100
 * are the edges in those cases, while the trimming test takes a unit box. Several cases sit in
 * pairs on either side of a 1e-06 bound for length or area, and a change of that bound has to move
 * both halves of a pair.
 */
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/geom/availability.hpp"
#include "common/value/value.hpp"
#include "host/dash_offsets/dash_offsets.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/tests/fixture.hpp"

namespace kal::sketchboard::window_cutter {
namespace {

class clipping : public kal::sketchboard::window_cutter::testing::ModuleTest {};

using kal::Value;
using kal::geom::Coord;
using kal::geom::Geometry;
namespace dof = kal::host::dash_offsets;

Geometry line(std::vector<Coord> coords) { return kal::geom::line_string(coords); }

// Sets type, points and closed flag only; what else a test needs it sets afterwards. A closed ring
// is given without repeating its first point: the square with side 25 used below has four points
// and still counts as 100 long.
Entity make(const std::string& type, XYList points, bool closed = false) {
    Entity e;
    e.entity_type = type;
    e.points = std::move(points);
    e.is_closed = closed;
    return e;
}

const Geometry& sheet() {
    // Built once, on the first call, and shared by the tests through a const reference, so no test
    // can shift the edges for another.
    static const Geometry extent = kal::geom::box(0, 0, 100, 100);
    return extent;
}

double total_length(const std::vector<EntityPtr>& pieces) {
    double length = 0.0;
    for (const auto& p : pieces) {
        // The result is dereferenced without a check, so this helper may only be given pieces that
        // have a line geometry. An empty list gives 0.
        length += line_geometry_from_entity(*p)->length();
    }
    return length;
}

// --- readable line angle ---------------------------------------------------------

TEST_F(clipping, line_angle_reads_upright) {
    struct Case {
        std::vector<Coord> coords;
        // A fraction of the line's length, not a distance: 1.0 is the end, and 1.0 / 11.0 is the
        // point 1 unit along a line of length 11.
        double at;
        double angle;
    };
    // The expected angles stay above -90 and go up to 90 inclusive, so that text along the line is
    // never upside down: 180 becomes 0, 270 becomes 90 and 135 becomes -45, while 90 stays. In the
    // closed case the line is about 0.85 long, so a window of 0.5 to both sides of the middle
    // covers all of it, the chord has no length and the angle falls back to 0.
    const Case cases[] = {
        {{{0, 0}, {10, 0}}, 0.5, 0.0},
        {{{10, 0}, {0, 0}}, 0.5, 0.0}, // leftward: 180 turns to 0
        {{{0, 0}, {0, 10}}, 0.5, 90.0},
        {{{0, 10}, {0, 0}}, 0.5, 90.0},   // downward: 270, then 90
        {{{0, 10}, {10, 0}}, 0.5, -45.0}, // upper left to lower right
        {{{10, 0}, {0, 10}}, 0.5, -45.0}, // 135 turns to -45
        {{{0, 0}, {10, 10}}, 0.5, 45.0},
        {{{0, 0}, {0.009, 0}}, 0.5, 0.0}, // shorter than 0.01
        {{{0, 0}, {0, 0.01}}, 0.5, 90.0}, // exactly 0.01 counts
        {{{0, 0}, {0.25, 0}, {0.25, 0.25}, {0, 0}},
         0.5,
         0.0}, // short closed line: both window ends at the start
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(line_angle_at_point(line(c.coords), c.at), c.angle, 1e-9)
            << line(c.coords).to_wkt();
    }
    // The window is held inside the line: at 0 it spans [0, 0.5] only.
    const Geometry bent = line({{0, 0}, {1, 0}, {1, 10}});
    // Only the first leg lies in the window here, so the corner at distance 1 has no influence.
    EXPECT_NEAR(line_angle_at_point(bent, 0.0), 0.0, 1e-9);
    // The end is at distance 1 + 10 = 11 and the window is [10.5, 11], wholly in the upright leg.
    EXPECT_NEAR(line_angle_at_point(bent, 1.0), 90.0, 1e-9);
    // Chord across the corner at 1.0 of 11: from (0.5,0) to (1,0.5).
    EXPECT_NEAR(line_angle_at_point(bent, 1.0 / 11.0), 45.0, 1e-9);
}

// --- orientation and phase ---------------------------------------------------------

struct Stored {
    // Optional, so that a value that was not stored can be told from a stored 0.
    std::optional<double> phase;
    std::optional<double> source_length;
    bool closed;
};
Stored stored(const Entity& e) {
    return {dof::get_linetype_phase(e), dof::get_linetype_source_length(e),
            dof::is_linetype_source_closed(e)};
}

// A piece has to run the same way as its source, and its phase is the source's phase plus the
// distance from the source's start to the piece's start. A piece drawn against the source is
// turned round first, which is why both open cases end at 5 + 40 = 45.
TEST_F(clipping, orientation_cases) {
    struct Case {
        const char* name;
        Entity source;
        std::vector<Coord> piece;
        bool reversed;
        double phase;
        double source_length;
        bool closed;
    };
    Entity open = make("LWPOLYLINE", {{0, 0}, {100, 0}});
    // The stored source length of 200 differs on purpose from the 100 units of the line itself:
    // the cases expect 200 back, so the stored value has to be carried over and not measured
    // again.
    dof::set_linetype_clip_context(open, {5.0, 200.0, 100.0, false, 1e-6});
    // The perimeter is 100, so (10, 0) lies at 10 and (0, 10) at 75 + 15 = 90. Going forward from
    // 90 to 10 over the start is 20 units, exactly the length of the piece, and that is how the
    // direction across the start is recognised. For the half ring both ways round measure 50, so
    // the length cannot decide and the given direction stays.
    Entity ring = make("LWPOLYLINE", {{0, 0}, {25, 0}, {25, 25}, {0, 25}}, true);
    dof::set_linetype_clip_context(ring, {3.0, 100.0, 100.0, true, 1e-6});
    const Case cases[] = {
        {"along s40 e70", open, {{40, 0}, {70, 0}}, false, 45.0, 200.0, false},
        {"against s70 e40", open, {{70, 0}, {40, 0}}, true, 45.0, 200.0, false},
        // s = 90, e = 10 on a ring of 100: across the first point, kept, phase unreduced.
        {"ring 90/10", ring, {{0, 10}, {0, 0}, {10, 0}}, false, 93.0, 100.0, true},
        // The same piece the other way round (s = 10, e = 90) is reversed.
        {"ring 10/90", ring, {{10, 0}, {0, 0}, {0, 10}}, true, 93.0, 100.0, true},
        // Half the ring: equal errors, not reversed.
        {"half ring", ring, {{0, 0}, {25, 0}, {25, 25}}, false, 3.0, 100.0, true},
    };
    for (const auto& c : cases) {
        // The function writes into the clone, so each case gets a fresh copy and the source it is
        // compared with stays as built.
        Entity clone = c.source;
        const auto out = orient_fragment_and_store_phase(c.source, clone, line(c.piece));
        ASSERT_TRUE(out) << c.name;
        const std::vector<Coord> coords = out->coords();
        // The piece was reversed exactly when its first point is now the last one of the input.
        // This works because no piece in the table begins and ends at the same point.
        EXPECT_EQ(coords.front() == c.piece.back(), c.reversed) << c.name;
        const Stored s = stored(clone);
        // A missing value turns into -1, which no case expects, so it shows up as a failure
        // instead of an access to an empty optional.
        EXPECT_NEAR(s.phase.value_or(-1), c.phase, 1e-9) << c.name;
        EXPECT_NEAR(s.source_length.value_or(-1), c.source_length, 1e-9) << c.name;
        EXPECT_EQ(s.closed, c.closed) << c.name;
    }
}

TEST_F(clipping, orientation_without_a_match_keeps_direction_and_the_source_phase) {
    // A hidden surface outline: no candidate of its own line.
    Entity surface = make("LWPOLYLINE", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    // With its outline hidden the surface does not offer its own ring. Since it has no references,
    // original points or snapshot either, the candidate list is empty.
    surface.draw_outline = false;
    EXPECT_TRUE(fragment_source_candidates(surface).empty());
    dof::set_linetype_clip_context(surface, {7.0, 40.0, 40.0, true, 1e-6});
    Entity clone = surface;
    // Emptied so that the values read back below must have been written by the call and not come
    // along with the copy of the surface.
    clone.gml_attributes = Value::map();
    const auto out = orient_fragment_and_store_phase(surface, clone, line({{5, 0}, {0, 0}}));
    // The piece runs against the ring's first side, from 5 to 0. With a candidate to compare it
    // with it would be turned; without one it stays as given, and the phase is the plain 7, with
    // no distance added.
    EXPECT_EQ(out->coords().front(), (Coord{5, 0}));
    EXPECT_EQ(stored(clone).phase, 7.0);
    EXPECT_EQ(stored(clone).source_length, 40.0);
    // Without a stored source length only the phase goes.
    Entity bare = surface;
    // Replaces the whole clip context by a lone phase, so there is no source length that could be
    // passed on.
    bare.gml_attributes = Value::map();
    dof::set_linetype_phase(bare, 2.0);
    Entity clone2 = bare;
    orient_fragment_and_store_phase(bare, clone2, line({{5, 0}, {0, 0}}));
    EXPECT_EQ(stored(clone2).phase, 2.0);
    EXPECT_FALSE(stored(clone2).source_length);
}

TEST_F(clipping, orientation_leaves_short_pieces_and_clone_alone) {
    Entity source = make("LWPOLYLINE", {{0, 0}, {100, 0}});
    Entity clone = source;
    // No geometry in gives no geometry out, and the clone is not touched.
    EXPECT_FALSE(orient_fragment_and_store_phase(source, clone, std::nullopt));
    // The piece is about 1e-06 long, which is still too short: it comes back with its two points,
    // but nothing is stored.
    const auto tiny = orient_fragment_and_store_phase(source, clone, line({{1, 0}, {1.000001, 0}}));
    EXPECT_EQ(tiny->coords().size(), 2u);
    // Has to be checked before the next call, which works on the same clone and does store the
    // context.
    EXPECT_FALSE(clone.gml_attributes.contains(dof::LINETYPE_CLIP_CONTEXT_KEY));
    // Just above the tolerance it stores.
    orient_fragment_and_store_phase(source, clone, line({{1, 0}, {1.0000011, 0}}));
    EXPECT_TRUE(clone.gml_attributes.contains(dof::LINETYPE_CLIP_CONTEXT_KEY));
}

// The expected order is: the references in their given order, the entity's own line, its original
// points, and then the rings of the boundary snapshot. Order matters because it settles ties
// between candidates that fit equally well.
TEST_F(clipping, candidates_in_order_with_derived_lengths) {
    Entity reference = make("LWPOLYLINE", {{0, 0}, {30, 0}});
    dof::set_linetype_phase(reference, 4.0); // no source length: phase + length
    Entity closed_reference = make("LWPOLYLINE", {{0, 0}, {10, 0}, {10, 10}}, true);
    // The stored source length is 0, so the perimeter is taken instead: 10 + 10 + 14.14 = 34.14.
    // That is close to the 34 of the open reference, but it comes from the geometry and not from
    // phase plus length.
    dof::set_linetype_clip_context(closed_reference,
                                   {1.0, 0.0, 0.0, true, 1e-6}); // closed: the ring's length
    Entity source = make("LWPOLYLINE", {{0, 0}, {50, 0}});
    source.gml_original_points = {{0, 0}, {60, 0}};
    // The snapshot is a list of rings, each a list of [x, y] pairs. Unlike the points of a closed
    // entity, the ring repeats its first point at the end.
    source.gml_attributes.set(
        CLIP_SOURCE_BOUNDARY_KEY,
        Value::list({Value::list({Value::list({0, 0}), Value::list({5, 0}), Value::list({5, 5}),
                                  Value::list({0, 0})})}));
    const std::vector<const Entity*> refs = {&reference, &closed_reference};
    const auto candidates = fragment_source_candidates(source, &refs);
    ASSERT_EQ(candidates.size(), 5u);
    EXPECT_DOUBLE_EQ(candidates[0].source_length, 34.0);
    EXPECT_DOUBLE_EQ(candidates[1].source_length, 10 + 10 + std::hypot(10, 10));
    EXPECT_TRUE(candidates[1].closed);
    EXPECT_DOUBLE_EQ(candidates[2].line.length(), 50.0);
    EXPECT_DOUBLE_EQ(candidates[3].line.length(), 60.0);
    EXPECT_EQ(candidates[3].phase, 0.0);
    EXPECT_TRUE(candidates[4].closed); // the snapshot ring
    // A hidden surface still offers its snapshot.
    Entity only_snapshot = make("LWPOLYLINE", {{0, 0}, {10, 0}, {10, 10}}, true);
    only_snapshot.draw_outline = false;
    // Copies the attributes only. The original points are a field of their own and stay behind,
    // and the entity's own ring is hidden, so the snapshot ring is left as the single candidate.
    // Its length of 5 + 5 + 7.07 cannot be confused with that of the entity's ring, which is twice
    // as long.
    only_snapshot.gml_attributes = source.gml_attributes;
    const auto snap = fragment_source_candidates(only_snapshot);
    ASSERT_EQ(snap.size(), 1u);
    EXPECT_TRUE(snap[0].closed);
    EXPECT_DOUBLE_EQ(snap[0].source_length, 5 + 5 + std::hypot(5, 5));
}

TEST_F(clipping, a_reference_earlier_in_the_list_wins_a_tie) {
    Entity source = make("LWPOLYLINE", {{0, 0}, {100, 0}});
    dof::set_linetype_clip_context(source, {1.0, 100.0, 100.0, false, 1e-6});
    // The reference has the same geometry as the source, so both fit the piece equally well and
    // only their place in the list decides.
    Entity reference = source;
    dof::set_linetype_clip_context(reference, {50.0, 500.0, 100.0, false, 1e-6});
    const std::vector<const Entity*> refs = {&reference};
    Entity clone = source;
    orient_fragment_and_store_phase(source, clone, line({{10, 0}, {20, 0}}), &refs);
    // 50 from the reference plus 10 along the line. The source's own context would have given 1 +
    // 10 = 11 and a source length of 100.
    EXPECT_EQ(stored(clone).phase, 60.0);
    EXPECT_EQ(stored(clone).source_length, 500.0);
}

// --- write-back ------------------------------------------------------------------

TEST_F(clipping, solid_pieces_by_corners_and_triangulation) {
    const Geometry triangle = kal::geom::polygon({{0, 0}, {4, 0}, {0, 4}});
    const Geometry pentagon = kal::geom::polygon({{0, 0}, {4, 0}, {5, 3}, {2, 5}, {-1, 3}});
    EXPECT_EQ(solid_polygon_parts(triangle).size(), 1u);
    // The count of three below depends on this capability; without it a pentagon is not split.
    // Failing here names the cause directly.
    ASSERT_TRUE(has_constrained_delaunay());
    const auto parts = solid_polygon_parts(pentagon);
    // A simple polygon with n corners and no holes splits into n - 2 triangles, here 5 - 2 = 3.
    ASSERT_EQ(parts.size(), 3u);
    for (const auto& part : parts) {
        Entity solid = make("SOLID", {});
        store_solid_polygon_geometry(solid, part);
        EXPECT_EQ(solid.entity_type, "SOLID");
        // Three points, not four: the closing point is not stored again.
        EXPECT_EQ(solid.points.size(), 3u);
    }
    Entity whole = make("SOLID", {});
    whole.color = 3;
    // A pentagon written straight into a solid, without being split first, cannot keep the type
    // SOLID, so the entity turns into a hatch with a solid fill that looks the same.
    store_solid_polygon_geometry(whole, pentagon);
    EXPECT_EQ(whole.entity_type, "HATCH");
    EXPECT_TRUE(whole.hatch_solid_fill);
    EXPECT_EQ(whole.hatch_pattern_name, "SOLID");
    EXPECT_TRUE(whole.fill_opaque);
    // No fill colour was set, so the entity's colour 3 is taken over. The case below shows that an
    // existing fill colour, 9, wins.
    EXPECT_EQ(whole.fill_color, 3);
    ASSERT_EQ(whole.hatch_loops.size(), 1u);
    EXPECT_EQ(whole.hatch_loops.at(0)["flags"].as_int(), 1);
    EXPECT_EQ(whole.hatch_loops.at(0)["points"].size(), 5u);
    Entity filled = make("SOLID", {});
    filled.fill_color = 9;
    store_solid_polygon_geometry(filled, pentagon);
    EXPECT_EQ(filled.fill_color, 9);
}

TEST_F(clipping, a_pentagonal_solid_without_triangulation_becomes_one_hatch) {
    // The edge from (5, 60) to (-20, 40) falls by 0.8 per unit, so it meets the sheet's edge x = 0
    // at 60 - 5 * 0.8 = 56. The cut leaves five corners, too many for one solid.
    Entity solid = make("SOLID", {{-10, 10}, {20, 10}, {30, 40}, {5, 60}, {-20, 40}}, true);
    const auto split = clip_entity(solid, sheet());
    ASSERT_EQ(split.size(),
              3u); // the cut pentagon (0,10)-(20,10)-(30,40)-(5,60)-(0,56) in triangles
    for (const auto& p : split) {
        EXPECT_EQ(p->entity_type, "SOLID");
    }
    unload_for_tests();
    // The object needs its name: an unnamed temporary would be destroyed at the end of this
    // statement, before the second cut runs.
    kal::geom::ScopedForceUnavailable no_triangulation(CONSTRAINED_DELAUNAY_CAPABILITY);
    const auto whole = clip_entity(solid, sheet());
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0]->entity_type, "HATCH");
    EXPECT_TRUE(whole[0]->hatch_solid_fill);
}

TEST_F(clipping, hatch_with_two_holes_has_three_loops) {
    const Geometry polygon = kal::geom::polygon(
        {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{{1, 1}, {2, 1}, {2, 2}}, {{5, 5}, {6, 5}, {6, 6}}});
    Entity hatch = make("HATCH", {});
    store_hatch_polygon_geometry(hatch, polygon);
    ASSERT_EQ(hatch.hatch_loops.size(), 3u);
    // The outer ring comes first with flag 1, and the holes follow with flag 0.
    EXPECT_EQ(hatch.hatch_loops.at(0)["flags"].as_int(), 1);
    EXPECT_EQ(hatch.hatch_loops.at(1)["flags"].as_int(), 0);
    EXPECT_EQ(hatch.hatch_loops.at(2)["flags"].as_int(), 0);
    // The holes are kept in two places, as loops and as interior rings in the attributes, and both
    // must agree. A change to one has to be made to the other.
    EXPECT_EQ(kal::host::polygon_holes::get_attr_interior_rings_xy(hatch.gml_attributes).size(),
              2u);
}

// The entity is reused for an open line, so whatever only made sense for its old shape has to go:
// radius back to 0, fill to -1, interior rings removed. A leftover would give the line a curve or
// a filled area it does not have.
TEST_F(clipping, a_line_piece_drops_curves_holes_and_keeps_vertex_names) {
    Entity arc = make("ARC", {{0, 0}});
    arc.radius = 5.0;
    arc.fill_color = 4;
    kal::host::polygon_holes::set_attr_interior_rings_xy(arc.gml_attributes,
                                                         {{{1, 1}, {2, 1}, {2, 2}}});
    // Names are keyed by the vertex index as text. The arc's only point (0, 0) is also the first
    // vertex of the new line, so "A" stays under "0", and no name is made up for the added vertex
    // "1".
    arc.gml_attributes.set("_vertex_point_names", Value::map({{"0", "A"}}));
    store_line_geometry(arc, line({{0, 0}, {3, 0}}));
    EXPECT_EQ(arc.entity_type, "LWPOLYLINE");
    EXPECT_FALSE(arc.is_closed);
    EXPECT_EQ(arc.radius, 0.0);
    EXPECT_EQ(arc.fill_color, -1);
    EXPECT_TRUE(kal::host::polygon_holes::get_attr_interior_rings_xy(arc.gml_attributes).empty());
    EXPECT_EQ(arc.gml_attributes["_vertex_point_names"]["0"].as_str(), "A");
    EXPECT_FALSE(arc.gml_attributes["_vertex_point_names"].contains("1"));
}

// --- one entity ------------------------------------------------------------------

TEST_F(clipping, point_symbol_circles) {
    struct Case {
        double radius;
        int fill;
        const char* geometry;
        bool symbol;
    };
    // A radius up to and including 1.0 makes a symbol, unless it is 0. Above that, the fill values
    // -1 and 257 do not make one, while 5 and 0 do even at a radius of 50, and so does the
    // geometry name "Point" without any fill.
    const Case cases[] = {{1.0, -1, "", true},       {1.0001, -1, "", false}, {1.0, 257, "", true},
                          {1.0001, 257, "", false},  {50.0, 5, "", true},     {50.0, 0, "", true},
                          {50.0, -1, "Point", true}, {0.0, -1, "", false}};
    for (const auto& c : cases) {
        // The centre lies on the right edge, so half of the circle is outside. A symbol and a
        // circle that is really cut therefore give clearly different results.
        Entity circle = make("CIRCLE", {{100, 50}});
        circle.radius = c.radius;
        circle.fill_color = c.fill;
        circle.gml_geometry = c.geometry;
        EXPECT_EQ(is_point_symbol_circle(circle), c.symbol) << c.radius << " " << c.fill;
        // For radius 0 only the classification above is checked; neither branch below applies to
        // it.
        const auto pieces = clip_entity(circle, sheet());
        if (c.symbol) {
            // Centre on the boundary: kept whole, never cut.
            ASSERT_EQ(pieces.size(), 1u);
            EXPECT_EQ(pieces[0]->entity_type, "CIRCLE");
        } else if (c.radius > 0) {
            ASSERT_FALSE(pieces.empty());
            EXPECT_EQ(pieces[0]->entity_type, "LWPOLYLINE");
            // What remains is an arc ending at the sheet's edge. Closing it would draw a straight
            // line along that edge.
            EXPECT_FALSE(pieces[0]->is_closed);
        }
    }
}

TEST_F(clipping, one_entity_by_kind) {
    struct Case {
        const char* name;
        Entity entity;
        std::size_t pieces;
        const char* type;
    };
    // A text is judged by its point alone, and the edge itself counts as inside: x = 100 stays,
    // 100.001 goes.
    Entity text_on_edge = make("TEXT", {{100, 50}});
    Entity text_outside = make("TEXT", {{100.001, 50}});
    Entity crossing = make("LINE", {{50, 50}, {150, 50}});
    // Shares the single point (100, 50) with the sheet. The common part has no length, so there is
    // no piece.
    Entity touching = make("LINE", {{100, 50}, {150, 50}});
    Entity short_piece = make("LINE", {{99.999999, 50}, {150, 50}});   // 1e-06 inside: dropped
    Entity longer_piece = make("LINE", {{99.9999985, 50}, {150, 50}}); // 1.5e-06 inside: kept
    Entity outline = make("LWPOLYLINE", {{90, 10}, {110, 10}, {110, 20}, {90, 20}}, true);
    outline.is_decoration = true;
    // Copied after is_decoration was set, so the two entities differ only in the fill. The fill
    // alone decides whether the ring is cut as a surface, giving one closed piece, or as a line,
    // giving two open ones.
    Entity filled = outline;
    filled.fill_color = 3;
    Entity hatch = make("HATCH", {{-10, 10}, {110, 10}, {110, 20}, {-10, 20}}, true);
    hatch.hatch_loops = Value::list(
        {Value::map({{"points", Value::list({Value::list({-10, 10}), Value::list({110, 10}),
                                             Value::list({110, 20}), Value::list({-10, 20})})},
                     {"flags", 1}})});
    const Case cases[] = {
        {"text on the edge", text_on_edge, 1, "TEXT"},
        {"text outside", text_outside, 0, ""},
        {"line crossing", crossing, 1, "LWPOLYLINE"},
        {"line touching", touching, 0, ""},
        {"piece of 1e-06", short_piece, 0, ""},
        {"piece above 1e-06", longer_piece, 1, "LWPOLYLINE"},
        // Cut as a line: the ring's start lies inside, so two open pieces.
        {"outline-only closed decoration", outline, 2, "LWPOLYLINE"},
        {"filled closed decoration", filled, 1, "LWPOLYLINE"},
        {"no geometry", make("TEXT", {}), 0, ""},
        {"hatch", hatch, 1, "HATCH"},
    };
    for (const auto& c : cases) {
        const auto pieces = clip_entity(c.entity, sheet());
        ASSERT_EQ(pieces.size(), c.pieces) << c.name;
        // The first piece may only be looked at when there is one; for the empty results the count
        // is the whole check.
        if (c.pieces > 0) {
            EXPECT_EQ(pieces[0]->entity_type, c.type) << c.name;
            // Even an entity that is kept whole comes back as a new object, so a caller may change
            // the result without touching the input.
            EXPECT_NE(pieces[0].get(), &c.entity) << c.name;
        }
    }
    const auto open = clip_entity(outline, sheet());
    EXPECT_FALSE(open[0]->is_closed);
    // The first piece runs from (90, 10) to the edge and is 10 long, the second from (100, 20)
    // over (90, 20) back to (90, 10) and is 20 long. The side at x = 110 is gone, and nothing is
    // added along x = 100.
    EXPECT_DOUBLE_EQ(total_length(open), 30.0);
    const auto still_filled = clip_entity(filled, sheet());
    EXPECT_TRUE(still_filled[0]->is_closed);
    EXPECT_FALSE(still_filled[0]->gml_attributes.contains("_clip_surface_carrier"));
}

TEST_F(clipping, a_hatch_cut_in_two_gives_two_hatches) {
    // A U shape whose bottom lies below the sheet: two arms remain.
    Entity hatch = make("HATCH", {});
    // The arms are 10 wide at x 10 to 20 and 50 to 60, and are joined only between y = -20 and y =
    // -10. Above y = 0 nothing connects them, so two rectangles with four corners each remain.
    hatch.hatch_loops = Value::list(
        {Value::map({{"points", Value::list({Value::list({10, -20}), Value::list({60, -20}),
                                             Value::list({60, 50}), Value::list({50, 50}),
                                             Value::list({50, -10}), Value::list({20, -10}),
                                             Value::list({20, 50}), Value::list({10, 50})})},
                     {"flags", 1}})});
    const auto pieces = clip_entity(hatch, sheet());
    ASSERT_EQ(pieces.size(), 2u);
    for (const auto& p : pieces) {
        EXPECT_EQ(p->entity_type, "HATCH");
        ASSERT_EQ(p->hatch_loops.size(), 1u);
        EXPECT_EQ(p->hatch_loops.at(0)["points"].size(), 4u);
    }
    EXPECT_TRUE(hatch.hatch_loops.at(0)["points"].size() == 8u); // the input is unchanged
}

TEST_F(clipping, a_surface_along_the_edge_is_cut_into_carriers) {
    // The right side lies exactly on x = 100. Nothing is cut off, yet the surface is treated as
    // one that was cut.
    Entity surface = make("LWPOLYLINE", {{80, 10}, {100, 10}, {100, 30}, {80, 30}}, true);
    const auto pieces = clip_entity(surface, sheet());
    ASSERT_EQ(pieces.size(), 1u);
    const Entity& carrier = *pieces[0];
    // The carrier keeps only the area. Its outline is switched off, since it would otherwise be
    // drawn along the sheet's edge as well.
    EXPECT_FALSE(carrier.draw_outline);
    EXPECT_TRUE(carrier.gml_attributes["_clip_surface_carrier"].as_bool());
    const Value& snapshot = carrier.gml_attributes[CLIP_SOURCE_BOUNDARY_KEY];
    ASSERT_EQ(snapshot.size(), 1u);
    // The four corners plus the repeated first point.
    EXPECT_EQ(snapshot.at(0).size(), 5u);
    EXPECT_TRUE(surface.draw_outline);
    EXPECT_FALSE(surface.gml_attributes.contains("_clip_surface_carrier"));

    // A surface reaching past the edge, re-clipped from a clone carrying an
    // older snapshot, keeps that snapshot.
    Entity again = make("LWPOLYLINE", {{80, 10}, {120, 10}, {120, 30}, {80, 30}}, true);
    // Two points only, so that it can be recognised: a snapshot taken anew from this surface would
    // have five. Keeping the old one means that repeated cutting does not lose the boundary from
    // before the first cut.
    again.gml_attributes.set(
        CLIP_SOURCE_BOUNDARY_KEY,
        Value::list({Value::list({Value::list({0, 0}), Value::list({1, 0})})}));
    const auto recut = clip_entity(again, sheet());
    ASSERT_EQ(recut.size(), 1u);
    EXPECT_EQ(recut[0]->gml_attributes[CLIP_SOURCE_BOUNDARY_KEY].at(0).size(), 2u);
    // 20 by 20, from x = 80 to the edge at 100, which shows that the area itself was cut although
    // the snapshot stayed.
    EXPECT_DOUBLE_EQ(entity_to_geometry(*recut[0])->area(), 400.0);

    // Wholly inside and away from the edge: one clone, unmarked.
    Entity inside = make("LWPOLYLINE", {{10, 10}, {20, 10}, {20, 20}}, true);
    const auto whole = clip_entity(inside, sheet());
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_TRUE(whole[0]->draw_outline);
}

TEST_F(clipping, surface_pieces_at_the_area_tolerance) {
    // A sliver inside the sheet of exactly 1e-06 m2 is dropped; just above is kept.
    struct Case {
        double width;
        std::size_t pieces;
    };
    // The strip is 1 high inside the sheet, from y = 10 to 11, so its area there equals the width.
    const Case cases[] = {{1e-06, 0}, {1.5e-06, 1}};
    for (const auto& c : cases) {
        Entity surface = make("HATCH", {});
        surface.hatch_loops = Value::list({Value::map(
            {{"points", Value::list({Value::list({100 - c.width, 10}), Value::list({120, 10}),
                                     Value::list({120, 11}), Value::list({100 - c.width, 11})})},
             {"flags", 1}})});
        EXPECT_EQ(clip_entity(surface, sheet()).size(), c.pieces) << c.width;
    }
}

TEST_F(clipping, pieces_of_exactly_the_sliver_bound_are_dropped) {
    // Pieces starting on the sheet's edge at x = 0, so that their length and
    // area are exactly 1e-06 in floating point, not a rounded neighbour.
    struct Case {
        const char* name;
        Entity entity;
        std::size_t pieces;
    };
    // Reaches from x = -1 to 1, so the part inside is 1 wide and its area equals the height.
    const auto strip = [](const char* type, double height) {
        Entity e = make(type, {{-1, 0}, {1, 0}, {1, height}, {-1, height}}, true);
        // The conversion to std::string makes this compare the text; two const char pointers would
        // be compared by address.
        if (std::string(type) == "HATCH") {
            e.hatch_loops = Value::list({Value::map(
                {{"points",
                  Value::list({Value::list({-1.0, 0.0}), Value::list({1.0, 0.0}),
                               Value::list({1.0, height}), Value::list({-1.0, height})})}})});
        }
        return e;
    };
    const Case cases[] = {
        {"line of 1e-06 inside", make("LINE", {{-1, 50}, {1e-06, 50}}), 0},
        {"line of 2e-06 inside", make("LINE", {{-1, 50}, {2e-06, 50}}), 1},
        {"surface of 1e-06 m2 inside", strip("LWPOLYLINE", 1e-06), 0},
        {"surface of 2e-06 m2 inside", strip("LWPOLYLINE", 2e-06), 1},
        {"hatch of 1e-06 m2 inside", strip("HATCH", 1e-06), 0},
        {"hatch of 2e-06 m2 inside", strip("HATCH", 2e-06), 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clip_entity(c.entity, sheet()).size(), c.pieces) << c.name;
    }
}

TEST_F(clipping, outline_stretches_along_the_extent_edge_are_trimmed) {
    // The unit sheet keeps the distances to its edges exact.
    const Geometry unit = kal::geom::box(0, 0, 1, 1);
    struct Case {
        const char* name;
        std::vector<kal::geom::Coord> line;
        // A length of 0 goes with an empty list of ends: the stretch is expected to vanish
        // completely.
        double length; // of what is left
        std::vector<kal::geom::Coord> ends;
    };
    const Case cases[] = {
        {"on the edge", {{0.25, 0}, {0.75, 0}}, 0.0, {}},
        {"beside the edge at exactly 1e-06", {{0.25, 1e-06}, {0.75, 1e-06}}, 0.0, {}},
        {"beside the edge at 2e-06",
         {{0.25, 2e-06}, {0.75, 2e-06}},
         0.5,
         {{0.25, 2e-06}, {0.75, 2e-06}}},
        // Both ends on the edges but the middle inside: kept whole, ends and all.
        {"across the sheet", {{0, 0.5}, {1, 0.5}}, 1.0, {{0, 0.5}, {1, 0.5}}},
        // Only the stretch along the edge goes.
        {"leaving the edge", {{0.25, 0}, {0.5, 0}, {0.5, 0.5}}, 0.5, {{0.5, 0}, {0.5, 0.5}}},
    };
    for (const auto& c : cases) {
        const Geometry left = remove_extent_boundary_segments(kal::geom::line_string(c.line), unit);
        EXPECT_NEAR(left.length(), c.length, 1e-12) << c.name;
        // When nothing is left there is no first or last point to look at, so the length check has
        // to suffice.
        if (!c.ends.empty()) {
            const auto coords = left.coords();
            ASSERT_GE(coords.size(), 2u) << c.name;
            // Compared exactly, without a tolerance: trimming may drop stretches but must not move
            // the points that stay.
            EXPECT_EQ(coords.front(), c.ends.front()) << c.name;
            EXPECT_EQ(coords.back(), c.ends.back()) << c.name;
        }
    }
}

TEST_F(clipping, a_decoration_piece_goes_to_the_parent_piece_holding_its_representative_point) {
    // A bar along the bottom of both pieces, 29 m2 in the west piece and 5 m2
    // in the east one, and a stem of 7 m2 up the east piece: the west piece has
    // the larger overlap and the centroid (0.82, 2.6), the east one the point
    // on the decoration (in the stem, at the middle height).
    EntityPtr west = std::make_shared<Entity>(
        make("LWPOLYLINE", {{-20, 0}, {10, 0}, {10, 10}, {-20, 10}}, true));
    EntityPtr east =
        std::make_shared<Entity>(make("LWPOLYLINE", {{10, 0}, {20, 0}, {20, 10}, {10, 10}}, true));
    // The decoration reaches from y = 1 to 9. At the middle height 5 only the stem is left, at x
    // 14 to 15, which is inside the east piece. By overlap the west piece would win with 29
    // against 5 + 7 = 12.
    Entity decoration =
        make("LWPOLYLINE", {{-19, 1}, {15, 1}, {15, 9}, {14, 9}, {14, 2}, {-19, 2}}, true);
    decoration.is_decoration = true;
    EXPECT_EQ(match_parent_fragment(decoration, {west, east}), east);
    // The same question with the pieces swapped, so that a result that merely follows the list
    // order fails one of the two checks.
    EXPECT_EQ(match_parent_fragment(decoration, {east, west}), east);
}

// --- multicurves ---------------------------------------------------------------------

Value member(const char* type, std::vector<std::pair<double, double>> xy) {
    // Takes pairs as x, y like the rest of the tests and swaps them for storage, so the expected
    // points below can be written as x, y again.
    ValueList coords;
    for (const auto& [x, y] : xy) {
        coords.push_back(Value::list({y, x})); // stored northing first
    }
    Value m = Value::map({{"coords", Value::list(coords)}});
    // A null type leaves the key out altogether, which is not the same as an empty type.
    if (type != nullptr) {
        m.set("type", type);
    }
    return m;
}

TEST_F(clipping, a_two_member_multicurve_crossing_the_sheet) {
    // The entity's own points repeat only the first member. The second piece can therefore only
    // come from the member list.
    Entity multi = make("LWPOLYLINE", {{50, 50}, {150, 50}});
    multi.gml_attributes.set(GML_CURVE_MEMBERS_KEY,
                             Value::list({member("Curve", {{50, 50}, {150, 50}}),
                                          member("LineString", {{-50, 80}, {150, 80}})}));
    const auto pieces = clip_entity(multi, sheet());
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_FALSE(pieces[0]->is_decoration);
    EXPECT_TRUE(pieces[1]->is_decoration);
    EXPECT_EQ(pieces[1]->technical_role, "gml_multicurve_member");
    // The link has to be locked to be read and does not keep its target alive, so the main piece
    // must be held for as long as its decorations use it.
    EXPECT_EQ(pieces[1]->decoration_of.lock(), pieces[0]);
    const Value& records = pieces[0]->gml_attributes[GML_CURVE_MEMBERS_KEY];
    // Both pieces carry the records of all pieces, not just their own, so the whole multicurve can
    // be rebuilt from the main piece, as is done below.
    EXPECT_EQ(records, pieces[1]->gml_attributes[GML_CURVE_MEMBERS_KEY]);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records.at(0)["type"].as_str(), "Curve");
    EXPECT_EQ(records.at(0)["segments"].at(0)["coords"], records.at(0)["coords"]);
    EXPECT_EQ(records.at(1)["type"].as_str(), "LineString");
    EXPECT_FALSE(records.at(1).contains("segments"));
    EXPECT_EQ(pieces[0]->gml_attributes["_gml_curve_wrapper"].as_str(), "MultiCurve");
    // Cut again with the same sheet: the same length (the records read back as written).
    double first = 0.0;
    for (const auto& line : gml_multicurve_lines(*pieces[0])) {
        first += line.length();
    }
    // 50 from the first member (x 50 to 100) plus 100 from the second (x 0 to 100).
    EXPECT_DOUBLE_EQ(first, 150.0);
    const auto again = clip_entity(*pieces[0], sheet());
    ASSERT_EQ(again.size(), 1u); // covered now: one clone
}

TEST_F(clipping, a_piece_takes_the_type_of_its_own_member) {
    // The first member has a single point and gives no line: the pieces of
    // the third member keep "LineString", not the second member's "Curve".
    Entity multi = make("LWPOLYLINE", {});
    // The entity has no points of its own here; the members alone are enough for the cut.
    multi.gml_attributes.set(
        GML_CURVE_MEMBERS_KEY,
        Value::list({member("Curve", {{10, 10}}), member("Curve", {{-50, 20}, {50, 20}}),
                     member("LineString", {{-50, 60}, {150, 60}})}));
    const auto pieces = clip_entity(multi, sheet());
    ASSERT_EQ(pieces.size(), 2u);
    const Value& records = pieces[0]->gml_attributes[GML_CURVE_MEMBERS_KEY];
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records.at(0)["type"].as_str(), "Curve");
    EXPECT_EQ(records.at(1)["type"].as_str(), "LineString");
}

TEST_F(clipping, member_pieces_are_ordered_along_their_member) {
    // A member leaving and re-entering the sheet, digitised against its pieces' order.
    Entity multi = make("LWPOLYLINE", {});
    // The first member leaves the sheet at (100, 10) and returns at (100, 30). The second lies
    // wholly to the left of the sheet and adds no piece.
    multi.gml_attributes.set(
        GML_CURVE_MEMBERS_KEY,
        Value::list({member(nullptr, {{90, 10}, {150, 10}, {150, 30}, {90, 30}}),
                     member(nullptr, {{-10, 90}, {-20, 90}})}));
    const auto pieces = clip_entity(multi, sheet());
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0]->points.front(), (std::pair<double, double>{90, 10}));
    // The second piece starts where the member comes back in, so its direction follows the member
    // too, not only its place in the list.
    EXPECT_EQ(pieces[1]->points.front(), (std::pair<double, double>{100, 30}));
    // This member was stored without a type, and its record is written as "Curve".
    EXPECT_EQ(pieces[0]->gml_attributes[GML_CURVE_MEMBERS_KEY].at(0)["type"].as_str(), "Curve");
    // Every member outside: dropped.
    Entity outside = make("LWPOLYLINE", {});
    outside.gml_attributes.set(GML_CURVE_MEMBERS_KEY,
                               Value::list({member("Curve", {{200, 10}, {300, 10}}),
                                            member("Curve", {{200, 20}, {300, 20}})}));
    EXPECT_TRUE(clip_entity(outside, sheet()).empty());
}

} // namespace
} // namespace kal::sketchboard::window_cutter
