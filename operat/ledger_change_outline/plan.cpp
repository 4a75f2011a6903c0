// Plan building: the work plan of a cadastral update from the analysis of
// the drawing against the register.

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "host/building_sheet_choices/building_sheet_choices.hpp"
#include "operat/ledger_change_outline/detail/decisions_internal.hpp"
#include "operat/ledger_change_outline/detail/internal.hpp"
#include "operat/ledger_change_outline/detail/plan_internal.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"

namespace kal::operat::ledger_change_outline {

namespace {

// The gate for parcels, buildings and points alike: a record without this exact value adds no
// items, decisions or warnings of its own to the plan.
bool is_proposed(const Value& record) { return record["wzde"] == Value("proponowane"); }

Value text_list(const std::vector<std::string>& texts) {
    Value list = Value::list();
    for (const std::string& text : texts) {
        list.push_back(Value(text));
    }
    return list;
}

/// A list holding the token when `has_work`, else an empty one.
Value token_if(bool has_work, const char* token) {
    return has_work ? Value::list({Value(token)}) : Value::list();
}

// Items and their labels are parallel lists, matched by position. The land step is the exception,
// as it passes relations without labels. An empty item list leaves the step in the plan with
// nothing to do.
Value step(const char* id, const char* label, int stage, Value items, Value items_label) {
    return Value::map({{"id", Value(id)},
                       {"label", Value(label)},
                       {"stage", Value(stage)},
                       {"items", std::move(items)},
                       {"items_label", std::move(items_label)}});
}

/// "Nowy punkt ...": a designation of a new point that the register already
/// uses for a point nearby.  Values are written as the host language's str()
/// writes them (texts as they are, 12.0 with its decimal).
std::string collision_warning(const Value& collision) {
    // With designation 57, stock point P1, survey K7 and distance 12.0 the text runs "Nowy punkt
    // 57: to oznaczenie ma juz punkt zasobu P1 (K7), 12.0 m dalej", followed by the advice to
    // consider another designation.
    std::string text = "Nowy punkt " + kal::py::py_str(collision["oznaczenie"]) +
                       ": to oznaczenie ma juz punkt zasobu " +
                       kal::py::py_str(collision["punkt_zasobu"]);
    const Value& operat = collision["operat"];
    // The survey reference may be empty, and then the brackets are left out as well.
    if (kal::py::truthy(operat)) {
        text += " (" + kal::py::py_str(operat) + ")";
    }
    text += ", " + kal::py::py_str(collision["odleglosc_m"]) +
            " m dalej - rozwaz inne oznaczenie nowego punktu.";
    return text;
}

// Decisions are keyed by their own id, so two decisions with the same id share one entry and the
// later one stands.
void store(Value& decisions, const Value& made) { decisions.set(made["id"].as_str(), made); }

} // namespace

// Turns the analysis into steps, decisions and warnings. Parcels come first, since their subject
// or neighbour role decides whether they get a WZDE; buildings and points follow, and the
// collected lists then fill the steps. The analysis is changed in place: proposed parcel records
// gain the "przedmiotowa" key, and the analysis stored in the plan includes it.
Value zbuduj_plan(Value& analiza, const Value& przedmiotowe) {
    Value decisions = Value::map();
    Value warnings = Value::list();
    // The collision list is optional: a missing key and an empty list both mean no such warnings.
    if (const Value* collisions = analiza.find("kolizje_oznaczen");
        collisions != nullptr && kal::py::truthy(*collisions)) {
        for (const Value& collision : collisions->elements()) {
            warnings.push_back(Value(collision_warning(collision)));
        }
    }
    (void)analiza["dzialki"]; // KeyError before any record changes
    const Value split = przedmiotowe_z_podzialu(analiza, przedmiotowe);
    // Records whether the caller named any subject parcels at all. This decides at the end of the
    // loop whether the plan has to ask for them.
    const bool subjects_given = kal::py::truthy(przedmiotowe);
    Value wzde_ids = Value::list();
    Value wzde_labels = Value::list();
    // Collects the numbers of all proposed parcels, neighbours included, whereas the two WZDE
    // lists leave the neighbours out.
    Value proposed_numbers = Value::list();
    // The loop runs by index because it writes into the records it visits. It adds and removes
    // none, so the count stays valid.
    const std::size_t parcel_count = analiza["dzialki"].size();
    for (std::size_t i = 0; i < parcel_count; ++i) {
        if (!is_proposed(analiza["dzialki"][i])) {
            continue;
        }
        // The caller's record itself takes the key.
        Value& rec = analiza.find_mutable("dzialki")->at_mutable(i);
        // Three outcomes are possible: subject, neighbour, or unknown when the optional is empty.
        // Membership in the split settles the matter before the caller's list is consulted.
        std::optional<bool> subject;
        if (split.includes(rec["local_id"])) {
            subject = true;
        } else {
            subject = czy_przedmiotowa(rec, przedmiotowe);
        }
        // An unknown role is stored as none, which keeps it apart from a definite false.
        rec.set("przedmiotowa", subject ? Value(*subject) : Value());
        // Taken after the key is set, so the decision functions below see the role of the parcel
        // too.
        const Value parcel = rec;
        proposed_numbers.push_back(parcel.get_or("numer"));
        // Only a definite false makes a neighbour. A parcel of unknown role goes on as a subject
        // and keeps its WZDE until the question below is answered.
        if (subject == std::optional<bool>(false)) {
            // A neighbour whose ISD/SPD check passed leads to a decision; otherwise a warning
            // records that its change is graphical only. Neither way adds it to the WZDE items.
            if (const Value* flag = parcel.find("isd_spd_1");
                flag != nullptr && kal::py::truthy(*flag)) {
                store(decisions, decyzja_sasiada(parcel));
            } else {
                warnings.push_back(Value("Dzialka sasiednia " + parcel["numer"].as_str() +
                                         ": zmiana tylko na grafice (" +
                                         detail::join_texts(parcel["powody"], ", ") +
                                         ") - atrybuty bez zmian, bez WZDE."));
            }
            continue;
        }
        wzde_ids.push_back(parcel["local_id"]);
        wzde_labels.push_back(parcel["numer"]);
        // The named value keeps the list of decisions alive while its elements are walked.
        const Value own = decyzje_dzialki(parcel);
        for (const Value& made : own.elements()) {
            store(decisions, made);
        }
        for (const std::string& warning : uwagi_dzialki(parcel)) {
            warnings.push_back(warning);
        }
    }
    // Asks for the subject parcels when something is proposed and the caller named none. The
    // proposed numbers go along joined by commas, for example "12/1, 12/2", neighbours included.
    if (!proposed_numbers.empty() && !subjects_given) {
        store(decisions,
              decision("dzialki_przedmiotowe", "wzde_dzialki", "projekt",
                       "Nie znam dzialek przedmiotowych tej pracy. Podaj ich numery po przecinku "
                       "- WZDE i zmiany atrybutow dotycza tylko ich (Przykazanie 1).",
                       Value::list(), Value(detail::join_texts(proposed_numbers, ", ")), "text"));
    }
    const auto& sheet = detail::bound().building_sheet_choices;
    Value building_ids = Value::list();
    Value building_labels = Value::list();
    for (const Value& building : analiza["budynki"].elements()) {
        if (!is_proposed(building)) {
            continue;
        }
        // No decision is stored when the function finds nothing to ask about the building's area.
        if (const std::optional<Value> area = decyzja_pola_zabudowy(building)) {
            store(decisions, *area);
        }
        const Value& id_budynku = building["id_budynku"];
        // Checked inside the loop, so an analysis without proposed buildings does not depend on
        // this function being present.
        kal::plugin::require_function(sheet->powiat_z_identyfikatora, "powiat_z_identyfikatora",
                                      kal::host::building_sheet_choices::MODULE_NAME);
        const std::string powiat = sheet->powiat_z_identyfikatora(id_budynku);
        // Stays empty unless the building carries a premise for non-disclosure. Only then is the
        // choice remembered for its district looked up, and only then must that lookup function
        // exist.
        std::string remembered;
        if (const Value* premise = building.find("przeslanka_nieujawnienia");
            premise != nullptr && kal::py::truthy(*premise)) {
            kal::plugin::require_function(sheet->zapamietany, "zapamietany",
                                          kal::host::building_sheet_choices::MODULE_NAME);
            remembered = sheet->zapamietany(powiat);
        }
        if (const std::optional<Value> disclosure =
                decyzja_ujawnienia_budynku(building, remembered)) {
            store(decisions, *disclosure);
        }
        building_ids.push_back(building["local_id"]);
        // A building without an identifier is labelled with its local id, so the label list stays
        // as long as the item list.
        building_labels.push_back(kal::py::truthy(id_budynku) ? id_budynku : building["local_id"]);
    }
    Value point_ids = Value::list();
    Value point_labels = Value::list();
    for (const Value& point : analiza["punkty"].elements()) {
        if (!is_proposed(point)) {
            continue;
        }
        point_ids.push_back(point["local_id"]);
        point_labels.push_back(point["id_punktu"]);
    }
    // The databases with changes drive several steps at once: their names are the items of the
    // differential GML, and whether there are any decides on the survey points, the field sketch
    // and the list of details.
    const std::vector<std::string> bases = detail::bazy_ze_zmianami(analiza);
    const bool changed = !bases.empty();
    const bool points = !point_ids.empty();
    std::vector<std::string> relations = analiza["podzial"]["relacje"].keys();
    // Sorting makes the order of the items independent of the order of the keys in the map.
    std::sort(relations.begin(), relations.end());
    // Steps without work are kept with empty lists and not dropped. The report, the comparison map
    // and the final PDF carry their token unconditionally, so they have an item even when nothing
    // else changed.
    Value steps = Value::list({
        step("wzde_dzialki", "Wykazy zmian danych ewidencyjnych dzialek", 1, wzde_ids, wzde_labels),
        step("wzde_budynki", "Wykazy zmian danych ewidencyjnych budynkow", 1, building_ids,
             building_labels),
        step("sprawozdanie", "Sprawozdanie techniczne", 1, token_if(true, "sprawozdanie"),
             token_if(true, "sprawozdanie")),
        step("gml_roznicowy", "GML roznicowy (EGIB wersjonowany, BDOT500, GESUT)", 1,
             text_list(bases), text_list(bases)),
        step("txt_pikiety", "Pikiety do operatu (brakujace pikiety w zakresie + TXT wg baz)", 1,
             token_if(changed, "TXT"), token_if(changed, "TXT")),
        step("mapa_porownania", "Mapa porownania z terenem (BG + ramka + PDF)", 1,
             token_if(true, "MAPA"), token_if(true, "MAPA")),
        step("szkic_polowy", "Szkic polowy do aktualizacji baz (BG + szablon + PDF)", 1,
             token_if(changed, "SZKIC"), token_if(changed, "SZKIC")),
        step("operat_pdf",
             "Zlozenie operatu PDF (okladka, spis tresci, dokumenty, numeracja stron)", 1,
             token_if(true, "OPERAT"), token_if(true, "OPERAT")),
        step("wykaz_gruntowy", "Wykaz zmian gruntowych (podzial)", 2, text_list(relations),
             Value::list()),
        step("wzde_punkty", "Wykazy zmian danych ewidencyjnych punktow granicznych", 1, point_ids,
             point_labels),
        step("wykaz_pg", "Wykaz wspolrzednych punktow granicznych (kategorie a/b/c)", 1,
             token_if(points, "WYKAZ_PG"), token_if(points, "WYKAZ_PG")),
        step("wykaz_szczegolow", "Wykaz wspolrzednych szczegolow terenowych (z TXT operatu)", 1,
             token_if(changed, "WYKAZ"), token_if(changed, "WYKAZ")),
    });
    // These steps have no items of their own. The "always" key sets them apart from the steps
    // above whose lists are empty for lack of work.
    for (const auto& [id, label] : LATER_STEPS()) {
        steps.push_back(Value::map({{"id", Value(id)},
                                    {"label", Value(label)},
                                    {"stage", Value(2)},
                                    {"items", Value::list()},
                                    {"items_label", Value::list()},
                                    {"always", Value(true)}}));
    }
    // The analysis goes in only now, after the parcel loop has added the roles. Steps, decisions
    // and warnings are moved, so the local variables must not be read after this point.
    Value plan = Value::map({{"version", Value(PLAN_VERSION)},
                             {"profile", Value(PROFILE_KEY)},
                             {"analysis", analiza},
                             {"steps", std::move(steps)},
                             {"decisions", std::move(decisions)},
                             {"warnings", std::move(warnings)},
                             {"outputs", Value::list()}});
    // Comes last because the statuses are refreshed on the assembled plan, with its steps and
    // decisions in place.
    odswiez_statusy(plan);
    return plan;
}

} // namespace kal::operat::ledger_change_outline
