/*
 * Checks how many decimals a register object, a drawing entity or a bare list of points is taken
 * to have, and what rounding to that count does to the geometry. Recorded counts are set up on an
 * object's fields or in an entity's attribute map and the chosen count is compared, while the
 * inference tests read it off the numbers themselves. The later tests follow an entity through
 * capture, which records its count, and canonicalization, which rounds by it. The last test works
 * on the shared plugin registry and leaves the module unregistered.
 */
#include "host/coordinate_rounding/tests/test_support.hpp"

// The count is looked up in order: the field, then the attribute, then the default of 2. A
// candidate that is null, a boolean, unreadable text or out of range is passed over rather than
// raising an error, so "abc" in the field with 3 in the attribute gives 3, and 18 with no
// attribute gives 2.
TEST(precision, object_precision_comes_from_the_field_then_the_attribute) {
    struct Case {
        const char* note;
        std::optional<Value> field;
        std::optional<Value> attribute;
        int expected;
    };
    const Case cases[] = {
        {"nothing recorded", std::nullopt, std::nullopt, 2},
        {"attribute", std::nullopt, Value(3), 3},
        {"field wins", Value(4), Value(3), 4},
        {"null field", Value(), Value(3), 3},
        {"integral float", Value(5.0), std::nullopt, 5},
        {"decimal text", Value("6"), std::nullopt, 6},
        {"unreadable field", Value("abc"), Value(3), 3},
        {"negative", Value(-1), std::nullopt, 2},
        {"sixteen", Value(16), std::nullopt, 16},
        {"seventeen, the most a double holds", Value(17), std::nullopt, 17},
        {"eighteen", Value(18), std::nullopt, 2},
        {"seventeen in the attribute", std::nullopt, Value(17), 17},
        {"bool", Value(true), std::nullopt, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        auto obj = rf::GMLObject::make("OT_Ogrodzenia");
        if (c.field) {
            obj->set_field("geometry_coordinate_decimals", *c.field);
        }
        if (c.attribute) {
            obj->attributes.set(cr::SOURCE_GEOMETRY_DECIMALS_ATTR, *c.attribute);
        }
        EXPECT_EQ(cr::geometry_decimals_for_gml_object(*obj), c.expected);
    }
}

TEST(precision, a_source_vertex_index_raises_the_precision_of_its_vertices) {
    // Register pairs are (northing, easting); the index is keyed in drawing axes.
    auto obj = rf::GMLObject::make("GES_PrzewodGazowy");
    obj->coordinates = {{5600000.12, 7400000.5}, {5600001.1234, 7400001.0}};
    obj->set_field("geometry_coordinate_decimals", Value(2));

    // The stream holds the object's two vertices with their ordinates swapped, plus a vertex the
    // object does not have. That third one carries six decimals, so the result of 4 further down
    // also shows that index entries for foreign vertices do not raise the object's precision.
    const PointList stream = {{7400001.0, 5600001.1234}, {7400000.5, 5600000.12}, {1.5, 2.123456}};
    const Value index = cr::build_source_vertex_index(stream);
    EXPECT_EQ(index.size(), 2u); // the two-decimal vertex has nothing to say
    // A vertex takes the larger count of its two ordinates: 7400001.0 has one decimal and
    // 5600001.1234 has four, which gives 4.
    EXPECT_EQ(cr::vertex_index_decimals(index, {7400001.0, 5600001.1234}), 4);
    EXPECT_FALSE(cr::vertex_index_decimals(index, {7400000.5, 5600000.12}).has_value());

    obj->set_field(cr::VERTEX_SOURCE_DECIMALS_ATTR, index);
    EXPECT_EQ(cr::geometry_decimals_for_gml_object(*obj), 4);

    // Limited to other vertices, the index has nothing to say.
    const Value limited =
        cr::build_source_vertex_index(stream, std::set<Point>{{7400000.5, 5600000.12}});
    EXPECT_TRUE(limited.empty());
    // The empty index replaces the earlier one, so the count falls back to the 2 in the field.
    obj->set_field(cr::VERTEX_SOURCE_DECIMALS_ATTR, limited);
    EXPECT_EQ(cr::geometry_decimals_for_gml_object(*obj), 2);
    EXPECT_TRUE(cr::build_source_vertex_index({}).empty());
}

TEST(precision, inferred_precision_reads_the_numbers_with_a_floor_and_a_cap) {
    // Both ordinates show one decimal, so the floor decides. The third argument replaces that
    // floor, and with 0 the same point gives 1.
    EXPECT_EQ(cr::infer_coordinate_decimals({{1.5, 2.0}}), cr::IMPORTED_CONTOUR_MIN_DECIMALS);
    EXPECT_EQ(cr::infer_coordinate_decimals({{5600000.123, 7400000.1}}), 3);
    // Ring vertices count as well: 0.12345 in the second argument lifts the result to 5.
    EXPECT_EQ(cr::infer_coordinate_decimals({{1.5, 2.0}}, {{{0.12345, 1.0}}}), 5);
    EXPECT_EQ(cr::infer_coordinate_decimals({{1.5, 2.0}}, {}, 0), 1);
    EXPECT_EQ(cr::infer_coordinate_decimals({}, {}, 4), 4);
    // The sum is 0.30000000000000004, whose 17 decimals are cut to the cap. In the case after it
    // the NaN adds nothing and 1e-05 alone gives 5.
    EXPECT_EQ(cr::infer_coordinate_decimals({{0.1 + 0.2, 1.0}}), cr::MAX_INFERRED_DECIMALS);
    EXPECT_EQ(cr::infer_coordinate_decimals({{1e-5, kNan}}), 5);
}

// The decimals read off an ordinate are those of its shortest text, as
// Python writes it ("5600000.0" has one, "1e-05" five, "1e+16" none),
// whatever the magnitude and length of the fraction.
TEST(precision, inferred_decimals_are_those_of_the_shortest_text) {
    const auto of_text = [](double value) {
        return std::min(cr::MAX_INFERRED_DECIMALS,
                        cr::coordinate_decimal_places(kal::py::py_repr_float(value)));
    };
    // The floor is 0 here, since a higher one would hide wrong counts below it.
    const auto inferred = [](double value) {
        return cr::infer_coordinate_decimals({{value, value}}, {}, 0);
    };
    for (const auto& written : written_coordinates(0x2545F4914F6CDD1DULL, 20, 20000)) {
        const double value = written.value;
        SCOPED_TRACE(kal::py::py_repr_float(value));
        ASSERT_EQ(inferred(value), of_text(value));
    }
    // At the edges of the texts without an exponent and of the exact products.
    for (const double value : {1e-3, 9.99e-4, 1e-4, 9.9e-5, 1e15, 999999999999999.9, 1e16,
                               1125899906842624.0, 1125899.906842624, 5724109.85, 123.0, 0.1,
                               0.123456789, 0.1234567891, 2.5e-3, 5e-324, 1.7976931348623157e308}) {
        // The exponent form is used below 1e-4 and from 1e16 on, so 9.9e-05 has six decimals, 1e15
        // still has one and 1e16 has none. The sign must not change the count.
        for (const double signed_value : {value, -value}) {
            SCOPED_TRACE(kal::py::py_repr_float(signed_value));
            EXPECT_EQ(inferred(signed_value), of_text(signed_value));
        }
    }
}

TEST(precision, entity_precision_prefers_the_active_then_the_source_record) {
    struct Case {
        const char* note;
        Value attributes;
        Value original;
        int expected;
    };
    // The entity's own source count beats the one in its original attributes, so 3 wins over 5.
    // The original map is reached when the current attributes give nothing, even if they are null
    // rather than a map.
    const Case cases[] = {
        {"nothing recorded", Value::map(), Value(), 2},
        {"active",
         Value::map({{cr::ACTIVE_GEOMETRY_DECIMALS_ATTR, Value(4)},
                     {cr::SOURCE_GEOMETRY_DECIMALS_ATTR, Value(3)}}),
         Value(), 4},
        {"source", Value::map({{cr::SOURCE_GEOMETRY_DECIMALS_ATTR, Value(3)}}),
         Value::map({{cr::SOURCE_GEOMETRY_DECIMALS_ATTR, Value(5)}}), 3},
        {"original source", Value(), Value::map({{cr::SOURCE_GEOMETRY_DECIMALS_ATTR, Value(5)}}),
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        si::DxfEntity ent;
        ent.gml_attributes = c.attributes;
        ent.gml_original_attributes = c.original;
        EXPECT_EQ(cr::geometry_decimals_for_entity(ent), c.expected);
    }
}

TEST(precision, current_and_register_points_of_one_entity_round_alike) {
    si::DxfEntity ent;
    ent.gml_attributes.set(cr::ACTIVE_GEOMETRY_DECIMALS_ATTR, Value(3));
    // At three decimals 7400000.12349 becomes 7400000.123 and 5600000.0004 becomes 5600000.0,
    // which matches the register point. The NaN has to pass through here, although
    // quantize_coordinate throws on one.
    const PointList current = {{7400000.12349, 5600000.0004}, {1.2345, kNan}};
    const PointList source = {{7400000.123, 5600000.0}, {1.234, kNan}};
    const PointList a = cr::canonicalize_points_for_entity(ent, current);
    const PointList b = cr::canonicalize_points_for_entity(ent, source);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0], b[0]);
    EXPECT_EQ(a[0], (Point{7400000.123, 5600000.0}));
    EXPECT_EQ(a[1].first, 1.234);         // half to even
    EXPECT_TRUE(std::isnan(a[1].second)); // left as it is
}

TEST(precision, capture_records_the_precision_the_geometry_is_kept_in) {
    si::DxfEntity read_raw;
    read_raw.points = {{7400000.123, 5600000.1}, {7400001.5, 5600001.25}};
    // Null attributes must be turned into a map by the capture before the count can be stored. The
    // most precise ordinate sets it: 7400000.123 gives 3.
    read_raw.gml_attributes = Value();
    cr::capture_source_geometry_precision(read_raw);
    ASSERT_TRUE(read_raw.gml_attributes.is_map());
    EXPECT_EQ(read_raw.gml_attributes[cr::ACTIVE_GEOMETRY_DECIMALS_ATTR], Value(3));

    si::DxfEntity recorded;
    recorded.points = {{1.123456, 2.0}};
    // A recorded source count beats the numbers: the point shows six decimals, yet 4 becomes the
    // active count.
    recorded.gml_attributes.set(cr::SOURCE_GEOMETRY_DECIMALS_ATTR, Value(4));
    cr::capture_source_geometry_precision(recorded);
    EXPECT_EQ(recorded.gml_attributes[cr::ACTIVE_GEOMETRY_DECIMALS_ATTR], Value(4));

    si::DxfEntity holed;
    holed.points = {{1.0, 2.0}};
    // Interior rings are read from the attribute map and counted with the outline, so 0.12345
    // gives 5 although the points show one decimal.
    holed.gml_attributes.set(
        "interior_rings", Value::list({Value::list({Value::tuple({Value(0.12345), Value(1.0)})})}));
    cr::capture_source_geometry_precision(holed);
    EXPECT_EQ(holed.gml_attributes[cr::ACTIVE_GEOMETRY_DECIMALS_ATTR], Value(5));

    // A copy of the map taken before the capture is not changed by it.
    si::DxfEntity shared;
    shared.points = {{1.0, 2.0}};
    const Value before = shared.gml_attributes;
    cr::capture_source_geometry_precision(shared);
    EXPECT_TRUE(before.empty());
}

TEST(precision, canonicalizing_an_entity_rounds_its_points_and_drops_its_box) {
    si::DxfEntity ent;
    ent.points = {{1.2345, 2.675}, {-0.001, 3.0}};
    ent.gml_attributes.set(cr::SOURCE_GEOMETRY_DECIMALS_ATTR, Value(2));
    // Reading the box here fills its cache; without that, the later check that the cache was
    // dropped would prove nothing.
    ASSERT_TRUE(ent.bbox().has_value());
    cr::canonicalize_entity_geometry_inplace(ent);
    // The text 2.675 is a tie and goes to the even 2.68, while -0.001 rounds to zero. This
    // comparison holds for either sign of zero.
    EXPECT_EQ(ent.points, (PointList{{1.23, 2.68}, {0.0, 3.0}}));
    EXPECT_FALSE(ent.bbox_cached());
    EXPECT_EQ(ent.bbox()->max_y, 3.0);
}

TEST(precision, the_module_can_be_removed_to_reproduce_a_missing_host_module) {
    auto& registry = kal::plugin::Registry::instance();
    const auto api = cr::register_standin();
    const auto found = registry.require<cr::Api>(cr::MODULE_NAME);
    ASSERT_EQ(found, api);
    EXPECT_EQ(found->quantize_coordinate(2.675, 2), 2.68);
    EXPECT_EQ(found->format_coordinate(Value("12,5"), 2), "12.50");
    EXPECT_EQ(found->SOURCE_GEOMETRY_DECIMALS_ATTR, "_source_geometry_decimals");
    EXPECT_EQ(found->ACTIVE_GEOMETRY_DECIMALS_ATTR, "_active_geometry_decimals");
    EXPECT_EQ(found->IMPORTED_CONTOUR_MIN_DECIMALS, 2);

    // Removal undoes the registration made above in the shared registry, so code that runs
    // afterwards has to register the module again before requiring it.
    registry.remove(cr::MODULE_NAME);
    EXPECT_THROW(registry.require<cr::Api>(cr::MODULE_NAME), kal::ImportError);
    EXPECT_EQ(message_of<kal::ImportError>([&] { registry.require<cr::Api>(cr::MODULE_NAME); }),
              "No module named 'sketchboard.coordinate_rounding'");
}
