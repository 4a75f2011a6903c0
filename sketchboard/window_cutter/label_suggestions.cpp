// New labels for kept objects whose labels the cut removed: inside the kept
// part of a surface, or along the longest kept part of a line near the
// sheet's edge, styled after the object's former labels.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/geom/index.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/detail/internal.hpp"
#include "sketchboard/window_cutter/tables.hpp"

namespace kal::sketchboard::window_cutter {

namespace {

using kal::geom::Geometry;
using kal::geom::GeometryType;

std::string stripped(const std::string& text) { return kal::text::py_strip(text); }

/// The kept label texts, with an index over their insert points.
class KeptLabelTexts {
public:
    void add(double x, double y, std::string code, std::string text) {
        // The tree stores the record's future position, so the insert must come before the
        // push_back that makes m_records.size() grow.
        m_tree.insert(m_records.size(), kal::geom::Bounds{x, y, x, y});
        m_records.push_back({x, y, std::move(code), std::move(text)});
    }

    /// Whether a record of this code inside the polygon carries the text.
    bool labelled(const Geometry& polygon, const std::string& code, const std::string& text) {
        // The query narrows the records by bounding box; the exact polygon test follows for those
        // with the same code. A point exactly on the polygon's boundary is not contained, so it
        // does not count as a label of this surface.
        for (std::size_t i : m_tree.query(polygon.bounds())) {
            const Record& r = m_records[i];
            if (r.code == code && polygon.contains(kal::geom::point(r.x, r.y)) &&
                surface_label_texts_match(code, r.text, text)) {
                return true;
            }
        }
        return false;
    }

private:
    struct Record {
        double x;
        double y;
        std::string code;
        std::string text;
    };
    // Positions in this vector are the ids held by m_tree, so records may be appended but not
    // removed or reordered.
    std::vector<Record> m_records;
    kal::geom::STRtree m_tree;
};

// The kept pieces of one object, as collect_line_parts() gathers them. An entry there always ends
// up with at least one part and with attributes set, and the line pass relies on both when it
// dereferences them.
struct LineParts {
    std::vector<Geometry> parts;
    std::string code;
    std::optional<kal::Value> attributes;
};

// Builds the label without adding it to a result or a collision index; the callers style it,
// append it and register it themselves.
EntityPtr suggestion(const std::string& code, int colour, double x, double y,
                     const std::string& text, double height, double rotation) {
    EntityPtr label = kal::host::sheet_items::make_entity();
    label->entity_type = "TEXT";
    label->layer = code + "_OPIS";
    label->color = colour;
    label->points = {{x, y}};
    label->text_content = text;
    label->text_height = height;
    label->text_rotation = rotation;
    label->gml_code = code;
    // The attributes start as a fresh map holding the marker of a suggestion, to which the surface
    // pass then adds the parent's id.
    label->gml_attributes = kal::Value::map({{"_clip_suggestion", true}});
    return label;
}

/// What the suggestions of both kinds are made against.
struct SuggestionContext {
    // Held by reference, so the options must outlive the context. analyze_labels() fills this
    // struct by position, so a change in the order of its fields has to be made there too.
    const AnalyzeLabelsOptions& options;
    const std::set<std::string> skip;
    const kal::geom::Prepared prepared;
    const SourceLabelIndex original_labels;
    const SourceLabelIndex kept_labels;
    // May be null. Suggestions are then still made, but they are neither tested against other
    // labels nor registered.
    LabelCollisionIndex* index;
};

/// The codes whose labels are not suggested: EGOE, EGJE and the ones the
/// options name.
std::set<std::string> skipped_label_codes(const AnalyzeLabelsOptions& options) {
    std::set<std::string> skip{"EGOE", "EGJE"};
    // A value that is neither a sequence nor a set adds nothing, which leaves just the two
    // built-in codes.
    if (options.skip_label_codes.is_sequence() || options.skip_label_codes.is_set()) {
        for (const kal::Value& code : options.skip_label_codes) {
            skip.insert(kal::py::py_str(code));
        }
    }
    return skip;
}

/// Polls the cancel callback at the first and every 64th entity of a pass.
void poll(const AnalyzeLabelsOptions& options, std::size_t at) {
    // The passes count an entity before deciding whether to skip it, so cancellation is polled
    // regularly even through long runs of entities that are passed over.
    if (at % 64 == 0) {
        check_cancel(options.is_cancelled);
    }
}

/// Collects the kept labels of surfaces whose insert point lies in the extent.
void collect_kept_label_texts(KeptLabelTexts& texts, const SuggestionContext& context,
                              const std::vector<EntityPtr>& kept_entities, const Geometry& extent) {
    for (const EntityPtr& e : kept_entities) {
        // Labels with line codes are left out because the line pass looks for them through
        // context.kept_labels instead. The extent test uses covers(), so an insert point exactly
        // on the sheet's edge is included.
        if (is_active_for_cartography(e.get()) && is_text_label(*e) && !e->gml_code.empty() &&
            !e->points.empty() && !context.skip.contains(e->gml_code) &&
            !is_line_code(e->gml_code) &&
            extent.covers(kal::geom::point(e->points.front().first, e->points.front().second))) {
            texts.add(e->points.front().first, e->points.front().second, e->gml_code,
                      stripped(e->text_content));
        }
    }
}

/// Places a new label inside each kept surface that lost its label.
void suggest_surface_labels(std::vector<EntityPtr>& result, KeptLabelTexts& texts,
                            const SuggestionContext& context,
                            const std::vector<EntityPtr>& kept_entities) {
    // Works through filters, text, geometry, an existing label, style and place, and drops the
    // surface at the first step that fails. Each label it places is added to texts, so a later
    // surface that contains that point and has the same code and a matching text gets no second
    // one.
    const AnalyzeLabelsOptions& options = context.options;
    LabelCollisionIndex* index = context.index;
    std::size_t visited = 0;
    for (const EntityPtr& e : kept_entities) {
        poll(options, visited++);
        if (!is_active_for_cartography(e.get()) || !is_line_type(*e) || !e->is_closed ||
            e->points.size() < 3 || e->is_decoration) {
            continue;
        }
        const std::string& code = e->gml_code;
        if (code.empty() || context.skip.contains(code) || NO_LABEL_CODES().contains(code) ||
            is_line_code(code)) {
            continue;
        }
        const std::optional<std::string> text = reconstruct_label_text(code, e->gml_attributes);
        if (!text || text->empty()) {
            continue;
        }
        // The conversion may fail or give something other than a polygon, for which neither the
        // test for an existing label nor the placement would make sense.
        const std::optional<Geometry> polygon = entity_to_geometry(*e);
        if (!polygon || polygon->type_id() != GeometryType::Polygon || polygon->is_empty()) {
            continue;
        }
        if (texts.labelled(*polygon, code, *text)) {
            continue;
        }
        // The sources come from the labels before the cut, since the label whose style is wanted
        // is usually the one that was removed.
        const std::vector<const Entity*> sources = clip_source_labels(*e, context.original_labels);
        const double height = clip_label_text_height(clip_label_style_source(*text, sources), code,
                                                     options.drawing_scale);
        std::optional<std::pair<double, double>> place;
        double rotation = 0.0;
        // EGDE has its own search, which also returns a rotation; labels of the other codes stay
        // horizontal.
        if (code == "EGDE") {
            if (auto found =
                    find_surface_label_placement(*polygon, *text, height, {0.0, index, true})) {
                place = found->first;
                rotation = found->second;
            }
        } else {
            const bool exhaustive = code == "EGUG" || code == "EGKK";
            // Without a shared index an empty local one is searched, so the same placement code
            // runs but takes no account of labels elsewhere.
            LabelCollisionIndex own;
            place = (index != nullptr ? *index : own)
                        .find_free_in_polygon(*polygon, *text, height, {0.0, exhaustive});
        }
        // A surface with no free place gets no label, unlike a line, which keeps its preferred
        // position even when that collides.
        if (!place) {
            continue;
        }
        EntityPtr label =
            suggestion(code,
                       generated_label_color(*e, {options.label_colors_by_parent,
                                                  options.label_colors_by_code, true}),
                       place->first, place->second, *text, height, rotation);
        label->gml_attributes.set("label_parent_local_id", e->gml_local_id);
        inherit_clip_label_style(*label, *e, sources);
        result.push_back(label);
        if (index != nullptr) {
            // Registering at once keeps later surfaces, and the lines that follow in the next
            // pass, from being placed over this label.
            index->register_label(place->first, place->second, *text, height, {rotation, label});
        }
        texts.add(place->first, place->second, code, *text);
    }
}

/// Groups the kept parts of the lines by the local id of their object.
std::map<std::string, LineParts> collect_line_parts(const std::vector<EntityPtr>& kept_entities) {
    std::map<std::string, LineParts> line_parts;
    for (const EntityPtr& e : kept_entities) {
        if (!is_active_for_cartography(e.get()) || !is_line_type(*e) || e->is_closed ||
            e->is_decoration || e->gml_local_id.empty() || e->gml_code.empty() ||
            !is_line_code(e->gml_code)) {
            continue;
        }
        std::optional<Geometry> line = entity_to_geometry(*e);
        // Pieces of length 0.1 or less are too short to carry a label. The negated comparison also
        // turns away a length that is not a number.
        if (!line || line->type_id() != GeometryType::LineString || !(line->length() > 0.1)) {
            continue;
        }
        // The entry is created after all the checks, so an id without a usable part does not
        // appear in the map at all.
        LineParts& parts = line_parts[e->gml_local_id];
        parts.parts.push_back(std::move(*line));
        // The code is taken from the last part seen, whereas the attributes stay those of the
        // first.
        parts.code = e->gml_code;
        if (!parts.attributes) {
            // Attributes that are not a map are replaced by an empty one, because the line pass
            // calls find() on them directly.
            parts.attributes = e->gml_attributes.is_map() ? e->gml_attributes : kal::Value::map();
        }
    }
    return line_parts;
}

/// Places the new label of a cut line on its longest kept part, near its end
/// closer to the sheet's edge, moved along the part when it collides.
void suggest_line_label(std::vector<EntityPtr>& result, const SuggestionContext& context,
                        const Entity& o, const LineParts& line, const std::string& text,
                        const Geometry& boundary) {
    const AnalyzeLabelsOptions& options = context.options;
    LabelCollisionIndex* index = context.index;
    const std::string& code = line.code;
    // line.parts must not be empty, or longest would stay null and be dereferenced below. Of parts
    // with equal length the first wins.
    const Geometry* longest = nullptr;
    for (const Geometry& part : line.parts) {
        if (longest == nullptr || part.length() > longest->length()) {
            longest = &part;
        }
    }
    const std::vector<const Entity*> sources = clip_source_labels(o, context.original_labels);
    const double height =
        clip_label_text_height(clip_label_style_source(text, sources), code, options.drawing_scale);
    const std::vector<kal::geom::Coord> coords = longest->coords();
    const double length = longest->length();
    const double d_start = boundary.distance(kal::geom::point(coords.front().x, coords.front().y));
    const double d_end = boundary.distance(kal::geom::point(coords.back().x, coords.back().y));
    // The distance from the end is four text heights, but at most 15% of the part. With height 2
    // and length 100 it is 8, giving fraction 0.08 from the start or 0.92 towards the end; with
    // length 20 it is 3, giving 0.15 or 0.85.
    const double offset = std::min(4.0 * height, 0.15 * length);
    // The limits 0.05 and 0.95 keep the label off the very end of a long part: an offset of 8 on a
    // length of 1000 would be 0.008 and becomes 0.05. When both ends are equally near the edge,
    // the last one is used.
    const double fraction =
        d_start < d_end ? std::max(0.05, offset / length) : std::min(0.95, 1.0 - offset / length);
    const kal::geom::Coord preferred = longest->interpolate_normalized(fraction).coords().at(0);
    double x = preferred.x;
    double y = preferred.y;
    double rotation = line_angle_at_point(*longest, fraction);
    // The search along the line runs just when the preferred place collides. If it finds nothing,
    // x, y and rotation keep their values and the label is placed there all the same.
    if (index != nullptr && index->has_collision(x, y, text, height, {rotation, {}})) {
        if (auto free = index->find_free_on_line(*longest, text, height)) {
            std::tie(x, y, rotation) = *free;
        }
    }
    EntityPtr label = suggestion(code,
                                 generated_label_color(o, {options.label_colors_by_parent,
                                                           options.label_colors_by_code, false}),
                                 x, y, text, height, rotation);
    const bool utility_line = code.size() == 4 && code.starts_with("SU") &&
                              (code[3] == 'P' || code[3] == 'S' || code[3] == 'N');
    // Utility labels are centred on the line itself, while labels of other lines stand with their
    // baseline on it.
    label->text_valign = utility_line ? "middle" : "baseline";
    inherit_clip_label_style(*label, o, sources);
    result.push_back(label);
    if (index != nullptr) {
        index->register_label(x, y, text, height, {rotation, label});
    }
}

/// Suggests a label for each line the extent cuts whose labels all left the
/// sheet and whose stored label position lies off it.
void suggest_line_labels(std::vector<EntityPtr>& result, const SuggestionContext& context,
                         const std::vector<EntityPtr>& all_original_entities,
                         const std::map<std::string, LineParts>& line_parts,
                         const Geometry& extent) {
    const kal::geom::Prepared& prepared = context.prepared;
    std::set<std::string> seen;
    // Computed once here, because suggest_line_label() measures the ends of each line against it.
    const Geometry boundary = extent.boundary();
    std::size_t visited = 0;
    for (const EntityPtr& o : all_original_entities) {
        poll(context.options, visited++);
        if (!is_active_for_cartography(o.get()) || !is_line_type(*o) || o->is_closed ||
            o->is_decoration || o->gml_local_id.empty() || o->gml_code.empty() ||
            !is_line_code(o->gml_code) || context.skip.contains(o->gml_code)) {
            continue;
        }
        if (seen.contains(o->gml_local_id)) {
            continue;
        }
        const std::optional<Geometry> uncut = entity_to_geometry(*o);
        if (!uncut || uncut->is_empty()) {
            continue;
        }
        try {
            // A line is cut when it meets the extent without lying wholly inside it. Lines
            // entirely outside or entirely inside are passed over.
            if (!prepared.intersects(*uncut) || prepared.contains(*uncut)) {
                continue;
            }
        } catch (const std::exception&) {
            // A failed extent test passes the line over; the run goes on.
            continue;
        }
        // The id is marked after the extent test. If the first entity of an object is not cut, a
        // later one with the same id can still lead to a label, while an object already examined
        // is not handled twice.
        seen.insert(o->gml_local_id);
        // No entry means that the cut left no part of this line long enough to label.
        const auto found = line_parts.find(o->gml_local_id);
        if (found == line_parts.end()) {
            continue;
        }
        const std::string& code = found->second.code;
        const kal::Value& attributes = *found->second.attributes;
        bool on_sheet = false;
        // One former label still on the sheet is enough to leave the line alone. The insert point
        // is tested because a label may belong to the kept entities and yet lie outside the
        // extent.
        for (const Entity* label : clip_source_labels(*o, context.kept_labels)) {
            if (!label->points.empty() &&
                prepared.covers(
                    kal::geom::point(label->points.front().first, label->points.front().second))) {
                on_sheet = true;
                break;
            }
        }
        if (on_sheet) {
            continue;
        }
        const std::optional<std::string> text = reconstruct_label_text(code, attributes);
        if (!text || text->empty()) {
            continue;
        }
        // The stored position is northing first, while a point takes x first, so the values are
        // swapped: a stored pair (10, 20) is tested as x 20, y 10. If it lies inside the extent no
        // label is suggested; a missing or non-numeric position does not prevent one.
        if (const kal::Value* position = attributes.find("label_position");
            position != nullptr && position->is_sequence() && position->size() >= 2) {
            const std::optional<double> northing = detail::stored_number(position->at(0));
            const std::optional<double> easting = detail::stored_number(position->at(1));
            if (northing && easting && prepared.contains(kal::geom::point(*easting, *northing))) {
                continue;
            }
        }
        suggest_line_label(result, context, *o, found->second, *text, boundary);
    }
}

} // namespace

std::vector<EntityPtr> analyze_labels(const std::vector<EntityPtr>& kept_entities,
                                      const std::vector<EntityPtr>&, const Geometry& extent,
                                      const std::vector<EntityPtr>& all_original_entities,
                                      const AnalyzeLabelsOptions& options) {
    // Two label indexes are built: the one over all former entities supplies styles, and the one
    // over the kept entities tells whether a line still has its label on the sheet.
    const SuggestionContext context{options,
                                    skipped_label_codes(options),
                                    kal::geom::Prepared(extent),
                                    index_clip_source_labels(all_original_entities),
                                    index_clip_source_labels(kept_entities),
                                    options.collision_index};
    std::vector<EntityPtr> result;
    KeptLabelTexts texts;
    // The kept texts must be collected before the surface pass, which would otherwise label
    // surfaces that still have their label.
    collect_kept_label_texts(texts, context, kept_entities, extent);
    suggest_surface_labels(result, texts, context, kept_entities);
    const std::map<std::string, LineParts> line_parts = collect_line_parts(kept_entities);
    // Lines come last, so that with a shared index they avoid the surface labels just registered.
    // The result therefore lists surface labels before line labels, and the kept entities
    // themselves are not extended.
    suggest_line_labels(result, context, all_original_entities, line_parts, extent);
    return result;
}

} // namespace kal::sketchboard::window_cutter
