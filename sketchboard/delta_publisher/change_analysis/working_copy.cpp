// The working copy of the drawing entities and the identifier rules the
// export shares: the gml:id of an object version and the readers of references.

#include <string>
#include <unordered_map>
#include <vector>

#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"

namespace kal::sketchboard::delta_publisher::detail {

EntityList clone_entities_for_diff_export(const EntityList& entities) {
    EntityList copies;
    copies.reserve(entities.size());
    // Original identity -> its copy, so that re-pointing the decoration links
    // takes one look-up per entity.
    std::unordered_map<const Entity*, EntityPtr> copy_of;
    copy_of.reserve(entities.size());
    for (const auto& ent : entities) {
        if (!ent) {
            continue;
        }
        EntityPtr copy = ent->clone();
        copy_of.emplace(ent.get(), copy);
        copies.push_back(std::move(copy));
    }
    for (const auto& copy : copies) {
        const EntityPtr parent = copy->decoration_of.lock();
        if (!parent) {
            continue;
        }
        const auto it = copy_of.find(parent.get());
        if (it != copy_of.end()) {
            copy->decoration_of = it->second;
        }
    }
    return copies;
}

EntityList adopt_entities_for_diff_export(EntityList entities) {
    // The decoration links lead to the list's own entities already; the list
    // is squeezed where it stands rather than copied.
    std::erase(entities, nullptr);
    for (const auto& ent : entities) {
        ent->renew_serials();
    }
    return entities;
}

std::string compose_feature_gml_id(std::string_view przestrzen, std::string_view lokalny_id,
                                   std::string_view wersja_id) {
    const std::string ns = strip(przestrzen);
    const std::string local = strip(lokalny_id);
    std::string version = strip(wersja_id);
    if (ns.empty() || local.empty() || version.empty()) {
        return "";
    }
    for (auto& c : version) {
        if (c == ':') {
            c = '-';
        }
    }
    return ns + "_" + local + "_" + version;
}

namespace {

std::string without_leading_hashes(std::string text) {
    std::size_t start = 0;
    while (start < text.size() && text[start] == '#') {
        ++start;
    }
    return text.substr(start);
}

} // namespace

bool is_version_free_urn_href(const Value& value) {
    const std::string text = value.is_none() ? std::string() : kal::py::py_str(value);
    const std::string lowered = kal::text::lower(without_leading_hashes(strip(text)));
    return lowered.rfind("urn:pzgik:id:", 0) == 0;
}

std::string extract_local_id_from_href(const Value& value) {
    const std::string text = value.is_none() ? std::string() : kal::py::py_str(value);
    const std::string href = without_leading_hashes(strip(text));
    if (href.empty()) {
        return "";
    }
    const auto pieces = kal::text::py_split(href, "_");
    if (pieces.size() < 3) {
        return href;
    }
    return strip(pieces[pieces.size() - 2]);
}

} // namespace kal::sketchboard::delta_publisher::detail
