// The first stage of a run: the working copy on which the export operates,
// with multipoints tested, source snapshots restored, IIP namespaces bound
// and replaced utility height points reconciled.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "host/height_links/height_links.hpp"
#include "host/identifier_realms/identifier_realms.hpp"
#include "host/scatter_set_rules/scatter_set_rules.hpp"
#include "host/utility_height_merge/utility_height_merge.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/derived_versions/detail/derived_versions.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/object_builder/detail/object_builder.hpp"
#include "sketchboard/delta_publisher/run/detail/export_run.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

// True for a new GESUT object, captions and decorations aside, that has no namespace.
// prepare_working_copy asks this only after both binding steps have run, so a hit there means
// neither of them settled one and the run has to stop.
bool is_new_gesut_object_without_namespace(const Entity& ent) {
    return code_baza(ent.gml_code) == "GESUT" && !ent.is_decoration && ent.entity_type != "TEXT" &&
           ent.entity_type != "MTEXT" && normalize_entity_status(ent.gml_status) == "new" &&
           ent.gml_przestrzen_nazw.empty();
}

/// The gml:id a register entity stands for (its lokalnyId, or its code, when
/// it lacks the parts of one).
std::string entity_gml_id_label(const Entity& ent) {
    // The parts are stripped before they are composed. The composed id wins whenever there is one;
    // otherwise the bare lokalnyId is used, and when that is blank too, a text carrying the
    // object's code, so the error message has something to show for each object.
    const std::string local_id = strip(ent.gml_local_id);
    const std::string composed =
        compose_feature_gml_id(strip(ent.gml_przestrzen_nazw), local_id, strip(ent.gml_version_id));
    if (!composed.empty()) {
        return composed;
    }
    return local_id.empty() ? "(bez identyfikatora, kod " + ent.gml_code + ")" : local_id;
}

/// The previous version of a modified or deleted object is written from its
/// source feature alone: rebuilt from the drawing it would lose what only the
/// register holds (the basis of the version, its start, the register's own
/// values).  When an object of the chosen registers is still without its
/// source after the restoration, the run stops, naming each object and why.
bool stop_for_objects_without_source(ExportRun& run, const HydrationResult& hydration) {
    // The test below looks only for the presence of this key among the original attributes, not at
    // what is stored under it.
    const std::string& feature_key = bound().SOURCE_FEATURE_XML_ATTR;
    std::vector<std::string> ids;
    std::set<std::string> named;
    for (const auto& ent : run.entities) {
        // The null test comes first because the rest dereferences the pointer. Uncoded objects,
        // captions, decorations and objects outside the chosen registers cannot stop the run.
        if (!ent || ent->gml_code.empty() || ent->is_decoration || ent->entity_type == "TEXT" ||
            ent->entity_type == "MTEXT" || !run.has(code_baza(ent->gml_code))) {
            continue;
        }
        const std::string status = normalize_entity_status(ent->gml_status);
        if ((status != "modified" && status != "deleted") ||
            map_or_empty(ent->gml_original_attributes).contains(feature_key)) {
            continue;
        }
        std::string id = entity_gml_id_label(*ent);
        // The set only detects repeats, while the vector keeps the order of the drawing for the
        // message. Objects without an identifier share one label per code, so they too are named
        // once.
        if (named.insert(id).second) {
            ids.push_back(std::move(id));
        }
    }
    // False lets the run go on and adds nothing; true is returned only after the error has been
    // recorded.
    if (ids.empty()) {
        return false;
    }
    const std::string& path = run.options.source_gml_path;
    // The first cause that applies is reported: no base file given, then the message of the
    // restoration itself, and only when both are ruled out the lack of a matching object in the
    // file.
    std::string reason;
    if (path.empty()) {
        reason = "nie podano bazowego pliku GML";
    } else if (!hydration.message.empty()) {
        reason = hydration.message;
    } else {
        reason = "bazowy GML " + path +
                 " nie zawiera obiektu tej klasy o tym identyfikatorze (gml:id albo "
                 "lokalnyId i wersjaId)";
    }
    run.add_error(
        "Nie mozna zapisac poprzednich wersji obiektow zmienionych lub usunietych bez ich zapisu z "
        "bazowego GML: " +
        kal::text::join(ids, ", ") + ". Przyczyna: " + reason + ".");
    return true;
}

} // namespace

// Fills run.entities and takes it through the numbered steps, each working on the list as the one
// before left it. A false return comes with at least one error recorded in the run; what the
// earlier steps changed stays in run.entities.
bool prepare_working_copy(ExportRun& run) {
    namespace ssr = kal::host::scatter_set_rules;
    namespace ir = kal::host::identifier_realms;
    namespace hl = kal::host::height_links;
    namespace uhm = kal::host::utility_height_merge;

    // 1. The copy, without the deletions the source has already closed (the
    // list is filtered where it stands).
    run.entities = run.given_entities != nullptr
                       ? adopt_entities_for_diff_export(std::move(*run.given_entities))
                       : clone_entities_for_diff_export(run.caller_entities);
    // This has to precede the later steps: a closed deletion left in the list would be tested for
    // multipoints and could stop the run for want of a source feature.
    std::erase_if(run.entities,
                  [](const EntityPtr& copy) { return is_source_closed_entity(*copy); });
    // 2-3. Multipoints of older projects.
    const auto scatter = kal::plugin::require_module<ssr::Api>(ssr::MODULE_NAME);
    run.entities = scatter->normalize_legacy_multipoints(run.entities, false);
    EntityList checked;
    // In the mdcp mode every object of the chosen registers is checked. In the other modes only
    // new, modified and deleted ones are, so an incomplete group in an untouched object does not
    // block a differential run.
    for (const auto& ent : run.entities) {
        const std::string status = normalize_entity_status(ent->gml_status);
        if (run.has(code_baza(ent->gml_code)) && (run.tryb == "mdcp" || status == "new" ||
                                                  status == "modified" || status == "deleted")) {
            checked.push_back(ent);
        }
    }
    const auto incomplete = scatter->incomplete_multipoint_ids(checked);
    if (!incomplete.empty()) {
        run.add_error(
            "Niekompletne multipunkty ze starszego projektu. Odtworz ich grupy przed eksportem: " +
            kal::text::join(incomplete, ", "));
        return false;
    }
    // 4. Source snapshots.
    const HydrationResult hydration =
        hydrate_source_snapshots_from_gml(run.entities, run.options.source_gml_path);
    // The key appears in the result only when something was restored; a count of zero leaves it
    // out.
    if (hydration.restored > 0) {
        run.result.set("source_snapshots_restored", Value(hydration.restored));
    }
    // By itself a failed restoration is only a warning. It becomes fatal in the next step, and
    // only if some modified or deleted object of the chosen registers still lacks its source.
    if (!hydration.message.empty()) {
        run.add_warning("Migawki zrodlowego GML: " + hydration.message);
    }
    if (stop_for_objects_without_source(run, hydration)) {
        return false;
    }
    // Edited further surfaces would go out as the source holds them.
    std::vector<std::string> member_warnings;
    // Refusals are returned and warnings come through the last argument. Both are recorded before
    // the decision to stop, so the user sees all of them after a single run.
    const std::vector<std::string> member_edits =
        edited_multipart_member_refusals(run.entities, run.selected_bazy, &member_warnings);
    for (const auto& warning : member_warnings) {
        run.add_warning(warning);
    }
    for (const auto& refusal : member_edits) {
        run.add_error(refusal);
    }
    if (!member_edits.empty()) {
        return false;
    }
    // 5. The requested IIP namespaces.
    std::map<std::string, std::string> requested = run.options.iip_namespaces;
    const std::string& gesut_namespace = run.options.gesut_przestrzen_nazw;
    // The GESUT namespace can arrive by two ways, in the map and in its own option. An empty entry
    // in the map does not count as a conflict: "" in the map with "B" in the option gives "B",
    // while "A" with "B" is refused. The change is made in a copy, so the run's options stay as
    // given.
    if (!gesut_namespace.empty()) {
        const auto found = requested.find("GESUT");
        if (found != requested.end() && !found->second.empty() &&
            found->second != gesut_namespace) {
            run.add_error("GESUT: sprzeczne przestrzenie nazw IIP w parametrach eksportu.");
            return false;
        }
        requested["GESUT"] = gesut_namespace;
    }
    // 6-8. Namespaces of new objects and the GESUT identities around them.
    const bool gesut = run.has("GESUT");
    // Stays null unless GESUT is among the chosen registers; each use below is under the same
    // condition.
    std::shared_ptr<hl::Api> links;
    Value pending_identities = Value::map();
    // The pending identities are taken before bind_new_iip_namespaces changes the objects and are
    // handed to rebind_gesut_references after it. Moved behind the binding, this call would see
    // the namespaces already set.
    if (gesut) {
        links = kal::plugin::require_module<hl::Api>(hl::MODULE_NAME);
        pending_identities = links->pending_gesut_identities(run.entities);
    }
    // Only a ValueError is turned into an error of the run; other exceptions, such as one for a
    // missing module, leave the function.
    try {
        kal::plugin::require_module<ir::Api>(ir::MODULE_NAME)
            ->bind_new_iip_namespaces(run.entities, run.selected_bazy, requested,
                                      run.options.source_gml_path);
    } catch (const kal::ValueError& refusal) {
        std::string text = refusal.what();
        // A prefix test: 6 is the length of "GESUT:", so "GESUT: x" becomes "Przestrzen nazw IIP
        // GESUT: x". Messages about other registers pass unchanged.
        if (text.rfind("GESUT:", 0) == 0) {
            text = "Przestrzen nazw IIP GESUT:" + text.substr(6);
        }
        run.add_error(text);
        return false;
    }
    if (gesut) {
        links->rebind_gesut_references(run.entities, pending_identities);
        std::string explicit_namespace;
        try {
            explicit_namespace =
                links->validate_explicit_gesut_namespace(run.entities, gesut_namespace);
        } catch (const kal::ValueError& refusal) {
            run.add_error(std::string("GESUT: ") + refusal.what());
            return false;
        }
        // The binding gets the namespace returned by the validation, not the raw option, so the
        // validation has to come first.
        links->bind_new_gesut_namespaces(run.entities, explicit_namespace);
        // The message names no object, so the first one found is enough to stop.
        for (const auto& ent : run.entities) {
            if (is_new_gesut_object_without_namespace(*ent)) {
                run.add_error(
                    "GESUT: nie mozna jednoznacznie ustalic przestrzeni nazw IIP nowych obiektow. "
                    "Podaj "
                    "przestrzen nazw IIP GESUT lub wczytaj bazowy GML odpowiedniej bazy.");
                return false;
            }
        }
    }
    // 9. Replaced height points.
    if (gesut && run.tryb != "mdcp") {
        const auto merge = kal::plugin::require_module<uhm::Api>(uhm::MODULE_NAME);
        // The reconciled list is taken over and the warnings are recorded before the errors are
        // looked at, so both are in the run even when this step refuses it.
        auto [reconciled, warnings, errors] =
            merge->reconcile_gesut_rzedna_replacements(run.entities);
        run.entities = std::move(reconciled);
        for (const auto& warning : warnings) {
            run.add_warning(warning);
        }
        if (!errors.empty()) {
            for (const auto& error : errors) {
                run.add_error(error);
            }
            return false;
        }
    }
    return true;
}

} // namespace kal::sketchboard::delta_publisher::detail
