// The parcels under a building found among the drawing entities.  A search
// of one list compares the box of each parcel's points with the building's
// before it builds the parcel's polygon; an index of one list (for the
// many buildings of an export plan) builds the polygons once and keeps
// their boxes in an STR tree.  Both meet the parcels in list order and
// give the identifiers, their order and the console lines of a plain scan.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/geom/geometry.hpp"
#include "common/geom/index.hpp"
#include "common/value/py.hpp"
#include "dossier_core/parcels/parcels.hpp"
#include "dossier_core/shared_with_ledger_schema_outline.hpp"

namespace kal::dossier_core::detail {

namespace {

using kal::host::sheet_items::DxfEntity;
using kal::host::sheet_items::EntityPtr;
using kal::host::sheet_items::PointList;

constexpr double kMinOverlapM2 = 1.0;

/// The entity's points as the polygon builder takes them.
Value points_value(const PointList& points) {
    ValueList items;
    items.reserve(points.size());
    for (const auto& [x, y] : points) {
        items.push_back(Value::list({Value(x), Value(y)}));
    }
    return Value::list(std::move(items));
}

/// The holes of a parcel: its attribute `interior_rings`, an empty list
/// when that is absent or empty.
Value interior_rings(const DxfEntity& entity) {
    const Value& attrs = entity.gml_attributes;
    const Value rings = attrs.is_map() ? attrs.get_or("interior_rings") : Value();
    return kal::py::truthy(rings) ? rings : Value::list();
}

/// The parcel's identifier: `identyfikator_dzialki`, else `numer_dzialki`,
/// else the local id; "" when none is set.
std::string parcel_identifier(const DxfEntity& entity) {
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

bool is_parcel(const EntityPtr& entity) {
    return entity && entity->gml_code == "EGDE" && !entity->is_decoration &&
           entity->points.size() >= 3;
}

/// The box of a parcel's points and holes, or nothing when a coordinate is
/// not a finite number or a hole is not a list of numeric positions: such
/// a parcel is met by every search, as a scan meets it.
class BoxReader {
public:
    std::optional<geom::Bounds> box_of(const DxfEntity& entity) {
        m_box = geom::Bounds{
            std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
            -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
        for (const auto& [x, y] : entity.points) {
            if (!add(x, y)) {
                return std::nullopt;
            }
        }
        const Value rings = interior_rings(entity);
        if (!rings.is_sequence()) {
            return std::nullopt;
        }
        for (const Value& ring : rings.elements()) {
            if (!ring.is_sequence()) {
                return std::nullopt;
            }
            for (const Value& position : ring.elements()) {
                if (!add_position(position)) {
                    return std::nullopt;
                }
            }
        }
        return m_box;
    }

private:
    static bool plain_number(const Value& value) { return value.is_int() || value.is_float(); }

    bool add(double x, double y) {
        if (!std::isfinite(x) || !std::isfinite(y)) {
            return false;
        }
        m_box.minx = std::min(m_box.minx, x);
        m_box.miny = std::min(m_box.miny, y);
        m_box.maxx = std::max(m_box.maxx, x);
        m_box.maxy = std::max(m_box.maxy, y);
        return true;
    }

    bool add_position(const Value& position) {
        const Value* x = nullptr;
        const Value* y = nullptr;
        if (position.is_map()) {
            x = position.find("x");
            y = position.find("y");
        } else if (position.is_sequence() && position.size() >= 2) {
            x = &position.at(0);
            y = &position.at(1);
        }
        if (x == nullptr || y == nullptr || !plain_number(*x) || !plain_number(*y)) {
            return false;
        }
        return add(x->as_float(), y->as_float());
    }

    geom::Bounds m_box;
};

bool boxes_meet(const geom::Bounds& a, const geom::Bounds& b) {
    return a.minx <= b.maxx && b.minx <= a.maxx && a.miny <= b.maxy && b.miny <= a.maxy;
}

/// A parcel's polygon, or why it could not be formed.
struct Shape {
    std::optional<geom::Geometry> polygon;
    std::optional<std::string> error;
};

Shape shape_of(const DxfEntity& entity) {
    Shape shape;
    try {
        shape.polygon = polygon_from_points(points_value(entity.points), interior_rings(entity));
    } catch (const kal::Error& error) {
        shape.error = error.what();
    } catch (const std::exception& error) {
        shape.error = error.what();
    }
    return shape;
}

/// The building's polygon; nothing (with the console line of a failure)
/// when none can be formed.
std::optional<geom::Geometry> building_polygon(const Value& building_points) {
    if (!building_points.is_sequence() || building_points.size() < 3) {
        return std::nullopt;
    }
    std::optional<geom::Geometry> building;
    try {
        building = polygon_from_points(building_points);
    } catch (const kal::Error& error) {
        kal::console::warning(std::string("[WZDE BUD] Blad tworzenia poligonu budynku: ") +
                              error.what());
        return std::nullopt;
    } catch (const std::exception& error) {
        kal::console::warning(std::string("[WZDE BUD] Blad tworzenia poligonu budynku: ") +
                              error.what());
        return std::nullopt;
    }
    if (!building || building->is_empty()) {
        return std::nullopt;
    }
    return building;
}

/// The hits of the parcels met, in the order they are met.
class Hits {
public:
    explicit Hits(const geom::Geometry& building) : m_building(building) {}

    void meet(const DxfEntity& entity, const Shape& shape) {
        try {
            if (shape.error) {
                throw kal::GeometryError(*shape.error);
            }
            if (!shape.polygon || !m_building.intersects(*shape.polygon)) {
                return;
            }
            const double area = m_building.intersection(*shape.polygon).area();
            if (!(area > kMinOverlapM2)) {
                return;
            }
            std::string identifier = parcel_identifier(entity);
            if (identifier.empty()) {
                return;
            }
            kal::console::progress("[WZDE BUD] Encja EGDE: " + identifier + " (przeciecie " +
                                   two_decimals(area) + " m2)");
            m_hits.emplace_back(area, std::move(identifier));
        } catch (const kal::Error& error) {
            kal::console::warning(std::string("[WZDE BUD] Blad geometrii encji EGDE: ") +
                                  error.what());
        } catch (const std::exception& error) {
            kal::console::warning(std::string("[WZDE BUD] Blad geometrii encji EGDE: ") +
                                  error.what());
        }
    }

    /// Largest overlap first, equal overlaps in the order met, each once.
    std::vector<std::string> identifiers() {
        std::stable_sort(m_hits.begin(), m_hits.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        std::vector<std::string> identifiers;
        for (auto& hit : m_hits) {
            if (std::find(identifiers.begin(), identifiers.end(), hit.second) ==
                identifiers.end()) {
                identifiers.push_back(std::move(hit.second));
            }
        }
        return identifiers;
    }

private:
    const geom::Geometry& m_building;
    std::vector<std::pair<double, std::string>> m_hits;
};

} // namespace

struct EgdeParcelIndex::Impl {
    struct Parcel {
        const DxfEntity* entity = nullptr;
        Shape shape;
    };
    /// The parcels in list order.
    std::vector<Parcel> parcels;
    /// The positions in `parcels` of those every search meets.
    std::vector<std::size_t> always;
    kal::geom::STRtree tree;
};

EgdeParcelIndex::EgdeParcelIndex(const std::vector<EntityPtr>& entities)
    : m_impl(std::make_unique<Impl>()) {
    BoxReader boxes;
    for (const EntityPtr& entity : entities) {
        if (!is_parcel(entity)) {
            continue;
        }
        const std::size_t position = m_impl->parcels.size();
        if (const std::optional<geom::Bounds> box = boxes.box_of(*entity)) {
            m_impl->tree.insert(position, *box);
        } else {
            m_impl->always.push_back(position);
        }
        m_impl->parcels.push_back({entity.get(), shape_of(*entity)});
    }
    m_impl->tree.build();
}

EgdeParcelIndex::~EgdeParcelIndex() = default;
EgdeParcelIndex::EgdeParcelIndex(EgdeParcelIndex&&) noexcept = default;
EgdeParcelIndex& EgdeParcelIndex::operator=(EgdeParcelIndex&&) noexcept = default;

std::vector<std::string> EgdeParcelIndex::znajdz(const Value& building_points) {
    const std::optional<geom::Geometry> building = building_polygon(building_points);
    if (!building) {
        return {};
    }
    std::vector<std::size_t> met = m_impl->tree.query(building->bounds());
    met.insert(met.end(), m_impl->always.begin(), m_impl->always.end());
    std::sort(met.begin(), met.end());
    Hits hits(*building);
    for (const std::size_t position : met) {
        const Impl::Parcel& parcel = m_impl->parcels[position];
        hits.meet(*parcel.entity, parcel.shape);
    }
    return hits.identifiers();
}

std::vector<std::string> EgdeParcelIndex::znajdz(const PointList& building_points) {
    if (building_points.size() < 3) {
        return {};
    }
    return znajdz(points_value(building_points));
}

namespace {

/// Whether a parcel entity is drawn in the state searched: one drawn as
/// deleted is not in the state after the work, one drawn as new not in the
/// state before it.
bool in_state(const DxfEntity& entity, ParcelState state) {
    switch (state) {
    case ParcelState::before:
        return entity.gml_status != "new";
    case ParcelState::after:
        return entity.gml_status != "deleted";
    case ParcelState::any:
        break;
    }
    return true;
}

} // namespace

std::vector<std::string> znajdz_dzialki_budynku_z_encji(const Value& building_points,
                                                        const std::vector<EntityPtr>& entities,
                                                        ParcelState state) {
    const std::optional<geom::Geometry> building = building_polygon(building_points);
    if (!building) {
        return {};
    }
    const geom::Bounds building_box = building->bounds();
    BoxReader boxes;
    Hits hits(*building);
    for (const EntityPtr& entity : entities) {
        if (!is_parcel(entity) || !in_state(*entity, state)) {
            continue;
        }
        const std::optional<geom::Bounds> box = boxes.box_of(*entity);
        if (box && !boxes_meet(*box, building_box)) {
            continue;
        }
        hits.meet(*entity, shape_of(*entity));
    }
    return hits.identifiers();
}

std::vector<std::string> znajdz_dzialki_budynku_z_encji(const PointList& building_points,
                                                        const std::vector<EntityPtr>& entities,
                                                        ParcelState state) {
    if (building_points.size() < 3) {
        return {};
    }
    return znajdz_dzialki_budynku_z_encji(points_value(building_points), entities, state);
}

} // namespace kal::dossier_core::detail
