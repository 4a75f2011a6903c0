// The older land-use and soil-class label generator: parcel by parcel, from
// the parcel's own rows or from its overlay with the contours.
//
// The overlay finds its contours through R-trees over their envelopes; the
// tree answers positions in ascending list order, and each hit is tested
// with the same intersects test a plain scan makes, so the labels and their
// order are those of the scan.

#include "sketchboard/window_cutter/landuse_legacy.hpp"

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/geom/index.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/detail/internal.hpp"
#include "sketchboard/window_cutter/landuse_labels.hpp"

namespace kal::sketchboard::window_cutter {

namespace {

using kal::geom::Geometry;
using kal::geom::GeometryType;
using kal::host::sheet_items::EntityPtr;

/// Polygons of one role with their entities, in drawing order, and an
/// R-tree over their envelopes.
struct PolygonLayer {
    // The index of a pair is also its identifier in the tree, so the list may only grow at its
    // end; removing or reordering items would make the tree answer with wrong positions.
    std::vector<std::pair<Geometry, EntityPtr>> items;
    kal::geom::STRtree tree;

    void add(Geometry polygon, EntityPtr entity) {
        // The tree entry comes first: items.size() is still the index the polygon is about to
        // take, and the polygon has not yet been moved away.
        tree.insert(items.size(), polygon);
        items.emplace_back(std::move(polygon), std::move(entity));
    }
    bool empty() const { return items.empty(); }
    /// The positions whose envelopes meet the geometry's, ascending.
    std::vector<std::size_t> candidates(const Geometry& geometry) {
        // Hits are matched by envelope alone, so callers must repeat the exact test on each of
        // them.
        return items.empty() ? std::vector<std::size_t>{} : tree.query(geometry);
    }
};

/// A contour label's trimmed text by contour position.
using ContourLabelMap = std::vector<std::string>;

bool is_polygon_role_candidate(const Entity& e) {
    return (e.entity_type == "LINE" || e.entity_type == "LWPOLYLINE") && e.is_closed &&
           e.points.size() >= 3;
}

/// The single, non-empty, valid polygon of a closed outline, or nothing.
std::optional<Geometry> role_polygon(const Entity& e) {
    std::optional<Geometry> geometry = entity_to_geometry(e);
    // Rejected outlines never enter a layer. A drawing whose contours of one kind are all rejected
    // therefore counts as having none of that kind, which lifts the matching restriction on the
    // parcel rows.
    if (!geometry || geometry->type_id() != GeometryType::Polygon || geometry->is_empty() ||
        !geometry->is_valid()) {
        return std::nullopt;
    }
    return geometry;
}

/// For every label with a point and a text, the first contour strictly
/// containing its point gets its trimmed text; a later label in the same
/// contour replaces an earlier one.
ContourLabelMap contour_label_map(PolygonLayer& contours, const std::vector<EntityPtr>& labels) {
    // Every contour gets a slot, left empty when no label falls in it, so callers can index the
    // result by contour position without a check.
    ContourLabelMap texts(contours.items.size());
    for (const EntityPtr& label : labels) {
        if (label->points.empty() || label->text_content.empty()) {
            continue;
        }
        const Geometry point =
            kal::geom::point(label->points.front().first, label->points.front().second);
        // Positions come in ascending order, so where contours overlap, the label goes to the one
        // drawn first and the break keeps it from the others. A point on the outline is not
        // contained and matches nothing.
        for (const std::size_t i : contours.candidates(point)) {
            if (contours.items[i].first.contains(point)) {
                texts[i] = kal::text::py_strip(label->text_content);
                break;
            }
        }
    }
    return texts;
}

/// The value under exactly `key` as stored (no case folding, no trimming).
std::string stored_attribute(const Entity& e, std::string_view key) {
    if (!e.gml_attributes.is_map()) {
        return "";
    }
    // The overlay route reads its attributes here, so a value stored under "OFU" is not found when
    // "ofu" is asked for, unlike in the grouping by get_attr_case_insensitive.
    const kal::Value* value = e.gml_attributes.find(key);
    return value == nullptr ? "" : kal::py::text_or_empty(*value);
}

bool is_existing_klasouzytek_label(const Entity& e) {
    // Either the layer, in any letter case, or the code is enough. The point and the text are
    // required because the caller reads points.front() and compares texts.
    return is_text_label(e) &&
           (kal::text::upper(e.layer) == KLASOUZYTKI_LAYER ||
            e.gml_code == KLASOUZYTEK_LABEL_CODE) &&
           !e.points.empty() && !e.text_content.empty();
}

/// The intersection of two geometries, or nothing when the geometry library fails on it.
std::optional<Geometry> guarded_intersection(const Geometry& a, const Geometry& b) {
    // Turning the failure into an empty optional lets a loop skip one pair and carry on.
    // Exceptions of other types still pass through.
    try {
        return a.intersection(b);
    } catch (const kal::GeometryError&) {
        return std::nullopt;
    }
}

/// One label per overlay piece of more than the overlay floor.
void label_overlay_pieces(std::vector<EntityPtr>& result, const Geometry& pieces,
                          const std::string& text, LabelCollisionIndex* collision_index,
                          ExistingKlLabels& existing, int drawing_scale) {
    // The floor of 1.0 replaces the default of 0.01. Each piece is labelled on its own, so a
    // contour that the parcel or the extent splits in two can get the same text twice.
    for (const Geometry& fragment : polygon_fragments(&pieces, {KLASOUZYTKI_OVERLAY_MIN_AREA})) {
        add_klasouzytek_label(result, fragment, text, {collision_index, &existing, drawing_scale});
    }
}

} // namespace

std::vector<EntityPtr> generate_klasouzytki_legacy(const std::vector<EntityPtr>& entities,
                                                   const Geometry& extent,
                                                   const LegacyKlasouzytkiOptions& options) {
    const kal::geom::Prepared prepared_extent(extent);

    // This list lives for the whole run. It starts with the kept labels and add_klasouzytek_label
    // appends each new one, so labels made for one parcel also count for the following parcels.
    ExistingKlLabels existing;
    if (options.kept_entities) {
        for (const EntityPtr& kept : *options.kept_entities) {
            if (!is_existing_klasouzytek_label(*kept)) {
                continue;
            }
            const auto [x, y] = kept->points.front();
            if (prepared_extent.contains(kal::geom::point(x, y))) {
                // The text is trimmed because it is later compared for exact equality with
                // generated texts. Kept labels outside the extent or on its edge are not recorded.
                existing.emplace_back(XY{x, y}, kal::text::py_strip(kept->text_content));
            }
        }
    }

    PolygonLayer parcels;
    PolygonLayer uzytki;
    PolygonLayer klasyfikacje;
    std::vector<EntityPtr> uzytek_labels;
    std::vector<EntityPtr> klasyfikacja_labels;
    for (const EntityPtr& e : entities) {
        if (e->is_decoration) {
            continue;
        }
        // Texts are sorted out before the outlines, and the continue below applies to every text,
        // so a text of another code is dropped here.
        if (is_text_label(*e)) {
            if (e->gml_code == "EGUG") {
                uzytek_labels.push_back(e);
            } else if (e->gml_code == "EGKK") {
                klasyfikacja_labels.push_back(e);
            }
            continue;
        }
        // Only the three codes are converted: the outline of any other
        // object would be dropped anyway.
        PolygonLayer* layer = e->gml_code == "EGDE"   ? &parcels
                              : e->gml_code == "EGUG" ? &uzytki
                              : e->gml_code == "EGKK" ? &klasyfikacje
                                                      : nullptr;
        if (layer == nullptr || !is_polygon_role_candidate(*e)) {
            continue;
        }
        if (std::optional<Geometry> polygon = role_polygon(*e)) {
            layer->add(std::move(*polygon), e);
        }
    }
    if (parcels.empty()) {
        return {};
    }

    // The labels are matched only after the loop has ended, since a label may come before its
    // contour in the drawing.
    const ContourLabelMap uzytek_texts = contour_label_map(uzytki, uzytek_labels);
    const ContourLabelMap klasyfikacja_texts = contour_label_map(klasyfikacje, klasyfikacja_labels);
    UzytkiByOfu uzytki_by_ofu;
    for (std::size_t i = 0; i < uzytki.items.size(); ++i) {
        // The attribute decides, and the text of a label inside the contour fills in for a missing
        // one: no OFU attribute and a label " R " puts the contour under "R". With neither, the
        // contour is left out of the groups but stays in the layer for the overlay.
        std::string ofu =
            get_attr_case_insensitive(uzytki.items[i].second->gml_attributes, {"ofu", "OFU"});
        if (ofu.empty()) {
            ofu = uzytek_texts[i];
        }
        if (!ofu.empty()) {
            // A clone is stored because the overlay further down still needs the polygon in its
            // layer.
            uzytki_by_ofu[ofu].push_back(uzytki.items[i].first.clone());
        }
    }
    KlasyfikacjeByKey klasyfikacje_by_key;
    for (const auto& [polygon, contour] : klasyfikacje.items) {
        std::string ozu = get_attr_case_insensitive(contour->gml_attributes, {"ozu", "OZU"});
        std::string ozk = get_attr_case_insensitive(contour->gml_attributes, {"ozk", "OZK"});
        // One of the two values is enough; the other stays empty in the key. A contour with only
        // OZK "IV" is filed under ("", "IV") and is found only by a row that has no OZU either.
        if (!ozu.empty() || !ozk.empty()) {
            klasyfikacje_by_key[{std::move(ozu), std::move(ozk)}].push_back(polygon.clone());
        }
    }

    std::vector<EntityPtr> result;
    for (const auto& [parcel, parcel_entity] : parcels.items) {
        if (!prepared_extent.intersects(parcel)) {
            continue;
        }
        const std::optional<Geometry> visible = guarded_intersection(parcel, extent);
        // The intersection serves only to skip parcels here. A parcel that touches the extent
        // along an edge gives a non-empty line and goes on, but yields no polygon fragment later.
        if (!visible || visible->is_empty()) {
            continue;
        }
        // True means that the parcel carries rows, not that a label was placed. The overlay below
        // is thus left to parcels without rows and never mixes with the rows of a parcel.
        if (add_parcel_authoritative_klasouzytki(
                result, parcel, *parcel_entity, extent, uzytki_by_ofu, klasyfikacje_by_key,
                !uzytki.empty(), !klasyfikacje.empty(), options.collision_index, &existing,
                options.drawing_scale)) {
            continue;
        }
        for (const std::size_t u : uzytki.candidates(parcel)) {
            const auto& [uzytek, uzytek_entity] = uzytki.items[u];
            if (!parcel.intersects(uzytek)) {
                continue;
            }
            // The piece is not yet cut to the extent; that happens below, once for each soil class
            // or once for the whole piece.
            const std::optional<Geometry> piece = guarded_intersection(parcel, uzytek);
            if (!piece || piece->is_empty()) {
                continue;
            }
            std::string ofu = stored_attribute(*uzytek_entity, "ofu");
            if (ofu.empty()) {
                ofu = uzytek_texts[u];
            }
            // Records whether some soil class covers a large enough visible part of this piece. It
            // decides whether the whole piece still gets the plain OFU label after the loop.
            bool found = false;
            for (const std::size_t k : klasyfikacje.candidates(*piece)) {
                const auto& [klasyfikacja, klasyfikacja_entity] = klasyfikacje.items[k];
                if (!piece->intersects(klasyfikacja)) {
                    continue;
                }
                const std::optional<Geometry> inner = guarded_intersection(*piece, klasyfikacja);
                if (!inner) {
                    continue;
                }
                const std::optional<Geometry> pieces = guarded_intersection(*inner, extent);
                // A class that covers only slivers does not count: with a single visible part of
                // 0.8 the flag stays false and the OFU label is still made.
                if (!pieces ||
                    polygon_fragments(&*pieces, {KLASOUZYTKI_OVERLAY_MIN_AREA}).empty()) {
                    continue;
                }
                // Set before the text is chosen, so the plain OFU label is dropped even when the
                // class yields no text or its label finds no position.
                found = true;
                const std::string ozu = stored_attribute(*klasyfikacja_entity, "ozu");
                const std::string ozk = stored_attribute(*klasyfikacja_entity, "ozk");
                std::string text;
                // Both attributes are needed for the joined form: "R" and "IIIa" give "R-IIIa",
                // with a hyphen that format_klasouzytek_label does not put between them. Otherwise
                // the label found in the contour is used, and then the OFU of the land use.
                if (!ozu.empty() && !ozk.empty()) {
                    text = ozu + "-" + ozk;
                } else if (!klasyfikacja_texts[k].empty()) {
                    text = klasyfikacja_texts[k];
                } else {
                    text = ofu;
                }
                if (!text.empty()) {
                    label_overlay_pieces(result, *pieces, text, options.collision_index, existing,
                                         options.drawing_scale);
                }
            }
            if (found) {
                continue;
            }
            // Reached only when no soil class counted, so the whole land-use piece is cut to the
            // extent and labelled with its OFU.
            const std::optional<Geometry> pieces = guarded_intersection(*piece, extent);
            if (pieces && !ofu.empty()) {
                label_overlay_pieces(result, *pieces, ofu, options.collision_index, existing,
                                     options.drawing_scale);
            }
        }
    }
    return result;
}

bool add_parcel_authoritative_klasouzytki(std::vector<EntityPtr>& result_labels,
                                          const Geometry& dz_poly, const Entity& dz_ent,
                                          const Geometry& extent, const UzytkiByOfu& uzytki_by_ofu,
                                          const KlasyfikacjeByKey& klasyfikacje_by_key,
                                          bool has_uzytki, bool has_klasyfikacje,
                                          LabelCollisionIndex* collision_index,
                                          ExistingKlLabels* existing_kl_labels, int drawing_scale) {
    const std::vector<kal::Value> rows = extract_klasouzytki_items(dz_ent);
    // The only false result. From here on every exit returns true, even when the intersection
    // fails or nothing is visible, which keeps the caller from falling back to the overlay.
    if (rows.empty()) {
        return false;
    }
    const std::optional<Geometry> visible = guarded_intersection(dz_poly, extent);
    if (!visible) {
        return true;
    }
    // Uses the default area floor of 0.01, so parcel rows can label pieces too small for the
    // overlay route.
    const std::vector<Geometry> base = polygon_fragments(&*visible);
    if (base.empty()) {
        return true;
    }
    // Texts already placed in this parcel. A text is added only after its label was made, so a
    // later row with the same text gets another try when the first one failed.
    std::set<std::string> placed;
    for (const kal::Value& row : rows) {
        const std::string text = format_klasouzytek_label(row);
        if (text.empty() || placed.count(text) != 0) {
            continue;
        }
        const std::string ofu = get_attr_case_insensitive(row, {"ofu", "OFU"});
        const std::string ozu = get_attr_case_insensitive(row, {"ozu", "OZU"});
        const std::string ozk = get_attr_case_insensitive(row, {"ozk", "OZK"});
        // Every row starts again from the whole visible parcel. The fragments are cloned because
        // the base list is needed for the next row.
        std::vector<Geometry> candidates;
        for (const Geometry& fragment : base) {
            candidates.push_back(fragment.clone());
        }
        if (has_uzytki && !ofu.empty()) {
            const auto found = uzytki_by_ofu.find(ofu);
            // When the drawing has land-use contours but none with this OFU, the row gets no label
            // at all; it does not fall back to the whole parcel.
            if (found == uzytki_by_ofu.end()) {
                continue;
            }
            candidates = intersect_fragments_with_polygons(candidates, found->second);
            if (candidates.empty()) {
                continue;
            }
        }
        if (has_klasyfikacje && (!ozu.empty() || !ozk.empty())) {
            // The pair must match in both parts, with an empty part matching only an empty one.
            // The search works on what the land-use step left over, so a piece has to satisfy both
            // restrictions.
            const auto found = klasyfikacje_by_key.find({ozu, ozk});
            if (found == klasyfikacje_by_key.end()) {
                continue;
            }
            candidates = intersect_fragments_with_polygons(candidates, found->second);
            if (candidates.empty()) {
                continue;
            }
        }
        // The largest piece; of equal areas the first.
        std::size_t target = 0;
        // At least one candidate exists here: the base is not empty, and each restriction skips
        // the row when it leaves nothing.
        double target_area = candidates.front().area();
        for (std::size_t i = 1; i < candidates.size(); ++i) {
            const double area = candidates[i].area();
            // The strict comparison keeps the earlier piece on a tie: areas 5, 9 and 9 select
            // index 1.
            if (area > target_area) {
                target = i;
                target_area = area;
            }
        }
        // Only the largest piece is tried. If it already shows this text or has no free position,
        // the smaller pieces are not used instead.
        if (add_klasouzytek_label(result_labels, candidates[target], text,
                                  {collision_index, existing_kl_labels, drawing_scale})) {
            placed.insert(text);
        }
    }
    return true;
}

bool add_klasouzytek_label(std::vector<EntityPtr>& result, const Geometry& polygon,
                           const std::string& text, const LegacyKlasouzytekLabelOptions& options) {
    // The same height goes into the position search, the entity and the registration, so the space
    // that was searched and the space that is registered belong to the same text size.
    const double h = get_label_text_height("EGKK", options.drawing_scale);
    // A known label blocks the new one only when its text is equal and its insert point lies
    // inside this polygon; a different text in the same polygon does not matter.
    if (options.existing_kl_labels != nullptr && !options.existing_kl_labels->empty()) {
        const kal::geom::Bounds box = polygon.bounds();
        for (const auto& [point, existing_text] : *options.existing_kl_labels) {
            // The box test only spares the geometry library points far away.
            if (existing_text == text && point.first >= box.minx && point.first <= box.maxx &&
                point.second >= box.miny && point.second <= box.maxy &&
                polygon.contains(kal::geom::point(point.first, point.second))) {
                return false;
            }
        }
    }
    double x = 0.0;
    double y = 0.0;
    if (options.collision_index != nullptr) {
        const auto position =
            options.collision_index->find_free_in_polygon(polygon, text, h, {0.0, true});
        // With an index, its answer is final: when no position is found, the label is dropped and
        // the surface point below is not tried.
        if (!position) {
            return false;
        }
        std::tie(x, y) = *position;
    } else {
        std::optional<Geometry> point;
        try {
            // Without an index the label takes a point on the surface, and no collision with other
            // labels is tested.
            point = polygon.point_on_surface();
        } catch (const kal::GeometryError&) {
            // No point on the surface: the centroid anchors the label instead.
            try {
                point = polygon.centroid();
            } catch (const kal::GeometryError&) {
                // No anchor at all: no label is added, and false tells the caller so.
                return false;
            }
        }
        // An empty point has no coordinates, so this check must come before front() is read.
        if (point->is_empty()) {
            return false;
        }
        const kal::geom::Coord c = point->coords().front();
        x = c.x;
        y = c.y;
    }
    EntityPtr label = kal::host::sheet_items::make_entity();
    label->entity_type = "TEXT";
    label->layer = KLASOUZYTKI_LAYER;
    label->color = KLASOUZYTKI_LEGACY_LABEL_COLOR;
    label->points = {{x, y}};
    label->text_content = text;
    label->text_height = h;
    label->text_rotation = 0.0;
    label->gml_code = KLASOUZYTEK_LABEL_CODE;
    // The pointer is copied, not moved, because the registration below still needs the label.
    result.push_back(label);
    if (options.collision_index != nullptr) {
        // Registering at once makes the label known to the index before the next position is
        // searched.
        options.collision_index->register_label(x, y, text, h, {0.0, label});
    }
    if (options.existing_kl_labels != nullptr) {
        // Recording the point and text makes a later call refuse the same text for any polygon
        // that contains this point, for instance where contours overlap.
        options.existing_kl_labels->emplace_back(XY{x, y}, text);
    }
    return true;
}

} // namespace kal::sketchboard::window_cutter
