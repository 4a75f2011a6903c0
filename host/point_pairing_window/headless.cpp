// The attribute comparison and the headless pairing dialog of the point
// pairing window.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "host/point_pairing_window/point_pairing_window.hpp"

namespace kal::host::point_pairing_window {

namespace {

// One text shared by the places that report a missing dialog: building it, binding it and asking
// for its result code.
constexpr const char* UNAVAILABLE =
    "Okno ręcznego mapowania punktów jest niedostępne (brak biblioteki Qt 6)";

// Brings the spellings of "no value" to one empty text so that they compare equal. The dash is
// tested after trimming, so a dash between blanks counts as empty too.
std::string attribute_text(const kal::Value& record, const char* name) {
    if (!record.is_map()) {
        return "";
    }
    const std::string text = kal::py::trimmed_text(record.get_or(name));
    return text == "-" ? std::string() : text;
}

// A value that is no sequence counts as a list of zero points, so any index into it is refused
// later.
std::size_t size_of(const kal::Value& points) { return points.is_sequence() ? points.size() : 0; }

/// The index of an event under `key` when it is a whole number within a
/// list of `count` points; otherwise the sentence of what is wrong.
std::optional<std::string> index_problem(const kal::Value& event, const char* key,
                                         std::size_t count, const char* list) {
    const kal::Value* index = event.find(key);
    if (index == nullptr) {
        return std::string("brak klucza \"") + key + "\"";
    }
    // Booleans and big integers are turned away explicitly, so as_int below is reached only by an
    // ordinary whole number.
    if (!index->is_int() || index->is_bool() || index->is_big_int()) {
        return std::string("\"") + key + "\" nie jest liczbą całkowitą (" +
               kal::py::py_repr(*index) + ")";
    }
    const std::int64_t value = index->as_int();
    // The sign is tested first, so the cast only sees values from 0 up. With a count of 3, index 2
    // passes and 3 is refused; with a count of 0 nothing passes.
    if (value < 0 || static_cast<std::uint64_t>(value) >= count) {
        return std::string("\"") + key + "\" = " + std::to_string(value) + " wykracza poza listę " +
               list + " (" + std::to_string(count) + (count == 1 ? " punkt" : " punktów") + ")";
    }
    return std::nullopt;
}

// Everything is settled at construction: the script's answer, the events to start from and the
// counter to raise. Nothing is displayed, and exec() returns at once.
class HeadlessDialog final : public DialogMapowaniePunktowManual {
public:
    HeadlessDialog(ScriptedPairing answer, kal::Value events, int* executed)
        : m_answer(std::move(answer)), m_events(std::move(events)), m_executed(executed) {}

    // Scripted events replace the starting ones before the result code is chosen, so a rejected
    // dialog holds them as well. They are copied, not moved, so a repeated call gives the same
    // result and is counted again.
    int exec() override {
        ++*m_executed;
        if (m_answer.wydarzenia) {
            m_events = *m_answer.wydarzenia;
        }
        return m_answer.accept ? ACCEPTED : REJECTED;
    }

    // Before exec() this gives the starting events, because a script's events are put in place
    // only there.
    kal::Value get_mapowanie() const override { return m_events; }

private:
    ScriptedPairing m_answer;
    kal::Value m_events;
    // Not owned: it points at the counter inside the HeadlessPairingDialogs that built the dialog,
    // which must outlive every exec() call.
    int* m_executed;
};

} // namespace

// Walking the fixed attribute list makes the order of the result independent of the maps, and an
// attribute outside that list, such as a coordinate, is never reported.
kal::Value get_zmienione_atrybuty(const kal::Value& punkt_bazowy, const kal::Value& punkt_nowy) {
    kal::Value changed = kal::Value::list();
    for (const char* name : COMPARED_ATTRIBUTES) {
        if (attribute_text(punkt_bazowy, name) != attribute_text(punkt_nowy, name)) {
            changed.push_back(kal::Value(name));
        }
    }
    return changed;
}

// The two kinds carry different index keys, since each refers to its own list. Two base and three
// new points give five events: deleted 0 and 1, then new 0, 1 and 2.
kal::Value events_without_pairs(const kal::Value& punkty_bazowe, const kal::Value& punkty_nowe) {
    kal::Value events = kal::Value::list();
    for (std::size_t i = 0; i < size_of(punkty_bazowe); ++i) {
        events.push_back(
            kal::Value::map({{"typ", "deleted"}, {"idx_baz", static_cast<std::int64_t>(i)}}));
    }
    for (std::size_t i = 0; i < size_of(punkty_nowe); ++i) {
        events.push_back(
            kal::Value::map({{"typ", "new"}, {"idx_now", static_cast<std::int64_t>(i)}}));
    }
    return events;
}

void check_scripted_events(const kal::Value& events, std::size_t bases, std::size_t news,
                           const std::string& source) {
    // A value that is no sequence returns unchecked; the demand for a list is made in
    // answers_from_value.
    if (!events.is_sequence()) {
        return;
    }
    std::size_t position = 0;
    for (const kal::Value& event : events.elements()) {
        // Raised before any check, so messages count events from 1.
        ++position;
        // This always throws. The code after each call relies on that: past the map check, for
        // instance, the event can be read by key.
        const auto refuse = [&](const std::string& why) {
            kal::json::DumpOptions as_written;
            // Keeps Polish letters readable in the quoted event instead of turning them into
            // escapes.
            as_written.ensure_ascii = false;
            throw kal::ValueError("Niepoprawne pary mapowania punktow: " +
                                  (source.empty() ? std::string() : "plik par " + source + ", ") +
                                  "wydarzenie nr " + std::to_string(position) + " " +
                                  kal::json::dumps(event, as_written) + ": " + why);
        };
        if (!event.is_map()) {
            refuse("nie jest słownikiem");
        }
        const kal::Value typ = event.get_or("typ");
        // A kind that is no text becomes an empty one, which matches nothing below and is refused
        // as unknown, with the original value shown in the message.
        const std::string kind = typ.is_str() ? typ.as_str() : std::string();
        // A pair needs both indexes, "deleted" only the base one, and the two "new" kinds only the
        // new one. A kind that needs neither is unknown.
        const bool pair = kind == "match" || kind == "modified";
        const bool base = pair || kind == "deleted";
        const bool fresh = pair || kind == "new" || kind == "new_podzialowy";
        if (!base && !fresh) {
            refuse("nieznany rodzaj " + kal::py::py_repr(typ) +
                   " (dozwolone: match, modified, deleted, new, new_podzialowy)");
        }
        // An index present where its kind needs none is still read by the
        // change lists: it must be usable too.
        if (base || event.contains("idx_baz")) {
            if (const auto problem = index_problem(event, "idx_baz", bases, "punktów bazowych")) {
                refuse(*problem);
            }
        }
        if (fresh || event.contains("idx_now")) {
            if (const auto problem = index_problem(event, "idx_now", news, "punktów nowych")) {
                refuse(*problem);
            }
        }
    }
}

// The order of steps matters. Unavailable mode throws before anything is recorded or taken from
// the script. After that the arguments are recorded and the answer removed before its events are
// checked, so a refused script still uses up its answer and the next dialog gets the following
// one.
std::unique_ptr<DialogMapowaniePunktowManual>
HeadlessPairingDialogs::make(const ManualDialogArgs& args) {
    if (unavailable) {
        throw kal::ImportError(UNAVAILABLE);
    }
    shown.push_back(args);
    ScriptedPairing answer;
    // Remembered before the pop, because taking the last answer leaves the queue empty and would
    // make this dialog look unscripted.
    const bool scripted = !answers.empty();
    if (scripted) {
        answer = std::move(answers.front());
        answers.pop_front();
    }
    // A script that accepts no events pairs nothing: every point of both
    // lists still gets its event, as the dialog always returns them.
    if (answer.wydarzenia && answer.wydarzenia->is_list() && answer.wydarzenia->empty()) {
        answer.wydarzenia = events_without_pairs(args.punkty_bazowe, args.punkty_nowe);
    } else if (answer.wydarzenia && answer.accept) {
        // Events of an answer that cancels are not checked, as nobody accepts them.
        check_scripted_events(*answer.wydarzenia, size_of(args.punkty_bazowe),
                              size_of(args.punkty_nowe), answer.source);
    }
    kal::Value events;
    // Starting events win over the proposal, even when they are an empty list; only an absent or
    // none value falls through. The choice is made for scripted dialogs too, so the proposal is
    // asked even if exec() later replaces its events.
    if (args.wydarzenia_wstepne && !args.wydarzenia_wstepne->is_none()) {
        events = *args.wydarzenia_wstepne;
    } else if (proposal) {
        events = proposal(args.punkty_bazowe, args.punkty_nowe);
    } else {
        events = events_without_pairs(args.punkty_bazowe, args.punkty_nowe);
    }
    if (!scripted) {
        // The pairs shown are accepted in the user's place: one warning
        // naming the parcels and what was taken.
        std::string parcels;
        if (args.obwodnice && args.obwodnice->is_sequence()) {
            for (const kal::Value& outline : args.obwodnice->elements()) {
                const kal::Value name = outline.is_map() ? outline.get_or("nazwa") : kal::Value();
                if (!name.is_none()) {
                    parcels += (parcels.empty() ? "" : ", ") + kal::py::py_str(name);
                }
            }
        }
        // The sorted map fixes the order of kinds in the message, for example "deleted 2, new 3".
        // Events without a text kind are counted under "?".
        std::map<std::string, std::size_t> counts;
        if (events.is_sequence()) {
            for (const kal::Value& event : events.elements()) {
                const kal::Value typ = event.is_map() ? event.get_or("typ") : kal::Value();
                ++counts[typ.is_str() ? typ.as_str() : std::string("?")];
            }
        }
        std::string taken;
        for (const auto& [kind, count] : counts) {
            taken += (taken.empty() ? "" : ", ") + kind + " " + std::to_string(count);
        }
        // For one parcel named 7 and one matched pair the text ends in "(działki 7): pary przyjęte
        // bez zmian (match 1; brak pliku --pairs)".
        kal::console::warning(std::string("Okno parowania punktów") +
                              (parcels.empty() ? "" : " (działki " + parcels + ")") +
                              ": pary przyjęte bez zmian (" + (taken.empty() ? "brak" : taken) +
                              "; brak pliku --pairs)");
    }
    // The events are moved only now, after the warning has counted them.
    return std::make_unique<HeadlessDialog>(std::move(answer), std::move(events), &executed);
}

// Checks the module, the dialog class and the result code in turn, so a caller learns of a missing
// part before building a dialog. The class is copied into the result, so blanking the module's
// member later does not affect a binding already made.
BoundManualDialog bind_manual_dialog() {
    const auto api = kal::plugin::require_module<Api>(MODULE_NAME);
    kal::plugin::require_function(api->DialogMapowaniePunktowManual, "DialogMapowaniePunktowManual",
                                  MODULE_NAME);
    if (!api->QDialog_Accepted) {
        throw kal::ImportError(UNAVAILABLE);
    }
    BoundManualDialog bound;
    // This call is where headless dialogs in unavailable mode throw.
    bound.accepted = api->QDialog_Accepted();
    bound.DialogMapowaniePunktowManual = api->DialogMapowaniePunktowManual;
    return bound;
}

// Both functions hold the dialogs by shared pointer, so the dialogs live at least as long as the
// module object. The attribute comparison keeps the default set in Api.
std::shared_ptr<Api> provide(const std::shared_ptr<HeadlessPairingDialogs>& dialogs) {
    auto api = std::make_shared<Api>();
    api->DialogMapowaniePunktowManual = [dialogs](const ManualDialogArgs& args) {
        return dialogs->make(args);
    };
    // The flag is read at each call, so switching to unavailable mode after registration still
    // takes effect.
    api->QDialog_Accepted = [dialogs]() {
        if (dialogs->unavailable) {
            throw kal::ImportError(UNAVAILABLE);
        }
        return ACCEPTED;
    };
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

std::shared_ptr<Api> register_standin() {
    return provide(std::make_shared<HeadlessPairingDialogs>());
}

std::shared_ptr<HeadlessPairingDialogs> register_headless_dialogs() {
    auto dialogs = std::make_shared<HeadlessPairingDialogs>();
    provide(dialogs);
    return dialogs;
}

// None gives an empty queue, which means dialogs that accept without a script. One bad item
// throws, and no answers are returned at all.
std::deque<ScriptedPairing> answers_from_value(const kal::Value& items) {
    std::deque<ScriptedPairing> answers;
    if (items.is_none()) {
        return answers;
    }
    if (!items.is_list()) {
        throw kal::ValueError("Odpowiedzi okna mapowania punktów muszą być listą");
    }
    for (const kal::Value& item : items.elements()) {
        if (!item.is_map()) {
            throw kal::ValueError("Odpowiedź okna mapowania punktów musi być słownikiem");
        }
        ScriptedPairing answer;
        if (const kal::Value* accept = item.find("akceptuj"); accept != nullptr) {
            if (!accept->is_bool()) {
                throw kal::ValueError("Pole \"akceptuj\" odpowiedzi okna mapowania punktów musi "
                                      "być wartością logiczną");
            }
            answer.accept = accept->as_bool();
        }
        // Only the list shape is checked here. The events themselves are checked when a dialog
        // opens, because the lengths of the point lists are not known earlier.
        if (const kal::Value* events = item.find("wydarzenia"); events != nullptr) {
            if (!events->is_list()) {
                throw kal::ValueError(
                    "Pole \"wydarzenia\" odpowiedzi okna mapowania punktów musi być listą");
            }
            answer.wydarzenia = *events;
        }
        answers.push_back(std::move(answer));
    }
    return answers;
}

} // namespace kal::host::point_pairing_window
