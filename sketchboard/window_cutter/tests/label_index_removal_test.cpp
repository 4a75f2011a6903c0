// Removal by owner in the label collision index: entries are marked dead and
// the lists compacted later, which no answer and no reading of the lists may show.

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
        EXPECT_EQ(index.has_collision(10.0 * i, 0, "a", 1.0), !removed[static_cast<std::size_t>(i)]) << i;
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

} // namespace
} // namespace kal::sketchboard::window_cutter
