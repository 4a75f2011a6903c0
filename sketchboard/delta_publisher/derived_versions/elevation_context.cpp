// The utility elevation points active in the drawing, by parent and by
// identity, with the guard against two active points of one identity.

#include <string>
#include <utility>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "host/height_links/height_links.hpp"
#include "sketchboard/delta_publisher/derived_versions/detail/derived_versions.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

// Gathers the active elevation points in one pass, filing each under its own identity and under
// that of every parent its relations resolve to, then derives the lokalnyId lookup from the
// finished identity map. Points and parents go through the same conversion to a pair of texts, so
// their keys can be compared.
RzednaKey key_of(const Value& identity) {
    if (!identity.is_sequence() || identity.size() != 2) {
        return {kal::py::py_str(identity), ""};
    }
    const auto text = [](const Value& v) {
        return v.is_none() ? std::string() : kal::py::py_str(v);
    };
    return {text(identity.at(0)), text(identity.at(1))};
}

} // namespace

RzednaContext build_existing_rzedna_context(const EntityList& entities) {
    namespace hl = kal::host::height_links;
    RzednaContext context;
    std::shared_ptr<const hl::Api> links;
    // The points' relations come from one index of the list, made at the first point.
    std::shared_ptr<const hl::RelationIndex> relations;
    for (const auto& ent : entities) {
        // These tests need no host module, so a list without candidate points never loads
        // height_links.
        if (!ent || canonical_export_code(ent->gml_code) != "SURZ" || ent->is_decoration ||
            !ent->visible ||
            (ent->entity_type != "POINT" && ent->entity_type != "CIRCLE" &&
             ent->entity_type != "INSERT") ||
            normalize_entity_status(ent->gml_status) == "deleted" ||
            strip(ent->gml_local_id).empty()) {
            continue;
        }
        if (!links) {
            links = kal::plugin::require_module<hl::Api>(hl::MODULE_NAME);
        }
        if (!links->active(*ent)) {
            continue;
        }
        const Value identity = links->identity(*ent);
        const RzednaKey ident = key_of(identity);
        const auto [slot, inserted] = context.by_identity.emplace(ident, ent);
        // The same entity listed twice passes; a different one with an equal key ends the whole
        // build, and the caller gets no partial context.
        if (!inserted && slot->second != ent) {
            throw kal::ValueError("GES_RZEDNA_DUPLICATE_ACTIVE_IDENTITY: " +
                                  kal::py::py_repr(identity));
        }
        if (!relations) {
            relations = links->relation_index(entities);
        }
        for (const auto& relation : relations->relations(*ent)) {
            if (!relation.target) {
                continue;
            }
            // A parent gets an entry only once a point refers to it, so look parents up with find
            // rather than expect an empty list.
            auto& points = context.by_parent[key_of(links->identity(*relation.target))];
            if (std::find(points.begin(), points.end(), ident) == points.end()) {
                points.push_back(ident);
            }
        }
    }
    // A lokalnyId may repeat under different first parts: ("A", "7") and ("B", "7") both stay in
    // by_identity, but "7" then has two candidates and is left out of by_local_id, so a bare
    // lookup cannot pick the wrong point.
    std::map<std::string, std::vector<EntityPtr>> by_local;
    for (const auto& [ident, ent] : context.by_identity) {
        by_local[ident.second].push_back(ent);
    }
    for (auto& [local, candidates] : by_local) {
        if (candidates.size() == 1) {
            context.by_local_id.emplace(local, candidates.front());
        }
    }
    return context;
}

} // namespace kal::sketchboard::delta_publisher::detail
