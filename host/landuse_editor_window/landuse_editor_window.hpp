#pragma once

// Stand-in of the host's module `landuse_editor_window`: the modal dialog in
// which the surveyor edits the new-state land-use rows of one relation of the
// parcel change list (`DialogKlasouzytki`), behind one interface.
//
// This build has the headless implementation only: the dialog "closes" at
// once with the next scripted answer, or accepted with the new rows as given
// when no answer is scripted, and records what it was shown.  A Qt 6 Widgets
// implementation needs Qt 6, which this build does not have.
//
// Reference values of this stand-in: result codes ACCEPTED 1 and REJECTED 0
// (the codes of QDialog); in the "component unavailable" mode the factory
// throws kal::ImportError, as loading a missing widget library would.

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/value/value.hpp"

namespace kal::host::landuse_editor_window {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "landuse_editor_window";

/// The result codes of exec() (QDialog::Accepted, QDialog::Rejected).
inline constexpr int ACCEPTED = 1;
inline constexpr int REJECTED = 0;

/// One dialog over one relation.
class DialogKlasouzytki {
public:
    virtual ~DialogKlasouzytki() = default;
    /// Shows the dialog modally; the result code when it closes.
    virtual int exec() = 0;
    /// After exec(): the edited new-state rows (a list of maps).
    virtual kal::Value get_klasouzytki_nowe() const = 0;
};

/// The constructor: (title, old rows, new rows, fourth argument).
using DialogFactory = std::function<std::unique_ptr<DialogKlasouzytki>(
    const std::string& tytul, const kal::Value& ku_dotychczasowe, const kal::Value& ku_nowe,
    const kal::Value& extra)>;

/// The module object: a member blanked reproduces a host without the class.
struct Api {
    DialogFactory DialogKlasouzytki;
};

/// One scripted closing of a dialog.
struct ScriptedAnswer {
    /// Accepted (true) or closed otherwise (false).
    bool accept = true;
    /// The new rows the user leaves; absent: the rows as shown.
    std::optional<kal::Value> klasouzytki_nowe;
};

/// What one dialog was shown.
struct DialogShown {
    std::string tytul;
    kal::Value ku_dotychczasowe;
    kal::Value ku_nowe;
    kal::Value extra;
};

/// The headless editor: answers from `answers` in order, then accepts.
class HeadlessEditor {
public:
    std::deque<ScriptedAnswer> answers;
    /// The "component unavailable" mode: building a dialog throws ImportError.
    bool unavailable = false;
    std::vector<DialogShown> shown;

    /// A dialog over this editor's script (ImportError in unavailable mode).
    std::unique_ptr<DialogKlasouzytki> make(const std::string& tytul,
                                            const kal::Value& ku_dotychczasowe,
                                            const kal::Value& ku_nowe, const kal::Value& extra);
};

/// Registers `editor` under MODULE_NAME (replacing an earlier one) and returns
/// the module object.
std::shared_ptr<Api> provide(const std::shared_ptr<HeadlessEditor>& editor);

/// Registers a headless editor without answers (every dialog accepted
/// unchanged) and returns it.
std::shared_ptr<HeadlessEditor> register_standin();

/// The scripted answers of a JSON-like list: each item a map with "akceptuj"
/// (boolean, default true) and optionally "klasouzytki_nowe" (a list).
/// ValueError (Polish) for an item of another shape.
std::deque<ScriptedAnswer> answers_from_value(const kal::Value& items);

} // namespace kal::host::landuse_editor_window
