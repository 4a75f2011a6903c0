// Boundary points: the changed points with their reasons, and the new
// points whose designation an existing point already carries.

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "operat/ledger_change_outline/detail/internal.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"

namespace kal::operat::ledger_change_outline {

namespace {

bool is_boundary_point(const Entity& ent) { return ent.gml_code == "EGPG" && is_main(ent); }

// A missing key gives an empty text, just as an empty value does, so callers need only one test.
std::string attr_text(const Value& attributes, const char* key) {
    const Value* value = attributes.find(key);
    return value == nullptr ? std::string() : kal::py::text_or_empty(*value);
}

Value text_list(const std::vector<std::string>& names) {
    Value list = Value::list();
    for (const std::string& name : names) {
        list.push_back(Value(name));
    }
    return list;
}

/// The two designation texts of a point: the short point id and the
/// designation in the source material.
std::vector<std::string> designations(const Entity& ent) {
    // The result has two entries in a fixed order, and either may be empty. The filing loop in
    // kolizje_oznaczen_punktow relies on this when it compares a later entry with the first.
    const Value a = attrs(ent);
    return {krotkie_id_punktu(a.get_or("id_punktu")),
            kal::text::py_strip(attr_text(a, "ozn_w_materiale_zrodlowym"))};
}

} // namespace

// Only a text with at least two dots is taken as a full identifier and cut after the last dot:
// "A.B.57" gives "57". With fewer dots, as in "1.57", the dot may belong to the number itself, so
// the text stays whole.
std::string krotkie_id_punktu(const Value& raw) {
    const std::string text = kal::text::py_strip(kal::py::text_or_empty(raw));
    if (std::count(text.begin(), text.end(), '.') >= 2) {
        return text.substr(text.rfind('.') + 1);
    }
    return text;
}

// Gives one record per boundary point with a changed status, even when no reason is found; such a
// point is marked as having no substantive change and the plan passes over it.
Value analizuj_punkty(const EntityList& entities) {
    Value records = Value::list();
    for (const EntityPtr& pointer : entities) {
        const Entity& ent = *pointer;
        if (!is_boundary_point(ent)) {
            continue;
        }
        const std::string point_status = status(ent);
        if (!is_changed_status(point_status)) {
            continue;
        }
        // The distance between the first old and the first present coordinate, so a shift of 3 m
        // and 4 m gives 5 m. It stays 0.0 when either list is empty, and then no shift is
        // reported.
        double displacement = 0.0;
        if (!ent.gml_original_points.empty() && !ent.points.empty()) {
            const double dx = ent.gml_original_points.front().first - ent.points.front().first;
            const double dy = ent.gml_original_points.front().second - ent.points.front().second;
            displacement = std::sqrt(dx * dx + dy * dy);
        }
        std::vector<std::string> reasons;
        // A modified status adds no reason by itself; a shift or an attribute change has to supply
        // one.
        if (point_status == "new") {
            reasons.push_back(std::string("punkt ") + "nowy");
        } else if (point_status == "deleted") {
            reasons.push_back(std::string("punkt ") + "usuniety");
        }
        // The comparison is strict, so a shift of exactly the tolerance does not count.
        if (displacement > POINT_TOL_M) {
            reasons.push_back("przesuniecie " + kal::py::fixed(displacement, 3) + " m");
        }
        const std::vector<std::string> changed = attr_changes(ent);
        if (!changed.empty()) {
            std::string names;
            for (const std::string& name : changed) {
                names += (names.empty() ? "" : ", ") + name;
            }
            reasons.push_back("zmiana atrybutow: " + names);
        }
        records.push_back(Value::map(
            {{"local_id", Value(ent.gml_local_id)},
             {"id_punktu", Value(attr_text(attrs(ent), "id_punktu"))},
             {"status", Value(point_status)},
             {"wzde", Value(reasons.empty() ? "brak_zmian_merytorycznych" : "proponowane")},
             {"powody", text_list(reasons)}}));
    }
    return records;
}

// Gives one record per pair of a new and an existing point that share a designation, however many
// they share. The distance is reported but does not limit the search, so points far apart are
// paired as well.
Value kolizje_oznaczen_punktow(const EntityList& entities) {
    // Instead of comparing every new point with every existing one, the
    // existing points are filed under each of their designations in input
    // order; the hits of a new point, merged in that order, give the same
    // records as the pairwise loop.
    std::vector<const Entity*> existing;
    std::vector<const Entity*> added;
    for (const EntityPtr& pointer : entities) {
        const Entity& ent = *pointer;
        // Deleted points no longer hold their designation. Points without coordinates are dropped
        // here, which is what allows the front() calls below.
        if (!is_boundary_point(ent) || status(ent) == "deleted" || ent.points.empty()) {
            continue;
        }
        (status(ent) == "new" ? added : existing).push_back(&ent);
    }
    // Runs parallel to existing: the same index leads to the point and to its designations, and
    // the map stores these indices.
    std::vector<std::vector<std::string>> existing_designations;
    std::map<std::string, std::vector<std::size_t>> by_designation;
    existing_designations.reserve(existing.size());
    for (std::size_t i = 0; i < existing.size(); ++i) {
        existing_designations.push_back(designations(*existing[i]));
        const auto& names = existing_designations.back();
        for (std::size_t k = 0; k < names.size(); ++k) {
            // The same text twice files the point once.
            if (k == 0 || names[k] != names[0]) {
                by_designation[names[k]].push_back(i);
            }
        }
    }
    Value records = Value::list();
    for (const Entity* point : added) {
        std::set<std::string> own;
        for (const std::string& name : designations(*point)) {
            // An empty text and "-" mean that no designation was given. Existing points are still
            // filed under them, but since they never enter this set they are never looked up.
            if (!name.empty() && name != "-") {
                own.insert(name);
            }
        }
        if (own.empty()) {
            continue;
        }
        const double x = point->points.front().first;
        const double y = point->points.front().second;
        std::vector<std::size_t> hits;
        for (const std::string& name : own) {
            const auto found = by_designation.find(name);
            if (found != by_designation.end()) {
                hits.insert(hits.end(), found->second.begin(), found->second.end());
            }
        }
        // Hits arrive grouped by name, so a point found under two names appears twice. Lists {0,
        // 3} and {3} give 0, 3, 3, and after sorting and removing duplicates 0, 3, which is input
        // order.
        std::sort(hits.begin(), hits.end());
        hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
        for (const std::size_t i : hits) {
            const Entity& other = *existing[i];
            std::string shared;
            for (const std::string& name : existing_designations[i]) {
                // If both designations match, the alphabetically smaller one is reported, so "10"
                // comes before "9". The set holds no empty text, so an empty result here can only
                // mean that nothing has matched yet.
                if (own.count(name) != 0 && (shared.empty() || name < shared)) {
                    shared = name;
                }
            }
            const Value a = attrs(other);
            std::string operat = attr_text(a, "numer_operatu_technicznego");
            // The second attribute serves only as a fallback; if both are empty, the collision
            // warning omits the reference.
            if (operat.empty()) {
                operat = attr_text(a, "operat");
            }
            const double dx = x - other.points.front().first;
            const double dy = y - other.points.front().second;
            // The designation and the local id belong to the new point as matched, while the point
            // id and survey reference come from the existing one. The distance is rounded to 0.1
            // m.
            records.push_back(Value::map(
                {{"oznaczenie", Value(shared)},
                 {"local_id", Value(point->gml_local_id)},
                 {"punkt_zasobu", Value(attr_text(a, "id_punktu"))},
                 {"operat", Value(operat)},
                 {"odleglosc_m", Value(kal::py::py_round(std::sqrt(dx * dx + dy * dy), 1))}}));
        }
    }
    return records;
}

} // namespace kal::operat::ledger_change_outline
