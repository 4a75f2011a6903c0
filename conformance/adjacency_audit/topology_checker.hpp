#pragma once

// The topology checker: a fixed table of thirteen checks run over the tree
// of one register file, optionally against the tree of the base file the
// project started from.  The checker reads its trees only; its two caches
// (the feature geometries and the base file's segments) are filled on first
// use and kept for its life.  One caller, one thread.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/geom/geometry.hpp"
#include "common/xml/element.hpp"
#include "conformance/adjacency_audit/adjacency_audit.hpp"

namespace kal::conformance::adjacency_audit {

/// Progress of a run: (current, total, message).
using TopologyProgress = std::function<void(int, int, const std::string&)>;

/// Manhole links recorded in the project, in the caller's order: manhole
/// lokalnyId to the lokalnyId of its chamber or well (absent value allowed).
using ProjectWlazLinks = std::vector<std::pair<std::string, std::optional<std::string>>>;

/// The check ids of a selection; any of them may name no check.
using CheckIds = std::vector<std::string>;

/// One feature of the object cache.
struct CachedObject {
    std::string gml_id;                                  ///< "unknown" without a gml:id
    std::shared_ptr<const kal::geom::Geometry> geometry; ///< null without a usable geometry
    kal::xml::Element element;
};

/// The same feature as the iteration hands it out (element before geometry).
struct CachedObjectView {
    std::string gml_id;
    kal::xml::Element element;
    std::shared_ptr<const kal::geom::Geometry> geometry;
};

/// Class local name to its features, classes in order of first appearance.
using ObjectGroups = std::vector<std::pair<std::string, std::vector<CachedObject>>>;

/// What the base file holds of one slope: its presentation's tick keys and
/// its outline (null unless a polygon).
struct BaseSlope {
    std::set<SegmentKey> ticks;
    std::shared_ptr<const kal::geom::Geometry> outline;
};

class TopologyChecker;

/// One row of the check table.
struct CheckRow {
    const char* method;
    const char* check_id;
    const char* label;
    TopoCheckResult (TopologyChecker::*run)();
};

class TopologyChecker {
public:
    /// The thirteen checks, in the order run_all runs them.
    static const std::vector<CheckRow>& CHECKS();

    explicit TopologyChecker(
        kal::xml::Element root, TopologyProgress progress_cb = {},
        std::optional<kal::xml::Element> base_root = std::nullopt,
        const std::optional<ProjectWlazLinks>& project_wlaz_links = std::nullopt);

    /// Runs the selected checks (all when none) in table order and returns
    /// one result per check.  A failing check becomes one "Blad kontroli: "
    /// finding under its method name; a failing progress callback ends the
    /// run with its error.  Without the geometry library the run returns
    /// only the "topo_no_shapely" result.
    std::vector<TopoCheckResult>
    run_all(const std::optional<CheckIds>& enabled_check_ids = std::nullopt);

    // --- the checks --------------------------------------------------------

    TopoCheckResult check_duplicate_vertices();
    TopoCheckResult check_self_intersections();
    TopoCheckResult check_unclosed_polygons();
    TopoCheckResult check_min_vertex_distance();
    TopoCheckResult check_surface_overlap();
    TopoCheckResult check_label_inside_object();
    TopoCheckResult check_gesut_srednica_wymiar();
    TopoCheckResult check_gesut_wlaz_komora();
    TopoCheckResult check_gesut_rodzaj_sieci();
    TopoCheckResult check_egib_turboewid_relations();
    TopoCheckResult check_egib_parcel_point_geometry();
    TopoCheckResult check_egib_klasouzytki_sum();
    TopoCheckResult check_skarpa_presentation_ticks();

    // --- state the checks share --------------------------------------------

    const kal::xml::Element& root() const noexcept { return m_root; }
    const NamespaceMap& ns() const noexcept { return m_ns; }
    const std::optional<kal::xml::Element>& base_root() const noexcept { return m_base_root; }
    /// The project links, trimmed, without empty keys or values.
    const std::map<std::string, std::string>& project_wlaz_links() const noexcept {
        return m_project_wlaz_links;
    }

    /// (progress) calls the callback when there is one.
    void progress(int current, int total, const std::string& msg) const;

    /// (build_shapely_objects) fills the object cache when it is empty.
    void build_shapely_objects();
    /// (objects_cache) as built so far.
    const ObjectGroups& objects_cache() const noexcept { return m_objects_cache; }
    /// (iter_all_objects_with_geom) every cached feature, classes in map
    /// order, features in document order; the cache is built first.
    std::vector<CachedObjectView> iter_all_objects_with_geom();
    /// (build_surface_groups) the cached features whose geometry is a
    /// polygon or multi-polygon, by class; classes without one left out.
    ObjectGroups build_surface_groups();
    /// The features of one class in the cache (empty when it has none).
    const std::vector<CachedObject>& cached_class(std::string_view klasa) const;

    /// (base_segments) the segment keys of every posList of the base file,
    /// scanned once; empty without a base file.
    const std::set<SegmentKey>& base_segments();
    /// (inherited_segment) whether the base file holds that segment.
    bool inherited_segment(const Point& first, const Point& second);
    /// (base_skarpa_presentations) the slopes of the base file by lokalnyId
    /// of the presented object; made anew at every call.
    std::map<std::string, BaseSlope> base_skarpa_presentations() const;

    /// Whether the base file has been scanned for segments.
    bool base_segments_scanned() const noexcept { return m_base_segments_cache.has_value(); }

private:
    kal::xml::Element m_root;
    NamespaceMap m_ns;
    std::optional<kal::xml::Element> m_base_root;
    TopologyProgress m_progress_cb;
    std::map<std::string, std::string> m_project_wlaz_links;
    ObjectGroups m_objects_cache;
    std::optional<std::set<SegmentKey>> m_base_segments_cache;
};

/// The message of the missing-library result.
inline constexpr const char* NO_SHAPELY_MESSAGE =
    "Brak Shapely \xE2\x80\x94 kontrole topologiczne niedostepne. Zainstaluj: apt-get install "
    "libgeos-dev";

} // namespace kal::conformance::adjacency_audit
