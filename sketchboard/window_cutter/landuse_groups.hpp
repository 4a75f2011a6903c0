#pragma once

// Land-use label groups: the pieces of each parcel that lie in one land-use
// contour and, for soil-classified land uses, in one soil-class contour,
// each with the label text it should carry, its visible and whole pieces,
// and the labels already on the sheet that describe it.
//
// The groups are new records owned by the caller; nothing here changes the
// drawing entities.  Every call runs on the caller's thread and keeps no
// state between calls.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/geom/geometry.hpp"
#include "common/value/value.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/options.hpp"
#include "sketchboard/window_cutter/records.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

namespace kal::sketchboard::window_cutter {

// --- constants ---------------------------------------------------------------------

/// `KLASOUZYTEK_SLIVER_FULL_AREA`: a group whose whole area in its parcel is
/// at most this (square metres) may be dropped as a sliver beside a larger
/// group of the same parcel and land-use values.
inline constexpr double KLASOUZYTEK_SLIVER_FULL_AREA = 0.2;
/// `KLASOUZYTEK_SLIVER_RELATIVE_AREA`: the second sliver limit, a fraction
/// of the whole area of the largest such group; a sliver is within both.
inline constexpr double KLASOUZYTEK_SLIVER_RELATIVE_AREA = 0.01;
/// Parcels between two cancellation polls while the groups are built.
inline constexpr std::size_t KLASOUZYTEK_GROUP_CANCEL_STRIDE = 32;
/// The outward margin (m) of each area in `klasouzytek_keys_in_areas`.
inline constexpr double KLASOUZYTEK_AREA_MARGIN = 0.05;

/// Whether a land use (`ofu`) is classified by soil: after Unicode case
/// folding exactly one of "r", "s", "lzr", "br", "wsr", "ps", "ls", "lz", "ł".
bool is_soil_classified_land_use(std::string_view ofu);

// --- the groups by key -------------------------------------------------------------

/// The land-use label groups of one generation by key, iterated in the order
/// in which the groups were created.  Move-only, as its groups are.
class KlasouzytekGroupMap {
public:
    using iterator = std::vector<KlasouzytekGroup>::iterator;
    using const_iterator = std::vector<KlasouzytekGroup>::const_iterator;

    KlasouzytekGroupMap() = default;
    KlasouzytekGroupMap(const KlasouzytekGroupMap&) = delete;
    KlasouzytekGroupMap& operator=(const KlasouzytekGroupMap&) = delete;
    KlasouzytekGroupMap(KlasouzytekGroupMap&&) noexcept = default;
    KlasouzytekGroupMap& operator=(KlasouzytekGroupMap&&) noexcept = default;
    ~KlasouzytekGroupMap() = default;

    /// The group under `key`; a new group with this key and text, every other
    /// field at its default, added at the end when there is none (an
    /// existing group keeps its first text).
    KlasouzytekGroup& try_emplace(const KlasouzytekKey& key, std::string text);
    /// The group under `key`, or null.
    KlasouzytekGroup* find(const KlasouzytekKey& key);
    const KlasouzytekGroup* find(const KlasouzytekKey& key) const;
    bool contains(const KlasouzytekKey& key) const { return find(key) != nullptr; }

    std::size_t size() const noexcept { return m_groups.size(); }
    bool empty() const noexcept { return m_groups.empty(); }
    iterator begin() noexcept { return m_groups.begin(); }
    iterator end() noexcept { return m_groups.end(); }
    const_iterator begin() const noexcept { return m_groups.begin(); }
    const_iterator end() const noexcept { return m_groups.end(); }

    /// The keys in map (creation) order.
    std::vector<KlasouzytekKey> keys() const;
    /// Drops the groups under the given keys; the others keep their order.
    void erase(const std::set<KlasouzytekKey>& keys);

private:
    std::vector<KlasouzytekGroup> m_groups;
    std::unordered_map<KlasouzytekKey, std::size_t, KlasouzytekKeyHash> m_positions;
};

// --- building the groups -------------------------------------------------------------

/// `build_klasouzytek_groups`: the groups of the drawing within the extent,
/// in creation order (by parcel identity, then item, then land-use and
/// soil-class contour identity), slivers dropped.  Empty without active
/// parcels or land-use contours.  `is_cancelled` is polled (check_cancel)
/// before the parcels 0, 32, 64, ...; ClipCancelled when it answers true.
KlasouzytekGroupMap build_klasouzytek_groups(const std::vector<EntityPtr>& entities,
                                             const kal::geom::Geometry& extent,
                                             const BuildKlasouzytekGroupsOptions& options = {});

/// `klasouzytek_keys_in_areas`: the keys of the groups whose visible
/// geometry has its representative point within 0.05 m of one of the areas
/// (interior or boundary).  Missing and empty areas are passed over; no
/// areas give an empty set.
std::set<KlasouzytekKey>
klasouzytek_keys_in_areas(const KlasouzytekGroupMap& groups,
                          const std::vector<std::optional<kal::geom::Geometry>>& areas);
/// The same for a list of areas none of which is missing.
std::set<KlasouzytekKey> klasouzytek_keys_in_areas(const KlasouzytekGroupMap& groups,
                                                   const std::vector<kal::geom::Geometry>& areas);

// --- mapping the labels already on the sheet -----------------------------------------

/// The keys of the groups each label was mapped to, by the label entity's
/// identity (its address during the call; never stored).  A label that no
/// rule assigns has no entry; every entry is non-empty.  For look-up only:
/// its iteration order is not meaningful.
using KlasouzytekLabelGroups = std::unordered_map<const Entity*, std::set<KlasouzytekKey>>;

/// `map_existing_klasouzytek_labels`: assigns the active TEXT and MTEXT
/// entities of `kept_entities` to the groups (by the key in their metadata,
/// as land-use contour labels, as soil-class contour labels, as land-use
/// labels) and appends each to the group's matching label list, in list
/// order; returns the keys by label.  In partial mode (`allow_partial`) a
/// footprint need only meet a group's visible geometry (the host's
/// sketchboard.trimmed_caption_overlap.intersects, bound when the call
/// begins: ImportError when it is missing), and a label whose metadata key
/// the first rule did not take stays unassigned.
KlasouzytekLabelGroups
map_existing_klasouzytek_labels(KlasouzytekGroupMap& groups,
                                const std::vector<EntityPtr>& kept_entities,
                                const MapExistingKlasouzytekLabelsOptions& options = {});

/// `normalized_label_value`: the value's text (empty for a missing, false
/// or empty value) without any white space, case-folded.
std::string normalized_label_value(const kal::Value& value);

/// `label_parent_identity`: the label's `label_parent_local_id`, else its
/// own `gml_local_id`, else its `label_parent_gml_id`, stripped; possibly empty.
std::string label_parent_identity(const Entity& label);

/// `label_anchor_strictly_in_geometry`: whether the label's first point
/// lies in the interior of the geometry (not on its boundary); false for a
/// label without points, a null or empty geometry, and any failure.
bool label_anchor_strictly_in_geometry(const Entity& label, const kal::geom::Geometry* geometry);

} // namespace kal::sketchboard::window_cutter

namespace kal::sketchboard::window_cutter::detail {

/// How the group building and the label mapping find their candidates:
/// through STR-trees of envelopes, the hits visited in list (or key) order,
/// or by trying every contour and group.  Both give the same answers; the
/// public operations use the trees.  The mapping's partial mode tries every
/// group either way: the host's overlap test is its own.
enum class CandidateSearch { spatial_index, plain_scan };

KlasouzytekGroupMap build_klasouzytek_groups(const std::vector<EntityPtr>& entities,
                                             const kal::geom::Geometry& extent,
                                             const BuildKlasouzytekGroupsOptions& options,
                                             CandidateSearch search);

KlasouzytekLabelGroups map_existing_klasouzytek_labels(
    KlasouzytekGroupMap& groups, const std::vector<EntityPtr>& kept_entities,
    const MapExistingKlasouzytekLabelsOptions& options, CandidateSearch search);

} // namespace kal::sketchboard::window_cutter::detail
