/*
 * Stores phases and clip contexts on a fresh entity and reads them back through the getters,
 * including the defaults before anything is stored.
 */
#include <gtest/gtest.h>

#include "host/dash_offsets/dash_offsets.hpp"

namespace dash = kal::host::dash_offsets;

TEST(dash_offsets, the_getters_return_what_a_setter_stored) {
    kal::host::sheet_items::DxfEntity line;
    EXPECT_FALSE(dash::get_linetype_phase(line).has_value());
    EXPECT_FALSE(dash::get_linetype_source_length(line).has_value());
    EXPECT_FALSE(dash::is_linetype_source_closed(line));

    dash::set_linetype_clip_context(line, {2.5, 40.0, 10.0, true, 0.001});
    EXPECT_EQ(dash::get_linetype_phase(line), 2.5);
    EXPECT_EQ(dash::get_linetype_source_length(line), 40.0);
    EXPECT_TRUE(dash::is_linetype_source_closed(line));

    // Changing the phase must leave the other fields in place, so the length of 40.0 set earlier
    // is still found.
    dash::set_linetype_phase(line, 0.75);
    EXPECT_EQ(dash::get_linetype_phase(line), 0.75);
    EXPECT_EQ(dash::get_linetype_source_length(line), 40.0);
}

TEST(dash_offsets, a_source_length_up_to_the_minimum_counts_as_missing) {
    kal::host::sheet_items::DxfEntity line;
    for (const auto& [length, kept] :
         {std::pair{1e-06, false}, {1.0000001e-06, true}, {0.0, false}}) {
        dash::set_linetype_clip_context(line, {0.0, length, std::nullopt, false, std::nullopt});
        EXPECT_EQ(dash::get_linetype_source_length(line).has_value(), kept) << length;
    }
}
