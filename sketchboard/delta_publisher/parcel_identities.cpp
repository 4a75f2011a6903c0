// The public identifier of a cadastral parcel and its export key, the form
// in which the export settings name forced parcels.

#include <string>

#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/internal.hpp"

namespace kal::sketchboard::delta_publisher::detail {

// Names a parcel by the first non-blank value among five attribute keys, searching all of them in
// the current attributes before the original ones, then by its local id, then by a fixed text, so
// the name is never empty.
std::string egib_parcel_public_id(const Entity& ent) {
    for (const Value* attrs : {&ent.gml_attributes, &ent.gml_original_attributes}) {
        const Value& map = map_or_empty(*attrs);
        for (const char* key : {"identyfikator_dzialki", "id_dzialki", "idDzialki", "numer_dzialki", "numerDzialki"}) {
            if (const Value* value = map.find(key)) {
                std::string text = kal::py::trimmed_text(*value);
                if (!text.empty()) {
                    return text;
                }
            }
        }
    }
    std::string local_id = strip(ent.gml_local_id);
    if (!local_id.empty()) {
        return local_id;
    }
    return "dzialka bez ID";
}

std::string non_survey_parcel_export_key(const Entity& ent) {
    const std::string local_id = strip(ent.gml_local_id);
    const std::string version_id = strip(ent.gml_version_id);
    // One id is enough, and the bar stays: local id "A" without a version gives "A|". Only a
    // parcel with neither id is keyed by its public identifier.
    if (!local_id.empty() || !version_id.empty()) {
        return local_id + "|" + version_id;
    }
    return egib_parcel_public_id(ent);
}

} // namespace kal::sketchboard::delta_publisher::detail
