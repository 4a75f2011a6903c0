// References between the objects of the export in progress: a stored
// reference (a gml:id, a full feature identifier of some version, a bare
// lokalnyId or an absolute address) turned into the gml:id under which its
// target is written in this export, or left in its normal form when the
// target is not part of the export.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"
#include "sketchboard/schema_writer/relations.hpp"

namespace kal::sketchboard::schema_writer::detail {

namespace {

/// The exported gml:id of a lokalnyId key; "" when the key is unknown or
/// maps to the empty text (a raw source record without a gml:id).
std::string gml_id_of_local_id(const std::string& local) {
    const std::string* found = export_state().export_gml_id_by_local_id.find(local);
    return found ? *found : std::string();
}

bool is_exported_gml_id(const std::string& gml_id) {
    return export_state().export_object_by_gml_id.contains(gml_id);
}

} // namespace

std::string strip_href_marker(const kal::Value& value) {
    std::string text = pick_first_non_empty({value});
    if (!text.empty() && text.front() == '#') {
        // Exactly one marker goes, and what follows is not trimmed again.
        text.erase(0, 1);
    }
    return text;
}

std::string extract_local_id_from_href(const kal::Value& value) {
    const std::string text = strip_href_marker(value);
    if (text.empty()) {
        return "";
    }
    const auto parts = kal::text::py_split(text, "_");
    if (parts.size() < 3) {
        return text;
    }
    // przestrzenNazw_lokalnyId_wersjaId: the lokalnyId is second from the end.
    return parts[parts.size() - 2];
}

std::string resolve_export_target_id_from_href(const kal::Value& value) {
    const std::string trimmed = strip_href_marker(value);
    if (trimmed.empty()) {
        return "";
    }
    if (is_exported_gml_id(trimmed)) {
        return trimmed;
    }
    const std::string local = extract_local_id_from_href(kal::Value(trimmed));
    if (local.empty()) {
        return "";
    }
    return gml_id_of_local_id(local);
}

std::string resolve_export_href(const kal::Value& value) {
    // A lone "#" names nothing; writing it back would leave a dangling href.
    if (strip_href_marker(value).empty()) {
        return "";
    }
    // One element that joins several references by "|" stays one: each
    // reference is resolved on its own, in the form it has there.
    if (value.is_str() && value.as_str().find('|') != std::string::npos) {
        std::vector<std::string> parts;
        for (const auto& part : kal::text::py_split(value.as_str(), "|")) {
            const std::string trimmed = kal::text::py_strip(part);
            std::string resolved = resolve_export_href(kal::Value(trimmed));
            if (resolved.empty()) {
                continue;
            }
            if (trimmed.front() != '#' && resolved.front() == '#') {
                resolved.erase(0, 1);
            }
            parts.push_back(std::move(resolved));
        }
        return kal::text::join(parts, "|");
    }
    const std::string target = resolve_export_target_id_from_href(value);
    if (!target.empty()) {
        return "#" + target;
    }
    return normalize_xlink_href(value);
}

std::string resolve_current_export_href(const kal::Value& value) {
    const std::string trimmed = strip_href_marker(value);
    if (trimmed.empty()) {
        return "";
    }
    const std::string local = extract_local_id_from_href(kal::Value(trimmed));
    if (!local.empty()) {
        const std::string current = gml_id_of_local_id(local);
        if (!current.empty()) {
            return "#" + current;
        }
    }
    if (is_exported_gml_id(trimmed)) {
        return "#" + trimmed;
    }
    return normalize_xlink_href(value);
}

std::vector<std::string> resolve_export_hrefs(const kal::Value& values) {
    std::vector<std::string> hrefs;
    if (!values.is_sequence() || values.empty()) {
        return hrefs;
    }
    // Each reference once, compared one by one: a reference that an element
    // joining several by "|" names already is not written again on its own,
    // nor the other way round.  Its "#" does not tell two references apart.
    std::set<std::string> named;
    const auto name = [&named](std::string_view href) {
        if (!href.empty() && href.front() == '#') {
            href.remove_prefix(1);
        }
        return named.emplace(href).second;
    };
    for (const auto& value : values.elements()) {
        std::string href = resolve_export_href(value);
        if (href.empty()) {
            continue;
        }
        if (href.find('|') == std::string::npos) {
            if (name(href)) {
                hrefs.push_back(std::move(href));
            }
            continue;
        }
        std::vector<std::string> fresh;
        for (const auto& part : kal::text::py_split(href, "|")) {
            if (name(part)) {
                fresh.push_back(part);
            }
        }
        if (!fresh.empty()) {
            hrefs.push_back(kal::text::join(fresh, "|"));
        }
    }
    return hrefs;
}

std::vector<GMLObjectPtr> get_exported_objects_by_type(const std::string& object_type) {
    const auto* found = export_state().export_objects_by_type.find(object_type);
    return found ? *found : std::vector<GMLObjectPtr>{};
}

} // namespace kal::sketchboard::schema_writer::detail
