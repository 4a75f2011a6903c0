// The check of the pairs the program made itself over the field list: a
// parcel none of whose base points the list pairs is refused, since every
// point of it would be deleted although the register keeps them; the base
// points a pairing that stands leaves deleted are named.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/core/console.hpp"
#include "common/value/py.hpp"
#include "dossier_core/point_matching/mapping_input.hpp"

namespace kal::dossier_core::detail {

namespace {

/// "1 punkt bazowy", "3 punkty bazowe", "5 punktów bazowych".
std::string base_points_count(std::size_t count) {
    const std::size_t tens = count % 100;
    const std::size_t ones = count % 10;
    // Numbers ending in 2 to 4 take the middle form unless the last two digits are 12 to 14: 22
    // gives "punkty bazowe", while 12 and 112 give "punktów bazowych". Only exactly 1 is singular,
    // so 21 falls through to the last form, as does 0.
    const char* form = count == 1                                             ? " punkt bazowy"
                       : (ones >= 2 && ones <= 4 && (tens < 12 || tens > 14)) ? " punkty bazowe"
                                                                              : " punktów bazowych";
    return std::to_string(count) + form;
}

// Takes the result of a find, so null means the key is absent. A negative index gives nothing here
// and is not counted from the end, which also keeps the cast to an unsigned type from wrapping.
std::optional<std::size_t> position_of(const Value* index) {
    if (index == nullptr || !index->is_int() || index->is_bool() || index->is_big_int() ||
        index->as_int() < 0) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(index->as_int());
}

/// The point as the warning names it: its number in the survey record (else
/// its identifier) and its coordinates.
std::string point_name(const Value& point) {
    std::string name = py::trimmed_text(point.get_or("nr_w_operacie"));
    if (name.empty() || name == "-") {
        name = py::trimmed_text(point.get_or("id"));
    }
    return (name.empty() ? std::string("bez numeru") : name) + " (X " +
           py::trimmed_text(point.get_or("x")) + ", Y " + py::trimmed_text(point.get_or("y")) + ")";
}

} // namespace

std::optional<std::string> field_list_refusal(const std::vector<FieldListParcel>& dzialki,
                                              const Value& punkty_bazowe, const Value& wydarzenia) {
    std::unordered_set<std::size_t> paired;
    std::unordered_set<std::size_t> deleted;
    for (const Value& event : wydarzenia.elements()) {
        if (!event.is_map()) {
            continue;
        }
        const std::optional<std::size_t> idx_baz = position_of(event.find("idx_baz"));
        if (!idx_baz) {
            continue;
        }
        // The presence of idx_now decides, whatever its value or the event's typ; typ is looked at
        // only when the key is absent.
        if (event.find("idx_now") != nullptr) {
            paired.insert(*idx_baz);
        } else if (event.get_or("typ") == Value(ZDARZENIE_DELETED)) {
            deleted.insert(*idx_baz);
        }
    }
    std::string refusal;
    for (const FieldListParcel& dzialka : dzialki) {
        // Without this skip a parcel with no base points would leave any false and be refused,
        // although it has nothing to lose.
        if (dzialka.bazowe.empty()) {
            continue;
        }
        // One paired point is enough for the parcel to stand. With base positions 0, 1 and 2 and
        // only 2 paired, there is no refusal, and 0 and 1 are left to the warnings below. Pairs
        // are gathered over all events, so a point shared with a neighbouring parcel counts for
        // both.
        bool any = false;
        for (const std::size_t position : dzialka.bazowe) {
            any = any || paired.count(position) != 0;
        }
        if (!any) {
            refusal += (refusal.empty() ? "" : "\n") + std::string("Działka ") + dzialka.numer +
                       " ma " + base_points_count(dzialka.bazowe.size()) +
                       ", a lista punktów z pomiaru (TXT) nie paruje żadnego z nich: wszystkie "
                       "wyszłyby jako usunięte, choć ewidencja je zachowuje. --source gml bierze "
                       "stan nowy z GML stanu nowego projektu (gdy projekt go ma), a --pairs "
                       "paruje punkty, które lista z pomiaru ma przesunięte albo pod innymi "
                       "numerami.";
        }
    }
    // Returning before the warnings means that one refused parcel silences them for all parcels.
    if (!refusal.empty()) {
        return refusal;
    }
    for (const FieldListParcel& dzialka : dzialki) {
        // The set is made anew for each parcel: a position repeated within one parcel is warned of
        // once, while a point shared by two parcels is named under each.
        std::unordered_set<std::size_t> named;
        for (const std::size_t position : dzialka.bazowe) {
            // The range check has to come before the indexing below, since the positions come from
            // the caller and may lie beyond the base list.
            if (deleted.count(position) == 0 || !named.insert(position).second ||
                position >= punkty_bazowe.size()) {
                continue;
            }
            console::err_line("[OSTRZEŻENIE] Działka " + dzialka.numer + ": punkt " +
                              point_name(punkty_bazowe[static_cast<std::int64_t>(position)]) +
                              " nie ma pary na liście punktów z pomiaru (TXT) i wychodzi jako "
                              "usunięty; sprawdź, czy go nie pomierzono, zanim oddasz wykaz.");
        }
    }
    return std::nullopt;
}

} // namespace kal::dossier_core::detail
