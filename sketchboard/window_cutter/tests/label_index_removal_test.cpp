// Removal by owner in the label collision index: entries are marked dead and
// the lists compacted later, which no answer and no reading of the lists may show.

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/records.hpp"
#include "sketchboard/window_cutter/tests/fixture.hpp"

namespace kal::sketchboard::window_cutter {
namespace {

class label_index_removal : public testing::ModuleTest {};

TEST_F(label_index_removal, removals_keep_answers_and_lists_in_order) {
    LabelCollisionIndex index;
    std::vector<EntityPtr> owners;
    for (int i = 0; i < 200; ++i) {
        owners.push_back(kal::host::sheet_items::make_entity());
        // Each owner has two footprints, registered far apart in the lists.
        index.register_label(10.0 * i, 0, "a", 1.0, {0.0, owners.back()});
    }
    for (int i = 0; i < 200; ++i) {
        index.register_label(10.0 * i, 100, "a", 1.0, {0.0, owners[static_cast<std::size_t>(i)]});
    }
    index.register_label(5, 50, "a", 1.0);
    // Interleave tests with removals, so that trees are built over dead entries.
    std::vector<bool> removed(200, false);
    for (int i = 0; i < 200; i += 3) {
        EXPECT_TRUE(index.has_collision(10.0 * i, 100, "a", 1.0));
        index.remove_owner(owners[static_cast<std::size_t>(i)]);
        removed[static_cast<std::size_t>(i)] = true;
        EXPECT_FALSE(index.has_collision(10.0 * i, 100, "a", 1.0));
        EXPECT_FALSE(index.has_collision(10.0 * i, 0, "a", 1.0));
        index.remove_owner(owners[static_cast<std::size_t>(i)]);
    }
    index.remove_owner(nullptr);
    EXPECT_TRUE(index.has_collision(5, 50, "a", 1.0));
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(index.has_collision(10.0 * i, 0, "a", 1.0), !removed[static_cast<std::size_t>(i)])
            << i;
    }
    // The lists hold the kept entries, in registration order.
    std::vector<EntityPtr> expected;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 200; ++i) {
            if (!removed[static_cast<std::size_t>(i)]) {
                expected.push_back(owners[static_cast<std::size_t>(i)]);
            }
        }
    }
    expected.push_back(nullptr);
    EXPECT_EQ(index.owners(), expected);
    ASSERT_EQ(index.footprints().size(), expected.size());
    EXPECT_DOUBLE_EQ(index.footprints()[0].bounds().minx, 10.0 - 0.15);
    EXPECT_DOUBLE_EQ(index.footprints()[1].bounds().minx, 20.0 - 0.15);
    // Registering after a removal, then removing most owners: still exact.
    index.register_label(0, 0, "a", 1.0, {0.0, owners[0]});
    EXPECT_TRUE(index.has_collision(0, 0, "a", 1.0));
    for (int i = 0; i < 200; ++i) {
        index.remove_owner(owners[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(index.owners(), std::vector<EntityPtr>{nullptr});
    EXPECT_FALSE(index.has_collision(0, 0, "a", 1.0));
}

TEST_F(label_index_removal, rectangle_test_agrees_with_the_geometry_library) {
    std::mt19937 random(3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int hits = 0;
    for (int round = 0; round < 400; ++round) {
        LabelCollisionIndex index;
        const double r = round % 4 == 0 ? 0.0 : 360.0 * unit(random);
        index.register_label(1000.0, 2000.0, "abc", 1.0, {r});
        const auto stored = label_footprint(1000.0, 2000.0, "abc", 1.0, {r});
        // Probes around it, some placed exactly edge to edge.
        const double x = 1000.0 + 6.0 * unit(random) - 3.0;
        const double y = 2000.0 + 4.0 * unit(random) - 2.0;
        const double pr = round % 3 == 0 ? r : 360.0 * unit(random);
        const auto probe = round % 5 == 0 ? label_footprint(1000.0 + 1.8 + 0.3, 2000.0, "a", 1.0)
                                          : label_footprint(x, y, "ab", 0.7, {pr});
        const bool expected = stored.intersects(probe);
        EXPECT_EQ(index.has_footprint_collision(probe), expected) << round;
        hits += expected ? 1 : 0;
    }
    EXPECT_GT(hits, 50);
    EXPECT_LT(hits, 350);
}

} // namespace
} // namespace kal::sketchboard::window_cutter
