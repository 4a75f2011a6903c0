/*
 * Pins down the small rules that the export builds on: how codes and statuses are read, when an
 * object counts as closed in its source, how attribute maps are merged and copied, and how stored
 * coordinates are parsed. Most tests fill an entity or a Value by hand and call one function, so a
 * failure points straight at the rule that changed. The two callback tests pass in lambdas and
 * watch what reaches them or what is thrown. Many cases sit on the border between empty, blank and
 * malformed input, where the functions deliberately differ from one another.
 */
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "sketchboard/delta_publisher/tests/fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

using vocabulary = ModuleTest;

TEST_F(vocabulary, codes_registers_and_classes) {
    // Outer spaces go first and then the long name becomes "SURZ". The lower-case spelling below
    // is left alone, because the comparison is case-sensitive.
    EXPECT_EQ(dpd::canonical_export_code(" GES_Rzedna "), "SURZ");
    EXPECT_EQ(dpd::canonical_export_code("ges_rzedna"), "ges_rzedna");
    // The register is found by way of "SURZ", so the long name gives the same answer as the short
    // code.
    EXPECT_EQ(dpd::code_baza("GES_Rzedna_OPIS"), "GESUT");
    EXPECT_EQ(dpd::code_baza(""), "");
    EXPECT_EQ(dpd::code_object_type(" EGDE "), "EGB_DzialkaEwidencyjna");
    // An unknown code gives an empty text, not an exception.
    EXPECT_EQ(dpd::code_object_type("XXXX"), "");
}

TEST_F(vocabulary, base_status_and_missing_status) {
    struct Case {
        const char* note;
        const char* status;
        const char* code;
        const char* local_id;
        const char* version_id;
        const char* start;
        const char* expected;
    };
    // An empty status is "missing_status" when the entity has a code, a non-blank local id and a
    // version or a start date. If one of these is lacking it falls back to "new". A status of one
    // space is not empty, so it comes back unchanged.
    const Case cases[] = {
        {"identity with start only", "", "EGBU", "b1", "", "2020-01-01", "missing_status"},
        {"identity with version", "", "EGBU", "b1", "v1", "", "missing_status"},
        {"no start, no version", "", "EGBU", "b1", "", "", "new"},
        {"blank local id", "", "EGBU", "  ", "v1", "", "new"},
        {"no code", "", "", "b1", "v1", "", "new"},
        {"blank status is a status", " ", "EGBU", "b1", "v1", "", " "},
        {"capital status kept", "Modified", "EGBU", "b1", "v1", "", "Modified"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        Entity ent;
        ent.gml_status = c.status;
        ent.gml_code = c.code;
        ent.gml_local_id = c.local_id;
        ent.gml_version_id = c.version_id;
        ent.gml_start_obiekt = c.start;
        EXPECT_EQ(dpd::base_entity_status_for_export(ent), c.expected);
    }
}

TEST_F(vocabulary, source_closed_entities) {
    const std::string xml_key = kal::host::register_features::SOURCE_FEATURE_XML_ATTR;
    const std::string closed_key = kal::host::register_features::SOURCE_CLOSED_OBJECT_ATTR;
    struct Case {
        const char* note;
        const char* status;
        const char* koniec;
        Value attrs;
        Value original;
        bool expected;
    };
    // The status must be "deleted" before any closing date counts. After that the date field, a
    // recorded closing in either map, or a filled koniecObiekt in the original source XML is
    // enough. An element that is blank, self-closed or carries an attribute does not count, and
    // neither does source XML held in the current map.
    const Case cases[] = {
        {"modified with a closing date", "modified", "2020-01-01", Value::map(), Value(), false},
        {"deleted with a closing date", "deleted", " 2020-01-01 ", Value::map(), Value(), true},
        {"deleted, recorded closing", "deleted", "", Value::map({{closed_key, Value("2021")}}),
         Value(), true},
        {"deleted, recorded in the original", "deleted", "", Value::map(),
         Value::map({{closed_key, Value("2021")}}), true},
        {"deleted, recorded false", "deleted", "", Value::map({{closed_key, Value(false)}}),
         Value(), false},
        {"deleted, prefixed date in the source", "deleted", "", Value::map(),
         Value::map(
             {{xml_key,
               Value("<egb:EGB_Budynek><egb:koniecObiekt>\n 2022-01-01</egb:koniecObiekt>")}}),
         true},
        {"empty element", "deleted", "", Value::map(),
         Value::map({{xml_key, Value("<koniecObiekt>  </koniecObiekt>")}}), false},
        {"self-closed", "deleted", "", Value::map(),
         Value::map({{xml_key, Value("<koniecObiekt/>")}}), false},
        {"attribute in the tag", "deleted", "", Value::map(),
         Value::map({{xml_key, Value("<koniecObiekt a=\"1\">2022</koniecObiekt>")}}), false},
        {"source only in the current map", "deleted", "",
         Value::map({{xml_key, Value("<koniecObiekt>2022</koniecObiekt>")}}), Value(), false},
    };
    std::vector<EntityPtr> list;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        auto ent = kal::host::sheet_items::make_entity();
        ent->gml_status = c.status;
        ent->gml_koniec_obiekt = c.koniec;
        ent->gml_attributes = c.attrs;
        ent->gml_original_attributes = c.original;
        EXPECT_EQ(dpd::is_source_closed_entity(*ent), c.expected);
        list.push_back(ent);
    }
    const auto kept = dpd::without_source_closed_entities(list);
    // Six of the ten cases expect false, and those are the ones kept, in their order.
    EXPECT_EQ(kept.size(), 6U);
    // The very same pointer comes back: the filter copies the list, not the entities.
    EXPECT_EQ(kept.front(), list.front());
    EXPECT_TRUE(dpd::without_source_closed_entities({}).empty());
}

// One entity is changed step by step, so each check builds on the fields set before it.
TEST_F(vocabulary, message_labels) {
    Entity ent;
    ent.gml_code = "EGBU";
    ent.gml_version_id = "v1";
    // The version alone is not printed; it appears only next to a local id.
    EXPECT_EQ(dpd::entity_status_error_label(ent), "EGB_Budynek");
    ent.gml_local_id = " b1 ";
    EXPECT_EQ(dpd::entity_status_error_label(ent), "EGB_Budynek lokalnyId=b1 wersjaId=v1");
    // A code without a class is printed as it stands, and with no code at all the label begins
    // with "GML".
    ent.gml_code = "ZZZZ";
    ent.gml_version_id = "";
    EXPECT_EQ(dpd::entity_status_error_label(ent), "ZZZZ lokalnyId=b1");
    ent.gml_code = "";
    EXPECT_EQ(dpd::entity_status_error_label(ent), "GML lokalnyId=b1");
}

TEST_F(vocabulary, attribute_maps_of_a_new_version) {
    const Value orig = Value::map({{"_gml_surface_parts", Value::list({Value(1), Value(2)})},
                                   {"_gml_curve_members", Value::list({Value(1)})},
                                   {"a", Value(1)}});
    // The new version says it is a single part and brings no part lists, so both inherited lists
    // go while the unrelated "a" stays.
    const Value merged =
        dpd::merge_modified_attrs(orig, Value::map({{"_gml_single_part", Value(true)}}));
    EXPECT_FALSE(merged.contains("_gml_surface_parts"));
    EXPECT_FALSE(merged.contains("_gml_curve_members"));
    EXPECT_EQ(merged["a"], Value(1));
    // A part list that the new version brings itself is kept, even next to the single-part flag.
    const Value kept = dpd::merge_modified_attrs(
        orig,
        Value::map({{"_gml_single_part", Value(true)}, {"_gml_surface_parts", Value("own")}}));
    EXPECT_EQ(kept["_gml_surface_parts"], Value("own"));
    // A null map is refused instead of being read as an empty one.
    EXPECT_THROW(dpd::merge_modified_attrs(Value(), Value::map()), kal::TypeError);

    const Value line =
        Value::list({Value::list({Value(1), Value(2)}), Value::list({Value(3), Value(4)})});
    // The flag marks the direction line as synthetic. It survives while the line has the same
    // points and goes once the line differs, here because the new value is null and so reads as no
    // points.
    const Value synthetic = Value::map(
        {{"_gml_synthetic_polilinia_kierunkowa", Value(true)}, {"polilinia_kierunkowa", line}});
    EXPECT_TRUE(dpd::merge_modified_attrs(synthetic, Value::map({{"polilinia_kierunkowa", line}}))
                    .contains("_gml_synthetic_polilinia_kierunkowa"));
    EXPECT_FALSE(
        dpd::merge_modified_attrs(synthetic, Value::map({{"polilinia_kierunkowa", Value()}}))
            .contains("_gml_synthetic_polilinia_kierunkowa"));

    // The empty surface list counts as zero, so the two curve members decide.
    EXPECT_EQ(dpd::source_part_count(
                  Value::map({{"_gml_surface_parts", Value::list()},
                              {"_gml_curve_members", Value::list({Value(1), Value(2)})}})),
              2);
    EXPECT_EQ(dpd::source_part_count(Value()), 0);

    Value source = Value::map({{"dzialki_po_podziale_refs", Value(1)},
                               {"_own", Value::list({Value(1)})},
                               {"nested", Value::list({Value(1)})}});
    // The internal key is left out, but a leading underscore alone does not make a key internal.
    Value copy = dpd::copy_export_attrs(source);
    EXPECT_FALSE(copy.contains("dzialki_po_podziale_refs"));
    EXPECT_TRUE(copy.contains("_own"));
    // Growing the nested list in the copy must leave the one in the source at a single item.
    copy.find_mutable("nested")->push_back(Value(2));
    EXPECT_EQ(source["nested"].size(), 1U);
}

TEST_F(vocabulary, progress_is_clamped_and_never_fails) {
    std::vector<std::tuple<int, std::string, std::string>> calls;
    const dpd::ProgressCallback record = [&](int p, const std::string& s, const std::string& d) {
        calls.emplace_back(p, s, d);
    };
    // 150 is clamped to 100 and -3 to 0, while 42.9 is cut to 42 and an empty stage gets the
    // default title. "abc" is not a number, so that report is dropped, which leaves three calls
    // out of four.
    dpd::report_export_progress(record, Value(150), Value("Etap"));
    dpd::report_export_progress(record, Value(-3), Value("Etap"), Value("x"));
    dpd::report_export_progress(record, Value(42.9), Value(""));
    dpd::report_export_progress(record, Value("abc"), Value("Etap"));
    // Fatal on purpose, since the next lines index into the vector.
    ASSERT_EQ(calls.size(), 3U);
    EXPECT_EQ(calls[0], std::make_tuple(100, std::string("Etap"), std::string("")));
    EXPECT_EQ(calls[1], std::make_tuple(0, std::string("Etap"), std::string("x")));
    EXPECT_EQ(calls[2], std::make_tuple(42, std::string("Eksport GML"), std::string("")));
    // The exception from the callback must not reach the caller, and an absent callback is
    // accepted as well.
    EXPECT_NO_THROW(dpd::report_export_progress(
        [](int, const std::string&, const std::string&) { throw kal::RuntimeError("boom"); },
        Value(1), Value("s")));
    EXPECT_NO_THROW(dpd::report_export_progress(nullptr, Value(1), Value("s")));
}

TEST_F(vocabulary, cancellation) {
    EXPECT_NO_THROW(dpd::check_export_cancelled(nullptr));
    EXPECT_NO_THROW(dpd::check_export_cancelled([] { return Value(false); }));
    // A callback that throws is taken as "not cancelled".
    EXPECT_NO_THROW(
        dpd::check_export_cancelled([]() -> Value { throw kal::RuntimeError("boom"); }));
    try {
        // The answer is judged by truthiness, so 1 cancels just as true would.
        dpd::check_export_cancelled([] { return Value(1); });
        ADD_FAILURE() << "not cancelled";
    } catch (const dp::GmlExportCancelled& error) {
        EXPECT_STREQ(error.what(), "Eksport GML zostal anulowany przez uzytkownika.");
    }
}

TEST_F(vocabulary, parcel_and_building_tests) {
    Entity parcel;
    parcel.gml_code = "EGDE";
    EXPECT_TRUE(dpd::entity_is_egib_parcel(parcel));
    // Decorations and texts carrying a parcel code are labels of the parcel, not the parcel
    // itself.
    parcel.is_decoration = true;
    EXPECT_FALSE(dpd::entity_is_egib_parcel(parcel));
    parcel.is_decoration = false;
    parcel.entity_type = "MTEXT";
    EXPECT_FALSE(dpd::entity_is_egib_parcel(parcel));
    Entity building;
    building.gml_code = "EGBU";
    // The building test looks at the code alone, so the decoration flag and the text type make no
    // difference.
    building.is_decoration = true;
    building.entity_type = "TEXT";
    EXPECT_TRUE(dpd::entity_is_egib_building(building));
    // The code is compared as stored: the leading space is not stripped here, unlike in
    // code_object_type.
    building.gml_code = " EGBU";
    EXPECT_FALSE(dpd::entity_is_egib_building(building));
}

TEST_F(vocabulary, stored_coordinate_readers) {
    // Numbers may be stored as text, and items after the second are ignored.
    EXPECT_EQ(dpd::normalize_label_point_ne(Value::list({Value(1), Value("2.5"), Value(3)})),
              (dpd::Point{1.0, 2.5}));
    // Too few items, a plain text, a null and a non-numeric part each give no point.
    for (const Value& bad :
         {Value::list({Value(1)}), Value("1 2"), Value(), Value::list({Value(1), Value("x")})}) {
        EXPECT_FALSE(dpd::normalize_label_point_ne(bad).has_value()) << kal::py::py_repr(bad);
    }
    // One point is not a line, so the result is empty.
    EXPECT_TRUE(dpd::normalize_polyline_ne(pts({{1, 2}})).empty());
    // One unreadable item discards the whole line; a shortened line would pass for a different
    // geometry.
    Value bad_third = pts({{1, 2}, {3, 4}});
    bad_third.push_back(Value("x"));
    EXPECT_TRUE(dpd::normalize_polyline_ne(bad_third).empty());
    EXPECT_EQ(dpd::normalize_polyline_ne(Value::tuple(
                  {Value::tuple({Value(1), Value(2)}), Value::list({Value("3"), Value(4)})})),
              (dpd::PointList{{1, 2}, {3, 4}}));
}
