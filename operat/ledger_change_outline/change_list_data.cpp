// The data of a parcel's list of changes of register data as the surveyor's
// answers settle it: whether the parcel gets a list at all, its old and new
// land-use rows and its new register area.

#include <optional>
#include <string>
#include <vector>

#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "operat/ledger_change_outline/detail/internal.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"

namespace kal::operat::ledger_change_outline {

namespace {

const Value& answered_status() {
    static const Value value("answered");
    return value;
}

/// The answer of the decision `id`: null when there is no such decision;
/// kal::ValueError "Otwarta decyzja <id>" while it is not answered.
Value answer_of(const Value& decisions, const std::string& id) {
    const Value* found = decisions.find(id);
    if (found == nullptr) {
        return Value();
    }
    if (!(found->get_or("status") == answered_status())) {
        throw kal::ValueError("Otwarta decyzja " + kal::py::py_str(found->get_or("id")));
    }
    return found->get_or("answer");
}

/// Copies of the rows, in order; kal::TypeError for a value that is no
/// list of row maps (null included).
Value copied_rows(const Value& rows) {
    if (!rows.is_sequence()) {
        throw kal::TypeError(
            "Wiersze wykazu nie są listą (jest: " + kal::py::rodzaj_wartosci(rows) + ")");
    }
    Value copies = Value::list();
    for (const Value& row : rows.elements()) {
        if (!row.is_map()) {
            throw kal::TypeError(
                "Wiersz wykazu nie jest obiektem (jest: " + kal::py::rodzaj_wartosci(row) + ")");
        }
        copies.push_back(row);
    }
    return copies;
}

/// An area that is present and not zero.
bool usable_area(const Value& area) { return !area.is_none() && !(area == Value(0)); }

/// The area of the new geometry rounded to 4 decimals (half to even on the
/// double); a whole number stays as it is.
Value rounded_geometry_area(const Value& area) {
    if (area.is_int() || area.is_bool()) {
        return area;
    }
    if (!area.is_float()) {
        throw kal::TypeError(
            "Powierzchnia nie jest liczbą (jest: " + kal::py::rodzaj_wartosci(area) + ")");
    }
    return Value(kal::py::py_round(area.as_float(), 4));
}

/// The list of subject parcels of an answered "dzialki_przedmiotowe".
std::vector<Value> subject_list(const Value& decision) {
    if (!(decision.get_or("status") == answered_status())) {
        throw kal::ValueError("Otwarta decyzja dzialki_przedmiotowe");
    }
    std::vector<Value> list;
    for (const std::string& piece :
         kal::text::py_split(kal::py::py_str(decision.get_or("answer")), ",")) {
        std::string stripped = kal::text::py_strip(piece);
        if (!stripped.empty()) {
            list.emplace_back(std::move(stripped));
        }
    }
    return list;
}

bool on_list(const std::vector<Value>& list, const Value& value) {
    for (const Value& item : list) {
        if (item == value) {
            return true;
        }
    }
    return false;
}

} // namespace

Value dane_wzde_dzialki(const Value& rec, const Value& decisions) {
    const std::string key = kal::py::py_str(rec["local_id"]);
    const auto answer = [&decisions, &key](const char* prefix) {
        return answer_of(decisions, std::string(prefix) + ":" + key);
    };

    const Value przedmiotowa = rec.get_or("przedmiotowa");
    if (przedmiotowa.is_bool() && !przedmiotowa.as_bool()) {
        // A neighbouring parcel: only when the surveyor chose to update it.
        if (!(answer("sasiad") == Value("aktualizuj_z_wzde"))) {
            return Value();
        }
    } else if (przedmiotowa.is_none()) {
        if (const Value* subjects = decisions.find("dzialki_przedmiotowe")) {
            const std::vector<Value> list = subject_list(*subjects);
            if (!on_list(list, rec["numer"]) && !on_list(list, rec["identyfikator"])) {
                return Value();
            }
        }
    }

    Value stare =
        kal::py::truthy(rec["ku_rejestr_stare"]) ? rec["ku_rejestr_stare"] : rec["ku_geom_stare"];
    Value nowe =
        kal::py::truthy(rec["ku_rejestr_nowe"]) ? rec["ku_rejestr_nowe"] : rec["ku_geom_nowe"];
    Value pole = rec["pole_ewidencyjne_nowe"];

    const Value zrodlo = answer("ku_zrodlo");
    if (zrodlo == Value("pomin")) {
        return Value();
    }
    if (zrodlo == Value("roznicowo")) {
        nowe = rec["ku_roznicowo"];
    } else if (zrodlo == Value("rejestr")) {
        nowe = rec["ku_rejestr_nowe"];
    } else if (zrodlo == Value("z_geometrii")) {
        nowe = rec["ku_geom_nowe"];
    }

    const Value pole_odp = answer("pole");
    if (pole_odp.is_float()) {
        pole = pole_odp;
    } else if (pole_odp == Value("z_geometrii")) {
        pole = rounded_geometry_area(rec["pow_geom_nowa_ha"]);
        nowe = rec["ku_geom_nowe"];
    }

    const Value bilans = answer("bilans");
    const bool fit = bilans == Value("wyrownaj") ||
                     (!pole_odp.is_none() && !(pole_odp == Value("zostaw"))) ||
                     zrodlo == Value("z_geometrii");
    if (fit && kal::py::truthy(nowe) && usable_area(pole)) {
        nowe = wyrownaj_do_pola(nowe, detail::float_of(pole));
    }

    // Old rows taken from the old geometry are fitted to the old register area.
    if (!kal::py::truthy(rec["ku_rejestr_stare"]) && kal::py::truthy(stare)) {
        const Value& pole_stare = rec["pole_ewidencyjne_stare"];
        if (usable_area(pole_stare)) {
            stare = wyrownaj_do_pola(stare, detail::float_of(pole_stare));
        }
    }

    const bool pole_zmienione = !(pole == rec["pole_ewidencyjne_nowe"]);
    return Value::map({{"klasouzytki_stare", copied_rows(stare)},
                       {"klasouzytki_nowe", copied_rows(nowe)},
                       {"pole_ewidencyjne_nowe", pole},
                       {"pole_zmienione", Value(pole_zmienione)}});
}

} // namespace kal::operat::ledger_change_outline
