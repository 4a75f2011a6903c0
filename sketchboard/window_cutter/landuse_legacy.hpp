#pragma once

// The older land-use and soil-class label generator: parcel by parcel, the
// labels of the land uses and soil classes in the parcel's visible part,
// from the parcel's own land-use rows where it carries them, otherwise from
// the overlay of the parcel with the land-use ("EGUG") and soil-class
// ("EGKK") contours.  The host may call it by name; nothing in the module
// does.  It returns new label entities and changes neither the drawing nor
// the kept entities; the only side effect is the registration of the new
// labels in the collision index it is given.  Runs on the caller's thread.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/geom/geometry.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "sketchboard/window_cutter/landuse_generation.hpp"
#include "sketchboard/window_cutter/options.hpp"
#include "sketchboard/window_cutter/records.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

namespace kal::sketchboard::window_cutter {

// The labels go on KLASOUZYTKI_LAYER with the code KLASOUZYTEK_LABEL_CODE,
// as those of the newer generator.

/// The colour index of the generated labels.
inline constexpr int KLASOUZYTKI_LEGACY_LABEL_COLOR = 94;
/// The area floor (m², strictly greater) of the pieces the overlay labels.
inline constexpr double KLASOUZYTKI_OVERLAY_MIN_AREA = 1.0;

/// `existing_kl_labels`: what land-use text already stands where, as pairs
/// of an insert point and a trimmed text, in the order they were found or made.
using ExistingKlLabels = std::vector<std::pair<XY, std::string>>;
/// `uzytki_by_ofu`: the land-use contour polygons by OFU, each list in drawing order.
using UzytkiByOfu = std::map<std::string, std::vector<kal::geom::Geometry>>;
/// `klasyfikacje_by_key`: the soil-class contour polygons by (OZU, OZK), each
/// list in drawing order.
using KlasyfikacjeByKey =
    std::map<std::pair<std::string, std::string>, std::vector<kal::geom::Geometry>>;

/// The keyword arguments of `generate_klasouzytki_legacy` with their defaults.
struct LegacyKlasouzytkiOptions {
    /// The index the new labels are placed against and registered in; none when null.
    LabelCollisionIndex* collision_index = nullptr;
    /// The entities kept on the sheet, read only for the land-use labels they
    /// already show; none when absent.
    std::optional<std::vector<kal::host::sheet_items::EntityPtr>> kept_entities{};
    int drawing_scale = DEFAULT_CLIP_DRAWING_SCALE;
};

/// The keyword arguments of `add_klasouzytek_label` with their defaults.
struct LegacyKlasouzytekLabelOptions {
    LabelCollisionIndex* collision_index = nullptr;
    /// Grown by the new label when given (also when empty); none when null.
    ExistingKlLabels* existing_kl_labels = nullptr;
    int drawing_scale = DEFAULT_CLIP_DRAWING_SCALE;
};

/// `generate_klasouzytki_legacy`: the new "EGKL" labels of every parcel
/// that reaches into the extent, in the order they were made.  Empty when
/// the drawing has no usable parcel (a closed, valid single polygon).
/// Failures of the geometry conversion, the placement search and the
/// registration reach the caller; a failing intersection skips its parcel,
/// contour or piece.
std::vector<kal::host::sheet_items::EntityPtr>
generate_klasouzytki_legacy(const std::vector<kal::host::sheet_items::EntityPtr>& entities,
                            const kal::geom::Geometry& extent,
                            const LegacyKlasouzytkiOptions& options = {});

/// `add_parcel_authoritative_klasouzytki`: the labels of the parcel's own
/// land-use rows, at most one per text, each in the largest piece where the
/// visible parcel meets a land-use contour of its OFU and a soil-class
/// contour of its (OZU, OZK) (a restriction applies only when the drawing
/// has contours of that kind and the row a value for it).  True when the
/// parcel carries rows, whether or not a label could be placed.
bool add_parcel_authoritative_klasouzytki(
    std::vector<kal::host::sheet_items::EntityPtr>& result_labels,
    const kal::geom::Geometry& dz_poly, const Entity& dz_ent, const kal::geom::Geometry& extent,
    const UzytkiByOfu& uzytki_by_ofu, const KlasyfikacjeByKey& klasyfikacje_by_key, bool has_uzytki,
    bool has_klasyfikacje, LabelCollisionIndex* collision_index,
    ExistingKlLabels* existing_kl_labels, int drawing_scale);

/// `add_klasouzytek_label`: one "EGKL" label with the text in the polygon,
/// appended to `result`; false (nothing appended) when a known label of the
/// same text stands strictly inside the polygon or no position is found.
bool add_klasouzytek_label(std::vector<kal::host::sheet_items::EntityPtr>& result,
                           const kal::geom::Geometry& polygon, const std::string& text,
                           const LegacyKlasouzytekLabelOptions& options = {});

} // namespace kal::sketchboard::window_cutter
