#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "host/caption_metrics/caption_metrics.hpp"

namespace cm = kal::host::caption_metrics;

TEST(caption_metrics, ink_bounds_grow_with_the_code_points) {
    const auto bounds = cm::shape_text("12.35")["inkBounds"];
    ASSERT_EQ(bounds.size(), 4U);
    EXPECT_DOUBLE_EQ(bounds.at(0).as_float(), 0.0);
    EXPECT_DOUBLE_EQ(bounds.at(2).as_float(), 5 * cm::ADVANCE);
    // The literal is four UTF-8 bytes but two code points, so a width counted in bytes would give
    // 4 * ADVANCE and fail here.
    EXPECT_DOUBLE_EQ(cm::shape_text("\xc5\x82\xc3\xb3")["inkBounds"].at(2).as_float(),
                     2 * cm::ADVANCE);
}

TEST(caption_metrics, reference_bar_lies_under_the_text) {
    kal::host::sheet_items::DxfEntity text;
    text.points = {{10.0, 20.0}};
    text.text_content = "ab";
    text.text_height = 2.0;
    const auto bar = cm::text_reference_bar(text, 0.5);
    ASSERT_EQ(bar.size(), 2U);
    // Two characters at height 2.0, halved because the bar is centred on the text's point: it runs
    // from 10 - half to 10 + half.
    const double half = 2 * cm::ADVANCE * 2.0 / 2;
    EXPECT_DOUBLE_EQ(bar.at(0).at(0).as_float(), 10.0 - half);
    EXPECT_DOUBLE_EQ(bar.at(1).at(0).as_float(), 10.0 + half);
    EXPECT_DOUBLE_EQ(bar.at(0).at(1).as_float(), 20.0 - 1.5);
    // Without a point there is nothing to centre the bar on, which must be an error and not an
    // empty bar.
    text.points.clear();
    EXPECT_THROW(cm::text_reference_bar(text, 0.5), kal::ValueError);
}

TEST(caption_metrics, failing_variants) {
    kal::host::sheet_items::DxfEntity text;
    text.points = {{0.0, 0.0}};
    EXPECT_THROW(cm::register_failing(cm::Failure::Import)->shape_text("a"), kal::ImportError);
    EXPECT_THROW(cm::register_failing(cm::Failure::Os)->text_reference_bar(text, 0.1),
                 kal::OsError);
    EXPECT_THROW(cm::register_failing(cm::Failure::Value)->shape_text("a"), kal::ValueError);
    EXPECT_THROW(cm::register_failing(cm::Failure::Type)->shape_text("a"), kal::TypeError);
    EXPECT_EQ(cm::register_failing(cm::Failure::ThreePoints)->text_reference_bar(text, 0.1).size(),
              3U);
    // This comes last because it removes the name that the earlier calls registered.
    cm::register_unavailable();
    EXPECT_FALSE(kal::plugin::Registry::instance().has(cm::MODULE_NAME));
}
