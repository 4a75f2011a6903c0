/*
 * Checks how the headless review windows turn a scripted key press into the index of a clicked
 * button, and what they record of each box. A test queues answers in warning_answers, calls
 * warning() and compares the optional index it returns, which is empty when no button was clicked.
 * The answers are used up in the order they were queued.
 */
#include <cstddef>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "host/review_windows/review_windows.hpp"

namespace {

namespace windows = kal::host::review_windows;

// Index 0 is both the default and the escape button, so only the accept role can lead to index 1.
windows::WarningBox box_with_two_buttons() {
    windows::WarningBox box;
    box.window_title = "Tytul";
    box.text = "Tekst";
    box.buttons = {windows::BoxButton{"Przerwij", windows::ButtonRole::RejectRole},
                   windows::BoxButton{"Dalej", windows::ButtonRole::AcceptRole}};
    box.default_button = 0;
    box.escape_button = 0;
    return box;
}

struct Closing {
    const char* press;
    std::optional<std::size_t> clicked;
};

TEST(review_windows_warning, scripted_closings_pick_the_button_of_their_kind) {
    // "klik" is none of the known kinds of closing, so it is expected to click nothing.
    const Closing closings[] = {
        {"enter", 0}, {"escape", 0}, {"accept", 1}, {"reject", 0}, {"klik", std::nullopt},
    };
    windows::HeadlessReviewWindows boxes;
    for (const Closing& closing : closings) {
        boxes.warning_answers.push_back(windows::ScriptedQuestion{closing.press, false});
    }
    for (const Closing& closing : closings) {
        SCOPED_TRACE(closing.press);
        EXPECT_EQ(boxes.warning(box_with_two_buttons()), closing.clicked);
    }
    ASSERT_EQ(boxes.warnings.size(), 5u);
    EXPECT_EQ(boxes.warnings[2].box.window_title, "Tytul");
    EXPECT_EQ(boxes.warnings[2].clicked, std::optional<std::size_t>(1));
    // Without a script the box is closed by Enter.
    EXPECT_EQ(boxes.warning(box_with_two_buttons()), std::optional<std::size_t>(0));
}

TEST(review_windows_warning, a_box_without_default_or_escape_closes_without_a_button) {
    windows::HeadlessReviewWindows boxes;
    windows::WarningBox box = box_with_two_buttons();
    box.default_button.reset();
    box.escape_button.reset();
    boxes.warning_answers.push_back(windows::ScriptedQuestion{"escape", false});
    EXPECT_EQ(boxes.warning(box), std::nullopt);
    // The single scripted answer went to the call before; this one takes the unscripted Enter
    // path, which finds no default button.
    EXPECT_EQ(boxes.warning(box), std::nullopt);
    // An index beyond the buttons is no button.
    box.default_button = 5;
    EXPECT_EQ(boxes.warning(box), std::nullopt);
}

TEST(review_windows_warning, application_flag_is_reported) {
    windows::HeadlessReviewWindows boxes;
    EXPECT_TRUE(boxes.has_application());
    boxes.application = false;
    EXPECT_FALSE(boxes.has_application());
}

} // namespace
