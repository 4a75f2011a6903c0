// The presentation pass and the completion of device kinds.  The host's
// graphic-annotation service reads first (it serves every register, and the
// GESUT and BDOT500 presentations reach their owners only through it); then
// this pass applies the presentations of the EGiB and control-point
// namespaces itself, in that order, onto the records they present.

#include <cmath>
#include <cstddef>
#include <cstdint>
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
#include "host/graphic_annotations/rotation_warning.hpp"
#include "sketchboard/drawing_loader/detail/bdot500_gesut_readers.hpp"
#include "sketchboard/drawing_loader/detail/bindings.hpp"
#include "sketchboard/drawing_loader/detail/element_access.hpp"
#include "sketchboard/drawing_loader/detail/geometry.hpp"
#include "sketchboard/drawing_loader/detail/reader_passes.hpp"
#include "sketchboard/drawing_loader/detail/reader_support.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"

namespace kal::sketchboard::drawing_loader::detail {

namespace {

namespace ga = host::graphic_annotations;

/// Records by gml:id, the last of a gml:id winning; the keys are the records' own.
using OwnerTable = std::unordered_map<std::string_view, GMLObjectPtr>;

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

// What the steps of one presentation read of it, taken while its tree is
// there; apply_reading() then takes the steps on the owner.  A step whose
// reading failed ends the presentation there, as its failure would have.
struct PresentationReading {
    enum Step {
        kTarget,
        kCode,
        kRotation,
        kLabel,
        kLabelText,
        kScale,
        kReferenceCode,
        kPosition,
        kLeader,
        kLabelRotation,
        kJustification,
        kDone
    };
    /// The first step that failed to read (kDone: none).
    Step failed_at = kDone;
    /// The owner's gml:id (one leading "#" removed); empty: no target.
    std::string ref;
    std::optional<std::string> code;
    std::optional<double> rotation;
    bool has_label = false;
    std::optional<std::string> label_text;
    std::optional<std::string> name;
    bool name_failed = false;
    std::optional<double> scale;
    std::optional<std::int64_t> reference_code;
    std::optional<Point> position;
    std::optional<Point> leader;
    std::optional<double> label_rotation;
    std::optional<std::int64_t> justification;
    /// The text of a rotation (of the symbol, of the label) that reads as a
    /// number that is not finite: no angle, its step skipped with a warning.
    std::optional<std::string> unreadable_rotation;
    std::optional<std::string> unreadable_label_rotation;
};

/// A rotation's text as an angle: a number that is not finite is none, its
/// text kept in `unreadable`.
std::optional<double> rotation_of(const std::string& text, std::optional<std::string>& unreadable) {
    const std::optional<double> angle = parse_decimal(text);
    if (angle && !std::isfinite(*angle)) {
        unreadable = text;
        return std::nullopt;
    }
    return angle;
}

/// The warning of a rotation `field` of the owner's presentation that is no
/// finite number.
void warn_unreadable_rotation(const GMLObject& owner, std::string_view field,
                              const std::string& text) {
    ga::warn_rotation_not_finite(owner, field, text);
}

// The owner's fields and attributes grow once, by the label entries the
// reading gives that they lack.
void reserve_label_room(GMLObject& owner, const PresentationReading& reading) {
    std::vector<std::string_view> labels;
    for (const auto& [given, name] :
         {std::pair{reading.scale.has_value(), "label_scale"},
          std::pair{reading.reference_code.has_value(), "label_reference_code"},
          std::pair{reading.position.has_value(), "label_position"},
          std::pair{reading.leader.has_value(), "label_reference_position"},
          std::pair{reading.label_rotation.has_value(), "label_rotation"},
          std::pair{reading.justification.has_value(), "label_justification"}}) {
        if (given) {
            labels.push_back(name);
        }
    }
    if (owner.attributes.is_map()) {
        owner.attributes.reserve_keys(labels);
    }
    labels.push_back("source_pg_has_etykieta");
    if (reading.label_text || reading.name) {
        labels.push_back("label_text");
    }
    owner.reserve_fields(labels);
}

PresentationReading read_presentation(const xml::Element& presentation, std::string_view ns) {
    using Step = PresentationReading::Step;
    PresentationReading reading;
    Step step = PresentationReading::kTarget;
    const auto child = [&](const xml::Element& parent, std::string_view local) {
        return child_tagged(parent, ns, local);
    };
    try {
        const auto target = child(presentation, "obiektPrzedstawiany");
        if (!target) {
            return reading;
        }
        std::string ref = target->get(XLINK_HREF_ATTR).value_or(std::string());
        if (ref.empty()) {
            ref = target->get("xlink:href").value_or(std::string());
        }
        if (ref.empty()) {
            return reading;
        }
        if (ref.front() == '#') {
            ref.erase(0, 1);
        }
        reading.ref = std::move(ref);
        step = PresentationReading::kCode;
        reading.code = value_text(child(presentation, "kodObiektu"));
        step = PresentationReading::kRotation;
        if (const auto text = value_text(child(presentation, "katObrotu"))) {
            reading.rotation = rotation_of(*text, reading.unreadable_rotation);
        }
        step = PresentationReading::kLabel;
        const auto label = find_label(presentation, ns);
        if (!label) {
            return reading;
        }
        reading.has_label = true;
        step = PresentationReading::kLabelText;
        reading.label_text = value_text(child(*label, "tekst"));
        // The name is the fall-back text only: its failure counts only where it is taken.
        try {
            reading.name = value_text(child_tagged(presentation, GML_NS, "name"));
        } catch (const std::exception&) {
            reading.name_failed = true;
        }
        step = PresentationReading::kScale;
        if (const auto text = value_text(child(*label, "parametrPrzeskalowania"))) {
            reading.scale = parse_decimal(*text);
        }
        step = PresentationReading::kReferenceCode;
        if (const auto text = value_text(child(*label, "pozycjaReferencyjna"))) {
            reading.reference_code = parse_whole_number(*text);
        }
        // Label points are kept at the file's full precision and recorded on no record.
        step = PresentationReading::kPosition;
        reading.position = presentation_point(child(*label, "geometria"), std::nullopt, nullptr);
        if (!reading.position) {
            return reading;
        }
        step = PresentationReading::kLeader;
        auto leader = child(*label, "odnosnik");
        if (!leader) {
            leader = child_by_local_name(*label, "odnosnik");
        }
        reading.leader = presentation_point(leader, std::nullopt, nullptr);
        step = PresentationReading::kLabelRotation;
        if (const auto text = value_text(child(*label, "katObrotu")); text && !text->empty()) {
            reading.label_rotation = rotation_of(*text, reading.unreadable_label_rotation);
        }
        step = PresentationReading::kJustification;
        if (const auto text = value_text(child(*label, "justyfikacja"))) {
            reading.justification = parse_whole_number(*text);
        }
    } catch (const Error&) {
        reading.failed_at = step;
    } catch (const std::exception&) {
        reading.failed_at = step;
    }
    return reading;
}

// The steps of one presentation; true when it went through all of them.
// Its reading's failure throws at the step that failed.
bool apply_reading(const PresentationReading& reading, const OwnerTable& owners) {
    const auto reached = [&reading](PresentationReading::Step step) {
        if (reading.failed_at <= step) {
            throw ValueError("Nie można odczytać prezentacji");
        }
    };
    reached(PresentationReading::kTarget);
    if (reading.ref.empty()) {
        return false;
    }
    const auto found = owners.find(reading.ref);
    if (found == owners.end()) {
        return false;
    }
    GMLObject& owner = *found->second;

    // The first presentation with a code gives the presentation code; a
    // control point's object code follows every presentation.
    reached(PresentationReading::kCode);
    if (const auto& code = reading.code; code && !code->empty()) {
        if (field_is_empty(owner, "gml_pg_code")) {
            owner.set_field("gml_pg_code", Value(*code));
        }
        if (owner.object_type.starts_with("OS_")) {
            set_control_point_code(owner, *code);
        }
    }
    reached(PresentationReading::kRotation);
    if (reading.rotation) {
        if (!owner.attributes.is_map()) {
            owner.attributes = Value::map();
        }
        owner.attributes.set("symbol_rotation", Value(*reading.rotation));
    }
    if (reading.unreadable_rotation) {
        warn_unreadable_rotation(owner, "katObrotu", *reading.unreadable_rotation);
    }

    reached(PresentationReading::kLabel);
    if (!reading.has_label) {
        return false;
    }
    reserve_label_room(owner, reading);
    owner.set_field("source_pg_has_etykieta", Value(true));
    reached(PresentationReading::kLabelText);
    if (reading.label_text) {
        owner.set_field("label_text", Value(*reading.label_text));
    }
    if (field_is_empty(owner, "label_text")) {
        if (reading.name_failed) {
            throw ValueError("Nie można odczytać prezentacji");
        }
        if (reading.name) {
            owner.set_field("label_text", Value(*reading.name));
        }
    }
    reached(PresentationReading::kScale);
    if (reading.scale) {
        set_label_value(owner, "label_scale", Value(*reading.scale));
    }
    reached(PresentationReading::kReferenceCode);
    if (reading.reference_code) {
        set_label_value(owner, "label_reference_code", Value(*reading.reference_code));
    }
    reached(PresentationReading::kPosition);
    if (!reading.position) {
        return false;
    }
    set_label_value(owner, "label_position", point_to_value(*reading.position));
    reached(PresentationReading::kLeader);
    if (reading.leader) {
        set_label_value(owner, "label_reference_position", point_to_value(*reading.leader));
    }
    // The register turns labels the other way round from the drawing.
    reached(PresentationReading::kLabelRotation);
    if (reading.label_rotation) {
        set_label_value(owner, "label_rotation", Value(-*reading.label_rotation));
    }
    if (reading.unreadable_label_rotation) {
        warn_unreadable_rotation(owner, "etykieta/katObrotu", *reading.unreadable_label_rotation);
    }
    reached(PresentationReading::kJustification);
    if (reading.justification) {
        set_label_value(owner, "label_justification", Value(*reading.justification));
    }
    return true;
}

// `import_prezentacja_graficzna` over the trees of the presentations, one
// tree at a time: the host service reads each (through one reading, which
// makes its table of owners once), and what this pass needs of its own
// presentations is read from it too; they are applied once every tree is
// read, namespace by namespace, in document order, as over one tree.  A
// missing or failing host service, and a failure while an owner table is
// built, end the import.
void import_prezentacja_graficzna_trees(RORIZUImporter& importer, const TreeSequence& trees) {
    const auto service = plugin::Registry::instance().require<ga::Module>(ga::MODULE_NAME);
    const ga::PointReader point_reader = [](const xml::Element& elem, std::optional<int> decimals,
                                            GMLObject* obj) {
        return presentation_point(elem, decimals, obj);
    };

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
    // Per tree, per namespace: each list is sized once to its presentations,
    // so that none keeps the spare room of a list grown one by one.
    std::vector<std::vector<std::vector<PresentationReading>>> readings;
    {
        const auto reading = service->read_trees(importer.objects, point_reader);
        trees([&](const xml::Element& root) {
            reading->read(root);
            const auto buckets = find_descendants_by_tags(root, tags);
            auto& of_tree = readings.emplace_back(namespaces.size());
            for (std::size_t i = 0; i < buckets.size(); ++i) {
                of_tree[i].reserve(buckets[i].size());
                for (const auto& presentation : buckets[i]) {
                    of_tree[i].push_back(read_presentation(presentation, namespaces[i]));
                }
            }
        });
    }
    // The records do not change their gml:id in this pass; the table is
    // made once the host service's own is gone.
    OwnerTable owners;
    owners.reserve(importer.objects.size());
    for (const auto& obj : importer.objects) {
        if (!obj->gml_id.empty()) {
            owners[obj->gml_id] = obj;
        }
    }

    std::size_t found = 0;
    std::size_t linked = 0;
    for (std::size_t i = 0; i < namespaces.size(); ++i) {
        for (const auto& of_tree : readings) {
            for (const auto& reading : of_tree[i]) {
                ++found;
                // A failure drops only the rest of this presentation, without a
                // message: presentations are decoration, never a reason to lose data.
                try {
                    if (apply_reading(reading, owners)) {
                        ++linked;
                    }
                } catch (const Error&) {
                } catch (const std::exception&) {
                }
            }
        }
    }
    console::progress("[ROR IZU] PrezentacjaGraficzna: znaleziono " + std::to_string(found) +
                      ", powiazano " + std::to_string(linked));
}

// The pass over one whole tree.
void import_prezentacja_graficzna(RORIZUImporter& importer, const xml::Element& root) {
    import_prezentacja_graficzna_trees(importer,
                                       [&root](const TreeVisitor& visit) { visit(root); });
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
        console::progress("[ROR IZU] Uzupelniono rodzaj_urzadzenia z kodObiektu PG: " +
                          std::to_string(count) + " obiektow");
    }
}

const ReaderPassRegistration registration(ReaderPass::prezentacja_graficzna,
                                          RegisteredPass{nullptr, &import_prezentacja_graficzna,
                                                         &import_prezentacja_graficzna_trees});
const ListPassRegistration fill_registration(ListPass::fill_rodzaj_from_pg_code,
                                             &fill_rodzaj_from_pg_code);

} // namespace

} // namespace kal::sketchboard::drawing_loader::detail
