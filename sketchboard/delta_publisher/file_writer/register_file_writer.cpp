// The register file of the versioned export: one GML document per register
// holding the new, modified, closed and supporting members in object order.

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sys/clock.hpp"
#include "common/sys/fs.hpp"
#include "common/sys/hash.hpp"
#include "common/value/py.hpp"
#include "common/xml/xml.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "host/register_features/register_features.hpp"
#include "host/scatter_set_rules/scatter_set_rules.hpp"
#include "host/schema_gate/schema_gate.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/file_writer/detail/file_writer.hpp"
#include "sketchboard/delta_publisher/object_builder/detail/object_builder.hpp"
#include "sketchboard/schema_writer/schema_writer.hpp"
#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace sw = kal::sketchboard::schema_writer;
namespace sws = kal::sketchboard::schema_writer::shared;
namespace rf = kal::host::register_features;

namespace {

// Prefixing a local name with this text gives the "{namespace}name" form the XML calls here take,
// so gml_ns() + "id" names the gml:id attribute. The static is built on the first call and handed
// out by reference afterwards.
const std::string& gml_ns() {
    static const std::string text = std::string("{") + sw::GML_NAMESPACE + "}";
    return text;
}

/// The official location of the GML 3.2.1 schema document; named, never fetched.
constexpr const char* kGmlSchemaLocation = "http://schemas.opengis.net/gml/3.2.1/gml.xsd";

// Gives one pair for xsi:schemaLocation: the register's namespace and its schema file name, parted
// by a single space. create_register_document appends the GML pair after it, so an entry added
// here must keep to exactly two words or the pairs that follow shift.
std::string register_schema_entry(GMLNamespace register_namespace) {
    switch (register_namespace) {
    case GMLNamespace::BDOT500:
        return "bazaDanychObiektowTopograficznych500:1.0 BDOT500_1.3.XSD";
    case GMLNamespace::GESUT:
        return "geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0 GESUT_1.3.XSD";
    case GMLNamespace::EGIB:
        return "ewidencjaGruntowIBudynkow:1.0 EGIB_1.11.XSD";
    case GMLNamespace::PRPOG:
        return "urn:gugik:specyfikacje:gmlas:osnowaGeodezyjna:1.0 OS_Osnowa.xsd";
    }
    // Reached when the value matches none of the cases above; the export of that register then
    // fails instead of writing a root without its schema.
    throw kal::KeyError(std::string(rf::value(register_namespace)));
}

/// A detached element in a document of its own declaring the given prefixes.
kal::xml::Element detached(const std::string& tag, const std::vector<std::string>& prefixes) {
    // A prefix used in the member but not listed here is not declared on its root, so callers pass
    // each one they use: the minimal presentation asks for xlink because it writes an href, the
    // deleted member does not.
    kal::xml::NsBindings bindings;
    for (const auto& prefix : prefixes) {
        bindings.emplace_back(prefix, sws::namespace_of(prefix));
    }
    auto document = kal::xml::Document::create(tag, bindings);
    return document.root();
}

// Text for the progress message. An object without a type, with 4 vertices and local id X1 gives
// "GML, 4 wierzcholkow, ID X1"; without a local id the last part is left out.
std::string object_description(const GMLObject& obj) {
    std::string text = obj.object_type.empty() ? std::string("GML") : obj.object_type;
    text += ", " + std::to_string(obj.coordinates.size()) + " wierzcholkow";
    if (!obj.lokalny_id.empty()) {
        text += ", ID " + obj.lokalny_id;
    }
    return text;
}

/// The register's schema in the schema folder of the host's schema service
/// (the folder and file the full export checks against), or nothing.
std::optional<kal::fs::Path> register_schema_file(GMLNamespace register_namespace) {
    namespace sg = kal::host::schema_gate;
    // The service is looked up with find, not required: when it is absent, or its folder or map is
    // not set, the result is nothing and stage_xsd_for_namespace leaves the schema copy out
    // instead of failing the export.
    const auto gate = kal::plugin::Registry::instance().find<sg::Module>(sg::MODULE_NAME);
    const std::string uri = sg::register_type_namespace(std::string(rf::value(register_namespace)));
    if (!gate || uri.empty() || !gate->DEFAULT_XSD_DIR || !gate->NAMESPACE_MAP) {
        return std::nullopt;
    }
    const auto found = gate->NAMESPACE_MAP->find(uri);
    if (found == gate->NAMESPACE_MAP->end() || found->second.empty()) {
        return std::nullopt;
    }
    return kal::fs::Path(sg::schema_file(*gate->DEFAULT_XSD_DIR, found->second));
}

// Uses the error_code forms so that a failed removal raises nothing. It is called while a
// cancellation is being handled, and that exception must be the one that reaches the caller.
void remove_regular_file_quietly(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) {
        std::filesystem::remove(path, error);
    }
}

} // namespace

// --- closing members --------------------------------------------------------------------

bool needs_minimal_prezentacja_graficzna(const GMLObject& obj) {
    if (obj.change_type != "historical" && obj.change_type != "deleted") {
        return false;
    }
    const Value& attrs = map_or_empty(obj.attributes);
    const Value presentations = attrs.get_or(bound().SOURCE_PRESENTATION_XMLS_ATTR);
    if (!kal::py::truthy(presentations)) {
        return false;
    }
    return !obj.koniec_obiekt.empty() || !obj.koniec_wersja_obiekt.empty();
}

// Builds a presentation with no graphics: an identifier derived from the object's, its code when
// known, and a reference back to it. For gml_id "A.1" the member gets the id
// "PrezentacjaGraficzna.A.1" and the href "A.1", written without a leading "#".
kal::xml::Element build_minimal_prezentacja_graficzna(const GMLObject& obj,
                                                      std::string_view ns_prefix) {
    const std::string prefix(ns_prefix);
    const auto member = detached(gml_ns() + "featureMember", {"gml", "xlink", prefix});
    const auto presentation = kal::xml::make_child(member, sws::ns(prefix, "PrezentacjaGraficzna"));
    presentation.set(gml_ns() + "id", "PrezentacjaGraficzna." + obj.gml_id);
    if (!obj.gml_code.empty()) {
        kal::xml::make_child(presentation, sws::ns(prefix, "kodObiektu")).set_text(obj.gml_code);
    }
    kal::xml::make_child(presentation, sws::ns(prefix, "obiektPrzedstawiany"))
        .set(std::string("{") + sw::XLINK_NAMESPACE + "}href", obj.gml_id);
    return member;
}

// Builds the closing record of an object that has no geometry left: identity, start dates and end
// dates. The member stays detached until write_deleted_member appends it, so the exception below
// leaves no half-built feature in the document.
kal::xml::Element build_deleted_member(const GMLObject& obj, std::string_view ns_prefix) {
    const std::string prefix(ns_prefix);
    const auto member = detached(gml_ns() + "featureMember", {"gml", prefix});
    const auto feature = kal::xml::make_child(member, sws::ns(prefix, obj.object_type));
    feature.set(gml_ns() + "id", obj.gml_id);
    const auto id_iip = kal::xml::make_child(feature, sws::ns(prefix, "idIIP"));
    const auto iip = kal::xml::make_child(id_iip, sws::ns(prefix, sws::get_iip_type_name(prefix)));
    std::string local_id = obj.lokalny_id;
    // An identifier of 32 hex digits without dashes is written in the dashed UUID form; one of
    // another shape goes out as it is.
    if (sws::UUID_HEX32_RE().fullmatch(local_id)) {
        local_id = sws::to_dashed_uuid(local_id);
    }
    kal::xml::make_child(iip, sws::ns(prefix, "lokalnyId")).set_text(local_id);
    // The namespace is part of the object's identity, so a blank one stops the file. The message
    // names the object by its local id, or by its gml:id when that is empty.
    const std::string przestrzen = strip(obj.przestrzen_nazw);
    if (przestrzen.empty()) {
        throw kal::ValueError(prefix + ": brak przestrzeniNazw IIP usuwanego obiektu " +
                              (!obj.lokalny_id.empty() ? obj.lokalny_id : obj.gml_id) + ".");
    }
    kal::xml::make_child(iip, sws::ns(prefix, "przestrzenNazw")).set_text(przestrzen);
    if (!obj.wersja_id.empty()) {
        kal::xml::make_child(iip, sws::ns(prefix, "wersjaId")).set_text(obj.wersja_id);
    }
    kal::xml::make_child(feature, sws::ns(prefix, "startObiekt")).set_text(obj.start_obiekt);
    kal::xml::make_child(feature, sws::ns(prefix, "startWersjaObiekt"))
        .set_text(obj.start_wersja_obiekt);
    // The clock is read once, so the version and the object end at the same second. The end dates
    // held in the object itself are not used here.
    const std::string now = kal::clock::format(kal::clock::now(), "%Y-%m-%dT%H:%M:%S");
    kal::xml::make_child(feature, sws::ns(prefix, "koniecWersjaObiekt")).set_text(now);
    kal::xml::make_child(feature, sws::ns(prefix, "koniecObiekt")).set_text(now);
    return member;
}

// --- source href forms -------------------------------------------------------------------

std::string source_href_form(const std::vector<GMLObjectPtr>& objects) {
    std::size_t fragment = 0;
    std::size_t bare = 0;
    for (const auto& obj : objects) {
        if (!obj) {
            continue;
        }
        const Value snapshot =
            map_or_empty(obj->attributes).get_or(bound().SOURCE_FEATURE_XML_ATTR);
        if (!kal::py::truthy(snapshot)) {
            continue;
        }
        const std::string text = kal::py::py_str(snapshot);
        for (const auto& match : SOURCE_HREF_RE().finditer(text)) {
            // Empty values, version-free URNs and full addresses containing "://" say nothing
            // about how the source points at its own members, so they are left out of both counts.
            const std::string value = strip(match.group(1).value_or(""));
            if (value.empty() || is_version_free_urn_href(Value(value)) ||
                value.find("://") != std::string::npos) {
                continue;
            }
            ++(value.front() == '#' ? fragment : bare);
        }
    }
    if (fragment > 0) {
        return "hash";
    }
    return bare > 0 ? "bare" : "";
}

// Rewrites "#A" to "A" where the source calls for it and returns the number of changes. With
// "hash" nothing changes, with "bare" each reference starting with "#" loses it, and with no known
// form just those whose target is not in this document do. It has to run after the last member is
// appended, since a reference may point to a member further on.
std::size_t align_egib_href_form(const kal::xml::Element& root,
                                 const std::vector<GMLObjectPtr>& objects) {
    const std::string form = source_href_form(objects);
    if (form == "hash") {
        return 0;
    }
    const std::string id_name = gml_ns() + "id";
    const std::string href_name = std::string("{") + sw::XLINK_NAMESPACE + "}href";
    std::unordered_set<std::string> ids;
    // The identifiers are gathered in a walk of their own before a reference is touched; testing
    // during the same walk would take a reference to a later member for one that leaves the file.
    root.walk([&](const kal::xml::Element& element) {
        ids.insert(element.get(id_name).value_or(""));
        return true;
    });
    std::size_t count = 0;
    root.walk([&](const kal::xml::Element& element) {
        const std::string href = element.get(href_name).value_or("");
        if (href.empty() || href.front() != '#') {
            return true;
        }
        const std::string target = href.substr(1);
        if (form == "bare" || ids.count(target) == 0) {
            element.set(href_name, target);
            ++count;
        }
        return true;
    });
    return count;
}

// --- the register file --------------------------------------------------------------------

namespace {

// The objects the references of the file resolve to: those not deleted nor
// historical, else every object with an identifier.
std::vector<GMLObjectPtr> active_objects(const std::vector<GMLObjectPtr>& objects) {
    // Null entries are passed over. A file made up of closed objects alone would leave this list
    // empty, and its references would have nothing to resolve to, hence the second pass over all
    // objects with an identifier.
    std::vector<GMLObjectPtr> active;
    for (const auto& obj : objects) {
        if (obj && obj->change_type != "deleted" && obj->change_type != "historical") {
            active.push_back(obj);
        }
    }
    if (active.empty()) {
        for (const auto& obj : objects) {
            if (obj && !obj->gml_id.empty()) {
                active.push_back(obj);
            }
        }
    }
    return active;
}

// The objects whose verbatim texts the reservation reads: every object but
// the later copies of one the export writes more than once.
std::vector<GMLObjectPtr> reserved_objects(const std::vector<GMLObjectPtr>& objects,
                                           const std::set<std::string>& repeated_by_export) {
    if (repeated_by_export.empty()) {
        return objects;
    }
    // For objects with ids A, B, A and A in the repeated set, the result is A, B: the first copy
    // is kept and the later one dropped. A repeat whose id is not in the set stays, so a
    // repetition that came from the source is still seen by the reservation.
    std::vector<GMLObjectPtr> kept;
    std::set<std::string> seen;
    for (const auto& obj : objects) {
        if (obj && repeated_by_export.count(obj->gml_id) != 0 && !seen.insert(obj->gml_id).second) {
            continue;
        }
        kept.push_back(obj);
    }
    return kept;
}

// Resets the export state for one file and registers its objects in it.
void register_file_objects(const std::vector<GMLObjectPtr>& objects,
                           const DiffWriteOptions& options) {
    // The builders called later read this state, so it has to be complete before the first member
    // is built. The maps are replaced rather than extended, which keeps identifiers of the
    // previously written register out of this file.
    auto& state = sws::export_state();
    sws::reset_export_state(sws::ExportReset::versioned_file, options.gesut_legacy_relations);
    // write_register_file collects the warnings after each file. Emptying both lists here makes
    // what it collects belong to the file being written.
    state.export_source_defects.clear();
    state.export_program_xsd_warnings.clear();

    const std::vector<GMLObjectPtr> active = active_objects(objects);
    // A copy the export made is no repeat of the source file: it is reserved once.
    sws::reserve_source_snapshot_ids(reserved_objects(objects, options.repeated_by_export));
    sws::prepare_objects_for_export(objects);
    // References and the by-type lists are built from the active objects, while the map by gml:id
    // below takes every object with an identifier, closed ones included.
    state.export_gml_id_by_local_id = sws::build_local_id_export_map(active);
    state.export_object_by_gml_id = {};
    for (const auto& obj : objects) {
        if (obj && !obj->gml_id.empty()) {
            state.export_object_by_gml_id.set(obj->gml_id, obj);
        }
    }
    state.export_gml_ids_by_type = {};
    state.export_objects_by_type = {};
    sws::register_export_objects(active);
}

// The gml:id of the root of a stored XML text; "" when it has none or does not parse.
std::string stored_root_gml_id(const Value& text) {
    // A value that is not a text, or is empty, is treated like one without an identifier; callers
    // test for the empty result before using it.
    if (!text.is_str() || text.as_str().empty()) {
        return "";
    }
    try {
        const auto document =
            kal::xml::parse(text.as_str(), kal::host::guarded_markup::safe_xml_parser());
        return document.root().get(gml_ns() + "id").value_or("");
    } catch (const kal::Error&) {
        // A text that does not parse is reserved by nobody: it names no identifier.
        return "";
    }
}

} // namespace

// Finds identifiers that occur more than once because the export itself wrote an object several
// times, as opposed to a source file that repeats a member. Objects are grouped by gml:id, groups
// that mix different objects are dropped, and the drawing's entities then tell the two cases
// apart. The caller must compute this before write_diff_gml, which receives it in the options.
std::set<std::string> ids_repeated_by_export(const std::vector<GMLObjectPtr>& objects,
                                             const EntityList& entities) {
    std::unordered_map<std::string, std::vector<const GMLObject*>> by_id;
    for (const auto& obj : objects) {
        if (obj && !obj->gml_id.empty()) {
            by_id[obj->gml_id].push_back(obj.get());
        }
    }
    // The version of each repeated gml:id whose copies are all of one object.
    std::map<std::pair<std::string, std::string>, std::vector<const GMLObject*>> versions;
    for (const auto& [id, group] : by_id) {
        // A single object is no repeat, and a group whose first object has no local id could not
        // be matched to a drawing entity below.
        if (group.size() < 2 || group.front()->lokalny_id.empty()) {
            continue;
        }
        const GMLObject* first = group.front();
        // Copies count as one object when both local id and version agree. Two different versions
        // sharing a gml:id are therefore not excused as the export's own copies.
        const bool one_object =
            std::all_of(group.begin(), group.end(), [first](const GMLObject* o) {
                return o->lokalny_id == first->lokalny_id && o->wersja_id == first->wersja_id;
            });
        if (one_object) {
            versions[{group.front()->lokalny_id, group.front()->wersja_id}] = group;
        }
    }
    std::set<std::string> repeated;
    if (versions.empty()) {
        return repeated;
    }
    // A source file that repeats a member gives the drawing two entities of it.
    std::map<std::pair<std::string, std::string>, std::size_t> held;
    for (const auto& ent : entities) {
        // Texts and decorations are left out of the count: they may accompany an object in the
        // drawing, and counting them would make one object look like two.
        if (ent && !ent->is_decoration && ent->entity_type != "TEXT" &&
            ent->entity_type != "MTEXT") {
            const auto found = versions.find({ent->gml_local_id, ent->gml_version_id});
            if (found != versions.end()) {
                ++held[found->first];
            }
        }
    }
    for (const auto& [version, group] : versions) {
        // Example: three objects share id A and version 1. With one such entity in the drawing,
        // the copies were made by the export and A is returned; with two entities the source held
        // the repeat, and A is not. A version with no entity counts as zero and is returned as
        // well.
        if (held[version] > 1) {
            continue;
        }
        repeated.insert(group.front()->gml_id);
        // The first copy is the original, so the loop starts at the second. The presentations
        // stored with a later copy are written again too, and their identifiers are therefore
        // repeats of the same kind.
        for (std::size_t i = 1; i < group.size(); ++i) {
            const Value* texts = group[i]->attributes.find(rf::SOURCE_PRESENTATION_XMLS_ATTR);
            if (texts == nullptr) {
                continue;
            }
            const auto add = [&](const Value& text) {
                if (std::string id = stored_root_gml_id(text); !id.empty()) {
                    repeated.insert(std::move(id));
                }
            };
            // The attribute may hold a single XML text or a list of them; both are read, and a
            // value of another kind adds nothing.
            if (texts->is_str()) {
                add(*texts);
            } else if (texts->is_sequence()) {
                for (const auto& text : texts->elements()) {
                    add(text);
                }
            }
        }
    }
    return repeated;
}

namespace {

// The document with its root: identifier, schema locations and signature.
kal::xml::Document create_register_document(GMLNamespace register_namespace,
                                            const std::string& prefix, const std::string& tryb) {
    // The root declares only the three GML prefixes and the register's own.
    const std::string mode = tryb == "mdcp" ? "MDCP" : "ROZNICOWY";
    auto document = kal::xml::Document::create(gml_ns() + "FeatureCollection",
                                               {{"gml", sw::GML_NAMESPACE},
                                                {"xlink", sw::XLINK_NAMESPACE},
                                                {"xsi", sw::XSI_NAMESPACE},
                                                {prefix, sws::namespace_of(prefix)}});
    const auto root = document.root();
    // The leading letters matter as well as the mode: an XML identifier may not begin with a
    // digit, so the time stamp cannot stand alone. Any mode other than "mdcp" is labelled
    // ROZNICOWY.
    root.set(gml_ns() + "id",
             "BRENVOLA_" + mode + "_" + kal::clock::format(kal::clock::now(), "%Y%m%d%H%M%S"));
    // The attribute is a flat list of namespace and location pairs. The register entry supplies
    // the first pair, the GML namespace and its schema the second, and the spaces between them are
    // what keeps the pairs apart.
    root.set(std::string("{") + sw::XSI_NAMESPACE + "}schemaLocation",
             register_schema_entry(register_namespace) + " " + sw::GML_NAMESPACE + " " +
                 kGmlSchemaLocation);
    sw::add_export_signature(root);
    return document;
}

// Writes the envelope of the objects that have coordinates.
void add_bounded_by(const kal::xml::Element& root, const std::vector<GMLObjectPtr>& objects,
                    const std::string& srs_name) {
    // Objects without vertices, such as deleted ones, have no place in the extent. If none has
    // coordinates, or no box can be computed, the document gets no boundedBy at all rather than an
    // empty envelope.
    std::vector<GMLObjectPtr> with_coordinates;
    for (const auto& obj : objects) {
        if (obj && !obj->coordinates.empty()) {
            with_coordinates.push_back(obj);
        }
    }
    if (!with_coordinates.empty()) {
        if (const auto bbox = sws::calculate_bbox(with_coordinates)) {
            const auto bounded = kal::xml::make_child(root, gml_ns() + "boundedBy");
            const auto envelope = kal::xml::make_child(bounded, gml_ns() + "Envelope");
            envelope.set("srsName", srs_name);
            envelope.set("srsDimension", "2");
            // Each corner is written as northing, then easting, with two decimals. Both corners
            // must keep this order, or a reader would take the extent with its axes swapped.
            const auto corner = [](double a, double b) {
                return kal::host::coordinate_rounding::format_coordinate(a, 2) + " " +
                       kal::host::coordinate_rounding::format_coordinate(b, 2);
            };
            kal::xml::make_child(envelope, gml_ns() + "lowerCorner")
                .set_text(corner(bbox->min_n, bbox->min_e));
            kal::xml::make_child(envelope, gml_ns() + "upperCorner")
                .set_text(corner(bbox->max_n, bbox->max_e));
        }
    }
}

// What writing the members of one file needs besides the object.
struct MemberWriting {
    // These three members are references, so the struct must not outlive the root, prefix and
    // system name it was made from; write_diff_gml keeps them as locals or parameters for the
    // whole writing.
    const kal::xml::Element& root;
    const std::string& prefix;
    const std::string& srs_name;
    bool egib = false;
    // The source presentations the modified objects keep.
    std::unordered_set<std::string> active_replacement_pg_ids;
};

// The identifiers of the source presentations the modified objects keep.
std::unordered_set<std::string>
replacement_presentation_ids(const std::vector<GMLObjectPtr>& objects) {
    // Gathered over all objects before the first member is written. A closed object may stand
    // ahead of the modified one that keeps its presentation, and collecting on the way would then
    // come too late.
    std::unordered_set<std::string> ids;
    for (const auto& obj : objects) {
        if (obj && obj->change_type == "modified") {
            for (const auto& id : sws::source_presentation_gml_ids(*obj)) {
                ids.insert(id);
            }
        }
    }
    return ids;
}

// The closing presentation members of an object, without those a modified object keeps.
std::vector<kal::xml::Element> closed_presentation_members(const MemberWriting& writing,
                                                           const GMLObject& obj) {
    std::vector<kal::xml::Element> kept;
    // The presentations the modified objects keep are left out before
    // the closing ones are named: a closing copy of one would otherwise
    // take a variant of its identifier and pass the test below.
    const std::unordered_set<std::string> none;
    // For registers other than EGiB an empty set is passed and the test below is skipped, so their
    // closing presentations are all kept.
    for (auto& member : sws::build_preserved_closed_presentation_members(
             obj, writing.prefix, writing.egib ? writing.active_replacement_pg_ids : none)) {
        // The presentation is the first child of the member, and its gml:id is what gets compared.
        // A member without a child or without an identifier cannot be matched and is kept.
        const auto children = member.element_children();
        const std::string id = children.empty()
                                   ? std::string()
                                   : strip(children.front().get(gml_ns() + "id").value_or(""));
        if (writing.egib && !id.empty() && writing.active_replacement_pg_ids.count(id) > 0) {
            continue;
        }
        kept.push_back(member);
    }
    return kept;
}

// Writes a deleted object without geometry and its closing presentations.
void write_deleted_member(const MemberWriting& writing, const GMLObject& obj) {
    // The feature goes in first and its closing presentations after it. The minimal presentation
    // is a fallback for the case where none was preserved, and EGiB files do without it.
    kal::xml::append_taken(writing.root, build_deleted_member(obj, writing.prefix));
    const auto closed = closed_presentation_members(writing, obj);
    if (!closed.empty()) {
        for (const auto& member : closed) {
            kal::xml::append_taken(writing.root, member);
        }
    } else if (!writing.egib && needs_minimal_prezentacja_graficzna(obj)) {
        kal::xml::append_taken(writing.root,
                               build_minimal_prezentacja_graficzna(obj, writing.prefix));
    }
}

// Writes an object's feature and the first of its presentation lists that
// holds anything, else a presentation made for it.
void write_feature_member(const MemberWriting& writing, GMLObject& obj) {
    // The feature comes from the first source that yields one: the stored source text, then for a
    // modified object the carried-forward member, and last a feature built from the object's
    // fields.
    const auto& prefix = writing.prefix;
    const auto& srs_name = writing.srs_name;
    // Works on the object itself, which is why obj is not const, and runs before the builders so
    // that they see the completed position.
    sws::ensure_label_position(obj);
    const auto snapshot = sws::build_source_snapshot_member(obj);
    std::optional<kal::xml::Element> feature = snapshot;
    if (!feature && obj.change_type == "modified") {
        feature = carry_forward_member(obj, prefix, srs_name);
    }
    if (!feature) {
        feature = sws::build_feature_element(obj, prefix, srs_name);
    }
    kal::xml::append_taken(writing.root, *feature);
    const auto source = sws::build_source_presentation_members(obj);
    const auto preserved = sws::build_preserved_current_presentation_members(obj, prefix, srs_name);
    const auto closed = closed_presentation_members(writing, obj);
    const std::vector<kal::xml::Element>* written = nullptr;
    // The order is the precedence: closing presentations, then those of the source, then the
    // preserved current ones. One list is written, never a mixture, because the lists may describe
    // the same presentation and would repeat it.
    for (const auto* list : {&closed, &source, &preserved}) {
        if (!list->empty()) {
            written = list;
            break;
        }
    }
    if (written) {
        for (const auto& member : *written) {
            // With no list to write and a feature copied from the source text, nothing is added:
            // the object had no presentation there either.
            kal::xml::append_taken(writing.root, member);
        }
    } else if (!snapshot) {
        std::optional<kal::xml::Element> presentation;
        // A closed object gets the minimal form, or nothing in EGiB. A modified object that still
        // carries its source feature text is also left without one, and every other object gets a
        // generated presentation.
        if (needs_minimal_prezentacja_graficzna(obj)) {
            if (!writing.egib) {
                presentation = build_minimal_prezentacja_graficzna(obj, prefix);
            }
        } else if (!(obj.change_type == "modified" &&
                     kal::py::truthy(
                         map_or_empty(obj.attributes).get_or(bound().SOURCE_FEATURE_XML_ATTR)))) {
            presentation = sws::build_generated_presentation_member(obj, prefix, srs_name);
        }
        if (presentation) {
            kal::xml::append_taken(writing.root, *presentation);
        }
    }
}

// Writes every object's members in object order, reporting the progress.
void write_members(const MemberWriting& writing, const std::vector<GMLObjectPtr>& objects,
                   const DiffWriteOptions& options) {
    const auto& cancel = options.cancel_callback;
    const std::size_t total = std::max<std::size_t>(1, objects.size());
    // Limits the progress calls to about 200 objects however large the file is. For 1000 objects
    // the step is 5, so objects 1, 5, 10 and so on up to 1000 are reported; below 400 the step is
    // 1 and each one is.
    const std::size_t step = std::max<std::size_t>(1, total / 200);
    std::size_t position = 0;
    for (const auto& obj_ptr : objects) {
        ++position;
        // Asked before each object, reported or not, so a cancelled run stops at the next object.
        // Nothing has reached the disk by then.
        check_export_cancelled(cancel);
        GMLObject& obj = *obj_ptr;
        const bool reported = position == 1 || position == total || position % step == 0;
        const std::string description = object_description(obj);
        // A reported object calls back twice, with position - 1 before it is written and with
        // position afterwards, so the count of finished objects never runs ahead of the work.
        if (reported && options.progress_callback) {
            options.progress_callback(static_cast<int>(position - 1), static_cast<int>(total),
                                      "Obiekt " + std::to_string(position) + " z " +
                                          std::to_string(total) + ": " + description + ".");
        }
        // A deleted object that still has coordinates does not take the short form: it is written
        // as a full feature.
        if (obj.change_type == "deleted" && obj.coordinates.empty()) {
            write_deleted_member(writing, obj);
        } else {
            write_feature_member(writing, obj);
        }
        if (reported && options.progress_callback) {
            options.progress_callback(static_cast<int>(position), static_cast<int>(total),
                                      "Zapisano obiekt " + std::to_string(position) + " z " +
                                          std::to_string(total) + ".");
        }
    }
}

// Aligns the references, checks the multipoints and writes the file, removed
// again when the run was cancelled meanwhile.
void save_register_file(const kal::xml::Document& document, const kal::xml::Element& root,
                        const std::vector<GMLObjectPtr>& objects, bool egib,
                        const std::string& file_path, const DiffWriteOptions& options) {
    const auto& cancel = options.cancel_callback;
    const std::size_t total = std::max<std::size_t>(1, objects.size());
    check_export_cancelled(cancel);
    if (options.progress_callback) {
        options.progress_callback(static_cast<int>(total), static_cast<int>(total),
                                  "Zapisywanie pliku na dysku.");
    }
    // The references are changed before the check and before the document is turned into bytes; a
    // change made later would not be in the file.
    if (egib) {
        align_egib_href_form(root, objects);
    }
    // This check comes before the file is written, so an exception from it leaves nothing at
    // file_path.
    kal::plugin::require_module<kal::host::scatter_set_rules::Api>(
        kal::host::scatter_set_rules::MODULE_NAME)
        ->validate_multipoint_export(root);
    kal::fs::write_file_bytes(file_path, kal::xml::write_document(document));
    // A cancellation that arrived during the write is noticed here. The finished file is removed
    // before the exception goes on, so a cancelled call does not leave an output that looks
    // complete.
    try {
        check_export_cancelled(cancel);
    } catch (const GmlExportCancelled&) {
        remove_regular_file_quietly(file_path);
        throw;
    }
}

} // namespace

// Writes one register to file_path in a fixed order: the export state is filled first because the
// builders read it, the extent is added before the members because GML puts boundedBy ahead of
// them, and the disk is touched in the last step. An exception in an earlier step therefore leaves
// no file. write_register_file passes a pending path and removes it on failure.
void write_diff_gml(const std::vector<GMLObjectPtr>& objects, const std::string& file_path,
                    GMLNamespace register_namespace, const std::string& srs_name,
                    const std::string& tryb, const DiffWriteOptions& options) {
    check_export_cancelled(options.cancel_callback);
    register_file_objects(objects, options);
    const std::string prefix = sw::NS_PREFIX(register_namespace);
    const bool egib = register_namespace == GMLNamespace::EGIB;
    const auto document = create_register_document(register_namespace, prefix, tryb);
    const auto root = document.root();
    add_bounded_by(root, objects, srs_name);
    const MemberWriting writing{root, prefix, srs_name, egib,
                                replacement_presentation_ids(objects)};
    write_members(writing, objects, options);
    save_register_file(document, root, objects, egib, file_path, options);
}

// --- register schema copy -----------------------------------------------------------------

std::optional<std::pair<std::string, std::string>>
stage_xsd_for_namespace(GMLNamespace register_namespace, const std::string& output_dir) {
    // An empty result has several harmless causes: the table names no copy for the register, the
    // schema service does not know it, or the file is not on the disk. The set is then published
    // without that schema, whereas a copy that was begun and failed throws.
    std::string copy_name;
    for (const auto& [ns_member, entry] : tables().XSD_SOURCE) {
        if (ns_member == register_namespace) {
            copy_name = entry.second;
        }
    }
    if (copy_name.empty()) {
        return std::nullopt;
    }
    const auto source = register_schema_file(register_namespace);
    std::error_code error;
    if (!source || !std::filesystem::is_regular_file(*source, error)) {
        return std::nullopt;
    }
    const kal::fs::Path target = kal::fs::Path(output_dir) / copy_name;
    // The hidden name has the same shape as a register's pending file, a dot, the target's name, a
    // dot, the hex text and ".part", so name_leftovers can recognise one left by a killed run. The
    // random part keeps two exports to one folder from sharing a name.
    const kal::fs::Path pending =
        kal::fs::Path(output_dir) / ("." + copy_name + "." + kal::hash::uuid4_hex() + ".part");
    // Declared outside the try because the handler needs the temporary's path after the object
    // itself is gone. While it is empty, the failure happened before the temporary had a name.
    std::string scratch;
    try {
        // Through a fresh file put at the pending name (never a link
        // followed), and published with the set: a link standing at the
        // target is replaced there.
        kal::fs::TempFile temporary = kal::fs::make_temp_file_beside(target, ".xsd-copy-", ".part");
        temporary.meant_for(target);
        scratch = temporary.path().string();
        temporary.close();
        kal::fs::copy_with_metadata(*source, temporary.path());
        // The copy is written through a descriptor of its own: synced here,
        // so that the file is whole on the disk once it carries its name.
        kal::fs::sync_file(temporary.path());
        // The pending name must be new. If something already stands there the exception is caught
        // just below and reported like any other copy failure.
        if (!temporary.commit_new(pending)) {
            throw kal::OsError("plik " + pending.string() + " już istnieje");
        }
    } catch (const kal::OsError& failure) {
        // The system's message may name the temporary or the pending file, neither of which the
        // user knows. Both paths are replaced in turn by the target's, the temporary first.
        throw kal::OsError("Nie skopiowano schematu " + copy_name + " do " + output_dir + ": " +
                           sws::message_naming_target(
                               scratch.empty() ? std::string(failure.what())
                                               : sws::message_naming_target(failure.what(), scratch,
                                                                            target.string()),
                               pending.string(), target.string()));
    }
    // The pending path comes first and the target second, the order publish_file_set relies on.
    // From here the caller owns the pending file: it lists it for removal, and the target itself
    // has not been touched yet.
    return std::make_pair(pending.string(), target.string());
}

} // namespace kal::sketchboard::delta_publisher::detail
