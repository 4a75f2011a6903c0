// The parcels that a project's parcel mapping moves a parcel onto when the
// project's new state no longer holds it (a merge or a division), and the
// sentence that refuses to list such a parcel's points as if it stood.

#include <optional>
#include <string>
#include <vector>

#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/parcels/parcels.hpp"
#include "dossier_core/preparation/records.hpp"
#include "dossier_core/sources/state_index.hpp"

namespace kal::dossier_core::detail {

namespace {

/// A JSON column of the project, or nothing when it is empty or does not read.
Value readable_column(const RecordRef& projekt, std::string_view column) {
    const Value text = projekt.get_or(column);
    if (!text.is_str() || text.as_str().empty()) {
        return Value();
    }
    try {
        return json::parse(text.as_str());
    } catch (const JsonDecodeError&) {
        return Value();
    }
}

} // namespace

ParcelsMovedByMapping::ParcelsMovedByMapping(const RecordRef& projekt)
    : m_projekt(projekt), m_mapping(readable_column(projekt, "mapowanie_dzialek_json")) {}

const std::vector<MappedParcel>& ParcelsMovedByMapping::new_state() const {
    if (m_new_state) {
        return *m_new_state;
    }
    m_new_state.emplace();
    // The new state's parcels by the fields that name them: through the
    // list's index when it has one.
    const std::optional<IndexedParcelList> indexed =
        IndexedParcelList::open(m_projekt, "gml_stan_nowy_data");
    const Value stan_nowy = indexed ? Value() : readable_column(m_projekt, "gml_stan_nowy_data");
    const std::size_t count = indexed               ? indexed->size()
                              : stan_nowy.is_list() ? stan_nowy.size()
                                                    : 0;
    m_has_new_state = count != 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Value& parcel = indexed ? indexed->keys(i) : stan_nowy.at(i);
        if (parcel.is_map()) {
            m_new_state->push_back(MappedParcel{parcel_full_id_for_mapping(parcel),
                                                parcel_number_for_mapping(parcel)});
        }
    }
    return *m_new_state;
}

std::vector<std::string> ParcelsMovedByMapping::onto(const std::string& full_id,
                                                     const std::string& number) const {
    if (full_id.empty() && number.empty()) {
        return {};
    }
    const Value* entry = parcel_mapping_entry(m_mapping, full_id, number);
    if (entry == nullptr || !entry->is_sequence()) {
        return {};
    }
    std::vector<std::string> keys;
    bool elsewhere = false;
    for (const Value& key : entry->elements()) {
        const std::string text = py::trimmed_text(key);
        if (text.empty()) {
            continue;
        }
        elsewhere = elsewhere || !mapping_key_names_parcel(text, full_id, number);
        keys.push_back(text);
    }
    if (!elsewhere) {
        return {};
    }
    // Moved only when the new state, holding parcels at all, lacks it.
    const std::vector<MappedParcel>& parcels = new_state();
    if (!m_has_new_state) {
        return {};
    }
    for (const MappedParcel& parcel : parcels) {
        const bool same = !full_id.empty() && !parcel.full_id.empty()
                              ? parcel.full_id == full_id
                              : !number.empty() && parcel.number == number;
        if (same) {
            return {};
        }
    }
    return keys;
}

std::string moved_parcel_refusal(const std::string& number, const std::vector<std::string>& onto) {
    std::string named;
    for (const std::string& key : onto) {
        named += (named.empty() ? "" : ", ") + mapping_key_number(key);
    }
    return "Działka " + number +
           " nie występuje w stanie nowym, a mapowanie działek projektu przenosi ją na " + named +
           ": poza trybem podziału wszystkie jej punkty wyszłyby jako usunięte. Tryb podziału "
           "(--division) prowadzi punkty według mapowania działek.";
}

} // namespace kal::dossier_core::detail
