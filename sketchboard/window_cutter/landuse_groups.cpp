// The land-use label groups of a drawing: one per parcel, land-use contour
// and (for soil-classified land uses) soil-class contour, with their visible
// and whole pieces; and the groups that lie in given areas.

#include "sketchboard/window_cutter/landuse_groups.hpp"

#include <algorithm>
#include <map>
#include <numeric>
#include <string>
#include <tuple>
#include <utility>

#include "common/core/errors.hpp"
#include "common/geom/index.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "sketchboard/window_cutter/landuse_labels.hpp"

namespace kal::sketchboard::window_cutter {

// Cuts the parcels by the land-use contours over them, and by soil-class contours where soil
// values apply, and gathers the pieces into keyed groups. Items come from a parcel's own rows or,
// failing those, are derived from the contours; both kinds then pass through the same step, which
// intersects, forms the key and appends the pieces. The pieces are united and measured after the
// last parcel, and the sliver test reads those areas. Selecting groups by area needs finished
// groups, because it reads the united visible geometry. Groups sit in a vector in creation order
// beside a map from key to position, so the two must change together.
bool is_soil_classified_land_use(std::string_view ofu) {
    static const std::set<std::string, std::less<>> classified{"r",  "s",  "lzr", "br", "wsr",
                                                               "ps", "ls", "lz",  "ł"};
    return classified.contains(kal::text::casefold(ofu));
}

// The returned reference points into the vector, so the next insertion may invalidate it; use it
// before calling this again.
KlasouzytekGroup& KlasouzytekGroupMap::try_emplace(const KlasouzytekKey& key, std::string text) {
    // The current size is the index the new group gets from the push_back below. For a known key
    // the stored position stays as it is and the text passed in is dropped.
    const auto [it, inserted] = m_positions.try_emplace(key, m_groups.size());
    if (inserted) {
        m_groups.push_back(KlasouzytekGroup{key, std::move(text)});
    }
    return m_groups[it->second];
}

// The pointer refers to a vector element and is good only until a group is added or erased.
KlasouzytekGroup* KlasouzytekGroupMap::find(const KlasouzytekKey& key) {
    const auto it = m_positions.find(key);
    return it == m_positions.end() ? nullptr : &m_groups[it->second];
}

const KlasouzytekGroup* KlasouzytekGroupMap::find(const KlasouzytekKey& key) const {
    const auto it = m_positions.find(key);
    return it == m_positions.end() ? nullptr : &m_groups[it->second];
}

// The keys are copies, so they stay usable while groups are erased.
std::vector<KlasouzytekKey> KlasouzytekGroupMap::keys() const {
    std::vector<KlasouzytekKey> result;
    result.reserve(m_groups.size());
    for (const KlasouzytekGroup& group : m_groups) {
        result.push_back(group.key);
    }
    return result;
}

// Positions after a dropped group shift down, so the position map is rebuilt from scratch: with A,
// B, C at 0, 1, 2, erasing B leaves C at 1. Keys without a group are ignored. Pointers and
// iterators obtained earlier are invalid afterwards.
void KlasouzytekGroupMap::erase(const std::set<KlasouzytekKey>& keys) {
    if (keys.empty()) {
        return;
    }
    std::vector<KlasouzytekGroup> kept;
    kept.reserve(m_groups.size());
    m_positions.clear();
    for (KlasouzytekGroup& group : m_groups) {
        if (!keys.contains(group.key)) {
            // The key is copied and the position taken before the group is moved; after the
            // push_back both would be wrong.
            m_positions.emplace(group.key, kept.size());
            kept.push_back(std::move(group));
        }
    }
    m_groups = std::move(kept);
}

KlasouzytekGroupMap build_klasouzytek_groups(const std::vector<EntityPtr>& entities,
                                             const kal::geom::Geometry& extent,
                                             const BuildKlasouzytekGroupsOptions& options) {
    return detail::build_klasouzytek_groups(entities, extent, options,
                                            detail::CandidateSearch::spatial_index);
}

namespace {

// One representative point decides for the whole group, so a group that overlaps an area with its
// point outside it is not selected. The areas are grown once up front and then tested against
// every group.
std::set<KlasouzytekKey> keys_in_areas(const KlasouzytekGroupMap& groups,
                                       const std::vector<const kal::geom::Geometry*>& areas) {
    std::vector<kal::geom::Geometry> expanded;
    for (const kal::geom::Geometry* area : areas) {
        try {
            if (area == nullptr || area->is_empty()) {
                continue;
            }
            // With the margin of 0.05, a point 0.04 m outside a straight edge is still selected
            // and one 0.06 m outside is not.
            expanded.push_back(area->buffer(KLASOUZYTEK_AREA_MARGIN));
        } catch (const kal::GeometryError&) {
            // an area that cannot be grown selects nothing
        }
    }
    std::set<KlasouzytekKey> result;
    if (expanded.empty()) {
        return result;
    }
    for (const KlasouzytekGroup& group : groups) {
        // The visible geometry is set at the end of the group building, and stays null for a group
        // without pieces.
        if (!group.visible_geometry || group.visible_geometry->is_empty()) {
            continue;
        }
        std::optional<kal::geom::Geometry> point;
        try {
            point = group.visible_geometry->point_on_surface();
        } catch (const kal::GeometryError&) {
            // A group with no point on its surface lies in no area and is not selected.
            continue;
        }
        for (const kal::geom::Geometry& area : expanded) {
            // covers also accepts a point on the boundary of the grown area, which contains would
            // refuse. One hit is enough, hence the break.
            if (area.covers(*point)) {
                result.insert(group.key);
                break;
            }
        }
    }
    return result;
}

} // namespace

std::set<KlasouzytekKey>
klasouzytek_keys_in_areas(const KlasouzytekGroupMap& groups,
                          const std::vector<std::optional<kal::geom::Geometry>>& areas) {
    std::vector<const kal::geom::Geometry*> pointers;
    for (const std::optional<kal::geom::Geometry>& area : areas) {
        // The pointers refer to the caller's own elements, which avoids copying geometries; a
        // missing area becomes null and is passed over later.
        pointers.push_back(area ? &*area : nullptr);
    }
    return keys_in_areas(groups, pointers);
}

std::set<KlasouzytekKey> klasouzytek_keys_in_areas(const KlasouzytekGroupMap& groups,
                                                   const std::vector<kal::geom::Geometry>& areas) {
    std::vector<const kal::geom::Geometry*> pointers;
    for (const kal::geom::Geometry& area : areas) {
        pointers.push_back(&area);
    }
    return keys_in_areas(groups, pointers);
}

} // namespace kal::sketchboard::window_cutter

namespace kal::sketchboard::window_cutter::detail {

namespace {

using kal::geom::Geometry;

/// The contours of one code that may meet a geometry: with the spatial
/// index, those whose envelope meets the geometry's; else all of them.
/// Either way the positions come in list order.
class ContourCandidates {
public:
    // Only a reference to the list is kept, so the list must outlive this object and stay
    // unchanged. An empty list gets no tree, and near then returns no positions.
    ContourCandidates(const std::vector<ContourRef>& refs, CandidateSearch search) : m_refs(refs) {
        if (search == CandidateSearch::spatial_index && !refs.empty()) {
            m_tree.emplace();
            for (std::size_t i = 0; i < refs.size(); ++i) {
                // The list index serves as the id in the tree, so a query answers directly with
                // positions in the list.
                m_tree->insert(i, refs[i].polygon);
            }
            m_tree->build();
        }
    }

    // A hit from the tree means only that the envelopes meet, so callers still run the exact
    // intersection test. The order matters because it fixes the creation order of the groups and
    // which text a group receives first.
    std::vector<std::size_t> near(const Geometry& geometry) {
        if (m_tree) {
            return m_tree->query(geometry); // ascending positions, as a scan visits them
        }
        std::vector<std::size_t> all(m_refs.size());
        std::iota(all.begin(), all.end(), std::size_t{0});
        return all;
    }

private:
    const std::vector<ContourRef>& m_refs;
    std::optional<kal::geom::STRtree> m_tree;
};

/// A land-use item derived from the contours: the land use of one contour
/// and, when one is attached, the soil class of one soil-class contour.
struct DerivedItem {
    std::string ofu;
    std::string usage_identity;
    bool with_soil = false;
    std::string ozu;
    std::string ozk;

    friend bool operator==(const DerivedItem&, const DerivedItem&) = default;

    // The "_usage_identity" entry ties the item to the contour it came from. Without it, an item
    // with the land use of two contours over the parcel would match both of them when the groups
    // are added.
    kal::Value as_value() const {
        kal::Value item = kal::Value::map(
            {{"ofu", kal::Value(ofu)}, {"_usage_identity", kal::Value(usage_identity)}});
        if (with_soil) {
            item.mutable_map().set("ozu", kal::Value(ozu));
            item.mutable_map().set("ozk", kal::Value(ozk));
        }
        return item;
    }
};

/// The visible part of one parcel with the contours that may meet it, each
/// list searched once per parcel (the soil-class one only when asked).
struct ParcelView {
    // The visible part is held by reference and must outlive the view.
    const Geometry& visible;
    const kal::geom::Prepared prepared;
    const std::vector<std::size_t> landuse_positions;
    ContourCandidates& soil_near;
    std::optional<std::vector<std::size_t>> soil_positions;

    ParcelView(const Geometry& visible_parcel, ContourCandidates& landuse_near,
               ContourCandidates& soil)
        : visible(visible_parcel), prepared(visible_parcel),
          landuse_positions(landuse_near.near(visible_parcel)), soil_near(soil) {}

    const std::vector<std::size_t>& soil_near_parcel() {
        // An unset optional means not searched yet; an empty list is a valid cached answer and is
        // not searched again.
        if (!soil_positions) {
            soil_positions = soil_near.near(visible);
        }
        return *soil_positions;
    }
};

/// The items of a parcel without land-use rows, from the land-use contours
/// over its visible part and the soil-class contours under them.
std::vector<kal::Value> derived_items(const ParcelView& view,
                                      const std::vector<ContourRef>& landuse,
                                      const std::vector<ContourRef>& soil) {
    const Geometry& visible_parcel = view.visible;
    std::vector<DerivedItem> items;
    // Equal items are added once. Two soil contours of the same class under one land-use contour
    // give one item, which later matches both contours and yields a group for each; a second equal
    // item would append the same pieces to those groups again.
    const auto add = [&items](DerivedItem item) {
        if (std::find(items.begin(), items.end(), item) == items.end()) {
            items.push_back(std::move(item));
        }
    };
    for (const std::size_t u : view.landuse_positions) {
        const ContourRef& contour = landuse[u];
        if (contour.ofu.empty() || !view.prepared.intersects(contour.polygon)) {
            continue;
        }
        const Geometry overlap = visible_parcel.intersection(contour.polygon);
        // A contour that only touches the parcel along an edge or at a point passes the intersects
        // test but leaves no polygon, so it gives no item.
        if (polygon_parts(&overlap).empty()) {
            continue;
        }
        std::vector<const ContourRef*> classes;
        if (is_soil_classified_land_use(contour.ofu)) {
            const kal::geom::Prepared prepared_overlap(overlap);
            // The search uses the overlap, not the parcel, so a soil class elsewhere in the parcel
            // is not attached to this land use.
            for (const std::size_t k : view.soil_near.near(overlap)) {
                const ContourRef& soil_contour = soil[k];
                if (soil_contour.ozu.empty() && soil_contour.ozk.empty()) {
                    continue;
                }
                if (!prepared_overlap.intersects(soil_contour.polygon)) {
                    continue;
                }
                const Geometry piece = overlap.intersection(soil_contour.polygon);
                if (!polygon_parts(&piece).empty()) {
                    classes.push_back(&soil_contour);
                }
            }
        }
        // A land use not classified by soil, or one with no soil contour beneath it, still gets an
        // item, just without soil values.
        if (classes.empty()) {
            add(DerivedItem{contour.ofu, contour.identity, false, "", ""});
        }
        for (const ContourRef* soil_contour : classes) {
            add(DerivedItem{contour.ofu, contour.identity, true, soil_contour->ozu,
                            soil_contour->ozk});
        }
    }
    std::vector<kal::Value> result;
    result.reserve(items.size());
    for (const DerivedItem& item : items) {
        result.push_back(item.as_value());
    }
    return result;
}

/// The union of the pieces, else the first piece when the union fails; null without pieces.
std::optional<Geometry> union_or_first(const std::vector<Geometry>& pieces) {
    if (pieces.empty()) {
        return std::nullopt;
    }
    try {
        return kal::geom::unary_union(pieces);
    } catch (const kal::GeometryError&) {
        // Pieces that do not unite: the first piece stands for them, as the function's name says.
        return pieces.front().clone();
    }
}

/// Appends to the groups the pieces of one parcel for one item.
void add_item_groups(KlasouzytekGroupMap& groups, const ContourRef& parcel, ParcelView& view,
                     const kal::Value& item, const std::vector<ContourRef>& landuse,
                     const std::vector<ContourRef>& soil, const Geometry& extent) {
    const std::string ofu = get_attr_case_insensitive(item, {"ofu", "OFU"});
    const std::string ozu = get_attr_case_insensitive(item, {"ozu", "OZU"});
    const std::string ozk = get_attr_case_insensitive(item, {"ozk", "OZK"});
    const std::string text = format_klasouzytek_label(item);
    // An item that formats to no text has nothing to label, so it creates no group.
    if (text.empty()) {
        return;
    }
    std::string usage_identity;
    if (item.is_map()) {
        if (const kal::Value* usage = item.as_map().find("_usage_identity")) {
            usage_identity = kal::py::text_or_empty(*usage);
        }
    }
    const bool with_soil = !ozu.empty() || !ozk.empty();
    for (const std::size_t u : view.landuse_positions) {
        const ContourRef& contour = landuse[u];
        // An empty value in the item acts as a wildcard. An item with only a land use matches
        // every contour of that use meeting the visible parcel, while a derived item is held to
        // its own contour by the identity. The comparison is exact, including letter case.
        if ((!ofu.empty() && ofu != contour.ofu) ||
            (!usage_identity.empty() && usage_identity != contour.identity) ||
            !view.prepared.intersects(contour.polygon)) {
            continue;
        }
        std::vector<const ContourRef*> classes;
        if (with_soil) {
            for (const std::size_t k : view.soil_near_parcel()) {
                const ContourRef& soil_contour = soil[k];
                // Empty soil values are wildcards too. These tests are pairwise: the soil contour
                // may meet the parcel in one place and the land-use contour in another, so a
                // common area is confirmed only by the intersections below.
                if ((ozu.empty() || ozu == soil_contour.ozu) &&
                    (ozk.empty() || ozk == soil_contour.ozk) &&
                    view.prepared.intersects(soil_contour.polygon) &&
                    soil_contour.polygon.intersects(contour.polygon)) {
                    classes.push_back(&soil_contour);
                }
            }
            // An item that names a soil class without a matching contour here gives no group for
            // this land-use contour; it does not fall back to the land use alone.
            if (classes.empty()) {
                continue;
            }
        } else {
            // The null entry stands for no soil contour and makes the loop below run exactly once.
            classes.push_back(nullptr);
        }
        std::optional<Geometry> in_landuse;
        try {
            // The whole parcel is cut here, not its visible part, and the result is shared by all
            // soil contours of this land-use contour.
            in_landuse = parcel.polygon.intersection(contour.polygon);
        } catch (const kal::GeometryError&) {
            continue; // every combination of this contour fails alike
        }
        for (const ContourRef* soil_contour : classes) {
            std::optional<Geometry> whole;
            std::optional<Geometry> visible;
            try {
                // The whole piece ignores the extent and the visible piece is cut by it. A 50
                // square metre piece with 3 inside the extent keeps 50 as its whole area, so the
                // sheet edge cannot turn it into a sliver.
                whole = soil_contour ? in_landuse->intersection(soil_contour->polygon)
                                     : in_landuse->clone();
                visible = whole->intersection(extent);
            } catch (const kal::GeometryError&) {
                // Only this combination is passed over; the other contours still give groups.
                continue;
            }
            std::vector<Geometry> visible_parts = polygon_parts(&*visible);
            std::vector<Geometry> whole_parts = polygon_parts(&*whole);
            // This check comes before the group is requested, so no group exists without both
            // visible and whole pieces.
            if (visible_parts.empty() || whole_parts.empty()) {
                continue;
            }
            // The item's values take precedence and the contours fill the gaps. For an item with
            // only a land use, the soil identity and both soil values are empty.
            const KlasouzytekKey key{
                parcel.identity,
                contour.identity,
                soil_contour ? soil_contour->identity : std::string(),
                !ofu.empty() ? ofu : contour.ofu,
                !ozu.empty() ? ozu : (soil_contour ? soil_contour->ozu : std::string()),
                !ozk.empty() ? ozk : (soil_contour ? soil_contour->ozk : std::string())};
            // Items that lead to the same key share one group: their pieces accumulate and the
            // first text stays.
            KlasouzytekGroup& group = groups.try_emplace(key, text);
            for (Geometry& part : visible_parts) {
                group.fragments.push_back(std::move(part));
            }
            for (Geometry& part : whole_parts) {
                group.full_fragments.push_back(std::move(part));
            }
            group.parcel_local_ids.insert(parcel.identity);
        }
    }
}

/// Drops the groups that are slivers beside the largest group of the same
/// parcel and land-use values (within both limits, both inclusive).
void drop_slivers(KlasouzytekGroupMap& groups) {
    using Partition = std::tuple<std::string, std::string, std::string, std::string>;
    std::map<Partition, std::vector<const KlasouzytekGroup*>> partitions;
    for (const KlasouzytekGroup& group : groups) {
        // The contour identities are left out of the partition, so its members differ only in
        // which contours they came from.
        partitions[Partition{group.key.parcel_local_id, group.key.ofu, group.key.ozu,
                             group.key.ozk}]
            .push_back(&group);
    }
    std::set<KlasouzytekKey> dropped;
    for (const auto& [partition, members] : partitions) {
        // A group with no companion is kept however small it is, so its land use does not lose its
        // only label.
        if (members.size() < 2) {
            continue;
        }
        const KlasouzytekGroup* largest = members.front();
        for (const KlasouzytekGroup* member : members) {
            // The strict comparison keeps the earliest created group when areas are equal.
            if (member->full_relation_area > largest->full_relation_area) {
                largest = member;
            }
        }
        // With a largest area of zero, every other member would satisfy both limits (0 <= 0.2 and
        // 0 <= 0.01 * 0) and be dropped.
        if (largest->full_relation_area <= 0.0) {
            continue;
        }
        for (const KlasouzytekGroup* member : members) {
            // Beside a largest group of 10 the relative limit is 0.1, so 0.08 is dropped and 0.15
            // stays. Beside one of 100 it is 1.0, so the absolute limit of 0.2 decides and 0.5
            // stays.
            if (member != largest && member->full_relation_area <= KLASOUZYTEK_SLIVER_FULL_AREA &&
                member->full_relation_area <=
                    KLASOUZYTEK_SLIVER_RELATIVE_AREA * largest->full_relation_area) {
                dropped.insert(member->key);
            }
        }
    }
    // Erasing waits until all partitions are judged, because the member pointers refer to elements
    // of the map being changed.
    groups.erase(dropped);
}

} // namespace

KlasouzytekGroupMap build_klasouzytek_groups(const std::vector<EntityPtr>& entities,
                                             const Geometry& extent,
                                             const BuildKlasouzytekGroupsOptions& options,
                                             CandidateSearch search) {
    const std::vector<ContourRef> parcels = active_contour_refs(entities, "EGDE");
    const std::vector<ContourRef> landuse = active_contour_refs(entities, "EGUG");
    const std::vector<ContourRef> soil = active_contour_refs(entities, "EGKK");
    KlasouzytekGroupMap groups;
    // Soil contours may be missing: land uses without soil values still form groups.
    if (parcels.empty() || landuse.empty()) {
        return groups;
    }
    // Both searches are built once and shared by all parcels; they refer to the lists above, which
    // live until the function returns.
    ContourCandidates landuse_near(landuse, search);
    ContourCandidates soil_near(soil, search);
    for (std::size_t index = 0; index < parcels.size(); ++index) {
        if (index % KLASOUZYTEK_GROUP_CANCEL_STRIDE == 0) {
            check_cancel(options.is_cancelled);
        }
        const ContourRef& parcel = parcels[index];
        std::optional<Geometry> visible_parcel;
        try {
            visible_parcel = parcel.polygon.intersection(extent);
            if (visible_parcel->is_empty()) {
                continue;
            }
        } catch (const kal::GeometryError&) {
            // A parcel whose visible part cannot be computed gives no groups.
            continue;
        }
        ParcelView view(*visible_parcel, landuse_near, soil_near);
        std::vector<kal::Value> items = extract_klasouzytki_items(*parcel.entity);
        // The parcel's own rows win: contours supply items only when it has none.
        if (items.empty()) {
            items = derived_items(view, landuse, soil);
        }
        for (const kal::Value& item : items) {
            add_item_groups(groups, parcel, view, item, landuse, soil, extent);
        }
    }
    // This runs after all parcels because a group may gain pieces from several items, and it must
    // precede the sliver test, which reads the areas set here.
    for (KlasouzytekGroup& group : groups) {
        group.visible_geometry = union_or_first(group.fragments);
        group.full_relation_geometry = union_or_first(group.full_fragments);
        double area = 0.0;
        if (group.full_relation_geometry) {
            area = group.full_relation_geometry->area();
        }
        // The comparison also turns a NaN area into 0.0, which keeps the ordering in the sliver
        // test well defined.
        group.full_relation_area = area > 0.0 ? area : 0.0;
    }
    drop_slivers(groups);
    return groups;
}

} // namespace kal::sketchboard::window_cutter::detail
