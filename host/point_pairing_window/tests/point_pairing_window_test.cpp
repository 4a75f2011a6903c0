/*
 * Covers the attribute comparison, the headless pairing dialogs and the checks on their scripts.
 * The dialog tests register fresh dialogs, bind the dialog class through the plugin registry as a
 * caller would, and then read the recorded arguments and counters from the shared dialogs object.
 * The registry is shared by the whole process and a new registration replaces the earlier one, so
 * each test that binds registers first. Scripted answers are used front to back, which makes the
 * order in which dialogs are built part of each test.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/json.hpp"
#include "host/point_pairing_window/point_pairing_window.hpp"

namespace {

namespace ppw = kal::host::point_pairing_window;
using kal::Value;

TEST(PointPairingWindow, NamesTheRegisterAttributesThatDiffer) {
    const Value base = Value::map(
        {{"nr_w_operacie", "12"}, {"spd", "1"}, {"isd", "-"}, {"stb", ""}, {"x", "1.00"}});
    // Nothing differs here: the blanks around 12 are trimmed, the dash and the empty text equal
    // absent values, and x is not among the compared attributes although it changed.
    EXPECT_EQ(ppw::get_zmienione_atrybuty(
                  base, Value::map({{"nr_w_operacie", " 12 "}, {"spd", "1"}, {"x", "1.01"}})),
              Value::list());
    // The number changes, stb goes from empty to 2 and operat appears. The dash in isd against an
    // absent value is still no difference.
    EXPECT_EQ(
        ppw::get_zmienione_atrybuty(
            base,
            Value::map({{"nr_w_operacie", "13"}, {"spd", "1"}, {"stb", "2"}, {"operat", "P.1"}})),
        Value::list({"nr_w_operacie", "stb", "operat"}));
    // A record that is no map reads as empty in every attribute, so just the one value present on
    // the other side differs.
    EXPECT_EQ(ppw::get_zmienione_atrybuty(Value(), Value::map({{"spd", "1"}})),
              Value::list({"spd"}));
}

TEST(PointPairingWindow, IsFoundUnderItsModuleName) {
    ppw::register_standin();
    // The module is looked up by name rather than taken from the return value, which proves that
    // the registration took place.
    const auto api = kal::plugin::require_module<ppw::Api>(ppw::MODULE_NAME);
    EXPECT_EQ(api->get_zmienione_atrybuty(Value::map({{"isd", "1"}}), Value::map({{"isd", "2"}})),
              Value::list({"isd"}));
}

} // namespace

namespace {

namespace ppw = kal::host::point_pairing_window;
using kal::Value;

// The lengths are chosen to differ, 2 base and 3 new points, so a mix-up of the two lists would
// show in the indexes. Valid indexes are 0 to 1 and 0 to 2.
const Value kBase = Value::list({Value::map({{"x", "1"}}), Value::map({{"x", "2"}})});
const Value kNew =
    Value::list({Value::map({{"x", "1"}}), Value::map({{"x", "2"}}), Value::map({{"x", "3"}})});

TEST(PointPairingWindow, HeadlessDialogAcceptsItsStartingEventsOrNoPairs) {
    const auto dialogs = ppw::register_headless_dialogs();
    const ppw::BoundManualDialog bound = ppw::bind_manual_dialog();
    EXPECT_EQ(bound.accepted, ppw::ACCEPTED);

    ppw::ManualDialogArgs args;
    args.punkty_bazowe = kBase;
    args.punkty_nowe = kNew;
    // This pair crosses positions 0 and 1, so it cannot be mistaken for the events made when
    // nothing is paired.
    const Value starting =
        Value::list({Value::map({{"typ", "match"}, {"idx_baz", 0}, {"idx_now", 1}})});
    args.wydarzenia_wstepne = starting;
    args.obwodnice = Value::list({Value::map({{"nazwa", "7"}, {"indices", Value::list({0, 1})}})});
    auto dialog = bound.DialogMapowaniePunktowManual(args);
    EXPECT_EQ(dialog->exec(), ppw::ACCEPTED);
    // The starting events come back unchanged, as no script was there to replace them.
    EXPECT_EQ(dialog->get_mapowanie(), starting);

    // Without starting events: every base point deleted, then every new point new.
    ppw::ManualDialogArgs bare;
    bare.punkty_bazowe = kBase;
    bare.punkty_nowe = kNew;
    bare.tryb_podzialu = true;
    auto empty = bound.DialogMapowaniePunktowManual(bare);
    EXPECT_EQ(empty->exec(), ppw::ACCEPTED);
    EXPECT_EQ(empty->get_mapowanie(), Value::list({Value::map({{"typ", "deleted"}, {"idx_baz", 0}}),
                                                   Value::map({{"typ", "deleted"}, {"idx_baz", 1}}),
                                                   Value::map({{"typ", "new"}, {"idx_now", 0}}),
                                                   Value::map({{"typ", "new"}, {"idx_now", 1}}),
                                                   Value::map({{"typ", "new"}, {"idx_now", 2}})}));

    // The arguments are recorded as given, the absent ones absent.
    ASSERT_EQ(dialogs->shown.size(), 2u);
    EXPECT_EQ(dialogs->shown[0].punkty_nowe, kNew);
    EXPECT_EQ(dialogs->shown[0].wydarzenia_wstepne, starting);
    ASSERT_TRUE(dialogs->shown[0].obwodnice.has_value());
    EXPECT_EQ((*dialogs->shown[0].obwodnice)[0]["nazwa"], Value("7"));
    // An argument the caller left out stays unset, which differs from being recorded as false.
    EXPECT_FALSE(dialogs->shown[0].tryb_podzialu.has_value());
    EXPECT_FALSE(dialogs->shown[1].wydarzenia_wstepne.has_value());
    EXPECT_FALSE(dialogs->shown[1].obwodnice.has_value());
    EXPECT_EQ(dialogs->shown[1].tryb_podzialu, std::optional<bool>(true));
    // Both dialogs raise the one counter of the object that built them.
    EXPECT_EQ(dialogs->executed, 2);
}

// Opened without starting events, a dialog holds what its proposal finds
// over the lists it is shown; starting events and a script still win.
TEST(PointPairingWindow, HeadlessDialogProposesItsPairsWithoutStartingEvents) {
    const auto dialogs = ppw::register_headless_dialogs();
    std::vector<std::pair<Value, Value>> asked;
    // The proposal records what it is asked and answers with a fixed pair, so the test can check
    // both the lists it receives and how often it is called.
    dialogs->proposal = [&asked](const Value& base, const Value& fresh) {
        asked.emplace_back(base, fresh);
        return Value::list({Value::map({{"typ", "match"}, {"idx_baz", 1}, {"idx_now", 0}})});
    };
    const ppw::BoundManualDialog bound = ppw::bind_manual_dialog();
    ppw::ManualDialogArgs bare;
    bare.punkty_bazowe = kBase;
    bare.punkty_nowe = kNew;
    auto proposed = bound.DialogMapowaniePunktowManual(bare);
    EXPECT_EQ(proposed->exec(), ppw::ACCEPTED);
    EXPECT_EQ(proposed->get_mapowanie(),
              Value::list({Value::map({{"typ", "match"}, {"idx_baz", 1}, {"idx_now", 0}})}));
    // The proposal is asked once, when the dialog is built; exec() and get_mapowanie() do not ask
    // again.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, kBase);
    EXPECT_EQ(asked[0].second, kNew);

    ppw::ManualDialogArgs starting = bare;
    // An empty list is still a set of starting events, so the dialog holds no events and the
    // proposal is not consulted. The result is read without exec(), which is enough when no script
    // applies.
    starting.wydarzenia_wstepne = Value::list();
    EXPECT_EQ(bound.DialogMapowaniePunktowManual(starting)->get_mapowanie(), Value::list());
    // A script of no events pairs nothing: every point keeps its event.
    dialogs->answers.push_back(ppw::ScriptedPairing{true, Value::list(), {}});
    auto scripted = bound.DialogMapowaniePunktowManual(bare);
    EXPECT_EQ(scripted->exec(), ppw::ACCEPTED);
    EXPECT_EQ(scripted->get_mapowanie(), ppw::events_without_pairs(kBase, kNew));
    EXPECT_EQ(ppw::events_without_pairs(kBase, kNew).size(), 5u);
    // The second call belongs to the scripted dialog: its proposal is worked out on building and
    // then replaced by the script in exec(). The dialog with starting events added none.
    EXPECT_EQ(asked.size(), 2u);
}

TEST(PointPairingWindow, ScriptedAnswersGiveTheirEventsOrCancel) {
    const auto dialogs = ppw::register_headless_dialogs();
    const Value chosen = Value::list({Value::map({{"typ", "new"}, {"idx_now", 2}})});
    // The first answer leaves "akceptuj" out and so accepts by default; the second cancels and
    // brings no events.
    dialogs->answers = ppw::answers_from_value(
        Value::list({Value::map({{"wydarzenia", chosen}}), Value::map({{"akceptuj", false}})}));
    const ppw::BoundManualDialog bound = ppw::bind_manual_dialog();
    ppw::ManualDialogArgs args;
    args.punkty_bazowe = kBase;
    args.punkty_nowe = kNew;
    auto first = bound.DialogMapowaniePunktowManual(args);
    EXPECT_EQ(first->exec(), ppw::ACCEPTED);
    EXPECT_EQ(first->get_mapowanie(), chosen);
    auto second = bound.DialogMapowaniePunktowManual(args);
    EXPECT_EQ(second->exec(), ppw::REJECTED);
    // The script is used up: the next dialog accepts.
    EXPECT_EQ(bound.DialogMapowaniePunktowManual(args)->exec(), ppw::ACCEPTED);

    // In turn: a map instead of the list, an item that is no map, a text where a boolean belongs,
    // and a map where the events belong.
    for (const Value& bad :
         {Value::map(), Value::list({Value(1)}), Value::list({Value::map({{"akceptuj", "tak"}})}),
          Value::list({Value::map({{"wydarzenia", Value::map()}})})}) {
        EXPECT_THROW(ppw::answers_from_value(bad), kal::ValueError) << kal::json::dumps(bad);
    }
}

TEST(PointPairingWindow, ScriptedEventsMustFitTheListsTheDialogShows) {
    // kBase holds 2 points and kNew 3: the last index of each is accepted,
    // the next one refused, as is any event the dialog could not return.
    struct Case {
        Value event;
        const char* refusal; // nullptr: accepted
    };
    // The accepted cases use the last valid index, and the out-of-range ones the next index up or
    // -1. The "deleted" case with a bad "idx_now" shows that an index its kind does not need is
    // checked as well. The number 1.0 and the boolean true are refused although they could be read
    // as 1.
    const std::vector<Case> cases = {
        {Value::map({{"typ", "match"}, {"idx_baz", 1}, {"idx_now", 2}}), nullptr},
        {Value::map({{"typ", "deleted"}, {"idx_baz", 1}}), nullptr},
        {Value::map({{"typ", "new_podzialowy"}, {"idx_now", 2}}), nullptr},
        {Value::map({{"typ", "match"}, {"idx_baz", 2}, {"idx_now", 0}}),
         "\"idx_baz\" = 2 wykracza poza listę punktów bazowych (2 punktów)"},
        {Value::map({{"typ", "new"}, {"idx_now", 3}}),
         "\"idx_now\" = 3 wykracza poza listę punktów nowych"},
        {Value::map({{"typ", "modified"}, {"idx_baz", -1}, {"idx_now", 0}}), "\"idx_baz\" = -1"},
        {Value::map({{"typ", "deleted"}, {"idx_baz", 0}, {"idx_now", 3}}), "\"idx_now\" = 3"},
        {Value::map({{"typ", "new"}, {"idx_now", 1.0}}),
         "\"idx_now\" nie jest liczbą całkowitą (liczba 1.0)"},
        {Value::map({{"typ", "new"}, {"idx_now", true}}),
         "\"idx_now\" nie jest liczbą całkowitą (wartość logiczna)"},
        {Value::map({{"typ", Value()}, {"idx_baz", 0}}), "nieznany rodzaj brak wartości (null)"},
        {Value::map({{"typ", "match"}, {"idx_baz", 0}}), "brak klucza \"idx_now\""},
        {Value::map({{"typ", "swap"}, {"idx_baz", 0}}), "nieznany rodzaj 'swap'"},
        {Value(3), "nie jest słownikiem"},
    };
    for (const Case& c : cases) {
        // A good event goes first, so the tested one is number 2. That shows both that checking
        // goes on past a good event and that messages count from 1.
        const Value events = Value::list({Value::map({{"typ", "new"}, {"idx_now", 0}}), c.event});
        if (c.refusal == nullptr) {
            EXPECT_NO_THROW(ppw::check_scripted_events(events, kBase.size(), kNew.size()))
                << kal::json::dumps(c.event);
            continue;
        }
        try {
            ppw::check_scripted_events(events, kBase.size(), kNew.size(), "pary.json");
            // Reached only when the check let the event through; without this line a missing
            // exception would pass unnoticed.
            ADD_FAILURE() << "accepted: " << kal::json::dumps(c.event);
        } catch (const kal::ValueError& error) {
            const std::string message = error.what();
            // Searching backwards from position 0 can match only at the start, so this tests that
            // the message begins with the file and event number.
            EXPECT_EQ(
                message.rfind(
                    "Niepoprawne pary mapowania punktow: plik par pary.json, wydarzenie nr 2 ", 0),
                0u)
                << message;
            EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
        }
    }

    // The dialog refuses such a script when it opens, before anyone reads
    // its events; a cancelled one is not looked at.
    const auto dialogs = ppw::register_headless_dialogs();
    // Index 3 is one past the end of the three new points.
    const Value past_the_end = Value::list({Value::map({{"typ", "new"}, {"idx_now", 3}})});
    // Both answers carry the same bad events and differ only in whether they accept.
    dialogs->answers = ppw::answers_from_value(
        Value::list({Value::map({{"wydarzenia", past_the_end}}),
                     Value::map({{"akceptuj", false}, {"wydarzenia", past_the_end}})}));
    const ppw::BoundManualDialog bound = ppw::bind_manual_dialog();
    ppw::ManualDialogArgs args;
    args.punkty_bazowe = kBase;
    args.punkty_nowe = kNew;
    // The refused answer is already off the queue when the exception is thrown, so the next dialog
    // gets the cancelling one.
    EXPECT_THROW(bound.DialogMapowaniePunktowManual(args), kal::ValueError);
    EXPECT_EQ(bound.DialogMapowaniePunktowManual(args)->exec(), ppw::REJECTED);
}

TEST(PointPairingWindow, UnavailableDialogOrMissingClassFailsTheBinding) {
    const auto dialogs = ppw::register_headless_dialogs();
    // Set after registration, which works because the registered functions read the flag when they
    // are called.
    dialogs->unavailable = true;
    EXPECT_THROW(ppw::bind_manual_dialog(), kal::ImportError);
    EXPECT_THROW(dialogs->make(ppw::ManualDialogArgs{}), kal::ImportError);
    // Unavailable mode throws before the arguments are recorded, so a failed build leaves no
    // trace.
    EXPECT_TRUE(dialogs->shown.empty());

    auto api = ppw::register_standin();
    // The returned object is the registered one, not a copy, so blanking its member is seen by the
    // next binding.
    api->DialogMapowaniePunktowManual = nullptr;
    EXPECT_THROW(ppw::bind_manual_dialog(), kal::ImportError);
    // A fresh registration brings the dialog class back, so the next failure can only come from
    // the missing result code.
    api = ppw::register_standin();
    api->QDialog_Accepted = nullptr;
    EXPECT_THROW(ppw::bind_manual_dialog(), kal::ImportError);
    kal::plugin::Registry::instance().remove(ppw::MODULE_NAME);
    EXPECT_THROW(ppw::bind_manual_dialog(), kal::ImportError);
    // Registering again after the removal makes binding work once more, and it leaves the shared
    // registry with a complete module.
    ppw::register_standin();
    EXPECT_NO_THROW(ppw::bind_manual_dialog());
}

} // namespace
