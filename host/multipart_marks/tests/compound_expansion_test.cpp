/*
 * Checks which entities expand into parts and that the parts are new objects.
 */
#include <gtest/gtest.h>

#include "host/multipart_marks/multipart_marks.hpp"

namespace mm = kal::host::multipart_marks;
using kal::Value;

TEST(compound_expansion, a_compound_symbol_gives_copies_of_its_parts) {
    // Has a child but no metadata, so nothing is expanded.
    kal::host::sheet_items::DxfEntity plain;
    plain.children.push_back(kal::host::sheet_items::make_entity());
    EXPECT_TRUE(mm::expand_compound_symbol(plain).empty());

    kal::host::sheet_items::DxfEntity symbol;
    // A non-empty map under this key is enough to make the entity a compound symbol.
    symbol.gml_attributes.set(mm::COMPOUND_SYMBOL_META_KEY,
                              Value::map({{"geometry", Value("point")}}));
    auto part = kal::host::sheet_items::make_entity();
    part->entity_type = "CIRCLE";
    symbol.children.push_back(part);
    const auto parts = mm::expand_compound_symbol(symbol);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0]->entity_type, "CIRCLE");
    // Compares the pointers: equal ones would let a change to a part alter the symbol itself.
    EXPECT_NE(parts[0], part);
}
