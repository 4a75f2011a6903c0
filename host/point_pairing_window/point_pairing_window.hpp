#pragma once

// Stand-in of the host's module `point_pairing_window`: the dialog in which
// the surveyor pairs boundary points by hand (`DialogMapowaniePunktowManual`),
// behind one interface, and the attribute comparison of one pair that the
// division matching asks for.
//
// This build has the headless dialog only: it "closes" at once with the next
// scripted answer, or accepted when none is scripted, and records the
// arguments it was built with.  Accepted without a script, it returns the
// `wydarzenia_wstepne` it was given; given none, the pairs its proposal
// finds over the two lists (as a surveyor who presses OK on the proposed
// pairs), or, without a proposal, no pairs: every base point "deleted",
// then every new point "new", by ascending position.  A Qt 6 Widgets
// implementation needs Qt 6, which this build does not have.
//
// Reference values of this stand-in: `get_zmienione_atrybuty` compares the
// register attributes "nr_w_operacie", "spd", "isd", "stb" and "operat" of
// the two records as texts without surrounding blanks, an absent value, an
// empty text and a lone "-" being the same; coordinates are not compared
// (the matcher paired the points by them).  It is pure: it reads the two
// records and keeps nothing.  The dialog's result codes are ACCEPTED 1 and
// REJECTED 0 (the codes of QDialog); in the "component unavailable" mode
// binding the dialog (and Qt's QDialog) throws kal::ImportError, as loading a
// missing widget library would.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/value/value.hpp"

namespace kal::host::point_pairing_window {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "point_pairing_window";

/// The attributes compared, in the order their names are returned.
inline constexpr const char* COMPARED_ATTRIBUTES[] = {"nr_w_operacie", "spd", "isd", "stb",
                                                      "operat"};

/// The result codes of exec() (QDialog::Accepted, QDialog::Rejected).
inline constexpr int ACCEPTED = 1;
inline constexpr int REJECTED = 0;

/// The names of the compared attributes whose values differ between the
/// base record and the new record, in COMPARED_ATTRIBUTES order: a list of
/// texts, empty when nothing differs.  A value that is no map has no
/// attributes.
kal::Value get_zmienione_atrybuty(const kal::Value& punkt_bazowy, const kal::Value& punkt_nowy);

/// The constructor arguments of a pairing dialog: two by position, the
/// others by name, each of those absent when the caller does not pass it.
struct ManualDialogArgs {
    /// The base points (the list `idx_baz` indexes).
    kal::Value punkty_bazowe = kal::Value::list();
    /// The new points (the list `idx_now` indexes).
    kal::Value punkty_nowe = kal::Value::list();
    /// The events the dialog starts from.
    std::optional<kal::Value> wydarzenia_wstepne;
    /// The parcel outlines: maps of "nazwa" and "indices".
    std::optional<kal::Value> obwodnice;
    /// Whether the pairing is that of a division.
    std::optional<bool> tryb_podzialu;
};

/// One pairing dialog.
class DialogMapowaniePunktowManual {
public:
    virtual ~DialogMapowaniePunktowManual() = default;
    /// Shows the dialog modally; the result code when it closes.
    virtual int exec() = 0;
    /// After an accepted exec(): the accepted events over the two lists the
    /// dialog was built with (maps with "typ", "idx_baz" and "idx_now", as
    /// the events given in `wydarzenia_wstepne`).
    virtual kal::Value get_mapowanie() const = 0;
};

/// The dialog's constructor.
using ManualDialogFactory =
    std::function<std::unique_ptr<DialogMapowaniePunktowManual>(const ManualDialogArgs&)>;

/// The module object: a member blanked reproduces a host without the name.
struct Api {
    std::function<kal::Value(const kal::Value&, const kal::Value&)> get_zmienione_atrybuty =
        point_pairing_window::get_zmienione_atrybuty;
    /// The dialog class.
    ManualDialogFactory DialogMapowaniePunktowManual;
    /// Binds Qt's QDialog and gives the result code of an accepted dialog;
    /// ImportError when Qt is missing.
    std::function<int()> QDialog_Accepted;
};

/// The dialog class and the result code of an accepted QDialog, bound together.
struct BoundManualDialog {
    ManualDialogFactory DialogMapowaniePunktowManual;
    int accepted = ACCEPTED;
};

/// Binds the dialog class and QDialog from the registered module: ImportError
/// when the module, the class or Qt is missing (a headless dialog in its
/// unavailable mode included).
BoundManualDialog bind_manual_dialog();

/// One scripted closing of a dialog.
struct ScriptedPairing {
    /// Accepted (true) or closed otherwise (false).
    bool accept = true;
    /// The events the user accepts; absent: as without a script; an empty
    /// list: no pairs (events_without_pairs over the dialog's lists).
    std::optional<kal::Value> wydarzenia;
    /// The file the script was read from, named in its messages; empty when
    /// it came from elsewhere.
    std::string source;
};

/// The events a script accepts, checked over the lists of `bases` base and
/// `news` new points the dialog shows, as the real dialog only ever returns
/// such events: each a map whose "typ" is one of match, modified, deleted,
/// new, new_podzialowy, and every "idx_baz"/"idx_now" it needs or holds a
/// whole number within its list.  ValueError "Niepoprawne pary mapowania
/// punktow: ..." naming the file (when known) and the first bad event.
void check_scripted_events(const kal::Value& events, std::size_t bases, std::size_t news,
                           const std::string& source = {});

/// The pairs a dialog proposes when it is opened without starting events:
/// events over the base points and the new points it is shown.
using PairingProposal =
    std::function<kal::Value(const kal::Value& punkty_bazowe, const kal::Value& punkty_nowe)>;

/// The headless dialogs: each answers from `answers` in order, then accepts.
class HeadlessPairingDialogs {
public:
    std::deque<ScriptedPairing> answers;
    /// What a dialog opened without starting events holds until a script
    /// replaces it; unset: no pairs (events_without_pairs).
    PairingProposal proposal;
    /// The "component unavailable" mode: binding or building a dialog throws
    /// ImportError.
    bool unavailable = false;
    /// The arguments of every dialog built, in order.
    std::vector<ManualDialogArgs> shown;
    /// The number of exec() calls made.
    int executed = 0;

    /// A dialog over this script (ImportError in unavailable mode).
    std::unique_ptr<DialogMapowaniePunktowManual> make(const ManualDialogArgs& args);
};

/// The events of a pairing without pairs: every base point "deleted", then
/// every new point "new", by ascending position.
kal::Value events_without_pairs(const kal::Value& punkty_bazowe, const kal::Value& punkty_nowe);

/// Registers the module with `dialogs` as its dialog class (replacing an
/// earlier registration) and returns the module object.
std::shared_ptr<Api> provide(const std::shared_ptr<HeadlessPairingDialogs>& dialogs);

/// Registers (or replaces) the stand-in under MODULE_NAME, with headless
/// dialogs without answers, and returns it.
std::shared_ptr<Api> register_standin();

/// Registers the stand-in with fresh headless dialogs and returns them.
std::shared_ptr<HeadlessPairingDialogs> register_headless_dialogs();

/// The scripted answers of a JSON-like list: each item a map with "akceptuj"
/// (boolean, default true) and optionally "wydarzenia" (a list of events).
/// ValueError (Polish) for an item of another shape.
std::deque<ScriptedPairing> answers_from_value(const kal::Value& items);

} // namespace kal::host::point_pairing_window
