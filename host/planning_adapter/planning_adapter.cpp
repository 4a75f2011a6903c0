/*
 * Judges cadastral parcels against a list of drawing entities: land-use pieces, boundary-point
 * flags and recorded divisions. The two geometric questions share one path: the parcel's outline
 * is built, near_entities picks candidates by their boxes, and exact geometry then decides.
 * near_entities scans the list unless index_entities has left a live hold for it, in which case
 * boxes and shapes come from the shared index. Holds are kept per thread and found by the address
 * of the list, so a copy of the list or a call on another thread goes back to the scan.
 */
#include "host/planning_adapter/planning_adapter.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/plugin.hpp"
#include "common/geom/index.hpp"
#include "common/value/py.hpp"
#include "host/polygon_holes/polygon_holes.hpp"

namespace kal::host::planning_adapter {

namespace {

using kal::geom::Coord;
using kal::geom::Geometry;
using sheet_items::DxfEntity;

// The scan and the index both filter with this, which keeps their candidates the same.
bool is_main(const DxfEntity& entity) {
    return !entity.is_decoration && entity.entity_type != "TEXT" && entity.entity_type != "MTEXT";
}

// A missing attribute and attributes that are not a map both give an empty text, so callers cannot
// tell missing from blank.
std::string attr_text(const DxfEntity& entity, const char* key) {
    if (!entity.gml_attributes.is_map()) {
        return {};
    }
    const Value* value = entity.gml_attributes.find(key);
    return value == nullptr ? std::string() : kal::py::trimmed_text(*value);
}

/// The entity's outline, an invalid one (a bow-tie) made valid keeping every
/// part of its area, so that overlays with it do not fail.
std::optional<Geometry> polygon_of(const DxfEntity& entity) {
    std::optional<Geometry> outline = entity_polygon_with_holes(entity, &kal::geom::polygon);
    if (outline && !outline->is_valid()) {
        outline = outline->make_valid_structure();
    }
    return outline;
}

/// One contour or point of an entity list near a parcel.
struct Indexed {
    // Both pointers are borrowed: the entity from the list, the geometry from the caller's `owned`
    // or from the held index. Neither may be used after its owner is gone.
    const DxfEntity* entity = nullptr;
    const Geometry* geometry = nullptr;
};

/// The box of an entity's points, or none.
std::optional<kal::geom::Bounds> box_of(const DxfEntity& entity) {
    if (entity.points.empty()) {
        return std::nullopt;
    }
    // Comparisons with NaN are false, so a NaN in the first point stays in the box, while one in a
    // later point is passed over.
    kal::geom::Bounds box{entity.points.front().first, entity.points.front().second,
                          entity.points.front().first, entity.points.front().second};
    for (const auto& [x, y] : entity.points) {
        box.minx = std::min(box.minx, x);
        box.miny = std::min(box.miny, y);
        box.maxx = std::max(box.maxx, x);
        box.maxy = std::max(box.maxy, y);
    }
    return box;
}

// Boxes that only touch do meet: one ending at x = 5 meets one starting there. A NaN makes its
// comparisons false, so it cannot by itself keep two boxes apart.
bool boxes_meet(const kal::geom::Bounds& a, const kal::geom::Bounds& b) {
    return !(a.maxx < b.minx || b.maxx < a.minx || a.maxy < b.miny || b.maxy < a.miny);
}

bool has_nan(const kal::geom::Bounds& box) {
    return std::isnan(box.minx) || std::isnan(box.miny) || std::isnan(box.maxx) ||
           std::isnan(box.maxy);
}

/// The shape a near entity contributes: its outline (contours) or its first
/// vertex (points); none when the outline is unusable.
std::optional<Geometry> shape_of(const DxfEntity& entity, bool point) {
    // The entity must have points. Both callers ensure this by dropping entities for which box_of
    // gives none.
    if (point) {
        return kal::geom::point(entity.points.front().first, entity.points.front().second);
    }
    std::optional<Geometry> outline = polygon_of(entity);
    if (outline && outline->is_empty()) {
        outline.reset();
    }
    return outline;
}

/// The main entities of one code in list order, with their boxes in a tree
/// and their shapes read once, on first use.
struct CodeIndex {
    // Entities, boxes and shapes grow together, and one position addresses all three; the tree and
    // `unboxed` store that position.
    std::vector<const DxfEntity*> entities;
    std::vector<kal::geom::Bounds> boxes;
    // The outer optional is empty until the shape is first asked for; the inner one is empty when
    // the outline proved unusable, so a failed attempt is not repeated.
    std::vector<std::optional<std::optional<Geometry>>> shapes;
    /// Positions whose box holds a NaN: the scan's box test lets them through.
    std::vector<std::size_t> unboxed;
    kal::geom::STRtree tree;
};

/// The indexes of one held entity list.
struct ListIndex {
    CodeIndex uses;    // EGUG
    CodeIndex classes; // EGKK
    CodeIndex points;  // EGPG
};

void add_to(CodeIndex& index, const DxfEntity& entity) {
    const std::optional<kal::geom::Bounds> box = box_of(entity);
    if (!box) {
        return;
    }
    // Taken before the push, so it is the position of the new entry.
    const std::size_t at = index.entities.size();
    index.entities.push_back(&entity);
    index.boxes.push_back(*box);
    index.shapes.emplace_back();
    // A NaN cannot be ordered against other coordinates, so such a box stays out of the tree and
    // is added to the hits of each query instead.
    if (has_nan(*box)) {
        index.unboxed.push_back(at);
    } else {
        index.tree.insert(at, *box);
    }
}

/// The live holds of this thread: list address -> its indexes.
struct Hold {
    // Used for identity only: the list is recognised by its address, not by its contents.
    const EntityList* list = nullptr;
    // Weak, so that this entry does not keep the index alive; the Release objects own it.
    std::weak_ptr<ListIndex> index;
};
// Nested holds of one list add one entry each, and searches run from the newest back.
thread_local std::vector<Hold> t_holds;

/// One hold: keeps the indexes alive and forgets its entry when it goes.
class Release {
public:
    Release(std::shared_ptr<ListIndex> index, const EntityList* list)
        : m_index(std::move(index)), m_list(list) {}
    // A copy would erase a second entry when destroyed, so one hold must stay one object.
    Release(const Release&) = delete;
    Release& operator=(const Release&) = delete;
    // Drops the newest entry of its list, which need not be the one it added; nested holds share
    // an index, so their entries are interchangeable.
    ~Release() {
        for (auto it = t_holds.rbegin(); it != t_holds.rend(); ++it) {
            if (it->list == m_list) {
                // A reverse iterator's base lies one past its element: for the element at 2,
                // base() is at 3 and next(it).base() is at 2, which is what erase needs.
                t_holds.erase(std::next(it).base());
                break;
            }
        }
    }

private:
    std::shared_ptr<ListIndex> m_index;
    const EntityList* m_list;
};

std::shared_ptr<ListIndex> held_index(const EntityList& entities) {
    for (auto it = t_holds.rbegin(); it != t_holds.rend(); ++it) {
        if (it->list == &entities) {
            // Gives null once the index is gone, and the caller then works without it.
            return it->index.lock();
        }
    }
    return nullptr;
}

// Null for any other code: index_entities then skips the entity, and near_entities falls back to
// the scan.
CodeIndex* code_index(ListIndex& index, const char* code) {
    const std::string_view name(code);
    if (name == "EGUG") {
        return &index.uses;
    }
    if (name == "EGKK") {
        return &index.classes;
    }
    if (name == "EGPG") {
        return &index.points;
    }
    return nullptr;
}

/// The main entities of one code whose boxes meet `near`, with their
/// outlines (contours) or first vertices (points), in list order.  The boxes
/// are read from the points alone, so only the few entities near the parcel
/// get a geometry.  `owned` keeps the shapes built for this call alone.
std::vector<Indexed> near_entities(const EntityList& entities, const char* code,
                                   const kal::geom::Bounds& near,
                                   std::vector<std::unique_ptr<Geometry>>& owned) {
    std::vector<Indexed> found;
    const bool points = std::string_view(code) == "EGPG";
    // Shapes found this way belong to the index and not to `owned`, so the hold has to last until
    // the caller has finished with them.
    if (const std::shared_ptr<ListIndex> held = held_index(entities)) {
        if (CodeIndex* index = code_index(*held, code)) {
            std::vector<std::size_t> hits = index->tree.query(near);
            // Positions follow list order, so sorting puts the appended entries back in their
            // places among the tree's hits.
            if (!index->unboxed.empty()) {
                hits.insert(hits.end(), index->unboxed.begin(), index->unboxed.end());
                std::sort(hits.begin(), hits.end());
            }
            for (const std::size_t at : hits) {
                auto& shape = index->shapes[at];
                if (!shape) {
                    shape.emplace(shape_of(*index->entities[at], points));
                }
                if (*shape) {
                    // The address stays valid because the shapes vector no longer grows once
                    // index_entities has filled it.
                    found.push_back(Indexed{index->entities[at], &**shape});
                }
            }
            return found;
        }
    }
    for (const auto& pointer : entities) {
        const DxfEntity& entity = *pointer;
        if (entity.gml_code != code || !is_main(entity)) {
            continue;
        }
        const std::optional<kal::geom::Bounds> box = box_of(entity);
        if (!box || !boxes_meet(*box, near)) {
            continue;
        }
        if (std::optional<Geometry> shape = shape_of(entity, points)) {
            // Each shape has its own allocation, so pointers already in `found` survive when
            // `owned` grows.
            owned.push_back(std::make_unique<Geometry>(std::move(*shape)));
            found.push_back(Indexed{&entity, owned.back().get()});
        }
    }
    return found;
}

// Accepts the number 1 or the text "1" with blanks around it. A boolean true, the text "1.0" and a
// missing attribute do not count.
bool is_one(const DxfEntity& entity, const char* key) {
    if (!entity.gml_attributes.is_map()) {
        return false;
    }
    const Value* value = entity.gml_attributes.find(key);
    if (value == nullptr) {
        return false;
    }
    if (value->is_number()) {
        return !value->is_bool() && value->as_float() == 1.0;
    }
    return value->is_str() && kal::py::trimmed_text(*value) == "1";
}

// Converts square metres to hectares: 2500 becomes 0.25.
Value row(const std::string& ofu, const std::string& ozu, const std::string& ozk, double area_m2) {
    return Value::map({{"ofu", Value(ofu)},
                       {"ozu", Value(ozu)},
                       {"ozk", Value(ozk)},
                       {"powierzchnia_ha", Value(area_m2 / 10000.0)}});
}

} // namespace

// Counts distinct points, so a closing point that repeats the first does not help: A, B, A has two
// and gives none, while a closed square of five points has four and passes.
std::optional<Geometry> entity_polygon_with_holes(const DxfEntity& entity,
                                                  PolygonType polygon_type) {
    std::vector<Coord> shell;
    shell.reserve(entity.points.size());
    std::set<std::pair<double, double>> distinct;
    for (const auto& [x, y] : entity.points) {
        shell.push_back(Coord{x, y});
        distinct.emplace(x, y);
    }
    if (distinct.size() < 3) {
        return std::nullopt;
    }
    std::vector<std::vector<Coord>> holes;
    for (const auto& ring : polygon_holes::get_attr_interior_rings_xy(entity.gml_attributes)) {
        std::vector<Coord> hole;
        hole.reserve(ring.size());
        for (const auto& [x, y] : ring) {
            hole.push_back(Coord{x, y});
        }
        holes.push_back(std::move(hole));
    }
    return polygon_type(shell, holes);
}

Value pobierz_klasouzytki_dzialki(const EntityList& entities, const DxfEntity& parcel) {
    kal::console::progress("[PLANOWANIE] Klasouzytki dzialki " + parcel.gml_local_id +
                           " z konturow");
    const std::optional<Geometry> outline = polygon_of(parcel);
    if (!outline || outline->is_empty()) {
        return Value(false);
    }
    // Owns the shapes behind both `uses` and `classes`, so it must live as long as they do.
    std::vector<std::unique_ptr<Geometry>> owned;
    const std::vector<Indexed> uses = near_entities(entities, "EGUG", outline->bounds(), owned);
    const std::vector<Indexed> classes = near_entities(entities, "EGKK", outline->bounds(), owned);
    Value rows = Value::list();
    for (const Indexed& use : uses) {
        if (!use.geometry->intersects(*outline)) {
            continue;
        }
        Geometry piece = use.geometry->intersection(*outline);
        // Contours that share only an edge or a corner with the parcel intersect it without area.
        if (piece.area() <= 0.0) {
            continue;
        }
        const std::string ofu = attr_text(*use.entity, "ofu");
        // Starts as the whole piece and loses each soil class in turn. A piece of 1000 square
        // metres with separate classes of 600 and 300 gives rows of 0.06 and 0.03 ha, then 0.01 ha
        // with empty class fields. Each class is measured against the full piece, not against what
        // is left.
        Geometry rest = piece.clone();
        for (const Indexed& cls : classes) {
            if (!cls.geometry->intersects(piece)) {
                continue;
            }
            const Geometry part = cls.geometry->intersection(piece);
            if (part.area() <= 0.0) {
                continue;
            }
            rows.push_back(row(ofu, attr_text(*cls.entity, "ozu"), attr_text(*cls.entity, "ozk"),
                               part.area()));
            rest = rest.difference(*cls.geometry);
        }
        if (rest.area() > 0.0) {
            rows.push_back(row(ofu, "", "", rest.area()));
        }
    }
    if (rows.empty()) {
        return Value(false);
    }
    return rows;
}

Value sprawdz_isd_spd_dzialki(const EntityList& entities, const DxfEntity& parcel) {
    kal::console::progress("[PLANOWANIE] ISD/SPD punktow dzialki " + parcel.gml_local_id);
    std::int64_t count = 0;
    Value failing = Value::list();
    const std::optional<Geometry> outline = polygon_of(parcel);
    if (outline && !outline->is_empty()) {
        // Distance is measured to the rings, because a point inside the parcel has distance 0 to
        // the polygon itself and would wrongly count as a boundary point.
        const Geometry boundary = outline->boundary();
        kal::geom::Bounds box = outline->bounds();
        // Widened by the tolerance, so that a point just outside the parcel's box still reaches
        // the exact distance test.
        box.minx -= BOUNDARY_POINT_TOL_M;
        box.miny -= BOUNDARY_POINT_TOL_M;
        box.maxx += BOUNDARY_POINT_TOL_M;
        box.maxy += BOUNDARY_POINT_TOL_M;
        std::vector<std::unique_ptr<Geometry>> owned;
        for (const Indexed& point : near_entities(entities, "EGPG", box, owned)) {
            // A point exactly at the tolerance still counts.
            if (point.geometry->distance(boundary) > BOUNDARY_POINT_TOL_M) {
                continue;
            }
            ++count;
            if (!is_one(*point.entity, "isd") || !is_one(*point.entity, "spd")) {
                failing.push_back(Value(point.entity->gml_local_id));
            }
        }
    }
    // Without a usable outline or any boundary point the count is 0, so all_ok is false although
    // the failing list is empty.
    return Value::map({{"all_ok", Value(count > 0 && failing.empty())},
                       {"punkty", Value(count)},
                       {"niespelniajace", failing}});
}

// Walks the whole list even under a hold, since EGDE entities are not indexed.
Value wykryj_podzial(const EntityList& entities) {
    Value relations = Value::map();
    for (const auto& pointer : entities) {
        const DxfEntity& entity = *pointer;
        if (entity.gml_code != "EGDE" || !is_main(entity)) {
            continue;
        }
        const std::string parent = attr_text(entity, "dzialka_przed_podzialem_local_id");
        // The parent id is taken as written; it is not looked up among the entities.
        if (!parent.empty() && !entity.gml_local_id.empty()) {
            relations.set(entity.gml_local_id, Value(parent));
        }
    }
    kal::console::progress("[PLANOWANIE] Wykrywanie podzialu: " + std::to_string(relations.size()) +
                           " dzialek z podzialu");
    return Value::map({{"is_subdivision", Value(!relations.empty())}, {"relations", relations}});
}

std::shared_ptr<const void> index_entities(const EntityList& entities) {
    // A live index is reused, so nested holds of one list cost no second pass and share the shapes
    // already built.
    std::shared_ptr<ListIndex> index = held_index(entities);
    if (!index) {
        index = std::make_shared<ListIndex>();
        for (const auto& pointer : entities) {
            const DxfEntity& entity = *pointer;
            if (!is_main(entity)) {
                continue;
            }
            if (CodeIndex* code = code_index(*index, entity.gml_code.c_str())) {
                // Added in list order, which is what lets near_entities restore that order by
                // sorting positions.
                add_to(*code, entity);
            }
        }
    }
    // The entry is weak, so the local pointer keeps a new index alive until Release takes it over.
    t_holds.push_back(Hold{&entities, index});
    // The caller sees an opaque pointer, but dropping its last copy still runs the Release
    // destructor and removes an entry.
    return std::make_shared<const Release>(std::move(index), &entities);
}

void register_standin() {
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, std::make_shared<Api>());
}

} // namespace kal::host::planning_adapter
