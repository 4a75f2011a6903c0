/*
 * Checks the question put to the user when a parcel's register area and geometric area differ.
 * Headless message boxes are registered as a plugin module, a test queues the closings it wants,
 * and the function under test finds the boxes in the registry and answers "geometria" or
 * "rejestr". The boxes shown are recorded in the same object, so both their wording and the number
 * of times the user was asked can be checked.
 */
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "common/core/plugin.hpp"
#include "common/value/value.hpp"
#include "dossier_core/change_lists/change_lists.hpp"
#include "host/review_windows/review_windows.hpp"

namespace {

namespace d = kal::dossier_core::detail;
namespace windows = kal::host::review_windows;
using kal::Value;

class area_question : public ::testing::Test {
protected:
    void SetUp() override {
        m_boxes = std::make_shared<windows::HeadlessReviewWindows>();
        windows::provide(m_boxes);
    }
    // The registry outlives the fixture, so the boxes are taken out here and cannot answer a later
    // test's question.
    void TearDown() override {
        kal::plugin::Registry::instance().remove(windows::MESSAGE_BOXES_MODULE);
    }

    // Queues one closing. Closings are used up in order, one for each box shown, so a call that
    // shows no box leaves its closing for the next box.
    void script(const std::string& press, bool tick = false) {
        m_boxes->question_answers.push_back(windows::ScriptedQuestion{press, tick});
    }

    // Shared with the registry, which lets a test unregister the boxes and later provide the same
    // object again.
    std::shared_ptr<windows::HeadlessReviewWindows> m_boxes;
};

// The difference is geometry minus register: (0.1250 - 0.1234) * 10000 = +16.0 m² and (0.1180 -
// 0.1234) * 10000 = -54.0 m².
TEST_F(area_question, box_shows_the_parcel_both_areas_and_the_signed_difference) {
    auto ask = d::wzde_pytanie_o_powierzchnie();
    ask("12/3", 0.1234, 0.125);
    ask("12/4", 0.1234, 0.118);
    ASSERT_EQ(m_boxes->questions.size(), 2u);
    const windows::QuestionBox& box = m_boxes->questions[0].box;
    EXPECT_EQ(box.icon, "Question");
    EXPECT_EQ(box.window_title, "Powierzchnia stanu nowego");
    EXPECT_EQ(box.text, "Działka 12/3: powierzchnia rejestrowa nie zgadza się z geometrią.");
    EXPECT_EQ(box.informative_text,
              "Powierzchnia rejestrowa:\t0.1234 ha\nPowierzchnia z geometrii:\t0.1250 "
              "ha\nRóżnica:\t\t+16.0 m²\n\n"
              "Zostawić powierzchnię rejestrową, czy przeliczyć ją z geometrii?\n"
              "Klasoużytki zostaną wyrównane do wybranej wartości.");
    ASSERT_EQ(box.buttons.size(), 2u);
    EXPECT_EQ(box.buttons[0].text, "Zostaw rejestrową");
    EXPECT_EQ(box.buttons[0].role, windows::ButtonRole::RejectRole);
    EXPECT_EQ(box.buttons[1].text, "Przelicz z geometrii");
    EXPECT_EQ(box.buttons[1].role, windows::ButtonRole::AcceptRole);
    // Index of the geometry button, which is why Enter answers "geometria" in the tests below.
    EXPECT_EQ(box.default_button, 1u);
    EXPECT_EQ(box.check_box_text, "Zastosuj tę odpowiedź do wszystkich działek");
    EXPECT_FALSE(box.check_box_checked);
    EXPECT_NE(m_boxes->questions[1].box.informative_text.find("0.1180 ha\nRóżnica:\t\t-54.0 m²"),
              std::string::npos);
}

TEST_F(area_question, each_way_of_closing_gives_its_answer) {
    struct Case {
        const char* press;
        const char* answer;
    };
    // Escape has to give the same answer as the reject button, so that dismissing the box keeps
    // the register area.
    const Case cases[] = {{"enter", "geometria"},
                          {"accept", "geometria"},
                          {"reject", "rejestr"},
                          {"escape", "rejestr"}};
    auto ask = d::wzde_pytanie_o_powierzchnie();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.press);
        script(c.press);
        EXPECT_EQ(ask("1", 0.1, 0.2), Value(c.answer));
    }
    // Without the check box every call showed a box.
    EXPECT_EQ(m_boxes->questions.size(), 4u);
}

TEST_F(area_question, boxes_the_script_does_not_reach_close_as_the_host_says) {
    auto ask = d::wzde_pytanie_o_powierzchnie();
    // By Enter, the default button, unless the host sets another closing.
    EXPECT_EQ(ask("1", 0.1, 0.2), Value("geometria"));
    m_boxes->unscripted_question.press = "reject";
    // A queued closing goes before the unscripted one: parcel 2 takes this accept, parcels 3 and 4
    // fall back to reject.
    script("accept");
    EXPECT_EQ(ask("2", 0.1, 0.2), Value("geometria"));
    EXPECT_EQ(ask("3", 0.1, 0.2), Value("rejestr"));
    EXPECT_EQ(ask("4", 0.1, 0.2), Value("rejestr"));
    ASSERT_EQ(m_boxes->questions.size(), 4u);
    EXPECT_EQ(m_boxes->questions[3].result.clicked, std::optional<std::size_t>(0));
}

TEST_F(area_question, ticked_answer_is_remembered_by_that_function_only) {
    for (const char* press : {"escape", "accept"}) {
        SCOPED_TRACE(press);
        // Both passes share one record of boxes; it is emptied so that the counts below start from
        // zero.
        m_boxes->questions.clear();
        auto ask = d::wzde_pytanie_o_powierzchnie();
        script(press, true);
        const Value first = ask("1", 0.1, 0.2);
        // Later calls answer at once, whatever they are asked, without a box.
        script("reject");
        // The queued reject stays unused here. In the accept pass a second box would return
        // "rejestr" and differ from the remembered "geometria".
        EXPECT_EQ(ask("2", 0.5, 0.1), first);
        EXPECT_EQ(ask("3", 0.0, 7.0), first);
        EXPECT_EQ(m_boxes->questions.size(), 1u);
        // A new function asks again.
        auto again = d::wzde_pytanie_o_powierzchnie();
        // Uses up the queued reject, so nothing is carried into the next pass.
        EXPECT_EQ(again("1", 0.1, 0.2), Value("rejestr"));
        EXPECT_EQ(m_boxes->questions.size(), 2u);
    }
}

TEST_F(area_question, without_message_boxes_the_register_area_stays_and_nothing_is_remembered) {
    kal::plugin::Registry::instance().remove(windows::MESSAGE_BOXES_MODULE);
    auto ask = d::wzde_pytanie_o_powierzchnie();
    EXPECT_EQ(ask("1", 0.1, 0.2), Value("rejestr"));
    EXPECT_EQ(ask("2", 0.2, 0.1), Value("rejestr"));
    // The boxes come back: the same function asks, since it remembered nothing.
    windows::provide(m_boxes);
    script("enter");
    // Differs from the "rejestr" given without boxes, so this answer can only come from the box.
    EXPECT_EQ(ask("3", 0.1, 0.2), Value("geometria"));
    EXPECT_EQ(m_boxes->questions.size(), 1u);
}

} // namespace
