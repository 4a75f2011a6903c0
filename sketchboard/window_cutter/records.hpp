#pragma once

// The record types, the cancellation error and the two spatial index classes
// of window_cutter.  The index classes are declared here with their options;
// their operations are defined by the label placement code.

#include <compare>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/geom/geometry.hpp"
#include "common/value/value.hpp"
#include "host/sheet_items/sheet_items.hpp"

namespace kal::sketchboard::window_cutter {

/// Ends a cut that the caller cancelled.
class ClipCancelled : public kal::RuntimeError {
public:
    using RuntimeError::RuntimeError;
};

/// The message of ClipCancelled.
inline constexpr const char* CLIP_CANCELLED_MESSAGE = "Anulowano przycinanie do zakresu.";

/// Raises ClipCancelled when `is_cancelled` is given and answers true; an
/// error of the callback itself passes through unchanged.
void check_cancel(const std::function<bool()>& is_cancelled);

/// The identity of one land-use label group: one land-use and soil class
/// within one parcel and contour.  Ordered field by field, each text by code
/// point (byte order of UTF-8).
struct KlasouzytekKey {
    std::string parcel_local_id;
    std::string egug_local_id;
    std::string egkk_local_id;
    std::string ofu;
    std::string ozu;
    std::string ozk;

    friend bool operator==(const KlasouzytekKey&, const KlasouzytekKey&) = default;
    friend std::strong_ordering operator<=>(const KlasouzytekKey&, const KlasouzytekKey&) = default;

    /// The six fields under their own names, in declaration order.
    kal::ValueMap as_dict() const;
};

struct KlasouzytekKeyHash {
    std::size_t operator()(const KlasouzytekKey& key) const noexcept;
};

/// Rebuilds a key from the map `as_dict` made: a missing, empty or false
/// entry gives the empty text, any other value its text form.  Anything that
/// is not a map, or a failure while building, gives nothing.
std::optional<KlasouzytekKey> key_from_metadata(const kal::Value& value) noexcept;

/// One active land-use or classification contour found among the entities.
struct ContourRef {
    kal::host::sheet_items::EntityPtr entity;
    kal::geom::Geometry polygon;
    std::string identity;
    std::string ofu = "";
    std::string ozu = "";
    std::string ozk = "";
};

using LabelList = std::vector<kal::host::sheet_items::EntityPtr>;

/// Everything one land-use label group gathers during one generation.
struct KlasouzytekGroup {
    KlasouzytekKey key;
    std::string text;
    std::vector<kal::geom::Geometry> fragments{};
    std::vector<kal::geom::Geometry> full_fragments{};
    std::set<std::string> parcel_local_ids{};
    std::optional<kal::geom::Geometry> visible_geometry{};
    std::optional<kal::geom::Geometry> full_relation_geometry{};
    double full_relation_area = 0.0;
    LabelList egug_labels{};
    LabelList egkk_labels{};
    LabelList egkl_labels{};
};

/// The report of one land-use label generation.
struct KlasouzytkiGenerationResult {
    LabelList labels{};
    LabelList source_labels_to_remove{};
    LabelList stale_labels_to_remove{};
    std::map<std::string, long long> stats{};
};

/// The counters a generation's report starts with, all at 0.
inline constexpr const char* KLASOUZYTKI_STAT_NAMES[] = {
    "groups_total", "generated", "adaptive_scaled", "reused_existing",
    "partial_existing", "unplaced", "source_labels_removed"};

/// A new report holding every counter of KLASOUZYTKI_STAT_NAMES at 0.
KlasouzytkiGenerationResult new_generation_report();

/// One candidate placement of a label inside a polygon.
struct LocalLabelCandidate {
    std::pair<double, double> anchor;
    double rotation;
    double text_height;
    kal::geom::Geometry footprint;
};

/// The owner of a label footprint: any value, None for none.
using FootprintOwner = kal::Value;

/// Options of LabelCollisionIndex::has_collision.
struct HasCollisionOptions {
    double rotation = 0.0;
    FootprintOwner ignore_owner{};
};

/// Options of LabelCollisionIndex::has_footprint_collision.
struct FootprintCollisionOptions {
    FootprintOwner ignore_owner{};
};

/// Options of LabelCollisionIndex::register_label.
struct RegisterOptions {
    double rotation = 0.0;
    FootprintOwner owner{};
};

/// Options of LabelCollisionIndex::find_free_in_polygon.
struct FindFreeInPolygonOptions {
    double rotation = 0.0;
    bool exhaustive = true;
};

/// The spatial index of placed label footprints with their owners.
class LabelCollisionIndex {
public:
    /// An empty index.
    LabelCollisionIndex() = default;

    void add_from_entities(const std::vector<kal::host::sheet_items::EntityPtr>& entities);
    void ensure_tree();
    bool has_collision(double x, double y, const std::string& text, double text_height,
                       const HasCollisionOptions& options = {});
    bool has_footprint_collision(const kal::geom::Geometry& footprint,
                                 const FootprintCollisionOptions& options = {});
    /// `register` (a reserved word here).
    void register_label(double x, double y, const std::string& text, double text_height,
                        const RegisterOptions& options = {});
    void remove_owner(const FootprintOwner& owner);
    std::optional<std::pair<double, double>> find_free_in_polygon(const kal::geom::Geometry& polygon,
                                                                   const std::string& text, double text_height,
                                                                   const FindFreeInPolygonOptions& options = {});
    std::optional<std::tuple<double, double, double>> find_free_on_line(const kal::geom::Geometry& line,
                                                                        const std::string& text,
                                                                        double text_height);

    /// The registered footprints with their owners (kept by the placement code).
    struct Footprint {
        kal::geom::Geometry polygon;
        FootprintOwner owner;
    };

private:
    std::vector<Footprint> m_footprints;
};

/// Options of GeometryIndex::add_from_entities.
struct GeometryIndexAddOptions {
    bool skip_decoration = true;
};

/// Options of GeometryIndex::label_overlaps_geometry.
struct LabelOverlapOptions {
    double rotation = 0.0;
};

/// The index of the drawing's linework that labels should keep clear of.
class GeometryIndex {
public:
    /// An empty index.
    GeometryIndex() = default;

    void add_from_entities(const std::vector<kal::host::sheet_items::EntityPtr>& entities,
                           const GeometryIndexAddOptions& options = {});
    void ensure_tree();
    bool label_overlaps_geometry(double x, double y, const std::string& text, double text_height,
                                 const LabelOverlapOptions& options = {});
};

} // namespace kal::sketchboard::window_cutter
