/*
 * Pins down how a label is tied to the surface it describes. Texts are normalised by code,
 * outlines are gathered into candidates per code, and a target is sought by parent link, then by
 * the label's own id, then by text and place. Further tests cover orphaned labels, the parent
 * outline used in decluttering, the nearest-geometry search, and the moving, placing and removal
 * of labels. Where several candidates fit equally, the earlier one wins, so the order of the lists
 * built here is part of the expected results.
 */
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/value/value.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/detail/internal.hpp"
#include "sketchboard/window_cutter/tests/fixture.hpp"
#include "sketchboard/window_cutter/tests/label_entities.hpp"

namespace kal::sketchboard::window_cutter {
namespace {

using kal::Value;
using testing::box_outline;
using testing::label;

class surface_targets : public testing::ModuleTest {};

// Only the code "EGDE" in capitals drops the part up to the last dot, so "0003.12/4" matches
// "12/4" there and not under "EGUG". Runs of white space count as one blank and letter case
// matters. Empty texts never match, not even each other.
TEST_F(surface_targets, text_normalisation_and_match) {
    struct Case {
        const char* code;
        const char* a;
        const char* b;
        bool match;
    };
    const Case cases[] = {
        {"EGDE", "0003.12/4", "12/4", true},
        {"EGUG", "0003.12/4", "12/4", false},
        {"EGBU", "  m \t 3\n", "m 3", true},
        {"egde", "0003.12/4", "12/4", false},
        {"EGDE", "", "", false},
        {"EGDE", "12/4", "", false},
        {"EGDE", "  ", "  ", false},
        {"EGUG", "R", "r", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(surface_label_texts_match(c.code, c.a, c.b), c.match)
            << c.code << " " << c.a << " / " << c.b;
    }
    // The cut falls after the last dot and leaves the blank behind it, so the result starts with a
    // space. A trim after the cut would have removed it.
    EXPECT_EQ(normalize_surface_label_text("EGDE", " 1.2.  3/4 "), " 3/4");
    // Other codes keep their dots; only the white space is reduced.
    EXPECT_EQ(normalize_surface_label_text("EGKK", " R  IVa.b "), "R IVa.b");
}

TEST_F(surface_targets, label_codes_and_contour_labels) {
    auto lower_code = label("egug", "R", 0, 0);
    // The entity's own code must be in capitals to count, while a layer name, tried next, is
    // accepted in lower case.
    EXPECT_EQ(surface_label_code(*lower_code), "");
    lower_code->layer = "egug_opis";
    EXPECT_EQ(surface_label_code(*lower_code), "EGUG");
    auto by_code = label("OTBU", "mz", 0, 0);
    by_code->layer = "EGBU_OPIS";
    // A usable code on the entity takes precedence over the one in its layer name.
    EXPECT_EQ(surface_label_code(*by_code), "OTBU");
    EXPECT_EQ(surface_label_code(*label("EGPG", "1", 0, 0)), "");

    auto insert = label("", "R", 0, 0);
    insert->entity_type = "INSERT";
    insert->layer = "EGUG_OPIS";
    // The entity type is tested too: an INSERT on a contour layer is not a contour label.
    EXPECT_FALSE(is_egib_contour_label(*insert));
    auto mtext = label("egkk", "R-IV", 0, 0);
    mtext->entity_type = "MTEXT";
    // Here a lower-case code is enough, unlike in surface_label_code.
    EXPECT_TRUE(is_egib_contour_label(*mtext));
    auto on_layer = label("", "R", 0, 0);
    on_layer->layer = "egkk_opis";
    EXPECT_TRUE(is_egib_contour_label(*on_layer));
    EXPECT_FALSE(is_egib_contour_label(*label("EGDE", "1", 0, 0)));
}

TEST_F(surface_targets, contour_labels_removed_with_their_footprints) {
    auto contour = label("EGUG", "R", 0, 0);
    auto parcel = label("EGDE", "1", 20, 0);
    const std::vector<EntityPtr> entities{contour, parcel};
    // Without an index the call returns the entities that remain and the number removed.
    const auto [plain, plain_count] = remove_egib_contour_labels(entities);
    ASSERT_EQ(plain.size(), 1U);
    EXPECT_EQ(plain[0], parcel);
    EXPECT_EQ(plain_count, 1);

    LabelCollisionIndex index;
    index.add_from_entities(entities);
    // Shows that the footprint was there beforehand; otherwise its absence after the call would
    // prove nothing.
    ASSERT_TRUE(index.has_collision(0, 0, "R", 1.0));
    // The index is passed by address and changed by the call: the removed label's place becomes
    // free, while the parcel's label keeps its own.
    const auto [kept, count] = remove_egib_contour_labels(entities, {&index});
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(index.has_collision(0, 0, "R", 1.0));
    EXPECT_TRUE(index.has_collision(20, 0, "1", 1.0));
}

TEST_F(surface_targets, moving_a_label_rewrites_its_position_and_box) {
    auto moved = label("EGDE", "1", 1, 2);
    // A second point and attributes that are not a map show that the move leaves exactly one point
    // and creates the map when needed.
    moved->points.push_back({5, 5});
    moved->gml_attributes = Value();
    // Asking for the box fills its cache, so the check after the move can tell that the old box
    // was dropped.
    ASSERT_TRUE(moved->bbox().has_value());
    ASSERT_TRUE(moved->bbox_cached());
    update_text_insert(*moved, 10.0, 20.0);
    ASSERT_EQ(moved->points.size(), 1U);
    EXPECT_EQ(moved->points[0], (std::pair{10.0, 20.0}));
    EXPECT_FALSE(moved->bbox_cached());
    ASSERT_TRUE(moved->gml_attributes.is_map());
    EXPECT_EQ(moved->gml_attributes.as_map().size(), 1U);
    // The attribute holds y before x: a move to x 10, y 20 is stored as (20, 10), the reverse of
    // the points.
    EXPECT_EQ(*moved->gml_attributes.find("label_position"),
              Value::list({Value(20.0), Value(10.0)}));
    EXPECT_EQ(moved->text_rotation, 0.0);
}

// Each rejected outline breaks one condition: decoration, deleted status, fewer than three points,
// a lower-case code or an open line.
TEST_F(surface_targets, polygon_index_keeps_active_closed_outlines_of_surface_codes) {
    auto parcel = box_outline("EGDE", "D1", 0, 0, 10, 10,
                              Value::map({{"numer_dzialki", Value("0003.12/4")}}));
    auto decoration = box_outline("EGDE", "D2", 0, 0, 10, 10);
    decoration->is_decoration = true;
    auto deleted = box_outline("EGUG", "U1", 0, 0, 10, 10);
    deleted->gml_status = "deleted";
    auto two_points = box_outline("EGUG", "U2", 0, 0, 10, 10);
    two_points->points.resize(2);
    auto lower = box_outline("egbu", "B1", 0, 0, 10, 10);
    auto open = box_outline("EGBU", "B2", 0, 0, 10, 10);
    open->is_closed = false;
    auto building = box_outline("EGBU", "B3", 0, 0, 10, 10);
    const auto index = build_surface_polygon_index(
        {parcel, decoration, deleted, two_points, lower, open, building});
    // Both "EGUG" outlines were rejected, so that code has no entry at all and at() must not be
    // called with it.
    ASSERT_EQ(index.size(), 2U);
    ASSERT_EQ(index.at("EGDE").size(), 1U);
    EXPECT_EQ(index.at("EGDE").items()[0].parent, parcel);
    // The parcel number is stored already normalised: "0003.12/4" becomes "12/4", ready to compare
    // with label texts.
    EXPECT_EQ(index.at("EGDE").items()[0].expected_text, "12/4");
    EXPECT_DOUBLE_EQ(index.at("EGDE").items()[0].polygon.area(), 100.0);
    ASSERT_EQ(index.at("EGBU").size(), 1U);
    // An outline without a text attribute is kept with an empty expected text, which the target
    // search treats as unknown rather than as a mismatch.
    EXPECT_EQ(index.at("EGBU").items()[0].expected_text, "");
}

/// Candidates of boxes (id, expected text, x0, y0, x1, y1), in order.
struct Box {
    const char* id;
    const char* text;
    double x0, y0, x1, y1;
};

// The order of the boxes is kept, as it decides ties. Polygon and parent outline come from the
// same corners.
SurfaceCandidates candidates_of(const std::vector<Box>& boxes) {
    SurfaceCandidates list;
    for (const Box& b : boxes) {
        auto e = box_outline("EGDE", b.id, b.x0, b.y0, b.x1, b.y1);
        list.push_back({kal::geom::box(b.x0, b.y0, b.x1, b.y1), e, b.text});
    }
    return list;
}

/// The local id of the label's target, "-" for none.
std::string target_id(const Entity& l, const SurfaceCandidates& list,
                      const std::string& code = "EGDE") {
    // The search returns a null pointer when nothing fits, which must be tested before the parent
    // is read.
    const SurfaceCandidate* t = find_surface_label_target(l, list, code);
    return t == nullptr ? "-" : t->parent->gml_local_id;
}

// Each label of the table stands at (5, 5), inside candidate "12". A result other than "12"
// therefore shows that a link, an id or a text outranked the place.
TEST_F(surface_targets, target_by_parent_links_and_own_id) {
    const auto list = candidates_of(
        {{"12", "1", 0, 0, 10, 10}, {"1", "2", 20, 0, 30, 10}, {"B", "", 40, 0, 50, 10}});
    struct Case {
        const char* name;
        const char* parent_local;
        const char* parent_gml;
        const char* own;
        const char* text;
        const char* expected;
    };
    // Ids are compared without surrounding blanks. A parent link that matches nothing ends the
    // search with no target, while an unknown own id only moves it on to the text.
    const Case cases[] = {
        // The parent's local id decides alone, even against text and place.
        {"local id", " 1 ", "", "", "1", "1"},
        {"unknown local id", "X", "", "", "1", "-"},
        // A gml:id holding both "12" and "1": the earlier candidate.
        {"gml id", "", "PL.EGDE.12", "", "", "12"},
        {"gml id of the second", "", "PL.EGDE.1", "", "", "1"},
        {"unknown gml id", "", "PL.EGDE.7", "", "1", "-"},
        {"own id", "", "", " B ", "2", "B"},
        // An own id without a match falls through to the text.
        {"own id unknown", "", "", "Z", "2", "1"},
    };
    for (const auto& c : cases) {
        auto l = label("EGDE", c.text, 5, 5);
        l->gml_local_id = c.own;
        // Empty links are left unset, so these cases test a missing attribute and not an empty
        // one.
        if (*c.parent_local) {
            l->gml_attributes.set("label_parent_local_id", Value(c.parent_local));
        }
        if (*c.parent_gml) {
            l->gml_attributes.set("label_parent_gml_id", Value(c.parent_gml));
        }
        EXPECT_EQ(target_id(*l, list), c.expected) << c.name;
    }
    // The same gml:id against the candidates in the other order.
    const auto reversed = candidates_of({{"1", "", 0, 0, 1, 1}, {"12", "", 2, 2, 3, 3}});
    auto l = label("EGDE", "", 0.5, 0.5);
    l->gml_attributes.set("label_parent_gml_id", Value("PL.EGDE.12"));
    // The id "1" also occurs within "PL.EGDE.12", so the earlier candidate is taken although "12"
    // would fit more closely.
    EXPECT_EQ(target_id(*l, reversed), "1");
}

TEST_F(surface_targets, target_by_text_place_and_nearness) {
    // C and D share one box and differ only in expected text, so a label there shows which of two
    // holders is preferred.
    const auto list = candidates_of({{"A", "7", 0, 0, 10, 10},
                                     {"B", "7", 100, 0, 110, 10},
                                     {"C", "", 20, 0, 30, 10},
                                     {"D", "8", 20, 0, 30, 10}});
    struct Case {
        const char* text;
        double x, y;
        const char* expected;
    };
    const Case cases[] = {
        {"7", 105, 5, "B"},                    // text match holding the point
        {"7", 50, 5, "A"},                     // neither holds it: the nearer (A at 40, B at 50)
        {"7", 55, 5, "A"},                     // equal distance: the earlier
        {"7", 56, 5, "B"},  {"9", 25, 5, "C"}, // no text match: the holder without expected text
        {"", 25, 5, "C"},                      // empty text: the first holder
        {"9", 5, 5, "-"},                      // held only by A, whose text differs
        {"9", 60, 60, "-"},                    // no holder, several candidates
    };
    for (const auto& c : cases) {
        EXPECT_EQ(target_id(*label("EGDE", c.text, c.x, c.y), list), c.expected)
            << c.text << " " << c.x;
    }
    // A lone candidate without expected text is accepted however far away the label is. With two
    // such candidates the choice would be arbitrary, so there is no target.
    const auto single = candidates_of({{"S", "", 0, 0, 10, 10}});
    EXPECT_EQ(target_id(*label("EGDE", "9", 500, 500), single), "S");
    const auto two = candidates_of({{"S", "", 0, 0, 10, 10}, {"T", "", 20, 0, 30, 10}});
    EXPECT_EQ(target_id(*label("EGDE", "9", 500, 500), two), "-");
    EXPECT_EQ(target_id(*label("EGDE", "9", 5, 5), SurfaceCandidates{}), "-");
}

// Two candidates are needed, because a single one would be taken at any distance and hide the
// tolerance.
TEST_F(surface_targets, holding_tolerance_of_two_centimetres) {
    const auto two = candidates_of({{"S", "", 0, 0, 10, 10}, {"T", "", 20, 0, 30, 10}});
    struct Case {
        double x;
        const char* expected;
    };
    // Box S ends at x = 10. A label at 10.02 is still held, one at 10.0201 is not, so the limit
    // itself belongs to the tolerance.
    const Case cases[] = {{10.01, "S"}, {10.0199, "S"}, {10.02, "S"}, {10.0201, "-"}, {10.03, "-"}};
    for (const auto& c : cases) {
        EXPECT_EQ(target_id(*label("EGDE", "9", c.x, 5), two), c.expected) << c.x;
    }
}

TEST_F(surface_targets, orphan_rule) {
    // A covers x from 0 to 10 and B from 20 to 30, so the positions 5, 25 and 50 put a label in A,
    // in B or outside both.
    const auto with_texts = candidates_of({{"A", "7", 0, 0, 10, 10}, {"B", "", 20, 0, 30, 10}});
    const auto without_texts = candidates_of({{"A", "", 0, 0, 10, 10}});
    struct Case {
        const char* name;
        const SurfaceCandidates* list;
        const char* text;
        double x;
        bool orphan;
    };
    // A label is an orphan only if it has a text and that text contradicts what is known. In B,
    // without expected text, nothing contradicts it. Outside, one candidate with a text is enough
    // to make it an orphan.
    const Case cases[] = {
        {"in a polygon whose text differs", &with_texts, "8", 5, true},
        {"in a polygon whose text matches", &with_texts, "7", 5, false},
        {"empty label text", &with_texts, "", 5, false},
        {"in a polygon without text", &with_texts, "8", 25, false},
        {"outside, some polygon has a text", &with_texts, "8", 50, true},
        {"outside, no polygon has a text", &without_texts, "8", 50, false},
        {"no candidates", nullptr, "8", 50, false},
    };
    // Stands in for the null list of the last case, as the function takes a reference.
    const SurfaceCandidates none;
    for (const auto& c : cases) {
        EXPECT_EQ(surface_label_is_orphan(*label("EGDE", c.text, c.x, 5), c.list ? *c.list : none,
                                          "EGDE"),
                  c.orphan)
            << c.name;
    }
}

TEST_F(surface_targets, parent_polygon_of_the_decluttering) {
    auto left = box_outline("EGDE", "L", 0, 0, 10, 10);
    auto right = box_outline("EGDE", "R", 20, 0, 30, 10);
    auto other_code = box_outline("EGUG", "U", 0, 0, 30, 30);
    auto holder = box_outline("EGDE", "H", 40, 0, 50, 10);
    auto named = box_outline("EGDE", "N", 60, 0, 70, 10);
    const std::vector<EntityPtr> kept{other_code, left, right, holder, named};
    // The left edge of the found outline tells which one it was. The value -1.0 can mean none
    // because no outline here starts below zero.
    const auto area_left = [&](const Entity& l) {
        const auto found = find_parent_polygon(l, kept);
        return found ? found->bounds().minx : -1.0;
    };
    // Equally far from two outlines containing neither: the first.
    EXPECT_EQ(area_left(*label("EGDE", "1", 15, 5)), 0.0);
    // At 15.001 the left outline is 5.001 away and the right one 4.999, so the tie of the line
    // above is broken.
    EXPECT_EQ(area_left(*label("EGDE", "1", 15.001, 5)), 20.0);
    // A containing outline comes before a later one bearing the label's id,
    // an earlier one bearing it before a later container.
    auto in_holder = label("EGDE", "1", 45, 5);
    // The list is walked once in order, and either containment or a matching id ends the walk.
    // Here H comes before N and wins by containment; further down, L comes before N and wins by
    // id.
    in_holder->gml_local_id = "N";
    EXPECT_EQ(area_left(*in_holder), 40.0);
    auto named_left = label("EGDE", "1", 65, 5);
    named_left->gml_local_id = "L";
    EXPECT_EQ(area_left(*named_left), 0.0);
    // On the boundary is not inside: the nearest, the earliest at distance 0.
    EXPECT_EQ(area_left(*label("EGDE", "1", 10, 5)), 0.0);
    // An outline of another code is never the parent; no outline of the code gives none.
    EXPECT_EQ(area_left(*label("EGUG", "1", 5, 5)), 0.0);
    EXPECT_EQ(area_left(*label("EGKK", "1", 5, 5)), -1.0);
}

// Compares the search with a plain walk over the same boxes, ties included.
TEST_F(surface_targets, nearest_geometry_agrees_with_a_walk_of_the_list) {
    // A fixed seed repeats the same boxes and points in each run, so a failure can be reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> place(0.0, 1000.0);
    std::uniform_int_distribution<int> size(1, 20);
    NearestGeometries nearest;
    std::vector<kal::geom::Geometry> plain;
    for (int i = 0; i < 300; ++i) {
        // Repeated boxes give ties.
        const double x = std::floor(place(random) / 50.0) * 50.0;
        const double y = std::floor(place(random) / 50.0) * 50.0;
        const double s = size(random);
        // Both lists must be filled in the same order, because the positions in them are compared.
        nearest.push_back(kal::geom::box(x, y, x + s, y + s));
        plain.push_back(kal::geom::box(x, y, x + s, y + s));
    }
    for (int i = 0; i < 300; ++i) {
        // Each third point has a whole x; the others range from -1000 to 2000, well beyond the
        // boxes, to reach the search from outside.
        const double x = i % 3 == 0 ? std::floor(place(random)) : place(random) * 3.0 - 1000.0;
        const double y = place(random);
        const auto point = kal::geom::point(x, y);
        std::size_t expected = 0;
        double best = plain[0].distance(point);
        for (std::size_t j = 1; j < plain.size(); ++j) {
            // The strict comparison keeps the earliest box at equal distance, the rule the search
            // must follow too.
            if (plain[j].distance(point) < best) {
                best = plain[j].distance(point);
                expected = j;
            }
        }
        ASSERT_EQ(nearest.nearest(x, y), expected) << x << " " << y;
    }
    // An empty collection gives no index rather than a position that does not exist.
    EXPECT_FALSE(NearestGeometries().nearest(0, 0).has_value());
}

TEST_F(surface_targets, position_inside_a_polygon_without_and_with_an_index) {
    const auto square = kal::geom::box(0, 0, 10, 10);
    // Shows first that the square has room for this text; the refusal below then comes from the
    // index alone.
    const auto free = position_inside_surface_polygon(square, "12", 1.0, 0.0);
    ASSERT_TRUE(free.has_value());
    LabelCollisionIndex index;
    // One long, large label starting outside the square takes up so much of it that no free
    // position is left.
    index.register_label(-5, -5, "XXXXXXXXXXXXXXXXXXXXXXXXX", 20.0);
    EXPECT_FALSE(position_inside_surface_polygon(square, "12", 1.0, 0.0, {&index}).has_value());
}

} // namespace
} // namespace kal::sketchboard::window_cutter
