// The checker's two memories: the geometry of every live feature, grouped
// by class, and the segments of the base file.

#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/text/text.hpp"
#include "conformance/adjacency_audit/detail/checker_internal.hpp"
#include "conformance/adjacency_audit/topology_checker.hpp"
#include "conformance/predicate_library/shared_with_conformance.hpp"
#include "conformance/shape_readers/shape_readers.hpp"

namespace kal::conformance::adjacency_audit {

namespace {

namespace pl = kal::conformance::predicate_library::detail;
namespace sr = kal::conformance::shape_readers;

// The features: element children of the root's member wrappers.
std::vector<kal::xml::Element> wrapped_features(const kal::xml::Element& root) {
    std::vector<kal::xml::Element> features;
    for (const auto& child : root.element_children()) {
        // The match is by substring on the lowercased name, so "featureMember", "featureMembers"
        // and "member" all count as wrappers; children with other names, such as a bounding box,
        // are skipped with everything below them.
        if (kal::text::lower(child.local_name_view()).find("member") == std::string::npos) {
            continue;
        }
        for (auto& feature : child.element_children()) {
            features.push_back(std::move(feature));
        }
    }
    return features;
}

// cached_class() returns by reference, so its answer for an unknown class needs a vector that
// outlives the call; the static one does.
const std::vector<CachedObject>& no_objects() {
    static const std::vector<CachedObject> empty;
    return empty;
}

} // namespace

// Only the leading run goes: "##a#b" gives "a#b", and a text of nothing but "#" gives an empty
// string.
std::string detail::without_leading_hashes(std::string_view text) {
    const auto first = text.find_first_not_of('#');
    return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

void TopologyChecker::build_shapely_objects() {
    if (!m_objects_cache.empty()) {
        return;
    }
    const auto features = wrapped_features(m_root);
    // Closed objects are gathered in a pass of their own, because a presentation may stand in the
    // document before the object it points to; with a single pass it would be cached before its
    // target was known to be closed.
    std::set<std::string> closed_ids;
    std::vector<bool> closed(features.size(), false);
    for (std::size_t i = 0; i < features.size(); ++i) {
        if (object_is_closed(features[i])) {
            closed[i] = true;
            closed_ids.insert(pl::get_gml_id(features[i]));
        }
    }
    for (std::size_t i = 0; i < features.size(); ++i) {
        if (closed[i]) {
            continue;
        }
        const auto& feature = features[i];
        std::string klasa = feature.local_name();
        if (klasa == "PrezentacjaGraficzna" && pg_points_to_closed(feature, closed_ids)) {
            continue;
        }
        CachedObject entry{pl::get_gml_id(feature), extract_shapely_geom(feature, m_ns), feature};
        // A linear search instead of a map keeps the classes in the order in which the document
        // first shows them, and the readers of the cache pass that order on.
        auto group = m_objects_cache.begin();
        while (group != m_objects_cache.end() && group->first != klasa) {
            ++group;
        }
        if (group == m_objects_cache.end()) {
            m_objects_cache.emplace_back(std::move(klasa), std::vector<CachedObject>{});
            group = std::prev(m_objects_cache.end());
        }
        group->second.push_back(std::move(entry));
    }
}

// Entries come class by class, not in plain document order. The geometry is not tested here, so a
// null one is passed on to the caller.
std::vector<CachedObjectView> TopologyChecker::iter_all_objects_with_geom() {
    build_shapely_objects();
    std::vector<CachedObjectView> out;
    for (const auto& [klasa, entries] : m_objects_cache) {
        for (const auto& entry : entries) {
            out.push_back({entry.gml_id, entry.element, entry.geometry});
        }
    }
    return out;
}

ObjectGroups TopologyChecker::build_surface_groups() {
    build_shapely_objects();
    ObjectGroups groups;
    for (const auto& [klasa, entries] : m_objects_cache) {
        std::vector<CachedObject> polygons;
        for (const auto& entry : entries) {
            // The null test must come before the dereference. A class left without polygons gets
            // no group, so no group returned is empty.
            if (entry.geometry && is_polygonal(*entry.geometry)) {
                polygons.push_back(entry);
            }
        }
        if (!polygons.empty()) {
            groups.emplace_back(klasa, std::move(polygons));
        }
    }
    return groups;
}

// Being const, this cannot fill the cache: build_shapely_objects() has to run first, or each class
// looks empty.
const std::vector<CachedObject>& TopologyChecker::cached_class(std::string_view klasa) const {
    for (const auto& [name, entries] : m_objects_cache) {
        if (name == klasa) {
            return entries;
        }
    }
    return no_objects();
}

const std::set<SegmentKey>& TopologyChecker::base_segments() {
    // The test is whether a set was stored, not whether it holds anything, so a missing or empty
    // base file is also scanned just once.
    if (m_base_segments_cache) {
        return *m_base_segments_cache;
    }
    // Built aside and stored only when the whole scan succeeds.
    std::set<SegmentKey> keys;
    if (m_base_root) {
        PosListIterator lists(*m_base_root);
        while (auto entry = lists.next()) {
            const auto points =
                sr::parse_pos_list(entry->text, sr::position_dimension(entry->pos_list));
            // Writing k + 1 < size() keeps an empty list out of the loop, where size() - 1 would
            // wrap round. Three points give the segments 0-1 and 1-2.
            for (std::size_t k = 0; k + 1 < points.size(); ++k) {
                keys.insert(segment_key(points[k], points[k + 1]));
            }
        }
    }
    m_base_segments_cache = std::move(keys);
    return *m_base_segments_cache;
}

bool TopologyChecker::inherited_segment(const Point& first, const Point& second) {
    if (!m_base_root) {
        return false;
    }
    // segment_key() orders and rounds the end points, so a segment drawn the other way round in
    // the base file is still found.
    return base_segments().contains(segment_key(first, second));
}

} // namespace kal::conformance::adjacency_audit
