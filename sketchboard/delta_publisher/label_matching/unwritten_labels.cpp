// The label edits of the drawing that the export does not write: a label
// moved, turned, re-anchored, drawn or deleted by hand whose object goes out
// without it (or not at all); and, once the files are written, every drawn
// label and object of status new or modified that they do not hold.  Each
// is named, so that no edit is lost in silence; nothing here changes what
// is exported.

#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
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
#include "sketchboard/delta_publisher/selection/detail/selection.hpp"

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

/// The remedy that takes out a parcel with its label edit: its key in
/// force_non_survey_egib_parcel_keys of the choices file, and for a
/// neighbouring parcel its naming among the subject parcels besides.
std::string parcel_key_remedy(const Entity& parcel, bool neighbour) {
    return std::string(neighbour ? "opis działki sąsiedniej" : "opis działki") +
           " nie jest zmianą jej danych ewidencyjnych; " +
           (neighbour ? "wskazanie jej jako działki przedmiotowej (dzialki_przedmiotowe) razem "
                        "z wpisaniem"
                      : "wpisanie") +
           " klucza „" + non_survey_parcel_export_key(parcel) +
           "” do force_non_survey_egib_parcel_keys w pliku --choices wyeksportuje działkę z "
           "etykietą";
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
    if (entity_is_egib_parcel(parent) && (neighbour || status != "modified")) {
        // Neither marking the parcel nor naming it a subject parcel takes out
        // a parcel whose data did not change: only its key among the parcels
        // kept without a survey change does.
        return parcel_key_remedy(parent, neighbour);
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

namespace {

/// The objects by register and lokalnyId, the first drawn entity of each.
std::unordered_map<std::string, EntityPtr> objects_by_key(const EntityList& entities) {
    std::unordered_map<std::string, EntityPtr> objects;
    for (const auto& ent : entities) {
        if (ent && !is_text_entity(*ent) && !ent->is_decoration && !ent->gml_code.empty() &&
            !strip(ent->gml_local_id).empty()) {
            objects.try_emplace(code_baza(ent->gml_code) + "\n" + strip(ent->gml_local_id), ent);
        }
    }
    return objects;
}

/// What the selection knows of the labels' objects: the drawn objects, those
/// that go out with their label edits, and the neighbours left out.
struct LabelContext {
    std::unordered_map<std::string, EntityPtr> objects;
    std::unordered_set<std::string> going_out;
    std::unordered_set<std::string> neighbour_keys;

    LabelContext(const EntityList& entities,
                 const std::vector<std::pair<std::string, EntityList>>& exported,
                 const EntityList& neighbours)
        : objects(objects_by_key(entities)) {
        for (const auto& [baza, list] : exported) {
            for (const auto& ent : list) {
                if (ent && writes_label_edits(*ent)) {
                    going_out.insert(baza + "\n" + strip(ent->gml_local_id));
                }
            }
        }
        for (const auto& ent : neighbours) {
            neighbour_keys.insert(code_baza(ent->gml_code) + "\n" + strip(ent->gml_local_id));
        }
    }
};

std::string parent_local_id(const Entity& label) {
    return kal::py::trimmed_text(
        map_or_empty(label.gml_attributes).get_or("label_parent_local_id"));
}

/// The warning of a label edit whose object the selection leaves out (or
/// takes without its label edits), by the reasons `unwritten_reason` knows.
std::optional<std::string> selection_label_warning(const LabelContext& context,
                                                   const std::string& baza, const Entity& label) {
    if (!label_entity_has_explicit_change(label)) {
        return std::nullopt;
    }
    const std::string parent_id = parent_local_id(label);
    const std::string key = baza + "\n" + parent_id;
    const auto parent = context.objects.find(key);
    if (parent_id.empty() || parent == context.objects.end() || context.going_out.count(key) != 0) {
        return std::nullopt;
    }
    const auto reason = unwritten_reason(*parent->second, context.neighbour_keys.count(key) != 0);
    if (!reason) {
        return std::nullopt;
    }
    return baza + ": etykieta „" + label_text_value(label) + "” obiektu lokalnyId=" + parent_id +
           " (" + edit_description(*parent->second, label) + ") nie trafi do eksportu: " + *reason +
           ".";
}

std::string place_of(const Entity& ent) {
    if (ent.points.empty()) {
        return "bez położenia";
    }
    return "w punkcie (" + kal::py::fixed(ent.points.front().first, 2) + ", " +
           kal::py::fixed(ent.points.front().second, 2) + ")";
}

bool named_in(const std::vector<std::string>& warnings, const std::string& local_id) {
    for (const auto& warning : warnings) {
        if (warning.find(local_id) != std::string::npos) {
            return true;
        }
    }
    return false;
}

/// Why a drawn label the written files do not hold is left out, beyond the
/// reasons the selection gives.
std::string unheld_label_reason(const LabelContext& context, const std::string& baza,
                                const Entity& label, const WrittenDrawing& written) {
    const std::string parent_id = parent_local_id(label);
    const std::string key = baza + "\n" + parent_id;
    const auto parent = parent_id.empty() ? context.objects.end() : context.objects.find(key);
    if (parent == context.objects.end()) {
        return std::string("nie odpowiada żadnemu obiektowi eksportu (nie jest powiązana z "
                           "obiektem, a jej tekst i położenie nie wskazują żadnego)");
    }
    const Entity& object = *parent->second;
    if (written.local_ids.count(key) != 0) {
        return "obiekt lokalnyId=" + parent_id +
               " trafi do eksportu bez niej (jej tekst nie jest opisem obiektu albo obiekt ma "
               "już inną etykietę)";
    }
    if (base_entity_status_for_export(object) == "deleted") {
        return "jej obiekt lokalnyId=" + parent_id + " jest usuwany w tym eksporcie";
    }
    if (entity_is_egib_parcel(object)) {
        return "działka oznaczona jako zmodyfikowana nie trafi do eksportu, bo " +
               parcel_key_remedy(object, false);
    }
    return "obiekt lokalnyId=" + parent_id +
           " nie trafi do eksportu (nie ma zmiany do zapisu); oznaczenie go jako "
           "zmodyfikowanego wraz ze zmianą jego danych wyeksportuje etykietę";
}

} // namespace

std::vector<std::string>
unwritten_label_edit_warnings(const EntityList& entities, const LabelMap& label_entities_by_baza,
                              const std::vector<std::pair<std::string, EntityList>>& exported,
                              const EntityList& neighbours) {
    const LabelContext context(entities, exported, neighbours);
    std::vector<std::string> warnings;
    for (const auto& [baza, labels] : label_entities_by_baza) {
        for (const auto& label : labels) {
            if (label) {
                if (auto warning = selection_label_warning(context, baza, *label)) {
                    warnings.push_back(std::move(*warning));
                }
            }
        }
    }
    return warnings;
}

void note_written_objects(WrittenDrawing& written, const std::string& baza,
                          const std::vector<GMLObjectPtr>& objects) {
    for (const auto& obj : objects) {
        if (!obj || obj->change_type == "historical") {
            continue;
        }
        if (!obj->lokalny_id.empty()) {
            written.local_ids.insert(baza + "\n" + obj->lokalny_id);
        }
        for (const auto& [field, into] :
             {std::pair{"_drawn_entity_serial", &written.entity_serials},
              std::pair{"_drawn_label_serial", &written.label_serials}}) {
            const auto value = obj->get_field(field);
            if (value && value->is_int()) {
                into->insert(static_cast<std::uint64_t>(value->as_int()));
            }
        }
    }
}

std::vector<std::string> unaccounted_drawn_change_warnings(
    const EntityList& entities, const LabelMap& label_entities_by_baza,
    const std::vector<std::pair<std::string, EntityList>>& exported, const EntityList& neighbours,
    const WrittenDrawing& written, const std::set<std::string>& selected_bazy,
    const std::vector<std::string>& given_warnings) {
    const LabelContext context(entities, exported, neighbours);
    std::vector<std::string> warnings;
    std::unordered_set<std::uint64_t> labels;
    for (const auto& [baza, list] : label_entities_by_baza) {
        for (const auto& label : list) {
            if (!label || !labels.insert(label->serial()).second) {
                continue;
            }
            const std::string status = normalize_entity_status(label->gml_status);
            if ((status != "new" && status != "modified") ||
                written.label_serials.count(label->serial()) != 0 ||
                selection_label_warning(context, baza, *label)) {
                continue;
            }
            warnings.push_back(
                baza + ": etykieta „" + label_text_value(*label) + "” " + place_of(*label) + " (" +
                (status == "new" ? "dodana" : "zmieniona") + ") nie trafi do eksportu: " +
                unheld_label_reason(context, baza, *label, written) + ".");
        }
    }
    for (const auto& ent : entities) {
        if (!ent || is_text_entity(*ent) || ent->is_decoration || ent->gml_code.empty()) {
            continue;
        }
        const std::string baza = code_baza(ent->gml_code);
        const std::string status = normalize_entity_status(ent->gml_status);
        if (selected_bazy.count(baza) == 0 || (status != "new" && status != "modified") ||
            written.entity_serials.count(ent->serial()) != 0) {
            continue;
        }
        const std::string local_id = strip(ent->gml_local_id);
        if (!local_id.empty() && (written.local_ids.count(baza + "\n" + local_id) != 0 ||
                                  named_in(given_warnings, local_id))) {
            continue;
        }
        warnings.push_back(baza + ": obiekt " + ent->gml_code +
                           (local_id.empty() ? std::string() : " lokalnyId=" + local_id) + " " +
                           place_of(*ent) + " (" + (status == "new" ? "nowy" : "zmodyfikowany") +
                           ") nie trafi do eksportu: eksport nie wybrał go do zapisu.");
    }
    return warnings;
}

} // namespace kal::sketchboard::delta_publisher::detail
