/*
 * Checks which attributes of a source object reach the drawing entity, in what order and in what
 * form. Each test builds an object, sets typed fields, the free attribute map or both, and
 * inspects the single map that the collector returns. Fields generally come first and the free map
 * fills the gaps, though a label justification in the free map overrides its field. Values such as
 * coordinate pairs are converted on the way, and unreadable ones are dropped or passed through
 * depending on the key.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/control_points/tests/control_point_keys_cases.hpp"
#include "sketchboard/feature_bridge/detail/labels.hpp"
#include "sketchboard/feature_bridge/tests/conversion_fixture.hpp"

namespace kal::sketchboard::feature_bridge {
namespace {

using namespace testing;
using Strings = std::vector<std::string>;
namespace rf = kal::host::register_features;

class EntityAttributes : public ConversionTest {
protected:
    // Runs the collector afresh on every call, so a test can change the object and collect again
    // to see the effect of that one change.
    kal::Value collect(const GMLObjectPtr& obj) { return imp()._collect_all_attributes(*obj); }
};

// The parameters are doubles, so pair(1, 2) holds the floats 1.0 and 2.0, the form in which
// converted positions are expected.
kal::Value pair(double a, double b) { return kal::Value::tuple({a, b}); }

TEST_F(EntityAttributes, KeyOrderAcrossGroups) {
    GMLObjectPtr well = make_object("GES_UrzadzeniaSiecKanalizacyjna",
                                    {{"rodzaj_urzadzenia", "k"}, {"zrodlo", "O"}, {"status", "i"}});
    well->set_field("gml_geom_wrapper", "MultiPoint");
    well->interior_rings = {{{0, 0}, {0, 1}, {1, 1}, {0, 0}}};
    well->attributes = kal::Value::map({{"_gml_surface_patch_type", "PolygonPatch"},
                                        {"symbol_rotation", 0.5},
                                        {"_rodzaje_sieci", kal::Value::list({"k"})},
                                        {"rodzaj_sieci", "k"},
                                        {rf::SOURCE_FEATURE_XML_ATTR, "<a/>"},
                                        {"linked_parent_center", kal::Value::list({"1.5", 2})}});
    const kal::Value attrs = collect(well);
    // The order is part of the result, so the whole key list is compared. It does not follow the
    // order in which the map was filled: the surface patch type was set first but comes next to
    // last.
    EXPECT_EQ(attrs.keys(),
              (Strings{"_cad_source_geometry_wrapper", "zrodlo", "status", "rodzaj_urzadzenia",
                       "linked_rzedna_local_ids", rf::SOURCE_FEATURE_XML_ATTR,
                       "linked_parent_center", "rodzaj_sieci", "_rodzaje_sieci", "symbol_rotation",
                       "_gml_surface_patch_type", "interior_rings"}));
    // A list holding a text and a whole number comes out as a tuple of two floats.
    EXPECT_EQ(attrs["linked_parent_center"], pair(1.5, 2.0));
    // Ring points are written with their axes swapped: the second point, (0, 1), has 1.0 as its
    // first coordinate.
    EXPECT_EQ(attrs["interior_rings"].at(0).at(1).at(0), kal::Value(1.0));
    EXPECT_FALSE(attrs.contains("object_type"));
}

TEST_F(EntityAttributes, FreeMapKeysComeInTheirListOrderWhateverTheMapsOrderAndSize) {
    // The attribute map holds the keys read from it in the reverse of their
    // list order, among forty keys that are not read (so that it is large
    // enough to be indexed): the result lists them in the list order.
    GMLObjectPtr well = make_object("GES_UrzadzeniaSiecKanalizacyjna");
    kal::Value free = kal::Value::map();
    for (int i = 0; i < 20; ++i) {
        free.set("unread_before_" + std::to_string(i), i);
    }
    free.set("_source_empty_building_parcel_ref_count", 2);
    free.set("_gml_curve_wrapper", "Curve");
    free.set("symbol_rotation", 0.25);
    free.set("u_h", "0.01");
    free.set("kod_obiektu", "SUUK");
    free.set("wymiar_poprzeczny", 300);
    free.set("rodzaj", "k");
    free.set("label_reference_position", kal::Value::list({5, 6}));
    free.set(rf::SOURCE_PRESENTATION_XMLS_ATTR, kal::Value::list({"<p/>"}));
    free.set(rf::SOURCE_FEATURE_XML_ATTR, "<a/>");
    for (int i = 0; i < 20; ++i) {
        free.set("unread_after_" + std::to_string(i), i);
    }
    well->attributes = free;
    const kal::Value attrs = collect(well);
    Strings read;
    // Keys that come from the object's fields are filtered out, leaving only those the free map
    // supplied.
    for (const std::string& key : attrs.keys()) {
        if (free.contains(key)) {
            read.push_back(key);
        }
    }
    EXPECT_EQ(read, (Strings{rf::SOURCE_FEATURE_XML_ATTR, rf::SOURCE_PRESENTATION_XMLS_ATTR,
                             "label_reference_position", "rodzaj", "wymiar_poprzeczny",
                             "kod_obiektu", "u_h", "symbol_rotation", "_gml_curve_wrapper",
                             "_source_empty_building_parcel_ref_count"}));
    EXPECT_EQ(attrs["label_reference_position"], pair(5.0, 6.0));
    EXPECT_EQ(attrs["wymiar_poprzeczny"], kal::Value(300));
    // One key from each end of the filler shows that unknown keys are not carried over.
    EXPECT_FALSE(attrs.contains("unread_before_0"));
    EXPECT_FALSE(attrs.contains("unread_after_19"));
}

TEST_F(EntityAttributes, SkippedAndKeptValues) {
    GMLObjectPtr parcel = make_object("EGB_Dzialka");
    // The short type name is replaced by the full one when the object is made. The parcel's
    // expectations below depend on that type, so the test stops here if it differs.
    ASSERT_EQ(parcel->object_type, "EGB_DzialkaEwidencyjna");
    parcel->set_field("pole_ewidencyjne", kal::Value());
    parcel->set_field("zrodlo", "X");
    const kal::Value parcel_attrs = collect(parcel);
    // For a parcel a null in this field is kept as a key with a null value; the building below has
    // the same null and gets no key.
    ASSERT_TRUE(parcel_attrs.contains("pole_ewidencyjne"));
    EXPECT_TRUE(parcel_attrs["pole_ewidencyjne"].is_none());
    EXPECT_FALSE(parcel_attrs.contains("zrodlo"));

    GMLObjectPtr building =
        make_object("OT_BudynekNiewykazanyWEGIB",
                    {{"liczba_kondygnacji_podziemnych", 0}, {"nazwa_wlasna", ""}, {"zrodlo", ""}});
    building->set_field("pole_ewidencyjne", kal::Value());
    const kal::Value attrs = collect(building);
    // Zero is a real value and must survive, so the skipping cannot rest on a plain truth test.
    EXPECT_EQ(attrs["liczba_kondygnacji_podziemnych"], kal::Value(0));
    EXPECT_FALSE(attrs.contains("nazwa_wlasna"));
    EXPECT_FALSE(attrs.contains("zrodlo"));
    EXPECT_FALSE(attrs.contains("pole_ewidencyjne"));
}

TEST_F(EntityAttributes, ConvertedKeys) {
    struct Case {
        std::string key;
        kal::Value stored;
        // Empty when the key must be missing from the result altogether, which is different from
        // being written as null.
        std::optional<kal::Value> written;
    };
    // A label position needs two readable numbers and keeps their order, while the slope start has
    // its axes swapped, (5000, 7000) to (7000, 5000), and passes unreadable text through
    // unchanged. A direction line needs at least two points, and one bad point drops the whole
    // line.
    const std::vector<Case> cases = {
        {"label_position", kal::Value::list({"12.5", 7}), pair(12.5, 7.0)},
        {"label_position", kal::Value::list({1}), std::nullopt},
        {"label_position", kal::Value("1 2"), std::nullopt},
        {"label_position", kal::Value::list({"a", 2}), std::nullopt},
        {"poczatek_gory_skarpy", pair(5000.0, 7000.0), pair(7000.0, 5000.0)},
        {"poczatek_gory_skarpy", kal::Value("x"), kal::Value("x")},
        {"polilinia_kierunkowa", kal::Value::list({pair(1, 2), pair(3, 4)}),
         kal::Value::list({pair(1.0, 2.0), pair(3.0, 4.0)})},
        {"polilinia_kierunkowa", kal::Value::list({pair(1, 2)}), std::nullopt},
        {"polilinia_kierunkowa", kal::Value::list({pair(1, 2), kal::Value::tuple({3})}),
         std::nullopt},
        {"polilinia_kierunkowa", kal::Value::list({pair(1, 2), kal::Value::tuple({"a", 4})}),
         std::nullopt},
    };
    for (const Case& c : cases) {
        GMLObjectPtr obj = make_object("OT_Skarpa");
        // Each case gets a new object, so a value stored for one key cannot show up in the next
        // case.
        obj->set_field(c.key, c.stored);
        const kal::Value attrs = collect(obj);
        if (c.written) {
            EXPECT_EQ(attrs.get_or(c.key), *c.written) << c.key;
        } else {
            EXPECT_FALSE(attrs.contains(c.key)) << c.key;
        }
    }
}

TEST_F(EntityAttributes, Justification) {
    GMLObjectPtr obj = make_object("OT_Budowle");
    obj->set_field("label_justification", "5");
    // No explicit free value and no label position: not written.
    EXPECT_FALSE(collect(obj).contains("label_justification"));
    // The label position is what lets the field's justification through; the text "5" is then
    // written as a whole number.
    obj->set_field("label_position", pair(1, 2));
    EXPECT_EQ(collect(obj)["label_justification"], kal::Value(5));
    // The free value takes precedence over the field, and its fraction is cut off, not rounded:
    // 7.9 becomes 7.
    obj->attributes.set("label_justification", 7.9);
    EXPECT_EQ(collect(obj)["label_justification"], kal::Value(7));
    // An unreadable free value does not block the field, so the result returns to 5. Once the
    // field is unreadable too, the key disappears.
    obj->attributes.set("label_justification", "x");
    EXPECT_EQ(collect(obj)["label_justification"], kal::Value(5));
    obj->set_field("label_justification", "abc");
    EXPECT_FALSE(collect(obj).contains("label_justification"));
}

TEST_F(EntityAttributes, JustificationByTheLabelRuleWhenThePositionIsNull) {
    // The source label position: the field, else the free value; a null free
    // value counts as no position, as for the label entities.
    struct Case {
        const char* what;
        bool field_position;
        // Two kinds of absence are kept apart: an empty optional leaves the key out of the map,
        // while a null Value stores the key with no value.
        std::optional<kal::Value> free_position;
        std::optional<long long> expected;
    };
    const std::vector<Case> cases = {
        {"null free position", false, kal::Value(), std::nullopt},
        {"no position", false, std::nullopt, std::nullopt},
        {"free position", false, pair(1, 2), 7},
        {"field position, null free one", true, kal::Value(), 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GMLObjectPtr obj = make_object("OT_Budowle", {{"label_justification", kal::Value(7)}});
        if (c.field_position) {
            obj->set_field("label_position", pair(1, 2));
        }
        if (c.free_position) {
            obj->attributes.set("label_position", *c.free_position);
        }
        // The importer's own method and the label helper must give the same answer, or the written
        // attribute would disagree with the label that is drawn.
        EXPECT_EQ(imp()._get_explicit_label_justification(*obj), c.expected);
        const std::optional<std::int64_t> label_rule = detail::explicit_label_justification(*obj);
        // Converted to long long so that both rules are compared with the same expected type.
        EXPECT_EQ(label_rule ? std::optional<long long>(*label_rule) : std::nullopt, c.expected);
        const kal::Value attrs = collect(obj);
        if (c.expected) {
            EXPECT_EQ(attrs["label_justification"], kal::Value(*c.expected));
        } else {
            EXPECT_FALSE(attrs.contains("label_justification"));
        }
    }
}

TEST_F(EntityAttributes, FillIns) {
    GMLObjectPtr pipe = make_object("GES_PrzewodWodociagowy");
    pipe->set_field("rodzaj_sieci", kal::Value());
    pipe->attributes.set("rodzaj_sieci", "w");
    // A null field counts as a gap, so the free map's "w" takes its place.
    EXPECT_EQ(collect(pipe)["rodzaj_sieci"], kal::Value("w"));
    pipe->attributes.set("rodzaj_sieci", kal::Value());
    const kal::Value none = collect(pipe);
    // With null on both sides the key stays, holding null, instead of vanishing.
    ASSERT_TRUE(none.contains("rodzaj_sieci"));
    EXPECT_TRUE(none["rodzaj_sieci"].is_none());

    GMLObjectPtr obj = make_object("OT_Budowle");
    obj->attributes.set("label_reference_position", kal::Value::tuple({3, 4}));
    // The free reference position is used until the field is set; after that the field's pair wins
    // although the free one is still there.
    EXPECT_EQ(collect(obj)["label_reference_position"], pair(3.0, 4.0));
    obj->set_field("label_reference_position", kal::Value::tuple({1, 2}));
    EXPECT_EQ(collect(obj)["label_reference_position"], pair(1.0, 2.0));
    obj->attributes.set("linked_parent_network_codes", "");
    EXPECT_EQ(collect(obj)["linked_parent_network_codes"], kal::Value::list());
}

TEST_F(EntityAttributes, FieldValuesBeatTheFreeMapInTheFillIns) {
    // A utility key and a control-point key set on the object keep their
    // field value; the free map fills in only what the fields left out.
    GMLObjectPtr pipe = make_object("GES_PrzewodWodociagowy", {{"srednica", kal::Value(110)}});
    // The two sources disagree on purpose, 110 against 200, so the result shows which one was
    // used.
    pipe->attributes.set("srednica", kal::Value(200));
    pipe->attributes.set("wiazka", "t");
    const kal::Value pipe_attrs = collect(pipe);
    EXPECT_EQ(pipe_attrs["srednica"], kal::Value(110));
    EXPECT_EQ(pipe_attrs["wiazka"], kal::Value("t"));

    GMLObjectPtr point = make_object("OS_PunktOsnowyPoziomej", {{"nr_pkt", "12"}});
    // The same rule for a control point: number 12 from the field stands, and the remark, which no
    // field holds, comes from the map.
    point->attributes.set("nr_pkt", "99");
    point->attributes.set("uwagi", "z wywiadu");
    const kal::Value point_attrs = collect(point);
    EXPECT_EQ(point_attrs["nr_pkt"], kal::Value("12"));
    EXPECT_EQ(point_attrs["uwagi"], kal::Value("z wywiadu"));
}

TEST_F(EntityAttributes, ControlPointKeysStoredByTheReaderAreCarriedOn) {
    // The cases the reader runs as well: each key it stores in the attribute
    // map reaches the entity with its value, in the reader's order, whatever
    // the order of the map.
    for (const auto& c : kal::control_points::testing::control_point_keys_cases()) {
        SCOPED_TRACE(c.what);
        GMLObjectPtr obj = make_object("OT_Budowle");
        // Filled backwards, so that a collector which merely copied the map's order would fail the
        // comparison with c.stored.
        for (auto key = c.stored.rbegin(); key != c.stored.rend(); ++key) {
            obj->attributes.set(*key, c.fields[*key]);
        }
        const kal::Value attrs = collect(obj);
        Strings carried;
        for (const std::string& key : attrs.keys()) {
            // Leaves out keys that the collector adds from elsewhere, so that only the stored ones
            // are compared.
            if (obj->attributes.contains(key)) {
                carried.push_back(key);
            }
        }
        // Compares the order as well as the set of keys; the values are checked one by one
        // afterwards.
        EXPECT_EQ(carried, c.stored);
        for (const std::string& key : c.stored) {
            EXPECT_EQ(attrs[key], c.fields[key]) << key;
        }
    }
}

TEST_F(EntityAttributes, ControlPointLifeCycle) {
    GMLObjectPtr point = make_object("OS_PunktOsnowyPoziomej");
    // Set as a member of the object and not through the attribute map. The end date reaches the
    // result, while the start of the version, which was never set, leaves no key.
    point->koniec_obiekt = "2024-01-01";
    point->attributes.set("nr_pkt", "12");
    const kal::Value attrs = collect(point);
    EXPECT_EQ(attrs["koniec_obiekt"], kal::Value("2024-01-01"));
    EXPECT_FALSE(attrs.contains("start_wersja_obiekt"));
    EXPECT_EQ(attrs["nr_pkt"], kal::Value("12"));
    // The same end date on an object of another type is not written, so this life cycle key
    // depends on the object being a control point.
    GMLObjectPtr other = make_object("OT_Budowle");
    other->koniec_obiekt = "2024-01-01";
    EXPECT_FALSE(collect(other).contains("koniec_obiekt"));
}

} // namespace
} // namespace kal::sketchboard::feature_bridge
