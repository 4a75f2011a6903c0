/*
 * Groups the parcel elements of an identifier index by their local identifier and serves each
 * group as a dated history. The constructor does all the reading and sorting, so a lookup
 * afterwards only searches the map and builds the result. Any version of a parcel leads to the
 * same history, because the lookup uses the local identifier and not the element's own.
 */
#include "host/ledger_timeline_reader/ledger_timeline_reader.hpp"

#include <algorithm>

#include "common/core/plugin.hpp"
#include "common/text/text.hpp"

namespace kal::host::ledger_timeline_reader {

namespace {

// Matches by substring and ignores case, so prefixed names such as EGB_DzialkaEwidencyjna qualify.
bool is_parcel(const xml::Element& element) {
    const std::string name = text::ascii_lower(element.local_name());
    return name.find("dzialka") != std::string::npos &&
           name.find("ewidencyjna") != std::string::npos;
}

/// The trimmed text of the first descendant (or the element) named `name`, ignoring case.
std::string first_text(const xml::Element& element, const std::string& name) {
    std::string found;
    element.walk([&](const xml::Element& node) {
        if (text::ascii_lower(node.local_name()) != name) {
            return true;
        }
        found = text::py_strip(node.full_text());
        // An empty match keeps the walk going, so a later element of that name with text can still
        // supply the value.
        return found.empty();
    });
    return found;
}

} // namespace

EgibHistoryExtractor::EgibHistoryExtractor(const xml::Element& /*root*/, const IdEntries& id_map,
                                           const xml::NsMap& /*ns_map*/,
                                           const Value& source_metadata) {
    if (source_metadata.is_map()) {
        m_source = source_metadata.get_or("path", "").is_str()
                       ? source_metadata.get_or("path", "").as_str()
                       : "";
    }
    for (const auto& [key, element] : id_map) {
        if (!is_parcel(element)) {
            continue;
        }
        const std::string local_id = first_text(element, "lokalnyid");
        if (local_id.empty()) {
            continue;
        }
        m_states[local_id].push_back(
            Value::map({{"gml_id", key},
                        {"start_wersja_obiekt", first_text(element, "startwersjaobiekt")},
                        {"koniec_wersja_obiekt", first_text(element, "koniecwersjaobiekt")}}));
    }
    for (auto& [local_id, states] : m_states) {
        // Starts are compared as text, so "2020" precedes "2024" and a missing start comes first;
        // the stable sort keeps index order for equal starts.
        std::stable_sort(states.begin(), states.end(), [](const Value& a, const Value& b) {
            return a["start_wersja_obiekt"].as_str() < b["start_wersja_obiekt"].as_str();
        });
    }
}

Value EgibHistoryExtractor::extract_for_parcel(const xml::Element& parcel) const {
    const auto found = m_states.find(first_text(parcel, "lokalnyid"));
    if (found == m_states.end()) {
        return Value();
    }
    // One start or end date in any state is enough to return them all, the undated ones included.
    bool dated = false;
    for (const auto& state : found->second) {
        dated = dated || !state["start_wersja_obiekt"].as_str().empty() ||
                !state["koniec_wersja_obiekt"].as_str().empty();
    }
    if (!dated) {
        return Value();
    }
    return Value::map(
        {{"lokalny_id", found->first},
         {"zrodlo", m_source},
         {"stany", Value::list(ValueList(found->second.begin(), found->second.end()))}});
}

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    plugin::Registry::instance().provide(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::ledger_timeline_reader
