#pragma once

// Private to drawing_loader (its sources and tests): the references of
// GESUT records and the linking of elevation points and manholes to their
// parents (gesut_links.cpp, gesut_rzedne.cpp, rzedna_merge.cpp).

#if !defined(KAL_INSIDE_DRAWING_LOADER)
#error "for kal_drawing_loader and its tests only (docs/layout.md)"
#endif

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/xml/element.hpp"
#include "sketchboard/drawing_loader/detail/bindings.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"

namespace kal::sketchboard::drawing_loader::detail {

/// The distinct normalised references of the feature's "rzednaObiektu"
/// elements (an inline GES_Rzedna by its gml:id), in document order.
std::vector<std::string> extract_gesut_rzedna_refs(const xml::Element& elem);
/// `extract_gesut_wlaz_parent_ref`: (reference, relation name).
std::pair<std::string, std::string> extract_gesut_wlaz_parent_ref(const xml::Element& elem);

/// The two indexes of the elevation-point linking.
struct RzednaIndexes {
    /// Relation key of gml_id to the point (ended versions included).
    std::unordered_map<std::string, GMLObjectPtr> by_gml_id;
    /// (namespace, local key) to the current point, or null: the ambiguity mark.
    std::unordered_map<std::string, GMLObjectPtr> by_local_id;

    void add_local(std::string_view namespace_text, std::string_view local_key,
                   const GMLObjectPtr& point);
    /// The entry (a point or the ambiguity mark), or null when there is none.
    const GMLObjectPtr* find_local(std::string_view namespace_text,
                                   std::string_view local_key) const;
};

GMLObjectPtr resolve_rzedna_ref(const RORIZUImporter& importer, std::string_view ref,
                                const RzednaIndexes& indexes, std::string_view namespace_text = {});
/// `rzedna_version_preference`: (level, version text).
std::pair<int, std::string> rzedna_version_preference(const GMLObject& rzedna);

/// A label placement on a line: distance, nearest point and direction in degrees.
struct LabelAnchor {
    double distance = 0.0;
    Point point;
    double angle = 0.0;
};

/// `estimate_object_center_ne`: the mean of the coordinates.
std::optional<Point> estimate_object_center_ne(const GMLObject& obj);
std::optional<LabelAnchor> nearest_segment_label_anchor(const std::optional<Point>& point_ne,
                                                        const CoordinateList& coordinates);
void inherit_rzedna_label_from_parent(GMLObject& rzedna, const GMLObject& parent,
                                      double max_dist = 0.75);
/// The parent key text of "_presentation_parent_keys".
std::string presentation_parent_key(const GMLObject& parent);
/// The network code one link records for its parent ("" for none).
std::string link_network_code(const GMLObject& parent);
void link_gesut_rzedne(RORIZUImporter& importer);
void merge_colocated_gesut_rzedne(RORIZUImporter& importer);

/// The two identifier maps of the manhole linking.
struct ObjectRefMaps {
    struct LocalEntry {
        GMLObjectPtr record;
        /// Position of the key's first entry, for "first in map order".
        std::size_t order = 0;
    };
    std::unordered_map<std::string, GMLObjectPtr> by_gml_id;
    std::unordered_map<std::string, LocalEntry> by_local_id;
    std::vector<std::string> local_order;

    void add(const GMLObjectPtr& obj, const RORIZUImporter& importer);
};

std::string gesut_code_from_obj(const GMLObject& obj);
GMLObjectPtr resolve_object_ref(const RORIZUImporter& importer, std::string_view ref,
                                const ObjectRefMaps& maps);
void link_gesut_wlaz_parents(RORIZUImporter& importer);

} // namespace kal::sketchboard::drawing_loader::detail
