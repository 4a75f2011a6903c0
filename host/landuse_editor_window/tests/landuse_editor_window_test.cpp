/*
 * Runs the headless editor through its script and past the end of it, then checks the unavailable
 * mode and the rejection of malformed scripts. Answers are parsed from JSON, so the reader of
 * scripts and the editor are tested together.
 */
#include <memory>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "host/landuse_editor_window/landuse_editor_window.hpp"

namespace {

namespace lew = kal::host::landuse_editor_window;
using kal::Value;

TEST(landuse_editor_window, scripted_answers_then_accepts_rows_as_shown) {
    lew::HeadlessEditor editor;
    // The first answer sets only rows and is accepted by default; the second only rejects. The
    // third dialog below finds the queue empty.
    editor.answers = lew::answers_from_value(
        kal::json::parse(R"([{"klasouzytki_nowe": [{"ofu": "B"}]}, {"akceptuj": false}])"));
    const Value old_rows = kal::json::parse(R"([{"ofu": "R"}])");
    const Value new_rows = kal::json::parse(R"([{"ofu": "Ps"}])");

    auto edited = editor.make("101", old_rows, new_rows, Value());
    EXPECT_EQ(edited->exec(), lew::ACCEPTED);
    EXPECT_EQ(edited->get_klasouzytki_nowe(), kal::json::parse(R"([{"ofu": "B"}])"));
    auto cancelled = editor.make("102", old_rows, new_rows, Value());
    EXPECT_EQ(cancelled->exec(), lew::REJECTED);
    // New rows are absent here, and the dialog must still give back an empty list.
    auto unscripted = editor.make("103", old_rows, Value(), Value());
    EXPECT_EQ(unscripted->exec(), lew::ACCEPTED);
    EXPECT_EQ(unscripted->get_klasouzytki_nowe(), Value::list());
    // The rejected dialog counts too, since recording happens on building.
    ASSERT_EQ(editor.shown.size(), 3u);
    EXPECT_EQ(editor.shown[0].tytul, "101");
    EXPECT_EQ(editor.shown[0].ku_dotychczasowe, old_rows);
    EXPECT_EQ(editor.shown[2].tytul, "103");
}

TEST(landuse_editor_window, unavailable_mode_and_malformed_answers) {
    lew::HeadlessEditor editor;
    editor.unavailable = true;
    EXPECT_THROW(editor.make("1", Value::list(), Value::list(), Value()), kal::ImportError);
    EXPECT_TRUE(editor.shown.empty());
    // Each text breaks a different check: the whole is not a list, an item is not a map, the
    // acceptance is not a boolean, the rows are not a list.
    for (const char* text : {R"({"akceptuj": true})", R"([1])", R"([{"akceptuj": "tak"}])",
                             R"([{"klasouzytki_nowe": {"ofu": "B"}}])"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(lew::answers_from_value(kal::json::parse(text)), kal::ValueError);
    }
    EXPECT_TRUE(lew::answers_from_value(Value()).empty());
}

} // namespace
