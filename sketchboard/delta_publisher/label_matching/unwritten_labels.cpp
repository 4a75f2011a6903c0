// The label edits of the drawing that the export does not write: a label
// moved, turned, re-anchored, drawn or deleted by hand whose object goes out
// without it (or not at all).  Each is named, so that no edit is lost in
// silence; nothing here changes what is exported.

#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/label_matching/detail/label_matching.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

bool is_text_entity(const Entity& ent) {
    return ent.entity_type == "TEXT" || ent.entity_type == "MTEXT";
}

bool has_stored(const Entity& ent, const std::string& key) {
    return kal::py::truthy(map_or_empty(ent.gml_original_attributes).get_or(key)) ||
           kal::py::truthy(map_or_empty(ent.gml_attributes).get_or(key));
}

/// The register's presentation of the object is what a modified object's
/// label edits are written into; an object of the register without one gets
/// none made for it.
bool has_source_presentation(const Entity& ent) {
    return has_stored(ent, bound().SOURCE_PRESENTATION_XMLS_ATTR);
}

bool from_register_file(const Entity& ent) {
    return has_stored(ent, bound().SOURCE_FEATURE_XML_ATTR);
}

/// Whether the export writes the label edits of `parent`, which goes out.
bool writes_label_edits(const Entity& parent) {
    const std::string status = base_entity_status_for_export(parent);
    if (status == "new" || status == "deleted") {
        return true;
    }
    return status == "modified" && (has_source_presentation(parent) || !from_register_file(parent));
}

/// What the edit changed, as the warning says it.
std::string edit_description(const Entity& parent, const Entity& label) {
    const std::string status = kal::text::lower(strip(label.gml_status));
    if (status == "deleted") {
        return "usunięta";
    }
    std::vector<std::string> parts;
    if (status == "new") {
        parts.emplace_back("dodana");
    }
    const Value& stored = map_or_empty(parent.gml_attributes);
    std::optional<double> moved;
    if (!label.gml_original_points.empty() && !label.points.empty()) {
        moved = std::hypot(label.points.front().first - label.gml_original_points.front().first,
                           label.points.front().second - label.gml_original_points.front().second);
    } else if (const auto before = normalize_label_point_ne(stored.get_or("label_position"))) {
        if (const auto now = label_entity_point_ne(label)) {
            moved = std::hypot(now->first - before->first, now->second - before->second);
        }
    }
    if (moved && *moved > 0.02) {
        parts.push_back("przesunięta o " + kal::py::fixed(*moved, 2) + " m");
    }
    if (const auto rotation = to_real(stored.get_or("label_rotation"))) {
        const auto now = label_entity_rotation_internal(label);
        if (now && std::fabs(*now - *rotation) > 1e-06) {
            parts.emplace_back("obrócona");
        }
    }
    if (const auto justification = coerce_label_justification(stored.get_or("label_justification"));
        justification && label_justification_from_label_entity(label) != *justification) {
        parts.emplace_back("zmieniona justyfikacja");
    }
    if (parts.empty()) {
        parts.emplace_back("zmieniona");
    }
    return kal::text::join(parts, ", ");
}

/// Why the edit of a label of `parent`, which does not go out with it, is
/// lost and what would take it out; nothing when no warning is due: the
/// object is deleted (its labels end with it), or it is marked modified and
/// kept back for having nothing to write (its label stands where the
/// register has it) or for a reason warned of on its own.
std::optional<std::string> unwritten_reason(const Entity& parent, bool neighbour) {
    const std::string status = base_entity_status_for_export(parent);
    if (status == "deleted") {
        return std::nullopt;
    }
    if (!has_source_presentation(parent) && from_register_file(parent)) {
        return std::string("obiekt nie ma w zasobie prezentacji graficznej, a eksport różnicowy "
                           "nie tworzy jej dla obiektu z zasobu");
    }
    if (neighbour && entity_is_egib_parcel(parent)) {
        return std::string("opis działki sąsiedniej nie jest zmianą jej danych; wskazanie jej "
                           "jako działki przedmiotowej (dzialki_przedmiotowe w --choices) "
                           "wyeksportuje etykietę");
    }
    if (neighbour) {
        return std::string("opis obiektu poza działkami przedmiotowymi nie jest zmianą jego "
                           "danych; wskazanie działki, na której leży, jako przedmiotowej "
                           "(dzialki_przedmiotowe w --choices) wyeksportuje etykietę");
    }
    if (status == "modified") {
        return std::nullopt;
    }
    return std::string("sam obiekt nie jest zmieniony; oznaczenie go jako zmodyfikowanego "
                       "wyeksportuje etykietę");
}

} // namespace

std::vector<std::string>
unwritten_label_edit_warnings(const EntityList& entities, const LabelMap& label_entities_by_baza,
                              const std::vector<std::pair<std::string, EntityList>>& exported,
                              const EntityList& neighbours) {
    // The objects by register and lokalnyId, the first drawn entity of each.
    std::unordered_map<std::string, EntityPtr> objects;
    for (const auto& ent : entities) {
        if (ent && !is_text_entity(*ent) && !ent->is_decoration && !ent->gml_code.empty() &&
            !strip(ent->gml_local_id).empty()) {
            objects.try_emplace(code_baza(ent->gml_code) + "\n" + strip(ent->gml_local_id), ent);
        }
    }
    std::unordered_set<std::string> going_out;
    for (const auto& [baza, list] : exported) {
        for (const auto& ent : list) {
            if (ent && writes_label_edits(*ent)) {
                going_out.insert(baza + "\n" + strip(ent->gml_local_id));
            }
        }
    }
    std::unordered_set<std::string> neighbour_keys;
    for (const auto& ent : neighbours) {
        neighbour_keys.insert(code_baza(ent->gml_code) + "\n" + strip(ent->gml_local_id));
    }

    std::vector<std::string> warnings;
    for (const auto& [baza, labels] : label_entities_by_baza) {
        for (const auto& label : labels) {
            if (!label || !label_entity_has_explicit_change(*label)) {
                continue;
            }
            const std::string parent_id = kal::py::trimmed_text(
                map_or_empty(label->gml_attributes).get_or("label_parent_local_id"));
            const std::string key = baza + "\n" + parent_id;
            const auto parent = objects.find(key);
            if (parent_id.empty() || parent == objects.end() || going_out.count(key) != 0) {
                continue;
            }
            const auto reason = unwritten_reason(*parent->second, neighbour_keys.count(key) != 0);
            if (!reason) {
                continue;
            }
            warnings.push_back(baza + ": etykieta „" + label_text_value(*label) +
                               "” obiektu lokalnyId=" + parent_id + " (" +
                               edit_description(*parent->second, *label) +
                               ") nie trafi do eksportu: " + *reason + ".");
        }
    }
    return warnings;
}

} // namespace kal::sketchboard::delta_publisher::detail
