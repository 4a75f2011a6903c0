#pragma once

// sheet_declutter: the legibility pass that makes a drawing cut to a map
// sheet readable.  One call clips the drawing to the sheet extent, sets
// aside the labels that survived the cut, places a fresh label for every
// object that carried one, keeps the labels that must stay (elevation
// labels, linked labels, labels without a code), optionally generates the
// land-use and soil-class labels of the sheet, and returns the new entity
// list with its counts.
//
// One synchronous call on the caller's thread; nothing is kept between
// calls and the caller's entities are never changed.  Progress goes through
// the optional callback; there is no cancellation.  The module binds eleven
// names of window_cutter and the host's sheet_items and feature_code_tables
// when it loads; without any of them loading fails with kal::ImportError.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/geom/geometry.hpp"
#include "common/value/value.hpp"
#include "host/sheet_items/sheet_items.hpp"

namespace kal::sketchboard::sheet_declutter {

using EntityPtr = kal::host::sheet_items::EntityPtr;

/// The module's qualified name, also the name of its logger.
inline constexpr const char* MODULE_NAME = "sketchboard.sheet_declutter";

/// Receives (text, percent) at every stage.
using LegibilityProgressCallback = std::function<void(const std::string& text, int percent)>;

/// The parameters of `uczytelnij_mape` after `entities` and
/// `extent_polygon`, in their order, with their defaults.
struct LegibilityOptions {
    /// Generate land-use labels; consulted only without `klasouzytki_mode`.
    bool generate_klasouzytki = true;
    /// With generation and no explicit mode: "replace" (true) or
    /// "preserve_fill" (false).
    bool hide_egib_contour_labels = true;
    /// The sheet's scale denominator, for the clipping, the labels and the
    /// land-use stage.
    int drawing_scale = 500;
    LegibilityProgressCallback progress_callback{};
    /// The explicit land-use mode (None: decided by the two flags).  A value
    /// other than text is taken in its text form; it is trimmed and
    /// lower-cased, and the land-use generator refuses an unknown one.
    kal::Value klasouzytki_mode{};
};

/// The keys of LegibilityStats, in the order they are set.
inline constexpr std::array<const char*, 8> LEGIBILITY_STAT_NAMES = {
    "zachowane_geom",    "zachowane_etykiety",
    "usuniete_etykiety", "usuniete_obiekty",
    "nowe_etykiety",     "kolizje",
    "klasouzytki",       "usuniete_opisy_konturow_egib"};

/// The counts of one pass.
struct LegibilityStats {
    std::int64_t zachowane_geom = 0;
    std::int64_t zachowane_etykiety = 0;
    std::int64_t usuniete_etykiety = 0;
    std::int64_t usuniete_obiekty = 0;
    std::int64_t nowe_etykiety = 0;
    std::int64_t kolizje = 0;
    std::int64_t klasouzytki = 0;
    std::int64_t usuniete_opisy_konturow_egib = 0;

    /// The eight counts under LEGIBILITY_STAT_NAMES, in that order.
    std::vector<std::pair<std::string, std::int64_t>> items() const;
};

/// LegibilityResult: the result entities (geometry, kept labels, new
/// labels, land-use labels) and the counts.
struct LegibilityResult {
    std::vector<EntityPtr> entities;
    LegibilityStats stats;
};

/// `uczytelnij_mape`: the legibility pass over the unclipped drawing and
/// the sheet extent.  Errors of the stages and of the progress callback
/// pass through unchanged (no partial result); an unknown land-use mode
/// fails after clipping and labelling with kal::ValueError "Nieznany tryb
/// klasouzytkow: <mode>".
LegibilityResult uczytelnij_mape(const std::vector<EntityPtr>& entities,
                                 const kal::geom::Geometry& extent_polygon,
                                 const LegibilityOptions& options = {});

/// Binds the module's names (kal::ImportError when one is missing).
void load();
/// load() unless the module is loaded.
void ensure_loaded();
/// Forgets the bindings, so that the next call loads again (tests).
void unload_for_tests();

} // namespace kal::sketchboard::sheet_declutter
