/*
 * Answers the calls for review windows at once, without showing anything, and records what each
 * window would have held. Progress dialogs run their work on the caller's thread, or cancel or
 * fail as configured, while question and warning boxes take their closings from queues filled
 * beforehand. Each record is stored whether or not echo is set; echo only adds console output.
 * provide puts a single instance under three registry names, so its queues and records are common
 * to the users of all three.
 */
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "host/review_windows/review_windows.hpp"

namespace kal::host::review_windows {

namespace {

// Holds its own copies of the cancel, fail and echo settings, so changing them on
// HeadlessReviewWindows affects only dialogs created afterwards.
class HeadlessProgressDialog final : public ProgressDialog {
public:
    HeadlessProgressDialog(WorkFunction work, kal::Value kwargs, bool cancel,
                           std::optional<std::string> fail, bool echo, std::string title)
        : m_work(std::move(work)), m_kwargs(std::move(kwargs)), m_cancel(cancel),
          m_fail(std::move(fail)), m_echo(echo), m_title(std::move(title)) {}

    std::optional<kal::Value> run_export() override {
        if (m_echo) {
            kal::console::progress(m_title);
        }
        // Cancelling is tested before failing: with both configured the run counts as cancelled
        // and error_message() stays empty.
        if (m_cancel) {
            m_cancelled = true;
            return std::nullopt;
        }
        // The presence of the text decides, not its content, so an empty string also makes the run
        // fail. A caller therefore has to tell failure from the missing result together with
        // was_cancelled(), not from the message.
        if (m_fail) {
            m_error = *m_fail;
            return std::nullopt;
        }
        // A failing work is the dialog's failure, reported through
        // error_message(), as the real dialog does.
        try {
            return m_work(m_kwargs);
        } catch (const kal::Error& failure) {
            m_error = failure.what();
        } catch (const std::exception& failure) {
            m_error = failure.what();
        }
        return std::nullopt;
    }

    bool was_cancelled() const override { return m_cancelled; }
    std::string error_message() const override { return m_error; }

private:
    WorkFunction m_work;
    kal::Value m_kwargs;
    bool m_cancel;
    std::optional<std::string> m_fail;
    bool m_echo;
    std::string m_title;
    // The outcome, as opposed to the m_cancel setting: it stays false until run_export() takes the
    // cancel branch.
    bool m_cancelled = false;
    std::string m_error;
};

} // namespace

std::unique_ptr<ProgressDialog>
HeadlessReviewWindows::GmlDiffExportProgressDialog(WorkFunction work, kal::Value kwargs,
                                                   ProgressDialogSettings settings) {
    // Copied out before settings is moved into the record on the next line; the dialog still needs
    // the title for its echo.
    auto title = settings.window_title;
    // Recorded on creation, so a dialog whose run_export() is never called appears here too.
    // kwargs is not moved yet because the dialog below takes it over.
    dialogs.push_back(DialogRecord{std::move(settings), kwargs});
    return std::make_unique<HeadlessProgressDialog>(std::move(work), std::move(kwargs), cancel_runs,
                                                    fail_runs, echo, std::move(title));
}

void HeadlessReviewWindows::show_validation_errors_modeless(const Parent&, const std::string& title,
                                                            const std::string& message,
                                                            const kal::Value& findings) {
    viewers.push_back(ViewerRecord{title, message, findings});
    if (!echo) {
        return;
    }
    kal::console::warning(title + ": " + message);
    if (findings.is_map()) {
        for (const auto& [path, lines] : findings.as_map()) {
            kal::console::warning("  " + path);
            // A value that is no sequence prints its path alone.
            if (lines.is_sequence()) {
                for (const auto& line : lines) {
                    kal::console::warning("    " + kal::py::py_str(line));
                }
            }
        }
    }
}

void HeadlessReviewWindows::information(const Parent&, const std::string& title,
                                        const std::string& text) {
    boxes.push_back(MessageBoxRecord{"information", title, text});
    if (echo) {
        kal::console::note(title + ": " + text);
    }
}

void HeadlessReviewWindows::critical(const Parent&, const std::string& title,
                                     const std::string& text) {
    boxes.push_back(MessageBoxRecord{"critical", title, text});
    if (echo) {
        // Goes out through err_line, while information() uses note, so the two kinds stay distinct
        // on the console.
        kal::console::err_line(title + ": " + text);
    }
}

QuestionResult HeadlessReviewWindows::question(const QuestionBox& box) {
    ScriptedQuestion script = unscripted_question;
    // Has to be read before the pop: taking the last answer empties the queue, and the echo below
    // would then report a scripted answer as one given in the user's place.
    const bool scripted = !question_answers.empty();
    if (scripted) {
        script = std::move(question_answers.front());
        question_answers.pop_front();
    }
    QuestionResult result;
    // A script can add the tick but not remove it; a box that starts ticked closes ticked.
    result.check_box_checked = box.check_box_checked || script.tick;
    if (script.press == "enter") {
        // An index beyond the buttons, as with a box that has none, leaves clicked absent. So does
        // "escape" or any press not named in these branches.
        if (box.default_button < box.buttons.size()) {
            result.clicked = box.default_button;
        }
    } else if (script.press == "accept" || script.press == "reject") {
        const ButtonRole wanted =
            script.press == "accept" ? ButtonRole::AcceptRole : ButtonRole::RejectRole;
        // The first match wins: with the roles Reject, Accept, Accept, "accept" gives index 1.
        for (std::size_t i = 0; i < box.buttons.size(); ++i) {
            if (box.buttons[i].role == wanted) {
                result.clicked = i;
                break;
            }
        }
    }
    questions.push_back(QuestionRecord{box, result});
    const std::string answer =
        (result.clicked ? box.buttons[*result.clicked].text : std::string("(zamknieto)")) +
        (result.check_box_checked ? " [" + box.check_box_text + "]" : std::string());
    if (echo && scripted) {
        // The user's own answer: shown as the box was.
        kal::console::progress(box.window_title + ": " + box.text);
        kal::console::progress(box.informative_text);
        kal::console::progress("  -> " + answer);
    } else if (echo) {
        // An answer given in the user's place: one warning naming it.
        kal::console::warning(box.window_title + ": " + box.text + " -> " + answer +
                              " (brak pozycji w --answers)");
    }
    return result;
}

std::optional<std::size_t> HeadlessReviewWindows::warning(const WarningBox& box) {
    // With an empty queue the default press "enter" applies; unscripted_question is not consulted
    // for warning boxes.
    ScriptedQuestion script;
    if (!warning_answers.empty()) {
        script = std::move(warning_answers.front());
        warning_answers.pop_front();
    }
    std::optional<std::size_t> clicked;
    if (script.press == "enter") {
        // Both indexes are optional, so a box without a default or escape button closes without a
        // click.
        clicked = box.default_button;
    } else if (script.press == "escape") {
        clicked = box.escape_button;
    } else if (script.press == "accept" || script.press == "reject") {
        const ButtonRole wanted =
            script.press == "accept" ? ButtonRole::AcceptRole : ButtonRole::RejectRole;
        for (std::size_t i = 0; i < box.buttons.size(); ++i) {
            if (box.buttons[i].role == wanted) {
                clicked = i;
                break;
            }
        }
    }
    // One range check covers the default and escape indexes supplied by the caller. With two
    // buttons and default_button 2 the box counts as closed without a button; the echo below
    // relies on this when it indexes the buttons.
    if (clicked && *clicked >= box.buttons.size()) {
        clicked.reset();
    }
    warnings.push_back(WarningRecord{box, clicked});
    if (echo) {
        kal::console::err_line(box.window_title + ": " + box.text);
        kal::console::err_line(box.informative_text);
        kal::console::err_line(std::string("  -> ") +
                               (clicked ? box.buttons[*clicked].text : std::string("(zamknieto)")));
    }
    return clicked;
}

void provide(const std::shared_ptr<ReviewWindows>& windows) {
    auto& registry = kal::plugin::Registry::instance();
    // All three entries are registered under the interface type, not the concrete class, so
    // another implementation can take their place.
    registry.provide<ReviewWindows>(STATUS_WINDOW_MODULE, windows);
    registry.provide<ReviewWindows>(FINDINGS_WINDOW_MODULE, windows);
    registry.provide<ReviewWindows>(MESSAGE_BOXES_MODULE, windows);
}

std::shared_ptr<HeadlessReviewWindows> register_standin() {
    auto windows = std::make_shared<HeadlessReviewWindows>();
    // Set before provide(), so that the instance already echoes when it becomes reachable through
    // the registry.
    windows->echo = true;
    provide(windows);
    // Returned as the concrete type, which gives the caller the queues, settings and records that
    // ReviewWindows does not expose.
    return windows;
}

} // namespace kal::host::review_windows
