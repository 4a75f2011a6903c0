// The presentation pass and the completion of device kinds.  The host's
// graphic-annotation service reads first (it serves every register, and the
// GESUT and BDOT500 presentations reach their owners only through it); then
// this pass applies the presentations of the EGiB and control-point
// namespaces itself, in that order, onto the records they present.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/text/utf8.hpp"
#include "host/graphic_annotations/graphic_annotations.hpp"
#include "sketchboard/drawing_loader/internal.hpp"

namespace kal::sketchboard::drawing_loader::detail {

namespace {

namespace ga = host::graphic_annotations;

using OwnerTable = std::unordered_map<std::string, GMLObjectPtr>;

std::optional<xml::Element> child_tagged(const xml::Element& parent, std::string_view uri,
                                         std::string_view local) {
    return parent.first_child(uri, local);
}

std::optional<xml::Element> child_by_local_name(const xml::Element& parent,
                                                std::string_view local) {
    return parent.first_child_by_local_name(local);
}

// The trimmed text of an element that exists and has a non-empty text.
std::optional<std::string> value_text(const std::optional<xml::Element>& elem) {
    if (!elem) {
        return std::nullopt;
    }
    const auto text = elem->text();
    if (!text || text->empty()) {
        return std::nullopt;
    }
    return text::py_strip(*text);
}

/// A label point of a presentation.  Presentations are decoration: a point
/// whose text is not a number leaves the label without it, as a missing one
/// does, and fails nothing else.
std::optional<Point> presentation_point(const std::optional<xml::Element>& elem, Decimals decimals,
                                        GMLObject* obj) {
    try {
        return parse_point(elem, decimals, obj);
    } catch (const CoordinateTextError&) {
        // A presentation point that does not read is no point: presentations never cost data.
        return std::nullopt;
    }
}

bool field_is_empty(const GMLObject& obj, std::string_view name) {
    return record_field_text(obj, name).empty();
}

void set_label_value(GMLObject& owner, const char* name, const Value& value) {
    owner.set_field(name, value);
    owner.attributes.set(name, value);
}

// The label of a presentation: etykieta/Etykieta in the presentation's own
// namespace, else inside the first child named "etykieta" in any namespace.
std::optional<xml::Element> find_label(const xml::Element& presentation, std::string_view ns) {
    std::optional<xml::Element> label;
    presentation.each_element_child([&](const xml::Element& holder) {
        if (holder.is(ns, "etykieta")) {
            label = child_tagged(holder, ns, "Etykieta");
        }
        return !label;
    });
    if (label) {
        return label;
    }
    if (const auto holder = child_by_local_name(presentation, "etykieta")) {
        return child_by_local_name(*holder, "Etykieta");
    }
    return std::nullopt;
}

// The steps of one presentation; true when it went through all of them.
bool apply_presentation(const xml::Element& presentation, std::string_view ns,
                        const OwnerTable& owners) {
    const auto child = [&](const xml::Element& parent, std::string_view local) {
        return child_tagged(parent, ns, local);
    };

    const auto target = child(presentation, "obiektPrzedstawiany");
    if (!target) {
        return false;
    }
    std::string ref = target->get(XLINK_HREF_ATTR).value_or(std::string());
    if (ref.empty()) {
        ref = target->get("xlink:href").value_or(std::string());
    }
    if (ref.empty()) {
        return false;
    }
    if (ref.front() == '#') {
        ref.erase(0, 1);
    }
    const auto found = owners.find(ref);
    if (found == owners.end()) {
        return false;
    }
    GMLObject& owner = *found->second;

    // The first presentation with a code gives the presentation code; a
    // control point's object code follows every presentation.
    if (const auto code = value_text(child(presentation, "kodObiektu")); code && !code->empty()) {
        if (field_is_empty(owner, "gml_pg_code")) {
            owner.set_field("gml_pg_code", Value(*code));
        }
        if (owner.object_type.starts_with("OS_")) {
            set_control_point_code(owner, *code);
        }
    }
    if (const auto text = value_text(child(presentation, "katObrotu"))) {
        if (const auto rotation = parse_decimal(*text)) {
            if (!owner.attributes.is_map()) {
                owner.attributes = Value::map();
            }
            owner.attributes.set("symbol_rotation", Value(*rotation));
        }
    }

    const auto label = find_label(presentation, ns);
    if (!label) {
        return false;
    }
    owner.set_field("source_pg_has_etykieta", Value(true));
    if (const auto text = value_text(child(*label, "tekst"))) {
        owner.set_field("label_text", Value(*text));
    }
    if (field_is_empty(owner, "label_text")) {
        if (const auto name = value_text(child_tagged(presentation, GML_NS, "name"))) {
            owner.set_field("label_text", Value(*name));
        }
    }
    if (const auto text = value_text(child(*label, "parametrPrzeskalowania"))) {
        if (const auto scale = parse_decimal(*text)) {
            set_label_value(owner, "label_scale", Value(*scale));
        }
    }
    if (const auto text = value_text(child(*label, "pozycjaReferencyjna"))) {
        if (const auto code = parse_whole_number(*text)) {
            set_label_value(owner, "label_reference_code", Value(*code));
        }
    }

    // Label points are kept at the file's full precision and recorded on no record.
    const auto position = presentation_point(child(*label, "geometria"), std::nullopt, nullptr);
    if (!position) {
        return false;
    }
    set_label_value(owner, "label_position", point_to_value(*position));

    auto leader = child(*label, "odnosnik");
    if (!leader) {
        leader = child_by_local_name(*label, "odnosnik");
    }
    if (const auto point = presentation_point(leader, std::nullopt, nullptr)) {
        set_label_value(owner, "label_reference_position", point_to_value(*point));
    }
    // The register turns labels the other way round from the drawing.
    if (const auto text = value_text(child(*label, "katObrotu")); text && !text->empty()) {
        if (const auto rotation = parse_decimal(*text)) {
            set_label_value(owner, "label_rotation", Value(-*rotation));
        }
    }
    if (const auto text = value_text(child(*label, "justyfikacja"))) {
        if (const auto justification = parse_whole_number(*text)) {
            set_label_value(owner, "label_justification", Value(*justification));
        }
    }
    return true;
}

// `import_prezentacja_graficzna`.  A missing or failing host service, and a
// failure while the owner table is built, end the import.
void import_prezentacja_graficzna(RORIZUImporter& importer, const xml::Element& root) {
    const auto service = plugin::Registry::instance().require<ga::Module>(ga::MODULE_NAME);
    const ga::PointReader point_reader = [](const xml::Element& elem, std::optional<int> decimals,
                                            GMLObject* obj) {
        return presentation_point(elem, decimals, obj);
    };
    service->read_presentations(root, importer.objects, point_reader);

    OwnerTable owners;
    for (const auto& obj : importer.objects) {
        if (!obj->gml_id.empty()) {
            owners[obj->gml_id] = obj;
        }
    }

    // The GESUT and BDOT500 presentations belong to the host service; the
    // remaining entries of the namespace table are read in its order (the
    // XLink entry finds nothing, as no presentation lives there).
    std::vector<std::string_view> namespaces;
    std::vector<std::string> tags;
    for (const auto& [prefix, uri] : NAMESPACES) {
        if (prefix == "gml" || prefix == "ges" || prefix == "ot") {
            continue;
        }
        namespaces.push_back(uri);
        tags.push_back(clark_tag(uri, "PrezentacjaGraficzna"));
    }
    const auto buckets = find_descendants_by_tags(root, tags);

    std::size_t found = 0;
    std::size_t linked = 0;
    for (std::size_t i = 0; i < buckets.size(); ++i) {
        for (const auto& presentation : buckets[i]) {
            ++found;
            // A failure drops only the rest of this presentation, without a
            // message: presentations are decoration, never a reason to lose data.
            try {
                if (apply_presentation(presentation, namespaces[i], owners)) {
                    ++linked;
                }
            } catch (const Error&) {
            } catch (const std::exception&) {
            }
        }
    }
    console::line("[ROR IZU] PrezentacjaGraficzna: znaleziono " + std::to_string(found) +
                  ", powiazano " + std::to_string(linked));
}

// The fourth code point of a text, or "" when it is shorter.
std::string fourth_code_point(std::string_view code) {
    std::size_t pos = 0;
    for (int i = 0; i < 3 && pos < code.size(); ++i) {
        utf8::next(code, pos);
    }
    if (pos >= code.size()) {
        return {};
    }
    return text::first_code_point(code.substr(pos));
}

// `fill_rodzaj_from_pg_code`: a device presented with a code "SU?x..."
// takes x as its kind when the file gave none.
void fill_rodzaj_from_pg_code(RORIZUImporter& importer) {
    register_model().require("GES_Urzadzenie");
    std::size_t count = 0;
    for (const auto& obj : importer.objects) {
        if (!obj->is_a("GES_Urzadzenie") || !field_is_empty(*obj, "rodzaj_urzadzenia")) {
            continue;
        }
        const std::string code = record_field_text(*obj, "gml_pg_code");
        if (text::code_point_len(code) < 4 || !code.starts_with("SU")) {
            continue;
        }
        obj->set_field("rodzaj_urzadzenia", Value(text::lower(fourth_code_point(code))));
        ++count;
    }
    if (count > 0) {
        console::line("[ROR IZU] Uzupelniono rodzaj_urzadzenia z kodObiektu PG: " +
                      std::to_string(count) + " obiektow");
    }
}

const ReaderPassRegistration registration(ReaderPass::prezentacja_graficzna,
                                          &import_prezentacja_graficzna);
const ListPassRegistration fill_registration(ListPass::fill_rodzaj_from_pg_code,
                                             &fill_rodzaj_from_pg_code);

} // namespace

} // namespace kal::sketchboard::drawing_loader::detail
