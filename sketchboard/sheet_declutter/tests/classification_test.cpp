// Which objects get a new label, their records, and the dropping of repeats.

#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/log.hpp"
#include "common/core/plugin.hpp"
#include "common/geom/geometry.hpp"
#include "common/value/py.hpp"
#include "host/map_ratio/map_ratio.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "sketchboard/sheet_declutter/detail/internal.hpp"
#include "sketchboard/sheet_declutter/tests/fixture.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/detail/bound_by_name.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

namespace kal::sketchboard::sheet_declutter {
namespace {

namespace wc = kal::sketchboard::window_cutter;
namespace mr = kal::host::map_ratio;
using detail::ObjectInfo;
using kal::Value;
using kal::geom::Geometry;
using kal::host::sheet_items::make_entity;

using Points = kal::host::sheet_items::PointList;

// The closing edge comes from the is_closed flag, so callers list the corners without repeating
// the first one.
EntityPtr polyline(const std::string& code, const std::string& lid, const Points& points,
                   bool closed) {
    EntityPtr e = make_entity();
    e->entity_type = "LWPOLYLINE";
    e->gml_code = code;
    e->gml_local_id = lid;
    e->points = points;
    e->is_closed = closed;
    return e;
}

// Spans (x0, y0) to (x0 + side, y0 + side). Being closed with four points, it converts to a
// polygon: side 10 gives an area of 100.
EntityPtr square(const std::string& code, const std::string& lid, double x0, double y0,
                 double side) {
    return polyline(code, lid, {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}},
                    true);
}

EntityPtr point_entity(const std::string& code, const std::string& lid, double x, double y) {
    EntityPtr e = make_entity();
    e->entity_type = "POINT";
    e->gml_code = code;
    e->gml_local_id = lid;
    e->points = {{x, y}};
    return e;
}

// An old label as it comes out of the clipping. It matters here through its code and its first
// point; it gets no identifier, so it cannot be a candidate object itself unless a test sets one.
EntityPtr label(const std::string& code, double x, double y) {
    EntityPtr e = make_entity();
    e->entity_type = "TEXT";
    e->gml_code = code;
    e->text_content = "x";
    e->points = {{x, y}};
    return e;
}

Value ring(const Points& points) {
    Value list = Value::list();
    for (const auto& [x, y] : points) {
        list.push_back(Value::list({x, y}));
    }
    return list;
}

/// A HATCH of two disjoint squares: a multi-part polygon.
EntityPtr two_square_hatch(const std::string& code, const std::string& lid) {
    EntityPtr e = make_entity();
    e->entity_type = "HATCH";
    e->gml_code = code;
    e->gml_local_id = lid;
    // One map per loop. The squares span x 0..10 and 20..30, so they share no edge and the
    // conversion cannot join them into a single polygon.
    e->hatch_loops =
        Value::list({Value::map({{"points", ring({{0, 0}, {10, 0}, {10, 10}, {0, 10}})}}),
                     Value::map({{"points", ring({{20, 0}, {30, 0}, {30, 10}, {20, 10}})}})});
    return e;
}

// The helpers below swap one function of window_cutter for a test version. They copy the
// registered ModuleApi, change the copy, register it and unload this module. Without that last
// step, names bound by an earlier load would stay in use.
class Classification : public testing::ModuleTest {
protected:
    /// Replaces window_cutter's label texts by the attribute "t" (none when absent).
    static void label_text_from_attribute_t() {
        // Loading first makes sure there is a registered ModuleApi to copy; require would
        // otherwise have nothing to hand out.
        wc::ensure_loaded();
        auto& registry = kal::plugin::Registry::instance();
        // A copy is changed instead of the registered object, so whoever still holds the old
        // pointer sees no change.
        auto api =
            std::make_shared<wc::ModuleApi>(*registry.require<wc::ModuleApi>(wc::MODULE_NAME));
        api->reconstruct_label_text = [](const std::string&,
                                         const Value& attrs) -> std::optional<std::string> {
            // Attributes that are not a map, or a map without "t", yield no text, which is
            // different from an empty text; both cases are tested further down.
            const Value* t = attrs.is_map() ? attrs.find("t") : nullptr;
            if (t == nullptr) {
                return std::nullopt;
            }
            return t->as_str();
        };
        registry.provide<wc::ModuleApi>(wc::MODULE_NAME, api);
        unload_for_tests();
    }

    // Replaces the whole attribute map, so attributes that must survive have to be set together
    // with "t" and not before this call.
    static EntityPtr with_text(EntityPtr e, const std::string& text) {
        e->gml_attributes = Value::map({{"t", text}});
        return e;
    }

    /// Replaces window_cutter's entity conversion for the listed entities by
    /// the geometries given (copies of them); every other entity converts as usual.
    static void geometries_given(std::vector<std::pair<EntityPtr, const Geometry*>> given) {
        wc::ensure_loaded();
        auto& registry = kal::plugin::Registry::instance();
        // The copy is taken from the registry, so a replacement made earlier by
        // label_text_from_attribute_t() is carried along and the two helpers can be combined in
        // that order.
        auto api =
            std::make_shared<wc::ModuleApi>(*registry.require<wc::ModuleApi>(wc::MODULE_NAME));
        // The table is held by a shared pointer because std::function needs a copyable callable.
        // It owns clones, so it does not depend on the geometries of the calling test.
        auto table = std::make_shared<std::vector<std::pair<EntityPtr, Geometry>>>();
        for (const auto& [entity, geometry] : given) {
            table->emplace_back(entity, geometry->clone());
        }
        // The usual conversion is saved before the member is overwritten; a lambda that read the
        // member afterwards would call itself.
        const auto inner = api->entity_to_shapely;
        api->entity_to_shapely = [table, inner](const detail::Entity& entity) {
            for (const auto& [e, geometry] : *table) {
                // Entities are matched by address, not by content, so two equal squares can be
                // given different geometries. The EntityPtr in the table keeps the entity alive,
                // so its address cannot be reused meanwhile.
                if (e.get() == &entity) {
                    // A clone is returned because the same entity may be converted several times,
                    // once for marking and again for merging.
                    return std::optional<Geometry>(geometry.clone());
                }
            }
            return inner(entity);
        };
        registry.provide<wc::ModuleApi>(wc::MODULE_NAME, api);
        unload_for_tests();
    }
};

// Keeps the order of the records, so comparing the result checks the order as well as the
// selection.
std::vector<std::string> lids_of(const std::vector<ObjectInfo>& objects) {
    std::vector<std::string> lids;
    for (const ObjectInfo& o : objects) {
        lids.push_back(o.gml_local_id);
    }
    return lids;
}

// --- the labelled-object set ----------------------------------------------------------

TEST_F(Classification, an_old_label_marks_an_object_only_strictly_within_the_reach_of_its_kind) {
    // The reach is 2 for a polygon, 10 for a line, 5 for a point and 10 for a multi-part geometry,
    // and a label exactly at the reach does not count.
    struct Case {
        const char* note;
        EntityPtr object;
        double x;
        double y;
        bool marked;
    };
    // The square ends at x = 10, so a label at x = 11.9 is 1.9 away and marks it, while x = 12.0
    // is exactly 2.0 away and does not. For the two-square hatch, y = 12.5 is 2.5 above the first
    // square: too far for a polygon, near enough for a multi-part shape.
    const std::vector<Case> cases = {
        {"polygon, inside", square("EGDE", "o", 0, 0, 10), 5, 5, true},
        {"polygon, 1.9 outside", square("EGDE", "o", 0, 0, 10), 11.9, 5, true},
        {"polygon, 1.99 outside", square("EGDE", "o", 0, 0, 10), 11.99, 5, true},
        {"polygon, 2.0 outside", square("EGDE", "o", 0, 0, 10), 12.0, 5, false},
        {"polygon, 2.01 outside", square("EGDE", "o", 0, 0, 10), 12.01, 5, false},
        {"line, 9.99", polyline("EGDE", "o", {{0, 0}, {100, 0}}, false), 50, 9.99, true},
        {"line, 10.0", polyline("EGDE", "o", {{0, 0}, {100, 0}}, false), 50, 10.0, false},
        {"line, 10.01", polyline("EGDE", "o", {{0, 0}, {100, 0}}, false), 50, 10.01, false},
        {"point, 4.99", point_entity("EGDE", "o", 0, 0), 4.99, 0, true},
        {"point, 5.0", point_entity("EGDE", "o", 0, 0), 5.0, 0, false},
        {"point, 5.01", point_entity("EGDE", "o", 0, 0), 5.01, 0, false},
        {"multi-part, 2.5 (beyond a polygon's reach)", two_square_hatch("EGDE", "o"), 5, 12.5,
         true},
        {"multi-part, 9.99", two_square_hatch("EGDE", "o"), 5, 19.99, true},
        {"multi-part, 10.0", two_square_hatch("EGDE", "o"), 5, 20.0, false},
        {"multi-part, 10.01", two_square_hatch("EGDE", "o"), 5, 20.01, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        const auto lids = detail::build_labeled_lids({label("EGDE", c.x, c.y)}, {c.object});
        EXPECT_EQ(lids.contains("o"), c.marked);
        // The size check also rules out that some other identifier, such as an empty one, got into
        // the set.
        EXPECT_EQ(lids.size(), c.marked ? 1u : 0u);
    }
}

TEST_F(Classification, a_label_never_marks_an_object_of_another_code) {
    const auto polygon = square("EGDE", "o", 0, 0, 10);
    // The label lies inside the square, so distance cannot be the reason; only the code differs.
    EXPECT_TRUE(detail::build_labeled_lids({label("EGUG", 5, 5)}, {polygon}).empty());
    // Labels without a code or without a point mark nothing.
    EntityPtr no_points = label("EGDE", 5, 5);
    no_points->points.clear();
    EXPECT_TRUE(detail::build_labeled_lids({label("", 5, 5), no_points}, {polygon}).empty());
    EXPECT_TRUE(detail::build_labeled_lids({}, {polygon}).empty());
}

TEST_F(Classification, decorations_and_entities_without_code_or_identifier_are_no_candidates) {
    // The four squares coincide and the label lies inside them all. Since one label marks one
    // object, the three unsuitable squares come first: if one of them counted as a candidate, it
    // would take the label away from "o".
    EntityPtr decoration = square("EGDE", "d", 0, 0, 10);
    decoration->is_decoration = true;
    const std::vector<EntityPtr> entities = {decoration, square("EGDE", "", 0, 0, 10),
                                             square("", "n", 0, 0, 10),
                                             square("EGDE", "o", 0, 0, 10)};
    EXPECT_EQ(detail::build_labeled_lids({label("EGDE", 5, 5)}, entities),
              (std::unordered_set<std::string>{"o"}));
}

// An object that is not on the map (hidden, deleted, historical or ended)
// is never marked, and its label marks nothing: the pass gives it no new
// label, while the next object of the code within reach is marked.
TEST_F(Classification, objects_and_labels_not_on_the_map_take_no_part) {
    // Each hide function is applied to an object and to a label alike, because both are left out
    // by the same states.
    struct Case {
        const char* note;
        std::function<void(detail::Entity&)> hide;
    };
    const std::vector<Case> cases = {
        {"hidden", [](detail::Entity& e) { e.visible = false; }},
        {"deleted", [](detail::Entity& e) { e.gml_status = " Deleted "; }},
        {"historical", [](detail::Entity& e) { e.gml_status = "historical"; }},
        {"ended", [](detail::Entity& e) { e.gml_koniec_obiekt = "2024-11-22T09:25:54"; }},
        {"ended by attribute",
         [](detail::Entity& e) {
             // Here the end comes from an attribute of the entity instead of its own
             // gml_koniec_obiekt field, and a bare year is enough.
             e.gml_attributes = Value::map({{"KoniecObiekt", "2024"}});
         }},
    };
    label_text_from_attribute_t();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        // The squares cover 0..10 and 1..11, so the label at (5, 5) lies in both. It would go to
        // "gone", the first in entity order, if that object were still on the map.
        const auto gone = with_text(square("EGBU", "gone", 0, 0, 10), "g1");
        const auto next = with_text(square("EGBU", "next", 1, 1, 10), "g2");
        const auto gone_label = label("EGBU", 5, 5);
        c.hide(*gone);
        c.hide(*gone_label);
        EXPECT_EQ(detail::build_labeled_lids({label("EGBU", 5, 5)}, {gone, next}),
                  (std::unordered_set<std::string>{"next"}));
        // The hidden label marks not even "next", which is on the map and surrounds the label.
        EXPECT_TRUE(detail::build_labeled_lids({gone_label}, {gone, next}).empty());
        // Alone on the sheet with its own label, it gets no record.
        const auto alone = with_text(square("EGBU", "alone", 0, 0, 10), "g1");
        const auto alone_label = label("EGBU", 5, 5);
        c.hide(*alone);
        EXPECT_TRUE(detail::classify_objects({alone}, 500, {alone_label}).empty());
        // Its entity of the same object that is on the map is labelled alone.
        const auto shown = with_text(square("EGBU", "alone", 100, 0, 10), "g1");
        // Both entities carry the identifier "alone". The label at (105, 5) marks it through the
        // visible one, and the record must then gather that entity without the one off the map.
        const auto objects =
            detail::classify_objects({alone, shown}, 500, {alone_label, label("EGBU", 105, 5)});
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(objects[0].entities, (std::vector<EntityPtr>{shown}));
    }
}

// A polygon whose hole crosses its shell cannot be tested against a point:
// that candidate is passed over and the next one of the code is marked.
TEST_F(Classification, a_candidate_whose_test_fails_is_passed_over) {
    // The shell ends at x = 10 while the hole runs from x = 2 to x = 20.
    const Geometry crossed =
        kal::geom::from_wkt("POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 20 2, 20 8, 2 8, 2 2))");
    // Checks the premise: if the geometry library answered here instead of throwing, the rest of
    // the test would not exercise a failing candidate.
    ASSERT_THROW(static_cast<void>(crossed.contains(kal::geom::point(1, 1))), kal::Error);
    const auto broken = square("EGDE", "broken", 0, 0, 10);
    // Has the same outline as "broken", whose conversion is replaced below. The label at (1, 1)
    // lies inside it, so it is marked once the search gets past the failure.
    const auto next = square("EGDE", "next", 0, 0, 10);
    geometries_given({{broken, &crossed}});
    EXPECT_EQ(detail::build_labeled_lids({label("EGDE", 1, 1)}, {broken, next}),
              (std::unordered_set<std::string>{"next"}));
}

TEST_F(Classification,
       one_label_marks_the_first_object_in_entity_order_and_a_second_label_the_next) {
    // The squares cover 0..10 and 2..12 in both directions, so (5, 5) and (6, 6) lie inside both
    // and only the entity order can decide.
    const auto a = square("EGDE", "a", 0, 0, 10);
    const auto b = square("EGDE", "b", 2, 2, 10);
    EXPECT_EQ(detail::build_labeled_lids({label("EGDE", 5, 5)}, {a, b}),
              (std::unordered_set<std::string>{"a"}));
    EXPECT_EQ(detail::build_labeled_lids({label("EGDE", 5, 5)}, {b, a}),
              (std::unordered_set<std::string>{"b"}));
    // The first label takes "a". For the second label "a" is already marked and is skipped, so the
    // label goes on to "b".
    EXPECT_EQ(detail::build_labeled_lids({label("EGDE", 5, 5), label("EGDE", 6, 6)}, {a, b}),
              (std::unordered_set<std::string>{"a", "b"}));
    // An object of several entities: a label near any of them marks it.
    const auto a2 = square("EGDE", "a", 100, 100, 10);
    EXPECT_EQ(detail::build_labeled_lids({label("EGDE", 105, 105)}, {a, a2}),
              (std::unordered_set<std::string>{"a"}));
}

// The walk of every candidate of the label's code, as the rule states it.
std::unordered_set<std::string> labeled_lids_by_scan(const std::vector<EntityPtr>& labels,
                                                     const std::vector<EntityPtr>& entities) {
    // The set grows during the walk, and later labels depend on what earlier ones marked. The
    // order of labels and entities is therefore part of the rule and must not be changed here.
    std::unordered_set<std::string> labeled;
    for (const EntityPtr& l : labels) {
        if (l->gml_code.empty() || l->points.empty()) {
            continue;
        }
        const Geometry p = kal::geom::point(l->points[0].first, l->points[0].second);
        for (const EntityPtr& e : entities) {
            // Passing over identifiers already marked is what hands a second label on to the next
            // object instead of wasting it on the same one.
            if (e->is_decoration || e->gml_code != l->gml_code || e->gml_local_id.empty() ||
                labeled.contains(e->gml_local_id)) {
                continue;
            }
            const auto g = wc::entity_to_geometry(*e);
            if (!g || g->is_empty()) {
                continue;
            }
            const auto type = g->geom_type();
            const double d = g->distance(p);
            // The last branch takes the remaining types, multi-part shapes among them, with the
            // same reach of 10 as a line.
            const bool pass = type == "Polygon"      ? (g->contains(p) || d < 2.0)
                              : type == "LineString" ? d < 10.0
                              : type == "Point"      ? d < 5.0
                                                     : d < 10.0;
            if (pass) {
                labeled.insert(e->gml_local_id);
                // Ends the search of this label, so it marks one object at most.
                break;
            }
        }
    }
    return labeled;
}

TEST_F(Classification, the_indexed_search_marks_what_a_walk_of_every_candidate_marks) {
    // A fixed seed makes a failure repeatable on the same library.
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<double> where(0.0, 150.0);
    std::uniform_real_distribution<double> extent(0.5, 12.0);
    std::uniform_int_distribution<int> pick(0, 2);
    // 400 entities share 120 identifiers, so objects usually have several entities in unrelated
    // places, and a label near any of them can mark the object.
    std::uniform_int_distribution<int> object_of(0, 119);
    const std::vector<std::string> codes = {"EGDE", "EGBU", "SUWP"};
    std::vector<EntityPtr> entities;
    for (int i = 0; i < 400; ++i) {
        const int object = object_of(rng);
        // The code follows from the object number, so all entities of an object agree on it:
        // object 7 gives 7 % 3 = 1 and gets "EGBU".
        const std::string& code = codes[static_cast<std::size_t>(object % 3)];
        const std::string lid = "o" + std::to_string(object);
        const double x = where(rng);
        const double y = where(rng);
        switch (pick(rng)) {
        case 0:
            entities.push_back(square(code, lid, x, y, extent(rng)));
            break;
        case 1:
            entities.push_back(polyline(
                code, lid, {{x, y}, {x + extent(rng), y + extent(rng)}, {x + 20, y}}, false));
            break;
        default:
            entities.push_back(point_entity(code, lid, x, y));
            break;
        }
    }
    std::vector<EntityPtr> labels;
    for (int i = 0; i < 600; ++i) {
        // C++ leaves the order of these three draws open, so another build may place the labels
        // differently. The expected set is computed from the same labels, so the comparison still
        // holds.
        labels.push_back(label(codes[static_cast<std::size_t>(pick(rng))], where(rng), where(rng)));
    }
    const auto expected = labeled_lids_by_scan(labels, entities);
    // More than half of the 120 objects must be marked; otherwise two nearly empty sets could
    // agree without testing the search.
    ASSERT_GT(expected.size(), 60u);
    EXPECT_EQ(detail::build_labeled_lids(labels, entities), expected);
}

// --- geometry kind, merged geometry, size ----------------------------------------------------

TEST_F(Classification, the_geometry_kind_comes_from_the_entity_then_the_code_table_then_the_shape) {
    struct Case {
        const char* note;
        EntityPtr entity;
        std::string declared;
        std::string kind;
    };
    // Has no points at all, so its kind can come from nothing but the entity type.
    EntityPtr hatch = make_entity();
    hatch->entity_type = "HATCH";
    hatch->gml_code = "XXXX";
    EntityPtr insert = point_entity("XXXX", "o", 0, 0);
    insert->entity_type = "INSERT";
    // Built as a closed polyline and then renamed to LINE: the closed flag and the three points
    // decide, not the word LINE.
    EntityPtr closed_line = polyline("XXXX", "o", {{0, 0}, {1, 0}, {1, 1}}, true);
    closed_line->entity_type = "LINE";
    // EGDE and SUKP are found in the code table and XXXX is not, so XXXX lets the shape decide.
    // The closed SUKP triangle is a "line" because the table outranks its shape, and the open EGDE
    // line with the unknown declaration "surface" is a "polygon" for the same reason.
    const std::vector<Case> cases = {
        {"declared point wins over the table", square("EGDE", "o", 0, 0, 1), "point", "point"},
        {"declared line", point_entity("EGDE", "o", 0, 0), "line", "line"},
        {"declared polygon", polyline("XXXX", "o", {{0, 0}, {1, 1}}, false), "polygon", "polygon"},
        {"another declaration is passed over", polyline("EGDE", "o", {{0, 0}, {1, 1}}, false),
         "surface", "polygon"},
        {"the code table", polyline("SUKP", "o", {{0, 0}, {1, 0}, {1, 1}}, true), "", "line"},
        {"closed, two points", polyline("XXXX", "o", {{0, 0}, {1, 1}}, true), "", "line"},
        {"closed, three points", polyline("XXXX", "o", {{0, 0}, {1, 0}, {1, 1}}, true), "",
         "polygon"},
        {"open, many points",
         polyline("XXXX", "o", {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, false), "", "line"},
        {"closed LINE of three points", closed_line, "", "polygon"},
        {"HATCH", hatch, "", "point"},
        {"INSERT", insert, "", "point"},
        {"TEXT", label("XXXX", 0, 0), "", "point"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        // An empty string stands for an entity that declares nothing, which passes the question on
        // to the code table.
        c.entity->gml_geometry = c.declared;
        EXPECT_EQ(detail::determine_geometry_type(*c.entity), c.kind);
    }
}

TEST_F(Classification, the_merged_geometry_is_the_union_of_the_non_empty_geometries) {
    // A label stripped of its point converts to no geometry, so a list holding nothing else must
    // give the same answer as an empty list.
    EntityPtr no_geometry = label("EGDE", 0, 0);
    no_geometry->points.clear();
    EXPECT_FALSE(detail::build_merged_geometry({}, "polygon").has_value());
    EXPECT_FALSE(detail::build_merged_geometry({no_geometry}, "polygon").has_value());

    // The entity without a geometry is left out of the union. The kind passed is "line", yet the
    // result stays a polygon: the shape follows the entities.
    const auto one =
        detail::build_merged_geometry({no_geometry, square("EGDE", "o", 0, 0, 10)}, "line");
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->geom_type(), "Polygon");
    EXPECT_DOUBLE_EQ(one->area(), 100.0);

    // The squares cover x 0..10 and 5..15, so the union measures 15 by 10, an area of 150;
    // counting the overlap twice would give 200.
    const auto overlapping = detail::build_merged_geometry(
        {square("EGDE", "o", 0, 0, 10), square("EGDE", "o", 5, 0, 10)}, "polygon");
    ASSERT_TRUE(overlapping.has_value());
    EXPECT_EQ(overlapping->geom_type(), "Polygon");
    EXPECT_DOUBLE_EQ(overlapping->area(), 150.0);

    // With a gap between the squares the union keeps two parts of 100 each.
    const auto disjoint = detail::build_merged_geometry(
        {square("EGDE", "o", 0, 0, 10), square("EGDE", "o", 20, 0, 10)}, "point");
    ASSERT_TRUE(disjoint.has_value());
    EXPECT_EQ(disjoint->geom_type(), "MultiPolygon");
    EXPECT_DOUBLE_EQ(disjoint->area(), 200.0);
}

// Two self-crossing outlines whose union the geometry engine refuses: the
// merged geometry is the first of them, and so is the object's geometry.
TEST_F(Classification, a_union_that_fails_leaves_the_first_geometry) {
    // Each outline crosses itself in the middle, the first at (5, 5) and the second, shifted by 5,
    // at (10, 5).
    const Geometry first = kal::geom::from_wkt("POLYGON ((0 0, 10 10, 10 0, 0 10, 0 0))");
    const Geometry second = kal::geom::from_wkt("POLYGON ((5 0, 15 10, 15 0, 5 10, 5 0))");
    {
        // Checks the premise that this union really throws; otherwise the fallback below would not
        // be reached.
        std::vector<Geometry> both;
        both.push_back(first.clone());
        both.push_back(second.clone());
        ASSERT_THROW(static_cast<void>(kal::geom::unary_union(both)), kal::Error);
    }
    label_text_from_attribute_t();
    const auto a = with_text(square("EGDE", "o", 0, 0, 10), "T");
    const auto b = with_text(square("EGDE", "o", 5, 0, 10), "T");
    geometries_given({{a, &first}, {b, &second}});

    const auto merged = detail::build_merged_geometry({a, b}, "polygon");
    ASSERT_TRUE(merged.has_value());
    EXPECT_EQ(merged->to_wkt(), first.to_wkt());
    // With the entities swapped the other outline comes back, so "first" means the input order and
    // not some property of the shapes.
    const auto reversed = detail::build_merged_geometry({b, a}, "polygon");
    ASSERT_TRUE(reversed.has_value());
    EXPECT_EQ(reversed->to_wkt(), second.to_wkt());

    // The label lies in the left lobe of the first outline, between (0, 0), (5, 5) and (0, 10).
    // The record still lists both entities, although its geometry comes from the first alone.
    const auto objects = detail::classify_objects({a, b}, 500, {label("EGDE", 1, 5)});
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].entities, (std::vector<EntityPtr>{a, b}));
    EXPECT_EQ(objects[0].shapely_geom.to_wkt(), first.to_wkt());
}

TEST(ClassificationSize, the_size_is_the_area_else_the_length) {
    EXPECT_DOUBLE_EQ(detail::geom_size(kal::geom::box(0, 0, 4, 5)), 20.0);
    EXPECT_DOUBLE_EQ(detail::geom_size(kal::geom::line_string({{0, 0}, {3, 4}, {3, 10}})), 11.0);
    EXPECT_DOUBLE_EQ(
        detail::geom_size(kal::geom::from_wkt("MULTILINESTRING ((0 0, 0 2), (5 5, 5 8))")), 5.0);
    EXPECT_DOUBLE_EQ(detail::geom_size(kal::geom::point(1, 1)), 0.0);
}

// --- classification ------------------------------------------------------------------------

TEST_F(Classification, records_follow_the_first_entity_of_each_labelled_object) {
    label_text_from_attribute_t();
    const auto b1 = with_text(square("EGDE", "b", 100, 0, 10), "B");
    const auto a1 = with_text(square("EGDE", "a", 0, 0, 10), "A");
    // A text entity that carries the object's identifier must not become part of the object, and
    // neither must the decoration below.
    const auto a_text = with_text(label("EGDE", 5, 5), "A");
    a_text->gml_local_id = "a";
    auto a_decoration = with_text(square("EGDE", "a", 50, 50, 1), "A");
    a_decoration->is_decoration = true;
    const auto b2 = with_text(square("EGDE", "b", 200, 0, 10), "other");
    // Has a code, an identifier and a text, but no old label nearby, so it must not appear among
    // the records.
    const auto c = with_text(square("EGDE", "c", 300, 0, 10), "C");
    const std::vector<EntityPtr> entities = {b1, a1, a_text, a_decoration, b2, c};

    // The label of "a" is given before that of "b", while the entities start with "b". The records
    // come out as b, a, so the entity order counts and not the label order.
    const auto objects =
        detail::classify_objects(entities, 500, {label("EGDE", 5, 5), label("EGDE", 105, 5)});
    ASSERT_EQ(lids_of(objects), (std::vector<std::string>{"b", "a"}));
    const ObjectInfo& b = objects[0];
    EXPECT_EQ(b.gml_code, "EGDE");
    EXPECT_EQ(b.entities, (std::vector<EntityPtr>{b1, b2}));
    EXPECT_EQ(b.label_text, "B"); // the first entity's attributes
    EXPECT_TRUE(kal::py::py_eq(b.gml_attributes, b1->gml_attributes));
    EXPECT_EQ(b.geometry_type, "polygon");
    EXPECT_EQ(b.shapely_geom.geom_type(), "MultiPolygon");
    EXPECT_DOUBLE_EQ(b.shapely_geom.area(), 200.0);
    EXPECT_EQ(objects[1].entities, (std::vector<EntityPtr>{a1}));
    for (const ObjectInfo& o : objects) {
        // A new record starts without a position, a collision or a label entity.
        EXPECT_EQ(o.placed_x, 0.0);
        EXPECT_EQ(o.placed_y, 0.0);
        EXPECT_EQ(o.placed_rotation, 0.0);
        EXPECT_FALSE(o.placed);
        EXPECT_FALSE(o.has_collision);
        EXPECT_EQ(o.label_entity, nullptr);
    }
}

TEST_F(Classification, a_merged_object_takes_the_kind_of_its_first_entity) {
    label_text_from_attribute_t();
    const auto first = with_text(square("XXXX", "o", 0, 0, 10), "T");
    // The two entities declare different kinds, and the declaration of the first one holds for the
    // whole object even though the merged shape is a MultiPolygon.
    first->gml_geometry = "line";
    const auto second = with_text(square("XXXX", "o", 20, 0, 10), "T");
    second->gml_geometry = "polygon";
    const auto objects = detail::classify_objects({first, second}, 500, {label("XXXX", 5, 5)});
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].geometry_type, "line");
    EXPECT_EQ(objects[0].shapely_geom.geom_type(), "MultiPolygon");
}

// Entities join an object by their identifier alone once it is marked:
// one without a code stays out, one of another code joins, and the record
// takes the code, text, height and colour of the object's first entity.
TEST_F(Classification, an_object_gathers_its_entities_by_identifier_under_its_first_code) {
    label_text_from_attribute_t();
    // Listed first but without a code, so it must neither join the object nor lend it its text
    // "N".
    const auto no_code = with_text(square("", "o", 0, 0, 10), "N");
    const auto parcel = with_text(square("EGDE", "o", 0, 0, 10), "E");
    const auto contour = with_text(square("EGUG", "o", 20, 0, 10), "U");
    // The old label is a parcel's: it marks the parcel's entity only.
    const std::vector<EntityPtr> labels = {label("EGDE", 5, 5)};
    // Shows that the object is marked through the parcel, so that the contour can join it only by
    // sharing the identifier.
    ASSERT_EQ(detail::build_labeled_lids(labels, {no_code, parcel, contour}),
              (std::unordered_set<std::string>{"o"}));

    const auto objects = detail::classify_objects({no_code, parcel, contour}, 500, labels);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].gml_code, "EGDE");
    EXPECT_EQ(objects[0].entities, (std::vector<EntityPtr>{parcel, contour}));
    EXPECT_EQ(objects[0].label_text, "E");
    EXPECT_DOUBLE_EQ(objects[0].shapely_geom.area(), 200.0);

    // The old label is still a parcel's, yet the record now takes code, text, colour and height
    // from the contour, the first entity with a code.
    const auto reversed = detail::classify_objects({contour, no_code, parcel}, 500, labels);
    ASSERT_EQ(reversed.size(), 1u);
    EXPECT_EQ(reversed[0].gml_code, "EGUG");
    EXPECT_EQ(reversed[0].entities, (std::vector<EntityPtr>{contour, parcel}));
    EXPECT_EQ(reversed[0].label_text, "U");
    EXPECT_EQ(reversed[0].label_color, 94);
    EXPECT_EQ(objects[0].label_color, 7);
    EXPECT_DOUBLE_EQ(reversed[0].label_height, wc::get_label_text_height("EGUG", 500));
}

// The record holds the first entity's own attribute map, not a copy of it
// (the same payload); an empty map of the entity's own is replaced by a new one.
TEST_F(Classification, the_record_shares_the_first_entitys_attributes) {
    const auto fixed = square("OTWO", "w", 0, 0, 10); // a fixed text: "molo"
    // The map is filled and then emptied so that it has a payload of its own. The asserts below
    // confirm that its address is not null and differs from that of a fresh empty map.
    fixed->gml_attributes = Value::map({{"x", 1}});
    fixed->gml_attributes.erase("x"); // emptied, its map its own
    ASSERT_TRUE(fixed->gml_attributes.empty());
    ASSERT_NE(fixed->gml_attributes.payload_address(), nullptr);
    ASSERT_NE(fixed->gml_attributes.payload_address(), Value::map().payload_address());
    const auto pier = detail::classify_objects({fixed}, 500, {label("OTWO", 5, 5)});
    ASSERT_EQ(pier.size(), 1u);
    EXPECT_TRUE(pier[0].gml_attributes.is_map());
    EXPECT_TRUE(pier[0].gml_attributes.empty());
    // An empty map is not shared: the record holds another one, while a filled map, as checked
    // below, is passed on with the same payload.
    EXPECT_NE(pier[0].gml_attributes.payload_address(), fixed->gml_attributes.payload_address());

    label_text_from_attribute_t();
    const auto first = square("EGDE", "o", 0, 0, 10);
    first->gml_attributes = Value::map({{"t", "A"}, {"numer", 7}});
    const auto second = with_text(square("EGDE", "o", 20, 0, 10), "B");
    const auto objects = detail::classify_objects({first, second}, 500, {label("EGDE", 5, 5)});
    ASSERT_EQ(objects.size(), 1u);
    // Rules out two null addresses, whose equality would look like sharing.
    ASSERT_NE(first->gml_attributes.payload_address(), nullptr);
    EXPECT_EQ(objects[0].gml_attributes.payload_address(), first->gml_attributes.payload_address());
    EXPECT_NE(objects[0].gml_attributes.payload_address(),
              second->gml_attributes.payload_address());
}

// A text entity of the object marks it, but only its other entities form
// the object; when none of them has a geometry the object gets no record.
TEST_F(Classification, an_object_whose_entities_have_no_geometry_gets_no_record) {
    label_text_from_attribute_t();
    // This text entity lies under the label and marks "o", but text entities are not gathered into
    // the object.
    const auto marker = with_text(label("EGDE", 5, 5), "T");
    marker->gml_local_id = "o";
    const auto bare_point = with_text(point_entity("EGDE", "o", 5, 5), "T");
    bare_point->points.clear();
    const auto bare_line = with_text(polyline("EGDE", "o", {}, false), "T");
    const auto emptied = with_text(square("EGDE", "o", 0, 0, 10), "T");
    // An empty geometry is a separate case from none at all: the conversion does return a value
    // here, and the object must still get no record.
    const Geometry empty = kal::geom::from_wkt("GEOMETRYCOLLECTION EMPTY");
    // Called after label_text_from_attribute_t(), whose replacement the copied ModuleApi keeps.
    geometries_given({{emptied, &empty}});
    const std::vector<EntityPtr> labels = {label("EGDE", 5, 5)};
    const std::vector<EntityPtr> entities = {marker, bare_point, bare_line, emptied};
    // Shows that the object is marked, so the missing record below is due to the geometry and not
    // to the label.
    ASSERT_EQ(detail::build_labeled_lids(labels, entities), (std::unordered_set<std::string>{"o"}));
    EXPECT_TRUE(detail::classify_objects(entities, 500, labels).empty());

    // With one entity that has a geometry, the same object gets its record.
    const auto drawn = with_text(square("EGDE", "o", 0, 0, 10), "T");
    std::vector<EntityPtr> with_drawn = entities;
    with_drawn.push_back(drawn);
    const auto objects = detail::classify_objects(with_drawn, 500, labels);
    ASSERT_EQ(objects.size(), 1u);
    // Entities without a geometry stay listed in the record once one entity supplies a shape; the
    // text marker still stays out.
    EXPECT_EQ(objects[0].entities, (std::vector<EntityPtr>{bare_point, bare_line, emptied, drawn}));
    // The area comes from the drawn square alone.
    EXPECT_DOUBLE_EQ(objects[0].shapely_geom.area(), 100.0);
}

TEST_F(Classification, excluded_codes_and_empty_texts_get_no_record) {
    label_text_from_attribute_t();
    std::vector<EntityPtr> entities;
    std::vector<EntityPtr> labels;
    // The first four objects have a text and drop out by their code. EGDE has an empty text and
    // EGBU none at all. EGUG passes both tests and shows that the setup can produce a record.
    const std::vector<std::pair<std::string, std::optional<std::string>>> objects = {
        {"EGOE", "T"}, {"EGJE", "T"},          {"OTKS", "T"}, {"OTRU", "T"},
        {"EGDE", ""},  {"EGBU", std::nullopt}, {"EGUG", "T"}};
    double x = 0.0;
    for (const auto& [code, text] : objects) {
        // The code doubles as the identifier, so the result names the surviving code directly.
        EntityPtr e = square(code, code, x, 0, 10);
        if (text) {
            e = with_text(e, *text);
        }
        entities.push_back(e);
        labels.push_back(label(code, x + 5, 5));
        // Steps of 100 between squares 10 wide keep each label far beyond the reach of the
        // neighbouring objects.
        x += 100.0;
    }
    EXPECT_EQ(lids_of(detail::classify_objects(entities, 500, labels)),
              (std::vector<std::string>{"EGUG"}));
}

TEST_F(Classification, an_object_without_attributes_gets_a_new_empty_map) {
    const auto e = square("OTWO", "o", 0, 0, 10); // a fixed text: "molo"
    // OTWO has a text that does not come from the attributes, so the object gets a record even
    // with None in their place.
    e->gml_attributes = Value();
    const auto objects = detail::classify_objects({e}, 500, {label("OTWO", 5, 5)});
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].label_text, "molo");
    EXPECT_TRUE(objects[0].gml_attributes.is_map());
    EXPECT_TRUE(objects[0].gml_attributes.empty());
    // The new map goes into the record alone; the entity's None is left as it was.
    EXPECT_TRUE(e->gml_attributes.is_none());
}

TEST_F(Classification, utility_codes_of_kind_p_s_n_sit_in_the_middle) {
    label_text_from_attribute_t();
    // The codes in the middle have four letters, start with SU and end in P, S or N. The others
    // miss one condition each: SUWU by its last letter, SUWPP and SUP by their length, SXWP by its
    // start and EGDE by more than one.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"SUWP", "middle"},    {"SUKS", "middle"},  {"SUEN", "middle"},   {"SUWU", "baseline"},
        {"SUWPP", "baseline"}, {"SUP", "baseline"}, {"SXWP", "baseline"}, {"EGDE", "baseline"}};
    for (const auto& [code, valign] : cases) {
        SCOPED_TRACE(code);
        const auto objects = detail::classify_objects({with_text(square(code, "o", 0, 0, 10), "T")},
                                                      500, {label(code, 5, 5)});
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(objects[0].label_valign, valign);
    }
}

TEST_F(Classification, the_height_at_500_goes_through_the_hosts_scale_policy) {
    label_text_from_attribute_t();
    auto ratio = std::make_shared<mr::Api>();
    // A made-up rule whose result shows both inputs: a height of 2 at 500 would become 2 * 100 +
    // 2000 = 2200 for scale 2000. Passing the wrong base height or the wrong scale would change
    // the number.
    ratio->scale_label_length_from_500 = [](double value, int scale) {
        return value * 100.0 + scale;
    };
    // No unload is needed after this, because the scale policy is looked up in the registry on
    // every call.
    kal::plugin::Registry::instance().provide<mr::Api>(mr::MODULE_NAME, ratio);
    for (const std::string code : {"EGDE", "SUWP", "EGUG"}) {
        SCOPED_TRACE(code);
        const auto objects = detail::classify_objects({with_text(square(code, "o", 0, 0, 10), "T")},
                                                      2000, {label(code, 5, 5)});
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_DOUBLE_EQ(objects[0].label_height,
                         wc::get_label_text_height(code, 500) * 100.0 + 2000);
        // The colour depends on the code and must not be touched by the scale policy.
        EXPECT_EQ(objects[0].label_color, wc::get_label_aci_color(code));
    }
}

TEST_F(Classification, at_scale_1000_both_passes_size_a_label_alike) {
    const auto parcel = square("EGDE", "p", 0, 0, 10);
    // With window_cutter's own text function in place, the parcel's label is its number from the
    // attributes.
    parcel->gml_attributes = Value::map({{"numer_dzialki", "12/3"}});
    const auto pier = square("OTWO", "w", 20, 0, 10);
    const auto objects =
        detail::classify_objects({parcel, pier}, 1000, {label("EGDE", 5, 5), label("OTWO", 25, 5)});
    ASSERT_EQ(objects.size(), 2u);
    for (const ObjectInfo& o : objects) {
        SCOPED_TRACE(o.gml_code);
        // Compares the height scaled from 500 with the one window_cutter gives for 1000 directly,
        // so fresh labels match those sized there.
        EXPECT_DOUBLE_EQ(o.label_height, wc::get_label_text_height(o.gml_code, 1000));
        // Makes sure scaling has an effect for these codes; otherwise a height left at its 500
        // value would pass too.
        EXPECT_NE(o.label_height, wc::get_label_text_height(o.gml_code, 500));
    }
    EXPECT_EQ(objects[0].label_text, "12/3");
}

TEST_F(Classification, the_scale_policy_is_bound_on_every_call) {
    const auto e = square("OTWO", "o", 0, 0, 10);
    const std::vector<EntityPtr> labels = {label("OTWO", 5, 5)};
    auto& registry = kal::plugin::Registry::instance();
    // One successful call comes first, so a policy kept from it would let the next call succeed
    // and be noticed.
    ASSERT_EQ(detail::classify_objects({e}, 500, labels).size(), 1u);

    registry.remove(mr::MODULE_NAME);
    // The inner catch checks the text and rethrows, so EXPECT_THROW still sees the exception and
    // also reports a call that does not throw.
    EXPECT_THROW(
        {
            try {
                detail::classify_objects({e}, 500, labels);
            } catch (const kal::ImportError& error) {
                EXPECT_EQ(std::string(error.what()), "No module named 'sketchboard.map_ratio'");
                throw;
            }
        },
        kal::ImportError);

    // The policy module is registered again, but its function is empty, so the error names the
    // function instead of the module.
    auto blank = std::make_shared<mr::Api>();
    blank->scale_label_length_from_500 = nullptr;
    registry.provide<mr::Api>(mr::MODULE_NAME, blank);
    EXPECT_THROW(
        {
            try {
                detail::classify_objects({e}, 500, labels);
            } catch (const kal::ImportError& error) {
                EXPECT_EQ(std::string(error.what()),
                          "cannot import name 'scale_label_length_from_500' from "
                          "'sketchboard.map_ratio'");
                throw;
            }
        },
        kal::ImportError);

    auto other = std::make_shared<mr::Api>();
    // A constant result shows at once that the newly registered function was called, without any
    // reload in between.
    other->scale_label_length_from_500 = [](double, int) { return 7.5; };
    registry.provide<mr::Api>(mr::MODULE_NAME, other);
    const auto objects = detail::classify_objects({e}, 500, labels);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].label_height, 7.5);
}

TEST_F(Classification, the_info_line_counts_the_labelled_objects) {
    std::vector<std::pair<std::string, std::string>> records;
    // The handler refers to the local records vector, so the previous one must be put back before
    // this test ends.
    const auto previous = kal::log::set_handler(
        [&](const std::string& logger, kal::log::Level level, const std::string& message) {
            // Messages of other levels are ignored, so the exact comparison below is limited to
            // the info lines.
            if (level == kal::log::Level::Info) {
                records.emplace_back(logger, message);
            }
        });
    // Two labelled objects, one of them a skipped code: the line counts both.
    const std::vector<EntityPtr> entities = {square("OTWO", "a", 0, 0, 10),
                                             square("EGOE", "b", 20, 0, 10),
                                             square("OTWO", "c", 40, 0, 10)};
    const auto objects =
        detail::classify_objects(entities, 500, {label("OTWO", 5, 5), label("EGOE", 25, 5)});
    // Without labels nothing is marked, yet the info line is still written, with a count of 0.
    const auto none = detail::classify_objects(entities, 500, {});
    // Restored before the checks, so that nothing they do can log into records or leave the
    // handler behind.
    kal::log::set_handler(previous);
    EXPECT_EQ(lids_of(objects), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(records,
              (std::vector<std::pair<std::string, std::string>>{
                  {"sketchboard.sheet_declutter", "Uczytelnij: 2 obiektow z etykietami"},
                  {"sketchboard.sheet_declutter", "Uczytelnij: 0 obiektow z etykietami"}}));
}

// --- deduplication ---------------------------------------------------------------------------

ObjectInfo record(const std::string& lid, const std::string& code, const std::string& text,
                  Geometry geometry) {
    // Grouping looks at the code and the text, ranking at the shape. The kind is "polygon" even
    // for lines, which has no effect on the ranking. Members not named here keep their defaults.
    return ObjectInfo{.gml_local_id = lid,
                      .gml_code = code,
                      .gml_attributes = Value::map(),
                      .geometry_type = "polygon",
                      .shapely_geom = std::move(geometry),
                      .entities = {},
                      .label_text = text,
                      .label_height = 1.0,
                      .label_color = 7};
}

/// A square of the given side centred on (x, y).
Geometry centred_square(double x, double y, double side) {
    // The centroid is (x, y) itself, so the distance between two records is simply that of the
    // centres passed in.
    return kal::geom::box(x - side / 2, y - side / 2, x + side / 2, y + side / 2);
}

// Takes the records by value and moves them on; a caller that needs them for a reference result
// must compute it first.
std::vector<std::string> deduplicated(std::vector<ObjectInfo> objects) {
    return lids_of(detail::deduplicate_objects(std::move(objects)));
}

TEST(ClassificationDeduplication, records_closer_than_5_are_one_and_the_largest_stays) {
    // The limit is strict: at 4.99 the small record is dropped, at exactly 5.0 both stay.
    const std::vector<std::pair<double, std::vector<std::string>>> cases = {
        {4.99, {"large"}}, {5.0, {"large", "small"}}, {5.01, {"large", "small"}}};
    for (const auto& [distance, kept] : cases) {
        SCOPED_TRACE(distance);
        std::vector<ObjectInfo> objects;
        // The small record is entered first, so the result shows that size decides, both on who
        // stays and on the output order.
        objects.push_back(record("small", "EGDE", "1", centred_square(distance, 0, 1)));
        objects.push_back(record("large", "EGDE", "1", centred_square(0, 0, 2)));
        EXPECT_EQ(deduplicated(std::move(objects)), kept);
    }
}

TEST(ClassificationDeduplication, each_record_is_compared_only_with_the_records_kept) {
    // The centres lie at 0, 4 and 8 with areas 9, 4 and 1. B is 4 away from A and is dropped. C is
    // 4 away from B but 8 from A, and since B is gone, C stays.
    std::vector<ObjectInfo> objects;
    objects.push_back(record("C", "EGDE", "1", centred_square(8, 0, 1)));
    objects.push_back(record("B", "EGDE", "1", centred_square(4, 0, 2)));
    objects.push_back(record("A", "EGDE", "1", centred_square(0, 0, 3)));
    EXPECT_EQ(deduplicated(std::move(objects)), (std::vector<std::string>{"A", "C"}));
}

TEST(ClassificationDeduplication, only_records_of_one_code_and_text_are_compared) {
    // Records b and c lie exactly on a, but differ from it in code or in text. Only d shares both
    // and is 1 away, so it alone is dropped.
    std::vector<ObjectInfo> objects;
    objects.push_back(record("a", "EGDE", "1", centred_square(0, 0, 2)));
    objects.push_back(record("b", "EGBU", "1", centred_square(0, 0, 1)));
    objects.push_back(record("c", "EGDE", "2", centred_square(0, 0, 1)));
    objects.push_back(record("d", "EGDE", "1", centred_square(1, 0, 1)));
    EXPECT_EQ(deduplicated(std::move(objects)), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(ClassificationDeduplication, a_line_is_ranked_by_its_length) {
    // The centroids are 1 apart, so one record has to go. Area and length are compared as plain
    // numbers: 20 beats 16 and the line stays.
    std::vector<ObjectInfo> objects;
    objects.push_back(record("polygon", "EGDE", "1", centred_square(1, 0, 4))); // area 16
    objects.push_back(
        record("line", "EGDE", "1", kal::geom::line_string({{-10, 0}, {10, 0}}))); // length 20
    EXPECT_EQ(deduplicated(std::move(objects)), (std::vector<std::string>{"line"}));
}

TEST(ClassificationDeduplication, groups_keep_their_first_order_and_ties_their_input_order) {
    // The group of text "1" appears first, so all its survivors precede g2, including those
    // entered after it. Within it the larger ones lead, and g1-small comes last. Of tie-b and
    // tie-c, equal in size and 2 apart, the earlier one stays.
    std::vector<ObjectInfo> objects;
    objects.push_back(record("g1-small", "EGDE", "1", centred_square(0, 0, 1)));
    objects.push_back(record("g2", "EGDE", "2", centred_square(0, 0, 1)));
    objects.push_back(record("g1-tie-a", "EGDE", "1", centred_square(100, 0, 2)));
    objects.push_back(record("g1-tie-b", "EGDE", "1", centred_square(200, 0, 2)));
    objects.push_back(record("g1-tie-c", "EGDE", "1", centred_square(202, 0, 2)));
    EXPECT_EQ(deduplicated(std::move(objects)),
              (std::vector<std::string>{"g1-tie-a", "g1-tie-b", "g1-small", "g2"}));
}

// The comparison with every record kept so far, as the rule states it.
std::vector<std::string> deduplicated_by_scan(const std::vector<ObjectInfo>& objects) {
    // Keys and groups run in parallel and grow in order of first appearance, which is the group
    // order the result must keep.
    std::vector<std::pair<std::string, std::string>> keys;
    std::vector<std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const std::pair<std::string, std::string> key{objects[i].gml_code, objects[i].label_text};
        std::size_t g = 0;
        while (g < keys.size() && keys[g] != key) {
            ++g;
        }
        // The search ran off the end, so this code and text are new and open a group at the same
        // index.
        if (g == keys.size()) {
            keys.push_back(key);
            groups.emplace_back();
        }
        groups[g].push_back(i);
    }
    std::vector<std::string> kept;
    for (std::vector<std::size_t> group : groups) {
        // The sort must be stable: records of equal size keep their input order, and that decides
        // which of two close ones stays.
        std::stable_sort(group.begin(), group.end(), [&](std::size_t a, std::size_t b) {
            return detail::geom_size(objects[a].shapely_geom) >
                   detail::geom_size(objects[b].shapely_geom);
        });
        // Starts empty for each group, since records of different groups are not compared. Dropped
        // records do not enter it, so they cannot displace others.
        std::vector<std::size_t> kept_here;
        for (const std::size_t i : group) {
            bool duplicate = false;
            for (const std::size_t k : kept_here) {
                if (objects[i].shapely_geom.centroid().distance(
                        objects[k].shapely_geom.centroid()) < 5.0) {
                    duplicate = true;
                    break;
                }
            }
            if (!duplicate) {
                kept_here.push_back(i);
                kept.push_back(objects[i].gml_local_id);
            }
        }
    }
    return kept;
}

TEST(ClassificationDeduplication,
     the_grid_keeps_and_drops_what_a_comparison_with_every_kept_record_does) {
    std::mt19937 rng(7151);
    // Centres on a half-metre lattice, so that distances of exactly 5.0 occur.
    std::uniform_int_distribution<int> lattice(0, 80);
    std::uniform_int_distribution<int> side(1, 4);
    std::uniform_int_distribution<int> group(0, 2);
    std::vector<ObjectInfo> objects;
    for (int i = 0; i < 400; ++i) {
        // Gives three groups: EGDE with "1", EGDE with "2" and EGBU with "1". Two pairs thus
        // differ in a single part of the key, and a grouping that ignored code or text would merge
        // them.
        const int g = group(rng);
        objects.push_back(
            record("o" + std::to_string(i), g == 2 ? "EGBU" : "EGDE", g == 1 ? "2" : "1",
                   centred_square(lattice(rng) * 0.5, lattice(rng) * 0.5, side(rng))));
    }
    // Computed before the records are moved away in the last line.
    const auto expected = deduplicated_by_scan(objects);
    // Together the two bounds make sure that the data tests both outcomes: more than 20 records
    // stay, and more than 100 of the 400 are dropped.
    ASSERT_GT(expected.size(), 20u);
    ASSERT_LT(expected.size(), 300u);
    // Compares the order as well as the selection, so the grid must also reproduce the group order
    // and the ranking by size.
    EXPECT_EQ(deduplicated(std::move(objects)), expected);
}

} // namespace
} // namespace kal::sketchboard::sheet_declutter
