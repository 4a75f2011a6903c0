#pragma once

// The clip-to-extent pipeline: the host's entry point that cuts a drawing to
// a sheet extent and hands back a sheet whose labels still read.  One call
// clips every entity, shortens full parcel identifiers on labels, fits
// surface labels back into their polygons, suggests labels for kept objects
// whose labels were cut away, moves colliding labels apart, generates the
// land-use and soil-class labels, appends a dashed frame of the extent and
// runs the host's label check (sketchboard.trimmed_caption_review, bound at
// every call).
//
// One synchronous call on the caller's thread; nothing is kept between
// calls.  The input entities are never changed: every returned entity is a
// new object.  Progress goes through the optional callback and every report
// polls the optional cancellation callback (ClipCancelled).

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/geom/geometry.hpp"
#include "common/value/value.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "sketchboard/window_cutter/landuse_generation.hpp"
#include "sketchboard/window_cutter/options.hpp"
#include "sketchboard/window_cutter/records.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

namespace kal::sketchboard::window_cutter {

using EntityPtr = kal::host::sheet_items::EntityPtr;

/// The first line of the value error for an extent file that cannot be read
/// (the reader's message follows on the next line).
inline constexpr const char* EXTENT_FILE_UNREADABLE_MESSAGE = "Nie można wczytać pliku DXF:";
/// The two-line value error for an extent file without a usable polyline.
inline constexpr const char* EXTENT_FILE_WITHOUT_POLYLINE_MESSAGE =
    "Nie znaleziono zamkniętej polilinii w pliku zakresu.\n"
    "Plik musi zawierać zamkniętą LWPOLYLINE (np. ramkę zakresu).";

/// The keyword arguments of `clip_to_extent` after `entities`, in their
/// order, with their defaults.
struct ClipPipelineOptions {
    /// The extent drawing file; read only when `extent_polygon` is absent.
    std::optional<std::string> dxf_path{};
    /// Generate land-use labels; consulted only without `klasouzytki_mode`.
    bool generate_klasouzytki = true;
    /// Called with (text, percent) at every stage.
    ClipProgressCallback progress_callback{};
    /// The extent itself; when given no file is read.
    std::optional<kal::geom::Geometry> extent_polygon{};
    /// Suggest labels for kept objects whose labels were cut away and move
    /// colliding labels apart.
    bool analyze_labels = true;
    int drawing_scale = DEFAULT_CLIP_DRAWING_SCALE;
    /// With generation and no explicit mode: "replace" (true) or
    /// "preserve_fill" (false).
    bool hide_egib_contour_labels = true;
    /// The land-use mode; when given it alone decides.
    std::optional<std::string> klasouzytki_mode{};
    /// Polled at every progress report (and by the stages); ClipCancelled
    /// when it answers true.
    CancelCallback is_cancelled{};
    /// Passed to the label check only (None when absent).
    kal::Value hidden_layers{};
    /// Append the extent frame to the result entities.
    bool add_extent_entity = true;
    /// The areas in which "preserve_fill" replaces the register's contour
    /// labels (the generator's `replace_polygons`); none when empty.
    std::vector<kal::geom::Geometry> klasouzytki_replace_polygons{};
    /// Without label analysis, still rebuild the parcel-number labels the
    /// cut removed.
    bool restore_parcel_labels = false;
};

/// The keys of ClipStats, in the order the counts are set.
inline constexpr std::array<const char*, 14> CLIP_STAT_NAMES = {
    "zachowane",
    "usuniete",
    "sugestie_etykiet",
    "klasouzytki",
    "klasouzytki_unplaced",
    "klasouzytki_scaled",
    "klasouzytki_groups",
    "klasouzytki_reused_existing",
    "przesuniete_etykiety",
    "dopasowane_etykiety_powierzchniowe",
    "usuniete_niepasujace_etykiety",
    "usuniete_opisy_konturow_egib",
    "odnosniki",
    "techniczne_zakresy_pominiete",
};

/// The counts of one clip run, in the order of CLIP_STAT_NAMES.
struct ClipStats {
    long long zachowane = 0;
    long long usuniete = 0;
    long long sugestie_etykiet = 0;
    long long klasouzytki = 0;
    long long klasouzytki_unplaced = 0;
    long long klasouzytki_scaled = 0;
    long long klasouzytki_groups = 0;
    long long klasouzytki_reused_existing = 0;
    long long przesuniete_etykiety = 0;
    long long dopasowane_etykiety_powierzchniowe = 0;
    long long usuniete_niepasujace_etykiety = 0;
    long long usuniete_opisy_konturow_egib = 0;
    long long odnosniki = 0;
    long long techniczne_zakresy_pominiete = 0;

    /// The fourteen counts under their keys, in the order of CLIP_STAT_NAMES.
    std::vector<std::pair<std::string, long long>> items() const;
    /// The same as a string-keyed map of integers, keys in that order.
    kal::Value as_map() const;
};

/// ClipResult: the four parts of the result, in their order.
struct ClipResult {
    /// The result entities: kept, suggested labels, leader lines, land-use
    /// labels and, unless switched off, the extent frame last.
    std::vector<EntityPtr> entities;
    /// The extent frame, also when it is not among `entities`.
    EntityPtr extent_entity;
    ClipStats stats;
    /// The label check's report, passed through unchanged.
    kal::Value label_check;
};

/// `clip_to_extent`: cuts `entities` to the extent given in `options`
/// (`extent_polygon`, else the frame polyline of the drawing at `dxf_path`).
/// kal::ValueError "Nieznany tryb klasouzytkow: <mode>" for an unknown mode
/// (before any report); kal::ValueError for an extent file that cannot be
/// read or holds no polyline (the messages above); ClipCancelled when
/// `is_cancelled` answers true at a poll; an error of any stage, of the
/// callbacks or of the label check passes through unchanged.  Without an
/// extent polygon and without a path the file read fails like a missing file.
ClipResult clip_to_extent(const std::vector<EntityPtr>& entities,
                          const ClipPipelineOptions& options = {});

/// `create_extent_entity`: the dashed frame ("LWPOLYLINE" on layer
/// "Zakres", colour 5, closed, lineweight 35, printable, role
/// "clip_result_extent", draw order 500.0, attribute
/// "_clip_result_extent_v1" true) through the vertices of the extent's
/// exterior ring (a repeated closing vertex left out).
EntityPtr create_extent_entity(const kal::geom::Geometry& extent);

namespace detail {

/// The land-use mode of a run: an explicit mode trimmed and lower-cased,
/// else "off" without generation, else "replace" or "preserve_fill" by
/// `hide_egib_contour_labels`.  kal::ValueError for any other mode.
std::string effective_klasouzytki_mode(const ClipPipelineOptions& options);

/// The parcel-number text of a label: the part after the last "." when the
/// label is a "TEXT"/"MTEXT" of code "EGDE", or of any code with a text that
/// holds "_" and splits at "." into more than two parts; nothing otherwise
/// (also for a text without ".").
std::optional<std::string> shortened_parcel_number(const Entity& label);

/// The land-use removals of a run: the generator's source labels, then its
/// stale labels, each taken out of the index (by owner) and out of `kept`
/// and `label_suggestions` by identity (an equal copy stays), the lists
/// otherwise in their order.  Returns the number of source labels.
long long drop_retired_labels(std::vector<EntityPtr>& kept,
                              std::vector<EntityPtr>& label_suggestions,
                              LabelCollisionIndex& collision_index,
                              const KlasouzytkiGenerationResult& report);

} // namespace detail

} // namespace kal::sketchboard::window_cutter
