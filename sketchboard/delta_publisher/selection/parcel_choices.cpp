// Parcels marked modified without a survey change, the three identities of
// a parcel, and the two pre-export parcel lists.

#include <algorithm>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/inheritance/detail/inheritance.hpp"
#include "sketchboard/delta_publisher/selection/detail/selection.hpp"

namespace kal::sketchboard::delta_publisher {

namespace detail {

namespace {

// Builds two lists from an entity list: parcels marked modified for reasons other than the survey,
// and the rows of a parcel selection. Both public functions first drop what
// without_source_closed_entities removes, then judge parcels by base_entity_status_for_export. The
// export key links a parcel to its synthetic neighbour, to its re-surveyed points and to its row,
// so those places have to build it with the same function. No function here assigns to an entity;
// the results are new lists and maps.
bool parcel_kind(const Entity& ent) {
    return !ent.is_decoration && ent.entity_type != "TEXT" && ent.entity_type != "MTEXT" &&
           entity_is_egib_parcel(ent);
}

bool changed_status(const std::string& status) {
    return status == "new" || status == "modified" || status == "deleted";
}

} // namespace

EntityList mark_non_survey_egib_parcels_for_export(const EntityList& entities) {
    ParcelPass pass(entities);
    // One changed EGIB object that is neither a parcel nor a no-op is enough, so the loop stops at
    // the first. Parcels are left out here, since a modified parcel would otherwise serve as its
    // own evidence.
    bool other_egib_change = false;
    for (const auto& ent : entities) {
        if (!ent || ent->is_decoration || ent->entity_type == "TEXT" ||
            ent->entity_type == "MTEXT" || code_baza(ent->gml_code) != "EGIB" ||
            entity_is_egib_parcel(*ent) || !changed_status(base_entity_status_for_export(*ent)) ||
            pass.is_noop(*ent)) {
            continue;
        }
        other_egib_change = true;
        break;
    }
    EntityList result;
    for (const auto& ent : entities) {
        if (!ent || !parcel_kind(*ent) || base_entity_status_for_export(*ent) != "modified" ||
            has_material_egib_parcel_change(*ent)) {
            continue;
        }
        // An automatic-only modification is listed whatever else changed. Any other one needs a
        // changed EGIB object elsewhere in the list and no changed boundary point on the parcel
        // itself; a parcel with such a point stays out because the survey did reach it.
        if (is_auto_only_egib_parcel_modification(*ent) ||
            (other_egib_change && !pass.has_changed_boundary_point_on(*ent))) {
            result.push_back(ent);
        }
    }
    return result;
}

std::string egib_parcel_public_id(const Entity& ent) {
    // Current attributes win over the original ones, and within each map the key order decides. A
    // blank text does not end the search: with a current id_dzialki of " " and an original
    // numer_dzialki of "12/3", the result is "12/3".
    for (const Value* attrs : {&ent.gml_attributes, &ent.gml_original_attributes}) {
        const Value& map = map_or_empty(*attrs);
        for (const char* key : {"identyfikator_dzialki", "id_dzialki", "idDzialki", "numer_dzialki",
                                "numerDzialki"}) {
            const Value* value = map.find(key);
            if (value == nullptr || value->is_none()) {
                continue;
            }
            std::string text = strip(kal::py::py_str(*value));
            if (!text.empty()) {
                return text;
            }
        }
    }
    // The fixed text keeps the result from ever being empty, so callers can use it as a label or a
    // key without a test.
    std::string local_id = strip(ent.gml_local_id);
    return local_id.empty() ? std::string("dzialka bez ID") : local_id;
}

std::string non_survey_parcel_export_key(const Entity& ent) {
    const std::string local_id = strip(ent.gml_local_id);
    const std::string version_id = strip(ent.gml_version_id);
    // One of the two ids is enough: "A" without a version gives "A|". With neither, the public id
    // stands in, so parcels that have no identifier at all share one key.
    if (!local_id.empty() || !version_id.empty()) {
        return local_id + "|" + version_id;
    }
    return egib_parcel_public_id(ent);
}

std::string non_survey_parcel_display_label(const Entity& ent) {
    const std::string public_id = egib_parcel_public_id(ent);
    const std::string status = entity_status_error_label(ent);
    // The status part is left out when it is empty or would only repeat the id.
    if (!status.empty() && status != public_id) {
        return public_id + " (" + status + ")";
    }
    return public_id;
}

// A lower sort value puts the row nearer the top and also wins when two rows share a key. Only
// missing_status is not selectable; a status not named here, such as from_gml, reaches the last
// return.
Value egib_parcel_selection_state(const Entity& ent) {
    const std::string status = base_entity_status_for_export(ent);
    const auto state = [](const char* text, bool selectable, int sort) {
        return Value::map(
            {{"status", Value(text)}, {"selectable", Value(selectable)}, {"sort", Value(sort)}});
    };
    if (status == "new") {
        return state("nowa - wejdzie do eksportu", true, 0);
    }
    if (status == "deleted") {
        return state("usunieta - wejdzie do eksportu", true, 0);
    }
    if (status == "modified") {
        return has_material_egib_parcel_change(ent)
                   ? state("zmodyfikowana - wejdzie do eksportu", true, 0)
                   : state("bez realnej zmiany - wymaga zaznaczenia do dodatkowego eksportu", true,
                           1);
    }
    if (status == "missing_status") {
        return state("brak statusu sledzenia - nie bedzie eksportowana", false, 3);
    }
    return state("bez zmian - dodatkowa po zaznaczeniu", true, 2);
}

} // namespace detail

std::vector<Value> znajdz_pomijane_dzialki_egib(const EntityList& entities) {
    const EntityList remaining = detail::without_source_closed_entities(entities);
    std::vector<Value> rows;
    // The marking step skips null pointers, so its results can be dereferenced directly. Rows keep
    // entity order, and equal keys are not merged here.
    for (const auto& ent : detail::mark_non_survey_egib_parcels_for_export(remaining)) {
        rows.push_back(Value::map({{"key", Value(detail::non_survey_parcel_export_key(*ent))},
                                   {"id_dzialki", Value(detail::egib_parcel_public_id(*ent))},
                                   {"label", Value(detail::non_survey_parcel_display_label(*ent))},
                                   {"detail", Value(detail::entity_status_error_label(*ent))}}));
    }
    return rows;
}

std::vector<Value> znajdz_dzialki_egib_do_wyboru(const EntityList& entities) {
    const EntityList remaining = detail::without_source_closed_entities(entities);
    EntityList changed;
    for (const auto& ent : remaining) {
        if (detail::changed_status(detail::base_entity_status_for_export(*ent))) {
            changed.push_back(ent);
        }
    }
    // Keys are kept instead of pointers, so a row is matched even where the neighbour is a
    // separate object carrying the same ids.
    std::unordered_set<std::string> synthetic;
    for (const auto& neighbour : detail::build_synthetic_modified_neighbors(changed, remaining)) {
        synthetic.insert(detail::non_survey_parcel_export_key(*neighbour));
    }
    // A parcel in force naming a re-surveyed point goes out to follow it.
    std::map<std::string, std::string> following_points;
    for (const auto& found : detail::parcels_on_changed_points(remaining)) {
        // Only a parcel still in its register state is treated as following a point; a changed one
        // already has a status text of its own. A deleted point on the parcel rules it out as
        // well.
        if (found.deleted.empty() &&
            detail::base_entity_status_for_export(*found.parcel) == "from_gml") {
            std::string ids;
            for (const auto& point : found.resurveyed) {
                ids += (ids.empty() ? "" : ", ") + point->gml_local_id;
            }
            following_points.emplace(detail::non_survey_parcel_export_key(*found.parcel),
                                     std::move(ids));
        }
    }
    std::vector<Value> rows;
    std::map<std::string, std::size_t> place;
    for (const auto& ent : remaining) {
        if (!detail::parcel_kind(*ent) ||
            detail::base_entity_status_for_export(*ent) == "historical") {
            continue;
        }
        const Value state = detail::egib_parcel_selection_state(*ent);
        const std::string key = detail::non_survey_parcel_export_key(*ent);
        Value row = Value::map({{"key", Value(key)},
                                {"id_dzialki", Value(detail::egib_parcel_public_id(*ent))},
                                {"label", Value(detail::non_survey_parcel_display_label(*ent))},
                                {"detail", Value(detail::entity_status_error_label(*ent))},
                                {"status", state["status"]},
                                {"selectable", state["selectable"]},
                                {"sort", state["sort"]}});
        // The status text and rank from the parcel's own state are replaced, while selectable
        // stays as that state gave it. Rank 0 puts the parcel among the real changes.
        if (synthetic.count(key) != 0) {
            row.set("status", Value("wymagana nowa wersja - nowy punkt na wspolnej granicy; "
                                    "zaznacz, aby potwierdzic"));
            row.set("synthetic_neighbor", Value(true));
            row.set("sort", Value(0));
        }
        // The synthetic case takes precedence, so one row never carries both markers.
        if (const auto point = following_points.find(key);
            point != following_points.end() && synthetic.count(key) == 0) {
            row.set("status",
                    Value("dołączona jako podpierająca – wskazuje przemierzony punkt graniczny " +
                          point->second));
            row.set("dla_punktu_granicznego", Value(true));
            row.set("sort", Value(0));
        }
        // Each key keeps one row, at the position where it was first met. A later duplicate
        // replaces it only with a strictly lower sort: 2 then 0 swaps the row, 0 then 0 keeps the
        // first.
        const auto it = place.find(key);
        if (it == place.end()) {
            place.emplace(key, rows.size());
            rows.push_back(std::move(row));
        } else if (row["sort"].as_int() < rows[it->second]["sort"].as_int()) {
            rows[it->second] = std::move(row);
        }
    }
    // This has to follow the loop, because place holds indexes into rows that sorting would upset.
    // Labels are compared as text, so "12/10" comes before "12/2"; rows equal in rank and label
    // keep their entity order.
    std::stable_sort(rows.begin(), rows.end(), [](const Value& a, const Value& b) {
        const auto sa = a["sort"].as_int();
        const auto sb = b["sort"].as_int();
        if (sa != sb) {
            return sa < sb;
        }
        const auto& la =
            a["label"].as_str().empty() ? a["id_dzialki"].as_str() : a["label"].as_str();
        const auto& lb =
            b["label"].as_str().empty() ? b["id_dzialki"].as_str() : b["label"].as_str();
        return la < lb;
    });
    return rows;
}

} // namespace kal::sketchboard::delta_publisher
