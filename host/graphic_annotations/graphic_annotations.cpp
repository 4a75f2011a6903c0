/*
 * Reads the graphic presentations in GML trees and attaches them to the records they refer to. A
 * reading indexes the records by gml_id once; for each tree it then collects the presentations,
 * resolves their references and appends an entry to the owner's "presentations" field. For two
 * namespaces it also writes the code, rotation and label onto the owner itself. label_variants()
 * works from that field, so it has to run after the reading. Module wraps these functions for the
 * plugin registry.
 */
#include "host/graphic_annotations/graphic_annotations.hpp"

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "host/graphic_annotations/rotation_warning.hpp"

namespace kal::host::graphic_annotations {

namespace {

// Attribute names are looked up in the form {namespace}local, as gml:id is further down.
constexpr std::string_view kXlinkHref = "{http://www.w3.org/1999/xlink}href";
constexpr std::string_view kGmlNs = "http://www.opengis.net/gml/3.2";
// These two namespaces decide whether read() applies a presentation to its owner or only records
// it.
constexpr std::string_view kGesutNs = "geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0";
constexpr std::string_view kBdotNs = "bazaDanychObiektowTopograficznych500:1.0";

std::optional<xml::Element> child_named(const xml::Element& parent, std::string_view local) {
    return parent.first_child_by_local_name(local);
}

// The stripped text of the element, copied once when it is one text node.
std::string stripped_text(const xml::Element& elem) {
    std::string_view view;
    if (elem.text_in_place(view)) {
        return text::py_strip(view);
    }
    return text::py_strip(elem.text_or_empty());
}

// A missing child and a blank one both give an empty string, which the number and integer readers
// turn into none.
std::string child_text(const xml::Element& parent, std::string_view local) {
    const auto child = child_named(parent, local);
    return child ? stripped_text(*child) : std::string();
}

Value number_or_none(const std::string& text) {
    if (text.empty()) {
        return Value();
    }
    try {
        py::FloatOptions options;
        options.reject_nonfinite = true;
        return Value(py::py_float(text, options));
    } catch (const ValueError&) {
        // A text that is no finite number gives none.
        return Value();
    }
}

/// Whether the text reads as a number that is not finite.
bool not_finite_number(const std::string& text) {
    try {
        return !std::isfinite(py::py_float(text));
    } catch (const ValueError&) {
        return false;
    }
}

/// A rotation's text as a value: none for a text that is no finite number,
/// warned of (warn_rotation_not_finite) where it reads as a number and the
/// rotation is applied to `owner` (null: the drawing reader applies it and
/// warns itself).
Value rotation_or_none(const std::string& text, const GMLObject* owner, std::string_view field) {
    // This test has to come first, because number_or_none() drops a non-finite number without a
    // word. A text such as "abc" passes on and becomes none with no warning.
    if (owner != nullptr && not_finite_number(text)) {
        warn_rotation_not_finite(*owner, field, text);
        return Value();
    }
    return number_or_none(text);
}

Value integer_or_none(const std::string& text) {
    if (text.empty()) {
        return Value();
    }
    try {
        return Value(py::py_int(text));
    } catch (const Error&) {
        // A text that is no integer gives none.
        return Value();
    }
}

// A missing element and a point the reader cannot parse both give none, and apply_label() then
// leaves the record's earlier position alone.
Value point_or_none(const std::optional<xml::Element>& elem, const PointReader& parse_point) {
    if (!elem) {
        return Value();
    }
    const auto point = parse_point(*elem, std::nullopt, nullptr);
    if (!point) {
        return Value();
    }
    return Value::tuple({Value(point->first), Value(point->second)});
}

Value read_label(const xml::Element& label, const std::string& fallback_text,
                 const PointReader& parse_point, const GMLObject* owner) {
    // The text is a string even when the label and the fallback are both empty, so it is never
    // none and apply_label() writes it in every case.
    std::string text = child_text(label, "tekst");
    if (text.empty()) {
        text = fallback_text;
    }
    const Value rotation =
        rotation_or_none(child_text(label, "katObrotu"), owner, "etykieta/katObrotu");
    // The keys are the ones apply_label() looks up, so a renamed key must change in both places.
    // The rotation changes sign here: "30" is stored as -30.0, while the presentation's own
    // rotation in read() keeps its sign.
    return Value::map({
        {"text", Value(text)},
        {"position", point_or_none(child_named(label, "geometria"), parse_point)},
        {"reference_position", point_or_none(child_named(label, "odnosnik"), parse_point)},
        {"rotation", rotation.is_none() ? Value() : Value(-rotation.as_float())},
        {"justification", integer_or_none(child_text(label, "justyfikacja"))},
        {"scale", number_or_none(child_text(label, "parametrPrzeskalowania"))},
        {"reference_code", integer_or_none(child_text(label, "pozycjaReferencyjna"))},
    });
}

// Searches at any depth but does not descend into a presentation it has found, so one nested in
// another is not collected.
void collect_presentations(const xml::Element& elem, std::vector<xml::Element>& out) {
    elem.each_element_child([&out](const xml::Element& child) {
        if (child.local_name_view() == "PrezentacjaGraficzna") {
            out.push_back(child);
        } else {
            collect_presentations(child, out);
        }
        return true;
    });
}

/// The stand-in's reading: owners by gml_id, keyed by the records' own
/// gml_id texts (which no reading changes), and one value per distinct
/// object code, shared by the entries that carry it.
class StandinReading final : public TreeReading {
public:
    // The index holds raw pointers to the records and views of their gml_id texts, so the records
    // must outlive the reading. None of the pointers in `objects` may be null.
    StandinReading(const std::vector<GMLObjectPtr>& objects, const PointReader& parse_point)
        : m_parse_point(parse_point) {
        m_owners.reserve(objects.size());
        for (const auto& obj : objects) {
            // Records without an id stay out of the index, so a reference that turns out empty
            // finds no owner.
            if (!obj->gml_id.empty()) {
                // With a repeated id the later record wins, but the key still views the text of
                // the earlier one, so both must stay alive.
                m_owners[obj->gml_id] = obj.get();
            }
        }
    }

    void read(const xml::Element& root) override;

private:
    PointReader m_parse_point;
    std::unordered_map<std::string_view, GMLObject*> m_owners;
    // Kept across trees, so a code met again in a later tree reuses the value made for the first.
    std::unordered_map<std::string, Value> m_codes;
};

// May be called for several trees in turn: the entries of one owner pile up in reading order.
void StandinReading::read(const xml::Element& root) {
    const auto& owners = m_owners;
    auto& codes = m_codes;
    const PointReader& parse_point = m_parse_point;
    std::vector<xml::Element> presentations;
    collect_presentations(root, presentations);
    for (const auto& presentation : presentations) {
        const auto target = child_named(presentation, "obiektPrzedstawiany");
        if (!target) {
            continue;
        }
        // The reference is tried under its namespace name, then under the literal "xlink:href".
        // With the leading "#" removed, "#A1" and "A1" both find the record "A1".
        std::string ref = target->get(kXlinkHref).value_or(std::string());
        if (ref.empty()) {
            ref = target->get("xlink:href").value_or(std::string());
        }
        if (!ref.empty() && ref.front() == '#') {
            ref.erase(0, 1);
        }
        // A reference to an unknown record is skipped without a message, and so is a presentation
        // that names no object.
        const auto owner_it = owners.find(ref);
        if (owner_it == owners.end()) {
            continue;
        }
        GMLObject& owner = *owner_it->second;

        // The rotations of the namespaces this reading applies are warned of here.
        const std::string ns = presentation.namespace_uri();
        // Null for any other namespace. That does two things: it silences the rotation warnings
        // below and ends the work for this presentation once its entry is recorded.
        const GMLObject* applied = ns == kGesutNs || ns == kBdotNs ? &owner : nullptr;
        // The first gml:name serves as text for labels that have none of their own, so it has to
        // be known before the labels are read.
        std::string name_text;
        for (const auto& child : presentation.element_children()) {
            if (child.is(kGmlNs, "name")) {
                name_text = stripped_text(child);
                break;
            }
        }
        ValueList labels;
        for (const auto& holder : presentation.element_children()) {
            if (holder.local_name_view() != "etykieta") {
                continue;
            }
            // One "etykieta" holder yields at most one label; several labels come from several
            // holders, in document order.
            if (const auto label = child_named(holder, "Etykieta")) {
                labels.push_back(read_label(*label, name_text, parse_point, applied));
            }
        }
        const std::string code = child_text(presentation, "kodObiektu");
        // try_emplace() keeps the value already stored for a known code. The reference stays valid
        // as the map grows, because an unordered_map does not move its elements.
        const Value& code_value = codes.try_emplace(code, code).first->second;
        const Value rotation =
            rotation_or_none(child_text(presentation, "katObrotu"), applied, "katObrotu");
        // Both are taken before `labels` is moved into the entry; afterwards its contents could no
        // longer be relied on.
        const bool has_labels = !labels.empty();
        const Value last_label = has_labels ? labels.back() : Value();
        const Value entry = Value::map({
            {"gml_id",
             Value(presentation.get("{http://www.opengis.net/gml/3.2}id").value_or(std::string()))},
            {"kod_obiektu", code_value},
            {"kat_obrotu", rotation},
            {"labels", Value::list(std::move(labels))},
            // The stand-in judges no presentation, so it attaches no diagnostic.
            {"diagnosticCodes", Value::list()},
        });
        // A field that is absent or holds something other than a list is replaced with a new list.
        Value list = owner.get_field("presentations").value_or(Value());
        if (!list.is_list()) {
            list = Value::list();
        }
        list.push_back(entry);
        owner.set_field("presentations", list);

        if (applied == nullptr) {
            continue;
        }
        // The first code that is not empty stays: after "A" and then "B" the field still holds
        // "A".
        if (!code.empty() && !py::truthy(owner.get_field("gml_pg_code").value_or(Value()))) {
            owner.set_field("gml_pg_code", code_value);
        }
        // Unlike the code, a later rotation replaces an earlier one. Zero is a value and is
        // written; only none is passed over.
        if (!rotation.is_none()) {
            if (!owner.attributes.is_map()) {
                owner.attributes = Value::map();
            }
            owner.attributes.set("symbol_rotation", rotation);
        }
        if (has_labels) {
            owner.set_field("source_pg_has_etykieta", Value(true));
            apply_label(owner, last_label);
        }
    }
}

/// Each tree through the module's read_presentations().
class ModuleReading final : public TreeReading {
public:
    ModuleReading(const Module& module, const std::vector<GMLObjectPtr>& objects,
                  const PointReader& parse_point)
        : m_module(module), m_objects(objects), m_parse_point(parse_point) {}

    void read(const xml::Element& root) override {
        m_module.read_presentations(root, m_objects, m_parse_point);
    }

private:
    // The module and the object list are held by reference, so both must outlive the reading, and
    // records added to the list between two trees are seen by the next.
    const Module& m_module;
    const std::vector<GMLObjectPtr>& m_objects;
    PointReader m_parse_point;
};

/// The module register_standin() registers.
class StandinModule final : public Module {
public:
    // Keeps one index and one set of code values for all trees, where the base class goes through
    // read_presentations() and builds them again for each tree.
    std::unique_ptr<TreeReading> read_trees(const std::vector<GMLObjectPtr>& objects,
                                            const PointReader& parse_point) const override {
        return read_presentation_trees(objects, parse_point);
    }
};

} // namespace

// Builds the index for this one tree and drops it afterwards; for several trees over the same
// records read_presentation_trees() builds it once.
void read_presentations(const xml::Element& root, const std::vector<GMLObjectPtr>& objects,
                        const PointReader& parse_point) {
    StandinReading(objects, parse_point).read(root);
}

std::unique_ptr<TreeReading> read_presentation_trees(const std::vector<GMLObjectPtr>& objects,
                                                     const PointReader& parse_point) {
    return std::make_unique<StandinReading>(objects, parse_point);
}

void warn_rotation_not_finite(const GMLObject& owner, std::string_view field,
                              const std::string& text) {
    console::warning("[ROR IZU] PrezentacjaGraficzna obiektu " + owner.object_type + " " +
                     owner.gml_id + ": " + std::string(field) + " '" + text +
                     "' nie jest skończoną liczbą - pominięto obrót");
}

// Copies the label's values that are not none onto the record, so an earlier value survives where
// this label has none. The text goes to the field only, the other values to both the field and the
// attributes. A label that is no map leaves the record untouched.
void apply_label(GMLObject& record, const Value& label) {
    if (!label.is_map()) {
        return;
    }
    static const std::pair<const char*, const char*> keys[] = {
        {"position", "label_position"}, {"reference_position", "label_reference_position"},
        {"rotation", "label_rotation"}, {"justification", "label_justification"},
        {"scale", "label_scale"},       {"reference_code", "label_reference_code"},
    };
    if (!record.attributes.is_map()) {
        record.attributes = Value::map();
    }
    // The record's fields and attributes grow once, by the entries they lack.
    std::vector<std::string_view> fields;
    std::vector<const Value*> values;
    for (const auto& [key, field] : keys) {
        if (const Value* value = label.find(key); value != nullptr && !value->is_none()) {
            fields.push_back(field);
            values.push_back(value);
        }
    }
    // Must come before "label_text" is added, since the attributes never receive the text.
    record.attributes.reserve_keys(fields);
    const Value* text = label.find("text");
    const bool has_text = text != nullptr && !text->is_none();
    if (has_text) {
        // Added at the end, so that the indices of the other names still match those of `values`.
        fields.push_back("label_text");
    }
    record.reserve_fields(fields);
    if (has_text) {
        record.set_field("label_text", *text);
    }
    // Counts by `values`, because `fields` may be one longer through "label_text".
    for (std::size_t i = 0; i < values.size(); ++i) {
        record.set_field(fields[i], *values[i]);
        record.attributes.set(std::string(fields[i]), *values[i]);
    }
}

// The result starts with `obj` itself, not a copy, and a record without a list of presentations
// gives just that.
std::vector<GMLObjectPtr> label_variants(const GMLObjectPtr& obj) {
    std::vector<GMLObjectPtr> variants{obj};
    const Value presentations = obj->get_field("presentations").value_or(Value());
    if (!presentations.is_list()) {
        return variants;
    }
    // Declared outside the loop, so only the first label of the whole record yields no copy, not
    // the first of each presentation. Presentations with two labels and one label give three
    // variants in all.
    bool first = true;
    for (const auto& presentation : presentations.elements()) {
        const Value* labels = presentation.is_map() ? presentation.find("labels") : nullptr;
        if (labels == nullptr || !labels->is_list()) {
            continue;
        }
        for (const auto& label : labels->elements()) {
            if (first) {
                first = false;
                continue;
            }
            // Each copy is made from `obj`, not from the previous variant, so values of one label
            // do not leak into the next. Where its label has none, a copy keeps what `obj` had.
            GMLObjectPtr copy = obj->clone_deep();
            apply_label(*copy, label);
            variants.push_back(copy);
        }
    }
    return variants;
}

void Module::read_presentations(const xml::Element& root, const std::vector<GMLObjectPtr>& objects,
                                const PointReader& parse_point) const {
    // The namespace has to be spelled out: inside the class the bare name finds this method, which
    // would call itself without end. The same holds for the two methods below.
    graphic_annotations::read_presentations(root, objects, parse_point);
}

void Module::apply_label(GMLObject& record, const Value& label) const {
    graphic_annotations::apply_label(record, label);
}

std::vector<GMLObjectPtr> Module::label_variants(const GMLObjectPtr& obj) const {
    return graphic_annotations::label_variants(obj);
}

std::unique_ptr<TreeReading> Module::read_trees(const std::vector<GMLObjectPtr>& objects,
                                                const PointReader& parse_point) const {
    // The reading refers back to this module, so it must not outlive it.
    return std::make_unique<ModuleReading>(*this, objects, parse_point);
}

std::shared_ptr<Module> register_standin() {
    std::shared_ptr<Module> module = std::make_shared<StandinModule>();
    plugin::Registry::instance().provide<Module>(MODULE_NAME, module);
    return module;
}

} // namespace kal::host::graphic_annotations
