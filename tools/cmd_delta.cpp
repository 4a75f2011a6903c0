// kalviron changes ENTITIES.json [--json]: what the differential export
// decides about each entity of such a file, and for each new or modified
// object the label the pre-assignment gives it and whether its label
// presentation change is marked.

#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/detail/all_stages.hpp"
#include "sketchboard/delta_publisher/shared_with_feature_bridge.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"
#include "tools/commands.hpp"
#include "tools/entity_files.hpp"

namespace kal::tools {

namespace {

namespace dp = sketchboard::delta_publisher;

// The table refuses a second file; a missing one is caught in run_changes.
const OptionTable kOptions{
    .before = "ENTITIES.json",
    .rows = {{.name = "--json", .kind = OptionKind::flag}},
    .positional = true,
    .positional_limit = 1,
    .extra = "za dużo argumentów",
};

/// What the label matching says of one new or modified object.
struct LabelVerdict {
    // False for decorations, texts, entities without a code and objects that are neither new nor
    // modified. For those, label and presentation_changed keep their defaults.
    bool applies = false;
    // Null when the matching found no label for the object.
    dp::EntityPtr label;
    bool presentation_changed = false;
    /// For a label entity: the position of the object it is assigned to.
    std::optional<std::size_t> object_of_label;
};

/// The labels of the entity list: orphans re-linked, presentation changes
/// of modified objects marked (on the entities themselves, which this
/// command owns), then every new or modified object pre-assigned its label.
std::vector<LabelVerdict> match_labels(const dp::EntityList& entities) {
    namespace dpd = dp::detail;
    // The label texts the import would write come from the drawing import's converter,
    // registered when the import module loads.
    sketchboard::feature_bridge::ensure_loaded();
    // The same four registers are used to collect the labels and to mark the changes, so both
    // steps cover the same set.
    const std::vector<std::string> bazy = {"EGIB", "BDOT500", "GESUT", "PRPOG"};
    auto map =
        std::make_shared<const dpd::LabelMap>(dpd::collect_label_entities_by_baza(entities, bazy));
    // Relinking comes before marking, because the marking reads the map and has to see orphaned
    // labels under their restored links. The map is const, so the handle is replaced by the
    // result.
    map = dpd::relink_orphan_copied_labels(entities, map);
    const auto marked = dpd::apply_presentation_label_changes_for_export(
        entities, std::set<std::string>(bazy.begin(), bazy.end()), *map);
    // Entities are compared by address, which works because the marked entities and the list point
    // to the same objects.
    std::set<const dp::Entity*> marked_set;
    for (const auto& ent : marked) {
        marked_set.insert(ent.get());
    }
    // The labels of all registers are joined in one list, as the pre-assignment takes the
    // candidates together and not register by register.
    dp::EntityList labels;
    for (const auto& [baza, list] : *map) {
        labels.insert(labels.end(), list.begin(), list.end());
    }
    // There is one verdict for each entity at the same index, including those the matching passes
    // over. run_changes relies on this when it reads labels[i] beside verdicts[i].
    std::vector<LabelVerdict> verdicts(entities.size());
    std::vector<dpd::LabelMatchItem> items;
    for (std::size_t i = 0; i < entities.size(); ++i) {
        const auto& ent = entities[i];
        // What remains are real objects: texts are candidates for being a label and do not receive
        // one.
        if (ent->gml_code.empty() || ent->is_decoration || ent->entity_type == "TEXT" ||
            ent->entity_type == "MTEXT") {
            continue;
        }
        const std::string status = dpd::base_entity_status_for_export(*ent);
        if (status != "new" && status != "modified") {
            continue;
        }
        verdicts[i].applies = true;
        verdicts[i].presentation_changed = marked_set.contains(ent.get());
        items.push_back({ent, std::nullopt, std::nullopt});
    }
    const auto assigned = dpd::preassign_current_label_entities(items, labels);
    // Maps an entity back to its index. If the same pointer stood in the list twice, emplace would
    // keep the first index.
    std::map<const dp::Entity*, std::size_t> position;
    for (std::size_t i = 0; i < entities.size(); ++i) {
        position.emplace(entities[i].get(), i);
    }
    for (std::size_t i = 0; i < entities.size(); ++i) {
        if (const auto it = assigned.find(entities[i].get()); it != assigned.end()) {
            verdicts[i].label = it->second;
            // The link is stored in both directions. If object 3 gets the label at position 7,
            // verdicts[3].label points to that entity and verdicts[7].object_of_label becomes 3. A
            // label that is not in the list has no position, so just the first direction is
            // stored.
            if (const auto at = position.find(it->second.get()); at != position.end()) {
                verdicts[at->second].object_of_label = i;
            }
        }
    }
    return verdicts;
}

// An object without a label gives a null value. A label whose point or rotation can't be
// determined keeps its text and has null in that field.
Value label_value(const LabelVerdict& verdict) {
    if (!verdict.label) {
        return Value();
    }
    const auto point = dp::detail::label_entity_point_ne(*verdict.label);
    const auto rotation = dp::detail::label_entity_rotation_internal(*verdict.label);
    return Value::map(
        {{"text", Value(dp::detail::label_text_value(*verdict.label))},
         {"point_ne", point ? Value::list({Value(point->first), Value(point->second)}) : Value()},
         {"rotation", rotation ? Value(*rotation) : Value()}});
}

// Builds the JSON item of one entity. The full list of verdicts is needed because a label entity
// names its object by that object's report label, which is found at another index.
Value verdict_value(const dp::Entity& ent, const dp::EntityVerdict& verdict,
                    const LabelVerdict& label, const std::vector<dp::EntityVerdict>& verdicts) {
    ValueList changes;
    for (const auto& line : verdict.changes) {
        changes.push_back(Value(line));
    }
    Value item = Value::map({{"gml_local_id", Value(ent.gml_local_id)},
                             {"gml_code", Value(ent.gml_code)},
                             {"baza", Value(verdict.baza)},
                             {"object_type", Value(verdict.object_type)},
                             {"status", Value(verdict.status)},
                             {"source_closed", Value(verdict.source_closed)},
                             {"label", Value(verdict.report_label)},
                             {"changes", Value::list(std::move(changes))},
                             {"noop", Value(verdict.noop)}});
    // These two keys appear on label entities alone; label_of is null when no object was assigned
    // the label.
    if (verdict.label) {
        item.set("is_label", Value(true));
        item.set("label_of", label.object_of_label
                                 ? Value(verdicts[*label.object_of_label].report_label)
                                 : Value());
    }
    // Here a missing key and a null differ: no assigned_label key means the matching did not
    // apply, while null means it applied and found no label.
    if (label.applies) {
        item.set("assigned_label", label_value(label));
        item.set("presentation_label_changed", Value(label.presentation_changed));
    }
    return item;
}

// Formats with a set number of decimals and without an exponent, keeping trailing zeros:
// fixed(1.5, 6) gives "1.500000".
std::string fixed(double value, int decimals) {
    std::ostringstream out;
    out.setf(std::ios::fixed);
    out.precision(decimals);
    out << value;
    return out.str();
}

// Exits with 2 for bad arguments and 1 for a file that can't be read. Changes found in the
// entities do not affect the exit code.
int run_changes(const std::vector<std::string>& args) {
    OptionValues values(kOptions);
    if (!read_command_args("changes", kOptions, args, values)) {
        return 2;
    }
    if (values.positional().empty()) {
        std::cerr << "kalviron changes: podaj plik\n";
        return 2;
    }
    const std::string path = values.positional().front();
    const bool as_json = values.given("--json");
    const auto read = read_entity_file("changes", path);
    if (!read) {
        return 1;
    }
    const dp::EntityList& entities = *read;
    // Both lists are declared outside the block so that they outlive the capture, which spans the
    // matching and the classification but not the printing.
    std::vector<dp::EntityVerdict> verdicts;
    std::vector<LabelVerdict> labels;
    {
        console::ConsoleCapture capture;
        // Presentation changes are marked first, so that the change reports show them.
        labels = match_labels(entities);
        verdicts = dp::classify_entities(entities);
        capture.release();
    }
    if (as_json) {
        // The three lists are read with one index, so entities, verdicts and labels have to keep
        // the same order and length.
        ValueList items;
        for (std::size_t i = 0; i < verdicts.size(); ++i) {
            items.push_back(verdict_value(*entities[i], verdicts[i], labels[i], verdicts));
        }
        json::DumpOptions options;
        options.ensure_ascii = false;
        options.indent = 1;
        std::cout << json::dumps(Value::list(std::move(items)), options) << "\n";
        return 0;
    }
    std::size_t changed = 0;
    for (std::size_t i = 0; i < verdicts.size(); ++i) {
        const auto& v = verdicts[i];
        std::cout << "[" << i << "] " << v.report_label;
        if (v.label) {
            // Refers to the object by its position in the list, so the reader can find its own
            // line: object 3 is shown as "[3]" followed by its report label.
            const auto& of = labels[i].object_of_label;
            std::cout << " | etykieta obiektu: "
                      << (of ? "[" + std::to_string(*of) + "] " + verdicts[*of].report_label
                             : std::string("nieprzypisana"));
        }
        std::cout << " | rejestr: " << (v.baza.empty() ? "-" : v.baza)
                  << " | klasa: " << (v.object_type.empty() ? "-" : v.object_type)
                  << " | status: " << v.status
                  << " | zamknięty w rejestrze: " << (v.source_closed ? "tak" : "nie")
                  << " | bez zmian (no-op): " << (v.noop ? "tak" : "nie") << "\n";
        for (const auto& line : v.changes) {
            std::cout << "    " << line << "\n";
        }
        if (labels[i].applies) {
            if (const auto& lbl = labels[i].label) {
                const auto point = dp::detail::label_entity_point_ne(*lbl);
                std::cout << "    etykieta: \"" << dp::detail::label_text_value(*lbl) << "\"";
                // Without a point the coordinates are left out of the line, and the text and
                // rotation are still printed.
                if (point) {
                    std::cout << " X=" << fixed(point->first, 2)
                              << " Y=" << fixed(point->second, 2);
                }
                // A missing rotation is printed as 0.000000 here, whereas the JSON form gives
                // null, so the two cases can be told apart only there.
                std::cout << " obrót="
                          << fixed(dp::detail::label_entity_rotation_internal(*lbl).value_or(0.0),
                                   6)
                          << " rad\n";
            } else {
                std::cout << "    etykieta: brak\n";
            }
            std::cout << "    zmiana prezentacji etykiety: "
                      << (labels[i].presentation_changed ? "tak" : "nie") << "\n";
        }
        // Counts entities and not change lines: one with three lines adds 1, one with none adds 0.
        changed += v.changes.empty() ? 0 : 1;
    }
    std::cout << "Encje: " << verdicts.size() << ", ze zmianami: " << changed << "\n";
    return 0;
}

const CommandRegistration changes_registration(
    Command{
        "changes",
        {},
        "dla każdej encji z pliku: rejestr, klasa, status, zamknięcie w rejestrze, raport zmian i "
        "werdykt no-op; "
        "dla obiektów nowych i zmienionych: przypisana etykieta i zmiana jej prezentacji",
        run_changes,
        {},
    },
    kOptions);

} // namespace
} // namespace kal::tools
