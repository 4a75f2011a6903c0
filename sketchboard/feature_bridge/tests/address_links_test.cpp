/*
 * Checks two passes of the importer that join separately read objects: address references copied
 * onto entities, and boundary point numbers attached to the vertices of parcels. Small builders
 * make the source objects and the entities, the test calls the pass directly, and the results are
 * read from the attributes of the same entities. Both passes work in place, so the expectations
 * cover what must stay untouched as well as what is filled in. Identifiers that repeat, are empty
 * or match nothing make up most of the input.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sketchboard/feature_bridge/tests/conversion_fixture.hpp"

namespace kal::sketchboard::feature_bridge {
namespace {

using namespace testing;

class AddressLinks : public ConversionTest {};

// The id is stored without a leading '#', while references may carry one or more.
GMLObjectPtr address(const std::string& id, const std::string& town, const std::string& street,
                     const std::string& number) {
    GMLObjectPtr obj =
        make_object("EGB_AdresNieruchomosci",
                    {{"miejscowosc", town}, {"ulica", street}, {"numer_porzadkowy", number}});
    obj->gml_id = id;
    return obj;
}

EntityPtr referencing(const kal::Value& reference) {
    EntityPtr entity = kal::host::sheet_items::make_entity();
    entity->gml_attributes.set("adres_budynku_ref", reference);
    return entity;
}

TEST_F(AddressLinks, References) {
    // Two objects share the id A1, and the later one must win. Its street is empty, which shows
    // below that empty fields are not copied.
    const std::vector<GMLObjectPtr> objects = {address("A1", "Stare", "Lipowa", "1"),
                                               address("A1", "Nowe", "", "2"),
                                               address("A2", "", "", "")};
    // The first three references lead to A1 whatever the number of '#' signs. The others have an
    // unknown id, an empty one and no reference at all.
    const EntityList entities = {referencing("#A1"),   referencing("A1"),
                                 referencing("###A1"), referencing("A9"),
                                 referencing(""),      kal::host::sheet_items::make_entity()};
    // Values present beforehand show the merge: the number 99 is overwritten by 2, while the
    // street stays, because the winning address has none.
    entities[0]->gml_attributes.set("adres_ulica", "Stara");
    entities[0]->gml_attributes.set("adres_numer", "99");
    entities[0]->gml_original_attributes = entities[0]->gml_attributes;
    imp()._resolve_address_refs(objects, entities);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entities[i]->gml_attributes.get_or("adres_miejscowosc"), kal::Value("Nowe")) << i;
        EXPECT_EQ(entities[i]->gml_attributes.get_or("adres_numer"), kal::Value("2")) << i;
    }
    EXPECT_EQ(entities[0]->gml_attributes["adres_ulica"], kal::Value("Stara"));
    EXPECT_FALSE(entities[1]->gml_attributes.contains("adres_ulica"));
    EXPECT_EQ(entities[0]->gml_original_attributes["adres_numer"], kal::Value("2"));
    // An entity that had no snapshot of its original attributes must not be given one.
    EXPECT_FALSE(entities[1]->gml_original_attributes.is_map());
    EXPECT_FALSE(entities[3]->gml_attributes.contains("adres_miejscowosc"));
    // The snapshot keeps its own copy.
    entities[0]->gml_attributes.set("adres_numer", "3");
    EXPECT_EQ(entities[0]->gml_original_attributes["adres_numer"], kal::Value("2"));

    const EntityList untouched = {referencing("#A1")};
    imp()._resolve_address_refs({}, untouched);
    EXPECT_EQ(untouched[0]->gml_attributes.keys(), (std::vector<std::string>{"adres_budynku_ref"}));
}

// Coordinates are stored northing first, while the parcel outlines are (easting, northing), so a
// match has to exchange the axes. An id of None leaves the field unset.
GMLObjectPtr boundary_point(const kal::Value& id, double northing, double easting) {
    GMLObjectPtr obj = make_object("EGB_PunktGraniczny");
    if (!id.is_none()) {
        obj->set_field("id_punktu", id);
    }
    obj->coordinates = {{northing, easting}};
    return obj;
}

EntityPtr parcel(kal::host::sheet_items::PointList points, const std::string& code = "EGDE") {
    EntityPtr entity = kal::host::sheet_items::make_entity();
    entity->gml_code = code;
    entity->points = std::move(points);
    return entity;
}

// Both sides are rounded to two decimals before they are compared, and the name is the part of the
// id after the last dot. Vertex 2 gets none because "P.1." ends in a dot, vertex 3 because its
// point has no id, and vertex 4 because 140.006 rounds to 140.01 but 140.004 to 140.00.
TEST_F(AddressLinks, VertexNamesOnAHundredthGrid) {
    const std::vector<GMLObjectPtr> points = {
        boundary_point("P.1.10", 100.0, 200.0),     boundary_point("P.1.11", 100.001, 200.0),
        boundary_point("12", 110.0, 210.0),         boundary_point("P.1.", 120.0, 220.0),
        boundary_point(kal::Value(), 130.0, 230.0), boundary_point("P.1.14", 140.004, 240.0)};
    // (200, 100) rounds like the second point, which replaces the first.
    const EntityPtr outline = parcel({{200.004, 100.0},
                                      {210.0, 110.0},
                                      {220.0, 120.0},
                                      {230.0, 130.0},
                                      {240.0, 140.006},
                                      {200.0, 100.0}});
    const EntityPtr other = parcel({{200.0, 100.0}}, "EGBU");
    const EntityPtr lonely = parcel({{1.0, 1.0}});
    imp()._match_egde_vertices_to_egpg(points, {outline, other, lonely});
    EXPECT_EQ(outline->gml_attributes["_vertex_point_names"],
              kal::Value::map({{"0", "11"}, {"1", "12"}, {"5", "11"}}));
    EXPECT_FALSE(other->gml_attributes.contains("_vertex_point_names"));
    EXPECT_FALSE(lonely->gml_attributes.contains("_vertex_point_names"));
}

TEST_F(AddressLinks, BadPointEndsTheVertexPass) {
    const EntityPtr outline = parcel({{0.0, 1.0}});
    // The first point would match the outline's only vertex. As no name is written when the second
    // one throws, the points must all be read before any parcel is changed.
    const std::vector<GMLObjectPtr> points = {
        boundary_point("1", 1.0, 0.0),
        boundary_point("2", std::numeric_limits<double>::quiet_NaN(), 0.0)};
    EXPECT_THROW(imp()._match_egde_vertices_to_egpg(points, {outline}), kal::ValueError);
    EXPECT_FALSE(outline->gml_attributes.contains("_vertex_point_names"));
}

} // namespace
} // namespace kal::sketchboard::feature_bridge
