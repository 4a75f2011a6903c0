#pragma once

// Stand-in of the host's module `operat.building_sheet_choices`: the options
// of the list of changes of building data (the premise that a building was
// never disclosed in the register, and how its identifier is written in the
// new state).
//
// Reference rules of this stand-in (the host owns the real ones):
// - a modified building has the premise "brak_identyfikatora" when its
//   pre-edit attributes carry no "id_budynku" and its present attributes do,
//   and "oznaczony_nieujawniony" when its present attributes carry a true
//   "nieujawniony"; otherwise none (false);
// - the county of an identifier is the first four digits of its unit code
//   (the part before the first "_"), "" when there are not four digits;
// - the identifier choices are "istniejacy" and "nowy"; the disclosure
//   answers are "ujawnic" and "nie_ujawniac";
// - a choice is remembered per county in memory for the life of the process;
// - the precinct of a building identifier is its leading "WWPPGG_R.OOOO"
//   (six digits, "_", one digit, ".", four digits) when a "." or the end
//   follows it, else "";
// - the identifier shown after a change: mode "brak" gives "-", mode "nowy"
//   gives the precinct followed by ".nowy" ("nowy" without a precinct),
//   every other mode ("zostaw", "istniejacy", ...) the current identifier.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/value/value.hpp"

namespace kal::host::building_sheet_choices {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "operat.building_sheet_choices";

/// `PREFIKS_DECYZJI`: the id prefix of the disclosure decisions.
inline constexpr const char* PREFIKS_DECYZJI = "bud_stan:";

/// `przeslanka`: the premise of non-disclosure of a modified building from its
/// pre-edit attributes `orig_attrs` and its present `attrs` (maps):
/// "brak_identyfikatora" or "oznaczony_nieujawniony", or false when there is
/// none.
Value przeslanka(const Value& orig_attrs, const Value& attrs);

/// `powiat_z_identyfikatora`: the county designation of a building id.
std::string powiat_z_identyfikatora(const Value& id_budynku);

/// `obreb_z_identyfikatora`: the precinct identifier a building identifier
/// begins with, or "".
std::string obreb_z_identyfikatora(const Value& id_budynku);

/// `identyfikator_wzde`: the identifier text the building change list shows
/// after the change for the mode, the precinct and the current identifier.
std::string identyfikator_wzde(const Value& tryb, const Value& obreb, const Value& identyfikator);

/// `zapamietany`: the identifier choice last remembered for the county, or "".
std::string zapamietany(const std::string& powiat);

/// Remembers the choice for the county (the host calls it when the surveyor
/// chooses); an empty county remembers nothing.
void zapamietaj(const std::string& powiat, const std::string& wybor);

/// Forgets every remembered choice (tests).
void reset_for_tests();

/// `opis_przeslanki`: the description of a premise as `przeslanka` gave it.
std::string opis_przeslanki(const Value& premise);

/// `OPISY_IDENTYFIKATORA`: identifier choice -> description, in order.
const std::vector<std::pair<std::string, std::string>>& OPISY_IDENTYFIKATORA();

/// `ODPOWIEDZI`: the answer values of the disclosure decision, in order.
const std::vector<std::string>& ODPOWIEDZI();

/// `OPISY`: answer value -> label, in order; every value of ODPOWIEDZI has one.
const std::vector<std::pair<std::string, std::string>>& OPISY();

/// `opcje_generatora`: the options of the building change-list generator for
/// the answer of the disclosure decision: a map of "ujawnienie" (true for
/// "ujawnic") and "tryb_identyfikatora" ("nowy" for "ujawnic", "istniejacy"
/// for "nie_ujawniac"), or null for an absent or unknown answer.
Value opcje_generatora(const std::optional<Value>& answer);

/// The module's members as the registry hands them out.  A test may blank a
/// function member to reproduce a module that lacks it.
struct Api {
    std::function<Value(const Value&, const Value&)> przeslanka =
        building_sheet_choices::przeslanka;
    std::function<std::string(const Value&)> powiat_z_identyfikatora =
        building_sheet_choices::powiat_z_identyfikatora;
    std::function<Value(const Value&)> obreb_z_identyfikatora = [](const Value& id_budynku) {
        return Value(building_sheet_choices::obreb_z_identyfikatora(id_budynku));
    };
    std::function<Value(const Value&, const Value&, const Value&)> identyfikator_wzde =
        [](const Value& tryb, const Value& obreb, const Value& identyfikator) {
            return Value(building_sheet_choices::identyfikator_wzde(tryb, obreb, identyfikator));
        };
    std::function<std::string(const std::string&)> zapamietany =
        building_sheet_choices::zapamietany;
    std::string PREFIKS_DECYZJI = building_sheet_choices::PREFIKS_DECYZJI;
    std::function<std::string(const Value&)> opis_przeslanki =
        building_sheet_choices::opis_przeslanki;
    const std::vector<std::pair<std::string, std::string>>* OPISY_IDENTYFIKATORA =
        &building_sheet_choices::OPISY_IDENTYFIKATORA();
    const std::vector<std::string>* ODPOWIEDZI = &building_sheet_choices::ODPOWIEDZI();
    const std::vector<std::pair<std::string, std::string>>* OPISY =
        &building_sheet_choices::OPISY();
    std::function<Value(const std::optional<Value>&)> opcje_generatora =
        building_sheet_choices::opcje_generatora;
};

/// Registers (or replaces) the stand-in under MODULE_NAME.
void register_standin();

} // namespace kal::host::building_sheet_choices
