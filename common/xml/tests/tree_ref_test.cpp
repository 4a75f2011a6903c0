#include <optional>

#include <gtest/gtest.h>

#include "common/xml/tree_ref.hpp"
#include "common/xml/xml.hpp"

namespace kal::xml {
namespace {

TEST(tree_ref, gives_the_tree_back_only_while_a_handle_lives) {
    WeakTree weak;
    EXPECT_FALSE(weak.lock());
    {
        std::optional<Element> root = parse("<a><b/></a>", ParserConfig{}).root();
        weak = WeakTree(root->element_children().at(0));
        const auto again = weak.lock();
        ASSERT_TRUE(again);
        EXPECT_EQ(again->root(), *root);
        root.reset();
        // The Document given back kept the tree alive on its own.
        EXPECT_EQ(again->root().local_name(), "a");
    }
    EXPECT_FALSE(weak.lock());
}

} // namespace
} // namespace kal::xml
