// The entity file is laid out from the fields themselves; these cases pin it
// to the text of the dumped entity maps where a field's own layout differs
// from the common one.

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/bigint.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"
#include "sketchboard/delta_publisher/tests/fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

using kal::host::sheet_items::make_entity;

// The reference side of each comparison: the entities become one value tree, and the general JSON
// dump lays it out. The newline is added here because the dump ends at the closing brace, while
// the writer under test has to end the file with a newline itself.
std::string dumped(const EntityList& entities, int indent) {
    kal::json::DumpOptions options;
    options.ensure_ascii = false;
    options.indent = indent;
    return kal::json::dumps(dp::entities_to_json(entities), options) + "\n";
}

// The side under test. The writer puts its text straight into the stream and nothing is added
// afterwards, so a difference in the header, the closing brackets or the last newline shows up
// against dumped().
std::string written(const EntityList& entities, int indent) {
    std::ostringstream out;
    dp::write_entities_json(out, entities, indent);
    return out.str();
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

/// Entities with every awkward value in each kind of field.
EntityList awkward_entities() {
    // This entity carries the extreme scalars and strings. Its text is joined from pieces because
    // a zero byte inside a literal would end the string there; std::string(1, '\0') keeps the
    // byte, so that "end" after it proves the writer does not stop early.
    auto text = make_entity();
    text->entity_type = "MTEXT";
    // Quotes, backslashes, every escaped control character, DEL, non-ASCII,
    // a line separator, a character beyond the BMP and broken UTF-8.
    text->text_content = std::string("\"a\\b\"\n\r\t\b\f\x01\x1f\x7f zażółć \u2028 \U0001F600 ") +
                         "\xff\xc3(" + std::string(1, '\0') + "end";
    text->layer = "";
    text->gml_local_id = "PL.ID \"x\"";
    // The lowest 32-bit int. It is spelled as a subtraction because 2147483648 does not fit an
    // int, so negating that literal would start from a wider type.
    text->color = -2147483647 - 1;
    text->lineweight = 2147483647;
    // Negative zero compares equal to 0.0, yet its text is "-0.0". A writer that skips or
    // shortcuts zeros by comparing them would lose the sign.
    text->radius = -0.0;
    text->rotation = -1e-300;
    text->start_angle = 1e300;
    text->end_angle = -1e300;
    // The next values straddle the points where a float's text changes form: 1e16 is written as
    // 1e+16 while 9999999999999998.0 stays positional, and 1e-5 takes an exponent while 0.0001
    // does not.
    text->text_height = 1e16;
    text->text_rotation = 9999999999999998.0;
    text->text_oblique = 1e-5;
    text->text_width = 0.0001;
    // The smallest positive double, followed by the largest finite one, so both ends of the range
    // have to survive the conversion to text.
    text->text_width_factor = 5e-324;
    text->text_line_spacing_factor = 1.7976931348623157e308;
    // The sum is not 0.3 but 0.30000000000000004, so it needs all 17 significant digits to read
    // back as the same double.
    text->draw_order = 0.1 + 0.2;
    text->ellipse_center = {-0.0, 2.5e-8};
    text->ellipse_major_axis = {1e22, -1e-7};
    text->bulges = {0.0, -1.5, 1e21};
    text->points = {{7512345.678, 5612345.12}, {-1e300, 123456789012.0}};
    text->gml_original_points = {};
    text->visible = false;
    text->is_decoration = true;
    // Here the awkward parts sit in free-form values: keys that need escaping themselves, empty
    // containers, a tuple that becomes a JSON array, an integer too large for 64 bits, and maps
    // and lists nested in each other.
    text->gml_attributes = Value::map({
        {"zażółć \"klucz\"\n", Value("wartość\t")},
        {"pusta lista", Value::list()},
        {"pusta mapa", Value::map()},
        {"krotka", Value::tuple({Value(1), Value(2.5), Value()})},
        {"wielka", Value(*kal::BigInt::from_decimal("123456789012345678901234567890"))},
        {"zagnieżdżona", Value::map({{"a", Value::list({Value::map({{"b", Value(true)}}),
                                                        Value::list({Value(-0.0)})})},
                                     {"c", Value(-1e-7)}})},
    });
    text->extra = Value::map({{"x", Value::list({Value("\u00a0"), Value(false)})}});
    // Floats and an integer share one list on purpose: the last member must come out as 0, not as
    // 0.0.
    text->linetype_components = Value::list({Value(0.5), Value(-0.25), Value(0)});
    text->hatch_loops = Value::list({Value::map(
        {{"points", Value::list({Value::list({Value(0.0), Value(1.0)})})}, {"flags", Value(3)}})});
    text->gml_original_attributes = Value::map();

    auto parent = make_entity();
    parent->entity_type = "INSERT";
    parent->block_name = "blok";
    auto child = make_entity();
    child->entity_type = "LWPOLYLINE";
    child->points = {{1.0, 2.0}};
    auto grandchild = make_entity();
    grandchild->entity_type = "TEXT";
    grandchild->text_content = "ą";
    // A child's link is never written, even to an entity of the list.
    grandchild->decoration_of = parent;
    // A null child has to keep its place in the list, once after a real child and, in the parent
    // below, once before one.
    child->children = {grandchild, nullptr};
    child->decoration_of = text;
    parent->children = {nullptr, child};
    parent->gml_original_attributes = Value::map({{"k", Value::list()}});

    // The decoration stands before its parent in the returned list, so its link points forward.
    // The writer must know every entity's position before it writes the first one.
    auto decoration = make_entity();
    decoration->entity_type = "LINE";
    decoration->is_decoration = true;
    decoration->decoration_of = parent;
    // Links to an entity outside the list and to one no longer held are null.
    auto outside = make_entity();
    auto stranger = make_entity();
    stranger->decoration_of = outside;
    auto orphan = make_entity();
    {
        // The inner block ends the local handle, so this target is already gone when the list is
        // returned.
        auto gone = make_entity();
        orphan->decoration_of = gone;
    }
    // A link to itself, and to an entity listed twice (its first place).
    auto self = make_entity();
    self->decoration_of = self;
    auto twice = make_entity();
    twice->decoration_of = parent;
    // The order is part of the test. Null entries count as positions, which puts parent at 3 and
    // self at 6, the numbers looked for in the written text; entities[2] and entities[3] are also
    // picked out by place. The second parent at 7 must not replace 3 as the link target.
    return {decoration, nullptr, text, parent, stranger, orphan, self, parent, twice};
}

} // namespace

TEST(entity_text_writer, writes_what_the_dumped_maps_hold) {
    const EntityList entities = awkward_entities();
    struct Case {
        const char* name;
        EntityList entities;
    };
    // Taking an entity out of the full list also changes its surroundings: in the last case parent
    // is at position 0, and the child's link leads to an entity that is no longer listed.
    const std::vector<Case> cases = {
        {"nothing", {}},
        {"only null entries", {nullptr, nullptr}},
        {"a default entity", {make_entity()}},
        {"awkward", entities},
        {"awkward, one by one", {entities[2]}},
        {"nested children alone", {entities[3]}},
    };
    // Several widths are used so that no padding can be right merely because it was fixed for one
    // indent.
    for (const int indent : {1, 2, 3}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", indent " + std::to_string(indent));
            EXPECT_EQ(written(c.entities, indent), dumped(c.entities, indent));
        }
    }
    // The cases hold what they claim.
    const std::string text = written(entities, 1);
    // Equality alone would also hold if both sides lost the same value, so the text is searched as
    // well. The byte pieces are U+1F600 written unescaped as UTF-8 and U+FFFD, which stands where
    // the input was broken UTF-8.
    for (const char* piece :
         {"-1e-300", "1e+21", "-0.0", "1e+16", "5e-324", "\\u001f", "\\\"a\\\\b",
          "\xf0\x9f\x98\x80", "\xef\xbf\xbd", "\\u0000end", "\"decoration_of\": 3",
          "\"decoration_of\": 6", "123456789012345678901234567890"}) {
        EXPECT_NE(text.find(piece), std::string::npos) << piece;
    }
}

TEST(entity_text_writer, a_value_without_json_form_stops_after_the_entities_before_it) {
    auto good = make_entity();
    good->entity_type = "POINT";
    good->points = {{1.0, 2.0}};
    auto bad = make_entity();
    bad->entity_type = "POINT";
    // JSON has no form for a set, so the conversion of this entity fails with a TypeError,
    // although its type is set normally.
    bad->extra = Value::map({{"set", Value::set({Value(1)})}});
    // As each entity was dumped whole before it was written: the header and
    // the entities before the one that cannot be written.
    std::string expected = written({good}, 1);
    // Cuts the six closing characters off a complete file with one entity. What remains ends right
    // after that entity, so a comma or line break written ahead of the failing one would also
    // break the comparison.
    expected.erase(expected.size() - std::string("\n ]\n}\n").size());
    std::ostringstream out;
    // A good entity follows the bad one, to show that writing stops there instead of skipping to
    // the next.
    EXPECT_THROW(dp::write_entities_json(out, {good, bad, good}, 1), kal::TypeError);
    EXPECT_EQ(out.str(), expected);
    EXPECT_THROW((void)dumped({bad}, 1), kal::TypeError);
}

TEST(entity_text_writer, a_number_that_is_not_finite_is_never_written_and_names_its_field) {
    using kal::host::sheet_items::DxfEntity;
    // Each case damages one field of an otherwise writable entity. The lambdas capture nothing,
    // which lets them convert to plain function pointers; a lambda that captured a local would not
    // compile here.
    struct Case {
        const char* field;
        void (*spoil)(DxfEntity& ent);
    };
    const Case cases[] = {
        {"rotation", [](DxfEntity& ent) { ent.rotation = kNaN; }},
        {"end_angle", [](DxfEntity& ent) { ent.end_angle = -kInf; }},
        {"ellipse_center",
         [](DxfEntity& ent) {
             ent.ellipse_center = {0.0, kInf};
         }},
        {"points",
         [](DxfEntity& ent) {
             // The bad number is in the second point, so checking just the first pair would miss
             // it.
             ent.points = {{1.0, 2.0}, {kNaN, 3.0}};
         }},
        {"bulges",
         [](DxfEntity& ent) {
             ent.bulges = {0.0, kInf};
         }},
        // The original points equal to the points are written as a copy of their text.
        {"gml_original_points",
         [](DxfEntity& ent) {
             ent.points = {{1.0, 2.0}};
             ent.gml_original_points = {{kNaN, 2.0}};
         }},
        {"gml_original_attributes",
         [](DxfEntity& ent) {
             ent.gml_original_attributes = Value::map({{"nan", Value(kNaN)}});
         }},
        {"gml_attributes",
         [](DxfEntity& ent) {
             // The NaN lies in a map inside a list inside the attributes. The message is still
             // expected to name the entity's field, gml_attributes, and not the inner key
             // label_rotation.
             ent.gml_attributes =
                 Value::map({{"a", Value::list({Value::map({{"label_rotation", Value(kNaN)}})})}});
         }},
        {"children", [](DxfEntity& ent) {
             // The fault lies in a child. The message then names the child's own field,
             // text_height, but keeps the position and the layer of the listed entity that holds
             // it.
             auto child = make_entity();
             child->text_height = kInf;
             ent.children = {child};
         }}};
    auto good = make_entity();
    good->entity_type = "POINT";
    good->points = {{1.0, 2.0}};
    // The header and the entities before the one that cannot be written.
    std::string expected = written({good}, 1);
    expected.erase(expected.size() - std::string("\n ]\n}\n").size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        auto bad = make_entity();
        bad->entity_type = "TEXT";
        bad->layer = "OPISY";
        c.spoil(*bad);
        std::ostringstream out;
        try {
            dp::write_entities_json(out, {good, bad, good}, 1);
            // Reached only when nothing was thrown. An exception of another type is not caught
            // below and fails the test as well.
            ADD_FAILURE() << "written";
        } catch (const kal::ValueError& refused) {
            const std::string field = std::string(c.field) == "children" ? "text_height" : c.field;
            EXPECT_EQ(std::string(refused.what()),
                      "Plik encji: encja [1] (warstwa OPISY): pole " + field +
                          " nie jest skończoną liczbą; plik encji zapisuje tylko liczby skończone");
        }
        // The refused entity may leave no partial text behind: the stream ends where the good
        // entity before it ended.
        EXPECT_EQ(out.str(), expected);
        EXPECT_EQ(out.str().find("NaN"), std::string::npos);
        EXPECT_EQ(out.str().find("Infinity"), std::string::npos);
    }
}

TEST(entity_text_writer, original_points_are_written_as_their_own_numbers_equal_or_not) {
    using kal::host::sheet_items::PointList;
    // The next double above 5612345.12, less than a nanometre away if read as metres. Any
    // comparison with a tolerance would take the two for equal.
    const double last_bit = std::nextafter(5612345.12, 1e9);
    ASSERT_NE(last_bit, 5612345.12);
    const PointList line = {{7512345.678, 5612345.12}, {-1.5, 0.1 + 0.2}, {1e22, 5e-324}};
    PointList last_bit_apart = line;
    // Only the very last number differs, and by the smallest possible step: 5e-324 becomes 1e-323.
    // A comparison that stops early or rounds would reuse the wrong text.
    last_bit_apart.back().second = std::nextafter(5e-324, 1.0);
    PointList end_apart = line;
    end_apart[0].second = last_bit;
    struct Case {
        const char* name;
        PointList points;
        PointList original;
    };
    // Text may be shared between the two lists only if every number has the same text. Equality by
    // == is not enough: -0.0 == 0.0 holds although they are written differently. The prefix and
    // the longer list check that lengths count too.
    const std::vector<Case> cases = {
        {"both empty", {}, {}},
        {"only points", line, {}},
        {"only original", {}, line},
        {"one point, equal", {{1.0, 2.0}}, {{1.0, 2.0}}},
        {"equal", line, line},
        {"the last bit of the last y apart", line, last_bit_apart},
        {"the last bit of the first y apart", line, end_apart},
        {"-0.0 and 0.0", {{-0.0, 1.0}}, {{0.0, 1.0}}},
        {"0.0 and -0.0", {{1.0, 0.0}}, {{1.0, -0.0}}},
        {"a prefix", line, {line[0], line[1]}},
        {"one more", {line[0], line[1]}, line},
        {"the same points in another order", line, {line[2], line[1], line[0]}},
    };
    // Indent 100 pushes the nested lines hundreds of spaces to the right, which a padding buffer
    // of modest fixed size would not cover.
    for (const int indent : {0, 1, 2, 3, 100}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", indent " + std::to_string(indent));
            auto ent = make_entity();
            ent->entity_type = "LWPOLYLINE";
            ent->points = c.points;
            ent->gml_original_points = c.original;
            // The same pair of lists in a child and a grandchild, deeper down.
            auto child = make_entity();
            child->points = c.points;
            child->gml_original_points = c.original;
            auto grandchild = make_entity();
            grandchild->points = c.points;
            grandchild->gml_original_points = c.original;
            child->children = {grandchild};
            ent->children = {child};
            EXPECT_EQ(written({ent}, indent), dumped({ent}, indent));
            // The grandchild is written twice in one file, at the top level and two levels down.
            // Text kept from the first place would have the wrong indentation in the second.
            EXPECT_EQ(written({grandchild, ent}, indent), dumped({grandchild, ent}, indent));
        }
    }
    // The cases hold what they claim: the numbers a bit apart are written
    // apart, and so are the zeros.
    auto ent = make_entity();
    ent->points = line;
    ent->gml_original_points = end_apart;
    const std::string text = written({ent}, 1);
    // The line break belongs to the search: the neighbouring double is written 5612345.120000001,
    // which begins with the same characters, so without it the wrong number would match.
    EXPECT_NE(text.find("5612345.12\n"), std::string::npos);
    EXPECT_NE(text.find(kal::py::py_repr_float(last_bit)), std::string::npos);
    ent->points = {{-0.0, 1.0}};
    ent->gml_original_points = {{0.0, 1.0}};
    const std::string zeros = written({ent}, 1);
    EXPECT_NE(zeros.find("-0.0"), std::string::npos);
    // The leading space keeps the tail of "-0.0" from being taken for a positive zero.
    EXPECT_NE(zeros.find(" 0.0"), std::string::npos);
}

TEST(entity_text_writer, original_attributes_are_written_as_their_own_values_equal_or_not) {
    // A member much longer than the others; one case below makes it differ only by a character at
    // its very end.
    const std::string long_text(300, 'x');
    const Value nested =
        Value::map({{"a", Value::list({Value(1.5), Value::map({{"b", Value(-0.0)}})})},
                    {"c", Value::tuple({Value(1), Value("t")})}});
    const Value attributes = Value::map({
        {"rodzaj", Value("budynek")},
        {"x", Value(0.1 + 0.2)},
        {"zero", Value(0.0)},
        {"long", Value(long_text)},
        {"nested", nested},
        {"int", Value(7)},
        {"none", Value()},
    });
    // Gives the attributes with one member replaced or added. The change must stay in the copy,
    // since the cases go on comparing against the unchanged attributes.
    const auto with = [&](const char* name, Value value) {
        Value changed = attributes;
        changed.mutable_map().set(name, std::move(value));
        return changed;
    };
    struct Case {
        const char* name;
        Value attributes;
        Value original;
    };
    // Equal values and equal text are different things here. 7 and 7.0 are equal as numbers but
    // not as text, and 0.0 and -0.0 likewise, while a tuple and a list differ as values but give
    // the same JSON array.
    const std::vector<Case> cases = {
        {"both empty", Value::map(), Value::map()},
        {"original null", attributes, Value()},
        {"attributes empty", Value::map(), attributes},
        {"attributes null", Value(), attributes},
        {"original empty", attributes, Value::map()},
        {"equal", attributes, attributes},
        {"the last bit apart", attributes, with("x", Value(std::nextafter(0.1 + 0.2, 1.0)))},
        {"-0.0 and 0.0", attributes, with("zero", Value(-0.0))},
        {"a nested -0.0 and 0.0", attributes,
         with("nested",
              Value::map({{"a", Value::list({Value(1.5), Value::map({{"b", Value(0.0)}})})},
                          {"c", Value::tuple({Value(1), Value("t")})}}))},
        {"a list and a tuple", attributes,
         with("nested",
              Value::map({{"a", Value::list({Value(1.5), Value::map({{"b", Value(-0.0)}})})},
                          {"c", Value::list({Value(1), Value("t")})}}))},
        {"1 and 1.0", attributes, with("int", Value(1.0 * 7))},
        {"a text and the same as a number", with("int", Value("7")), attributes},
        {"a long text apart", attributes, with("long", Value(long_text + "y"))},
        {"more members", attributes, with("nowy", Value("n"))},
        {"another order", attributes,
         Value::map({{"none", Value()},
                     {"int", Value(7)},
                     {"rodzaj", Value("budynek")},
                     {"nested", nested},
                     {"x", Value(0.1 + 0.2)}})},
        {"other keys, the same values", attributes,
         Value::map({{"rodzaj2", Value("budynek")}, {"x2", Value(0.1 + 0.2)}})},
        {"original a list", attributes, Value::list({Value(1)})},
    };
    for (const int indent : {0, 1, 2, 100}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", indent " + std::to_string(indent));
            auto ent = make_entity();
            ent->entity_type = "LWPOLYLINE";
            ent->gml_attributes = c.attributes;
            ent->gml_original_attributes = c.original;
            // The child holds the pair the other way round, so every case is tried in both
            // directions at once.
            auto child = make_entity();
            child->gml_attributes = c.original;
            child->gml_original_attributes = c.attributes;
            ent->children = {child};
            EXPECT_EQ(written({ent}, indent), dumped({ent}, indent));
            EXPECT_EQ(written({child, ent}, indent), dumped({child, ent}, indent));
        }
    }
    // A value without JSON form among the original attributes stops the
    // writing as the dump does, even under a key the attributes hold too.
    auto bad = make_entity();
    bad->gml_attributes = with("int", Value::set({Value(1)}));
    // Both maps now hold the same set under the same key, so finding them equal must not hide the
    // failure.
    bad->gml_original_attributes = bad->gml_attributes;
    std::ostringstream out;
    EXPECT_THROW(dp::write_entities_json(out, {bad}, 1), kal::TypeError);
    // Now only the original attributes hold the set; the writer has to fail on that field by
    // itself. The stream is reused because its content is not checked here.
    bad->gml_attributes = attributes;
    EXPECT_THROW(dp::write_entities_json(out, {bad}, 1), kal::TypeError);
}
