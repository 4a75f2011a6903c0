// The conversion of one drawing entity into a register object: admission,
// identifiers and life cycle by status, register fields, geometry kinds,
// precision, labels and the contour geometry test.

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/sys/clock.hpp"
#include "common/text/re.hpp"
#include "host/height_links/height_links.hpp"
#include "sketchboard/delta_publisher/tests/fixture.hpp"
#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

namespace rf = kal::host::register_features;

const std::string T = "2025-03-01T12:00:00";
// The names with a trailing underscore hold the same times as they appear inside a gml:id, with
// hyphens for colons.
const std::string T_ = "2025-03-01T12-00-00";
const std::string P = "PL.PZGIK.TEST";
const std::string V = "2024-01-01T10:00:00";
const std::string V_ = "2024-01-01T10-00-00";

class gml_object_builder : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        kal::host::height_links::register_standin();
    }
};

// The type is LWPOLYLINE even for a single point, so the geometry kind in these tests rests on the
// code, the number of points and the closed flag. The object's start lies in 2020, apart from both
// T and V, which shows whether a status keeps it or overwrites it.
EntityPtr entity(const std::string& code, PointList points, const std::string& status = "from_gml",
                 bool closed = true) {
    auto ent = kal::host::sheet_items::make_entity();
    ent->entity_type = "LWPOLYLINE";
    ent->gml_code = code;
    ent->gml_status = status;
    ent->gml_local_id = "L1";
    ent->gml_version_id = V;
    ent->gml_start_obiekt = "2020-05-05T08:00:00";
    ent->is_closed = closed;
    ent->points = points;
    ent->gml_original_points = std::move(points);
    ent->gml_attributes = Value::map();
    ent->gml_original_attributes = Value::map();
    return ent;
}

EntityPtr parcel(const std::string& status = "from_gml") {
    return entity("EGDE", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, status);
}

// Smallest source feature that carries a gml:id. The prefixes are declared on its root element, so
// it can be parsed by itself.
std::string snapshot(const std::string& type, const std::string& gml_id) {
    return "<egb:" + type +
           " xmlns:egb=\"ewidencjaGruntowIBudynkow:1.0\" "
           "xmlns:gml=\"http://www.opengis.net/gml/3.2\"" +
           " gml:id=\"" + gml_id + "\"><egb:lokalnyId>L1</egb:lokalnyId></egb:" + type + ">";
}

// The label list is local and empty, so nothing can be matched by itself here; tests about
// matching call the conversion directly with their own list. The result is null for an entity that
// is no register object.
dpd::GMLObjectPtr convert(const EntityPtr& ent, dpd::EntityToGmlOptions options = {},
                          const std::string& ns = P, const std::string& stamp = T) {
    EntityList labels;
    return dpd::entity_to_gml_object(ent, labels, ns, stamp, options);
}

// The status, the snapshot flag and the close flag are inputs; the remaining strings are the
// values expected on the object.
struct IdentityCase {
    const char* note;
    std::string status;
    bool with_snapshot;
    bool close;
    std::string wersja;
    std::string start_wersja;
    std::string koniec_wersja;
    std::string koniec_obiekt;
    std::string gml_id;
    std::string change_type;
};

TEST_F(gml_object_builder, identifiers_and_life_cycle_follow_the_status) {
    // Deleted, historical and supporting objects describe the version already in the register and
    // keep V. New and modified ones start a version at T. An entity from the source depends on its
    // snapshot: with one it keeps V and the snapshot's gml:id, without one it is given T, though
    // its change type is still "unchanged".
    const std::vector<IdentityCase> cases = {
        {"deleted", "deleted", false, false, V, V, T, T, P + "_L1_" + V_, "deleted"},
        {"deleted keeps its source gml:id", "deleted", true, false, V, V, T, T, "SRC_ID",
         "deleted"},
        {"historical, object left open", "historical", false, false, V, V, T, "", P + "_L1_" + V_,
         "historical"},
        {"historical, object closed", "historical", false, true, V, V, T, T, P + "_L1_" + V_,
         "historical"},
        {"supporting", "supporting", false, false, V, V, "", "", P + "_L1_" + V_, "supporting"},
        {"supporting with snapshot", "supporting", true, false, V, V, "", "", "SRC_ID",
         "supporting"},
        {"from_gml with snapshot", "from_gml", true, false, V, V, "", "", "SRC_ID", "unchanged"},
        {"from_gml without snapshot", "from_gml", false, false, T, T, "", "", P + "_L1_" + T_,
         "unchanged"},
        {"modified ignores the snapshot id", "modified", true, false, T, T, "", "", P + "_L1_" + T_,
         "modified"},
        {"new keeps its local id", "new", false, false, T, T, "", "", P + "_L1_" + T_, "new"},
        {"other status keeps everything", "unchanged", false, false, "", "", "", "", "",
         "unchanged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        auto ent = parcel(c.status);
        if (c.with_snapshot) {
            // The snapshot is stored among the original attributes, not the current ones.
            ent->gml_original_attributes.set(rf::SOURCE_FEATURE_XML_ATTR,
                                             Value(snapshot("EGB_DzialkaEwidencyjna", "SRC_ID")));
        }
        dpd::EntityToGmlOptions options;
        options.historical_close_object = c.close;
        const auto obj = convert(ent, options);
        // Stops the case here on a null result, since the lines below dereference it.
        ASSERT_TRUE(obj);
        EXPECT_EQ(obj->wersja_id, c.wersja);
        EXPECT_EQ(obj->start_wersja_obiekt, c.start_wersja);
        EXPECT_EQ(obj->koniec_wersja_obiekt, c.koniec_wersja);
        EXPECT_EQ(obj->koniec_obiekt, c.koniec_obiekt);
        EXPECT_EQ(obj->gml_id, c.gml_id);
        EXPECT_EQ(obj->change_type, c.change_type);
        EXPECT_EQ(obj->is_new, c.status == "new");
        EXPECT_EQ(obj->is_modified, c.status == "modified");
        // As an input status, "unchanged" is none of those that assign identifiers, so the
        // identifier, version and start fields stay empty. The namespace is set all the same.
        const bool kept = c.status == "unchanged";
        EXPECT_EQ(obj->lokalny_id, kept ? "" : "L1");
        // A new object starts at the export time even though the entity carries a start in 2020;
        // the other statuses that assign identifiers keep the entity's date.
        EXPECT_EQ(obj->start_obiekt, kept ? "" : c.status == "new" ? T : "2020-05-05T08:00:00");
        EXPECT_EQ(obj->przestrzen_nazw, P);
    }
}

TEST_F(gml_object_builder, a_new_entity_without_local_id_gets_one_written_back) {
    // An empty status is treated as new.
    auto ent = parcel("");
    ent->gml_local_id.clear();
    ent->gml_version_id.clear();
    const auto obj = convert(ent);
    ASSERT_TRUE(obj);
    EXPECT_EQ(obj->change_type, "new");
    // 32 hexadecimal digits and 4 hyphens make 36 characters. The same id goes back to the entity,
    // so a later conversion of it meets the id already in place.
    EXPECT_EQ(obj->lokalny_id.size(), 36u);
    EXPECT_EQ(ent->gml_local_id, obj->lokalny_id);
    EXPECT_EQ(obj->gml_id, P + "_" + obj->lokalny_id + "_" + T_);
    EXPECT_EQ(obj->start_obiekt, T);
    EXPECT_EQ(obj->wersja_id, T);
}

TEST_F(gml_object_builder, an_empty_status_override_means_new) {
    dpd::EntityToGmlOptions options;
    // An override that is set but empty differs from one that is not set: it replaces "deleted"
    // and then counts as new.
    options.status_override = "";
    const auto obj = convert(parcel("deleted"), options);
    EXPECT_EQ(obj->change_type, "new");
}

TEST_F(gml_object_builder, a_32_character_local_id_is_hyphenated_in_the_object_and_its_gml_id) {
    auto ent = parcel("modified");
    ent->gml_local_id = "0123456789abcdef0123456789ABCDEF";
    const auto obj = convert(ent);
    // Hyphens split the id into groups of 8, 4, 4, 4 and 12 characters. The case of the letters is
    // left alone, so the capitals at the end survive.
    EXPECT_EQ(obj->lokalny_id, "01234567-89ab-cdef-0123-456789ABCDEF");
    EXPECT_EQ(obj->gml_id, P + "_01234567-89ab-cdef-0123-456789ABCDEF_" + T_);
}

TEST_F(gml_object_builder, an_empty_timestamp_takes_the_current_local_time) {
    // The fixed clock holds only while this object lives, so it must be created before the
    // conversion.
    const kal::clock::ScopedFixedClock fixed(kal::DateTime(2026, 2, 3, 4, 5, 6));
    const auto obj = convert(parcel("new"), {}, P, "");
    EXPECT_EQ(obj->wersja_id, "2026-02-03T04:05:06");
    EXPECT_EQ(obj->gml_id, P + "_L1_2026-02-03T04-05-06");
}

TEST_F(gml_object_builder, a_missing_namespace_is_refused_before_anything_changes) {
    auto ent = parcel("new");
    ent->gml_local_id.clear();
    EntityList labels;
    try {
        dpd::entity_to_gml_object(ent, labels, "", T);
        FAIL() << "no error";
    } catch (const kal::ValueError& error) {
        EXPECT_STREQ(error.what(), "EGIB: brak przestrzeniNazw IIP dla obiektu EGDE.");
    }
    // The namespace is checked before an id is generated. Otherwise a refused entity would be left
    // with an id that no object was written for.
    EXPECT_TRUE(ent->gml_local_id.empty());
}

TEST_F(gml_object_builder, entities_that_are_no_register_objects_give_nothing) {
    // Every entity here fails for one reason: decoration flag, text type, unknown code, no points,
    // or no code. The answer is a null pointer and not an exception, so a caller can pass over
    // them.
    auto decoration = parcel();
    decoration->is_decoration = true;
    auto text = parcel();
    text->entity_type = "TEXT";
    auto unknown = entity("XXXX", {{0, 0}});
    auto no_points = parcel();
    no_points->points.clear();
    auto no_code = parcel();
    no_code->gml_code.clear();
    for (const auto& ent : {decoration, text, unknown, no_points, no_code}) {
        EXPECT_FALSE(convert(ent));
    }
}

TEST_F(gml_object_builder, an_elevation_point_takes_the_class_and_register_of_surz) {
    const auto obj = convert(entity("GES_Rzedna", {{5, 6}}, "new", false));
    ASSERT_TRUE(obj);
    EXPECT_EQ(obj->object_type, "GES_Rzedna");
    // The register follows from the code: this elevation point belongs to GESUT, while its own
    // code is kept.
    EXPECT_EQ(obj->namespace_, rf::GMLNamespace::GESUT);
    EXPECT_EQ(obj->gml_code, "GES_Rzedna");
}

TEST_F(gml_object_builder, attributes_are_transferred_into_the_fields_of_their_names) {
    auto ent = parcel("modified");
    // The map mixes the ways an attribute can go: into a field of the same name, over a core
    // field, left out of the object's attributes, or kept there as an internal mark with a leading
    // underscore.
    ent->gml_attributes = Value::map({{"numer_dzialki", Value("12/3")},
                                      {"object_type", Value("EGB_Inny")},
                                      {"dzialki_po_podziale_local_ids", Value::list({Value("x")})},
                                      {"zrodlo", Value("O")},
                                      {"_split_closed_original", Value(true)}});
    const auto obj = convert(ent);
    EXPECT_EQ(obj->get_field("numer_dzialki").value(), Value("12/3"));
    EXPECT_EQ(obj->attributes["numer_dzialki"], Value("12/3"));
    // An attribute of a core field's name replaces the value set before it.
    EXPECT_EQ(obj->object_type, "EGB_Inny");
    EXPECT_EQ(obj->attributes["object_type"], Value("EGB_Inny"));
    EXPECT_FALSE(obj->attributes.contains("dzialki_po_podziale_local_ids"));
    EXPECT_EQ(obj->attributes["_split_closed_original"], Value(true));
    EXPECT_EQ(obj->get_field("zrodlo").value(), Value("O"));
    // No attribute supplies this field, and it still exists with an empty string as its value.
    EXPECT_EQ(obj->get_field("numer_operatu").value(), Value(""));
}

TEST_F(gml_object_builder, a_life_cycle_field_the_status_keeps_comes_from_its_attribute) {
    struct Case {
        const char* note;
        std::string status;
        std::string local_id;
        Value attributes;
        std::string lokalny_id;
        std::string koniec_wersja;
        std::string koniec_obiekt;
    };
    // Attributes fill the fields, and values that the status or the entity supplies take
    // precedence. A supporting object sets no end dates, so those of its attributes remain. A
    // deletion sets both to T over the attribute. An attribute's local id counts only where the
    // entity has none of its own: A1 is used in the second case and loses to L1 in the third.
    const std::vector<Case> cases = {
        {"a supporting object keeps the end dates of its attributes", "supporting", "L1",
         Value::map({{"koniec_wersja_obiekt", Value("2024-06-01T00:00:00")},
                     {"koniec_obiekt", Value("2024-06-02T00:00:00")}}),
         "L1", "2024-06-01T00:00:00", "2024-06-02T00:00:00"},
        {"a deleted entity without local id keeps the attribute's, and the export's end dates win",
         "deleted", "",
         Value::map({{"lokalny_id", Value("A1")}, {"koniec_obiekt", Value("2024-06-02T00:00:00")}}),
         "A1", T, T},
        {"the entity's own local id wins over the attribute", "modified", "L1",
         Value::map({{"lokalny_id", Value("A1")}}), "L1", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        auto ent = parcel(c.status);
        // Replaces the L1 that the helper sets; the second case needs it empty.
        ent->gml_local_id = c.local_id;
        ent->gml_attributes = c.attributes;
        const auto obj = convert(ent);
        ASSERT_TRUE(obj);
        EXPECT_EQ(obj->lokalny_id, c.lokalny_id);
        EXPECT_EQ(obj->koniec_wersja_obiekt, c.koniec_wersja);
        EXPECT_EQ(obj->koniec_obiekt, c.koniec_obiekt);
    }
}

TEST_F(gml_object_builder, a_control_point_takes_its_name_as_number) {
    auto ent = entity("OSPO", {{1, 2}}, "new", false);
    // The name is given as a number and must come out as text. It fills both number keys, in the
    // fields and in the attributes alike.
    ent->gml_attributes = Value::map({{"nazwa_pkt", Value(1234)}});
    const auto obj = convert(ent);
    for (const char* key : {"nr_pkt", "numer_punktu"}) {
        EXPECT_EQ(obj->get_field(key).value(), Value("1234"));
        EXPECT_EQ(obj->attributes[key], Value("1234"));
    }
    EXPECT_EQ(obj->attributes["kod_obiektu"], Value("OSPO"));
}

struct KindCase {
    const char* note;
    std::string code;
    PointList points;
    bool closed;
    rf::GeometryType expected;
};

TEST_F(gml_object_builder, the_drawing_decides_the_kind_of_a_multi_geometry_code) {
    // A closed drawing is a polygon from three points up; with two it falls back to a point, not
    // to a curve. An open one with two points is a curve. SUWO has a kind of its own, so even a
    // closed ring of three points stays a curve.
    const std::vector<KindCase> cases = {
        {"closed, three points", "OTZT", {{0, 0}, {1, 0}, {1, 1}}, true, rf::GeometryType::POLYGON},
        {"closed, two points", "OTZT", {{0, 0}, {1, 0}}, true, rf::GeometryType::POINT},
        {"open, two points", "OTZT", {{0, 0}, {1, 0}}, false, rf::GeometryType::CURVE},
        {"one point", "OTZT", {{0, 0}}, false, rf::GeometryType::POINT},
        {"fixed kind of the code", "SUWO", {{0, 0}, {1, 0}, {1, 1}}, true, rf::GeometryType::CURVE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        const auto obj = convert(entity(c.code, c.points, "new", c.closed));
        ASSERT_TRUE(obj);
        EXPECT_EQ(obj->geometry_type, c.expected);
    }
}

TEST_F(gml_object_builder, a_polygon_is_turned_to_register_axes_closed_and_cleaned) {
    auto open = convert(parcel("new"));
    // Register axes are the drawing's axes swapped, so (10,0) becomes (0,10). The first point is
    // added again at the end, giving five coordinates from four corners.
    const rf::CoordinateList expected = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
    EXPECT_EQ(open->coordinates, expected);
    // This ring already ends in its first point, so no second closing point is added and four
    // points stay four.
    auto closed_ent = entity("EGDE", {{0, 0}, {10, 0}, {10, 10}, {0, 0}}, "new");
    EXPECT_EQ(convert(closed_ent)->coordinates,
              (rf::CoordinateList{{0, 0}, {0, 10}, {10, 10}, {0, 0}}));
    // A point 0.001 from the one before it goes; one just beyond stays; a line keeps it.
    auto near = entity("EGDE", {{0, 0}, {10, 0}, {10.001, 0}, {10, 10}}, "new");
    // Four points less the near one, plus the closing point, make 4. At a distance of 0.0011
    // nothing is removed, so 4 + 1 = 5.
    EXPECT_EQ(convert(near)->coordinates.size(), 4u);
    auto beyond = entity("EGDE", {{0, 0}, {10, 0}, {10.0011, 0}, {10, 10}}, "new");
    EXPECT_EQ(convert(beyond)->coordinates.size(), 5u);
    auto line = entity("SUWO", {{0, 0}, {10, 0}, {10.0005, 0}}, "new", false);
    // The last two points are only 0.0005 apart, but the cleaning applies to polygons and a line
    // keeps all three.
    EXPECT_EQ(convert(line)->coordinates.size(), 3u);
}

TEST_F(gml_object_builder, a_multipoint_keeps_its_points_unclosed) {
    auto ent = entity("OTZT", {{1, 2}, {3, 4}, {1, 2}}, "new", false);
    // The wrapper named by the source outweighs the drawing here: an open OTZT line is a curve in
    // the kinds test, while this one is a POLYGON with its wrapper in a field. Three points go in
    // and three come out, the repeated one included, with only the axes swapped.
    ent->gml_attributes = Value::map({{"_cad_source_geometry_wrapper", Value("MultiPoint")}});
    const auto obj = convert(ent);
    EXPECT_EQ(obj->geometry_type, rf::GeometryType::POLYGON);
    EXPECT_EQ(obj->get_field("gml_geom_wrapper").value(), Value("MultiPoint"));
    EXPECT_EQ(obj->coordinates, (rf::CoordinateList{{2, 1}, {4, 3}, {2, 1}}));
}

TEST_F(gml_object_builder,
       precision_comes_from_the_coordinates_of_a_history_copy_and_the_source_of_formal_classes) {
    auto ent = entity("EGDE", {{0.125, 0}, {10, 0}, {10, 10}}, "modified");
    dpd::EntityToGmlOptions historical;
    // The override alone makes this a history copy; the entity itself stays "modified".
    historical.status_override = "historical";
    // 0.125 needs three decimals, and that is the precision of the copy. Whole-number coordinates
    // show none, so the second entity falls back to the host's minimum.
    EXPECT_EQ(convert(ent, historical)->get_field("geometry_coordinate_decimals").value(),
              Value(3));
    auto whole = entity("EGDE", {{0, 0}, {10, 0}, {10, 10}}, "modified");
    EXPECT_EQ(convert(whole, historical)->get_field("geometry_coordinate_decimals").value(),
              Value(kal::host::coordinate_rounding::IMPORTED_CONTOUR_MIN_DECIMALS));
    for (const char* status : {"new", "historical", "modified"}) {
        SCOPED_TRACE(status);
        auto building = entity("OTBU", {{0.125, 0}, {10, 0}, {10, 10}}, status);
        // The coordinates alone would suggest three decimals. The stored source precision of 4
        // wins for this class under each of the three statuses.
        building->gml_attributes = Value::map({{"_source_geometry_decimals", Value(4)}});
        EXPECT_EQ(convert(building)->get_field("geometry_coordinate_decimals").value(), Value(4));
    }
}

TEST_F(gml_object_builder, stored_label_values_reach_the_fields) {
    auto ent = parcel("modified");
    ent->gml_attributes = Value::map({{"label_position", Value::list({Value(5.0), Value(6.0)})},
                                      {"label_rotation", Value("0.5")},
                                      {"label_justification", Value("7")}});
    auto obj = convert(ent);
    // The position becomes a tuple but keeps its order: (5, 6) is not swapped the way geometry
    // coordinates are.
    EXPECT_EQ(obj->get_field("label_position").value(), Value::tuple({Value(5.0), Value(6.0)}));
    // Field and attribute hold one rotation.
    EXPECT_EQ(obj->get_field("label_rotation").value(), Value(0.5));
    EXPECT_EQ(obj->attributes["label_rotation"], Value("0.5"));
    // Numeric text is converted for the field, so "7" becomes 7.
    EXPECT_EQ(obj->get_field("label_justification").value(), Value(7));
    // Text that is no number must not fail the conversion; it passes through to field and
    // attribute unchanged.
    ent->gml_attributes = Value::map({{"label_rotation", Value("abc")}});
    obj = convert(ent);
    EXPECT_EQ(obj->get_field("label_rotation").value(), Value("abc"));
    EXPECT_EQ(obj->attributes["label_rotation"], Value("abc"));
}

// The rotation is in degrees, as drawing texts hold it. The source label id has spaces around it
// so that the tests can see them trimmed. The default position lies on or inside the OTBU outlines
// used below.
EntityPtr label_text(double rotation, PointList points = {{5, 5}}) {
    auto text = kal::host::sheet_items::make_entity();
    text->entity_type = "TEXT";
    text->gml_code = "OTBU";
    text->text_content = "bud";
    text->text_rotation = rotation;
    text->points = std::move(points);
    text->gml_attributes = Value::map({{"_source_label_id", Value(" PG_1 ")}});
    return text;
}

TEST_F(gml_object_builder, a_drawing_text_gives_its_rotation_in_radians_to_field_and_attribute) {
    dpd::EntityToGmlOptions options;
    options.matched_label_entity = label_text(90.0);
    const auto obj = convert(entity("OTBU", {{0, 0}, {10, 0}, {10, 10}}, "modified"), options);
    // Degrees become radians and the sign is turned: 90 gives minus pi/2. Field and attribute must
    // hold the same number.
    EXPECT_EQ(obj->get_field("label_rotation").value(), Value(-1.5707963267948966));
    EXPECT_EQ(obj->attributes["label_rotation"], Value(-1.5707963267948966));
    EXPECT_EQ(obj->get_field("label_position").value(), Value::tuple({Value(5.0), Value(5.0)}));
    EXPECT_EQ(obj->get_field("matched_source_label_id").value(), Value("PG_1"));
    // Marks that the label's placement was taken from an actual drawing text.
    EXPECT_EQ(obj->attributes["_cad_explicit_presentation"], Value(true));
}

TEST_F(gml_object_builder, a_new_egib_object_takes_the_label_defaults_over_a_drawing_text) {
    dpd::EntityToGmlOptions options;
    options.matched_label_entity = label_text(30.0);
    const auto obj = convert(parcel("new"), options);
    // By the usual conversion, 30 degrees would give about -0.5236. A new EGiB object ignores that
    // and takes rotation 0 and justification 1, in the attribute as well.
    EXPECT_EQ(obj->get_field("label_rotation").value(), Value(0.0));
    EXPECT_EQ(obj->get_field("label_justification").value(), Value(1));
    EXPECT_EQ(obj->attributes["label_rotation"], Value(0.0));
}

TEST_F(gml_object_builder, a_given_label_without_points_keeps_only_its_source_label_id) {
    dpd::EntityToGmlOptions options;
    // The empty list overrides the default point, so the text has no position. Its rotation is
    // then not taken over either, but the link to the source label remains.
    options.matched_label_entity = label_text(30.0, {});
    options.skip_label_auto_match = true;
    const auto obj = convert(entity("OTBU", {{0, 0}, {10, 0}, {10, 10}}, "modified"), options);
    EXPECT_EQ(obj->get_field("matched_source_label_id").value(), Value("PG_1"));
    EXPECT_FALSE(obj->attributes.contains("label_rotation"));
}

TEST_F(gml_object_builder, a_label_found_by_matching_leaves_the_list_and_skipping_takes_none) {
    auto ent = entity("OTBU", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, "modified");
    auto text = label_text(0.0);
    // Ties the text to the entity by its local id L1, which is what the matching can go by.
    text->gml_attributes.set("label_parent_local_id", Value("L1"));
    EntityList labels = {text};
    dpd::EntityToGmlOptions skip;
    skip.skip_label_auto_match = true;
    // This call has to come first: with matching skipped the list keeps its one text, and the next
    // call takes it out. Removing a used label from the caller's list keeps it from being given to
    // a second object.
    dpd::entity_to_gml_object(ent, labels, P, T, skip);
    EXPECT_EQ(labels.size(), 1u);
    const auto obj = dpd::entity_to_gml_object(ent, labels, P, T);
    EXPECT_TRUE(labels.empty());
    EXPECT_EQ(obj->get_field("label_text").value(), Value("bud"));
}

// A label turned by 30 degrees in the register (katObrotu in radians) is
// written back with that katObrotu from both roads: the rotation stored by
// the reader, and a drawing text carrying it.
TEST_F(gml_object_builder,
       a_label_turned_by_30_degrees_is_written_with_the_source_rotation_on_both_roads) {
    // 30 degrees in radians, 30 * pi / 180. Inside the program the rotation has the opposite sign,
    // so the reader's stored value is the negative of this, and the writer turns it back.
    const double source_kat = 0.523598775598299;
    auto stored = entity("OTBU", {{0, 0}, {10, 0}, {10, 10}}, "modified");
    stored->gml_attributes = Value::map({{"label_position", Value::list({Value(5.0), Value(5.0)})},
                                         {"label_rotation", Value(-source_kat)}});
    dpd::EntityToGmlOptions drawn_options;
    drawn_options.matched_label_entity = label_text(30.0);
    const auto from_stored = convert(stored);
    const auto from_drawing =
        convert(entity("OTBU", {{0, 0}, {10, 0}, {10, 10}}, "modified"), drawn_options);
    for (const auto& obj : {from_stored, from_drawing}) {
        const Value field = obj->get_field("label_rotation").value();
        // The constant is rounded to 15 decimals while the drawing road computes its value, so the
        // two are compared with a tolerance and not for equality.
        EXPECT_NEAR(field.as_float(), -source_kat, 1e-12);
        EXPECT_EQ(field, obj->attributes["label_rotation"]);
        const auto member = kal::sketchboard::schema_writer::shared::build_prezentacja_graficzna(
            *obj, "ot2021", "urn:ogc:def:crs:EPSG::2177");
        // Stays empty when the presentation has no katObrotu at all, which the assertion after the
        // loop tells apart from a wrong value.
        std::optional<std::string> written;
        for (const auto& element : member.iter()) {
            if (element.local_name() == "katObrotu") {
                written = element.text_or_empty();
            }
        }
        ASSERT_TRUE(written);
        EXPECT_NEAR(std::stod(*written), source_kat, 1e-12);
    }
}

// An empty Value for the holes means that the attribute is left out, not that an empty list is
// stored.
struct ContourCase {
    const char* note;
    PointList current;
    Value current_holes;
    bool expected;
};

TEST_F(gml_object_builder, contour_geometry_change_is_pinned_at_its_tolerance) {
    // Serves as both original and current ring of the entity; the ring under test is passed to the
    // function separately.
    const PointList source = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const Value hole = Value::list({pts({{2, 2}, {3, 2}, {3, 3}})});
    // The tolerance is inclusive, so 0.0005 is no change and 0.0006 is one. Vertices are compared
    // by position in the list: the same square begun at another corner counts as changed. A
    // repeated closing point is disregarded, so five points can equal four. A hole the source did
    // not have is a change even under an identical outline.
    const std::vector<ContourCase> cases = {
        {"moved by 0.0004", {{0.0004, 0}, {10, 0}, {10, 10}, {0, 10}}, Value(), false},
        {"moved by exactly 0.0005", {{0.0005, 0}, {10, 0}, {10, 10}, {0, 10}}, Value(), false},
        {"moved by 0.0006", {{0.0006, 0}, {10, 0}, {10, 10}, {0, 10}}, Value(), true},
        {"started at another vertex", {{10, 0}, {10, 10}, {0, 10}, {0, 0}}, Value(), true},
        {"closing point repeated", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, Value(), false},
        {"hole added", source, hole, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        auto ent = entity("EGUG", source, "modified");
        Value attrs = Value::map();
        if (!c.current_holes.is_none()) {
            attrs.set("interior_rings", c.current_holes);
        }
        EXPECT_EQ(dpd::contour_geometry_changed(*ent, c.current, attrs), c.expected);
    }
    auto without_source = entity("EGUG", source, "modified");
    // Without a source ring there is nothing to compare with, and the answer is "not changed"
    // however different the current points are.
    without_source->gml_original_points.clear();
    EXPECT_FALSE(dpd::contour_geometry_changed(*without_source, {{5, 5}}, Value::map()));
}

TEST_F(gml_object_builder,
       a_modified_contour_carries_its_baseline_geometry_change_and_source_vertices) {
    auto ent = entity("EGUG", {{0, 0}, {10, 0}, {10, 10}}, "modified");
    ent->gml_original_attributes.set(rf::SOURCE_FEATURE_XML_ATTR,
                                     Value(snapshot("EGB_KonturUzytkuGruntowego", "K1")));
    // Moves only the current ring, far beyond the tolerance; the original still starts at (0,0),
    // which is where the baseline gets its first coordinate.
    ent->points[0] = {0.5, 0};
    const auto obj = convert(ent);
    const auto baseline = dpd::object_field(*obj, "_carry_baseline");
    // Needed before the baseline is dereferenced below.
    ASSERT_TRUE(baseline);
    EXPECT_EQ(baseline->coordinates.front(), (rf::Coordinate{0, 0}));
    EXPECT_EQ(obj->get_field("_carry_geometry_changed").value(), Value(true));
    // The source vertices are the three original points, without the closing point that polygon
    // coordinates have.
    EXPECT_EQ(obj->get_field("_source_vertices").value().size(), 3u);
    // The baseline is itself a converted object, but it carries no baseline of its own, so the
    // nesting ends after one level.
    EXPECT_FALSE(dpd::object_field(*baseline, "_carry_baseline"));
}

TEST_F(gml_object_builder,
       a_snapshot_is_parsed_once_per_export_and_a_broken_one_counts_as_missing) {
    auto ent = parcel("modified");
    ent->gml_original_attributes.set(rf::SOURCE_FEATURE_XML_ATTR,
                                     Value(snapshot("EGB_DzialkaEwidencyjna", "S1")));
    auto broken = parcel("from_gml");
    broken->gml_original_attributes.set(rf::SOURCE_FEATURE_XML_ATTR, Value("<egb:x"));
    // Readings are shared for as long as this object lives, so it must exist before the first
    // conversion. Two conversions of one entity then parse its snapshot once. The modified entity
    // does not use the snapshot's id for its own, yet the snapshot is still read.
    const dpd::SnapshotReadings readings;
    convert(ent);
    convert(ent);
    EXPECT_EQ(readings.parse_count(), 1u);
    // The unreadable text raises no error. The entity is handled like one from the source without
    // a snapshot and gets an identifier with the export time.
    EXPECT_EQ(convert(broken)->gml_id, P + "_L1_" + T_);
}

// The snapshot is read with the hardened parser: an entity declared in it is
// never expanded, so nothing from outside can reach an identifier.
TEST_F(gml_object_builder,
       a_snapshot_declaring_entities_never_brings_their_text_into_the_identifier) {
    auto ent = parcel("from_gml");
    ent->gml_original_attributes.set(
        rf::SOURCE_FEATURE_XML_ATTR,
        Value("<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY e SYSTEM \"file:///etc/hostname\">"
              "<!ENTITY i \"INNER\">]><d xmlns:gml=\"http://www.opengis.net/gml/3.2\" "
              "gml:id=\"X&i;&e;\"/>"));
    const auto obj = convert(ent);
    EXPECT_EQ(obj->gml_id.find("INNER"), std::string::npos);
    // Either outcome is accepted: the parser refuses the document and the identifier is built as
    // if there were no snapshot, or it reads the document and leaves the entities out, so that
    // only "X" remains.
    EXPECT_TRUE(obj->gml_id == P + "_L1_" + T_ || obj->gml_id == "X") << obj->gml_id;
}

TEST_F(gml_object_builder, holes_slope_tops_and_directions_take_register_axes) {
    auto ent = parcel("new");
    ent->gml_attributes =
        Value::map({{"interior_rings", Value::list({pts({{2, 3}, {4, 3}, {4, 5}})})},
                    {"poczatek_gory_skarpy", pts({{1, 2}}).at(0)}});
    // A hole's (2,3) becomes (3,2), like the outline. The rings move to their own member and leave
    // the attributes. A parcel has no slope top, so that value is dropped from fields and
    // attributes both.
    auto obj = convert(ent);
    ASSERT_EQ(obj->interior_rings.size(), 1u);
    EXPECT_EQ(obj->interior_rings[0].front(), (rf::Coordinate{3, 2}));
    EXPECT_FALSE(obj->attributes.contains("interior_rings"));
    EXPECT_FALSE(obj->attributes.contains("poczatek_gory_skarpy"));
    EXPECT_FALSE(obj->get_field("poczatek_gory_skarpy"));

    // The same attribute on a slope is kept: (1,2) turns into the tuple (2,1) in a field, and the
    // raw attribute is removed.
    auto slope = entity("OTRK", {{0, 0}, {10, 0}, {10, 10}}, "new");
    slope->gml_attributes = Value::map({{"poczatek_gory_skarpy", pts({{1, 2}}).at(0)}});
    obj = convert(slope);
    EXPECT_EQ(obj->get_field("poczatek_gory_skarpy").value(),
              Value::tuple({Value(2.0), Value(1.0)}));
    EXPECT_FALSE(obj->attributes.contains("poczatek_gory_skarpy"));

    // OTBT has its direction line rewritten as tuples, in field and attribute. OTOG takes the same
    // input and leaves its points as they came, so the type of the first point tells the two
    // apart.
    const Value direction = pts({{1, 2}, {3, 4}});
    for (const char* code : {"OTBT", "OTOG"}) {
        SCOPED_TRACE(code);
        auto directed = entity(code, {{0, 0}, {10, 0}, {10, 10}}, "new");
        directed->gml_attributes = Value::map({{"polilinia_kierunkowa", direction}});
        obj = convert(directed);
        const bool normalised = std::string(code) == "OTBT";
        EXPECT_EQ(obj->get_field("polilinia_kierunkowa").value().at(0).is_tuple(), normalised);
        EXPECT_EQ(obj->attributes["polilinia_kierunkowa"].at(0).is_tuple(), normalised);
    }
}

TEST_F(gml_object_builder, a_multi_surface_from_the_drawing_changes_its_first_part_only) {
    const Value second =
        Value::map({{"coordinates", Value::list({Value::tuple({Value(50.0), Value(50.0)})})}});
    // The first part begins with no coordinates and an arc mark, so whatever is found there later
    // came from the conversion.
    const Value parts =
        Value::list({Value::map({{"coordinates", Value::list()},
                                 {"_gml_exterior_segment_type", Value("ArcString")}}),
                     second});
    auto ent = entity("OTBU", {{0, 0}, {10, 0}, {10, 10}}, "modified");
    ent->gml_attributes = Value::map({{"_gml_surface_parts", parts}});
    auto obj = convert(ent);
    const Value written = obj->attributes["_gml_surface_parts"];
    // The drawing's three vertices plus the closing point replace the first part's coordinates.
    // The segment type goes with the old coordinates, and the second part is untouched.
    EXPECT_EQ(written.at(0)["coordinates"].size(), 4u);
    EXPECT_FALSE(written.at(0).contains("_gml_exterior_segment_type"));
    EXPECT_EQ(written.at(1), second);
    dpd::EntityToGmlOptions from_source;
    // When the points are passed in as source geometry, the drawing does not overwrite the first
    // part and the list of parts is carried over as it was.
    from_source.source_points = PointList{{0, 0}, {10, 0}, {10, 10}};
    obj = convert(ent, from_source);
    EXPECT_EQ(obj->attributes["_gml_surface_parts"], parts);
}

/// The host's tables with one code that has a class but neither a register
/// nor a geometry kind.
class TablesWithBareCode final : public kal::host::feature_code_tables::Api {
public:
    // Works on a copy of the host's table, so the added code does not reach the table it was
    // copied from.
    TablesWithBareCode() {
        m_types = kal::host::feature_code_tables::CODE_TO_OBJECT_TYPE();
        m_types.emplace("XXBR", "OT_Budowle");
    }
    // Returns a reference, so the table has to be a member that lives as long as this object.
    const std::unordered_map<std::string, std::string>& CODE_TO_OBJECT_TYPE() const override {
        return m_types;
    }
    std::string bdot500_nawierzchnia_label(std::string_view prefix,
                                           std::string_view kind) const override {
        return kal::host::feature_code_tables::bdot500_nawierzchnia_label(prefix, kind);
    }
    std::string normalize_bdot500_nawierzchnia_text(std::string_view code, std::string_view label,
                                                    std::string_view kind) const override {
        return kal::host::feature_code_tables::normalize_bdot500_nawierzchnia_text(code, label,
                                                                                   kind);
    }

private:
    std::unordered_map<std::string, std::string> m_types;
};

TEST_F(gml_object_builder,
       a_code_without_register_or_kind_gives_a_bdot500_point_and_a_gml_error_text) {
    // The argument is built before provide runs, so the constructor copies the table that was in
    // force until then.
    kal::plugin::Registry::instance().provide<kal::host::feature_code_tables::Api>(
        kal::host::feature_code_tables::MODULE_NAME, std::make_shared<TablesWithBareCode>());
    dp::reset_for_tests();
    // A closed ring of three points would be a polygon for a code of several kinds. This code has
    // no kind listed, so it falls back to a point, and its missing register to BDOT500.
    auto ent = entity("XXBR", {{0, 0}, {10, 0}, {10, 10}}, "new");
    const auto obj = convert(ent);
    ASSERT_TRUE(obj);
    EXPECT_EQ(obj->namespace_, rf::GMLNamespace::BDOT500);
    EXPECT_EQ(obj->geometry_type, rf::GeometryType::POINT);
    EntityList labels;
    // The error names the entity by this id. In the parcel's test the id is empty and the message
    // names the code EGDE instead; its prefix there is "EGIB", while other registers get "GML".
    ent->gml_local_id = "L9";
    try {
        dpd::entity_to_gml_object(ent, labels, "", T);
        FAIL() << "no error";
    } catch (const kal::ValueError& error) {
        EXPECT_STREQ(error.what(), "GML: brak przestrzeniNazw IIP dla obiektu L9.");
    }
}

} // namespace
