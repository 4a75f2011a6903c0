// The cutting of a whole drawing to the sheet extent: every entity kept
// whole, replaced by its pieces or removed, and the decorations following
// their parents.

#include <cmath>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/core/console.hpp"
#include "common/geom/index.hpp"
#include "common/value/py.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/decoration_importer.hpp"
#include "sketchboard/window_cutter/detail/internal.hpp"
#include "sketchboard/window_cutter/records.hpp"
#include "sketchboard/window_cutter/tables.hpp"

namespace kal::sketchboard::window_cutter {

namespace {

using kal::geom::Geometry;
using Serial = std::uint64_t;

// Sorts a drawing into kept and removed entities by cutting it to an extent. Compound symbols are
// expanded first, then the entities are split into primaries and decorations; primaries are
// decided first, because a decoration's fate depends on what became of its parent. The passes
// communicate through containers keyed by the serial of the source entity, so they must run in the
// order that run() sets. Later passes drop elevation labels whose linked parents are gone and
// generate marks for band lines that were cut.
constexpr const char* OUTLINE_ROLE = "clipped_surface_outline";

/// The warning for an invalid area that the cut could not mend: it is
/// kept whole, named by its code, identifier and type.
void warn_kept_whole(const Entity& entity) {
    std::string name = entity.gml_code.empty() ? std::string("bez kodu") : entity.gml_code;
    if (!entity.gml_local_id.empty()) {
        name += " " + entity.gml_local_id;
    }
    kal::console::warning(
        "[CLIP] Obrys obiektu " + name + " (" + entity.entity_type +
        ") jest niepoprawny i nie daje się przyciąć do zakresu: obiekt zachowany w całości.");
}

// Yields 0 when there is no parent or it no longer exists. The passes read 0 as "no parent", so a
// real entity must not have that serial.
Serial parent_of(const Entity& entity) {
    const EntityPtr parent = entity.decoration_of.lock();
    return parent ? parent->serial() : 0;
}

/// The state of one call.
class ClipRun {
public:
    ClipRun(const Geometry& extent, int drawing_scale, const std::function<bool()>& is_cancelled)
        : m_extent(extent), m_prepared(extent), m_scale(drawing_scale), m_cancel(is_cancelled) {}

    // Meant for one call per object: the id sets and lists are never cleared, so a second call
    // would mix in the results of the first.
    std::pair<std::vector<EntityPtr>, std::vector<EntityPtr>>
    run(const std::vector<EntityPtr>& entities);

private:
    void keep_entity_clone(const Entity& source);
    void keep_clipped_clones(const Entity& source, const std::vector<EntityPtr>& clones);
    std::vector<const Entity*> prior_outlines(Serial source) const;
    void link(const EntityPtr& decoration, const std::vector<EntityPtr>& parent_fragments) const;
    void primary_pass();
    void decoration_pass();
    void elevation_label_filter();
    void band_pass();

    // The extent and the cancel callback are held by reference and must outlive this object.
    const Geometry& m_extent;
    kal::geom::Prepared m_prepared;
    int m_scale;
    const std::function<bool()>& m_cancel;

    std::vector<EntityPtr> m_expanded;
    std::vector<EntityPtr> m_kept;
    std::vector<EntityPtr> m_removed;
    // Maps a source serial to its whole clone or its cut pieces, the candidates for a decoration's
    // new parent. Surface outlines created along the way go to m_kept but not here.
    std::map<Serial, std::vector<EntityPtr>> m_kept_by_source;
    std::set<Serial> m_removed_ids;
    std::set<Serial> m_inactive_ids;
    // The source serial travels with each piece because m_decorated_parents is keyed by source
    // entities, not by pieces.
    std::vector<std::pair<Serial, EntityPtr>> m_band_fragments;
    OverheadSpanContexts m_span_contexts;
    std::map<Serial, std::vector<EntityPtr>> m_outlines_by_parent;
    std::set<Serial> m_regenerated_outline_parents;
    std::set<Serial> m_legacy_regenerated;
    // Only multicurves that were really cut are listed; one kept whole also keeps its member
    // decorations.
    std::set<Serial> m_clipped_multicurves;
    std::vector<EntityPtr> m_primary;
    std::vector<EntityPtr> m_decorations;
    std::set<Serial> m_member_decorations;
    std::map<Serial, std::vector<Geometry>> m_member_lines;
    std::set<Serial> m_decorated_parents;
    // Mutable because link() is const yet hands the cache on to be filled. Legacy regeneration
    // shares the same cache.
    mutable ParentGeometryCache m_parent_geometries;
};

std::vector<const Entity*> ClipRun::prior_outlines(Serial source) const {
    std::vector<const Entity*> result;
    const auto found = m_outlines_by_parent.find(source);
    if (found != m_outlines_by_parent.end()) {
        for (const EntityPtr& outline : found->second) {
            result.push_back(outline.get());
        }
    }
    return result;
}

void ClipRun::keep_entity_clone(const Entity& source) {
    EntityPtr copy = source.clone();
    attach_overhead_span_clip_context(source, *copy, m_span_contexts);
    m_kept.push_back(copy);
    m_kept_by_source[source.serial()].push_back(copy);
    // A closed surface that does not draw its own outline gets separate outline entities. The
    // parent is marked even if none are created, and decoration_pass then drops every outline that
    // came with the input.
    if (source.entity_type == "LWPOLYLINE" && source.is_closed && !source.is_decoration &&
        !source.draw_outline) {
        const std::vector<const Entity*> prior = prior_outlines(source.serial());
        for (EntityPtr& outline : create_clipped_surface_outlines(source, copy, m_extent, &prior)) {
            m_kept.push_back(std::move(outline));
        }
        m_regenerated_outline_parents.insert(source.serial());
    }
}

void ClipRun::keep_clipped_clones(const Entity& source, const std::vector<EntityPtr>& clones) {
    if (clones.empty()) {
        return;
    }
    for (const EntityPtr& fragment : clones) {
        attach_overhead_span_clip_context(source, *fragment, m_span_contexts);
    }
    std::vector<EntityPtr>& by_source = m_kept_by_source[source.serial()];
    for (const EntityPtr& fragment : clones) {
        m_kept.push_back(fragment);
        by_source.push_back(fragment);
    }
    const std::vector<const Entity*> prior = prior_outlines(source.serial());
    for (const EntityPtr& fragment : clones) {
        for (EntityPtr& outline :
             create_clipped_surface_outlines(source, fragment, m_extent, &prior)) {
            m_kept.push_back(std::move(outline));
        }
        // If all pieces draw their own outline, the parent stays unmarked here and its earlier
        // outlines go through the ordinary decoration tests.
        if (!fragment->draw_outline) {
            m_regenerated_outline_parents.insert(source.serial());
        }
    }
}

void ClipRun::link(const EntityPtr& decoration,
                   const std::vector<EntityPtr>& parent_fragments) const {
    decoration->decoration_of =
        match_parent_fragment(*decoration, parent_fragments, &m_parent_geometries);
}

// Gives each primary the first outcome that applies, so the order of the tests is part of the
// result. Every entity ends either with an entry in m_kept_by_source or with its serial in
// m_removed_ids, and decoration_pass relies on that.
void ClipRun::primary_pass() {
    for (std::size_t i = 0; i < m_primary.size(); ++i) {
        // With 130 entities the check runs at indexes 0, 64 and 128, so a cancellation is noticed
        // even before the first one is handled.
        if (i % 64 == 0) {
            check_cancel(m_cancel);
        }
        const EntityPtr& entity = m_primary[i];
        const Serial id = entity->serial();
        if (is_technical_extent_entity(*entity)) {
            m_removed.push_back(entity);
            m_removed_ids.insert(id);
            continue;
        }
        // This precedes the geometric tests, so an inactive entity is kept even when it lies
        // wholly outside the extent. Recording its serial makes its decorations stay as well.
        if (!is_active_for_cartography(entity.get())) {
            keep_entity_clone(*entity);
            m_inactive_ids.insert(id);
            continue;
        }
        detail::RepairNote repair;
        const std::optional<Geometry> geometry = detail::cut_geometry(*entity, &repair);
        if (!geometry) {
            if (repair.invalid) {
                warn_kept_whole(*entity);
            }
            keep_entity_clone(*entity);
            continue;
        }
        // Being covered is not enough for a surface whose boundary runs along the extent's edge;
        // such a surface goes on to the cut.
        if (extent_safely_covers_geometry(*entity, *geometry, m_prepared) &&
            !surface_boundary_overlaps_extent(*entity, *geometry, m_extent)) {
            keep_entity_clone(*entity);
            continue;
        }
        bool meets = false;
        try {
            meets = m_prepared.intersects(*geometry);
        } catch (const std::exception&) {
            // A failed intersects test counts as none: the entity is removed as outside.
            meets = false;
        }
        if (!meets) {
            m_removed.push_back(entity);
            m_removed_ids.insert(id);
            continue;
        }
        bool failed = false;
        const std::vector<EntityPtr> fragments = detail::clip_entity(*entity, m_extent, &failed);
        // An empty result has two meanings. If the cut failed on geometry noted as invalid, the
        // entity is kept whole with a warning; otherwise nothing of it remains inside and it is
        // removed below.
        if (fragments.empty() && failed && repair.invalid) {
            warn_kept_whole(*entity);
            keep_entity_clone(*entity);
            continue;
        }
        if (fragments.empty()) {
            m_removed.push_back(entity);
            m_removed_ids.insert(id);
            continue;
        }
        keep_clipped_clones(*entity, fragments);
        if (m_member_lines.contains(id)) {
            m_clipped_multicurves.insert(id);
        }
        // Only pieces of a cut line are collected, so a band line kept whole gets no new marks in
        // band_pass.
        if (BAND_CODES().contains(entity->gml_code) && entity->lineweight == 0) {
            for (const EntityPtr& fragment : fragments) {
                m_band_fragments.emplace_back(id, fragment);
            }
        }
    }
}

// Decides each decoration from its parent's outcome, then from its own geometry. It needs the id
// sets that primary_pass and the legacy regeneration fill, so it must follow both.
void ClipRun::decoration_pass() {
    static const std::vector<EntityPtr> none;
    for (std::size_t i = 0; i < m_decorations.size(); ++i) {
        if (i % 64 == 0) {
            check_cancel(m_cancel);
        }
        const EntityPtr& decoration = m_decorations[i];
        const Serial parent = parent_of(*decoration);
        const auto found = m_kept_by_source.find(parent);
        const std::vector<EntityPtr>& fragments =
            parent != 0 && found != m_kept_by_source.end() ? found->second : none;
        const bool outline = decoration->technical_role == OUTLINE_ROLE;
        // These decorations have been replaced or no longer fit: outlines already created anew,
        // other decorations of a regenerated parent, and member lines of a cut multicurve. Keeping
        // them would draw the old shape beside the new one.
        if (is_technical_extent_entity(*decoration) ||
            (outline && m_regenerated_outline_parents.contains(parent)) ||
            (m_legacy_regenerated.contains(parent) && !outline) ||
            (m_clipped_multicurves.contains(parent) &&
             m_member_decorations.contains(decoration->serial()))) {
            m_removed.push_back(decoration);
            continue;
        }
        // Because this comes before the removed-parent test, an inactive decoration survives the
        // removal of its parent; link() then receives an empty list.
        if (m_inactive_ids.contains(parent) || !is_active_for_cartography(decoration.get())) {
            EntityPtr copy = decoration->clone();
            link(copy, fragments);
            m_kept.push_back(std::move(copy));
            continue;
        }
        if (m_removed_ids.contains(parent)) {
            m_removed.push_back(decoration);
            continue;
        }
        const std::vector<EntityPtr> pieces = clip_entity(*decoration, m_extent);
        if (!pieces.empty()) {
            for (const EntityPtr& piece : pieces) {
                piece->is_decoration = true;
                link(piece, fragments);
                m_kept.push_back(piece);
            }
            continue;
        }
        // No pieces can mean that the decoration has no geometry to cut, in which case it follows
        // a parent that was kept. If it does have geometry, none of it was left by the cut, and it
        // is removed.
        if (!entity_to_geometry(*decoration) && !fragments.empty()) {
            EntityPtr copy = decoration->clone();
            link(copy, fragments);
            m_kept.push_back(std::move(copy));
        } else {
            m_removed.push_back(decoration);
        }
    }
}

// Removes elevation entities when none of their linked parents was kept. It runs after
// decoration_pass so that the identifiers of kept decorations count too. The identifiers are
// gathered once, so a label dropped here still counts as present for the others.
void ClipRun::elevation_label_filter() {
    std::set<std::string> kept_local_ids;
    for (const EntityPtr& entity : m_kept) {
        if (!entity->gml_local_id.empty()) {
            kept_local_ids.insert(entity->gml_local_id);
        }
    }
    std::vector<EntityPtr> kept;
    for (EntityPtr& entity : m_kept) {
        const std::string& type = entity->entity_type;
        const kal::Value* links = entity->gml_attributes.is_map()
                                      ? entity->gml_attributes.find("linked_parent_local_ids")
                                      : nullptr;
        const bool candidate = entity->gml_code.starts_with("GES_Rzedna") &&
                               (type == "TEXT" || type == "LINE" || type == "LWPOLYLINE") &&
                               links != nullptr && links->is_sequence() && !links->empty();
        bool orphan = candidate;
        if (candidate) {
            for (const kal::Value& link : *links) {
                // Links are compared as text, so a link stored as the number 17 matches the
                // identifier "17".
                if (kept_local_ids.contains(kal::py::py_str(link))) {
                    orphan = false;
                    break;
                }
            }
        }
        // An orphan still stays if its first point lies in the extent or on its edge, since
        // covers() includes the boundary. An orphan without points is removed.
        if (orphan) {
            bool inside = false;
            if (!entity->points.empty()) {
                const auto& [x, y] = entity->points.front();
                inside = m_prepared.covers(kal::geom::point(x, y));
            }
            if (!inside) {
                // The move leaves this pointer null, so the loop must continue here; the push
                // below would otherwise keep a null entity.
                m_removed.push_back(std::move(entity));
                continue;
            }
        }
        kept.push_back(std::move(entity));
    }
    m_kept = std::move(kept);
}

void ClipRun::band_pass() {
    if (m_band_fragments.empty()) {
        return;
    }
    const std::unique_ptr<DecorationImporter> importer = make_decoration_importer(m_scale);
    for (std::size_t i = 0; i < m_band_fragments.size(); ++i) {
        if (i % 32 == 0) {
            check_cancel(m_cancel);
        }
        const auto& [source, fragment] = m_band_fragments[i];
        // A source that arrived with decorations other than outlines has already had them cut in
        // decoration_pass; generating marks as well would double them.
        if (m_decorated_parents.contains(source) || fragment->gml_code.empty() ||
            fragment->points.size() < 2) {
            continue;
        }
        const std::string code = fragment->gml_code;
        // One importer serves all pieces and its count is compared before and after. A change from
        // 2 to 3 means that this piece had a run refused, while 2 and 2 means no warning, whatever
        // happened to earlier pieces.
        const std::size_t refused = importer->refused_mark_runs();
        std::vector<EntityPtr> generated =
            code == "SUKL"
                ? importer->generate_sukl_decoration(fragment->points, fragment->layer,
                                                     fragment->color, true)
                : importer->generate_band_decorations(code, fragment->points, fragment->layer,
                                                      fragment->color, false, true);
        if (importer->refused_mark_runs() != refused) {
            warn_marks_over_limit(*fragment);
        }
        const auto stamp = [&code, &parent = fragment](Entity& e) {
            e.is_decoration = true;
            e.decoration_of = parent;
            e.gml_code = code;
            e.gml_local_id = parent->gml_local_id;
            e.gml_status = parent->gml_status;
        };
        for (const EntityPtr& decoration : generated) {
            // Stamped before the cut so that clip_entity sees the code and the parent, and again
            // on each piece so that the link does not depend on what the cut carries over.
            stamp(*decoration);
            for (EntityPtr& piece : clip_entity(*decoration, m_extent)) {
                stamp(*piece);
                m_kept.push_back(std::move(piece));
            }
        }
    }
}

std::pair<std::vector<EntityPtr>, std::vector<EntityPtr>>
ClipRun::run(const std::vector<EntityPtr>& entities) {
    const detail::Bindings& host = detail::bound();
    for (const EntityPtr& entity : entities) {
        const kal::Value metadata = host.compound_symbol_metadata(*entity);
        if (kal::py::truthy(metadata)) {
            std::vector<EntityPtr> parts = host.expand_compound_symbol(*entity);
            // A symbol that expands to nothing falls through and is treated as an ordinary entity
            // instead of vanishing.
            if (!parts.empty()) {
                m_expanded.insert(m_expanded.end(), parts.begin(), parts.end());
                continue;
            }
        }
        m_expanded.push_back(entity);
    }
    m_span_contexts = build_overhead_span_clip_contexts(m_expanded);
    for (const EntityPtr& entity : m_expanded) {
        if (entity->is_decoration) {
            m_decorations.push_back(entity);
            if (entity->technical_role == OUTLINE_ROLE) {
                m_outlines_by_parent[parent_of(*entity)].push_back(entity);
            }
        } else {
            m_primary.push_back(entity);
        }
    }
    for (const EntityPtr& entity : m_primary) {
        std::vector<Geometry> lines = gml_multicurve_lines(*entity);
        if (!lines.empty()) {
            // The first line is left out of the member lines. A multicurve of three lines stores
            // two; one with a single line stores an empty list, which matches no decoration by
            // shape but still marks the entity as a multicurve.
            lines.erase(lines.begin());
            m_member_lines[entity->serial()] = std::move(lines);
        }
    }
    for (const EntityPtr& decoration : m_decorations) {
        if (decoration->technical_role == GML_MULTICURVE_MEMBER_ROLE) {
            m_member_decorations.insert(decoration->serial());
            continue;
        }
        const auto found = m_member_lines.find(parent_of(*decoration));
        if (found == m_member_lines.end() || found->second.empty()) {
            continue;
        }
        const std::optional<Geometry> line = line_geometry_from_entity(*decoration);
        if (!line) {
            continue;
        }
        for (const Geometry& member : found->second) {
            try {
                // Equal length alone would also match a parallel line elsewhere, so the Hausdorff
                // distance must agree too. Lengths 10 and 10.00002 differ by 0.00002 and fail at
                // once, without the costlier distance.
                if (std::fabs(member.length() - line->length()) <= 1e-05 &&
                    member.hausdorff_distance(*line) <= 1e-05) {
                    m_member_decorations.insert(decoration->serial());
                    break;
                }
            } catch (const std::exception&) {
                // An uncomparable line does not match this member; the next member is tried.
                continue;
            }
        }
    }
    for (const EntityPtr& decoration : m_decorations) {
        const Serial parent = parent_of(*decoration);
        // Outlines do not count, so a band line that carries nothing but an outline can still
        // receive marks.
        if (parent != 0 && decoration->technical_role != OUTLINE_ROLE) {
            m_decorated_parents.insert(parent);
        }
    }
    primary_pass();
    static const std::vector<EntityPtr> none;
    // This needs the pieces from primary_pass and must precede decoration_pass, which drops the
    // old decorations of every parent recorded here. Removed primaries are offered too, with an
    // empty list.
    for (const EntityPtr& entity : m_primary) {
        const auto found = m_kept_by_source.find(entity->serial());
        auto [regenerated, decorations] = regenerate_legacy_clipped_surface_decorations(
            *entity, found == m_kept_by_source.end() ? none : found->second, m_extent, m_scale,
            &m_parent_geometries);
        if (regenerated) {
            m_legacy_regenerated.insert(entity->serial());
            m_kept.insert(m_kept.end(), decorations.begin(), decorations.end());
        }
    }
    decoration_pass();
    elevation_label_filter();
    // Runs last, so the generated marks are not examined by the elevation filter.
    band_pass();
    return {std::move(m_kept), std::move(m_removed)};
}

} // namespace

// Returns the kept entities first and the removed ones second. A new ClipRun for each call means
// that no state carries over between drawings.
std::pair<std::vector<EntityPtr>, std::vector<EntityPtr>>
classify_and_clip(const std::vector<EntityPtr>& entities, const Geometry& extent, int drawing_scale,
                  const std::function<bool()>& is_cancelled) {
    ClipRun run(extent, drawing_scale, is_cancelled);
    return run.run(entities);
}

} // namespace kal::sketchboard::window_cutter
