#pragma once

// The record types, the cancellation error and the two spatial index classes
// of window_cutter.  The index classes are declared here with their options;
// their operations are defined by the label placement code.

#include <compare>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/geom/geometry.hpp"
#include "common/geom/index.hpp"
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
    /// Counter name to integer, in the order of KLASOUZYTKI_STAT_NAMES.
    kal::ValueMap stats{};
};

/// The counters a generation's report starts with, all at 0.
inline constexpr const char* KLASOUZYTKI_STAT_NAMES[] = {
    "groups_total",     "generated", "adaptive_scaled",      "reused_existing",
    "partial_existing", "unplaced",  "source_labels_removed"};

/// A new report holding every counter of KLASOUZYTKI_STAT_NAMES at 0.
KlasouzytkiGenerationResult new_generation_report();

/// One candidate placement of a label inside a polygon.
struct LocalLabelCandidate {
    std::pair<double, double> anchor;
    double rotation;
    double text_height;
    kal::geom::Geometry footprint;
};

/// The owner of a label footprint: the label entity, compared by identity
/// (the same object, never an equal copy); a null pointer stands for no owner.
using FootprintOwner = kal::host::sheet_items::EntityPtr;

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

/// `LabelCollisionIndex`: the footprints of placed labels with their owners.
///
/// Every answer is "is there any hit", so the index may be built in pieces
/// without changing a result: STR-trees over the footprints registered up to
/// their last build, merged in the manner of a binary counter so that each
/// footprint is re-indexed only a logarithmic number of times, plus a tail of
/// at most 64 later registrations tested one by one.  Alternating tests and
/// registrations therefore never rebuild on every step.  `remove_owner`
/// compacts the lists in order and leaves the trees alone: a tree hit is
/// mapped back to its current position by the entry's registration number,
/// and a removed entry is simply not found.  Move-only.
class LabelCollisionIndex {
public:
    /// An empty index.
    LabelCollisionIndex();
    LabelCollisionIndex(const LabelCollisionIndex&) = delete;
    LabelCollisionIndex& operator=(const LabelCollisionIndex&) = delete;
    LabelCollisionIndex(LabelCollisionIndex&&) noexcept;
    LabelCollisionIndex& operator=(LabelCollisionIndex&&) noexcept;
    ~LabelCollisionIndex();

    /// Adds the footprints of the active TEXT and MTEXT labels (not technical
    /// extents, with points and text), each owned by its entity.  Seeding
    /// twice stores every footprint twice.
    void add_from_entities(const std::vector<kal::host::sheet_items::EntityPtr>& entities);
    /// `ensure_tree`: indexes the tail when it has outgrown 64 entries (or
    /// after a reset); the answers never depend on when this runs.
    void ensure_tree();
    /// Whether the label's footprint meets (touching counts) a stored one not
    /// owned by `ignore_owner`.
    bool has_collision(double x, double y, const std::string& text, double text_height,
                       const HasCollisionOptions& options = {});
    /// The same test for a footprint already made.
    bool has_footprint_collision(const kal::geom::Geometry& footprint,
                                 const FootprintCollisionOptions& options = {});
    /// `register` (a reserved word here): stores the label's footprint with
    /// its owner; an invalid or empty footprint is not stored.
    void register_label(double x, double y, const std::string& text, double text_height,
                        const RegisterOptions& options = {});
    /// Removes every footprint of that owner; a null owner removes nothing.
    void remove_owner(const FootprintOwner& owner);
    /// A free insert point for the label wholly inside the polygon, or nothing.
    std::optional<std::pair<double, double>>
    find_free_in_polygon(const kal::geom::Geometry& polygon, const std::string& text,
                         double text_height, const FindFreeInPolygonOptions& options = {});
    /// A free place along the line as (x, y, angle); the midpoint with its
    /// angle when every place collides; nothing only when that fails too.
    std::optional<std::tuple<double, double, double>>
    find_free_on_line(const kal::geom::Geometry& line, const std::string& text, double text_height);

    /// `footprints`: the stored footprints in the order they were added.
    const std::vector<kal::geom::Geometry>& footprints() const;
    /// `owners`: `owners()[i]` owns `footprints()[i]`.
    const std::vector<FootprintOwner>& owners() const;

private:
    struct Segment;

    void store(kal::geom::Geometry footprint, FootprintOwner owner);
    std::size_t tail_start() const;
    // The corners of a convex four-cornered footprint (every footprint the
    // rule makes), for an exact test of two of them without the geometry
    // library unless they nearly touch.
    struct Quad;
    static Quad quad_of(const kal::geom::Geometry& footprint);
    static int quads_meet(const Quad& p, const Quad& q);
    bool hits(std::size_t position, const kal::geom::Geometry& footprint,
              const kal::geom::Bounds& box, const Quad& quad,
              const FootprintOwner& ignore_owner) const;

    std::vector<kal::geom::Geometry> m_footprints;
    std::vector<FootprintOwner> m_owners;
    // Parallel to the two lists: the envelope of each footprint and its
    // registration number (strictly increasing along the lists).
    std::vector<kal::geom::Bounds> m_bounds;
    std::vector<Quad> m_quads;
    std::vector<std::size_t> m_numbers;
    std::size_t m_next_number = 0;
    // Registration numbers below this are in a segment's tree.
    std::size_t m_indexed_below = 0;
    // Entries removed since the trees were last dropped.
    std::size_t m_removed = 0;
    // Removal marks entries dead, found through their owner's registration
    // numbers; the lists drop dead entries when half of them are dead or
    // when they are read, so a removal costs no shift of the lists.
    void compact();
    std::vector<char> m_dead;
    std::size_t m_dead_count = 0;
    std::unordered_map<const kal::host::sheet_items::DxfEntity*, std::vector<std::size_t>>
        m_numbers_by_owner;
    std::vector<Segment> m_segments;
};

/// Options of GeometryIndex::add_from_entities.
struct GeometryIndexAddOptions {
    bool skip_decoration = true;
};

/// Options of GeometryIndex::label_overlaps_geometry.
struct LabelOverlapOptions {
    double rotation = 0.0;
};

/// `GeometryIndex`: the drawn line strings a label should keep clear of.
/// Its tree is built once after each batch of additions.  Move-only.
class GeometryIndex {
public:
    /// An empty index.
    GeometryIndex();
    GeometryIndex(const GeometryIndex&) = delete;
    GeometryIndex& operator=(const GeometryIndex&) = delete;
    GeometryIndex(GeometryIndex&&) noexcept;
    GeometryIndex& operator=(GeometryIndex&&) noexcept;
    ~GeometryIndex();

    /// Adds the line strings of the active LINE and LWPOLYLINE entities
    /// (decorations only when they are clipped-surface outlines, unless
    /// `skip_decoration` is false), longer than 0.01.
    void add_from_entities(const std::vector<kal::host::sheet_items::EntityPtr>& entities,
                           const GeometryIndexAddOptions& options = {});
    /// Builds the R-tree over the added lines once, when there are lines and none is built yet.
    void ensure_tree();
    /// Whether the label's footprint meets (touching counts) an indexed line.
    bool label_overlaps_geometry(double x, double y, const std::string& text, double text_height,
                                 const LabelOverlapOptions& options = {});

    /// `lines`: the indexed line strings in the order they were added.
    const std::vector<kal::geom::Geometry>& lines() const noexcept { return m_lines; }
    /// The positions of the lines whose boxes meet the box, ascending.
    std::vector<std::size_t> lines_near(const kal::geom::Bounds& box);

    /// One edge of an indexed line: the line's position and its two ends.
    struct Edge {
        std::size_t line;
        kal::geom::Coord a;
        kal::geom::Coord b;
    };
    /// The edges of the indexed lines whose boxes meet the box, in the order
    /// of the lines and of their vertices.  Their tree is built on the first
    /// call after a batch of additions.
    std::vector<const Edge*> edges_near(const kal::geom::Bounds& box);

private:
    std::vector<kal::geom::Geometry> m_lines;
    std::unique_ptr<kal::geom::STRtree> m_tree;
    std::vector<Edge> m_edges;
    std::unique_ptr<kal::geom::STRtree> m_edge_tree;
};

} // namespace kal::sketchboard::window_cutter
