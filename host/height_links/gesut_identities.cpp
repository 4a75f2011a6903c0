// GESUT identities around the binding of namespaces to new objects.

#include <set>
#include <string>

#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "host/feature_code_tables/feature_code_tables.hpp"
#include "host/height_links/height_links.hpp"

namespace kal::host::height_links {

namespace {

// Looks the code up exactly as stored. Unknown codes, decorations and text entities do not count,
// even when a text carries a GESUT code.
bool is_gesut_object(const kal::host::sheet_items::DxfEntity& ent) {
    const auto& table = kal::host::feature_code_tables::CODE_TO_BAZA();
    const auto found = table.find(ent.gml_code);
    return found != table.end() && found->second == "GESUT" && !ent.is_decoration && ent.entity_type != "TEXT" &&
           ent.entity_type != "MTEXT";
}

// A blank status counts as new, and surrounding blanks are ignored.
bool is_new(const kal::host::sheet_items::DxfEntity& ent) {
    const std::string status = kal::text::py_strip(ent.gml_status);
    return status.empty() || status == "new";
}

} // namespace

// Maps each trimmed local id to its trimmed namespace, which may be empty. Objects without an id
// are left out, and objects sharing an id share one entry.
kal::Value pending_gesut_identities(const EntityList& entities) {
    kal::Value identities = kal::Value::map();
    for (const auto& ent : entities) {
        if (ent && is_gesut_object(*ent)) {
            const std::string local_id = kal::text::py_strip(ent->gml_local_id);
            if (!local_id.empty()) {
                identities.set(local_id, kal::text::py_strip(ent->gml_przestrzen_nazw));
            }
        }
    }
    return identities;
}

void rebind_gesut_references(const EntityList& /*entities*/, const kal::Value& /*pending*/) {}

// Returns the trimmed namespace or throws ValueError. An empty one passes before the objects are
// looked at.
std::string validate_explicit_gesut_namespace(const EntityList& entities, const std::string& przestrzen_nazw) {
    const std::string value = kal::text::py_strip(przestrzen_nazw);
    for (const char c : value) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            throw kal::ValueError("przestrzen nazw IIP \"" + value + "\" zawiera biale znaki.");
        }
    }
    if (value.empty()) {
        return value;
    }
    std::set<std::string> carried;
    for (const auto& ent : entities) {
        // New objects have no say here, since they are the ones that still receive the namespace.
        if (ent && is_gesut_object(*ent) && !is_new(*ent)) {
            const std::string own = kal::text::py_strip(ent->gml_przestrzen_nazw);
            if (!own.empty()) {
                carried.insert(own);
            }
        }
    }
    // Only a single agreed namespace can contradict the given one: with {A} the value B throws,
    // while with {A, B} or no namespace at all any value passes.
    if (carried.size() == 1 && *carried.begin() != value) {
        throw kal::ValueError("podana przestrzen nazw IIP " + value + " rozni sie od przestrzeni obiektow z zasobu (" +
                              *carried.begin() + ").");
    }
    return value;
}

// Fills only blank namespaces of new objects, so one that is already set is never overwritten and
// a repeated call changes nothing more.
void bind_new_gesut_namespaces(const EntityList& entities, const std::string& przestrzen_nazw) {
    const std::string value = kal::text::py_strip(przestrzen_nazw);
    if (value.empty()) {
        return;
    }
    for (const auto& ent : entities) {
        if (ent && is_gesut_object(*ent) && is_new(*ent) && kal::text::py_strip(ent->gml_przestrzen_nazw).empty()) {
            ent->gml_przestrzen_nazw = value;
        }
    }
}

} // namespace kal::host::height_links
