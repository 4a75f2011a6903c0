// Changed vertices, source vertices and the export's decimals on built objects.

#include <set>

#include <gtest/gtest.h>

#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "sketchboard/delta_publisher/tests/fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

namespace rf = kal::host::register_features;
using Point = std::pair<double, double>;

// Checks three steps that settle how many decimals exported coordinates carry: collecting the
// vertices of changed objects, collecting the register's vertices, and applying the resulting
// index and minimum to the export objects. The first two take entities and return points; the
// third changes GMLObject instances in place. Vertices come from outlines and also from
// attributes, such as interior rings and the slope ends.
class source_vertex_precision : public ModuleTest {};

// The non-empty default id matters: source vertices are only taken from objects that have one, and
// a test passes "" to check that.
EntityPtr entity(const char* code, const char* status, PointList points, const char* local = "L1") {
    auto ent = kal::host::sheet_items::make_entity();
    ent->entity_type = "LWPOLYLINE";
    ent->gml_code = code;
    ent->gml_status = status;
    ent->gml_local_id = local;
    ent->points = std::move(points);
    return ent;
}

Value pt(const Value& x, const Value& y) { return Value::tuple({x, y}); }

// With no decimals given the field stays unset, which differs from a stored 0 and is one of the
// cases tested.
rf::GMLObjectPtr object(const char* type, const char* change, std::optional<int> decimals) {
    auto obj = std::make_shared<rf::GMLObject>();
    obj->object_type = type;
    obj->change_type = change;
    if (decimals) {
        obj->set_field("geometry_coordinate_decimals", Value(static_cast<std::int64_t>(*decimals)));
    }
    return obj;
}

std::optional<Value> decimals_of(const rf::GMLObjectPtr& obj) {
    return obj->get_field("geometry_coordinate_decimals");
}

} // namespace

// An empty status counts as new here, so the first entity contributes its outline, ring and slope
// points.
TEST_F(source_vertex_precision,
       changed_vertices_come_from_new_and_modified_bdot500_and_gesut_geometry) {
    auto fresh = entity("OTBU", "", {{1.0, 2.0}});
    // Bad ring entries drop out one by one without losing the ring: "x" is no number and (6.0) has
    // one coordinate, while the text "8.5" is read as 8.5.
    fresh->gml_attributes.set(
        "interior_rings",
        Value::list({Value::list({pt(Value(3.0), Value(4.0)), pt(Value(5.0), Value("x")),
                                  Value::tuple({Value(6.0)}), pt(Value(7.0), Value("8.5"))})}));
    fresh->gml_attributes.set("poczatek_gory_skarpy", pt(Value(9.0), Value(10.0)));
    fresh->gml_attributes.set("koniec_gory_skarpy", pt(Value(11.0), Value(12.0)));
    auto utility = entity("SUGA", "modified", {{13.0, 14.0}});
    // The parcel is new but of another domain, and the next two are deleted or unchanged, so 20,
    // 21 and 22 must be absent from the result.
    auto parcel = entity("EGDE", "new", {{20.0, 20.0}});
    auto gone = entity("SUGA", "deleted", {{21.0, 21.0}});
    auto same = entity("SUGA", "from_gml", {{22.0, 22.0}});
    EXPECT_EQ(dpd::changed_domain_vertices({fresh, utility, parcel, gone, same}),
              (std::set<Point>{
                  {1.0, 2.0}, {3.0, 4.0}, {7.0, 8.5}, {9.0, 10.0}, {11.0, 12.0}, {13.0, 14.0}}));
}

TEST_F(source_vertex_precision, source_vertices_are_the_register_geometry_of_register_objects) {
    auto from_register = entity("OTBU", "from_gml", {{1.0, 1.0}});
    from_register->gml_attributes.set("koniec_gory_skarpy", pt(Value(2.0), Value(2.0)));
    // The point (9, 9) marks geometry that must not be returned. This object has only original
    // attributes to offer, so (3, 3) is its sole contribution.
    auto edited = entity("OTBU", "modified", {{9.0, 9.0}});
    edited->gml_original_attributes =
        Value::map({{"interior_rings", Value::list({Value::list({pt(Value(3.0), Value(3.0))})})}});
    auto moved = entity("SUGA", "deleted", {{9.0, 9.0}});
    // For a moved object the original points replace the current ones: (4, 4) is returned, not (9,
    // 9).
    moved->gml_original_points = {{4.0, 4.0}};
    auto decoration = entity("OTBU", "from_gml", {{9.0, 9.0}});
    decoration->is_decoration = true;
    auto no_id = entity("OTBU", "from_gml", {{9.0, 9.0}}, "");
    auto fresh = entity("OTBU", "new", {{9.0, 9.0}});
    auto support = entity("OTBU", "supporting", {{9.0, 9.0}});
    EXPECT_EQ(dpd::source_vertex_points(
                  {from_register, edited, moved, decoration, no_id, fresh, support}),
              (PointList{{1.0, 1.0}, {2.0, 2.0}, {3.0, 3.0}, {4.0, 4.0}}));
}

TEST_F(source_vertex_precision,
       the_export_decimals_only_raise_and_the_index_goes_to_changed_domain_objects) {
    const Value index = Value::map({{"1.0 2.0", Value(static_cast<std::int64_t>(4))}});
    // The order matters: the first four objects are the changed ones of the two domains, and the
    // check i < 4 below relies on that.
    const std::vector<rf::GMLObjectPtr> objects = {object("OT_Budynek", "new", 5),
                                                   object("GES_PrzewodGazowy", "modified", 2),
                                                   object("OT_Budynek", "modified", std::nullopt),
                                                   object("OT_Budynek", "modified", 3),
                                                   object("EGB_DzialkaEwidencyjna", "new", 2),
                                                   object("GES_Rzedna", "historical", 2),
                                                   object("OT_Budynek", "supporting", 2),
                                                   object("GES_Rzedna", "unchanged", 2)};
    dpd::apply_source_vertex_precision(objects, index, 3);
    const std::string key = kal::host::coordinate_rounding::VERTEX_SOURCE_DECIMALS_ATTR;
    // With a minimum of 3, 5 stays, 2 rises to 3, an unset value becomes 3 and 3 stays. The last
    // four keep their 2, excluded by domain or by status.
    const std::int64_t expected[] = {5, 3, 3, 3, 2, 2, 2, 2};
    for (std::size_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(decimals_of(objects[i])->as_int(), expected[i]);
        EXPECT_EQ(objects[i]->attributes.find(key) != nullptr, i < 4);
    }
    auto untouched = object("OT_Budynek", "new", 2);
    // Neither 0 nor an absent minimum, each with an empty index, may lower the existing 2 or
    // attach the index attribute.
    dpd::apply_source_vertex_precision({untouched}, Value::map(), 0);
    dpd::apply_source_vertex_precision({untouched}, Value::map(), std::nullopt);
    EXPECT_EQ(decimals_of(untouched)->as_int(), 2);
    EXPECT_EQ(untouched->attributes.find(key), nullptr);
}
