/*
 * Reads features into SpatialStateFeature records and reduces them to one current state per
 * identity. spatial_records walks a document, group_spatial_records gathers its records by
 * identity without changing their order, and active_spatial_state relies on that order to take the
 * last active one. context_spatial_records builds the same kind of record from context features,
 * and align_context_identity completes a partly blank identity when exactly one known identity
 * fits.
 */
#include <algorithm>

#include "common/core/errors.hpp"
#include "conformance/adjacency_audit/adjacency_audit.hpp"
#include "conformance/predicate_library/shared_with_conformance.hpp"

namespace kal::conformance::adjacency_audit {

std::vector<SpatialStateFeature> spatial_records(const kal::xml::Element& root,
                                                 const std::string& source_path) {
    namespace pl = kal::conformance::predicate_library::detail;
    const auto ns = pl::build_ns(root);
    std::vector<SpatialStateFeature> records;
    for (const auto& element : iter_feature_objects(root)) {
        const std::string klass = local_name(element.local_name_view());
        if (feature_model(klass).empty() || is_building_conflict_excluded_bdot_class(klass)) {
            continue;
        }
        Identity identity = feature_state_identity(element);
        if (identity.empty()) {
            continue;
        }
        const auto [active, deleted] = feature_lifecycle_state(element);
        std::shared_ptr<const kal::geom::Geometry> geometry;
        std::string geometry_error;
        // Geometry is read for active records only. An inactive record is kept with a null
        // geometry and an empty error, so a null geometry alone does not mean that reading failed.
        if (active) {
            try {
                geometry = extract_conflict_geometry(element, ns);
            } catch (const kal::ValueError& e) {
                // One feature's bad coordinates do not end the reading of the others.
                geometry_error = e.what();
            }
        }
        // klass is copied, not moved, because feature_object_code still needs it further along the
        // same initializer.
        SpatialStateFeature record{std::move(identity),
                                   klass,
                                   pl::get_gml_id(element),
                                   element,
                                   std::move(geometry),
                                   source_path,
                                   active,
                                   deleted,
                                   feature_object_code(element, klass),
                                   std::move(geometry_error)};
        records.push_back(std::move(record));
    }
    return records;
}

SpatialGrouping group_spatial_records(const std::vector<SpatialStateFeature>& records) {
    SpatialGrouping grouping;
    // Maps an identity to its index in grouping, which stays right while grouping grows.
    // Identities A, B, A get indices 0 and 1, and the third record finds 0 again, so A holds two
    // records and B one.
    std::map<Identity, std::size_t> position;
    for (const auto& record : records) {
        const auto [it, created] = position.emplace(record.identity, grouping.size());
        if (created) {
            grouping.emplace_back(record.identity, std::vector<SpatialStateFeature>{});
        }
        grouping[it->second].second.push_back(record);
    }
    return grouping;
}

SpatialState active_spatial_state(const kal::xml::Element& root) {
    SpatialState state;
    // The groups hold copies of the records, so they outlive the temporary vector they were built
    // from.
    for (const auto& [identity, records] : group_spatial_records(spatial_records(root, ""))) {
        // Searching from the back makes the last active record win. An identity with no active
        // record gets no entry in the state.
        const auto last =
            std::find_if(records.rbegin(), records.rend(), [](const auto& r) { return r.active; });
        if (last != records.rend()) {
            state.emplace_back(identity, *last);
        }
    }
    return state;
}

std::vector<SpatialStateFeature>
context_spatial_records(const std::vector<ContextFeature>& context_features) {
    std::vector<SpatialStateFeature> records;
    for (const auto& item : context_features) {
        if (const auto* record = std::get_if<SpatialStateFeature>(&item)) {
            // A ready-made record is tested for the excluded classes only; the model and identity
            // tests below apply to loose fields.
            if (!is_building_conflict_excluded_bdot_class(record->feature_type)) {
                records.push_back(*record);
            }
            continue;
        }
        const auto& fields = std::get<ContextFeatureFields>(item);
        Identity identity = fields.identity.value_or(Identity{});
        const std::string klass = fields.feature_type.value_or("");
        if (identity.empty() || feature_model(klass).empty() ||
            is_building_conflict_excluded_bdot_class(klass)) {
            continue;
        }
        // Fields that do not state their lifecycle count as active and not deleted.
        records.push_back(
            SpatialStateFeature{std::move(identity), klass, fields.gml_id.value_or(""),
                                std::nullopt, fields.geometry, "", fields.active.value_or(true),
                                fields.deleted.value_or(false), fields.object_code.value_or("")});
    }
    return records;
}

SpatialStateFeature align_context_identity(const SpatialStateFeature& record,
                                           const KnownIdentities& known) {
    const Identity& identity = record.identity;
    // The size test must come first, since parts 0 to 2 are indexed afterwards.
    if (identity.size() != 3 || !identity[0].empty()) {
        return record;
    }
    const auto it = known.find({identity[1], identity[2]});
    // With two or more candidates the choice would be arbitrary, so the record keeps its own
    // identity.
    if (it == known.end() || it->second.size() != 1) {
        return record;
    }
    SpatialStateFeature aligned = record;
    aligned.identity = it->second.front();
    return aligned;
}

} // namespace kal::conformance::adjacency_audit
