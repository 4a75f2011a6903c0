/*
 * Checks how a register record stores and hands out its values: core fields are C++ members that
 * can be read by name, other fields live in a bag behind get_field, set_field and erase_field, and
 * a separate attributes map serves value_of as a fallback. Records come from GMLObject::make or a
 * constructor, and several tests change one record and then look at another to prove that nothing
 * is shared. Many results are compared as Python-style text through shown. The module test
 * registers its module in the shared registry and removes it again at the end.
 */
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "host/register_features/register_features.hpp"

namespace rf = kal::host::register_features;
using kal::Value;
using rf::Fallback;

namespace {

// Runs the action and gives the text of an exception of type E. An exception of another type
// passes through and fails the test; an action that throws nothing gives a marker text, so a
// comparison with the expected message fails readably.
template <class E, class F> std::string message_of(F action) {
    try {
        action();
    } catch (const E& error) {
        return error.what();
    }
    return "<no exception>";
}

// Keeps three states apart that a plain truth test would merge: no value gives "<absent>", a null
// value gives "None" and an empty text gives "''".
std::string shown(const std::optional<Value>& value) {
    return value ? kal::py::py_repr(*value) : "<absent>";
}

} // namespace

TEST(gml_object, value_of_falls_back_to_attributes_by_its_rule) {
    // The field's state, then what each rule gives when `attributes` holds "A".
    struct Case {
        const char* note;
        // nullopt means the field is never set, while Value() means it is set to null.
        std::optional<Value> field;
        Value if_absent_or_null;
        Value if_absent_null_or_empty_text;
        Value if_falsy;
    };
    const Value attr("A");
    // The rules widen from left to right: the first falls back for absent and null, the second
    // also for empty text, the third for every falsy value listed here. An empty list therefore
    // stays under the first two rules and gives way to "A" only under IfFalsy.
    const Case cases[] = {
        {"absent", std::nullopt, attr, attr, attr},
        {"null", Value(), attr, attr, attr},
        {"empty text", Value(""), Value(""), attr, attr},
        {"empty list", Value::list(), Value::list(), Value::list(), attr},
        {"false", Value(false), Value(false), Value(false), attr},
        {"zero", Value(0), Value(0), Value(0), attr},
        {"text", Value("x"), Value("x"), Value("x"), Value("x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        rf::GMLObject obj;
        // The absent case must skip set_field altogether, since setting a null would turn it into
        // the next case.
        if (c.field) {
            obj.set_field("wlasne_pole", *c.field);
        }
        obj.attributes.set("wlasne_pole", attr);
        EXPECT_EQ(shown(obj.value_of("wlasne_pole", Fallback::IfAbsentOrNull)),
                  shown(c.if_absent_or_null));
        EXPECT_EQ(shown(obj.value_of("wlasne_pole", Fallback::IfAbsentNullOrEmptyText)),
                  shown(c.if_absent_null_or_empty_text));
        EXPECT_EQ(shown(obj.value_of("wlasne_pole", Fallback::IfFalsy)), shown(c.if_falsy));
    }
}

TEST(gml_object, value_of_gives_nothing_when_it_falls_back_to_a_missing_attribute) {
    rf::GMLObject obj;
    obj.set_field("pusty", Value(""));
    // Empty text is neither absent nor null, so this rule keeps it and never looks at the
    // attributes.
    EXPECT_EQ(shown(obj.value_of("pusty", Fallback::IfAbsentOrNull)), "''");
    // Here the empty text is rejected and the attributes have no such key. The result is then no
    // value at all, not the rejected empty text.
    EXPECT_FALSE(obj.value_of("pusty", Fallback::IfFalsy).has_value());
    EXPECT_FALSE(obj.value_of("brak", Fallback::IfAbsentOrNull).has_value());
    // A null attribute is present: it is given as it is.
    obj.attributes.set("pusty", Value());
    ASSERT_TRUE(obj.value_of("pusty", Fallback::IfFalsy).has_value());
    EXPECT_TRUE(obj.value_of("pusty", Fallback::IfFalsy)->is_none());
    // A map replaced by something else holds no attributes.
    obj.attributes = Value();
    EXPECT_FALSE(obj.value_of("pusty", Fallback::IfFalsy).has_value());
}

TEST(gml_object, value_of_reads_core_fields_first) {
    const rf::GMLObjectPtr obj = rf::GMLObject::make("EGB_Budynek");
    obj->gml_code = "";
    obj->attributes.set("gml_code", Value("BUBD"));
    // A core member takes part in the fallback like a bag field: the empty gml_code counts as
    // present under IfAbsentOrNull, but gives way to the attribute "BUBD" under IfFalsy.
    EXPECT_EQ(shown(obj->value_of("gml_code", Fallback::IfAbsentOrNull)), "''");
    EXPECT_EQ(shown(obj->value_of("gml_code", Fallback::IfFalsy)), "'BUBD'");
    obj->gml_code = "BUMR";
    EXPECT_EQ(shown(obj->value_of("gml_code", Fallback::IfFalsy)), "'BUMR'");
}

TEST(gml_object, core_fields_are_read_by_name_but_never_set_by_name) {
    const rf::GMLObjectPtr obj = rf::GMLObject::make("GES_Rzedna");
    obj->gml_id = "PL.ID_1";
    obj->coordinates = {{5500000.12, 6500000.34}};
    // make was given only the class name, so the namespace and the geometry type read here come
    // from the class.
    EXPECT_EQ(shown(obj->get_field("namespace")), "'GESUT'");
    EXPECT_EQ(shown(obj->get_field("geometry_type")), "'Point'");
    // Each coordinate pair reads as a tuple inside a list, so the text has round brackets within
    // square ones.
    EXPECT_EQ(shown(obj->get_field("coordinates")), "[(5500000.12, 6500000.34)]");
    EXPECT_EQ(shown(obj->get_field("gml_id")), "'PL.ID_1'");
    EXPECT_EQ(shown(obj->get_field("is_new")), "True");
    EXPECT_TRUE(obj->has_field("interior_rings"));
    // A default-made record has no namespace, yet the name is still a core field: it reads as a
    // present null, not as "<absent>".
    EXPECT_EQ(shown(rf::GMLObject().get_field("namespace")), "None");

    // Writing and erasing by name are both refused for core fields, so code that changes them has
    // to go through the typed members.
    for (const char* core : {"gml_id", "coordinates", "namespace", "attributes", "is_new"}) {
        SCOPED_TRACE(core);
        EXPECT_TRUE(rf::GMLObject::is_core_field(core));
        EXPECT_THROW(obj->set_field(core, Value("x")), kal::AttributeError);
        EXPECT_THROW(obj->erase_field(core), kal::AttributeError);
    }
    EXPECT_EQ(
        message_of<kal::AttributeError>([&] { obj->set_field("gml_id", Value("x")); }),
        "Pole 'gml_id' jest polem podstawowym obiektu GML i nie może być ustawiane po nazwie");
    // The refused writes above must leave the member as it was.
    EXPECT_EQ(obj->gml_id, "PL.ID_1");
}

TEST(gml_object, any_other_name_is_a_settable_field) {
    const rf::GMLObjectPtr obj = rf::GMLObject::make("EGB_Dzialka");
    // A name that the class does not declare is missing until it is first set.
    EXPECT_FALSE(obj->has_field("gml_pg_code"));
    obj->set_field("gml_pg_code", Value("EGDE"));
    obj->set_field("numer_dzialki", Value("12/3"));
    EXPECT_TRUE(obj->has_field("gml_pg_code"));
    EXPECT_FALSE(obj->is_declared_field("gml_pg_code"));
    EXPECT_EQ(obj->get_field("gml_pg_code"), Value("EGDE"));
    EXPECT_EQ(obj->get_field("numer_dzialki"), Value("12/3"));
    // A replaced field keeps its place; an extra goes to the end.
    EXPECT_EQ(obj->fields().keys()[1], "numer_dzialki");
    EXPECT_EQ(obj->fields().keys().back(), "gml_pg_code");

    // The result tells whether the field was there: true for the first erase of an extra, false
    // for the second.
    EXPECT_TRUE(obj->erase_field("gml_pg_code"));
    EXPECT_FALSE(obj->has_field("gml_pg_code"));
    EXPECT_FALSE(obj->erase_field("gml_pg_code"));
    // A declared field cannot go missing: erasing restores the class default.
    EXPECT_TRUE(obj->erase_field("numer_dzialki"));
    EXPECT_EQ(obj->get_field("numer_dzialki"), Value(""));
}

TEST(gml_object, a_deep_copy_shares_no_later_change) {
    const rf::GMLObjectPtr source = rf::GMLObject::make("EGB_Dzialka");
    source->gml_id = "D1";
    source->coordinates = {{1.0, 2.0}, {3.0, 4.0}, {5.0, 1.0}};
    source->interior_rings = {{{2.0, 2.0}, {2.5, 2.0}, {2.0, 2.5}}};
    // The value is nested, a map within a list, so that a copy sharing only the inner level would
    // be caught as well.
    source->set_field("klasouzytki", Value::list({Value::map({{"ofu", Value("R")}})}));
    source->attributes.set("refs", Value::list({Value("a")}));

    const rf::GMLObjectPtr copy = source->clone_deep();
    ASSERT_NE(copy.get(), source.get());
    EXPECT_EQ(copy->class_name(), "EGB_Dzialka");
    copy->gml_id = "D2";
    copy->coordinates[0].first = 9.0;
    copy->interior_rings[0].clear();
    // This changes the list in place inside the copy's map. If the two records shared that list,
    // the source would read ['a', 'b'] below.
    copy->attributes.find_mutable("refs")->push_back(Value("b"));
    // A bag field is changed by taking its value, editing the local and setting it back; the
    // source must not see the edit of the inner map either.
    Value rows = *copy->get_field("klasouzytki");
    rows.at_mutable(0).set("ofu", Value("Ps"));
    copy->set_field("klasouzytki", rows);
    copy->set_field("nowe", Value(1));

    EXPECT_EQ(source->gml_id, "D1");
    EXPECT_EQ(source->coordinates[0].first, 1.0);
    EXPECT_EQ(source->interior_rings[0].size(), 3u);
    EXPECT_EQ(kal::py::py_repr(source->attributes), "{'refs': ['a']}");
    EXPECT_EQ(kal::py::py_repr(*source->get_field("klasouzytki")), "[{'ofu': 'R'}]");
    EXPECT_FALSE(source->has_field("nowe"));
}

TEST(gml_object, records_of_one_class_change_their_fields_apart) {
    const rf::GMLObjectPtr first = rf::GMLObject::make("EGB_Dzialka");
    const rf::GMLObjectPtr second = rf::GMLObject::make("EGB_Dzialka");
    // Taken before any change, as the reference for the declared names and their order.
    const std::vector<std::string> declared_keys = second->fields().keys();

    first->set_field("numer_dzialki", Value("12/3"));
    first->set_field("extra_note", Value("x"));
    Value rows = *first->get_field("klasouzytki");
    rows.push_back(Value("R"));
    first->set_field("klasouzytki", rows);
    second->set_field("numer_dzialki", Value("7"));

    EXPECT_EQ(first->get_field("numer_dzialki"), Value("12/3"));
    EXPECT_EQ(second->get_field("numer_dzialki"), Value("7"));
    EXPECT_FALSE(second->has_field("extra_note"));
    // The list pushed to above started as the class default, so a default shared between records
    // would show "R" here.
    EXPECT_EQ(second->get_field("klasouzytki"), Value::list());
    EXPECT_EQ(second->fields().keys(), declared_keys);

    // A record made after the changes still starts from the class defaults.
    const rf::GMLObjectPtr third = rf::GMLObject::make("EGB_Dzialka");
    EXPECT_EQ(third->get_field("numer_dzialki"), Value(""));
    EXPECT_EQ(third->get_field("klasouzytki"), Value::list());
    EXPECT_EQ(third->fields().keys(), declared_keys);
    // Compares each declared field with the default in the class info, so a default altered
    // through the first record would be noticed for whichever field it happened.
    for (const rf::FieldDefault& field : third->class_info().fields) {
        SCOPED_TRACE(field.name);
        EXPECT_EQ(shown(third->get_field(field.name)), kal::py::py_repr(field.value));
    }

    // Erasing in one record restores the default there only.
    EXPECT_TRUE(first->erase_field("numer_dzialki"));
    EXPECT_EQ(first->get_field("numer_dzialki"), Value(""));
    EXPECT_EQ(second->get_field("numer_dzialki"), Value("7"));
}

// One history of changes, with fields() first asked for before any change,
// halfway or only at the end: every record lists the same fields in the same
// order with the same values.
TEST(gml_object, the_field_order_does_not_depend_on_when_it_is_listed) {
    // Replays seven fixed steps on obj and calls fields() just before the step with index
    // list_after. The steps hold obj by reference and run before the lambda returns, so the
    // reference stays valid.
    const auto history = [](rf::GMLObject& obj, std::size_t list_after) {
        const std::vector<std::function<void()>> steps = {
            [&] { obj.set_field("extra_a", Value(1)); },
            [&] { obj.set_field("numer_dzialki", Value("12/3")); },
            [&] { obj.set_field("extra_b", Value(2)); },
            [&] { obj.erase_field("extra_a"); },
            [&] { obj.set_field("extra_a", Value(3)); },
            [&] { obj.erase_field("numer_dzialki"); },
            [&] { obj.set_field("klasouzytki", Value::list({Value("R")})); },
        };
        for (std::size_t i = 0; i < steps.size(); ++i) {
            if (i == list_after) {
                (void)obj.fields();
            }
            steps[i]();
        }
    };
    const rf::GMLObjectPtr fresh = rf::GMLObject::make("EGB_Dzialka");
    // The declared names keep their places through setting and erasing. extra_a was set first,
    // then erased and set again, so it loses its place and ends up behind extra_b.
    std::vector<std::string> expected = fresh->fields().keys();
    expected.push_back("extra_b");
    expected.push_back("extra_a");
    std::vector<std::string> listed;
    // 0 lists before the first step and 3 after three steps; 99 is beyond the seven steps, so the
    // first listing happens only after the whole history.
    for (const std::size_t list_after : {std::size_t{0}, std::size_t{3}, std::size_t{99}}) {
        SCOPED_TRACE(list_after);
        const rf::GMLObjectPtr obj = rf::GMLObject::make("EGB_Dzialka");
        history(*obj, list_after);
        EXPECT_EQ(obj->fields().keys(), expected);
        // The text holds names, order and values together, so one comparison at the end covers the
        // three histories completely.
        listed.push_back(kal::py::py_repr(Value(obj->fields())));
        EXPECT_EQ(obj->get_field("numer_dzialki"), Value(""));
        EXPECT_EQ(obj->get_field("klasouzytki"), Value::list({Value("R")}));
        EXPECT_EQ(obj->get_field("extra_a"), Value(3));
        EXPECT_TRUE(obj->has_field("numer_dzialki"));
        EXPECT_FALSE(obj->erase_field("missing"));

        // A copy made now shares no later change, whichever form it holds.
        const rf::GMLObjectPtr copy = obj->clone_deep();
        // One extra is overwritten and one declared field erased in the copy, and the original
        // must keep both values.
        copy->set_field("extra_b", Value(7));
        copy->erase_field("klasouzytki");
        EXPECT_EQ(obj->get_field("extra_b"), Value(2));
        EXPECT_EQ(obj->get_field("klasouzytki"), Value::list({Value("R")}));
        // The key list is unchanged because a replaced extra stays in place and an erased declared
        // field stays listed with its default, here an empty list.
        EXPECT_EQ(copy->fields().keys(), expected);
        EXPECT_EQ(copy->get_field("klasouzytki"), Value::list());
    }
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[1], listed[0]);
    EXPECT_EQ(listed[2], listed[0]);
}

TEST(gml_object, the_module_reports_a_missing_name_as_an_import_error) {
    auto& registry = kal::plugin::Registry::instance();
    const auto module = rf::register_standin();
    // The registry must hand out the very object that register_standin returned, since the test
    // changes the module through that pointer later.
    ASSERT_EQ(registry.find<rf::Module>(rf::MODULE_NAME), module);
    for (const char* name :
         {"GMLObject", "GeometryType", "GMLNamespace", "GMLObjectFactory",
          "SOURCE_FEATURE_XML_ATTR", "SOURCE_PRESENTATION_XMLS_ATTR", "SOURCE_CLOSED_OBJECT_ATTR",
          "GES_Urzadzenie", "OS_PunktOsnowyMagnetycznej"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(module->has(name));
    }
    EXPECT_EQ(module->make("GES_Rzedna")->class_name(), "GES_Rzedna");

    // Taking a name out of the module makes require_class and make fail alike, with the wording of
    // a Python import error.
    module->names.erase("GES_Urzadzenie");
    EXPECT_THROW(module->require_class("GES_Urzadzenie"), kal::ImportError);
    EXPECT_EQ(message_of<kal::ImportError>([&] { module->make("GES_Urzadzenie"); }),
              "cannot import name 'GES_Urzadzenie' from 'sketchboard.register_features'");
    // A name that was never registered fails with the same exception type as a removed one.
    EXPECT_THROW(module->make("EGB_Nieznana"), kal::ImportError);

    // After removal find answers with a null pointer, while require throws; callers choose between
    // the two by whether the module is optional.
    registry.remove(rf::MODULE_NAME);
    EXPECT_EQ(registry.find<rf::Module>(rf::MODULE_NAME), nullptr);
    EXPECT_THROW(registry.require<rf::Module>(rf::MODULE_NAME), kal::ImportError);
}

TEST(gml_object, the_source_keys_are_internal_attribute_keys) {
    for (const std::string key : {rf::SOURCE_FEATURE_XML_ATTR, rf::SOURCE_PRESENTATION_XMLS_ATTR,
                                  rf::SOURCE_CLOSED_OBJECT_ATTR}) {
        SCOPED_TRACE(key);
        // rfind with start position 0 can match only at the beginning, so this is a prefix test.
        EXPECT_EQ(key.rfind("_source_", 0), 0u);
    }
}

TEST(GMLObjectFiveValues, takes_its_class_by_object_type_and_further_fields_through_the_bag) {
    rf::GMLObject parcel("EGB_DzialkaEwidencyjna", rf::GMLNamespace::EGIB,
                         rf::GeometryType::POLYGON, {{1.0, 2.0}, {3.0, 4.0}, {5.0, 1.0}}, "EGDE");
    // The object type given differs from the class name: "EGB_DzialkaEwidencyjna" selects the
    // class "EGB_Dzialka", while object_type keeps the text as passed.
    EXPECT_EQ(parcel.class_name(), "EGB_Dzialka");
    EXPECT_EQ(parcel.object_type, "EGB_DzialkaEwidencyjna");
    EXPECT_EQ(parcel.namespace_, rf::GMLNamespace::EGIB);
    EXPECT_EQ(parcel.geometry_type, rf::GeometryType::POLYGON);
    EXPECT_EQ(parcel.coordinates.size(), 3u);
    EXPECT_EQ(parcel.gml_code, "EGDE");
    parcel.set_field("numer_dzialki", Value("12/3"));
    parcel.set_field("label_position", Value::list({Value(1.0), Value(2.0)}));
    EXPECT_EQ(shown(parcel.get_field("numer_dzialki")), "'12/3'");
    EXPECT_TRUE(parcel.has_field("label_position"));

    rf::GMLObject unknown("XX_Nieznany", rf::GMLNamespace::BDOT500, rf::GeometryType::POINT,
                          {{0.0, 0.0}}, "XX");
    // An object type without a class of its own falls back to the base class instead of failing,
    // and its original name survives in object_type.
    EXPECT_EQ(unknown.class_name(), "GMLObject");
    EXPECT_EQ(unknown.object_type, "XX_Nieznany");
    // The refusal concerns this name and is no general ban on extra fields: the first test sets
    // "wlasne_pole" on a default-made record.
    EXPECT_THROW(unknown.set_field("lokalny_id", Value("a")), kal::AttributeError);
}
