/*
 * Checks the console lines, the log handler, the plugin registry, the progress wrappers and the
 * error classes from the caller's side. The console tests write lines and then compare the text
 * held by a ConsoleCapture, or the text caught from the real stdout and stderr. The stream, the
 * quiet switch and the log handler are shared state that outlives one test, so a test that changes
 * one of them puts it back before it ends. Captures and mutes are scope objects, and their nesting
 * decides which of them receives a line.
 */
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/console_quiet.hpp"
#include "common/core/errors.hpp"
#include "common/core/log.hpp"
#include "common/core/plugin.hpp"
#include "common/core/progress.hpp"

namespace kal::console {
namespace {

TEST(console, capture_collects_lines_and_innermost_scope_wins) {
    ConsoleCapture outer;
    line("[EXPORT GML] a");
    {
        // The mute is nested in outer and takes the line first, so outer never sees "dropped". The
        // capture opened inside the mute is nearer still and does collect its line.
        ConsoleMute mute;
        line("dropped");
        {
            ConsoleCapture inner;
            line("[ZAPIS] b");
            EXPECT_EQ(inner.text(), "[ZAPIS] b\n");
        }
        line("dropped too");
    }
    line("c");
    EXPECT_EQ(outer.text(), "[EXPORT GML] a\nc\n");
}

TEST(console, the_lines_go_where_the_host_sends_them_and_captures_still_win) {
    // The end of the test puts standard_output back by name, not from a saved value, so it first
    // insists on that starting point and stops before changing anything.
    ASSERT_EQ(current_stream(), Stream::standard_output);
    set_stream(Stream::standard_error);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    line("[ROR IZU] na stderr");
    {
        ConsoleCapture capture;
        line("[ZAPIS] w buforze");
        EXPECT_EQ(capture.text(), "[ZAPIS] w buforze\n");
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    set_stream(Stream::standard_output);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "[ROR IZU] na stderr\n");
    // The second half proves that set_stream works in both directions: the same kind of line now
    // reaches stdout.
    testing::internal::CaptureStdout();
    line("[ROR IZU] na stdout");
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[ROR IZU] na stdout\n");
}

TEST(console, quiet_drops_the_lines_and_the_records_below_a_warning_but_not_err_line_or_a_capture) {
    set_stream(Stream::standard_error);
    set_quiet(true);
    testing::internal::CaptureStderr();
    line("[WYKAZ v5] dropped");
    {
        ConsoleCapture capture;
        line("[ZAPIS] w buforze");
        EXPECT_EQ(capture.text(), "[ZAPIS] w buforze\n");
    }
    // err_line and log records take other paths than line(): the first ignores quiet mode, the
    // second is filtered by level, so info goes and warning stays.
    err_line("Ostrzeżenie: zostaje");
    log::logger("x").info("dropped");
    log::logger("x").warning("zostaje");
    std::fflush(stderr);
    const std::string err = testing::internal::GetCapturedStderr();
    set_quiet(false);
    set_stream(Stream::standard_output);
    // The log record arrives as level, logger name and text joined by colons, while the err_line
    // text has no prefix.
    EXPECT_EQ(err, "Ostrzeżenie: zostaje\nWARNING:x:zostaje\n");
    EXPECT_FALSE(quiet());
}

TEST(console, quiet_drops_progress_only_whatever_the_words_of_a_line_of_a_kind) {
    set_stream(Stream::standard_error);
    set_quiet(true);
    testing::internal::CaptureStderr();
    warning("[WZDE] użyto konturów stanu bazowego");
    note("[WZDE] zapisano");
    // The text contains a word of warning, yet the line is dropped: the filter looks at the kind
    // given by the call, not at the wording.
    progress("[WZDE] UWAGA: postęp 50%");
    line(Kind::warning, "[WZDE] ostatnia");
    std::fflush(stderr);
    const std::string quiet_err = testing::internal::GetCapturedStderr();
    set_quiet(false);
    testing::internal::CaptureStderr();
    progress("[WZDE] postęp 60%");
    std::fflush(stderr);
    const std::string loud_err = testing::internal::GetCapturedStderr();
    set_stream(Stream::standard_output);
    EXPECT_EQ(quiet_err,
              "[WZDE] użyto konturów stanu bazowego\n[WZDE] zapisano\n[WZDE] ostatnia\n");
    EXPECT_EQ(loud_err, "[WZDE] postęp 60%\n");
}

TEST(console, a_released_capture_hands_its_lines_on_to_the_outer_sink) {
    ConsoleCapture outer;
    {
        ConsoleCapture inner;
        line("[A] pierwszy");
        line("[A] drugi");
        // After release the inner capture keeps its own two lines readable but no longer receives
        // new ones. Its lines also reach outer, ahead of the one written afterwards, so the order
        // of writing is kept.
        inner.release();
        line("[A] po zwolnieniu");
        EXPECT_EQ(inner.text(), "[A] pierwszy\n[A] drugi\n");
    }
    line("[A] po zakresie");
    EXPECT_EQ(outer.text(), "[A] pierwszy\n[A] drugi\n[A] po zwolnieniu\n[A] po zakresie\n");
}

TEST(console, replay_writes_each_line_with_its_kind_a_last_one_without_its_newline_too) {
    ConsoleCapture capture;
    // The text splits into four lines, "a", an empty one, "b" and "c", which pair with the four
    // kinds by position. The blank line therefore uses up Kind::note.
    replay(CapturedLines{"a\n\nb\nc", {Kind::warning, Kind::note, Kind::progress, Kind::warning}});
    // Empty input writes nothing, not even a blank line; otherwise the text and the kinds below
    // would be one entry longer.
    replay(CapturedLines{});
    EXPECT_EQ(capture.text(), "a\n\nb\nc\n");
    EXPECT_EQ(capture.lines().kinds,
              (std::vector<Kind>{Kind::warning, Kind::note, Kind::progress, Kind::warning}));
    // A line of no stated kind is progress.
    ConsoleCapture inner;
    line("x");
    EXPECT_EQ(inner.lines().kinds, std::vector<Kind>{Kind::progress});
}

TEST(console, mute_is_undone_when_an_exception_leaves_the_scope) {
    ConsoleCapture capture;
    auto muted_throw = [] {
        ConsoleMute mute;
        throw ValueError("x");
    };
    EXPECT_THROW(muted_throw(), ValueError);
    line("visible");
    EXPECT_EQ(capture.text(), "visible\n");
}

TEST(log, handler_receives_name_level_and_text) {
    std::string seen;
    auto previous = log::set_handler(
        [&](const std::string& name, log::Level level, const std::string& message) {
            seen = name + "|" + log::level_name(level) + "|" + message;
        });
    log::logger("sketchboard.grid_shift_tuning").warning("brak siatki");
    // The handler holds a reference to the local variable seen, so it has to be replaced before
    // this test returns.
    log::set_handler(previous);
    EXPECT_EQ(seen, "sketchboard.grid_shift_tuning|WARNING|brak siatki");
}

TEST(plugin, missing_module_raises_import_error_and_present_one_is_found) {
    struct Api {
        int value = 7;
    };
    auto& registry = plugin::Registry::instance();
    // The registry is reached through a shared instance, so the name is cleared first in case an
    // entry already exists.
    registry.remove("test.module");
    EXPECT_EQ(registry.find<Api>("test.module"), nullptr);
    try {
        registry.require<Api>("test.module");
        FAIL() << "no error";
    } catch (const ImportError& error) {
        EXPECT_STREQ(error.what(), "No module named 'test.module'");
    }
    registry.provide("test.module", std::make_shared<Api>());
    EXPECT_EQ(registry.require<Api>("test.module")->value, 7);
    // Another interface type under the same name does not match.
    EXPECT_EQ(registry.find<int>("test.module"), nullptr);
    registry.remove("test.module");
}

TEST(progress, swallowing_progress_drops_failures_and_cancel_poll_treats_them_as_no) {
    progress::SwallowingProgress<progress::ExportProgressFn> report(
        [](int, const std::string&, const std::string&) { throw RuntimeError("ui"); });
    EXPECT_NO_THROW(report(5, "Eksport GML", ""));

    progress::PropagatingProgress<progress::ClipProgressFn> clip(
        [](const std::string&, int) { throw RuntimeError("ui"); });
    EXPECT_THROW(clip("x", 1), RuntimeError);

    EXPECT_FALSE(progress::CancelPoll([]() -> bool { throw ValueError("x"); }).requested());
    EXPECT_TRUE(progress::CancelPoll([] { return true; }).requested());
    EXPECT_FALSE(progress::CancelPoll(nullptr).requested());
}

TEST(errors, kinds_follow_the_tree_and_keep_their_data) {
    // 70000 does not fit in 16 bits, so this also pins down that the line number is kept in a
    // wider type.
    const XmlSyntaxError syntax("bad", 70000);
    EXPECT_EQ(syntax.line(), 70000);
    const SyntaxError& as_syntax = syntax;
    EXPECT_STREQ(as_syntax.what(), "bad");
    const SourceGmlMissingError missing("Brak pliku");
    EXPECT_EQ(missing.code(), "FULL_EXPORT_SOURCE_MISSING");
    EXPECT_NE(dynamic_cast<const ValueError*>(&missing), nullptr);
    const GmlExportCancelled cancelled("x");
    const Error& as_error = cancelled;
    EXPECT_NE(dynamic_cast<const RuntimeError*>(&as_error), nullptr);
}

} // namespace
} // namespace kal::console
