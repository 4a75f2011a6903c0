// The change analysis of a run, before any object is chosen: derived
// attributes completed from decorations, the answers of the pre-export
// windows applied, building clusters and contour-affected parcels collected,
// non-survey parcels withdrawn, labels grouped and label moves settled.

#include <set>
#include <string>
#include <unordered_set>

#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/clusters/detail/clusters.hpp"
#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/inheritance/detail/inheritance.hpp"
#include "sketchboard/delta_publisher/label_matching/detail/label_matching.hpp"
#include "sketchboard/delta_publisher/run/detail/export_run.hpp"
#include "sketchboard/delta_publisher/selection/detail/selection.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

/// The entries of a key collection (None: none) as values.
std::vector<Value> key_entries(const Value& keys) {
    // None, sequence, set and map are tested in turn, and whatever fits none of them falls through
    // to the last return. Callers can therefore pass an option in any of these shapes and also use
    // an empty result as the test for "nothing chosen".
    if (keys.is_none()) {
        return {};
    }
    if (keys.is_sequence()) {
        return keys.elements();
    }
    if (keys.is_set()) {
        return std::vector<Value>(keys.as_set().begin(), keys.as_set().end());
    }
    // A map counts by its keys alone; the values stored under them are ignored.
    if (keys.is_map()) {
        std::vector<Value> entries;
        for (const auto& key : keys.keys()) {
            entries.emplace_back(key);
        }
        return entries;
    }
    // A value that is no collection stands for a collection of one, so a lone key behaves like a
    // list holding that key.
    return {keys};
}

/// Each entry as text, empty texts dropped.
Value text_keys(const Value& keys) {
    Value texts = Value::list();
    for (const auto& entry : key_entries(keys)) {
        // A None entry becomes empty text here and is dropped by the next test, so it cannot turn
        // into a key of its own. Order and duplicates of the remaining entries are kept.
        const std::string text = entry.is_none() ? std::string() : kal::py::py_str(entry);
        if (!text.empty()) {
            texts.push_back(Value(text));
        }
    }
    return texts;
}

// A missing key reads as empty text, which is why callers test the result for empty instead of
// asking whether the key exists.
std::string row_text(const Value& row, const char* key) {
    return kal::py::py_str(row.get_or(key, Value("")));
}

// A missing field, or one that to_real cannot turn into a number, counts as 0.0, so a warning can
// still be formatted from an incomplete row.
double row_real(const Value& row, const char* key) {
    return to_real(row.get_or(key)).value_or(0.0);
}

// The parcel keys the steps of the analysis gather: those kept from the
// non-survey withdrawal and those whose area was recalculated.
struct AnalysisKeys {
    // Set once in analyse_changes before the first step runs; the register-specific steps below do
    // nothing when it is false.
    bool egib = false;
    // Keys in the form that non_survey_parcel_export_key yields, since the withdrawal looks
    // parcels up by that text. Five steps add to the set and all of them must run before
    // withdraw_non_survey_parcels reads it.
    std::set<std::string> force_non_survey;
    // Filled by recalculate_areas alone, then read by the land-use update and by the warning that
    // follows it.
    std::set<std::string> recalculated_area_keys;
};

// Completes the attributes derived from decorations and announces the comparison.
void complete_derived_attributes(ExportRun& run) {
    EntityList& entities = run.entities;
    run.report(6, "Analiza zmian",
               "Przygotowano bezpieczna kopie " + std::to_string(entities.size()) +
                   " obiektow roboczych.");
    run.check_cancelled();
    // The flag is true for the "mdcp" tryb and false for every other one.
    ensure_stair_direction_attrs(entities, run.tryb == "mdcp");
    ensure_skarpa_top_attrs_from_decorations(entities);
    // The attributes above are completed for every run, but the vertex warnings are raised just
    // when BDOT500 takes part.
    if (run.has("BDOT500")) {
        for (const auto& warning : skarpa_top_vertex_warnings(entities)) {
            run.add_warning(warning);
        }
    }
    run.report(10, "Analiza zmian", "Porownywanie geometrii, atrybutow i prezentacji graficznej.");
    run.check_cancelled();
}

// Takes the ticked parcels and those kept from the non-survey withdrawal.
void gather_key_sets(ExportRun& run, AnalysisKeys& keys) {
    // Stored on the run as well as used here, because collect_clusters_and_context later selects
    // the spatial context from this same cleaned list.
    run.force_egib_parcel_keys = text_keys(run.options.force_egib_parcel_keys);
    for (const auto& entry : key_entries(run.options.force_non_survey_egib_parcel_keys)) {
        keys.force_non_survey.insert(kal::py::py_str(entry));
    }
    // A ticked parcel must also survive the withdrawal, so its key joins the kept set. Reading it
    // with as_str is valid because text_keys puts nothing but text into the list.
    for (const auto& key : run.force_egib_parcel_keys.elements()) {
        keys.force_non_survey.insert(key.as_str());
    }
}

// Recalculates the register areas of the chosen parcels from their geometry.
void recalculate_areas(ExportRun& run, AnalysisKeys& keys) {
    const auto& area_keys = run.options.recalculate_area_egib_parcel_keys;
    if (keys.egib && !key_entries(area_keys).empty()) {
        const auto rows = zastosuj_przeliczenie_pola_dzialek_egib(run.entities, area_keys);
        // With no rows returned, the result gets no "przeliczone_pola_dzialek" entry at all,
        // rather than an empty list.
        if (!rows.empty()) {
            // Bound by reference so that the rows pushed below land in the run's result;
            // setdefault keeps a list that is already there and appends to it.
            Value& recorded = run.result.setdefault("przeliczone_pola_dzialek", Value::list());
            for (const auto& row : rows) {
                const std::string key = row_text(row, "key");
                // A row without a key is still recorded and reported, but it cannot protect a
                // parcel from withdrawal.
                if (!key.empty()) {
                    keys.recalculated_area_keys.insert(key);
                    keys.force_non_survey.insert(key);
                }
                recorded.push_back(row);
            }
            for (const auto& row : rows) {
                // Areas are shown in hectares with four decimals, which resolves to 1 m2. The
                // difference is read from the row, not computed here: a row with 0.1234, 0.125 and
                // 16 reads "0.1234 -> 0.1250 ha (+16.0 m2, ...".
                run.add_warning("EGIB: dzialka " + row_text(row, "id_dzialki") +
                                " - poleEwidencyjne " +
                                kal::py::fixed(row_real(row, "pole_rejestrowe_ha"), 4) + " -> " +
                                kal::py::fixed(row_real(row, "pole_geometryczne_ha"), 4) + " ha (" +
                                kal::py::signed_fixed(row_real(row, "roznica_m2"), 1) +
                                " m2, przeliczone z geometrii).");
            }
            run.report(11, "Analiza zmian",
                       "Przeliczono poleEwidencyjne dla " + std::to_string(rows.size()) +
                           " dzialek.");
        }
    }
}

// Updates the land-use parts of the chosen parcels.
void update_land_use(ExportRun& run, AnalysisKeys& keys) {
    const auto& landuse_keys = run.options.recalculate_klasouzytki_egib_parcel_keys;
    if (keys.egib && !key_entries(landuse_keys).empty()) {
        // Tells the update which parcels already received a new area in this run. It is empty when
        // no area was recalculated, and this step depends on recalculate_areas having run first.
        Value fitted = Value::list();
        for (const auto& key : keys.recalculated_area_keys) {
            fitted.push_back(Value(key));
        }
        const auto rows =
            zastosuj_aktualizacje_klasouzytkow_egib(run.entities, landuse_keys, fitted);
        if (!rows.empty()) {
            Value& recorded =
                run.result.setdefault("zaktualizowane_klasouzytki_dzialek", Value::list());
            for (const auto& row : rows) {
                const std::string key = row_text(row, "key");
                if (!key.empty()) {
                    // The key goes to the kept set but not to recalculated_area_keys, since the
                    // parcel's own area was not changed by this step.
                    keys.force_non_survey.insert(key);
                }
                recorded.push_back(row);
            }
            for (const auto& row : rows) {
                // Any method other than "roznicowo", a missing one included, is reported as taken
                // from geometry.
                const std::string method = row_text(row, "metoda") == "roznicowo"
                                               ? "rozliczenie roznicowe"
                                               : "z geometrii";
                run.add_warning("EGIB: dzialka " + row_text(row, "id_dzialki") + " - klasouzytki " +
                                row_text(row, "przed") + " -> " + row_text(row, "po") + " (" +
                                method + ").");
            }
        }
    }
}

// Warns of parcels with a new area whose land-use parts were not updated.
void warn_areas_without_land_use(ExportRun& run, const AnalysisKeys& keys) {
    std::set<std::string> landuse_key_texts;
    // The comparison uses the keys requested for the land-use update, not the rows it returned, so
    // a requested parcel that produced no row is not counted below.
    for (const auto& entry : key_entries(run.options.recalculate_klasouzytki_egib_parcel_keys)) {
        landuse_key_texts.insert(kal::py::py_str(entry));
    }
    std::size_t without_landuse = 0;
    for (const auto& key : keys.recalculated_area_keys) {
        // With recalculated keys A, B and C and a land-use request for B, the count ends at 2.
        without_landuse += landuse_key_texts.count(key) == 0 ? 1 : 0;
    }
    if (keys.egib && without_landuse > 0) {
        run.add_warning(
            "EGIB: " + std::to_string(without_landuse) +
            " dzialek ma nowe poleEwidencyjne bez aktualizacji klasouzytkow - ich suma moze nie "
            "zgadzac sie z polem (decyzja w oknie przeliczenia).");
    }
}

// Collects the building clusters, the contour-affected parcels and the
// parcels of the spatial context.
void collect_clusters_and_context(ExportRun& run, AnalysisKeys& keys) {
    EntityList& entities = run.entities;
    // The entries keep their original values here, whereas the cluster keys on the next statement
    // are turned into text and lose their empty entries. Both lists are set on the run even when
    // the register takes no part.
    run.force_contour_affected_egib_parcel_keys =
        Value::list(key_entries(run.options.force_contour_affected_egib_parcel_keys));
    run.force_egib_building_cluster_keys = text_keys(run.options.force_egib_building_cluster_keys);
    if (keys.egib) {
        run.egib_building_context = egib_building_cluster_context(entities);
        run.contour_affected_parcels = selected_contour_affected_egib_parcels(
            entities, run.force_contour_affected_egib_parcel_keys);
        const EntityList forced_context =
            selected_egib_parcels_for_spatial_context(entities, run.force_egib_parcel_keys);
        // Duplicates are recognised by object address, so a parcel found in both lists enters the
        // context once. Forced parcels come first: forced A, B and contour-affected B, C give A,
        // B, C.
        std::unordered_set<const Entity*> taken;
        // The cast gives both pointers the same const type; without it the braced list would mix
        // const and non-const pointers and its element type could not be deduced.
        for (const EntityList* list :
             {&forced_context, static_cast<const EntityList*>(&run.contour_affected_parcels)}) {
            for (const auto& ent : *list) {
                if (taken.insert(ent.get()).second) {
                    run.spatial_context_parcels.push_back(ent);
                }
            }
        }
    }
    for (const auto& parcel : run.contour_affected_parcels) {
        // The key comes from the same function the withdrawal uses for its lookup, so the two
        // texts match for the same parcel.
        keys.force_non_survey.insert(non_survey_parcel_export_key(*parcel));
    }
}

// Promotes the chosen contour-affected parcels into the export.
void promote_contour_affected_parcels(ExportRun& run, AnalysisKeys& keys) {
    // In the "zurovide" mode nothing is promoted, although the contour-affected parcels have
    // already been collected and kept from withdrawal.
    if (keys.egib && run.options.egib_mode != "zurovide") {
        for (const auto& parcel : promote_contour_affected_egib_parcels_for_export(
                 run.entities, run.force_contour_affected_egib_parcel_keys)) {
            // The promoted parcels are added from the returned list, so they stay exempt even if
            // the earlier selection did not contain them.
            keys.force_non_survey.insert(non_survey_parcel_export_key(*parcel));
        }
    }
}

// Withdraws the modified parcels without survey changes that nobody kept.
void withdraw_non_survey_parcels(ExportRun& run, const AnalysisKeys& keys) {
    if (run.options.skip_non_survey_egib_parcels && keys.egib) {
        std::vector<std::string> labels;
        std::size_t suppressed = 0;
        for (const auto& parcel : mark_non_survey_egib_parcels_for_export(run.entities)) {
            // The marking step proposes candidates from all entities; a candidate whose key was
            // gathered by any earlier step is passed over and is neither counted nor listed.
            if (keys.force_non_survey.count(non_survey_parcel_export_key(*parcel)) > 0) {
                continue;
            }
            ++suppressed;
            // The parcel stays in run.entities; its withdrawal is recorded by serial number in
            // this set.
            run.suppressed_parcel_ids.insert(parcel->serial());
            // The warning gives the full count but at most five examples, so 12 withdrawn parcels
            // yield the number 12 and five labels.
            if (labels.size() < 5) {
                labels.push_back(non_survey_parcel_display_label(*parcel));
            }
        }
        if (suppressed > 0) {
            const std::string examples = kal::text::join(labels, ", ");
            run.add_warning(
                "EGIB: pominieto " + std::to_string(suppressed) +
                " dzialek oznaczonych jako zmodyfikowane, bo nie maja zmian geodezyjnych dla tego "
                "eksportu." +
                (examples.empty() ? std::string() : " Przyklady: " + examples + "."));
        }
    }
}

// Groups the labels by register and settles their presentation changes.
void group_labels(ExportRun& run) {
    EntityList& entities = run.entities;
    // Grouping covers all of run.bazy, while the presentation changes at the end of this function
    // are limited to run.selected_bazy.
    auto collected =
        std::make_shared<const LabelMap>(collect_label_entities_by_baza(entities, run.bazy));
    // The relinked map is copied into the run before the presentation changes are applied, because
    // that call works on the stored map and must see copied labels under their new parents.
    run.label_entities_by_baza = *relink_orphan_copied_labels(entities, collected);
    run.deleted_source_label_ids = deleted_source_label_ids_by_parent(entities);
    apply_presentation_label_changes_for_export(entities, run.selected_bazy,
                                                run.label_entities_by_baza);
}

// Leaves out neighbour label moves and parcels changed only technically.
void refine_versioned_egib(ExportRun& run) {
    EntityList& entities = run.entities;
    std::unordered_set<std::string> subject_texts;
    for (const auto& entry : key_entries(run.options.dzialki_przedmiotowe)) {
        // Subjects are compared as trimmed text, so " 12/3 " and "12/3" are one subject, and an
        // entry of blanks alone is dropped.
        const std::string text =
            strip(entry.is_none() ? std::string("None") : kal::py::py_str(entry));
        if (!text.empty()) {
            subject_texts.insert(text);
        }
    }
    const SubjectSet subjects = subject_texts;
    const auto ignored = ignore_neighbour_label_moves(entities, subjects);
    run.neighbour_label_moves_ignored = ignored;
    if (!ignored.empty()) {
        run.add_warning(
            "EGIB: " + std::to_string(ignored.size()) +
            " obiektow sasiednich ma tylko przesuniety opis - bez nowej wersji (opis sasiada nie "
            "jest zmiana danych).");
    }
    // The per-register groups are flattened into one list, because the demotion takes the labels
    // without their grouping.
    EntityList all_labels;
    for (const auto& [key, labels] : run.label_entities_by_baza) {
        all_labels.insert(all_labels.end(), labels.begin(), labels.end());
    }
    const auto demoted = demote_technical_only_egib_parcels(entities, all_labels, subjects);
    run.demoted_parcels = demoted;
    if (!demoted.empty()) {
        std::vector<std::string> ids;
        // Up to six identifiers serve as examples, while the warning's count covers every demoted
        // parcel.
        for (std::size_t i = 0; i < demoted.size() && i < 6; ++i) {
            ids.push_back(egib_parcel_public_id(*demoted[i]));
        }
        run.add_warning(
            "EGIB: " + std::to_string(demoted.size()) +
            " dzialek oznaczonych jako zmodyfikowane ma dane i ksztalt jak w zasobie (np. tylko "
            "wstawione wierzcholki) - bez nowej wersji; zaznaczone ida jako kontekst z wersja z "
            "zasobu. Przyklady: " +
            kal::text::join(ids, ", ") + ".");
    }
}

} // namespace

// The order of the calls matters. Areas precede land use, which needs the recalculated keys; every
// step that keeps a parcel precedes the withdrawal; labels are grouped before the refinement that
// reads them. The key sets live for this call alone, and what later stages need is left on the
// run.
void analyse_changes(ExportRun& run) {
    AnalysisKeys keys;
    keys.egib = run.has("EGIB");
    complete_derived_attributes(run);
    gather_key_sets(run, keys);
    recalculate_areas(run, keys);
    update_land_use(run, keys);
    warn_areas_without_land_use(run, keys);
    collect_clusters_and_context(run, keys);
    promote_contour_affected_parcels(run, keys);
    withdraw_non_survey_parcels(run, keys);
    group_labels(run);
    // Refinement applies to the "wersjonowany" mode alone, where an unchanged parcel would
    // otherwise receive a new version.
    if (keys.egib && run.options.egib_mode == "wersjonowany") {
        refine_versioned_egib(run);
    }
}

} // namespace kal::sketchboard::delta_publisher::detail
