/*
 * Covers the JSON form of drawing entities: writing it, reading it back from a parsed document or
 * straight from text, and the Polish messages for a bad file. The document reader serves as the
 * reference, and the text reader must give the same entities, links and failures. A link between
 * entities is stored as a number in the file and becomes a pointer once the entities exist. The
 * last tests look at payload addresses, to show which equal values the text reader keeps once and
 * that a change to one holder stays with that holder.
 */
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "common/value/json.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"
#include "sketchboard/delta_publisher/tests/fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

TEST(entity_json, every_field_survives_the_round_trip) {
    auto parent = kal::host::sheet_items::make_entity();
    parent->entity_type = "LWPOLYLINE";
    parent->points = {{1.5, 2.25}, {3, 4}};
    parent->bulges = {0.0, 0.5};
    parent->gml_code = "OTBS";
    parent->gml_attributes = Value::map({{"a", Value::list({Value(1), Value("x")})}});
    parent->gml_original_attributes = Value::map({{"b", Value(2.5)}});
    parent->text_height = 0.7;
    parent->color = 3;
    parent->ellipse_center = {5, 6};
    auto child = kal::host::sheet_items::make_entity();
    child->entity_type = "LINE";
    child->points = {{0, 0}, {1, 1}};
    parent->children.push_back(child);
    auto decoration = kal::host::sheet_items::make_entity();
    decoration->entity_type = "LINE";
    decoration->is_decoration = true;
    decoration->decoration_of = parent;

    // The decoration stands before its parent, so its link points forward to an entity that has
    // not been read yet when the link is met.
    const Value document = dp::entities_to_json({decoration, parent});
    // Going through text as well as through values shows that nothing is lost in number formatting
    // or escaping.
    const auto back = dp::entities_from_json(kal::json::parse(kal::json::dumps(document)));
    ASSERT_EQ(back.size(), 2U);
    // The link must lead to the very entity in the returned list, not to an equal copy. It is a
    // weak pointer, so it does not keep the parent alive by itself.
    EXPECT_EQ(back[0]->decoration_of.lock(), back[1]);
    EXPECT_EQ(back[1]->points, parent->points);
    EXPECT_EQ(back[1]->bulges, parent->bulges);
    // This comparison follows Python, where 1 equals 1.0. The comparison of dumps at the end is
    // stricter, because the two are written differently, and it also covers the fields not checked
    // one by one.
    EXPECT_TRUE(kal::py::py_eq(back[1]->gml_attributes, parent->gml_attributes));
    EXPECT_TRUE(kal::py::py_eq(back[1]->gml_original_attributes, parent->gml_original_attributes));
    EXPECT_EQ(back[1]->children.size(), 1U);
    EXPECT_EQ(back[1]->ellipse_center, parent->ellipse_center);
    EXPECT_EQ(kal::json::dumps(dp::entities_to_json(back)), kal::json::dumps(document));
}

TEST(entity_json, the_fields_keep_their_order_in_the_file) {
    // Files written by earlier runs are compared byte for byte: the order of
    // an entity's fields is part of the format.
    const char* const expected = "entity_type layer linetype text_content text_valign "
                                 "text_style_name text_font text_font_path text_family "
                                 "hatch_pattern_name block_name technical_role gml_code gml_status "
                                 "gml_local_id gml_version_id "
                                 "gml_przestrzen_nazw gml_start_obiekt gml_koniec_obiekt "
                                 "gml_geometry color lineweight text_attachment "
                                 "text_line_spacing_style fill_color linetype_scale radius "
                                 "start_angle end_angle rotation text_height "
                                 "text_rotation text_oblique text_width_factor text_width "
                                 "text_line_spacing_factor ellipse_ratio "
                                 "ellipse_start_param ellipse_end_param block_scale_x "
                                 "block_scale_y block_rotation draw_order is_closed "
                                 "text_is_shx text_bold text_italic fill_opaque hatch_solid_fill "
                                 "draw_outline visible printable "
                                 "is_gesut_dimension_axis is_gesut_dimension_edge from_gml "
                                 "is_decoration gml_attributes extra "
                                 "linetype_components hatch_loops gml_original_attributes points "
                                 "gml_original_points ellipse_center "
                                 "ellipse_major_axis bulges children decoration_of";
    // Both entities are left at their defaults, so the test also shows that default values are
    // written out rather than skipped.
    auto parent = kal::host::sheet_items::make_entity();
    parent->children.push_back(kal::host::sheet_items::make_entity());
    const Value document = dp::entities_to_json({parent});
    // A child is written with the same full set of fields as a top-level entity.
    for (const Value& entity : {document["entities"][0], document["entities"][0]["children"][0]}) {
        std::string keys;
        for (const auto& [key, value] : entity.as_map()) {
            (void)value;
            keys += (keys.empty() ? "" : " ") + key;
        }
        EXPECT_EQ(keys, expected);
    }
}

TEST(entity_json, a_bad_file_names_the_entity_and_the_field) {
    // The reader of a parsed document and the reader of the text agree.
    const auto message_of = [](const std::string& text) -> std::string {
        // Stands for a reader that raised no error, so a wrongly accepted text shows up as a
        // readable mismatch. An exception of another kind is not caught here and fails the test.
        std::string whole = "(accepted)";
        std::string streamed = "(accepted)";
        try {
            dp::entities_from_json(kal::json::parse(text));
        } catch (const dp::EntityFileError& error) {
            whole = error.what();
        }
        try {
            std::istringstream in(text);
            dp::entities_from_json_stream(in);
        } catch (const dp::EntityFileError& error) {
            streamed = error.what();
        }
        // Checked inside the helper, so the agreement of the two readers is tested for each text
        // passed in.
        EXPECT_EQ(streamed, whole);
        return whole;
    };
    // Ends right before the value of the entity list; a case supplies that value and the closing
    // brace is added in the loop.
    const std::string head = R"({"format": "kalviron-entities", "version": 1, "entities": )";
    struct Case {
        const char* body;
        const char* message;
    };
    // The message gives the path to the entity, such as [0].children[0], and adds its local id
    // when there is one. An unknown field is refused rather than ignored, which catches misspelt
    // names like gml_atributes. In the link case entity 0 names itself, and a link must lead to
    // another entity.
    const Case cases[] = {
        {R"([{"points": []}])",
         "Plik encji: encja [0]: pole 'entity_type' jest wymagane i go brakuje"},
        {R"([{"entity_type": "LINE", "points": [[1]], "gml_local_id": "b1"}])",
         "Plik encji: encja [0] (lokalnyId=b1): pole 'points' musi zawierac punkty [x, y] z dwiema "
         "liczbami"},
        {R"([{"entity_type": "LINE", "points": [], "is_closed": "yes"}])",
         "Plik encji: encja [0]: pole 'is_closed' musi byc wartoscia true albo false"},
        {R"([{"entity_type": "LINE", "points": [], "gml_atributes": {}}])",
         "Plik encji: encja [0]: pole 'gml_atributes' jest nieznane"},
        {R"([{"entity_type": "LINE", "points": [], "decoration_of": 0}])",
         "Plik encji: encja [0]: pole 'decoration_of' musi byc numerem (od 0) innej encji z listy "
         "albo null"},
        {R"([{"entity_type": "LINE", "points": [], "children": [{"points": []}]}])",
         "Plik encji: encja [0].children[0]: pole 'entity_type' jest wymagane i go brakuje"},
        {R"(5)", "Plik encji: pole 'entities' musi byc lista encji"},
        {R"([7])", "Plik encji: encja [0] nie jest obiektem JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(message_of(head + c.body + "}"), c.message);
    }
    // The format is required even when the list is empty and there is no entity to read wrongly.
    EXPECT_EQ(message_of(R"({"entities": []})"),
              "Plik encji: pole 'format' musi miec wartosc \"kalviron-entities\"");
}

TEST(entity_json, a_point_beyond_a_billion_metres_or_not_finite_is_refused_naming_the_entity) {
    const auto message_of = [](const std::string& entity) -> std::string {
        const std::string text =
            R"({"format": "kalviron-entities", "version": 1, "entities": [)" + entity + "]}";
        try {
            dp::entities_from_json(kal::json::parse(text));
        } catch (const dp::EntityFileError& error) {
            return error.what();
        }
        return "(accepted)";
    };
    // The common tail of the messages. It starts with the bracket that closes the printed point,
    // so a case ends its own part right after the second coordinate.
    const std::string beyond =
        "] dalej niz 10^9 m od poczatku ukladu (albo o wspolrzednej nieskonczonej)";
    // The coordinates in a message are printed the way Python prints floats, so 800000001 appears
    // as 800000001.0 and infinity as inf.
    struct Case {
        std::string entity;
        std::string message;
    };
    // The reach is the distance from the origin, 10^9 m included.
    const Case cases[] = {
        {R"({"entity_type": "POINT", "points": [[1000000000, 0], [0, -1e9], [600000000, 800000000]]})",
         "(accepted)"},
        {R"({"entity_type": "POINT", "points": [[1000000000.0000001, 0]]})",
         "Plik encji: encja [0]: pole 'points' zawiera punkt [1000000000.0000001, 0.0" + beyond},
        {R"({"entity_type": "LINE", "points": [[0, 0], [600000000, 800000001]], "gml_local_id": "f1"})",
         "Plik encji: encja [0] (lokalnyId=f1): pole 'points' zawiera punkt [600000000.0, "
         "800000001.0" +
             beyond},
        {R"({"entity_type": "POINT", "points": [[1e308, 1e308]]})",
         "Plik encji: encja [0]: pole 'points' zawiera punkt [1e+308, 1e+308" + beyond},
        {R"({"entity_type": "POINT", "points": [[NaN, 0]]})",
         "Plik encji: encja [0]: pole 'points' zawiera punkt [nan, 0.0" + beyond},
        {R"({"entity_type": "LINE", "points": [], "gml_original_points": [[0, -Infinity]]})",
         "Plik encji: encja [0]: pole 'gml_original_points' zawiera punkt [0.0, -inf" + beyond},
        {R"({"entity_type": "ELLIPSE", "points": [], "ellipse_center": [2e9, 0]})",
         "Plik encji: encja [0]: pole 'ellipse_center' zawiera punkt [2000000000.0, 0.0" + beyond},
        {R"({"entity_type": "LINE", "points": [], "children": [{"entity_type": "LINE", "points": [[0, 1e10]]}]})",
         "Plik encji: encja [0].children[0]: pole 'points' zawiera punkt [0.0, 10000000000.0" +
             beyond},
    };
    // The point (600000000, 800000000) is exactly 10^9 m away, as a 3-4-5 triangle, and passes,
    // while one metre more in y fails. 1000000000.0000001 is the next double above the limit.
    // Squaring 1e308 overflows a double, and NaN compares false with any limit, so neither can be
    // left to a plain "greater than" test on the squares.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entity);
        EXPECT_EQ(message_of(c.entity), c.message);
    }
}

TEST(entity_json, the_text_reader_gives_what_the_document_reader_gives) {
    auto parent = kal::host::sheet_items::make_entity();
    parent->entity_type = "LWPOLYLINE";
    parent->points = {{1.5, 2.25}, {3, 4}};
    parent->gml_attributes = Value::map({{"a", Value::list({Value(1), Value("x")})}});
    auto decoration = kal::host::sheet_items::make_entity();
    decoration->entity_type = "LINE";
    decoration->is_decoration = true;
    decoration->decoration_of = parent;
    // The dump serves twice, as the input and as the expected output, so a change in a field or in
    // the order of fields would show.
    const std::string text = kal::json::dumps(dp::entities_to_json({decoration, parent}));

    std::istringstream in(text);
    // The second argument is left at its default here, while the tests of edge cases and sharing
    // pass true, so both ways of calling are held against the document form.
    const auto back = dp::entities_from_json_stream(in);
    ASSERT_EQ(back.size(), 2U);
    EXPECT_EQ(back[0]->decoration_of.lock(), back[1]);
    EXPECT_EQ(kal::json::dumps(dp::entities_to_json(back)), text);
}

TEST(entity_json, the_text_reader_keeps_the_order_of_failures) {
    // Two faults in one list: the first entity links to number 5, which does not exist, and the
    // second lacks its type. Which of them is reported, if any, tells the order of the checks.
    const std::string bad_entity =
        R"([{"entity_type": "LINE", "points": [], "decoration_of": 5}, {"points": []}])";
    // Unlike the helper in the earlier test, this one tells broken JSON apart from a well-formed
    // file with bad content.
    const auto failure_of = [](const std::string& text) -> std::string {
        try {
            std::istringstream in(text);
            dp::entities_from_json_stream(in);
        } catch (const kal::JsonDecodeError&) {
            // The text for this result ends in a comma before the closing brace, after the faulty
            // entities. The reader therefore has to hold back an entity's fault until the rest of
            // the text has proved to be JSON.
            return "json";
        } catch (const dp::EntityFileError& error) {
            return error.what();
        }
        return "(accepted)";
    };
    // The document's own fields come first, even when they stand after the list.
    EXPECT_EQ(failure_of(R"({"entities": )" + bad_entity + R"(, "format": "x", "version": 1})"),
              "Plik encji: pole 'format' musi miec wartosc \"kalviron-entities\"");
    // A text that is no JSON fails as such, whatever came before.
    EXPECT_EQ(failure_of(R"({"format": "kalviron-entities", "version": 1, "entities": )" +
                         bad_entity + ", }"),
              "json");
    // An entity fails before any link; the later list of a repeated key is the one read.
    const std::string head = R"({"format": "kalviron-entities", "version": 1, "entities": )";
    // The missing type of entity 1 wins over the bad link of entity 0, although the link stands
    // earlier in the text. Links are checked once the entities themselves have been read.
    EXPECT_EQ(failure_of(head + bad_entity + "}"),
              "Plik encji: encja [1]: pole 'entity_type' jest wymagane i go brakuje");
    // The second list replaces the first, so the faults of the first must not surface. A reader
    // that fails at the first bad entity would refuse this text.
    EXPECT_EQ(
        failure_of(head + bad_entity + R"(, "entities": [{"entity_type": "LINE", "points": []}]})"),
        "(accepted)");
    // The same rule the other way round: a good list is replaced by a number, and the file is
    // refused.
    EXPECT_EQ(failure_of(head + R"([{"entity_type": "LINE", "points": []}], "entities": 5})"),
              "Plik encji: pole 'entities' musi byc lista encji");
}

namespace {

/// The entities in the text of the entity form, links and all.
std::string entity_text(const dp::EntityList& entities) {
    std::ostringstream out;
    // Comparing texts checks all written fields at once, and links come out as numbers, so
    // entities from two separate readings can be compared although their addresses differ.
    dp::write_entities_json(out, entities, 1);
    return out.str();
}

} // namespace

TEST(entity_json, the_text_reader_takes_the_edge_cases_as_the_document_reader_does) {
    // The text reader reads the fields straight from the text and hands
    // whatever it does not take to the whole reading: either way the entities
    // (and the serials they take) are those of the document reader.
    const std::string head = R"({"format": "kalviron-entities", "version": 1, "entities": )";
    // The attribute maps in the second body agree once the repeated "a" is resolved only in part:
    // the later value is beyond 64 bits. The colour and line weight in the third body are the two
    // ends of the signed 32-bit range.
    const char* const bodies[] = {
        // Null texts take their defaults, null lists stand for none, ints
        // for floats.
        R"([{"entity_type": "LINE", "layer": null, "points": null, "bulges": null,
             "children": null, "decoration_of": null, "radius": 3, "hatch_loops": null,
             "gml_original_attributes": null, "linetype_components": null}])",
        // Every kind of value in the attribute maps, a repeated key inside
        // a map, escapes, numbers beyond 64 bits.
        R"([{"entity_type": "POINT", "points": [[1e2, -0.0]], "gml_attributes": {"a": 1, "b": [true,
             null, 2.5e-3, "\u0141\n\"", {"c": {}}], "a": 18446744073709551616, "d": -9223372036854775808,
             "e": 123456789012345678901234567890, "f": 1.0}, "extra": {"x": []},
             "gml_original_attributes": {"a": 1.0, "b": [true, null, 0.0025, "\u0141\n\"", {"c": {}}]}}])",
        // Children, links back and forth, fields in another order.
        R"([{"points": [[1, 2], [3, 4]], "entity_type": "INSERT", "ellipse_center": [5, 6],
             "children": [{"entity_type": "LINE", "points": [[0, 0]], "decoration_of": 3}]},
            {"entity_type": "TEXT", "points": [], "decoration_of": 0, "is_decoration": true,
             "color": -2147483648, "lineweight": 2147483647}])",
        // A repeated field: the later value, in the whole reading.
        R"([{"entity_type": "LINE", "points": [], "layer": "A", "layer": "B"}])",
        R"([])",
    };
    for (const char* body : bodies) {
        // Each body is read in three settings: with the document's fields first, with a UTF-8 byte
        // order mark in front and an unknown field after the list, and with format and version
        // after the list. An unknown field of the document is accepted, whereas an unknown field
        // of an entity is refused.
        for (const std::string& text :
             {head + body + "}", "\xEF\xBB\xBF" + head + body + R"(, "note": {"n": [1]}})",
              R"({"note": 1, "entities": )" + std::string(body) +
                  R"(, "version": 1, "format": "kalviron-entities"})"}) {
            SCOPED_TRACE(text);
            const auto whole = dp::entities_from_json(kal::json::parse(text));
            std::istringstream in(text);
            const auto streamed = dp::entities_from_json_stream(in, true);
            ASSERT_EQ(streamed.size(), whole.size());
            EXPECT_EQ(entity_text(streamed), entity_text(whole));
            // Of the bodies above, the one with the linked text entity is the one that holds two
            // top-level entities.
            if (streamed.size() == 2) {
                // The two readings take their serials one after the other, so the numbers
                // themselves differ and the distance is compared instead. It includes the child in
                // between, and would grow if the text reader made entities that it then threw
                // away.
                EXPECT_EQ(streamed[1]->serial() - streamed[0]->serial(),
                          whole[1]->serial() - whole[0]->serial());
                EXPECT_EQ(streamed[1]->decoration_of.lock(), streamed[0]);
            }
        }
    }
}

TEST(entity_json, the_attributes_as_imported_share_short_members_alone) {
    // 257 characters is long enough for the reader to treat the text as too long to share.
    const std::string source(257, 's');
    // Both maps have the same members, apart from f, which is an integer in one and a float in the
    // other.
    const std::string text =
        R"({"format": "kalviron-entities", "version": 1, "entities": [{"entity_type": "LINE",
           "points": [], "gml_attributes": {"k": "v", "l": [1, 2], "f": 1, "src": ")" +
        source + R"("}, "gml_original_attributes": {"k": "v", "l": [1, 2], "f": 1.0, "src": ")" +
        source + R"("}}]})";
    std::istringstream in(text);
    const auto read = dp::entities_from_json_stream(in, true);
    ASSERT_EQ(read.size(), 1U);
    const Value& now = read[0]->gml_attributes;
    const Value& before = read[0]->gml_original_attributes;
    // Equal addresses mean that both maps hold one and the same payload, not two equal copies.
    EXPECT_EQ(now["k"].payload_address(), before["k"].payload_address());
    EXPECT_EQ(now["l"].payload_address(), before["l"].payload_address());
    // 1 and 1.0 are equal to Python but not the same value.
    EXPECT_TRUE(now["f"].is_int());
    // If f were shared because 1 == 1.0, one of the two would come back with the wrong type and be
    // written differently.
    EXPECT_TRUE(before["f"].is_float());
    // A long text (a source feature) keeps a value of its own: readers of
    // source features key on the value.
    EXPECT_NE(now["src"].payload_address(), before["src"].payload_address());
    // Shared, but a change to one never reaches the other.
    auto& changed = read[0]->gml_attributes;
    // The list is shared with the original attributes at this moment, so it has to be copied
    // before the 3 is added. Otherwise the record of the imported state would change too, and the
    // edit could no longer be seen as a difference.
    changed.find_mutable("l")->push_back(Value(3));
    changed.set("k", Value("w"));
    EXPECT_EQ(kal::json::dumps(read[0]->gml_original_attributes["l"]), "[1, 2]");
    EXPECT_EQ(read[0]->gml_original_attributes["k"].as_str(), "v");
}

TEST(entity_json, equal_points_and_containers_of_entities_read_together_are_one_value) {
    // One entity text used twice, so both entities have equal members: pairs and longer lists of
    // numbers, empty containers, a nested map, and a list holding a long text.
    const std::string entity = R"({"entity_type": "LINE", "points": [], "extra": {},
        "gml_attributes": {"p": [1.5, 2.5], "q": [1, 2.5], "r": [1.5, 2.5, 3.5], "e": [], "m": {},
        "c": {"a": [1, "x"], "b": null}, "s": [")" +
                               std::string(257, 's') + R"("]}})";
    const std::string text = R"({"format": "kalviron-entities", "version": 1, "entities": [)" +
                             entity + ", " + entity + "]}";
    std::istringstream in(text);
    const auto read = dp::entities_from_json_stream(in, true);
    ASSERT_EQ(read.size(), 2U);
    // Sharing must not show in the content: the written form is the same as after the document
    // reader.
    EXPECT_EQ(entity_text(read), entity_text(dp::entities_from_json(kal::json::parse(text))));
    const Value& first = read[0]->gml_attributes;
    const Value& second = read[1]->gml_attributes;
    // Here the sharing goes across entities, not just between the two attribute maps of one
    // entity. It covers empty containers and a map with a list inside it.
    for (const char* key : {"p", "e", "m", "c", "r"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(first[key].payload_address(), second[key].payload_address());
    }
    EXPECT_EQ(read[0]->extra.payload_address(), read[1]->extra.payload_address());
    // The pair [1, 2.5] mixes an integer with a float; it must not be turned into a pair of floats
    // on the way.
    EXPECT_TRUE(first["q"].at(0).is_int());
    // A long text (a source feature) keeps a value of its own, and so does
    // what holds it.
    EXPECT_NE(first["s"].payload_address(), second["s"].payload_address());
    // The text inside the list is checked as well as the list, since two separate lists could
    // still hold one shared text.
    EXPECT_NE(first["s"].at(0).payload_address(), second["s"].at(0).payload_address());
    // One value, but a change to one entity's never reaches the other's.
    read[0]->gml_attributes.find_mutable("p")->push_back(Value(0.5));
    // The empty list, the empty map and extra are the riskiest to share, because a value added to
    // a common empty container would appear in each entity that holds it.
    read[0]->gml_attributes.find_mutable("e")->push_back(Value(1));
    read[0]->gml_attributes.find_mutable("m")->set("k", Value(1));
    read[0]->extra.set("k", Value(1));
    // Changes a member inside a shared nested map, so the map has to be separated from the other
    // entity's before the write.
    read[0]->gml_attributes.find_mutable("c")->set("b", Value(2));
    // The second entity is read afresh after all the edits to the first, and must still hold what
    // the file gave it.
    EXPECT_EQ(kal::json::dumps(read[1]->gml_attributes["c"]), R"({"a": [1, "x"], "b": null})");
    EXPECT_EQ(kal::json::dumps(read[1]->gml_attributes["p"]), "[1.5, 2.5]");
    EXPECT_EQ(kal::json::dumps(read[1]->gml_attributes["e"]), "[]");
    EXPECT_EQ(kal::json::dumps(read[1]->gml_attributes["m"]), "{}");
    EXPECT_TRUE(read[1]->extra.empty());
}
