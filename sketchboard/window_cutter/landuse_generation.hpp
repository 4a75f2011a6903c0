#pragma once

// The land-use / soil-class label generator: one "EGKL" text on the layer
// "EGIB_KLASOUZYTKI" for each land-use group of the sheet that still needs
// one, the reuse of land-use labels already on the sheet, and the lists of
// labels the caller should drop (stale land-use labels, register contour
// labels the new labels replace).
//
// Labels are told apart by identity (the same EntityPtr object), never by
// equal contents.  The generator never adds to or removes from the lists it
// is given; the caller applies the report.  Runs on the caller's thread and
// keeps nothing between calls.

#include <optional>
#include <string>
#include <vector>

#include "common/geom/geometry.hpp"
#include "common/value/value.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "sketchboard/window_cutter/options.hpp"
#include "sketchboard/window_cutter/records.hpp"

namespace kal::sketchboard::window_cutter {

/// The layer of generated land-use labels.
inline constexpr const char* KLASOUZYTKI_LAYER = "EGIB_KLASOUZYTKI";
/// The object code of generated land-use labels.
inline constexpr const char* KLASOUZYTEK_LABEL_CODE = "EGKL";
/// The version stamp a generated label carries under "_clip_generator_version".
inline constexpr const char* KLASOUZYTEK_GENERATOR_VERSION = "clip-kl-v2";

/// The start of the value error for a mode that is none of the three (the
/// mode follows as it was passed).
inline constexpr const char* UNKNOWN_KLASOUZYTKI_MODE_MESSAGE = "Nieznany tryb klasouzytkow: ";
/// The three land-use label modes, after normalisation.
inline constexpr const char* KLASOUZYTKI_MODE_OFF = "off";
inline constexpr const char* KLASOUZYTKI_MODE_PRESERVE_FILL = "preserve_fill";
inline constexpr const char* KLASOUZYTKI_MODE_REPLACE = "replace";

/// The keyword arguments of `generate_klasouzytki`, with their defaults.
struct KlasouzytkiGenerationOptions {
    /// The shared label collision index; when null the generator makes its
    /// own from `kept_entities` for the call.  A supplied index is changed:
    /// stale labels and replaced register labels leave it, new labels enter
    /// it owned by their entity.
    LabelCollisionIndex* collision_index = nullptr;
    /// The entities that stay on the sheet, the labels already there among
    /// them (none and an empty list are the same).
    std::vector<kal::host::sheet_items::EntityPtr> kept_entities{};
    int drawing_scale = DEFAULT_CLIP_DRAWING_SCALE;
    /// "off", "preserve_fill" or "replace" in any letter case with blanks
    /// around; nothing or the empty text means "replace".
    std::optional<std::string> mode = std::string(KLASOUZYTKI_MODE_REPLACE);
    /// False: the caller reads only `labels` of the result (the removal lists
    /// come back empty and `stats` without counters).  True: the full report.
    bool return_report = false;
    /// Polled before the first group and before every 32nd group placed
    /// (and by the group building every 32 parcels); ClipCancelled when it
    /// answers true.
    CancelCallback is_cancelled{};
    /// Colour indexes by labelled object's local id and by object code
    /// (string-keyed maps), or None.
    kal::Value label_colors_by_parent{};
    kal::Value label_colors_by_code{};
    /// The areas in which "preserve_fill" replaces the register's contour
    /// labels (empty polygons allowed), held by the caller for the call;
    /// null or an empty list: no group is replaced there.
    const std::vector<kal::geom::Geometry>* replace_polygons = nullptr;
};

/// `normalize_klasouzytki_mode`: the mode trimmed and lower-cased, "replace"
/// for nothing or the empty text; kal::ValueError "Nieznany tryb
/// klasouzytkow: " followed by the mode as passed for any other text.
std::string normalize_klasouzytki_mode(const std::optional<std::string>& mode);

/// `generate_klasouzytki`: the land-use labels of the sheet cut by `extent`
/// from the drawing `entities`.
///
/// Returns the report record: `labels` (new labels in placement order),
/// `source_labels_to_remove`, `stale_labels_to_remove` (entities of
/// `kept_entities`, by identity) and `stats`, the seven counters of
/// KLASOUZYTKI_STAT_NAMES in that order.  With `return_report` false only
/// `labels` is filled (the other fields are empty), which is the label list
/// alone.  Mode "off" returns at once with nothing built and the index untouched.
///
/// kal::ValueError for an unknown mode (before anything is done),
/// ClipCancelled on cancellation (changes already made to a supplied index stay).
KlasouzytkiGenerationResult
generate_klasouzytki(const std::vector<kal::host::sheet_items::EntityPtr>& entities,
                     const kal::geom::Geometry& extent,
                     const KlasouzytkiGenerationOptions& options = {});

/// The metadata map of a generated label, its five keys in order:
/// "_clip_generated" true, "_clip_generator_version", "_clip_klasouzytek_key"
/// (the key's `as_dict`), "_clip_source_parcel_local_ids" (sorted as text)
/// and "_clip_text_scale" (`chosen_text_h` / `text_h` rounded to 6 decimals,
/// 1.0 when `text_h` is 0).
kal::ValueMap klasouzytek_label_metadata(const KlasouzytekGroup& group, double chosen_text_h,
                                         double text_h);

} // namespace kal::sketchboard::window_cutter
