// The decorations of cut surfaces: which piece of the parent a decoration
// piece belongs to, and the decorations of an earlier cut piece drawn again
// from the uncut surface.

#include <algorithm>
#include <cctype>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/text/text.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/decoration_importer.hpp"
#include "sketchboard/window_cutter/detail/internal.hpp"
#include "sketchboard/window_cutter/tables.hpp"

namespace kal::sketchboard::window_cutter {

namespace {

using kal::geom::Geometry;

std::string trimmed_upper(std::string text) { return kal::text::upper(kal::text::py_strip(text)); }

// Only a real boolean true counts; a number or a text such as "true" does not.
bool truthy_key(const kal::Value& attributes, const char* key) {
    const kal::Value* value = attributes.is_map() ? attributes.find(key) : nullptr;
    return value != nullptr && value->is_bool() && value->as_bool();
}

} // namespace

// Builds a copy of the source with its uncut outline, or returns null when the stored points make
// no polygon. The source itself is not changed.
EntityPtr original_surface_clone_for_presentation(const Entity& source) {
    XYList points = source.gml_original_points;
    if (points.size() < 3) {
        return nullptr;
    }
    // The repeated closing point goes, as is_closed carries the closure from here on.
    if (points.front() == points.back()) {
        points.pop_back();
    }
    // The count is taken again because the closing point may have been one of the three: A, B, A
    // passes the first test and leaves only A, B.
    if (points.size() < 3) {
        return nullptr;
    }
    EntityPtr original = source.clone();
    original->points = std::move(points);
    // The uncut attributes replace the whole set, so marks that only the cut piece carries do not
    // reach the copy. When none are stored, the copy keeps the cut piece's attributes.
    if (source.gml_original_attributes.is_map() && !source.gml_original_attributes.empty()) {
        original->gml_attributes = source.gml_original_attributes;
    }
    // The copy has to look like a plain surface with an outline, not like a decoration tied to a
    // parent. The box is invalidated last because the points were replaced.
    original->is_closed = true;
    original->draw_outline = true;
    original->is_decoration = false;
    original->decoration_of.reset();
    original->invalidate_bbox();
    return original;
}

// Decorates the uncut surface, then clips the result to what remains of the source within the
// extent. The flag tells whether the case was handled: true with an empty list means there is no
// area to decorate, false means nothing was done.
std::pair<bool, std::vector<EntityPtr>> regenerate_legacy_clipped_surface_decorations(
    const Entity& source, const std::vector<EntityPtr>& parent_clones, const Geometry& extent,
    int drawing_scale, ParentGeometryCache* cache) {
    const std::string code = trimmed_upper(source.gml_code);
    // Four conditions must hold together: a code from the table, an outline switched off, the
    // carrier mark, and at least one parent piece to tie the fragments to.
    if (!REGENERABLE_CLIPPED_SURFACE_DECORATION_CODES().contains(code) || source.draw_outline ||
        !truthy_key(source.gml_attributes, "_clip_surface_carrier") || parent_clones.empty()) {
        return {false, {}};
    }
    const EntityPtr original = original_surface_clone_for_presentation(source);
    if (!original) {
        return {false, {}};
    }
    std::optional<Geometry> allowed;
    try {
        const std::optional<Geometry> area = entity_to_geometry(source);
        if (!area) {
            return {false, {}};
        }
        // The decorations are drawn for the whole surface but may show only inside the cut source
        // and the extent, so this overlap is the clipping area.
        allowed = area->intersection(extent);
    } catch (const std::exception&) {
        // Nothing done (false), as for a source without geometry; nothing is reported.
        return {false, {}};
    }
    if (allowed->is_empty()) {
        return {true, {}};
    }
    std::vector<EntityPtr> generated;
    try {
        const std::unique_ptr<DecorationImporter> importer =
            make_decoration_importer(drawing_scale);
        generated = importer->enrich_sketched_entity(original);
        if (importer->refused_mark_runs() != 0) {
            warn_marks_over_limit(source);
        }
    } catch (const std::exception&) {
        // Nothing done (false) when the importer cannot be had or fails; nothing is reported.
        return {false, {}};
    }
    // The importer's list may hold null entries or entities that are not decorations; neither may
    // go on to be clipped and marked.
    std::erase_if(generated, [](const EntityPtr& e) { return !e || !e->is_decoration; });
    if (generated.empty()) {
        return {false, {}};
    }
    std::vector<EntityPtr> fragments;
    for (const EntityPtr& decoration : generated) {
        // Code and status are set before the clipping, as the fragments are not given them
        // afterwards.
        decoration->gml_code = source.gml_code;
        decoration->gml_status = source.gml_status;
        for (EntityPtr& fragment : clip_entity(*decoration, *allowed)) {
            fragment->is_decoration = true;
            // The match is made per fragment, since clipping can split one decoration over several
            // parent pieces. The cache spares computing the parents' geometry again for each
            // fragment.
            fragment->decoration_of = match_parent_fragment(*fragment, parent_clones, cache);
            // Missing or empty attributes are replaced by a fresh map, so that the mark below has
            // a map to go into.
            kal::Value attributes =
                fragment->gml_attributes.is_map() && !fragment->gml_attributes.empty()
                    ? fragment->gml_attributes
                    : kal::Value::map();
            attributes.set("_clip_regenerated_surface_decoration", true);
            fragment->gml_attributes = std::move(attributes);
            fragments.push_back(std::move(fragment));
        }
    }
    return {true, std::move(fragments)};
}

// Computes a piece's geometry and its grown form once and keeps them under its serial number. A
// piece without geometry is kept too, so it is not tried again, and a later change to its points
// does not renew the entry.
const ParentGeometryCache::Entry& ParentGeometryCache::of(const Entity& piece) {
    const auto found = entries.find(piece.serial());
    if (found != entries.end()) {
        return found->second;
    }
    Entry entry{entity_to_geometry(piece), std::nullopt};
    if (entry.geometry) {
        try {
            entry.grown = entry.geometry->buffer(CLIP_TOLERANCES.relation_buffer);
        } catch (const std::exception&) {
            // No grown parent: the match rests on distance alone.
            entry.grown.reset();
        }
    }
    return entries.emplace(piece.serial(), std::move(entry)).first->second;
}

// Ranks the parents by cover of a representative point, then by contact, then by distance, and
// returns the best. Null comes back only when there are no parents or the chosen entry is itself
// null.
EntityPtr match_parent_fragment(const Entity& decoration,
                                const std::vector<EntityPtr>& parent_clones,
                                ParentGeometryCache* cache) {
    // Without a cache from the caller, a local one serves for this call alone.
    ParentGeometryCache own;
    ParentGeometryCache& geometries = cache != nullptr ? *cache : own;
    if (parent_clones.empty()) {
        return nullptr;
    }
    const std::optional<Geometry> dec_geom = entity_to_geometry(decoration);
    // With no decoration geometry there is nothing to measure, so the first parent is taken.
    if (!dec_geom) {
        return parent_clones.front();
    }
    std::optional<Geometry> rep;
    try {
        rep = dec_geom->point_on_surface();
    } catch (const std::exception&) {
        // No representative point: the match rests on contact and distance.
        rep.reset();
    }
    using Rank = std::tuple<bool, double, double, std::size_t>;
    std::optional<Rank> best;
    for (std::size_t index = 0; index < parent_clones.size(); ++index) {
        const ParentGeometryCache::Entry& entry = geometries.of(*parent_clones[index]);
        const std::optional<Geometry>& parent_geom = entry.geometry;
        // A parent without geometry cannot be ranked, but it still uses up its index, which must
        // keep pointing into parent_clones.
        if (!parent_geom) {
            continue;
        }
        const std::optional<Geometry>& grown = entry.grown;
        bool covers_rep = false;
        if (rep && grown) {
            try {
                covers_rep = grown->covers(*rep);
            } catch (const std::exception&) {
                // Cover not decided: counted as not covering.
                covers_rep = false;
            }
        }
        double contact = 0.0;
        try {
            if (grown) {
                const Geometry overlap = dec_geom->intersection(*grown);
                contact = overlap.area();
                // A line has no area, so its contact is measured by length: a hatch line that runs
                // 3.5 inside the parent gives area 0 and contact 3.5.
                if (contact <= 0.0) {
                    contact = overlap.length();
                }
            }
        } catch (const std::exception&) {
            // Contact not measured: counted as none.
            contact = 0.0;
        }
        double distance = std::numeric_limits<double>::infinity();
        try {
            distance = dec_geom->distance(*parent_geom);
        } catch (const std::exception&) {
            // Distance not measured: the parent counts as infinitely far.
            distance = std::numeric_limits<double>::infinity();
        }
        // The smallest tuple wins: false sorts before true, the minus sign puts larger contact
        // first, and the index leaves ties to the earlier parent. A covering parent with contact 2
        // gives (false, -2) and beats one that does not cover with contact 5, (true, -5).
        const Rank rank{!covers_rep, -contact, distance, index};
        if (!best || rank < *best) {
            best = rank;
        }
    }
    // No rank at all means that no parent had geometry; the first one then stands in.
    return best ? parent_clones[std::get<3>(*best)] : parent_clones.front();
}

} // namespace kal::sketchboard::window_cutter
