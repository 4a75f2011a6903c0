// The parcels under a building found among the drawing entities: the EGDE
// polygons of one entity list in an STR tree, so many buildings search one
// list at the cost of their neighbourhood only.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/geom/geometry.hpp"
#include "common/geom/index.hpp"
#include "common/value/py.hpp"
#include "dossier_core/internal_api.hpp"
#include "host/polygon_holes/polygon_holes.hpp"

namespace kal::dossier_core::detail {

namespace {

using kal::host::sheet_items::DxfEntity;
using kal::host::sheet_items::EntityPtr;
using kal::host::sheet_items::PointList;

// Strict lower bound: an overlap of exactly 1.00 m2 does not count, so parcels that merely touch
// the building along a border stay out.
constexpr double kMinOverlapM2 = 1.0;

std::vector<kal::geom::Coord> coords_of(const PointList& points) {
    std::vector<kal::geom::Coord> coords;
    coords.reserve(points.size());
    for (const auto& [x, y] : points) {
        coords.push_back(kal::geom::Coord{x, y});
    }
    return coords;
}

// The entity's interior rings become holes, so ground cut out of a parcel adds nothing to its
// overlap with a building. Errors from forming the polygon pass to the caller, which is the index
// constructor.
kal::geom::Geometry parcel_polygon(const DxfEntity& entity) {
    std::vector<std::vector<kal::geom::Coord>> holes;
    for (const auto& ring : kal::host::polygon_holes::get_attr_interior_rings_xy(entity.gml_attributes)) {
        holes.push_back(coords_of(ring));
    }
    return kal::geom::polygon(coords_of(entity.points), holes);
}

/// The parcel's identifier: `identyfikator_dzialki`, else `numer_dzialki`,
/// else the local id; "" when none is set.
std::string parcel_identifier(const DxfEntity& entity) {
    // The order of the keys is the order of preference. An empty or null value falls through to
    // the next key, and attributes that are no map lead straight to the local id.
    for (const char* key : {"identyfikator_dzialki", "numer_dzialki"}) {
        const Value value =
            entity.gml_attributes.is_map() ? entity.gml_attributes.get_or(key) : Value();
        if (kal::py::truthy(value)) {
            return kal::py::py_str(value);
        }
    }
    return entity.gml_local_id;
}

std::string two_decimals(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

struct Parcel {
    // Borrowed from the caller's list, so the entities must outlive the index: znajdz reads the
    // identifier through this pointer.
    const DxfEntity* entity = nullptr;
    std::optional<kal::geom::Geometry> polygon;
    /// Why the polygon could not be formed.
    std::string error;
};

} // namespace

// The position of a parcel in `parcels` is also its key in the tree, and each position is either
// in the tree or in `failed`, never in both. Nothing is added after the constructor, so the
// positions stay valid.
struct EgdeParcelIndex::Impl {
    /// The EGDE entities in list order.
    std::vector<Parcel> parcels;
    /// The positions in `parcels` of those without a polygon: their error is
    /// reported at their place in every search.
    std::vector<std::size_t> failed;
    kal::geom::STRtree tree;
};

EgdeParcelIndex::EgdeParcelIndex(const std::vector<EntityPtr>& entities)
    : m_impl(std::make_unique<Impl>()) {
    for (const EntityPtr& entity : entities) {
        if (!entity || entity->gml_code != "EGDE" || entity->is_decoration ||
            entity->points.size() < 3) {
            continue;
        }
        Parcel parcel;
        parcel.entity = entity.get();
        // One parcel with bad geometry must not stop the index: its message is kept and the loop
        // goes on.
        try {
            parcel.polygon = parcel_polygon(*entity);
        } catch (const kal::Error& error) {
            parcel.error = error.what();
        } catch (const std::exception& error) {
            parcel.error = error.what();
        }
        // Taken before the push below, so it equals the index the parcel is about to get. The
        // insert reads the polygon before the parcel is moved away.
        const std::size_t position = m_impl->parcels.size();
        if (parcel.polygon) {
            m_impl->tree.insert(position, *parcel.polygon);
        } else {
            m_impl->failed.push_back(position);
        }
        m_impl->parcels.push_back(std::move(parcel));
    }
    m_impl->tree.build();
}

EgdeParcelIndex::~EgdeParcelIndex() = default;
// A moved-from index has no Impl left, so it may be destroyed or assigned to but not searched.
EgdeParcelIndex::EgdeParcelIndex(EgdeParcelIndex&&) noexcept = default;
EgdeParcelIndex& EgdeParcelIndex::operator=(EgdeParcelIndex&&) noexcept = default;

std::vector<std::string> EgdeParcelIndex::znajdz(const PointList& building_points) {
    if (building_points.size() < 3) {
        return {};
    }
    std::optional<kal::geom::Geometry> building;
    try {
        building = kal::geom::polygon(coords_of(building_points));
    } catch (const kal::Error& error) {
        kal::console::line(std::string("[WZDE BUD] Blad tworzenia poligonu budynku: ") + error.what());
        return {};
    } catch (const std::exception& error) {
        kal::console::line(std::string("[WZDE BUD] Blad tworzenia poligonu budynku: ") + error.what());
        return {};
    }
    if (!building || building->is_empty()) {
        return {};
    }
    // The parcels whose box meets the building's, with those that could not
    // be formed, in list order: the lines come as a scan of the list prints them.
    std::vector<std::size_t> candidates = m_impl->tree.query(*building);
    // The two sets share no position, so sorting merges them without duplicates: tree hits 4 and 1
    // with failed 2 give 1, 2, 4.
    candidates.insert(candidates.end(), m_impl->failed.begin(), m_impl->failed.end());
    std::sort(candidates.begin(), candidates.end());
    std::vector<std::pair<double, std::string>> hits;
    for (const std::size_t position : candidates) {
        const Parcel& parcel = m_impl->parcels[position];
        // Reported whether or not the parcel lies near this building, since without a polygon its
        // place is unknown.
        if (!parcel.polygon) {
            kal::console::line("[WZDE BUD] Blad geometrii encji EGDE: " + parcel.error);
            continue;
        }
        try {
            if (!parcel.polygon->intersects(*building)) {
                continue;
            }
            const double area = parcel.polygon->intersection(*building).area();
            // The negated form also drops an area that is NaN, for which `>` is false.
            if (!(area > kMinOverlapM2)) {
                continue;
            }
            std::string identifier = parcel_identifier(*parcel.entity);
            if (identifier.empty()) {
                continue;
            }
            kal::console::line("[WZDE BUD] Encja EGDE: " + identifier + " (przeciecie " +
                               two_decimals(area) + " m2)");
            hits.emplace_back(area, std::move(identifier));
        } catch (const kal::Error& error) {
            kal::console::line(std::string("[WZDE BUD] Blad geometrii encji EGDE: ") + error.what());
        } catch (const std::exception& error) {
            kal::console::line(std::string("[WZDE BUD] Blad geometrii encji EGDE: ") + error.what());
        }
    }
    // Largest overlap first; equal overlaps keep the list order.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> identifiers;
    for (auto& [area, identifier] : hits) {
        (void)area;
        // Sorted input means the first occurrence holds the largest overlap. Areas of one
        // identifier are not summed: A 5.0, B 3.0, A 2.0 gives A, B.
        if (std::find(identifiers.begin(), identifiers.end(), identifier) == identifiers.end()) {
            identifiers.push_back(std::move(identifier));
        }
    }
    return identifiers;
}

std::vector<std::string> znajdz_dzialki_budynku_z_encji(const PointList& building_points,
                                                        const std::vector<EntityPtr>& entities) {
    if (building_points.size() < 3) {
        return {};
    }
    // The index lives for this one search; for many buildings over the same list, build one
    // EgdeParcelIndex and call its znajdz repeatedly.
    EgdeParcelIndex index(entities);
    return index.znajdz(building_points);
}

} // namespace kal::dossier_core::detail
