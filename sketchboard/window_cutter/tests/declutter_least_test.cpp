/*
 * Checks when two surface label texts count as equal: whitespace is trimmed and its runs collapse,
 * the part before the dot is ignored for EGDE but not for EGBU, and blank texts do not match.
 */
#include <string>

#include <gtest/gtest.h>

#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/tests/fixture.hpp"

namespace kal::sketchboard::window_cutter {
namespace {

class declutter_least : public kal::sketchboard::window_cutter::testing::ModuleTest {};

TEST_F(declutter_least, label_texts_match) {
    EXPECT_TRUE(surface_label_texts_match("EGDE", " 0001.12/3 ", "12/3"));
    EXPECT_TRUE(surface_label_texts_match("EGBU", "m  3\n", "m 3"));
    EXPECT_FALSE(surface_label_texts_match("EGBU", "0001.12/3", "12/3"));
    EXPECT_FALSE(surface_label_texts_match("EGBU", " ", " "));
}

} // namespace
} // namespace kal::sketchboard::window_cutter
