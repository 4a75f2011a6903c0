// The analysis of the drawing before the differential export: the change
// counts per register, the changed codes, contours and points, and the
// ExportAnalysis record with the choice lists of the export.

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "host/feature_code_tables/feature_code_tables.hpp"
#include "host/identifier_realms/identifier_realms.hpp"
#include "host/office_system_traits/office_system_traits.hpp"
#include "operat/ledger_schema_outline/answer_sources.hpp"
#include "operat/ledger_schema_outline/export_step.hpp"
#include "operat/ledger_schema_outline/ledger_schema_outline.hpp"
#include "operat/ledger_schema_outline/new_objects.hpp"
#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/shared_with_ledger_schema_outline.hpp"

namespace kal::operat::ledger_schema_outline {

namespace {

namespace dp = kal::sketchboard::delta_publisher;

// The comparison is exact and case-sensitive, so an empty status or any other spelling counts as
// no change. Every count and list built from the drawing in these functions rests on these three
// words.
bool is_change_status(const std::string& status) {
    return status == "new" || status == "modified" || status == "deleted";
}

/// The change filter without a code condition.
bool counts_as_change(const kal::host::sheet_items::DxfEntity& entity) {
    // Decorations are dropped whatever their status, since they only accompany an object and would
    // otherwise count as a change of their own.
    if (!is_change_status(entity.gml_status) || entity.is_decoration) {
        return false;
    }
    // The type is upper-cased first, so "MText" and "text" are recognised as well. Annotations are
    // left out because a moved or rewritten label is not a change of the object it describes.
    const std::string type = kal::text::upper(entity.entity_type);
    return type != "TEXT" && type != "MTEXT";
}

// Names the object an entity belongs to, so that several entities of one object count once. An
// entity without a local id gets "#" and its index, for example "#4", which keeps it apart from
// every other entity without one. The position must be the index in the full entity list, not a
// counter of the filtered ones, or the same entity would get different names in different results.
std::string change_identity(const kal::host::sheet_items::DxfEntity& entity, std::size_t position) {
    return entity.gml_local_id.empty() ? "#" + std::to_string(position) : entity.gml_local_id;
}

/// The host's code tables, looked up anew at each call.
std::shared_ptr<kal::host::feature_code_tables::Api> code_tables() {
    namespace fct = kal::host::feature_code_tables;
    return kal::plugin::require_module<fct::Api>(fct::MODULE_NAME);
}

// Turns plain strings into a list value, keeping order and duplicates; an empty vector gives an
// empty list, not a none value.
Value text_list(const std::vector<std::string>& texts) {
    Value list = Value::list();
    for (const auto& text : texts) {
        list.push_back(Value(text));
    }
    return list;
}

// Takes the rows by value so that a temporary result can be moved element by element into the
// list. The analysis stores the result in the same order.
Value rows_list(std::vector<Value> rows) {
    Value list = Value::list();
    for (auto& row : rows) {
        list.push_back(std::move(row));
    }
    return list;
}

/// The key of a row as text ("" when it is absent or empty).
std::string key_text(const Value& row) {
    const Value* key = row.find("key");
    return key == nullptr ? std::string() : kal::py::text_or_empty(*key);
}

} // namespace

// Counts distinct objects, not entities, by gathering a set of identities per register. Three EGIB
// entities, two with local id "A" and one without an id at index 7, give the set {"A", "#7"} and
// so the count 2. A register without changes gets no entry at all, so a count of zero never
// appears here and callers must treat a missing key as no change.
Value bazy_ze_zmianami(const EntityList& entities) {
    namespace fct = kal::host::feature_code_tables;
    const auto tables = kal::plugin::require_module<fct::Api>(fct::MODULE_NAME);
    const auto& code_to_baza = tables->CODE_TO_BAZA();
    // A vector of pairs rather than a std::map, so that the resulting map lists registers in the
    // order in which the drawing first mentions them.
    std::vector<std::pair<std::string, std::set<std::string>>> registers;
    for (std::size_t position = 0; position < entities.size(); ++position) {
        const auto& entity = *entities[position];
        if (entity.gml_status != "new" && entity.gml_status != "modified" &&
            entity.gml_status != "deleted") {
            continue;
        }
        // An entity whose code belongs to no register cannot be assigned to a count and is
        // skipped, even when its status says it changed.
        const auto found = code_to_baza.find(entity.gml_code);
        if (found == code_to_baza.end() || entity.is_decoration) {
            continue;
        }
        // Upper-cased here, unlike the planner's exact test of the entity view.
        const std::string type = kal::text::upper(entity.entity_type);
        if (type == "TEXT" || type == "MTEXT") {
            continue;
        }
        const std::string identity =
            entity.gml_local_id.empty() ? "#" + std::to_string(position) : entity.gml_local_id;
        // A linear search is enough for the handful of registers and keeps the first-met order.
        // When nothing matches, a new slot is appended and the iterator is taken again, because
        // emplace_back may have moved the storage.
        auto slot = registers.begin();
        while (slot != registers.end() && slot->first != found->second) {
            ++slot;
        }
        if (slot == registers.end()) {
            registers.emplace_back(found->second, std::set<std::string>{});
            slot = registers.end() - 1;
        }
        slot->second.insert(identity);
    }
    Value counts = Value::map();
    for (const auto& [name, identities] : registers) {
        counts.set(name, Value(static_cast<std::int64_t>(identities.size())));
    }
    return counts;
}

// Breaks the change counts down by status: register, then status, then the number of distinct
// objects. It applies the same conditions as bazy_ze_zmianami, but the sums can be higher: an
// object "A" drawn once as "modified" and once as "new" counts 1 under each status here and only 1
// in total there.
Value liczby_zmian(const ExportEntityList& entities) {
    const auto tables = code_tables();
    const auto& table = tables->CODE_TO_BAZA();
    // (register, status) in ascending order: "deleted" < "modified" < "new".
    std::map<std::pair<std::string, std::string>, std::set<std::string>> identities;
    for (std::size_t position = 0; position < entities.size(); ++position) {
        const auto& entity = *entities[position];
        const auto found = table.find(entity.gml_code);
        if (found == table.end() || !counts_as_change(entity)) {
            continue;
        }
        identities[{found->second, entity.gml_status}].insert(change_identity(entity, position));
    }
    Value counts = Value::map();
    for (const auto& [pair, ids] : identities) {
        // The inner map is created when the first status of a register is met and kept for the
        // next ones, so the lookup that follows finds an entry each time.
        counts.setdefault(pair.first, Value::map());
        counts.find_mutable(pair.first)
            ->set(pair.second, Value(static_cast<std::int64_t>(ids.size())));
    }
    return counts;
}

// Collects the codes of all changed entities without asking whether a code belongs to a register,
// so the result can hold codes that bazy_ze_zmianami ignores. The set has each code once.
Value changed_codes(const ExportEntityList& entities) {
    Value codes = Value::set();
    for (const auto& entity : entities) {
        if (counts_as_change(*entity)) {
            codes.add(Value(entity->gml_code));
        }
    }
    return codes;
}

// Gives one readable line per changed object whose code passes is_all_parcels_code, in drawing
// order, such as "CODE id: nowy". These lines later decide which parcel option is recommended, so
// an object left out here also has no influence on that recommendation.
std::vector<std::string> zmiany_konturow_i_punktow(const ExportEntityList& entities) {
    std::vector<std::string> lines;
    std::set<std::string> reported;
    for (std::size_t position = 0; position < entities.size(); ++position) {
        const auto& entity = *entities[position];
        if (!is_all_parcels_code(entity.gml_code) || !counts_as_change(entity)) {
            continue;
        }
        const std::string identity = change_identity(entity, position);
        // The first entity that yields a line speaks for the whole object; later ones with the
        // same identity are ignored, even if their status differs.
        if (reported.count(identity) != 0) {
            continue;
        }
        std::string description;
        // Only a modified object needs its report read. A new or deleted one is a change by its
        // status alone and gets a fixed word.
        if (entity.gml_status == "modified") {
            std::vector<std::string> changes;
            try {
                changes = dp::detail::modified_entity_change_report(entity).changes;
            } catch (...) {
                // A report that fails in any way reads as one plain change.
                changes = {"zmiana"};
            }
            std::vector<std::string> kept;
            for (const auto& change : changes) {
                // A change is technical when it begins with one of the listed prefixes. With two
                // reported changes of which one matches a prefix, only the other reaches the line;
                // with both matching, the object gives no line.
                const bool technical = std::any_of(
                    TECHNICAL_CHANGES().begin(), TECHNICAL_CHANGES().end(),
                    [&](const std::string& prefix) { return change.starts_with(prefix); });
                if (!technical) {
                    kept.push_back(change);
                }
            }
            if (kept.empty()) {
                continue; // a later entity of the same identity may still be reported
            }
            description = kal::text::join(kept, ", ");
        } else {
            description = entity.gml_status == "new" ? "nowy" : "usuniety";
        }
        // The identity is recorded only once a line is certain, after the early exit for purely
        // technical changes.
        reported.insert(identity);
        lines.push_back(entity.gml_code + " " + identity + ": " + description);
    }
    return lines;
}

// Gathers everything the export questions need into one map, which uwagi_eksportu,
// bazy_do_eksportu and decyzje_eksportu then read by key. Renaming a key here therefore means
// changing those readers too. The przedmiotowe argument only goes to the building id plan and is
// not stored in the result.
Value analiza_eksportu(const ExportEntityList& entities, const std::string& source_gml,
                       const Value& przedmiotowe, const Value& zrodla) {
    namespace ir = kal::host::identifier_realms;
    namespace ost = kal::host::office_system_traits;
    const auto realms = kal::plugin::require_module<ir::Api>(ir::MODULE_NAME);
    const auto traits = kal::plugin::require_module<ost::Api>(ost::MODULE_NAME);

    // The per-register sources with a path.
    Value sources = Value::map();
    // An empty or unset zrodla leaves the map empty, and registers with an empty path are dropped,
    // so the code below can rely on each source being non-empty text.
    if (kal::py::truthy(zrodla)) {
        for (const auto& [baza, path] : zrodla.as_map()) {
            if (kal::py::truthy(path)) {
                sources.set(baza, Value(kal::py::py_str(path)));
            }
        }
    }

    const Value detected = traits->detect_system(source_gml);
    const Value system = detected["system"];
    const Value settings = traits->export_settings_for(system);
    const Value& labels = traits->SYSTEM_LABELS();
    Value system_label("");
    // The label stays "" when no system was recognised or when it has no entry among the labels.
    if (system.is_str()) {
        if (const Value* label = labels.find(system.as_str()); label != nullptr) {
            system_label = *label;
        }
    }
    Value hints = Value::list();
    for (const auto& hint : settings["hints"]) {
        hints.push_back(hint);
    }

    // The contour rows are fetched before the parcel rows because each parcel then receives the
    // contour names of the row with the same key.
    Value kontury = rows_list(
        quiet([&] { return dp::znajdz_dzialki_dla_zmienionych_konturow_egib(entities); }));
    Value dzialki = rows_list(quiet([&] { return dp::znajdz_dzialki_egib_do_wyboru(entities); }));
    {
        std::map<std::string, Value> by_key;
        for (const auto& row : kontury) {
            Value list = Value::list();
            if (const Value* names = row.find("kontury");
                names != nullptr && kal::py::truthy(*names)) {
                for (const auto& name : *names) {
                    list.push_back(name);
                }
            }
            by_key[key_text(row)] = list;
        }
        // Rows are edited in place, before the list is stored in the analysis. A parcel with no
        // matching contour row still gets "kontury" as an empty list, so readers need no check for
        // a missing field.
        for (auto& row : dzialki.mutable_elements()) {
            const auto hit = by_key.find(key_text(row));
            row.set("kontury",
                    hit == by_key.end() ? Value::list() : Value::list(hit->second.elements()));
        }
    }

    // The namespaces proposed for a path, or for the drawing alone when the
    // path cannot be used.
    const auto proposal_for = [&](const std::string& path) {
        // Only a ValueError leads to the proposal from the drawing alone; any other error ends the
        // analysis.
        try {
            return realms->suggest_iip_namespaces(entities, path);
        } catch (const kal::ValueError&) {
            return realms->suggest_iip_namespaces(entities);
        }
    };
    // The proposal for source_gml is the starting point, and registers with their own file are
    // then replaced one by one.
    Value namespaces = proposal_for(source_gml);
    if (!sources.empty()) {
        std::vector<std::string> paths;
        for (const auto& [baza, path] : sources.as_map()) {
            // Each distinct path is asked about once, even when several registers share it. Paths
            // are compared exactly here, letter case included.
            if (std::find(paths.begin(), paths.end(), path.as_str()) == paths.end()) {
                paths.push_back(path.as_str());
            }
        }
        for (const auto& path : paths) {
            const Value proposal = proposal_for(path);
            for (const auto& [baza, source] : sources.as_map()) {
                if (source.as_str() != path) {
                    continue;
                }
                // The old entry is removed before the lookup, so a register with its own file
                // never keeps a namespace proposed from source_gml. If EGIB has its own file and
                // the proposal for that file lacks EGIB, it ends with no namespace and can then
                // appear in new_bases_without_namespace.
                namespaces.erase(baza);
                if (const Value* entry = proposal.find(baza); entry != nullptr) {
                    namespaces.set(baza, *entry);
                }
            }
        }
    }

    Value analiza = Value::map();
    analiza.set("source_gml", Value(source_gml));
    analiza.set("zrodla", sources);
    analiza.set("system", system);
    analiza.set("system_label", system_label);
    analiza.set("system_evidence", detected["evidence"]);
    analiza.set("system_hints", hints);
    analiza.set("bazy_ze_zmianami", bazy_ze_zmianami(entities));
    {
        // The set is copied into a vector and sorted so that the stored list is the same for the
        // same drawing.
        std::vector<std::string> codes;
        const Value changed = changed_codes(entities);
        for (const auto& code : changed.as_set()) {
            codes.push_back(code.as_str());
        }
        std::sort(codes.begin(), codes.end());
        analiza.set("zmienione_kody", text_list(codes));
    }
    analiza.set("zmiany_konturow_punktow", text_list(zmiany_konturow_i_punktow(entities)));
    analiza.set("pomijane",
                rows_list(quiet([&] { return dp::znajdz_pomijane_dzialki_egib(entities); })));
    analiza.set("kontury", kontury);
    analiza.set("dzialki", dzialki);
    analiza.set("budynki", quiet([&] { return dp::znajdz_budynki_egib_do_wyboru(entities); }));
    analiza.set("pole", rows_list(quiet([&] {
                    return dp::znajdz_dzialki_egib_do_przeliczenia_pola(entities);
                })));
    analiza.set("jrg2", rows_list(quiet([&] {
                    return dp::znajdz_niejednoznaczne_dziedziczenie_jrg2_egib(entities, source_gml,
                                                                              true);
                })));
    analiza.set("kw", rows_list(quiet([&] {
                    return dp::znajdz_przypisania_kw_egib(entities, source_gml, true);
                })));
    analiza.set("adresy", rows_list(quiet([&] {
                    return dp::znajdz_niejednoznaczne_dziedziczenie_adresow_egib(entities,
                                                                                 source_gml, true);
                })));
    analiza.set("iip_namespaces", namespaces);
    Value contours = Value::list();
    // The plan items are flattened to label and text number, the two fields the numbering question
    // prints.
    for (const auto& item : detail::contour_number_plan(entities)) {
        contours.push_back(Value::map(
            {{"label", Value(item.label)}, {"numer", Value(kal::py::py_str(item.new_value))}}));
    }
    analiza.set("kontury_bez_numeru", contours);
    Value buildings = Value::list();
    for (const auto& item : detail::id_budynkow_plan(entities, przedmiotowe)) {
        buildings.push_back(Value::map({{"label", Value(item.label)},
                                        {"status", Value(item.status)},
                                        {"proposed", Value(item.proposed)}}));
    }
    analiza.set("budynki_bez_id", buildings);
    std::vector<std::string> without_namespace;
    // Runs after the per-register replacement above, because it tests the final namespaces.
    // Registers outside BASE_ORDER are left out, as this step does not export them.
    for (const auto& baza : detail::new_bases_without_namespace(entities)) {
        if (std::find(BASE_ORDER().begin(), BASE_ORDER().end(), baza) != BASE_ORDER().end() &&
            !namespaces.contains(baza)) {
            without_namespace.push_back(baza);
        }
    }
    analiza.set("new_bases_without_namespace", text_list(without_namespace));
    return analiza;
}

// Builds the remarks from a finished analysis without changing it. The system line comes first,
// then its requirements, then the registers this step cannot export.
std::vector<std::string> uwagi_eksportu(const Value& analiza) {
    std::vector<std::string> remarks;
    const Value& system = analiza["system"];
    if (kal::py::truthy(system)) {
        remarks.push_back("System osrodka: " + kal::py::py_str(analiza["system_label"]) + " (" +
                          kal::py::py_str(analiza["system_evidence"]) + ").");
    } else {
        remarks.push_back("Nie rozpoznano systemu osrodka z bazowego GML - eksport z ustawieniami "
                          "domyslnymi okna.");
    }
    for (const auto& hint : analiza["system_hints"]) {
        remarks.push_back("Wymaganie systemu: " + kal::py::py_str(hint));
    }
    // The std::map puts the other registers in alphabetical order, so the remark does not depend
    // on the order of the drawing.
    std::map<std::string, std::string> others;
    for (const auto& [baza, count] : analiza["bazy_ze_zmianami"].as_map()) {
        if (std::find(BASE_ORDER().begin(), BASE_ORDER().end(), baza) == BASE_ORDER().end()) {
            others[baza] = kal::py::py_str(count);
        }
    }
    if (!others.empty()) {
        std::vector<std::string> pairs;
        for (const auto& [baza, count] : others) {
            pairs.push_back(baza + ": " + count);
        }
        remarks.push_back("Agent eksportuje EGIB, BDOT500 i GESUT. Zmiany w innych bazach (" +
                          kal::text::join(pairs, ", ") + ") eksportuj w KALVIRON-CAD.");
    }
    return remarks;
}

// Walks BASE_ORDER rather than the counts, so the result is in canonical order and cannot contain
// a foreign register. A missing or zero count drops the register.
std::vector<std::string> bazy_do_eksportu(const Value& analiza) {
    const Value& counts = analiza["bazy_ze_zmianami"];
    std::vector<std::string> bazy;
    for (const auto& baza : BASE_ORDER()) {
        const Value* count = counts.find(baza);
        if (count != nullptr && kal::py::truthy(*count)) {
            bazy.push_back(baza);
        }
    }
    return bazy;
}

} // namespace kal::operat::ledger_schema_outline
