// One drawing entity becomes one register object of the versioned export:
// admission and classification, the export attribute copy, the register
// fields, and the identifiers and life cycle of its status.  The geometry
// and presentation steps live in gml_object_geometry.cpp; the step order is
// the one entity_to_gml_object() runs below.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sys/clock.hpp"
#include "common/sys/hash.hpp"
#include "common/value/py.hpp"
#include "host/feature_code_tables/feature_code_tables.hpp"
#include "host/multipart_marks/multipart_marks.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/object_builder/detail/object_builder.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

namespace rf = kal::host::register_features;

// object_value stores under this tag and object_field reads back by it, so the two must keep using
// the same one.
constexpr const char* kGmlObjectTag = "GMLObject";

// The search goes on behind the inserted text, so a replacement that contains the pattern is not
// replaced again and the loop ends. An empty pattern is returned at once, because it would be
// found at each position. Replacing ":" by "-" turns 10:20:30 into 10-20-30.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    if (from.empty()) {
        return text;
    }
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

// An empty text stands for an unknown code. admit_and_classify takes it as a reason to reject the
// entity, and register_of falls back to a default register.
std::string table_lookup(const std::unordered_map<std::string, std::string>& table,
                         const std::string& code) {
    const auto it = table.find(code);
    return it == table.end() ? std::string() : it->second;
}

// Steps 1 to 4: admission, working points, texts, status and class.
bool admit_and_classify(Conversion& c) {
    const Entity& ent = *c.ent;
    // Each false in this method means that the entity gives no object; it is not an error, and
    // entity_to_gml_object turns it into null.
    if (ent.gml_code.empty() || ent.is_decoration) {
        return false;
    }
    // Points given by the caller replace the entity's own completely. If that list is empty there
    // is no fallback, and the check further down rejects the entity.
    if (c.options->source_points) {
        c.working_points = *c.options->source_points;
    } else {
        namespace mm = kal::host::multipart_marks;
        // The formal points of a compound symbol take precedence over the drawn ones; the drawn
        // points serve when the module returns none.
        const auto marks = kal::plugin::require_module<mm::Api>(mm::MODULE_NAME);
        c.working_points = marks->compound_symbol_formal_points(ent);
        if (c.working_points.empty()) {
            c.working_points = ent.points;
        }
    }
    if (c.working_points.empty()) {
        return false;
    }
    if (ent.entity_type == "TEXT" || ent.entity_type == "MTEXT") {
        return false;
    }
    // The override outranks the entity's own status, which stays unchanged. The status is
    // normalized here once, and the comparisons in the later steps rely on that.
    c.status = normalize_entity_status(c.options->status_override ? *c.options->status_override
                                                                  : ent.gml_status);
    // This code borrows the table entries of SURZ for its class and register. The object is still
    // created with the entity's own code.
    c.lookup_code = ent.gml_code == "GES_Rzedna" ? std::string("SURZ") : ent.gml_code;
    c.object_type = table_lookup(bound().code_tables->CODE_TO_OBJECT_TYPE(), c.lookup_code);
    return !c.object_type.empty();
}

// Step 5: the export attribute copy, with the source snapshots of the
// version at import where the current attributes lack them.
void make_export_copy(Conversion& c) {
    // Attributes given by the caller replace the current ones and are not merged with them here.
    // The versioned build passes merged attributes for a modified entity, and build_carry_baseline
    // passes those from import.
    c.attrs_source = c.options->source_attrs ? *c.options->source_attrs : c.ent->gml_attributes;
    c.copy = copy_export_attrs(c.attrs_source);
    const Value& original = map_or_empty(c.ent->gml_original_attributes);
    for (const std::string* key :
         {&bound().SOURCE_FEATURE_XML_ATTR, &bound().SOURCE_PRESENTATION_XMLS_ATTR}) {
        // Only the two snapshots are taken from the import state, and only when the copy lacks
        // them; a snapshot already in the copy is left alone.
        const Value* value = original.find(*key);
        if (value && !c.copy.contains(*key)) {
            c.copy.set(*key, *value);
        }
    }
}

// Step 6: the gml:id of the source feature, "" without a readable snapshot.
void read_source_gml_id(Conversion& c) {
    const Value* snapshot = c.copy.find(bound().SOURCE_FEATURE_XML_ATTR);
    if (!snapshot || !kal::py::truthy(*snapshot)) {
        return;
    }
    // A modified object's tree is kept for its carry-forward.
    const bool keep =
        c.status == "modified" || normalize_entity_status(c.ent->gml_status) == "modified";
    const auto reading = read_source_snapshot(*snapshot, keep);
    // A snapshot that cannot be parsed leaves the identifier empty, and assign_identifiers then
    // composes one.
    c.source_gml_id = reading->parsed ? reading->root_gml_id : std::string();
}

// Step 7: the register.
GMLNamespace register_of(Conversion& c) {
    // The register key is kept in the conversion, because settle_namespace names it in its error
    // text.
    c.baza = table_lookup(bound().code_tables->CODE_TO_BAZA(), c.lookup_code);
    for (const auto& [key, ns] : tables().BAZA_TO_NS) {
        if (key == c.baza) {
            return ns;
        }
    }
    // A code whose register is not in the table is filed under BDOT500 and not rejected.
    return GMLNamespace::BDOT500;
}

// Step 10: the mark that the drawing presents the object explicitly.
void mark_explicit_presentation(const Conversion& c, GMLObject& obj) {
    const Value* explicit_mark = c.copy.find("_cad_explicit_presentation");
    if (c.options->matched_label_entity || c.ent->entity_type == "INSERT" ||
        (explicit_mark && kal::py::truthy(*explicit_mark))) {
        obj.attributes.set("_cad_explicit_presentation", Value(true));
    }
}

/// The text an attribute gives a text field (None: empty).
std::string field_text(const Value& value) {
    // A text is taken unchanged, None becomes empty, and another value takes its Python text form,
    // so the number 7 gives "7".
    if (value.is_str()) {
        return value.as_str();
    }
    return value.is_none() ? std::string() : kal::py::py_str(value);
}

/// A core field named by an attribute takes the attribute's value.  The
/// geometry and the attribute map itself are the conversion's own: an
/// attribute of those names stays in the map only, as does a register or
/// geometry word that names none.
void set_core_field(GMLObject& obj, const std::string& key, const Value& value) {
    // This array and the names below are paired by index, so their order and length must match. A
    // field added to one of them needs its counterpart at the same place in the other.
    std::string* const texts[] = {&obj.object_type,     &obj.gml_code,
                                  &obj.gml_id,          &obj.lokalny_id,
                                  &obj.przestrzen_nazw, &obj.wersja_id,
                                  &obj.start_obiekt,    &obj.start_wersja_obiekt,
                                  &obj.koniec_obiekt,   &obj.koniec_wersja_obiekt,
                                  &obj.change_type};
    static constexpr std::string_view names[] = {"object_type",     "gml_code",
                                                 "gml_id",          "lokalny_id",
                                                 "przestrzen_nazw", "wersja_id",
                                                 "start_obiekt",    "start_wersja_obiekt",
                                                 "koniec_obiekt",   "koniec_wersja_obiekt",
                                                 "change_type"};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        if (key == names[i]) {
            *texts[i] = field_text(value);
            return;
        }
    }
    if (key == "is_new") {
        obj.is_new = kal::py::truthy(value);
    } else if (key == "is_modified") {
        obj.is_modified = kal::py::truthy(value);
    } else if (key == "namespace" && value.is_str()) {
        if (const auto ns = rf::namespace_from_value(value.as_str())) {
            obj.namespace_ = *ns;
        }
    } else if (key == "geometry_type" && value.is_str()) {
        if (const auto type = rf::geometry_type_from_value(value.as_str())) {
            obj.geometry_type = *type;
        }
    }
}

// Step 12: every attribute of the copy into the attribute map and into the
// field of its name; a key that names a field set before (the class in
// `object_type`, for one) replaces that field's value.
void transfer_attributes(const Conversion& c, GMLObject& obj) {
    for (const auto& [key, value] : c.copy.as_map()) {
        // These three keys reach neither the attribute map nor a field through this step.
        if (key == "poczatek_gory_skarpy" || key == "koniec_gory_skarpy" ||
            key == "interior_rings") {
            continue;
        }
        // A core attribute is stored in the map and in its field. The field value is provisional:
        // the namespace, identifier and change steps run later and overwrite what they settle,
        // while the map keeps the value as copied.
        obj.attributes.set(key, value);
        if (GMLObject::is_core_field(key)) {
            set_core_field(obj, key, value);
        } else {
            obj.set_field(key, value);
        }
    }
}

// Step 14: land-use rows.
void transfer_land_use(const Conversion& c, GMLObject& obj) {
    const Value* rows = c.copy.find("klasouzytki");
    if (rows && rows->is_list() && !rows->empty()) {
        obj.set_field("klasouzytki", *rows);
    }
}

bool non_empty(const Value* value) { return value && kal::py::truthy(*value); }

// Step 16: control points and the documentation fields.
void fill_register_fields(const Conversion& c, GMLObject& obj) {
    const std::string& code = c.ent->gml_code;
    // Tests whether the code begins with "OS"; searching backwards from position 0 can match only
    // there.
    if (code.rfind("OS", 0) == 0) {
        obj.set_field("kod_obiektu", Value(code));
        obj.attributes.set("kod_obiektu", Value(code));
        // The first non-empty number in this order wins and is written, as text, to both number
        // keys. With nr_pkt missing, numer_punktu "7" and nazwa_pkt "A", both keys become "7".
        for (const char* key : {"nr_pkt", "numer_punktu", "nazwa_pkt"}) {
            const Value* number = c.copy.find(key);
            if (non_empty(number)) {
                const Value text(kal::py::py_str(*number));
                for (const char* target : {"nr_pkt", "numer_punktu"}) {
                    obj.set_field(target, text);
                    obj.attributes.set(target, text);
                }
                break;
            }
        }
    }
    // These fields are always set, with an empty text where the copy has no value, so a reader
    // finds them on each object. The attribute map is left as it is.
    for (const char* key :
         {"numer_operatu", "data_przyjecia_do_zasobu", "informacja_dodatkowa", "zrodlo"}) {
        const Value* value = c.copy.find(key);
        obj.set_field(key, non_empty(value) ? *value : Value(""));
    }
}

// Step 18: the IIP namespace.
void settle_namespace(Conversion& c, GMLObject& obj, const std::string& default_przestrzen) {
    const Entity& ent = *c.ent;
    // The entity's own namespace goes before the register default. It has to be settled before
    // assign_identifiers, which puts it at the front of composed identifiers. This also overwrites
    // a namespace that came in with the attributes.
    c.przestrzen = !ent.gml_przestrzen_nazw.empty() ? ent.gml_przestrzen_nazw : default_przestrzen;
    if (c.przestrzen.empty()) {
        // With neither source the conversion cannot identify the object and throws. The versioned
        // EGiB build turns this into a run error, and build_carry_baseline into a missing
        // baseline.
        throw kal::ValueError((c.baza.empty() ? std::string("GML") : c.baza) +
                              ": brak przestrzeniNazw IIP dla obiektu " +
                              (!ent.gml_local_id.empty() ? ent.gml_local_id : ent.gml_code) + ".");
    }
    obj.przestrzen_nazw = c.przestrzen;
}

// Step 21: identifiers and life-cycle dates by status.
void assign_identifiers(Conversion& c, GMLObject& obj) {
    Entity& ent = *c.ent;
    const std::string& T = c.timestamp;
    // Colons are not allowed in an XML identifier, so the composed gml:id uses this form while the
    // version fields keep the time as given.
    const std::string T_dash = replace_all(T, ":", "-");
    // T is the moment of this export and V the version the entity already has. An entity without a
    // version takes T for both.
    const std::string V = !ent.gml_version_id.empty() ? ent.gml_version_id : T;
    const std::string V_dash = replace_all(V, ":", "-");
    const std::string& P = c.przestrzen;
    const std::string& S = c.source_gml_id;
    // An empty value on the entity does not erase anything: the field then keeps what the
    // attribute transfer put there.
    const auto keep_local_and_start = [&] {
        if (!ent.gml_local_id.empty()) {
            obj.lokalny_id = ent.gml_local_id;
        }
        if (!ent.gml_start_obiekt.empty()) {
            obj.start_obiekt = ent.gml_start_obiekt;
        }
    };
    // The chain from the entity's own identifiers on.
    const auto entity_chain = [&] {
        // The last resort when there is no local identifier to compose from. If both texts are
        // empty, the gml:id stays as the earlier steps left it.
        if (!ent.gml_version_id.empty()) {
            obj.gml_id = ent.gml_version_id;
        } else if (!ent.gml_local_id.empty()) {
            obj.gml_id = ent.gml_local_id;
        }
    };
    // The identifier from the source snapshot comes first, then a composed one, then the entity's
    // own. With namespace NS, local identifier a1 and version 2024-01-02T10:20:30, the composed
    // one is NS_a1_2024-01-02T10-20-30.
    const auto chain = [&](const std::string& version) {
        if (!S.empty()) {
            obj.gml_id = S;
        } else if (!obj.lokalny_id.empty()) {
            obj.gml_id = P + "_" + obj.lokalny_id + "_" + version;
        } else {
            entity_chain();
        }
    };
    const std::string& status = c.status;
    // These statuses describe a version that already exists, so it keeps V as identifier and
    // start. With V in January and an export in March, a supporting object stays open from
    // January. A historical version runs from January to March, and a deleted one closes the whole
    // object in March as well.
    if (status == "deleted" || status == "historical" || status == "supporting") {
        keep_local_and_start();
        obj.wersja_id = V;
        obj.start_wersja_obiekt = V;
        if (status != "supporting") {
            obj.koniec_wersja_obiekt = T;
            if (status == "deleted" || c.options->historical_close_object) {
                obj.koniec_obiekt = T;
            }
        }
        chain(V_dash);
    } else if (status == "from_gml" && !S.empty()) {
        // An unchanged object with a readable source identifier keeps its version and its gml:id
        // exactly; nothing here takes the export time, unless the entity has no version of its
        // own.
        keep_local_and_start();
        obj.wersja_id = V;
        obj.start_wersja_obiekt = V;
        obj.gml_id = S;
    } else if (status == "from_gml" || status == "modified") {
        // Opens a new version at the export time. The source gml:id is left aside even when it is
        // known, because it belongs to the version being replaced. An unchanged object without a
        // readable source identifier is handled the same way.
        keep_local_and_start();
        obj.wersja_id = T;
        obj.start_wersja_obiekt = T;
        if (!obj.lokalny_id.empty()) {
            obj.gml_id = P + "_" + obj.lokalny_id + "_" + T_dash;
        } else {
            entity_chain();
        }
    } else if (status == "new") {
        // The generated identifier is written back to the shared entity, so a second conversion of
        // that entity gives the same object and not another one.
        if (ent.gml_local_id.empty()) {
            ent.gml_local_id = kal::hash::uuid4_text();
        }
        obj.lokalny_id = ent.gml_local_id;
        obj.wersja_id = T;
        obj.start_obiekt = T;
        obj.start_wersja_obiekt = T;
        obj.gml_id = P + "_" + obj.lokalny_id + "_" + T_dash;
    }
}

// Step 22: a local identifier of 32 letters and digits takes the hyphenated form.
void dash_local_identifier(GMLObject& obj) {
    const auto& names = bound().schema_writer;
    // Without a pattern, or with an identifier that does not match it, nothing changes.
    if (obj.lokalny_id.empty() || !names.UUID_HEX32_RE ||
        !names.UUID_HEX32_RE->match(obj.lokalny_id)) {
        return;
    }
    // The old form is copied before it is overwritten, since it is needed to find and replace it
    // inside the gml:id. The two would otherwise disagree, which is also why this step must follow
    // assign_identifiers. The entity keeps the undashed form.
    const std::string old_id = obj.lokalny_id;
    obj.lokalny_id = names.to_dashed_uuid(old_id);
    obj.gml_id = replace_all(obj.gml_id, old_id, obj.lokalny_id);
}

// Steps 23 to 25: change kind, source land-use rows, source presentation changes.
void record_change(const Conversion& c, GMLObject& obj) {
    const std::string& status = c.status;
    // A from_gml status, and one outside this list, is reported as unchanged. The GESUT height
    // check and the namespace check choose their objects by this value, so it decides what they
    // look at. It also replaces a change_type that came in as an attribute.
    const bool kept_status = status == "supporting" || status == "modified" || status == "new" ||
                             status == "deleted" || status == "historical";
    obj.change_type = kept_status ? status : std::string("unchanged");
    obj.is_new = status == "new";
    obj.is_modified = status == "modified";
    // A modified parcel carries its land-use rows from import beside the current ones. The field
    // is set to None when the import state had none.
    if (status == "modified" && c.object_type == "EGB_DzialkaEwidencyjna") {
        const Value* rows = map_or_empty(c.ent->gml_original_attributes).find("klasouzytki");
        obj.set_field("_source_klasouzytki", rows ? *rows : Value());
    }
    // The field is written in both branches, so it is present on each object and holds None where
    // there is nothing to compare.
    if (status == "modified") {
        const auto flags = source_presentation_change_flags(*c.ent);
        obj.set_field("source_presentation_changes", flags ? *flags : Value());
    } else {
        obj.set_field("source_presentation_changes", Value());
    }
}

} // namespace

GMLObjectPtr object_field(const GMLObject& obj, std::string_view name) {
    // A field that is missing and one that holds something other than an object both give null, so
    // the caller needs one check only.
    const auto value = obj.get_field(name);
    if (!value) {
        return nullptr;
    }
    auto* held = value->opaque_as<GMLObjectPtr>(kGmlObjectTag);
    return held ? *held : nullptr;
}

Value object_value(const GMLObjectPtr& obj) {
    // Null becomes None, which object_field reads back as null, so a missing object survives the
    // round trip.
    if (!obj) {
        return Value();
    }
    // The value shares ownership, so the object lives as long as a value refers to it.
    return Value::opaque(kGmlObjectTag, std::make_shared<GMLObjectPtr>(obj));
}

GMLObjectPtr entity_to_gml_object(const EntityPtr& ent, EntityList& label_entities,
                                  const std::string& default_przestrzen,
                                  const std::string& export_timestamp,
                                  const EntityToGmlOptions& options) {
    // Null from this method means that the entity is not exported, and callers skip it. A missing
    // namespace is an exception instead.
    if (!ent) {
        return nullptr;
    }
    // The conversion carries the results from step to step and refers to the caller's options by
    // pointer, so it is meant for this call alone. A step placed earlier than the one that fills
    // its input would read an empty value.
    Conversion c;
    c.ent = ent;
    c.options = &options;
    c.default_przestrzen = default_przestrzen;
    if (!admit_and_classify(c)) {
        return nullptr;
    }
    make_export_copy(c);
    read_source_gml_id(c);
    const GMLNamespace register_ns = register_of(c);
    // The geometry is derived before the object exists, because the constructor takes its type and
    // coordinates.
    derive_geometry(c);
    auto obj = std::make_shared<GMLObject>(c.object_type, register_ns, c.geometry_type,
                                           c.coordinates, ent->gml_code);
    mark_explicit_presentation(c, *obj);
    apply_wrapper_and_precision(c, *obj);
    // Attributes may write over the fields set so far, so this runs ahead of the namespace,
    // identifier and change steps, which must have the last word on their fields.
    transfer_attributes(c, *obj);
    apply_rings_parts_and_direction(c, *obj);
    transfer_land_use(c, *obj);
    apply_stored_label_values(c, *obj);
    fill_register_fields(c, *obj);
    apply_slope_tops(c, *obj);
    settle_namespace(c, *obj, default_przestrzen);
    // An empty export time falls back to the clock, read separately for each object, so objects
    // converted one after another may differ. A caller that wants one moment for the whole export
    // has to pass it.
    c.timestamp = !export_timestamp.empty()
                      ? export_timestamp
                      : kal::clock::format(kal::clock::now(), "%Y-%m-%dT%H:%M:%S");
    // The mark is read from the entity's current attributes and not from the copy, so it also
    // reaches an object whose attributes the caller replaced.
    if (kal::py::truthy(map_or_empty(ent->gml_attributes).get_or("_split_closed_original"))) {
        obj->attributes.set("_split_closed_original", Value(true));
    }
    // Needs the namespace and the time settled above. The dashed form then has to come after it,
    // because it rewrites the identifiers made here.
    assign_identifiers(c, *obj);
    dash_local_identifier(*obj);
    record_change(c, *obj);
    apply_label_entity(c, *obj, label_entities);
    apply_carry_forward_inputs(c, *obj);
    // Which drawn entity the object was made of, for the run's accounting.
    obj->set_field("_drawn_entity_serial", Value(static_cast<std::int64_t>(ent->serial())));
    // The object lives as long as the export: its attributes keep no spare room.
    obj->attributes = exact_size_map(std::move(obj->attributes));
    return obj;
}

GMLObjectPtr build_carry_baseline(const EntityPtr& ent, const std::string& default_przestrzen,
                                  const std::string& export_timestamp,
                                  const std::optional<PointList>& source_points,
                                  const std::string& status, const KeySet* current_attr_keys) {
    // Builds the object as the entity stood at import, by running the normal conversion on the
    // original attributes and points. An entity without a source snapshot has no such state and
    // gives null.
    const Value& original = map_or_empty(ent->gml_original_attributes);
    if (!kal::py::truthy(original.get_or(bound().SOURCE_FEATURE_XML_ATTR))) {
        return nullptr;
    }
    Value attrs = Value::map();
    for (const auto& [key, value] : original.as_map()) {
        // An attribute that the current version no longer has is left out of the baseline, while
        // keys with a leading underscore stay. With current key a and original keys a, b and _c,
        // the baseline takes a and _c. A null key set turns the filter off.
        if (current_attr_keys && key.rfind('_', 0) != 0 && current_attr_keys->count(key) == 0) {
            continue;
        }
        attrs.set(key, value);
    }
    EntityToGmlOptions options;
    // The points from import go first, then those of the caller. If neither is there, the
    // conversion falls back to the entity's present points.
    options.source_points = !ent->gml_original_points.empty()
                                ? std::optional<PointList>(ent->gml_original_points)
                                : source_points;
    options.source_attrs = std::move(attrs);
    // The baseline is built under the status the caller names, whatever the entity's own status
    // is.
    options.status_override = status;
    options.skip_label_auto_match = true;
    // The inner conversion is told not to make a baseline of its own.
    options.build_baseline = false;
    EntityList no_labels;
    try {
        return entity_to_gml_object(ent, no_labels, default_przestrzen, export_timestamp, options);
    } catch (const kal::Error&) {
        // A source state that does not build gives no baseline, so no carry-forward.
        return nullptr;
    } catch (const std::exception&) {
        // As above: no baseline.
        return nullptr;
    }
}

} // namespace kal::sketchboard::delta_publisher::detail
