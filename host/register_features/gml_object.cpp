/*
 * Implements how a GMLObject is built and how its fields are read by name, plus the module object
 * that hands out its classes. A name is looked up among the core names first, which read C++
 * members, then among the values set on the object, then among the class defaults. Defaults and
 * own values stay apart until fields() merges them into m_fields; from then on m_joined tells
 * lookups to stop at m_fields. Core names are refused by set_field and erase_field, so they change
 * through the members instead. make_module gathers the importable names, and register_standin
 * publishes the result in the plugin registry.
 */
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "host/register_features/register_features.hpp"

namespace kal::host::register_features {

namespace {

// Must stay in step with core_field. A name listed here without a branch there would be reported
// by has_field while get_field returns nullopt, and a branch without an entry here would not be
// reached.
constexpr std::array<std::string_view, 18> kCoreFields = {
    "object_type",     "namespace",
    "gml_code",        "geometry_type",
    "coordinates",     "interior_rings",
    "gml_id",          "lokalny_id",
    "przestrzen_nazw", "wersja_id",
    "start_obiekt",    "start_wersja_obiekt",
    "koniec_obiekt",   "koniec_wersja_obiekt",
    "change_type",     "is_new",
    "is_modified",     "attributes",
};

Value coordinate_list_value(const CoordinateList& coordinates) {
    ValueList items;
    items.reserve(coordinates.size());
    for (const Coordinate& pair : coordinates) {
        items.push_back(Value::tuple({Value(pair.first), Value(pair.second)}));
    }
    return Value::list(std::move(items));
}

// An outer nullopt means the name is not a core one. An unset namespace or geometry type still
// returns a filled optional holding a default Value, so callers can tell "known but unset" from
// "unknown".
std::optional<Value> core_field(const GMLObject& obj, std::string_view name) {
    if (name == "object_type") {
        return Value(obj.object_type);
    }
    if (name == "namespace") {
        return obj.namespace_ ? Value(value(*obj.namespace_)) : Value();
    }
    if (name == "gml_code") {
        return Value(obj.gml_code);
    }
    if (name == "geometry_type") {
        return obj.geometry_type ? Value(value(*obj.geometry_type)) : Value();
    }
    if (name == "coordinates") {
        return coordinate_list_value(obj.coordinates);
    }
    if (name == "interior_rings") {
        ValueList rings;
        for (const CoordinateList& ring : obj.interior_rings) {
            rings.push_back(coordinate_list_value(ring));
        }
        return Value::list(std::move(rings));
    }
    // The table keeps pointers to the members, so building it copies no text; the one matching
    // string is read at the end.
    const std::pair<std::string_view, const std::string*> texts[] = {
        {"gml_id", &obj.gml_id},
        {"lokalny_id", &obj.lokalny_id},
        {"przestrzen_nazw", &obj.przestrzen_nazw},
        {"wersja_id", &obj.wersja_id},
        {"start_obiekt", &obj.start_obiekt},
        {"start_wersja_obiekt", &obj.start_wersja_obiekt},
        {"koniec_obiekt", &obj.koniec_obiekt},
        {"koniec_wersja_obiekt", &obj.koniec_wersja_obiekt},
        {"change_type", &obj.change_type},
    };
    for (const auto& [field, member] : texts) {
        if (name == field) {
            return Value(*member);
        }
    }
    if (name == "is_new") {
        return Value(obj.is_new);
    }
    if (name == "is_modified") {
        return Value(obj.is_modified);
    }
    if (name == "attributes") {
        return obj.attributes;
    }
    return std::nullopt;
}

[[noreturn]] void refuse_core_field(std::string_view name) {
    throw AttributeError("Pole " + py::py_repr_text(name) +
                         " jest polem podstawowym obiektu GML i nie może być ustawiane po nazwie");
}

// Absent and null fields fall back under every rule; the rules differ in what else counts as
// missing. An empty text is kept by IfAbsentOrNull but not by IfAbsentNullOrEmptyText, while a
// number 0 is kept by both and left to py::truthy under IfFalsy.
bool falls_back(const std::optional<Value>& field, Fallback rule) {
    if (!field || field->is_none()) {
        return true;
    }
    switch (rule) {
    case Fallback::IfAbsentOrNull:
        return false;
    case Fallback::IfAbsentNullOrEmptyText:
        return field->is_str() && field->as_str().empty();
    case Fallback::IfFalsy:
        return !py::truthy(*field);
    }
    return false;
}

// A ready-made default map wins over the field list; the list is used when default_fields is not a
// map.
Value initial_fields(const ClassInfo& info) {
    if (info.default_fields.is_map()) {
        return info.default_fields;
    }
    Value fields = Value::map();
    for (const FieldDefault& field : info.fields) {
        fields.set(field.name, field.value);
    }
    return fields;
}

} // namespace

GMLObject::GMLObject() : GMLObject(root_class()) {}

// The object keeps a pointer to info, not a copy, so the ClassInfo must outlive it. m_fields
// starts empty, which lets an untouched object read its declared fields straight from m_defaults.
GMLObject::GMLObject(const ClassInfo& info)
    : object_type(info.object_type), namespace_(info.namespace_),
      geometry_type(info.default_geometry), m_class(&info), m_defaults(initial_fields(info)),
      m_fields(Value::map()) {}

namespace {

// The first class of the table whose object type (or else name) is `object_type`.
const ClassInfo& class_for_object_type(std::string_view object_type) {
    for (const ClassInfo* info : all_classes()) {
        if (info->object_type == object_type) {
            return *info;
        }
    }
    const ClassInfo* named = find_class(object_type);
    // An unknown type ends at the root class, so the constructor that uses this lookup accepts any
    // type text, whereas make() throws for an unknown class name.
    return named != nullptr ? *named : root_class();
}

} // namespace

GMLObject::GMLObject(std::string object_type_, GMLNamespace ns, GeometryType geometry_type_,
                     CoordinateList coordinates_, std::string gml_code_)
    : GMLObject(class_for_object_type(object_type_)) {
    // The delegated constructor has already read object_type_ to pick the class, so moving it is
    // possible from here on. These assignments replace what the class supplied: an unknown type
    // keeps its own text while its declared fields come from the root class.
    object_type = std::move(object_type_);
    namespace_ = ns;
    geometry_type = geometry_type_;
    coordinates = std::move(coordinates_);
    gml_code = std::move(gml_code_);
}

GMLObjectPtr GMLObject::make(std::string_view class_name) {
    const ClassInfo* info = find_class(class_name);
    if (info == nullptr) {
        throw ValueError("Nieznana klasa obiektu rejestru: " + py::py_repr_text(class_name));
    }
    return std::make_shared<GMLObject>(*info);
}

bool GMLObject::is_core_field(std::string_view name) {
    for (const std::string_view core : kCoreFields) {
        if (core == name) {
            return true;
        }
    }
    return false;
}

// Core names count as present even while their member is unset, so a true result does not promise
// a non-null value.
bool GMLObject::has_field(std::string_view name) const {
    // Joined fields hold every declared one.
    return is_core_field(name) || m_fields.contains(name) ||
           (!m_joined && m_defaults.contains(name));
}

std::optional<Value> GMLObject::get_field(std::string_view name) const {
    if (is_core_field(name)) {
        return core_field(*this, name);
    }
    if (const Value* stored = m_fields.find(name)) {
        return *stored;
    }
    // After the merge m_fields already contains the declared fields, so a miss there is final.
    if (m_joined) {
        return std::nullopt;
    }
    if (const Value* declared = m_defaults.find(name)) {
        return *declared;
    }
    return std::nullopt;
}

// The name need not be declared by the class. Before the merge the value shadows a default of the
// same name; after it, the value replaces the merged entry.
void GMLObject::set_field(std::string_view name, Value value) {
    if (is_core_field(name)) {
        refuse_core_field(name);
    }
    m_fields.set(std::string(name), std::move(value));
}

void GMLObject::reserve_fields(const std::vector<std::string_view>& names) {
    m_fields.reserve_keys(names);
}

bool GMLObject::erase_field(std::string_view name) {
    if (is_core_field(name)) {
        refuse_core_field(name);
    }
    // A declared field cannot go missing: it returns to the class default,
    // keeping its place among the fields.
    if (const Value* declared = m_defaults.find(name)) {
        // Before the merge, dropping the override is enough, because get_field then finds the
        // default. After it, lookups no longer reach m_defaults, so the default has to be written
        // back into m_fields.
        if (m_joined) {
            m_fields.set(std::string(name), *declared);
        } else {
            m_fields.erase(name);
        }
        // True is returned even if the declared field had no override, so it does not mean that
        // something changed.
        return true;
    }
    return m_fields.erase(name);
}

// Merges on the first call and reuses the result afterwards, so this const method still writes
// m_fields and m_joined. With defaults {a: 1, b: 2} and own values {c: 9, b: 5} the result is {a:
// 1, b: 5, c: 9}. The returned reference points into the object's own storage, so it must not be
// kept beyond the object's life.
const ValueMap& GMLObject::fields() const {
    if (!m_joined) {
        const ValueMap& own = m_fields.as_map();
        if (own.empty()) {
            m_fields = m_defaults;
        } else {
            ValueMap joined = m_defaults.as_map();
            // A declared field keeps its place; an extra goes after the declared ones.
            for (const auto& [name, value] : own) {
                if (Value* declared = joined.find(name)) {
                    *declared = value;
                } else {
                    joined.set(name, value);
                }
            }
            m_fields = Value(std::move(joined));
        }
        m_joined = true;
    }
    return m_fields.as_map();
}

// The rule is applied to the field but not to the attribute, which is returned as stored, even
// when null or empty. If the attribute is missing too, the result is nullopt rather than the
// rejected value: an empty text under IfAbsentNullOrEmptyText does not come back as an empty text.
std::optional<Value> GMLObject::value_of(std::string_view name, Fallback rule) const {
    std::optional<Value> field = get_field(name);
    if (!falls_back(field, rule)) {
        return field;
    }
    if (attributes.is_map()) {
        if (const Value* stored = attributes.find(name)) {
            return *stored;
        }
    }
    return std::nullopt;
}

GMLObjectPtr GMLObject::clone_deep() const {
    // Every member is a value type and Value copies are logically deep, so a
    // member-wise copy shares nothing that a later change could reach.
    return std::make_shared<GMLObject>(*this);
}

void Module::require(std::string_view name) const {
    if (!has(name)) {
        throw ImportError("cannot import name " + py::py_repr_text(name) + " from '" + MODULE_NAME +
                          "'");
    }
}

// Passing require does not prove that a class exists, because the module also lists names such as
// SOURCE_FEATURE_XML_ATTR. The table lookup therefore has its own check and reports failure with
// the same message.
const ClassInfo& Module::require_class(std::string_view class_name) const {
    require(class_name);
    const ClassInfo* info = find_class(class_name);
    if (info == nullptr) {
        throw ImportError("cannot import name " + py::py_repr_text(class_name) + " from '" +
                          MODULE_NAME + "'");
    }
    return *info;
}

// Reports an unknown name as ImportError, where GMLObject::make raises ValueError.
GMLObjectPtr Module::make(std::string_view class_name) const {
    return std::make_shared<GMLObject>(require_class(class_name));
}

std::shared_ptr<Module> make_module() {
    auto module = std::make_shared<Module>();
    module->names = {"GMLObject",
                     "GeometryType",
                     "GMLNamespace",
                     "GMLObjectFactory",
                     "SOURCE_FEATURE_XML_ATTR",
                     "SOURCE_PRESENTATION_XMLS_ATTR",
                     "SOURCE_CLOSED_OBJECT_ATTR"};
    // Class names come from the class table, so a class added there becomes importable without a
    // change here.
    for (const ClassInfo* info : all_classes()) {
        module->names.insert(info->name);
    }
    return module;
}

// The caller receives the same module pointer that is passed to the registry, not a second module.
std::shared_ptr<Module> register_standin() {
    auto module = make_module();
    plugin::Registry::instance().provide<Module>(MODULE_NAME, module);
    return module;
}

} // namespace kal::host::register_features
