/*
 * Tests LabelCollisionIndex and the footprint rule it rests on: a text becomes a padded rectangle,
 * and a place counts as taken when its rectangle meets a stored one of another owner. The table of
 * boxes pins down the rectangle with worked coordinates, and the tests of touching, seeding and
 * free places build on those sizes. The last test runs pseudo-random registrations, removals and
 * queries against a plain list. That list takes its boxes from label_footprint too, so an error in
 * the footprint rule shows in the table and not there.
 */
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "common/geom/geometry.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/tests/fixture.hpp"

namespace kal::sketchboard::window_cutter {
namespace {

class label_index : public kal::sketchboard::window_cutter::testing::ModuleTest {};

using kal::geom::Bounds;
using kal::geom::Coord;
using kal::geom::Geometry;

// The fields left at their defaults keep the label active: the seeding test starts from such a
// label and spoils one condition at a time.
EntityPtr label(const std::string& content, double x, double y, double height = 1.0,
                double rotation = 0.0) {
    EntityPtr e = kal::host::sheet_items::make_entity();
    e->entity_type = "TEXT";
    e->points = {{x, y}};
    e->text_content = content;
    e->text_height = height;
    e->text_rotation = rotation;
    return e;
}

// Bounds alone would also accept a slanted or cut shape that touches the same four sides. The area
// check closes that gap, since only the full rectangle fills its bounding box.
void expect_box(const Geometry& footprint, const Bounds& expected, const std::string& note) {
    const Bounds b = footprint.bounds();
    EXPECT_NEAR(b.minx, expected.minx, 1e-12) << note;
    EXPECT_NEAR(b.miny, expected.miny, 1e-12) << note;
    EXPECT_NEAR(b.maxx, expected.maxx, 1e-12) << note;
    EXPECT_NEAR(b.maxy, expected.maxy, 1e-12) << note;
    EXPECT_NEAR(footprint.area(), (expected.maxx - expected.minx) * (expected.maxy - expected.miny),
                1e-9)
        << note;
}

// Each box follows from a width of 0.6 * height per character of the longest line, one height per
// line, and a margin of 0.15 * height all round. For "abc" at height 2 that gives 3 * 1.2 + 0.3 =
// 3.9 to the right and 2 + 0.3 = 2.3 upwards from the insert point.
TEST_F(label_index, footprint_rule) {
    struct Case {
        double x, y;
        const char* text;
        double height;
        double rotation;
        Bounds box;
        const char* note;
    };
    // The margin turns with the text. In the row at 90 degrees the unturned box spans -0.15 to
    // 1.35 along the text and -0.15 to 1.15 across it; the quarter turn about (10, 0) sends the
    // second range to x from 10 - 1.15 = 8.85 to 10.15 and the first to y. The literal with \x1e
    // is split because a hex escape takes in every hex digit that follows, and b is one.
    const Case cases[] = {
        {0, 0, "abc", 2, 0, {-0.3, -0.3, 3.9, 2.3}, "one line of three"},
        {0, 0, "ab\ncde", 1, 0, {-0.15, -0.15, 1.95, 2.15}, "two lines, the longer counts"},
        {0,
         0,
         "ab\r\ncde\n",
         1,
         0,
         {-0.15, -0.15, 1.95, 2.15},
         "CRLF, and a final break opens no line"},
        {0,
         0,
         "a\x1e"
         "b\xe2\x80\xa8"
         "c",
         1,
         0,
         {-0.15, -0.15, 0.75, 3.15},
         "record and line separators"},
        {0, 0, "", 1, 0, {-0.15, -0.15, 0.15, 1.15}, "empty text: one empty line"},
        {0,
         0,
         "\xc5\xbc\xc3\xb3\xc5\x82w",
         1,
         0,
         {-0.15, -0.15, 2.55, 1.15},
         "code points, not bytes"},
        {0, 0, "\\Pab", 1, 0, {-0.15, -0.15, 2.55, 1.15}, "formatting codes are characters"},
        {10, 0, "ab", 1, 90, {8.85, -0.15, 10.15, 1.35}, "rotation 90 about the insert point"},
        {0, 0, "ab", 1, 180, {-1.35, -1.15, 0.15, 0.15}, "rotation 180 lies to the lower left"},
        {5, 7, "ab", 1, 360, {4.85, 6.85, 6.35, 8.15}, "360 is axis-aligned"},
        {5, 7, "ab", 1, -720, {4.85, 6.85, 6.35, 8.15}, "-720 is axis-aligned"},
        {5, 7, "ab", 1, 1e-13, {4.85, 6.85, 6.35, 8.15}, "1e-13 is axis-aligned"},
    };
    for (const Case& c : cases) {
        expect_box(label_footprint(c.x, c.y, c.text, c.height, {c.rotation}), c.box, c.note);
    }
}

TEST_F(label_index, footprint_alignment_boundary) {
    // At most 1e-12 off a full turn the axis-aligned box is made (its ring
    // starts at the lower right corner); beyond it the four corners are
    // turned (the ring starts at the lower left one).
    const auto aligned = [](double rotation) {
        // For "ab" at height 1 the right edge lies at 1.35 and the left one at -0.15, so the x of
        // the first corner tells how the ring was made. Bounds could not tell: a turn of 2e-12
        // degrees moves the corners by less than the 1e-12 that expect_box allows.
        return label_footprint(0, 0, "ab", 1, {rotation}).exterior_ring_coords().at(0).x > 1.0;
    };
    EXPECT_TRUE(aligned(0.0));
    EXPECT_TRUE(aligned(1e-12));
    EXPECT_TRUE(aligned(-1e-12));
    EXPECT_TRUE(aligned(720.0));
    EXPECT_FALSE(aligned(2e-12));
    EXPECT_FALSE(aligned(-2e-12));
    // Only 0.0001 degrees short of a full turn, yet far beyond the limit, so the corners are
    // turned.
    EXPECT_FALSE(aligned(359.9999));
}

TEST_F(label_index, touching_footprints_collide) {
    LabelCollisionIndex index;
    // Height 10 keeps every corner exact: x from -1.5 to 13.5, y from -1.5 to 11.5.
    index.register_label(0, 0, "ab", 10);
    EXPECT_TRUE(index.has_collision(15, 0, "ab", 10));         // shares the edge x = 13.5
    // No tolerance may widen the contact: a gap of 1e-9 already counts as free.
    EXPECT_FALSE(index.has_collision(15 + 1e-9, 0, "ab", 10)); // just apart
    EXPECT_TRUE(index.has_footprint_collision(kal::geom::box(13.5, 11.5, 20, 20))); // a corner only
    EXPECT_TRUE(index.has_footprint_collision(kal::geom::box(2, 2, 3, 3)));         // inside
    EXPECT_FALSE(LabelCollisionIndex().has_collision(0, 0, "ab", 10));
}

TEST_F(label_index, owners_are_compared_by_identity) {
    LabelCollisionIndex index;
    const EntityPtr a = label("ab", 0, 0);
    const EntityPtr twin = a->clone(); // equal in every field, another object
    index.register_label(0, 0, "ab", 1, {0.0, a});
    // The asking owner's footprints are left out, so a registered label can be tested against the
    // rest without removing it first. A query without an owner leaves nothing out.
    EXPECT_FALSE(index.has_collision(0, 0, "ab", 1, {0.0, a}));
    EXPECT_TRUE(index.has_collision(0, 0, "ab", 1, {0.0, twin}));
    EXPECT_TRUE(index.has_collision(0, 0, "ab", 1));
    // If removal went by equal fields, it would also free the places of other labels that happen
    // to look alike.
    index.remove_owner(twin);
    EXPECT_EQ(index.footprints().size(), 1u);
    index.remove_owner(a);
    EXPECT_TRUE(index.footprints().empty());
    EXPECT_FALSE(index.has_collision(0, 0, "ab", 1));
}

TEST_F(label_index, register_and_remove_edge_cases) {
    LabelCollisionIndex index;
    index.register_label(0, 0, "ab", 0.0); // zero height: no area, not stored
    EXPECT_TRUE(index.footprints().empty());
    // The text has no width, but its margin gives a box of 0.3 by 1.3, so unlike the label of
    // height zero it has an area.
    index.register_label(0, 0, "", 1.0); // empty text is stored
    index.register_label(10, 0, "ab", 1.0, {0.0, nullptr});
    ASSERT_EQ(index.footprints().size(), 2u);
    expect_box(index.footprints()[0], {-0.15, -0.15, 0.15, 1.15}, "empty text");
    // Null marks a missing owner. Treated as an owner like the others, it would sweep out both
    // entries here in one call.
    index.remove_owner(nullptr); // footprints without owner stay
    EXPECT_EQ(index.footprints().size(), 2u);
    index.remove_owner(label("x", 0, 0)); // an owner without footprints
    EXPECT_EQ(index.footprints().size(), 2u);
    EXPECT_TRUE(index.has_collision(10, 0, "ab", 1));
    // The index does not refuse overlaps.
    index.register_label(10, 0, "ab", 1.0);
    EXPECT_EQ(index.footprints().size(), 3u);
}

TEST_F(label_index, seeding_takes_active_labels_only) {
    std::vector<EntityPtr> entities;
    const EntityPtr kept = label("ok", 0, 0);
    const EntityPtr mtext = label("m", 100, 0);
    mtext->entity_type = "MTEXT";
    entities.push_back(kept);
    entities.push_back(mtext);
    // All rejected labels share the place (50, 50), so one query there after the seeding shows
    // whether any slipped in. Each change spoils a single condition, which ties a failure to one
    // rule.
    const auto skipped = [&entities](auto change) {
        EntityPtr e = label("no", 50, 50);
        change(*e);
        entities.push_back(e);
    };
    skipped([](Entity& e) { e.visible = false; });
    skipped([](Entity& e) { e.gml_status = "deleted"; });
    skipped([](Entity& e) { e.gml_status = "historical"; });
    skipped([](Entity& e) { e.gml_koniec_obiekt = "2020-01-01"; });
    skipped([](Entity& e) { e.layer = "zakres"; });
    skipped([](Entity& e) { e.technical_role = "clip_extent"; });
    // The type is compared as written: lower case does not count as TEXT.
    skipped([](Entity& e) { e.entity_type = "text"; });
    skipped([](Entity& e) { e.entity_type = "INSERT"; });
    skipped([](Entity& e) { e.points.clear(); });
    skipped([](Entity& e) { e.text_content.clear(); });
    entities.push_back(nullptr);
    LabelCollisionIndex index;
    index.add_from_entities(entities);
    ASSERT_EQ(index.owners().size(), 2u);
    EXPECT_EQ(index.owners()[0], kept);
    EXPECT_EQ(index.owners()[1], mtext);
    EXPECT_FALSE(index.has_collision(50, 50, "no", 1));
    // Seeding twice stores twice; the label's own rotation counts.
    const EntityPtr turned = label("abcdef", 200, 0, 1.0, 90);
    index.add_from_entities({turned, turned});
    EXPECT_EQ(index.owners().size(), 4u);
    // Turned by 90 degrees, the six characters occupy x from 198.85 to 200.15 and y from -0.15 to
    // 3.75, which takes in this probe. The next probe at (202, 0.5) would be hit if the rotation
    // were ignored, as the unturned box reaches x = 203.75.
    EXPECT_TRUE(index.has_collision(199.5, 3.0, "a", 0.2));
    EXPECT_FALSE(index.has_collision(202.0, 0.5, "a", 0.2));
}

TEST_F(label_index, free_place_on_a_line) {
    const Geometry line = kal::geom::line_string({{0, 0}, {100, 0}});
    LabelCollisionIndex index;
    // The result holds x, y and the rotation; on an empty index the first candidate, the midpoint,
    // stands.
    const auto middle = index.find_free_on_line(line, "ab", 1);
    ASSERT_TRUE(middle.has_value());
    EXPECT_EQ(*middle, std::make_tuple(50.0, 0.0, 0.0));
    // Block 0.5 and 0.35; 0.65 is next.
    index.register_label(34, -1, "abcdefghijklmnopqrst", 2); // x from 33.7 to 58.3
    const auto next = index.find_free_on_line(line, "ab", 1);
    ASSERT_TRUE(next.has_value());
    EXPECT_NEAR(std::get<0>(*next), 65.0, 1e-9);
    // Everything blocked: the midpoint although it collides; nothing is registered.
    index.register_label(-10, -10, "x", 200);
    // The blocking label covers x from -40 to 140 and y from -40 to 220, hence the whole line.
    const std::size_t stored = index.footprints().size();
    EXPECT_EQ(index.find_free_on_line(line, "ab", 1), std::make_tuple(50.0, 0.0, 0.0));
    EXPECT_EQ(index.footprints().size(), stored);
    // Text along a line reads upright: a line drawn right to left still gives 0,
    // one drawn downwards 90.
    LabelCollisionIndex empty;
    const auto down = empty.find_free_on_line(kal::geom::line_string({{0, 10}, {0, 0}}), "ab", 1);
    ASSERT_TRUE(down.has_value());
    EXPECT_DOUBLE_EQ(std::get<2>(*down), 90.0);
    // A line without points has no midpoint to fall back on, so the answer is empty, unlike that
    // for a fully blocked line.
    EXPECT_EQ(empty.find_free_on_line(kal::geom::from_wkt("LINESTRING EMPTY"), "ab", 1),
              std::nullopt);
}

// The index built in pieces answers exactly as a scan of every stored footprint.
TEST_F(label_index, pieces_answer_as_a_full_scan) {
    // Six equal labels suffice as owners, because identity tells them apart; the null added below
    // stands for entries without owner.
    std::vector<EntityPtr> owners;
    for (int i = 0; i < 6; ++i) {
        owners.push_back(label("o", 0, 0));
    }
    owners.push_back(nullptr);
    // The fixed seed makes every run take the same steps, so a reported step number can be
    // reproduced.
    std::uint64_t state = 12345;
    const auto next = [&state](std::uint64_t bound) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The high bits are used because the low bits of such a generator repeat after short
        // cycles.
        return (state >> 33) % bound;
    };
    LabelCollisionIndex index;
    std::vector<std::pair<Bounds, EntityPtr>> model; // what a full scan sees
    long long hits = 0;
    for (int step = 0; step < 1500; ++step) {
        // Whole-number positions keep boxes of 5.4 by 2.6 from meeting exactly edge to edge, so
        // rounding cannot make the index and the model disagree.
        const double x = static_cast<double>(next(120));
        const double y = static_cast<double>(next(120));
        const EntityPtr& owner = owners[next(owners.size())];
        const std::uint64_t action = next(10);
        if (action < 5) {
            index.register_label(x, y, "abcd", 2.0, {0.0, owner});
            model.push_back({label_footprint(x, y, "abcd", 2.0).bounds(), owner});
        } else if (action < 6) {
            index.remove_owner(owner);
            // Removing null changes nothing in the index, so the model must skip it as well.
            if (owner) {
                std::erase_if(model, [&owner](const auto& entry) { return entry.second == owner; });
            }
        } else {
            const Geometry probe = label_footprint(x, y, "abcd", 2.0);
            const Bounds box = probe.bounds();
            bool expected = false;
            for (const auto& [stored, stored_owner] : model) {
                // The comparisons include equality because touching counts as a collision. A null
                // owner excludes no entry.
                if ((!owner || stored_owner != owner) && stored.minx <= box.maxx &&
                    box.minx <= stored.maxx && stored.miny <= box.maxy && box.miny <= stored.maxy) {
                    expected = true;
                }
            }
            const bool answer = index.has_collision(x, y, "abcd", 2.0, {0.0, owner});
            hits += answer ? 1 : 0;
            ASSERT_EQ(answer, expected) << "step " << step;
        }
        // Sizes are compared after every step, so a removal that drops too much or too little
        // shows up at once and not at some later query.
        ASSERT_EQ(index.footprints().size(), model.size()) << "step " << step;
        ASSERT_EQ(index.owners().size(), model.size()) << "step " << step;
    }
    // The stored lists keep insertion order.
    for (std::size_t i = 0; i < model.size(); ++i) {
        EXPECT_EQ(index.footprints()[i].bounds(), model[i].first) << i;
        EXPECT_EQ(index.owners()[i], model[i].second) << i;
    }
    // Guards against a run in which nearly all queries miss and the comparison proves little.
    EXPECT_GT(hits, 50);
}

} // namespace
} // namespace kal::sketchboard::window_cutter
