// Links between GESUT records: the elevation-point references of conduits and
// devices, the label placement an elevation point takes from its parent's
// line, and the chamber or well of a manhole.  Every resolution goes through
// maps built once per pass, so a file of a million utility records links in
// linear time.

#include "sketchboard/drawing_loader/detail/gesut_links.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/text/text.hpp"
#include "common/value/json.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "sketchboard/drawing_loader/detail/attributes.hpp"
#include "sketchboard/drawing_loader/detail/bindings.hpp"
#include "sketchboard/drawing_loader/detail/element_access.hpp"
#include "sketchboard/drawing_loader/detail/geometry.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"

namespace kal::sketchboard::drawing_loader::detail {

namespace {

// The XLink reference of a relation element, with the two fall-backs the
// register files need: an attribute literally named "xlink:href" and, where
// asked for, a plain "href".
std::string relation_href(const xml::Element& elem, bool plain_href) {
    // The order of the names is their preference. An empty attribute does not end the search, so a
    // later spelling can still supply the reference. The plain name stands last, which is why
    // leaving the loop there skips nothing else.
    for (const auto name :
         {XLINK_HREF_ATTR, std::string_view("xlink:href"), std::string_view("href")}) {
        if (name == "href" && !plain_href) {
            break;
        }
        const auto value = elem.get(name);
        if (value && !value->empty()) {
            return *value;
        }
    }
    return {};
}

// The NUL between the parts keeps pairs apart that would otherwise join to the same text: ("ab",
// "c") and ("a", "bc") give different keys. XML text cannot hold a NUL, so it never occurs inside
// a part read from a file.
std::string local_index_key(std::string_view namespace_text, std::string_view local_key) {
    std::string key(namespace_text);
    key.push_back('\0');
    key.append(local_key);
    return key;
}

bool has_value(const std::optional<Value>& value) { return value && !value->is_none(); }

Value field_or_none(const GMLObject& obj, const std::string& name) {
    return obj.get_field(name).value_or(Value());
}

std::vector<std::string> text_items(const Value& value) {
    std::vector<std::string> items;
    if (value.is_sequence() || value.is_set()) {
        for (const auto& item : value.elements()) {
            items.push_back(py::py_str(item));
        }
    }
    return items;
}

Value text_list(const std::vector<std::string>& texts) {
    ValueList items;
    items.reserve(texts.size());
    for (const auto& text : texts) {
        items.emplace_back(text);
    }
    return Value::list(std::move(items));
}

// Dots and hyphens are not separators, so a dotted namespace or a hyphenated identifier stays one
// segment in the last search of `resolve_object_ref`.
bool is_segment_delimiter(char c) {
    return c == '_' || c == ':' || c == '/' || c == '#' || c == ' ' || c == '\t' || c == '\n' ||
           c == '\r';
}

} // namespace

// --- elevation-point references ------------------------------------------------

std::vector<std::string> extract_gesut_rzedna_refs(const xml::Element& elem) {
    std::vector<std::string> refs;
    std::unordered_set<std::string> seen;
    walk_subtree(elem, [&](const xml::Element& node) {
        if (node.local_name_view() != "rzednaObiektu") {
            return true;
        }
        // A relation may point to its elevation point by reference or hold it inside itself. The
        // reference goes first; without one the gml:id of the first nested GES_Rzedna that has a
        // usable id stands in, and the inner walk stops as soon as `ref` is filled.
        std::string ref = normalize_href_ref(relation_href(node, false));
        if (ref.empty()) {
            walk_subtree(node, [&](const xml::Element& inner) {
                if (inner.local_name_view() == "GES_Rzedna") {
                    ref = normalize_href_ref(get_gml_id(inner));
                }
                return ref.empty();
            });
        }
        // The comparison comes after normalising, so "#p1" and "p1" count as one reference. The
        // set only decides on duplicates, while the vector keeps the order of first appearance, on
        // which the choice of a device's plain height later depends.
        if (!ref.empty() && seen.insert(ref).second) {
            refs.push_back(ref);
        }
        return true;
    });
    return refs;
}

std::pair<std::string, std::string> extract_gesut_wlaz_parent_ref(const xml::Element& elem) {
    std::pair<std::string, std::string> result;
    walk_subtree(elem, [&](const xml::Element& node) {
        const std::string_view name = node.local_name_view();
        if (name != "wlazKomora" && name != "wlazStudnia") {
            return true;
        }
        // A relation without a usable reference is passed over, so an empty wlazKomora does not
        // hide a filled wlazStudnia after it. The name is returned with the reference because the
        // linking step stores an extra local id for wlazKomora alone. Without any match both texts
        // are empty.
        std::string ref = normalize_href_ref(relation_href(node, true));
        if (ref.empty()) {
            return true;
        }
        result = {std::move(ref), std::string(name)};
        return false;
    });
    return result;
}

void RzednaIndexes::add_local(std::string_view namespace_text, std::string_view local_key,
                              const GMLObjectPtr& point) {
    // Two current points with the same namespace and local id cannot be told apart, so their
    // shared entry becomes null instead of favouring either. A third such point finds the key
    // taken and leaves it null.
    const std::string key = local_index_key(namespace_text, local_key);
    const auto [it, inserted] = by_local_id.try_emplace(key, point);
    if (!inserted) {
        it->second = nullptr; // the ambiguity mark stays for the rest of the run
    }
}

// The result has three states: a null pointer means no entry, a pointer to a null record means an
// ambiguous one, and anything else is the point. The pointer leads into the map and must not
// outlive it.
const GMLObjectPtr* RzednaIndexes::find_local(std::string_view namespace_text,
                                              std::string_view local_key) const {
    const auto it = by_local_id.find(local_index_key(namespace_text, local_key));
    return it == by_local_id.end() ? nullptr : &it->second;
}

GMLObjectPtr resolve_rzedna_ref(const RORIZUImporter& importer, std::string_view ref,
                                const RzednaIndexes& indexes, std::string_view namespace_text) {
    const std::string normalized = normalize_href_ref(ref);
    if (normalized.empty()) {
        return nullptr;
    }
    const std::string key = relation_id_key(importer, normalized);
    // With a source store only the full identifier counts; none of the local-id readings below are
    // tried.
    if (importer.source_store) {
        const auto it = indexes.by_gml_id.find(key);
        return it == indexes.by_gml_id.end() ? nullptr : it->second;
    }
    // A parent without a namespace has no scoped local map: it resolves by
    // identifier only.
    const bool scoped = !namespace_text.empty();
    if (const auto it = indexes.by_gml_id.find(key); it != indexes.by_gml_id.end()) {
        if (it->second) {
            return it->second;
        }
    } else if (scoped) {
        // The whole reference may itself be a bare local id, such as "k7". An ambiguous entry does
        // not end the search here, but goes on to the reading by extracted local id.
        if (const GMLObjectPtr* entry = indexes.find_local(namespace_text, key); entry && *entry) {
            return *entry;
        }
    }
    const std::string local_key = norm_id_key(extract_local_id_from_ref(normalized));
    if (scoped) {
        // A reference that carries a register namespace must carry the parent's own, since the
        // extracted local id is looked up in that namespace alone. Without this check
        // "PL.PZGiK.1_k7_v1" on a parent of "PL.PZGiK.10" could link to an unrelated k7. The
        // underscore closes the prefix, so that a parent of "PL.PZGiK.1" does not accept
        // "PL.PZGiK.10_k7_v1". Both sides are lower-cased.
        const std::string lowered = text::lower(normalized);
        if (lowered.starts_with("pl.pzgik.") &&
            !lowered.starts_with(text::lower(namespace_text) + "_")) {
            return nullptr;
        }
        if (const GMLObjectPtr* entry = indexes.find_local(namespace_text, local_key)) {
            // An ambiguous entry is returned as it is, a null record, which the caller treats as
            // unresolved.
            return *entry;
        }
    }
    return nullptr;
}

std::pair<int, std::string> rzedna_version_preference(const GMLObject& rzedna) {
    const std::string& end_object = rzedna.koniec_obiekt;
    const std::string& end_version = rzedna.koniec_wersja_obiekt;
    const std::string version =
        !rzedna.wersja_id.empty() ? rzedna.wersja_id : rzedna.start_wersja_obiekt;
    // The pair compares by level first and by version text second, so a larger pair is the
    // preferred one. A point with no end at all has level 2, one whose object has ended has 1, and
    // one with only its version ended keeps 0. Versions compare as text, not as dates.
    int level = 0;
    if (end_object.empty() && end_version.empty()) {
        level = 2;
    } else if (!end_object.empty()) {
        level = 1;
    }
    return {level, version};
}

// --- centres and label anchors ---------------------------------------------------

std::optional<Point> estimate_object_center_ne(const GMLObject& obj) {
    const auto& coords = obj.coordinates;
    if (coords.empty()) {
        return std::nullopt;
    }
    // This is the mean of the vertices, not the centre of the area or of the length: (0, 0), (0,
    // 6) and (6, 6) give (2, 4). Densely drawn stretches therefore pull it towards themselves.
    double north = 0.0;
    double east = 0.0;
    for (const auto& [n, e] : coords) {
        north += n;
        east += e;
    }
    const auto count = static_cast<double>(coords.size());
    return Point{north / count, east / count};
}

// Projects the point on each segment and keeps the closest foot. For the point (2, 5) and the
// segment from (0, 0) to (0, 10), in north and east, t is 50 / 100 = 0.5, the foot is (0, 5), the
// distance 2 and the angle 0. There is no anchor without a point, with fewer than two vertices, or
// when every segment is too short.
std::optional<LabelAnchor> nearest_segment_label_anchor(const std::optional<Point>& point_ne,
                                                        const CoordinateList& coordinates) {
    if (!point_ne || coordinates.size() < 2) {
        return std::nullopt;
    }
    const auto [pn, pe] = *point_ne;
    std::optional<LabelAnchor> best;
    for (std::size_t i = 0; i + 1 < coordinates.size(); ++i) {
        const auto [na, ea] = coordinates[i];
        const auto [nb, eb] = coordinates[i + 1];
        const double dn = nb - na;
        const double de = eb - ea;
        const double length2 = dn * dn + de * de;
        // Segments no longer than about a millionth of a unit have no usable direction and would
        // bring the division below to zero. Written as a negation, the test also skips a length
        // that is not a number.
        if (!(length2 > 1e-12)) {
            continue;
        }
        double t = ((pn - na) * dn + (pe - ea) * de) / length2;
        // Clamping keeps the foot on the segment: a point beyond an end is measured to that end
        // and not to the line's extension.
        t = std::clamp(t, 0.0, 1.0);
        const Point nearest{na + t * dn, ea + t * de};
        const double distance = std::hypot(pn - nearest.first, pe - nearest.second);
        // The angle is counted from east towards north, in degrees, then folded into -90 to 90 so
        // that the text does not stand upside down. A segment with dn = 10 and de = -10 gives 135,
        // which becomes -45. Drawing direction thus does not matter, except that a vertical line
        // gives 90 upwards and -90 downwards.
        double angle = std::atan2(dn, de) * 180.0 / std::numbers::pi;
        if (angle > 90.0) {
            angle -= 180.0;
        } else if (angle < -90.0) {
            angle += 180.0;
        }
        // The strict comparison lets the earlier of two equally near segments win, for instance at
        // a shared vertex.
        if (!best || distance < best->distance) {
            best = LabelAnchor{distance, nearest, angle};
        }
    }
    return best;
}

void inherit_rzedna_label_from_parent(GMLObject& rzedna, const GMLObject& parent, double max_dist) {
    // A label position of the point's own, in the field or in the attributes, always outranks one
    // taken from a parent.
    if (has_value(rzedna.get_field("label_position"))) {
        return;
    }
    if (const Value* own = rzedna.attributes.find("label_position"); own && !own->is_none()) {
        return;
    }
    if (rzedna.coordinates.empty() || parent.coordinates.size() < 2) {
        return;
    }
    const auto anchor =
        nearest_segment_label_anchor(rzedna.coordinates.front(), parent.coordinates);
    if (!anchor || anchor->distance > max_dist) {
        return;
    }
    // A point may have several parents, and this runs once for each link. The stored distance lets
    // a later parent replace the anchor only when its line is strictly nearer: after 0.8 a parent
    // at 0.5 takes over, while one at 0.8 or 1.2 changes nothing.
    if (const Value* stored = rzedna.attributes.find("_rzedna_label_on_parent_dist")) {
        const auto earlier = py::float_or_none(*stored);
        if (earlier && *earlier <= anchor->distance) {
            return;
        }
    }
    // These four are written together: the distance must belong to the stored position and
    // rotation, or the next parent is compared with the wrong line.
    rzedna.attributes.set("rzedna_label_on_parent", Value(true));
    rzedna.attributes.set("rzedna_label_position_on_parent", point_to_value(anchor->point));
    rzedna.attributes.set("rzedna_label_rotation_on_parent", Value(anchor->angle));
    rzedna.attributes.set("_rzedna_label_on_parent_dist", Value(anchor->distance));
}

// --- elevation-point linking -------------------------------------------------------

std::string presentation_parent_key(const GMLObject& parent) {
    // The key is compared as text, so the separators, the escaping and the order of the five parts
    // all belong to it. JSON quoting keeps the parts apart even when an identifier holds a comma
    // or a quote.
    json::DumpOptions options;
    options.item_separator = ",";
    options.key_separator = ":";
    options.ensure_ascii = true;
    const Value key = Value::list({
        Value(namespace_text(parent)),
        Value(parent.przestrzen_nazw),
        Value(parent.lokalny_id),
        Value(parent.wersja_id),
        Value(parent.gml_id),
    });
    return json::dumps(key, options);
}

std::string link_network_code(const GMLObject& parent) {
    const std::string& type = parent.object_type;
    const std::string class_code = gesut_network_code_from_type(type);
    const std::string attr_code = gesut_network_code_from_attr(parent);
    // For accompanying devices the class says little about the network, so the attribute goes
    // first. An unknown class code, "i", is given as empty here, and the caller then records no
    // code on the point.
    if (type.find("InneUrzadzeniaTowarzyszace") != std::string::npos ||
        type.find("TowarzyszczaceLiniowe") != std::string::npos) {
        if (!attr_code.empty()) {
            return attr_code;
        }
        return class_code == "i" ? std::string() : class_code;
    }
    if (class_code == "i" && !attr_code.empty()) {
        return attr_code;
    }
    if (class_code == "i") {
        // For an unknown class without a network attribute, the first letter of the device kind
        // serves when it is one of the listed codes. Any other letter, or no kind at all, leaves
        // "i".
        const std::string kind = text::lower(
            text::py_strip(py::text_or_empty(field_or_none(parent, "rodzaj_urzadzenia"))));
        if (!kind.empty() && std::string_view("wkegctsx").find(kind[0]) != std::string_view::npos) {
            return kind.substr(0, 1);
        }
        return "i";
    }
    return class_code;
}

namespace {

/// What a parent gathers of the elevation points its references name.
struct ParentLinks {
    // One entry for each reference, in order: a [namespace, local id] pair for a point found, the
    // bare reference text for one not found.
    ValueList identities;
    std::vector<std::string> local_ids;
    // Guards `local_ids` against repeats. `linked` has no such guard and holds a point twice when
    // two references lead to it.
    std::unordered_set<std::string> taken;
    std::vector<GMLObjectPtr> linked;
};

/// Indexes the elevation points by gml:id and their current versions by
/// (namespace, local id).
RzednaIndexes index_rzedne(const RORIZUImporter& importer) {
    RzednaIndexes indexes;
    for (const auto& obj : importer.objects) {
        if (!is_rzedna(*obj)) {
            continue;
        }
        const std::string key = relation_id_key(importer, obj->gml_id);
        if (!key.empty()) {
            // When two points share an identifier, the later one takes the entry, unlike the local
            // map, where a clash leaves neither.
            indexes.by_gml_id[key] = obj;
        }
        // Ended points stay reachable by their full identifier but do not enter the local map.
        // Otherwise an old version would clash with the current one under the same local id and
        // make it ambiguous.
        if (!obj->koniec_obiekt.empty() || !obj->koniec_wersja_obiekt.empty()) {
            continue;
        }
        const std::string local_key = norm_id_key(obj->lokalny_id);
        if (local_key.empty()) {
            continue;
        }
        indexes.add_local(obj->przestrzen_nazw, local_key, obj);
    }
    return indexes;
}

/// Records the parent's identity and local id on the point, once each.
void mark_parent_identity(GMLObject& point, const GMLObject& parent) {
    // The namespace belongs to the identity, so parents with the same local id in two namespaces
    // count as two.
    const Value parent_identity =
        Value::list({Value(parent.przestrzen_nazw), Value(parent.lokalny_id)});
    // `setdefault` gives a reference to the stored list, so the push below changes the attribute
    // itself and nothing is written back.
    Value& parent_identities =
        point.attributes.setdefault("_linked_parent_identities", Value::list());
    if (!parent_identities.includes(parent_identity)) {
        parent_identities.push_back(parent_identity);
    }
}

/// Records the parent's local id and presentation key on the point, once each.
void mark_parent_local_id_and_key(GMLObject& point, const GMLObject& parent) {
    if (!parent.lokalny_id.empty()) {
        Value parents = field_or_none(point, "linked_parent_local_ids");
        if (!parents.is_list()) {
            parents = Value::list();
        }
        // The field is the source, and the field and the attribute are written together so that
        // both list the same ids. A parent met again through a second reference changes neither.
        if (!parents.includes(Value(parent.lokalny_id))) {
            parents.push_back(Value(parent.lokalny_id));
            point.set_field("linked_parent_local_ids", parents);
            point.attributes.set("linked_parent_local_ids", parents);
        }
    }

    const Value parent_key(presentation_parent_key(parent));
    Value& parent_keys = point.attributes.setdefault("_presentation_parent_keys", Value::list());
    if (!parent_keys.includes(parent_key)) {
        parent_keys.push_back(parent_key);
    }
}

/// Adds the parent's centre to the point's and keeps the one nearest the
/// point as its parent centre.
void record_parent_center(GMLObject& point, const GMLObject& parent) {
    const auto center = estimate_object_center_ne(parent);
    if (!center) {
        return;
    }
    Value centers = point.attributes.get_or("linked_parent_centers");
    if (!centers.is_list()) {
        centers = Value::list();
    }
    const Value center_value = point_to_value(*center);
    if (!centers.includes(center_value)) {
        centers.push_back(center_value);
    }
    point.attributes.set("linked_parent_centers", centers);
    // The nearest centre is chosen anew from all centres gathered so far, so the last parent does
    // not simply win. For a point at (0, 0) and centres (3, 4) and (1, 1) the squared distances
    // are 25 and 2, and the second is kept. A point without coordinates takes the first centre;
    // equal distances keep the earlier one.
    Value nearest = centers.at(0);
    if (!point.coordinates.empty()) {
        const auto [pn, pe] = point.coordinates.front();
        double best = 0.0;
        bool first = true;
        for (const auto& candidate : centers.elements()) {
            const double dn = candidate.at(0).as_float() - pn;
            const double de = candidate.at(1).as_float() - pe;
            const double d2 = dn * dn + de * de;
            if (first || d2 < best) {
                best = d2;
                nearest = candidate;
                first = false;
            }
        }
    }
    point.attributes.set("linked_parent_center", nearest);
    point.set_field("linked_parent_center", nearest);
}

/// Adds the parent's network code to the point's, once.
void record_parent_network_code(GMLObject& point, const GMLObject& parent) {
    const std::string code = link_network_code(parent);
    if (code.empty()) {
        return;
    }
    Value codes = field_or_none(point, "linked_parent_network_codes");
    // An empty field does not hide codes already held in the attributes; they are taken over
    // before the new one is added.
    if (!codes.is_list() || codes.empty()) {
        codes = point.attributes.get_or("linked_parent_network_codes");
    }
    if (!codes.is_list()) {
        codes = Value::list();
    }
    if (!codes.includes(Value(code))) {
        codes.push_back(Value(code));
    }
    point.attributes.set("linked_parent_network_codes", codes);
    point.set_field("linked_parent_network_codes", codes);
}

/// Resolves the parent's elevation-point references (taking them off its
/// attributes) and marks the parent on every point found.
ParentLinks link_parent_rzedne(const RORIZUImporter& importer, const RzednaIndexes& indexes,
                               GMLObject& parent) {
    const auto refs_value = parent.attributes.find("_rzedna_refs");
    // The texts are taken out before the erase below, since `refs_value` points into the
    // attributes and is no longer valid afterwards. With the references removed, a second run
    // finds nothing to link on this parent.
    const std::vector<std::string> refs =
        refs_value ? text_items(*refs_value) : std::vector<std::string>();
    parent.attributes.erase("_rzedna_refs");

    ParentLinks links;
    for (const auto& ref : refs) {
        const GMLObjectPtr point_ptr =
            resolve_rzedna_ref(importer, ref, indexes, parent.przestrzen_nazw);
        if (!point_ptr) {
            // An unresolved reference is kept as plain text, so the parent still shows that it
            // named a point.
            links.identities.emplace_back(ref);
            continue;
        }
        GMLObject& point = *point_ptr;
        links.identities.push_back(
            Value::list({Value(point.przestrzen_nazw), Value(point.lokalny_id)}));

        mark_parent_identity(point, parent);

        links.linked.push_back(point_ptr);
        // A point without a local id is still linked and can give its heights; it is only left out
        // of the list of ids.
        if (!point.lokalny_id.empty() && links.taken.insert(point.lokalny_id).second) {
            links.local_ids.push_back(point.lokalny_id);
        }

        mark_parent_local_id_and_key(point, parent);
        record_parent_center(point, parent);
        record_parent_network_code(point, parent);
        inherit_rzedna_label_from_parent(point, parent);
    }
    return links;
}

/// Stores on the parent the local ids and identities of the points it links.
void store_parent_links(GMLObject& parent, ParentLinks& links) {
    // Empty results are not written, so a parent without links gains no empty lists and keeps what
    // it had.
    if (!links.local_ids.empty()) {
        const Value ids = text_list(links.local_ids);
        parent.set_field("linked_rzedna_local_ids", ids);
        parent.attributes.set("linked_rzedna_local_ids", ids);
    }
    if (!links.identities.empty()) {
        // The identities are moved out, so `links.identities` must not be read after this call.
        // `links.linked` is untouched and still serves the heights.
        parent.attributes.set("_linked_rzedna_identities",
                              Value::list(std::move(links.identities)));
    }
}

/// A device takes the highest top, the lowest bottom and, unless it has one,
/// the first plain height of its points.
void take_device_heights(GMLObject& parent, const std::vector<GMLObjectPtr>& linked) {
    // With points of top 101.20 and 101.50 and bottom 99.80 and 99.10, the device gets 101.50 and
    // 99.10, rounded to two decimals. Values that do not read as numbers are passed over.
    std::vector<double> tops;
    std::vector<double> bottoms;
    std::vector<double> plains;
    for (const auto& point : linked) {
        const Value top = field_or_none(*point, "rzedna_gory");
        if (const auto v = py::float_or_none(top); v && !top.is_none()) {
            tops.push_back(*v);
        }
        Value bottom = field_or_none(*point, "rzedna_dolu");
        // The second field is asked only when the first has no value; a first value that is
        // present but unreadable does not fall back to it.
        if (bottom.is_none()) {
            bottom = field_or_none(*point, "rzedna_dna");
        }
        if (const auto v = py::float_or_none(bottom)) {
            bottoms.push_back(*v);
        }
        if (const auto v = py::float_or_none(field_or_none(*point, "rzedna"))) {
            plains.push_back(*v);
        }
    }
    // The top and the bottom replace what the device held before, and only when at least one point
    // gives a value.
    if (!tops.empty()) {
        const Value value(quantize_coordinate(*std::max_element(tops.begin(), tops.end()), 2));
        parent.set_field("rzedna_gory", value);
        parent.attributes.set("rzedna_gory", value);
    }
    if (!bottoms.empty()) {
        const Value value(
            quantize_coordinate(*std::min_element(bottoms.begin(), bottoms.end()), 2));
        parent.set_field("rzedna_dolu", value);
        parent.attributes.set("rzedna_dolu", value);
    }
    // The plain height is a fall-back and does not replace one already present. The test goes by
    // truth and not by presence, so an empty text or a zero counts as no height. `front` is the
    // first readable one in reference order.
    if (!plains.empty() && !py::truthy(field_or_none(parent, "rzedna"))) {
        const Value value(quantize_coordinate(plains.front(), 2));
        parent.set_field("rzedna", value);
        parent.attributes.set("rzedna", value);
    }
}

} // namespace

void link_gesut_rzedne(RORIZUImporter& importer) {
    // The index covers all points before the first parent is resolved, so it does not matter
    // whether a point stands before or after its parent in `objects`. The loop changes records but
    // not the list itself.
    const RzednaIndexes indexes = index_rzedne(importer);
    for (const auto& parent_ptr : importer.objects) {
        GMLObject& parent = *parent_ptr;
        if (is_rzedna(parent) || !parent.object_type.starts_with("GES_")) {
            continue;
        }
        ParentLinks links = link_parent_rzedne(importer, indexes, parent);
        store_parent_links(parent, links);
        // Conduits end here: they get the links, but the heights of their points are not merged
        // into them.
        if (!is_gesut_device(parent) || links.linked.empty()) {
            continue;
        }
        take_device_heights(parent, links.linked);
    }
}

// --- manhole parents ----------------------------------------------------------------

std::string gesut_code_from_obj(const GMLObject& obj) {
    // A code already on the record outranks one derived from its class: first the field, then
    // `gml_code`, trimmed and upper-cased. A field of blanks is not empty, so it prevents the step
    // to `gml_code` and leads on to the derivation by class.
    std::string code = py::text_or_empty(field_or_none(obj, "gml_pg_code"));
    if (code.empty()) {
        code = obj.gml_code;
    }
    code = text::upper(text::py_strip(code));
    if (!code.empty()) {
        return code;
    }
    const std::string& type = obj.object_type;
    // The kind is compared whole and not by its initial: "s" on a sewer device gives SUKS, while a
    // longer word that begins with "s" gives no code.
    const std::string kind =
        text::lower(text::py_strip(py::text_or_empty(field_or_none(obj, "rodzaj_urzadzenia"))));
    if (type == "GES_InneUrzadzeniaTowarzyszace" && kind == "w") {
        return "SUPW";
    }
    if (type == "GES_InneUrzadzeniaTowarzyszace" && kind == "k") {
        return "SUPK";
    }
    if (type == "GES_UrzadzeniaSiecKanalizacyjna" && kind == "s") {
        return "SUKS";
    }
    if (type == "GES_UrzadzeniaSiecWodociagowa" && kind == "s") {
        return "SUWS";
    }
    return {};
}

void ObjectRefMaps::add(const GMLObjectPtr& obj, const RORIZUImporter& importer) {
    const std::string gml_key = relation_id_key(importer, obj->gml_id);
    if (!gml_key.empty()) {
        by_gml_id[gml_key] = obj;
    }
    const std::string local_key = norm_id_key(obj->lokalny_id);
    if (!local_key.empty()) {
        // The order number is the place where a key was first seen, not where its record came
        // from. After k1, k2 and another k1, the entry of k1 holds the third record but still has
        // order 0. Unlike the elevation points, these local ids are not separated by namespace,
        // and a repeat is not marked ambiguous.
        const auto [it, inserted] =
            by_local_id.try_emplace(local_key, LocalEntry{obj, local_order.size()});
        if (inserted) {
            local_order.push_back(local_key);
        } else {
            it->second.record = obj; // the later record wins; the key keeps its place
        }
    }
}

GMLObjectPtr resolve_object_ref(const RORIZUImporter& importer, std::string_view ref,
                                const ObjectRefMaps& maps) {
    const std::string r = normalize_href_ref(ref);
    if (r.empty()) {
        return nullptr;
    }
    const std::string key = relation_id_key(importer, r);
    if (importer.source_store) {
        const auto it = maps.by_gml_id.find(key);
        return it == maps.by_gml_id.end() ? nullptr : it->second;
    }
    // From here the readings go from the surest to the loosest: the full identifier, the whole
    // text as a local id, the extracted local id, and last a search among the segments. The first
    // hit ends the search.
    if (const auto it = maps.by_gml_id.find(key); it != maps.by_gml_id.end()) {
        return it->second;
    }
    if (const auto it = maps.by_local_id.find(key); it != maps.by_local_id.end()) {
        return it->second.record;
    }
    const std::string lk = norm_id_key(extract_local_id_from_ref(r));
    if (!lk.empty()) {
        if (const auto it = maps.by_local_id.find(lk); it != maps.by_local_id.end()) {
            return it->second.record;
        }
    }
    // Last resort: a local identifier that stands in the reference as a whole
    // segment (between separators), never as a part of one, so that k1 does
    // not take the reference of k12.  Of several candidates the one entered
    // first wins.  Each candidate is a run of whole segments, looked up in the map.
    std::vector<std::size_t> starts{0};
    std::vector<std::size_t> ends;
    // For the key "a_k1:x" the starts are 0, 2 and 5 and the ends 1, 4 and 6, which gives the
    // candidates a, a_k1, a_k1:x, k1, k1:x and x. Runs of several segments are needed because a
    // local id may itself contain a separator. The number of lookups depends on the length of the
    // reference and not on the number of records.
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (is_segment_delimiter(key[i])) {
            ends.push_back(i);
            starts.push_back(i + 1);
        }
    }
    ends.push_back(key.size());
    const ObjectRefMaps::LocalEntry* best = nullptr;
    for (const std::size_t start : starts) {
        for (const std::size_t end : ends) {
            // Leaves out ends that lie before the start, and the empty segments between two
            // neighbouring separators.
            if (end <= start) {
                continue;
            }
            const auto it = maps.by_local_id.find(key.substr(start, end - start));
            if (it != maps.by_local_id.end() &&
                (best == nullptr || it->second.order < best->order)) {
                best = &it->second;
            }
        }
    }
    return best != nullptr ? best->record : nullptr;
}

void link_gesut_wlaz_parents(RORIZUImporter& importer) {
    // All utility records are entered before the first reference is resolved, so a manhole may
    // stand before its chamber or well in `objects`.
    ObjectRefMaps maps;
    for (const auto& obj : importer.objects) {
        if (obj->object_type.starts_with("GES_")) {
            maps.add(obj, importer);
        }
    }
    for (const auto& obj : importer.objects) {
        const Value* ref = obj->attributes.find("linked_wlaz_parent_ref");
        if (ref == nullptr || !py::truthy(*ref)) {
            continue;
        }
        const GMLObjectPtr parent = resolve_object_ref(importer, py::py_str(*ref), maps);
        // An unresolved manhole keeps the local id that its reader cut from the reference text;
        // only a parent actually found replaces it below.
        if (!parent) {
            continue;
        }
        const std::string lid = parent->lokalny_id;
        const std::string code = gesut_code_from_obj(*parent);
        // The id of the record found takes the place of the guess from the text. Both attributes
        // must change together for a chamber, or they would name different parents. A well sets
        // the general one alone.
        if (!lid.empty()) {
            obj->attributes.set("linked_wlaz_parent_local_id", Value(lid));
            const Value* relation = obj->attributes.find("linked_wlaz_parent_relation");
            if (relation != nullptr && relation->is_str() && relation->as_str() == "wlazKomora") {
                obj->attributes.set("wlaz_komora_local_id", Value(lid));
            }
        }
        if (!code.empty()) {
            obj->attributes.set("linked_wlaz_parent_code", Value(code));
        }
    }
}

} // namespace kal::sketchboard::drawing_loader::detail
