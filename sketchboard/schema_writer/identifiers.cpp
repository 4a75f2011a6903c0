// Identifiers of exported features: the dashed lokalnyId written into idIIP,
// the feature gml:id, the preparation that settles and records every feature
// identifier of a file before anything is built, and the lokalnyId map
// through which relations are written.
//
// Three refusals stand here on purpose: no replacement identifier without
// przestrzenNazw, no artificial suffix on a repeated feature gml:id (it
// would break the agreement between gml:id and idIIP), and no rebuilding of
// an unchanged object's history from drawing data when its snapshot is
// unusable.

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/sys/clock.hpp"
#include "common/sys/hash.hpp"
#include "common/text/text.hpp"
#include "common/text/utf8.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"
#include "sketchboard/schema_writer/schema_writer.hpp"
#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"

namespace kal::sketchboard::schema_writer::detail {

namespace {

bool is_snapshot_change_type(const std::string& change_type) {
    return change_type == "unchanged" || change_type == "supporting" || change_type == "historical";
}

bool in_ranges(char32_t cp, std::initializer_list<std::pair<char32_t, char32_t>> ranges) {
    for (const auto& [low, high] : ranges) {
        if (cp >= low && cp <= high) {
            return true;
        }
    }
    return false;
}

/// An XML name without ":" (what an xs:ID value must be): the schema check
/// accepts letters of any script, but no leading digit, "-" or ".", and no
/// ":" or blank anywhere.
bool is_ncname(std::string_view text) {
    if (text.empty() || !kal::utf8::is_valid(text)) {
        return false;
    }
    const auto start_char = [](char32_t cp) {
        return in_ranges(cp, {{U'A', U'Z'},
                              {U'_', U'_'},
                              {U'a', U'z'},
                              {0xC0, 0xD6},
                              {0xD8, 0xF6},
                              {0xF8, 0x2FF},
                              {0x370, 0x37D},
                              {0x37F, 0x1FFF},
                              {0x200C, 0x200D},
                              {0x2070, 0x218F},
                              {0x2C00, 0x2FEF},
                              {0x3001, 0xD7FF},
                              {0xF900, 0xFDCF},
                              {0xFDF0, 0xFFFD},
                              {0x10000, 0xEFFFF}});
    };
    std::size_t pos = 0;
    if (!start_char(kal::utf8::next(text, pos))) {
        return false;
    }
    while (pos < text.size()) {
        const char32_t cp = kal::utf8::next(text, pos);
        if (!start_char(cp) &&
            !in_ranges(
                cp, {{U'-', U'.'}, {U'0', U'9'}, {0xB7, 0xB7}, {0x300, 0x36F}, {0x203F, 0x2040}})) {
            return false;
        }
    }
    return true;
}

/// The gml:id under which a member written from the object's snapshot
/// stands in the file: the object's own, else the snapshot's.  Nothing when
/// the object is not written from its snapshot.
std::optional<std::string> snapshot_member_id(const GMLObject& obj) {
    if (!is_snapshot_change_type(obj.change_type) || is_raw_passthrough(obj)) {
        return std::nullopt;
    }
    const kal::Value* snapshot = given_attribute(obj, source_feature_xml_attr());
    if (!snapshot || !source_snapshot_is_usable(obj, *snapshot)) {
        return std::nullopt;
    }
    if (!obj.gml_id.empty()) {
        return obj.gml_id;
    }
    const auto outline = stored_xml_outline(*snapshot);
    return outline ? outline->root_id : std::string();
}

void add_source_defect_once(const std::string& text) {
    auto& defects = export_state().export_source_defects;
    if (std::find(defects.begin(), defects.end(), text) == defects.end()) {
        defects.push_back(text);
    }
}

std::string version_token(const GMLObject& obj) {
    std::string version;
    for (const std::string* candidate :
         {&obj.wersja_id, &obj.start_wersja_obiekt, &obj.start_obiekt}) {
        if (!candidate->empty()) {
            version = *candidate;
            break;
        }
    }
    if (version.empty()) {
        version = kal::clock::format(kal::clock::now(), "%Y-%m-%dT%H:%M:%S");
    }
    return kal::text::replace_all(version, ":", "-");
}

} // namespace

} // namespace kal::sketchboard::schema_writer::detail

namespace kal::sketchboard::schema_writer::shared {

std::string register_prefix(const GMLObject& obj) {
    return obj.namespace_ ? NS_PREFIX(*obj.namespace_) : std::string();
}

std::string to_dashed_uuid(std::string_view token) {
    // Cut by characters, not bytes, as the identifier rules count them.
    std::vector<std::string_view> chars;
    for (std::size_t pos = 0; pos < token.size() && chars.size() < 32;) {
        const std::size_t start = pos;
        kal::utf8::next(token, pos);
        chars.push_back(token.substr(start, pos - start));
    }
    const auto part = [&](std::size_t from, std::size_t to) {
        std::string out;
        for (std::size_t i = from; i < to && i < chars.size(); ++i) {
            out += chars[i];
        }
        return out;
    };
    return part(0, 8) + "-" + part(8, 12) + "-" + part(12, 16) + "-" + part(16, 20) + "-" +
           part(20, 32);
}

std::string normalize_local_id_for_export(const GMLObject& obj, std::string_view /*ns_prefix*/) {
    const std::string raw = kal::text::py_strip(obj.lokalny_id);
    if (UUID_DASHED_RE().match(raw)) {
        return raw;
    }
    if (const auto found = UUID_DASHED_SEARCH_RE().search(raw)) {
        return found->group(1).value_or("");
    }
    if (UUID_HEX32_RE().match(raw)) {
        return to_dashed_uuid(raw);
    }
    if (const auto found = UUID_HEX32_SEARCH_RE().search(raw)) {
        return to_dashed_uuid(found->group(1).value_or(""));
    }
    // The core fields are plain texts, so a missing value reads as "" here.
    const std::string seed =
        !raw.empty() ? raw : obj.gml_id + "|" + obj.object_type + "|" + obj.wersja_id;
    return to_dashed_uuid(kal::hash::md5_hex(seed));
}

bool is_valid_xml_id(std::string_view value) {
    return XML_ID_RE().match(kal::text::py_strip(value)).has_value();
}

std::string ensure_valid_feature_gml_id(GMLObject& obj, std::string_view ns_prefix) {
    const std::string current = kal::text::py_strip(obj.gml_id);
    if (is_valid_xml_id(current)) {
        return current;
    }
    const std::string przestrzen = kal::text::py_strip(obj.przestrzen_nazw);
    if (przestrzen.empty()) {
        throw kal::ValueError((ns_prefix.empty() ? std::string("gml") : std::string(ns_prefix)) +
                              ": brak przestrzeniNazw IIP; eksporter nie utworzy identyfikatora "
                              "zastepczego.");
    }
    const std::string local = normalize_local_id_for_export(obj, ns_prefix);
    const std::string built = przestrzen + "_" + local + "_" + version_token(obj);
    // Without a lokalnyId the dashed identifier is a digest of fields that
    // include the gml:id being replaced; derived again later it would differ
    // from the one inside the new gml:id.  Keeping it on the object makes
    // idIIP, the lokalnyId map and the gml:id agree.
    if (kal::text::py_strip(obj.lokalny_id).empty()) {
        obj.lokalny_id = local;
    }
    obj.gml_id = built;
    return built;
}

std::vector<std::string> export_local_id_keys(const GMLObject& obj, std::string_view ns_prefix) {
    std::vector<std::string> keys;
    const std::string raw = kal::text::py_strip(obj.lokalny_id);
    if (!raw.empty()) {
        keys.push_back(raw);
    }
    const std::string dashed = normalize_local_id_for_export(obj, ns_prefix);
    if (!dashed.empty() && (keys.empty() || keys.front() != dashed)) {
        keys.push_back(dashed);
    }
    return keys;
}

void prepare_objects_for_export(const std::vector<GMLObjectPtr>& objects) {
    ExportState& state = export_state();
    for (const auto& obj : objects) {
        if (!obj) {
            continue;
        }
        bool written_from_source = false;
        const kal::Value* snapshot = is_snapshot_change_type(obj->change_type)
                                         ? given_attribute(*obj, source_feature_xml_attr())
                                         : nullptr;
        if (snapshot) {
            if (!source_snapshot_is_usable(*obj, *snapshot)) {
                const std::string label = obj->object_type.empty() ? "obiektu" : obj->object_type;
                const std::string ident = obj->lokalny_id.empty() ? obj->gml_id : obj->lokalny_id;
                throw kal::ValueError("Nieprawidlowa zrodlowa migawka GML dla " + label + " " +
                                      ident +
                                      "; eksport zatrzymano zamiast odtwarzac historie z danych "
                                      "CAD.");
            }
            written_from_source = true;
            // Written under its source identifier whatever its form; one
            // that no XML file can carry is the register's defect.
            const auto id = is_valid_xml_id(obj->gml_id) ? std::nullopt : snapshot_member_id(*obj);
            if (id && !id->empty() && !is_valid_xml_id(*id) && !is_ncname(*id)) {
                add_source_defect_once(
                    "Obiekt " +
                    (obj->object_type.empty() ? std::string("obiekt") : obj->object_type) +
                    " z gml:id " + *id +
                    " nie byl edytowany i wyeksportowano go bez zmian z pliku z zasobu, ale jego "
                    "gml:id nie jest poprawnym identyfikatorem XML (musi zaczynac sie litera lub "
                    "znakiem '_' i nie moze zawierac ':' ani spacji) - kontrola schematu odrzuci "
                    "ten identyfikator. Zglos blad do PODGiK.");
            }
        }
        if (written_from_source || is_raw_passthrough(*obj)) {
            continue;
        }
        const std::string id = ensure_valid_feature_gml_id(*obj, register_prefix(*obj));
        if (state.export_used_gml_ids.count(id) != 0) {
            throw kal::ValueError("Powtorzony gml:id " + id +
                                  "; eksport zatrzymano zamiast nadawac sztuczny sufiks, ktory "
                                  "rozspojnilby idIIP.");
        }
        state.export_used_gml_ids.insert(id);
        state.export_prepared_feature_ids[id] = obj;
    }
}

OrderedMap<std::string> build_local_id_export_map(const std::vector<GMLObjectPtr>& objects) {
    OrderedMap<std::string> map;
    std::vector<std::pair<GMLObjectPtr, std::string>> passthrough;
    for (const auto& obj : objects) {
        if (!obj) {
            continue;
        }
        const std::string prefix = register_prefix(*obj);
        if (is_raw_passthrough(*obj)) {
            passthrough.emplace_back(obj, prefix);
            continue;
        }
        std::string id;
        // A member written from its snapshot keeps the source identifier;
        // one built anew in its place would be the object rebuilt from its
        // fields.
        if (const auto source_id =
                is_valid_xml_id(obj->gml_id) ? std::nullopt : snapshot_member_id(*obj);
            source_id && !source_id->empty()) {
            obj->gml_id = *source_id;
            id = *source_id;
        } else {
            id = ensure_valid_feature_gml_id(*obj, prefix);
        }
        for (const auto& key : export_local_id_keys(*obj, prefix)) {
            map.set(key, id);
        }
    }
    for (const auto& [obj, prefix] : passthrough) {
        for (const auto& key : export_local_id_keys(*obj, prefix)) {
            if (!map.contains(key)) {
                map.set(key, obj->gml_id);
            }
        }
    }
    return map;
}

} // namespace kal::sketchboard::schema_writer::shared
