/*
 * Guards the code tables against accidental edits by checking their sizes, a few memberships and
 * the colours returned for single letters.
 */
#include <gtest/gtest.h>

#include "sketchboard/window_cutter/tables.hpp"
#include "sketchboard/window_cutter/tests/fixture.hpp"

namespace kal::sketchboard::window_cutter {
namespace {

class tables : public kal::sketchboard::window_cutter::testing::ModuleTest {};

TEST_F(tables, sizes_and_shared_members) {
    // Exact sizes make an added or lost entry fail here, so a deliberate change to a table must
    // update its number too.
    EXPECT_EQ(LINE_CODES().size(), 30u);
    EXPECT_EQ(STATIC_LABELS_MAP().size(), 19u);
    EXPECT_EQ(GESUT_ACI_COLORS().size(), 9u);
    // A code may belong to several tables at once.
    EXPECT_TRUE(BAND_CODES().count("SUKL") && LINE_CODES().count("SUKL"));
    EXPECT_TRUE(LINE_CODES().count("OTOO") && NO_LABEL_CODES().count("OTOO"));
    EXPECT_TRUE(SURFACE_LABEL_CODES().count("OTBU"));
    EXPECT_FALSE(EGIB_SURFACE_CODES().count("OTBU"));
    // Lookup is case-sensitive, so callers need the code in capitals.
    EXPECT_FALSE(LINE_CODES().count("sukl"));
    EXPECT_TRUE(POINT_CODES().count("OTBR") && STATIC_LABELS_MAP().count("OTBR"));
    EXPECT_EQ(STATIC_LABELS_MAP().at("OTBR"), "rmp");
    EXPECT_EQ(STATIC_LABELS_MAP().at("OTKA"), "rmp");
    // The blank after the hyphen is part of the key.
    EXPECT_TRUE(TECHNICAL_EXTENT_LAYERS().count("zakres- zakres"));
}

TEST_F(tables, utility_colours_default_to_seven) {
    EXPECT_EQ(gesut_aci_color('i'), 8);
    EXPECT_EQ(gesut_aci_color('k'), 34);
    EXPECT_EQ(gesut_aci_color('s'), 7);
    EXPECT_EQ(gesut_aci_color('x'), 7);
    EXPECT_EQ(gesut_aci_color('q'), 7);
}

} // namespace
} // namespace kal::sketchboard::window_cutter
