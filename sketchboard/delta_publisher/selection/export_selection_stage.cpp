// The object selection of a run: which entities of the working copy go out
// and into which register file, the counters, the forced context, the
// confirmed neighbour parcel versions and the derived utility versions.

#include <set>
#include <string>
#include <unordered_set>

#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "host/register_field_rules/register_field_rules.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/clusters/detail/clusters.hpp"
#include "sketchboard/delta_publisher/derived_versions/detail/derived_versions.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/inheritance/detail/inheritance.hpp"
#include "sketchboard/delta_publisher/label_matching/detail/label_matching.hpp"
#include "sketchboard/delta_publisher/run/detail/export_run.hpp"
#include "sketchboard/delta_publisher/selection/detail/selection.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

// Gathers the keys into a sorted set, so a key given twice counts once and later steps can test
// membership with count().
std::set<std::string> texts_of(const Value& keys) {
    std::set<std::string> texts;
    for (const auto& key : keys.elements()) {
        texts.insert(key.as_str());
    }
    return texts;
}

// A counter that is absent reads as 0, so the first call creates it: adding 3 to a missing key
// stores 3, and adding 1 after that stores 4.
void add_count(Value& result, const char* key, std::int64_t count) {
    result.set(key, Value(result.get_or(key, Value(std::int64_t{0})).as_int() + count));
}

// Works byte by byte on its own copy, so the caller's text is untouched. The cast to unsigned char
// matters because std::toupper is undefined for negative values, which a plain char above 127 can
// have.
std::string upper(std::string text) {
    for (auto& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// What the steps of the selection share: the ticked parcels, the building
// context and the modified objects left out for having no real change.
struct SelectionState {
    // Whether the run covers EGIB. The steps that add forced clusters, buildings, parcels and
    // neighbour versions do nothing when it is false.
    bool egib = false;
    // Keys in the form non_survey_parcel_export_key gives. A parcel must be compared through that
    // function, not through its public identifier, or a ticked parcel would not be found.
    std::set<std::string> forced_parcel_keys;
    // Null when the run has no building context, otherwise a pointer into the ExportRun itself. It
    // is not owned here, so the run must outlive this state and its context must stay in place.
    const BuildingClusterContext* context = nullptr;
    // A subset of forced_parcel_keys, filled once in start_selection. It keeps select_and_count
    // and count_demoted_forced_parcels in agreement: what the first leaves out of "zweryfikowane"
    // the second adds to "zmodyfikowane".
    std::set<std::string> demoted_forced_keys;
    // Filled by select_and_count while it tests the entities, and read afterwards by
    // warn_changes_without_effect.
    EntityList suppressed_noop_modified;
};

// Whether a parcel the user ticked was given back its register version.
bool demoted_forced(const SelectionState& state, const Entity& ent) {
    // The empty test comes first so that a run without such parcels builds no export key for its
    // entities.
    return !state.demoted_forced_keys.empty() && entity_is_egib_parcel(ent) &&
           state.demoted_forced_keys.count(non_survey_parcel_export_key(ent)) > 0;
}

// Announces the step and gathers the ticked parcels and the building context.
SelectionState start_selection(ExportRun& run) {
    SelectionState state;
    state.egib = run.has("EGIB");
    run.report(
        16, "Dobor obiektow",
        "Ustalanie obiektow nowych, zmienionych, usunietych i wskazanych przez uzytkownika.");
    run.check_cancelled();
    state.forced_parcel_keys = texts_of(run.force_egib_parcel_keys);
    state.context = run.egib_building_context.empty() ? nullptr : &run.egib_building_context;
    // A parcel the drawing marks modified that the user ticked goes out even
    // when the analysis gave it back its register version; it is counted as
    // the drawing counts it (podlicz_zmiany), as modified.
    for (const auto& parcel : run.demoted_parcels) {
        // Only keys that are both demoted and ticked are kept. With demoted parcels A and B and
        // ticked B and C, the set holds B alone.
        const std::string key = non_survey_parcel_export_key(*parcel);
        if (state.forced_parcel_keys.count(key) > 0) {
            state.demoted_forced_keys.insert(key);
        }
    }
    return state;
}

// Puts each entity that goes out into its register's list and counts it by status.
void select_and_count(ExportRun& run, SelectionState& state) {
    // Serials of the entities already reported, so that one entity listed twice in the run gives a
    // single error.
    std::unordered_set<std::uint64_t> missing_status_reported;
    // Selection and counting both read the status through this one function, with the suppressed
    // parcels taken into account. Reading gml_status directly in one of the two places could let
    // an entity go out under one status and be counted under another.
    const auto effective_status = [&](const Entity& ent) {
        return effective_entity_status_for_export(ent, &run.suppressed_parcel_ids);
    };
    // The tests run in a fixed order: kind of entity, register, missing status, no-op
    // modification, then the status itself. An earlier refusal wins over a later reason to export.
    const auto should_export = [&](const EntityPtr& ent_ptr) {
        const Entity& ent = *ent_ptr;
        // Entities without a GML code, decorations and drawing texts are no register objects and
        // are dropped before any status is looked at.
        if (ent.gml_code.empty() || ent.is_decoration || ent.entity_type == "TEXT" ||
            ent.entity_type == "MTEXT") {
            return false;
        }
        if (!run.has(code_baza(ent.gml_code))) {
            return false;
        }
        const std::string status = effective_status(ent);
        // This comes before the ticked clusters and parcels are considered, so ticking does not
        // bring in an object without a status through this function. It is reported as an error
        // rather than taken for a new object.
        if (status == "missing_status") {
            if (missing_status_reported.insert(ent.serial()).second) {
                run.add_error("Obiekt GML ma pusty status sledzenia, ale wyglada na obiekt z "
                              "zasobu; nie eksportuje "
                              "go jako nowego: " +
                              entity_status_error_label(ent) + ".");
            }
            return false;
        }
        const bool forced_cluster = is_entity_in_forced_egib_building_cluster(
            ent, state.context, run.force_egib_building_cluster_keys);
        // Ticking a parcel only lifts the no-op test below. A ticked parcel whose status is
        // "from_gml" is still refused here outside the "mdcp" mode, and add_forced_context looks
        // for it later.
        const bool forced_parcel =
            entity_is_egib_parcel(ent) &&
            state.forced_parcel_keys.count(non_survey_parcel_export_key(ent)) > 0;
        // Must stand before the status test, which would let such an object through as "modified".
        // The object is remembered so that the user is told why it is missing from the export.
        if (is_noop_modified_entity(ent) && !forced_cluster && !forced_parcel) {
            state.suppressed_noop_modified.push_back(ent_ptr);
            return false;
        }
        if (status == "new" || status == "modified" || status == "deleted") {
            return true;
        }
        // In the "mdcp" mode unchanged objects go out too, except EGIB objects of a building
        // cluster type that the user did not tick. An unticked one has cluster_type true and
        // forced_cluster false, so the result is false; an object of another register gives true.
        if (status == "from_gml" && run.tryb == "mdcp") {
            const bool cluster_type =
                tables().EGIB_BUILDING_CLUSTER_TYPES.count(entity_object_type(ent)) > 0;
            return !(code_baza(ent.gml_code) == "EGIB" && cluster_type && !forced_cluster);
        }
        // Whatever is left stays out, for example "from_gml" in a mode other than "mdcp", or
        // "supporting".
        return false;
    };

    // The returned lists are not used here; the call is made for each register before any entity
    // is looked at, so that the lists exist even if nothing is selected for them.
    for (const auto& baza : run.bazy) {
        run.export_list(baza);
    }
    const std::size_t total = std::max<std::size_t>(1, run.entities.size());
    std::size_t position = 0;
    for (const auto& ent : run.entities) {
        ++position;
        // Progress is reported and cancellation checked on the first, every 250th and the last
        // entity, which keeps both cheap on large drawings.
        if (position == 1 || position % 250 == 0 || position == total) {
            // The integer division spreads this loop over 16 to 24 percent: with 1000 entities,
            // position 1 gives 16, position 250 gives 18 and position 1000 gives 24.
            // finish_selection then reports 25, so the bar does not run backwards.
            run.report(16 + static_cast<int>(8 * position / total), "Dobor obiektow",
                       "Przeanalizowano " + std::to_string(position) + " z " +
                           std::to_string(total) + " obiektow.");
            run.check_cancelled();
        }
        if (!should_export(ent)) {
            continue;
        }
        const std::string baza = code_baza(ent->gml_code);
        if (std::find(run.bazy.begin(), run.bazy.end(), baza) == run.bazy.end()) {
            continue;
        }
        run.export_list(baza).push_back(ent);
        const std::string status = effective_status(*ent);
        if (status == "new") {
            add_count(run.result, "nowe", 1);
        } else if (status == "modified") {
            add_count(run.result, "zmodyfikowane", 1);
        } else if (status == "deleted") {
            // A ticked parcel that was given back its register version is not counted as verified.
            // count_demoted_forced_parcels counts it as modified once the EGIB list has its
            // supporting objects, so counting it here would enter it twice.
            add_count(run.result, "usuniete", 1);
        } else if (status == "from_gml" && !demoted_forced(state, *ent)) {
            add_count(run.result, "zweryfikowane", 1);
        }
    }
}

// Warns of utility heights whose single and bottom values are equal.
void warn_equal_gesut_heights(ExportRun& run) {
    if (const EntityList* gesut = run.find_export_list("GESUT"); gesut && !gesut->empty()) {
        namespace rfr = kal::host::register_field_rules;
        const auto rules = kal::plugin::require_module<rfr::Api>(rfr::MODULE_NAME);
        for (const auto& ent : *gesut) {
            const std::string code = upper(ent->gml_code);
            // The code is upper-cased first, so its spelling in the drawing may differ in letter
            // case. Objects with other codes carry no height to compare and are passed over.
            if (code != "GES_RZEDNA" && code != "SURZ") {
                continue;
            }
            const Value attrs = map_or_empty(ent->gml_attributes);
            const Value finding = rules->gesut_equal_single_and_bottom(attrs);
            if (!finding.is_none()) {
                run.add_warning(rules->gesut_equal_heights_message(
                    attrs, finding,
                    ent->gml_local_id.empty() ? std::string("?") : ent->gml_local_id));
            }
        }
    }
}

// Warns once of the modified objects left out for having no real change,
// naming each by its lokalnyId.
void warn_changes_without_effect(ExportRun& run, const SelectionState& state) {
    if (!state.suppressed_noop_modified.empty()) {
        std::vector<std::string> labels;
        for (const auto& ent : state.suppressed_noop_modified) {
            std::string label = format_modified_report_label(*ent);
            const std::string local_id = strip(ent->gml_local_id);
            // The identifier is added only when the label does not already end with it. With the
            // identifier 7, "X lokalnyId=7" stays as it is, while "X" becomes "X (lokalnyId=7)".
            if (!local_id.empty() && !label.ends_with(" lokalnyId=" + local_id)) {
                label += " (lokalnyId=" + local_id + ")";
            }
            labels.push_back(std::move(label));
        }
        run.add_warning("Pominieto " + std::to_string(state.suppressed_noop_modified.size()) +
                        " obiektow oznaczonych jako zmodyfikowane, bo nie maja realnych zmian "
                        "geometrii ani istotnych atrybutow. Obiekty: " +
                        kal::text::join(labels, "; ") + ".");
    }
}

// Names each label edit of the drawing that goes out with no object.
void warn_unwritten_label_edits(ExportRun& run) {
    // Compares the label edits with the export lists as they stand, so it has to run after every
    // step that adds objects. Run earlier, it would name edits whose object is still to be added.
    for (const auto& warning :
         unwritten_label_edit_warnings(run.entities, run.label_entities_by_baza,
                                       run.export_entities, run.neighbour_label_moves_ignored)) {
        run.add_warning(warning);
    }
}

// Adds the building clusters and parcels the user ticked to the EGiB list.
void add_forced_context(ExportRun& run, const SelectionState& state) {
    if (state.egib && !run.force_egib_building_cluster_keys.empty()) {
        // The current EGIB list is passed along with the ticked keys, and the result is a separate
        // list appended afterwards, so the list is not changed while it is being read.
        const auto added = forced_egib_building_cluster_entities(
            run.entities, run.force_egib_building_cluster_keys, run.export_list("EGIB"),
            state.context);
        EntityList& list = run.export_list("EGIB");
        list.insert(list.end(), added.begin(), added.end());
    }
    // Runs after the clusters were appended, so the list handed over here already contains them.
    if (state.egib && !run.force_egib_parcel_keys.empty()) {
        const auto added = forced_egib_parcel_entities(run.entities, run.force_egib_parcel_keys,
                                                       run.export_list("EGIB"));
        EntityList& list = run.export_list("EGIB");
        list.insert(list.end(), added.begin(), added.end());
    }
}

// The labels of the points, each its lokalnyId.
std::string point_ids(const EntityList& points) {
    std::vector<std::string> ids;
    for (const auto& point : points) {
        ids.push_back(point->gml_local_id);
    }
    return kal::text::join(ids, ", ");
}

// Gives a new version to every building in force that names a parcel the
// export ends (its references are settled when it is built), and carries as
// supporting every parcel in force, not otherwise exported, that names a
// boundary point getting a new version, so that the reference follows it.
void add_objects_naming_ended_objects(ExportRun& run, const SelectionState& state) {
    // Outside the "wersjonowany" mode no object is renewed or carried along because of another
    // object's change.
    if (!state.egib || run.options.egib_mode != "wersjonowany") {
        return;
    }
    EntityList& list = run.export_list("EGIB");
    // Buildings are recognised by serial, that is, as the same entity. Parcels are recognised by
    // export key, so a copy of a parcel already in the list also counts as listed.
    std::unordered_set<std::uint64_t> listed;
    std::set<std::string> listed_parcels;
    for (const auto& ent : list) {
        listed.insert(ent->serial());
        if (entity_is_egib_parcel(*ent)) {
            listed_parcels.insert(non_survey_parcel_export_key(*ent));
        }
    }
    // The buildings given their new version here, by lokalnyId: a supporting
    // copy of one (a forced building cluster) gives way to it, one member per version.
    std::set<std::string> renewed;
    for (const auto& found : buildings_on_ended_parcels(run.entities)) {
        // The reference reaches the run's own entity, not a copy, so the attribute and status set
        // below are seen by all later steps.
        Entity& building = *found.building;
        if (!building.gml_local_id.empty()) {
            renewed.insert(building.gml_local_id);
        }
        // The attributes are copied, extended and written back whole; map_or_empty lets this work
        // for a building that has no attribute map.
        Value attrs = map_or_empty(building.gml_attributes);
        attrs.set("_egib_ended_parcel_ids", text_values(found.ended_local_ids));
        building.gml_attributes = std::move(attrs);
        // Only a change of status is counted. A building that was already "modified" went through
        // select_and_count, and counting it again would make "zmodyfikowane" one too high.
        if (normalize_entity_status(building.gml_status) != "modified") {
            building.gml_status = "modified";
            add_count(run.result, "zmodyfikowane", 1);
        }
        // insert() reports false for a building already in the list, which then gets its new
        // attribute without a second entry.
        if (listed.insert(building.serial()).second) {
            list.push_back(found.building);
        }
        run.add_warning(
            "EGIB: budynek " + format_modified_report_label(building) + " (lokalnyId " +
            building.gml_local_id +
            ") dostaje nową wersję, bo jego relacja dzialkaZabudowana wskazuje działkę zamykaną w "
            "tym eksporcie (" +
            kal::text::join(found.ended_local_ids, ", ") + ").");
    }
    if (!renewed.empty()) {
        // Only members with the status "supporting" are removed. The renewed building shares their
        // identifier but was set to "modified" above, so it stays.
        std::erase_if(list, [&](const EntityPtr& ent) {
            return entity_is_egib_building(*ent) &&
                   normalize_entity_status(ent->gml_status) == "supporting" &&
                   renewed.count(ent->gml_local_id) != 0;
        });
    }
    for (const auto& found : parcels_on_changed_points(run.entities)) {
        const Entity& parcel = *found.parcel;
        if (listed_parcels.count(non_survey_parcel_export_key(parcel)) != 0) {
            continue;
        }
        // A deleted point decides against the parcel even if other points on it get new versions:
        // the parcel would go out naming a point that the same export removes.
        if (!found.deleted.empty()) {
            run.add_warning("EGIB: działka " + egib_parcel_public_id(parcel) +
                            " pozostaje w zasobie ze wskazaniem usuwanego punktu granicznego " +
                            point_ids(found.deleted) + "; nie dołączono jej do eksportu.");
            continue;
        }
        // The key is recorded at once, so a parcel found a second time is not added again.
        list.push_back(clone_as_supporting(parcel));
        listed_parcels.insert(non_survey_parcel_export_key(parcel));
    }
}

// Replaces the neighbour parcels a new boundary point touches by their new
// versions once confirmed; false when one is not confirmed.
bool add_synthetic_neighbour_versions(ExportRun& run, const SelectionState& state) {
    if (state.egib && run.options.egib_mode == "wersjonowany") {
        // A copy of the list, because the list itself is replaced further down.
        const EntityList changed =
            run.find_export_list("EGIB") ? *run.find_export_list("EGIB") : EntityList{};
        const auto synthetic = build_synthetic_modified_neighbors(changed, run.entities);
        if (!synthetic.empty()) {
            std::set<std::string> synthetic_keys;
            std::vector<std::string> unconfirmed;
            // All neighbours are checked before anything is changed, so one message names every
            // unconfirmed parcel and the EGIB list is still as it was when this step gives up.
            for (const auto& parcel : synthetic) {
                const std::string key = non_survey_parcel_export_key(*parcel);
                synthetic_keys.insert(key);
                if (state.forced_parcel_keys.count(key) == 0) {
                    unconfirmed.push_back(egib_parcel_public_id(*parcel));
                }
            }
            if (!unconfirmed.empty()) {
                run.add_error(
                    "EGIB: nowy punkt na wspolnej granicy wymaga utworzenia nowej wersji dzialki "
                    "sasiedniej. Wroc do okna wyboru i potwierdz dzialke: " +
                    kal::text::join(unconfirmed, ", ") + ".");
                return false;
            }
            EntityList& list = run.export_list("EGIB");
            EntityList kept;
            for (const auto& ent : list) {
                // A supporting copy of the same parcel, from the ticked parcels or from
                // add_objects_naming_ended_objects, gives way to the new version. Without this the
                // parcel would go out twice. Members with another status are kept.
                const bool replaced = entity_is_egib_parcel(*ent) &&
                                      normalize_entity_status(ent->gml_status) == "supporting" &&
                                      synthetic_keys.count(non_survey_parcel_export_key(*ent)) > 0;
                if (!replaced) {
                    kept.push_back(ent);
                }
            }
            kept.insert(kept.end(), synthetic.begin(), synthetic.end());
            list = std::move(kept);
            // Each new version counts as one modified object. The supporting copies it replaced
            // are gone from the list, so count_demoted_forced_parcels does not count those parcels
            // a second time.
            add_count(run.result, "zmodyfikowane", static_cast<std::int64_t>(synthetic.size()));
            Value ids = Value::list();
            for (const auto& parcel : synthetic) {
                ids.push_back(Value(egib_parcel_public_id(*parcel)));
            }
            run.result.set("syntetyczne_wersje_dzialek", ids);
            for (const auto& parcel : synthetic) {
                run.add_warning(
                    "EGIB: po potwierdzeniu utworzono nowa wersje dzialki " +
                    egib_parcel_public_id(*parcel) +
                    ", poniewaz nowy punkt lezy na jej wspolnej granicy. Klasouzytki zachowano bez "
                    "przeliczenia.");
            }
        }
    }
    return true;
}

// Counts the ticked parcels given back their register version, once each.
void count_demoted_forced_parcels(ExportRun& run, const SelectionState& state) {
    if (const EntityList* list = run.find_export_list("EGIB");
        list && !state.demoted_forced_keys.empty()) {
        std::set<std::string> counted;
        for (const auto& ent : *list) {
            const std::string status = normalize_entity_status(ent->gml_status);
            // Only "supporting" and "from_gml" members qualify, since those with status "modified"
            // are already in the counter. The insert into counted comes last and lets the first
            // member with a given key through: two members with one key add 1.
            if ((status == "supporting" || status == "from_gml") && demoted_forced(state, *ent) &&
                counted.insert(non_survey_parcel_export_key(*ent)).second) {
                add_count(run.result, "zmodyfikowane", 1);
            }
        }
    }
}

// Warns of buildings with an address typed in but no address object.
void warn_addresses_without_object(ExportRun& run) {
    if (const EntityList* list = run.find_export_list("EGIB")) {
        for (const auto& ent : *list) {
            const Value attrs = map_or_empty(ent->gml_attributes);
            const std::string number = strip(kal::py::text_or_empty(attrs.get_or("adres_numer")));
            // A warning needs all three: the building code, a number that is more than blanks, and
            // no reference to an address object.
            if (upper(ent->gml_code) != "EGBU" || number.empty() ||
                !egib_building_address_ref_value(*ent).empty()) {
                continue;
            }
            std::string place = strip(kal::py::text_or_empty(attrs.get_or("adres_ulica")));
            // Where the address has no street, the name of the locality stands in for it in the
            // message.
            if (place.empty()) {
                place = strip(kal::py::text_or_empty(attrs.get_or("adres_miejscowosc")));
            }
            run.add_warning("EGIB: budynek " + format_modified_report_label(*ent) +
                            " ma wpisany adres (" + place + " " +
                            kal::py::text_or_empty(attrs.get_or("adres_numer")) +
                            "), ale nie ma obiektu adresu - adres NIE trafil do GML. Uzyj w panelu "
                            "budynku 'Wstaw "
                            "numer adresowy'.");
        }
    }
}

// Gives new versions to the utility objects whose height point changed version.
void add_derived_gesut_parent_versions(ExportRun& run) {
    // Skipped in the "mdcp" mode and when no utility object goes out.
    if (run.find_export_list("GESUT") && !run.find_export_list("GESUT")->empty() &&
        run.tryb != "mdcp") {
        const auto derived = derive_gesut_parent_versions(run.export_list("GESUT"), run.entities);
        // Two derived parents raise "zmodyfikowane" by 2 and give two labels in the result and two
        // warnings.
        if (!derived.empty()) {
            add_count(run.result, "zmodyfikowane", static_cast<std::int64_t>(derived.size()));
            Value labels = Value::list();
            for (const auto& parent : derived) {
                labels.push_back(Value(format_modified_report_label(*parent)));
            }
            run.result.set("pochodne_wersje_rodzicow_gesut", labels);
            for (const auto& parent : derived) {
                run.add_warning("GESUT: " + format_modified_report_label(*parent) +
                                " dostaje nowa wersje, bo jego rzedna zmienila wersje albo zostala "
                                "usunieta (odwolanie "
                                "rzednaObiektu wskazuje konkretna wersje celu); poza relacja "
                                "obiekt jak w zasobie.");
            }
        }
    }
}

// Closes the step with the reports of what was chosen; false when nothing goes out.
bool finish_selection(ExportRun& run, const SelectionState& state) {
    // The two totals have different sources: objects are summed over the registers of the run,
    // while registers counts the non-empty lists among all export lists.
    std::size_t selected = 0;
    std::size_t registers = 0;
    for (const auto& baza : run.bazy) {
        const EntityList* list = run.find_export_list(baza);
        selected += list ? list->size() : 0;
    }
    for (const auto& [key, list] : run.export_entities) {
        registers += list.empty() ? 0 : 1;
    }
    // Returns before any of the reports below, so a run without objects gets only the "no_changes"
    // mark from this step.
    if (selected == 0) {
        run.result.set("no_changes", Value(true));
        return false;
    }
    if (state.egib) {
        const EntityList parcels =
            run.find_export_list("EGIB") ? *run.find_export_list("EGIB") : EntityList{};
        raportuj_reczne_klasouzytki_dzialek(run.result, parcels);
        ostrzez_suma_klasouzytkow_wobec_pola(run.result, parcels);
        // The outline warning gets only members whose effective status is "modified", so
        // suppressed parcels are judged here as they were in select_and_count. The two reports
        // above take the whole EGIB list.
        EntityList new_versions;
        for (const auto& parcel : parcels) {
            if (parcel && effective_entity_status_for_export(*parcel, &run.suppressed_parcel_ids) ==
                              "modified") {
                new_versions.push_back(parcel);
            }
        }
        warn_changed_outlines_keeping_area(run.result, new_versions,
                                           run.options.recalculate_area_egib_parcel_keys);
    }
    // Runs on the finished lists, so objects added after the first pass are covered as well.
    append_modified_change_reports(run.result, run.export_entities);
    run.report(25, "Dobor obiektow zakonczony",
               "Do przetworzenia wybrano " + std::to_string(selected) + " obiektow z " +
                   std::to_string(registers) + " baz.");
    run.check_cancelled();
    return true;
}

} // namespace

// The order of the steps matters. Ticked objects are added before the renewed buildings, which
// push out supporting copies among them. Neighbour versions follow, because they replace
// supporting parcels added by both earlier steps. Demoted parcels are counted after that
// replacement, and unwritten label edits are sought once the lists are complete. A false result
// has two meanings: an unconfirmed neighbour leaves an error in the run, while an empty selection
// sets "no_changes" in the result.
bool select_export_objects(ExportRun& run) {
    SelectionState state = start_selection(run);
    select_and_count(run, state);
    warn_equal_gesut_heights(run);
    warn_changes_without_effect(run, state);
    add_forced_context(run, state);
    add_objects_naming_ended_objects(run, state);
    // Stopping here skips the remaining counters and reports, but entities already changed by the
    // previous steps, such as buildings set to "modified", are not put back.
    if (!add_synthetic_neighbour_versions(run, state)) {
        return false;
    }
    count_demoted_forced_parcels(run, state);
    warn_addresses_without_object(run);
    add_derived_gesut_parent_versions(run);
    warn_unwritten_label_edits(run);
    return finish_selection(run, state);
}

} // namespace kal::sketchboard::delta_publisher::detail
