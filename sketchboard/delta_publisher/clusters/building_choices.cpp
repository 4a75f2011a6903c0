// The building choice list before a differential export: one row per
// building cluster with its label, its state and an account of its changes.

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/clusters/detail/clusters.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/inheritance/detail/inheritance.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

/// How many members of one kind the account names before it counts the rest.
constexpr std::size_t NAMED_MEMBERS = 4;

// One member that gives its cluster a reason to be exported; `on_building` tells a change of the
// building itself from a change of one of its parts.
struct RealChange {
    std::string label;
    std::vector<std::string> changes;
    bool on_building = false;
};

// The separator goes before each part but the first, so an empty list gives "" and a single part
// stands alone.
std::string join(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i != 0) {
            text += separator;
        }
        text += parts[i];
    }
    return text;
}

// The verdict on one cluster. `status` is not owned and must outlive the record; cluster_state
// passes string literals. A lower `sort` comes earlier in the list: 0 real changes, 1 marked
// without a difference, 2 unchanged, 3 untracked.
struct ClusterState {
    const char* status;
    std::string detail;
    bool default_checked;
    bool selectable;
    std::int64_t sort;
};

ClusterState state_record(const char* status, std::string detail, bool default_checked,
                          bool selectable, std::int64_t sort) {
    return ClusterState{status, std::move(detail), default_checked, selectable, sort};
}

} // namespace

// Declared ahead because the map form below calls it before its definition.
ClusterState cluster_state(const EntityList& entities);

// Gives the verdict of cluster_state as a map, without the key and label that a row of the choice
// list adds.
Value egib_building_cluster_state_info(const EntityList& entities) {
    ClusterState state = cluster_state(entities);
    return Value::map({{"status", Value(state.status)},
                       {"detail", Value(std::move(state.detail))},
                       {"default_checked", Value(state.default_checked)},
                       {"selectable", Value(state.selectable)},
                       {"sort", Value(state.sort)}});
}

// Sorts the members into three groups by export status, then lets the strongest group decide: real
// changes, then marked without a difference, then untracked. Members of other statuses join no
// group, so an empty list ends as unchanged.
ClusterState cluster_state(const EntityList& entities) {
    std::vector<RealChange> real;
    std::vector<const Entity*> without_difference;
    std::vector<const Entity*> untracked;
    for (const auto& ent : entities) {
        if (!ent) {
            continue;
        }
        const std::string status = base_entity_status_for_export(*ent);
        // A new or deleted member is a change in itself, so its status word serves as its only
        // change and no report is made.
        if (status == "new" || status == "deleted") {
            real.push_back({format_modified_report_label(*ent),
                            {status},
                            entity_object_type_ref(*ent) == "EGB_Budynek"});
        } else if (status == "modified") {
            ChangeReport report = modified_entity_change_report(*ent);
            // The mark alone is not enough: a modified member whose report lists no change must
            // not force the cluster into the export.
            if (report.changes.empty()) {
                without_difference.push_back(ent.get());
            } else {
                real.push_back({std::move(report.label), std::move(report.changes),
                                entity_object_type_ref(*ent) == "EGB_Budynek"});
            }
        } else if (status == "missing_status") {
            untracked.push_back(ent.get());
        }
    }
    std::vector<std::string> lines;
    // Six real changes give four lines and then "+2 innych realnych zmian".
    for (std::size_t i = 0; i < real.size() && i < NAMED_MEMBERS; ++i) {
        lines.push_back(real[i].label + ": " + join(real[i].changes, "; "));
    }
    if (real.size() > NAMED_MEMBERS) {
        lines.push_back("+" + std::to_string(real.size() - NAMED_MEMBERS) +
                        " innych realnych zmian");
    }
    // These lines follow the real changes in the same account, so a cluster that is exported also
    // shows its members marked without a difference.
    for (std::size_t i = 0; i < without_difference.size() && i < NAMED_MEMBERS; ++i) {
        lines.push_back(format_modified_report_label(*without_difference[i]) +
                        ": bez realnych zmian");
    }
    if (without_difference.size() > NAMED_MEMBERS) {
        lines.push_back("+" + std::to_string(without_difference.size() - NAMED_MEMBERS) +
                        " innych bez realnych zmian");
    }
    // A single real change is enough. The cluster is then checked and not selectable, so its place
    // in the export is not left to the user.
    if (!real.empty()) {
        const bool on_building = std::any_of(
            real.begin(), real.end(), [](const RealChange& change) { return change.on_building; });
        return state_record(on_building ? "zmodyfikowany - wejdzie do eksportu"
                                        : "zmieniony element budynku - klaster wejdzie do eksportu",
                            join(lines, "; "), true, false, 0);
    }
    // No real change exists at this point, so `lines` holds only the members without a difference.
    // The cluster starts unchecked but may be chosen.
    if (!without_difference.empty()) {
        return state_record("oznaczony jako zmodyfikowany bez roznicy GML - domyslnie pominiety",
                            join(lines, "; "), false, true, 1);
    }
    // Untracked members decide only when both groups above are empty; beside a real change they
    // are not mentioned in the account. The cluster can be neither checked nor chosen.
    if (!untracked.empty()) {
        std::vector<std::string> labels;
        for (std::size_t i = 0; i < untracked.size() && i < NAMED_MEMBERS; ++i) {
            labels.push_back(format_modified_report_label(*untracked[i]));
        }
        return state_record("brak statusu sledzenia - nie bedzie eksportowany", join(labels, "; "),
                            false, false, 3);
    }
    return state_record("bez zmian - domyslnie nieeksportowany", "", false, true, 2);
}

// Names the cluster after its first building, or after its first non-null member when it has none.
// The building's identifier is preferred to the report label, and a list without entities gets a
// fixed text.
std::string egib_building_cluster_display_label(const EntityList& entities) {
    const Entity* chosen = nullptr;
    for (const auto& ent : entities) {
        if (ent && entity_object_type_ref(*ent) == "EGB_Budynek") {
            chosen = ent.get();
            break;
        }
    }
    if (chosen == nullptr) {
        for (const auto& ent : entities) {
            if (ent) {
                chosen = ent.get();
                break;
            }
        }
    }
    if (chosen == nullptr) {
        return "budynek bez ID";
    }
    std::string identifier = egib_building_identifier(*chosen);
    return identifier.empty() ? format_modified_report_label(*chosen) : identifier;
}

} // namespace kal::sketchboard::delta_publisher::detail

namespace kal::sketchboard::delta_publisher {

// Builds the rows in three steps: group the entities that remain after the source-closed ones are
// left out, judge each cluster, then raise those standing on ended parcels. The result is a list
// of maps in display order.
Value znajdz_budynki_egib_do_wyboru(const EntityList& entities) {
    namespace d = detail;
    d::loaded_state();
    const EntityList current = d::without_source_closed_entities(entities);
    // Grouping without a context builds the list's own context.
    const d::ClusterMap clusters = d::egib_building_clusters_by_key(current);
    std::unordered_set<std::uint64_t> on_ended_parcels;
    // This search takes the full list, not the filtered one, and its finds are matched to cluster
    // members by serial. Each find must carry a building, since it is dereferenced unchecked.
    for (const auto& found : d::buildings_on_ended_parcels(entities)) {
        on_ended_parcels.insert(found.building->serial());
    }
    // Holds the sort keys beside the finished record, so that ordering need not read them back
    // from the map. `sort` must agree with the record's own "sort".
    struct Row {
        std::int64_t sort;
        std::string label;
        Value record;
    };
    std::vector<Row> rows;
    rows.reserve(clusters.size());
    for (const auto& [key, members] : clusters) {
        d::ClusterState state = d::cluster_state(members);
        std::string label = d::egib_building_cluster_display_label(members);
        Value record = Value::map({{"key", Value(key)},
                                   {"label", Value(label)},
                                   {"status", Value(state.status)},
                                   {"detail", Value(std::move(state.detail))},
                                   {"default_checked", Value(state.default_checked)},
                                   {"selectable", Value(state.selectable)},
                                   {"sort", Value(state.sort)}});
        const bool follows = std::any_of(members.begin(), members.end(), [&](const EntityPtr& ent) {
            return ent && on_ended_parcels.count(ent->serial()) != 0;
        });
        if (follows) {
            // Its parcel relation must follow the parcel that the export closes.
            record.set("na_zamykanej_dzialce", Value(true));
            // A cluster with real changes is already checked and fixed, so it keeps its own
            // status. Any other is raised: an unchanged one goes from sort 2, unchecked, to sort
            // 0, checked and not selectable. Its detail text stays.
            if (state.sort != 0) {
                record.set("status",
                           Value("nowa wersja – stoi na działce zamykanej w tym eksporcie"));
                record.set("default_checked", Value(true));
                record.set("selectable", Value(false));
                record.set("sort", Value(std::int64_t{0}));
                // The row is ordered by this copy, so changing the record alone would leave the
                // cluster in its old place.
                state.sort = 0;
            }
        }
        rows.push_back({state.sort, std::move(label), std::move(record)});
    }
    // Rows (1, "A"), (0, "B"), (0, "A") come out as (0, "A"), (0, "B"), (1, "A"). Labels compare
    // as plain text, so "10" stands before "9"; rows equal in both keep the cluster order.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return a.sort != b.sort ? a.sort < b.sort : a.label < b.label;
    });
    ValueList out;
    out.reserve(rows.size());
    for (auto& row : rows) {
        // The records are moved out, so `rows` must not be read after this loop.
        out.push_back(std::move(row.record));
    }
    return Value::list(std::move(out));
}

} // namespace kal::sketchboard::delta_publisher
