// The questions about one analysed parcel: where the land-use rows of the
// new state come from, which register area it gets and how rows that do not
// add up to that area are balanced; the remark on register rows that
// disagree with the geometry; and the test that two building areas agree.

#include <cmath>
#include <string>
#include <utility>

#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "operat/ledger_change_outline/detail/decisions_internal.hpp"
#include "operat/ledger_change_outline/detail/internal.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"

namespace kal::operat::ledger_change_outline {

namespace {

// Turns one parcel record into the questions that must be answered before its new state can be
// written. decyzje_dzialki checks the source of the land-use rows first, then the register area,
// then the balance between the two, and stops early when a later check would rest on an open area.
// parcel_decision builds each record with an id made of a prefix and the local id, and fmt_ku
// renders rows for the texts. uwagi_dzialki covers changed register rows that have no settlement
// to be compared with. Nothing is stored between calls, and the parcel record is only read.
constexpr const char* STEP = "wzde_dzialki";

/// A number in fixed notation with four decimals.
std::string f4(const Value& number) { return kal::py::fixed(number.as_float(), 4); }
std::string f4(double number) { return kal::py::fixed(number, 4); }

/// The plain text of a value.
std::string text_of(const Value& value) { return kal::py::py_str(value); }

// A missing key counts as false, so optional keys of a record can be tested without failing.
bool truthy_key(const Value& rec, const char* key) {
    const Value* value = rec.find(key);
    return value != nullptr && kal::py::truthy(*value);
}

/// A row list that may be absent: its value, or an empty list.
Value optional_rows(const Value& rec, const char* key) {
    // Absent, null and empty all become an empty list, so callers can use empty() and elements()
    // without further checks.
    const Value* value = rec.find(key);
    if (value == nullptr || !kal::py::truthy(*value)) {
        return Value::list();
    }
    return *value;
}

// The (value, label) tuple is the pair shape that decision() requires of its options.
Value option(const char* value, std::string label) {
    return Value::tuple({Value(value), Value(std::move(label))});
}

/// A decision of the step, its subject the local id value itself.
Value parcel_decision(const std::string& prefix, const Value& local_id, const std::string& question,
                      const Value& options, const Value& recommended,
                      const std::string& kind = "choice") {
    Value d = decision(prefix + text_of(local_id), STEP, text_of(local_id), question, options,
                       recommended, kind);
    // decision() accepts the subject as text only; it is overwritten here so that the record keeps
    // the local id in its own type, while the decision id uses its text.
    d.set("subject", local_id);
    return d;
}

/// The area of a row as a number.
double row_area(const Value& row) { return detail::float_of(row["powierzchnia_ha"]); }

// Builds the "ku_zrodlo:" question. The flag deviates picks the wording: true when the register
// rows were edited but disagree with the settlement, false when the contours changed and the
// register rows did not.
Value land_use_source_decision(const Value& rec, const Value& local_id, const std::string& numer,
                               bool deviates, const Value& settlement, const Value& negatives) {
    const Value& registered = rec["ku_rejestr_nowe"];
    std::string reason;
    if (deviates) {
        reason = "Dzialka " + numer + ": rejestr klasouzytkow po edycji (" + fmt_ku(registered) +
                 ") odbiega o wiecej niz 1 m2 od rozliczenia roznicowego (" + fmt_ku(settlement) +
                 ").";
    } else {
        reason = "Dzialka " + numer +
                 ": kontury uzytkow sie zmienily, ale rejestr klasouzytkow dzialki nie (" +
                 fmt_ku(registered) + "). Rozliczenie roznicowe: " + fmt_ku(settlement) + ".";
    }

    bool boundaries_changed = false;
    if (rec["status"] == Value("modified")) {
        const Value* shape = rec.find("roznica_ksztaltu_m2");
        // An unknown shape difference is treated as a boundary change, and so is an infinite one.
        // The bound is exclusive: 0.01 m2 is still no change, 0.02 m2 is.
        boundaries_changed =
            shape == nullptr || shape->is_none() || shape->as_float() > SHAPE_TOL_M2;
    }

    std::string note;
    const Value& pole_nowe = rec["pole_ewidencyjne_nowe"];
    if (!pole_nowe.is_none()) {
        const Value& geom_nowa = rec["pow_geom_nowa_ha"];
        // This adds only an explanation to the question; it changes neither the options nor the
        // recommendation. With 0.5000 ha registered and 0.5001 ha drawn, the difference of 0.0001
        // exceeds 0.00005 and the note appears.
        if (std::fabs(geom_nowa.as_float() - pole_nowe.as_float()) > AREA_TOL_HA) {
            note = " Pole ewidencyjne " + f4(pole_nowe) + " ha, z grafiki " + f4(geom_nowa);
            note += boundaries_changed
                        ? " ha - granice sie zmienily; przy polu z geometrii (decyzja pole:) "
                          "klasouzytki stanu nowego wynikaja z geometrii."
                        : " ha - bez ustalenia granic pole zostaje, a uzytki rozlicza sie "
                          "roznicowo.";
        }
    }

    if (!negatives.empty()) {
        note +=
            " UWAGA: rozliczenie roznicowe daje ujemna powierzchnie: " + fmt_ku(negatives) + ".";
    }

    Value options = Value::list();
    // A settlement with negative areas is still offered, with the warning above, but it is not
    // recommended below.
    if (!settlement.empty()) {
        options.push_back(
            option("roznicowo", "Pole ewidencyjne uzytku minus czesc wydzielona z geometrii"));
    }
    options.push_back(option("rejestr", "Z rejestru dzialki bez zmian"));
    options.push_back(option("pomin", "Nie tworz WZDE tej dzialki"));

    // The recommendation stays null when there is no usable settlement and the boundaries did not
    // change, so the user has to choose without a hint.
    Value recommended;
    if (!settlement.empty() && negatives.empty()) {
        recommended = Value("roznicowo");
    }
    if (boundaries_changed) {
        const Value& geometry = rec["ku_geom_nowe"];
        if (kal::py::truthy(geometry)) {
            // Inserted at the front so that the geometry option is listed before the settlement
            // and register options.
            options.mutable_elements().insert(
                options.mutable_elements().begin(),
                option("z_geometrii", "Z geometrii nowej (" + fmt_ku(geometry) +
                                          "), jak klasouzytki w GML przy polu z geometrii"));
            // Geometry replaces a recommended settlement only when isd_spd_1 is truthy; otherwise
            // it just fills an empty recommendation. A parcel without that flag and with a
            // settlement free of negative rows therefore keeps "roznicowo".
            if (truthy_key(rec, "isd_spd_1") || recommended.is_none()) {
                recommended = Value("z_geometrii");
            }
        }
    }

    return parcel_decision("ku_zrodlo:", local_id,
                           reason + note + " Ktore wartosci wpisac do stanu nowego?", options,
                           recommended);
}

} // namespace

// Formats rows for question texts: ofu "R", ozu "R", ozk "IIIa" with 0.1234 ha gives "R-RIIIa
// 0.1234". The ozk part is shown only together with ozu, and an empty list gives "brak".
std::string fmt_ku(const Value& ku) {
    std::string text;
    bool first = true;
    for (const Value& row : ku.elements()) {
        if (!row.is_map()) {
            throw kal::TypeError("list indices must be integers or slices, not str");
        }
        std::string label = text_of(row["ofu"]);
        const Value& ozu = row["ozu"];
        if (kal::py::truthy(ozu)) {
            label += "-" + text_of(ozu) + text_of(row["ozk"]);
        }
        if (!first) {
            text += ", ";
        }
        first = false;
        text += label + " " + f4(row_area(row));
    }
    return text.empty() ? std::string("brak") : text;
}

// Returns at most two questions: the source question may be followed by an area question, while
// the balance question comes alone. A deleted parcel has no new state and gets none.
Value decyzje_dzialki(const Value& rec) {
    const Value& local_id = rec["local_id"];
    const std::string numer = text_of(rec["numer"]);
    Value decisions = Value::list();
    if (rec["status"] == Value("deleted")) {
        return decisions;
    }

    const Value settlement = optional_rows(rec, "ku_roznicowo");
    // Every settlement row's area is read here, whether or not a question follows.
    Value negatives = Value::list();
    for (const Value& row : settlement.elements()) {
        if (row_area(row) < 0.0) {
            negatives.push_back(row);
        }
    }
    // The emptiness test matters: without it, a parcel lacking a settlement would be compared with
    // an empty list and reported as deviating.
    const bool deviates = kal::py::truthy(rec["zmiana_ku_rejestr"]) && !settlement.empty() &&
                          !klasouzytki_rowne(rec["ku_rejestr_nowe"], settlement, KU_TOL_DECYZJI_HA);
    // No source question arises when contours and register rows both changed and the rows agree
    // with the settlement, because the edit already matches.
    const bool ask_source =
        (kal::py::truthy(rec["zmiana_ku_geom"]) && !kal::py::truthy(rec["zmiana_ku_rejestr"])) ||
        deviates;
    if (ask_source) {
        decisions.push_back(
            land_use_source_decision(rec, local_id, numer, deviates, settlement, negatives));
    }

    const Value& pole_nowe = rec["pole_ewidencyjne_nowe"];
    // Without a register area the remaining comparisons have no number to work with, so a free
    // numeric answer is requested and the method ends here.
    if (pole_nowe.is_none()) {
        decisions.push_back(parcel_decision(
            "pole:", local_id,
            "Dzialka " + numer + ": brak pola ewidencyjnego w stanie nowym (z geometrii " +
                f4(rec["pow_geom_nowa_ha"]) + " ha). Podaj pole w ha.",
            Value::list(), Value(), "number"));
        return decisions;
    }

    const double nowe = pole_nowe.as_float();
    const double geom_nowa = rec["pow_geom_nowa_ha"].as_float();
    const double geom_stara = rec["pow_geom_stara_ha"].as_float();
    if (std::fabs(geom_nowa - geom_stara) > AREA_TOL_HA) {
        const Value& pole_stare = rec["pole_ewidencyjne_stare"];
        // Asks when the geometry moved but the register area did not follow: geometry 0.5000 ->
        // 0.5200 ha with the area still 0.5000 ha. Had the area been edited to 0.5200 ha, the
        // balance check would run instead. A missing old area counts as not followed.
        if (pole_stare.is_none() || std::fabs(nowe - pole_stare.as_float()) <= AREA_TOL_HA) {
            decisions.push_back(parcel_decision(
                "pole:", local_id,
                "Dzialka " + numer + ": granice sie zmienily (geometria " + f4(geom_stara) +
                    " -> " + f4(geom_nowa) + " ha), a pole ewidencyjne zostalo " + f4(nowe) +
                    " ha. Jakie pole przyjac w stanie nowym?",
                Value::list({option("zostaw", "Zostaw " + f4(nowe) + " ha"),
                             option("z_geometrii", "Z geometrii " + f4(geom_nowa) + " ha")}),
                Value()));
            // The balance is not checked yet, because the area it would be measured against is
            // still in question.
            return decisions;
        }
    }

    // With the source question open, the register rows may be replaced by its answer, so their sum
    // says nothing final. Otherwise rows adding up to 0.4990 ha against 0.5000 ha differ by 0.0010
    // and raise the question.
    if (!ask_source) {
        const Value& registered = rec["ku_rejestr_nowe"];
        if (kal::py::truthy(registered)) {
            const double sum = suma_ha(registered);
            if (std::fabs(sum - nowe) > AREA_TOL_HA) {
                decisions.push_back(parcel_decision(
                    "bilans:", local_id,
                    "Dzialka " + numer + ": suma klasouzytkow w rejestrze " + f4(sum) +
                        " ha rozni sie od pola ewidencyjnego " + f4(nowe) + " ha.",
                    Value::list(
                        {option("wyrownaj", "Wyrownaj proporcjonalnie do pola ewidencyjnego"),
                         option("zostaw", "Zostaw wartosci z rejestru")}),
                    Value("wyrownaj")));
            }
        }
    }
    return decisions;
}

// Gives a remark only for edited register rows without a settlement, the case in which
// decyzje_dzialki cannot detect a deviation. If either row list is empty there is nothing to
// compare and no remark is made.
TextList uwagi_dzialki(const Value& rec) {
    if (!kal::py::truthy(rec["zmiana_ku_rejestr"]) || truthy_key(rec, "ku_roznicowo")) {
        return {};
    }
    const Value& geometry = rec["ku_geom_nowe"];
    if (!kal::py::truthy(geometry)) {
        return {};
    }
    const Value& registered = rec["ku_rejestr_nowe"];
    if (!kal::py::truthy(registered) || klasouzytki_rowne(geometry, registered, KU_TOL_UWAGI_HA)) {
        return {};
    }
    return {"Dzialka " + text_of(rec["numer"]) + ": rejestr (" + fmt_ku(registered) +
            ") odbiega od geometrii (" + fmt_ku(geometry) + ") o wiecej niz 5 m2 na uzytek."};
}

// Accepts a decimal comma or point: "120,5" and "120.9" differ by 0.4 and count as the same. The
// bound is exclusive, so a difference of exactly 0.5 does not, and neither does a not-a-number
// result.
bool same_area_m2(const Value& a, const Value& b) {
    double x = 0.0;
    double y = 0.0;
    try {
        x = kal::py::py_float(kal::text::replace_all(text_of(a), ",", "."));
        y = kal::py::py_float(kal::text::replace_all(text_of(b), ",", "."));
    } catch (const kal::ValueError&) {
        // Areas that are no numbers are not the same.
        return false;
    }
    return std::fabs(x - y) < 0.5;
}

} // namespace kal::operat::ledger_change_outline
