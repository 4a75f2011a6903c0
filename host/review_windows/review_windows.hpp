#pragma once

// Stand-in of the host's windows around the validation run of a full export,
// behind one interface: the progress dialog of `sketchboard.release_status_window`
// (GmlDiffExportProgressDialog), the modeless findings window of
// `conformance.findings_window` (show_validation_errors_modeless) and the
// information, critical, question and warning message boxes.  Deliverables find each of the
// three by its module name in kal::plugin::Registry; removing one name
// reproduces a host that lacks it.  Answering under three names, it has no
// MODULE_NAME of its own: provide() registers one instance under the three
// names below (register_standin() the command-line host's), and a document
// command of the command-line host that scripts its answers provides its
// own instance.
//
// This build has the headless implementation only: it runs the work function
// at once on the caller's thread, records what a window would have shown and
// answers as configured (cancel, fail).  A Qt 6 Widgets implementation needs
// Qt 6, which this build does not have.
//
// Reference values of this stand-in: the message-box module name
// "qt.message_boxes"; with `echo` set (the command-line host's instance) every
// shown text is also printed to the console.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/value/value.hpp"

namespace kal::host::review_windows {

inline constexpr const char* STATUS_WINDOW_MODULE = "sketchboard.release_status_window";
inline constexpr const char* FINDINGS_WINDOW_MODULE = "conformance.findings_window";
inline constexpr const char* MESSAGE_BOXES_MODULE = "qt.message_boxes";

/// The window that owns a dialog; None for none.
using Parent = kal::Value;

/// The work a progress dialog runs: called with the map of its keyword
/// arguments, it returns its result.  Its errors are the dialog's failure.
using WorkFunction = std::function<kal::Value(const kal::Value& kwargs)>;

/// The settings of the progress dialog.
struct ProgressDialogSettings {
    std::vector<std::string> bases;
    std::string mode_label;
    std::string output_dir;
    Parent parent;
    std::string window_title;
    std::string heading;
    std::string intro_text;
    std::string completion_stage;
    std::string completion_detail;
    std::string cancel_button_text;
    std::string cancelled_stage;
    std::string cancelled_detail;
    std::string failure_stage;
    std::string default_error_message;
};

/// One modal progress dialog over one run of the work.
class ProgressDialog {
public:
    virtual ~ProgressDialog() = default;
    /// Runs the work with progress; its result, or nothing when the user
    /// cancelled or the work failed.
    virtual std::optional<kal::Value> run_export() = 0;
    /// After run_export(): whether the user cancelled.
    virtual bool was_cancelled() const = 0;
    /// After run_export(): the failure text (possibly empty).
    virtual std::string error_message() const = 0;
};

/// The role of a button of a message box (QMessageBox::ButtonRole).
enum class ButtonRole { AcceptRole, RejectRole };

/// One button added to a message box, in the order of adding.
struct BoxButton {
    std::string text;
    ButtonRole role = ButtonRole::AcceptRole;
};

/// A modal question box with buttons of its own and a check box
/// (QMessageBox with a QCheckBox), without a parent.
struct QuestionBox {
    /// "Question" for the question icon.
    std::string icon;
    std::string window_title;
    std::string text;
    std::string informative_text;
    std::vector<BoxButton> buttons;
    /// The index in `buttons` of the default button (taken by Enter).
    std::size_t default_button = 0;
    std::string check_box_text;
    bool check_box_checked = false;
};

/// How a question box closed.
struct QuestionResult {
    /// The index of the clicked button; absent when the box was closed
    /// otherwise (Escape, the window's close button).
    std::optional<std::size_t> clicked;
    /// Whether the check box was ticked when the box closed.
    bool check_box_checked = false;
};

/// A modal warning box (QMessageBox with the warning icon) with buttons of
/// its own and a detailed text.
struct WarningBox {
    /// The owning window; None for a top-level box.
    Parent parent;
    std::string window_title;
    std::string text;
    std::string informative_text;
    std::string detailed_text;
    std::vector<BoxButton> buttons;
    /// The index in `buttons` of the default button (taken by Enter).
    std::optional<std::size_t> default_button;
    /// The index in `buttons` of the escape button (taken by Escape and by
    /// the window's close button).
    std::optional<std::size_t> escape_button;
};

/// The windows of the validation run.
class ReviewWindows {
public:
    virtual ~ReviewWindows() = default;

    /// `GmlDiffExportProgressDialog`: a new progress dialog, not yet shown,
    /// that its run_export() shows while it calls `work` with `kwargs`;
    /// `settings` gives its texts, its owner and the export's registers and
    /// folder.
    virtual std::unique_ptr<ProgressDialog>
    GmlDiffExportProgressDialog(WorkFunction work, kal::Value kwargs,
                                ProgressDialogSettings settings) = 0;
    /// Opens a modeless window with the findings (a map of lists of texts) and returns at once.
    virtual void show_validation_errors_modeless(const Parent& parent, const std::string& title,
                                                 const std::string& message,
                                                 const kal::Value& findings) = 0;
    /// Modal boxes; they return when the user closes them.
    virtual void information(const Parent& parent, const std::string& title,
                             const std::string& text) = 0;
    virtual void critical(const Parent& parent, const std::string& title,
                          const std::string& text) = 0;
    /// Runs a question box modally and returns how it closed.  Windows that
    /// cannot show one answer as if it was closed without a button.
    virtual QuestionResult question(const QuestionBox& box) {
        (void)box;
        return QuestionResult{};
    }
    /// Whether a window can be shown at all (a QApplication exists).
    virtual bool has_application() const { return true; }
    /// Runs a warning box modally; the index of the clicked button, or
    /// nothing when it closed without one.  Windows that cannot show one
    /// answer as if it was closed by Escape.
    virtual std::optional<std::size_t> warning(const WarningBox& box) { return box.escape_button; }
};

/// What the headless windows recorded.
struct DialogRecord {
    ProgressDialogSettings settings;
    kal::Value kwargs;
};
struct ViewerRecord {
    std::string title;
    std::string message;
    kal::Value findings;
};
struct MessageBoxRecord {
    /// "information" or "critical".
    std::string kind;
    std::string title;
    std::string text;
};

/// One scripted closing of a question box.
struct ScriptedQuestion {
    /// "enter" (the default button), "escape" (closed without a button),
    /// "accept" or "reject" (the first button of that role; closed without a
    /// button when there is none).
    std::string press = "enter";
    /// Whether the user ticks the check box before closing.
    bool tick = false;
};

/// A question box shown and how it closed.
struct QuestionRecord {
    QuestionBox box;
    QuestionResult result;
};

/// A warning box shown and the index of the button that closed it.
struct WarningRecord {
    WarningBox box;
    std::optional<std::size_t> clicked;
};

/// Runs the work at once and records every window.
class HeadlessReviewWindows final : public ReviewWindows {
public:
    /// The next dialogs answer as if the user cancelled (the work does not run).
    bool cancel_runs = false;
    /// The next dialogs fail with this text (the work does not run).
    std::optional<std::string> fail_runs;
    /// Also print what is shown to the console.
    bool echo = false;

    std::vector<DialogRecord> dialogs;
    std::vector<ViewerRecord> viewers;
    std::vector<MessageBoxRecord> boxes;
    /// The closings of the next question boxes, in order; without one a box
    /// closes as `unscripted_question` says (by Enter, with the check box as
    /// it was, unless the host sets another closing).
    std::deque<ScriptedQuestion> question_answers;
    ScriptedQuestion unscripted_question;
    std::vector<QuestionRecord> questions;
    /// Whether the headless windows stand for a host with a Qt application;
    /// false reproduces a host that has none.
    bool application = true;
    /// The closings of the next warning boxes, in order ("enter", "escape",
    /// "accept", "reject"; the check box is ignored); without one a box is
    /// closed by Enter.
    std::deque<ScriptedQuestion> warning_answers;
    std::vector<WarningRecord> warnings;

    std::unique_ptr<ProgressDialog>
    GmlDiffExportProgressDialog(WorkFunction work, kal::Value kwargs,
                                ProgressDialogSettings settings) override;
    void show_validation_errors_modeless(const Parent& parent, const std::string& title,
                                         const std::string& message,
                                         const kal::Value& findings) override;
    void information(const Parent& parent, const std::string& title,
                     const std::string& text) override;
    void critical(const Parent& parent, const std::string& title, const std::string& text) override;
    QuestionResult question(const QuestionBox& box) override;
    bool has_application() const override { return application; }
    std::optional<std::size_t> warning(const WarningBox& box) override;
};

/// Registers `windows` under the three module names (replacing earlier ones).
void provide(const std::shared_ptr<ReviewWindows>& windows);

/// Registers a headless instance that echoes to the console and returns it.
std::shared_ptr<HeadlessReviewWindows> register_standin();

} // namespace kal::host::review_windows
