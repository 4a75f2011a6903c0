// The parcels of a building and its precinct.

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/geom/geometry.hpp"
#include "common/text/text.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/buildings/buildings.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/parcels/parcels.hpp"
#include "dossier_core/preparation/preparation.hpp"

namespace kal::dossier_core::detail {

namespace {

const ValueList& records_of(const Value& parcels) {
    static const ValueList none;
    return parcels.is_sequence() ? parcels.elements() : none;
}

Value value_or_none(const Value& map, std::string_view key) {
    const Value* found = map.find(key);
    return found != nullptr ? *found : Value();
}

/// The first set value of the keys; null when none is set.
Value first_set(const Value& map, std::initializer_list<std::string_view> keys) {
    for (const std::string_view key : keys) {
        const Value value = value_or_none(map, key);
        if (py::truthy(value)) {
            return value;
        }
    }
    return Value();
}

Value as_list(const std::vector<std::string>& texts) {
    ValueList out;
    for (const std::string& text : texts) {
        out.emplace_back(text);
    }
    return Value::list(std::move(out));
}

/// The key of a parcel in the project's list: its full identifier as
/// stored, else the trimmed text of its first set gml_id, _gml_id, nr.
std::string project_parcel_key(const Value& parcel) {
    const Value full = parcel_full_identifier(parcel);
    if (py::truthy(full)) {
        return py::py_str(full);
    }
    return py::trimmed_text(first_set(parcel, {"gml_id", "_gml_id", "nr"}));
}

} // namespace

std::vector<std::string> parcel_ids_by_building_overlap(const Value& building_geometry,
                                                        const Value& parcels) {
    const std::optional<geom::Geometry> building = polygon_from_points(building_geometry);
    if (!building) {
        return {};
    }
    std::vector<std::pair<double, std::string>> overlaps;
    for (const Value& parcel : records_of(parcels)) {
        if (!parcel.is_map()) {
            continue;
        }
        const Value identifier = parcel_full_identifier(parcel);
        if (!py::truthy(identifier)) {
            continue;
        }
        std::optional<geom::Geometry> polygon;
        try {
            polygon = bound().shape_builders->parcel_dict_to_polygon(parcel);
        } catch (const Error&) {
            // An outline that cannot be built leaves this parcel out, not the search.
            continue;
        }
        if (!polygon) {
            continue;
        }
        double area = 0.0;
        try {
            if (!building->intersects(*polygon)) {
                continue;
            }
            area = building->intersection(*polygon).area();
        } catch (const Error&) {
            // The geometry library could not compare the two: this parcel only is dropped.
            continue;
        }
        if (area > BUILDING_PARCEL_MIN_OVERLAP_M2) {
            overlaps.emplace_back(area, py::py_str(identifier));
        }
    }
    std::stable_sort(overlaps.begin(), overlaps.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> ordered;
    for (const auto& [area, identifier] : overlaps) {
        if (std::find(ordered.begin(), ordered.end(), identifier) == ordered.end()) {
            ordered.push_back(identifier);
        }
    }
    return prefer_full_parcel_identifiers(as_list(ordered));
}

std::vector<std::string> parcel_ids_from_building_attrs(const Value& attrs, const Value& parcels) {
    if (!attrs.is_map()) {
        return {};
    }
    std::vector<std::string> identifiers;
    std::vector<std::string> references;
    append_unique_text(identifiers, value_or_none(attrs, "dzialki_ids"));
    append_unique_text(identifiers, value_or_none(attrs, "dzialka_id_full"));

    Value overlaps = value_or_none(attrs, "dzialki_overlap_m2");
    if (!py::truthy(overlaps)) {
        overlaps = value_or_none(attrs, "dzialki_zabudowane_overlap_m2");
    }
    for (const Value& entry : records_of(overlaps)) {
        if (!entry.is_map()) {
            continue;
        }
        Value identifier = first_set(entry, {"id_full", "identyfikator_dzialki", "id"});
        if (!py::truthy(identifier)) {
            identifier = value_or_none(entry, "nr");
        }
        append_unique_text(identifiers, identifier);
        append_unique_text(references, value_or_none(entry, "ref"));
    }

    Value listed = value_or_none(attrs, "dzialki_gml_ids");
    if (!py::truthy(listed)) {
        listed = value_or_none(attrs, "dzialki_zabudowane_refs");
    }
    append_unique_text(references, listed);
    for (const char* key : {"dzialka_gml_id", "dzialka_zabudowana_ref", "dzialkaZabudowana"}) {
        append_unique_text(references, value_or_none(attrs, key));
    }

    const ValueList& records = records_of(parcels);
    for (const std::string& reference : references) {
        bool answered = false;
        // Every parcel that answers is added, not only the first.
        for (const Value& parcel : records) {
            if (parcel.is_map() && parcel_matches_reference(parcel, Value(reference))) {
                append_unique_text(identifiers, parcel_full_identifier(parcel));
                answered = true;
            }
        }
        if (!answered && records.empty()) {
            append_unique_text(identifiers, Value(reference));
        }
    }
    return prefer_full_parcel_identifiers(as_list(identifiers));
}

namespace {

/// What the key of one stored parcel record is, read from its text without
/// decoding it: the key, none (the record is skipped), or unknown (decode
/// the record to learn it).
struct ScannedRecord {
    std::string_view text;
    enum class Key { known, none, unknown } kind = Key::unknown;
    std::string key;
};

bool json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

/// The end of the JSON string whose opening quote is at `at` (the position
/// after its closing quote), whether it holds an escape, or nothing when it
/// does not close.
std::optional<std::size_t> string_end(std::string_view text, std::size_t at, bool& escaped) {
    escaped = false;
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            escaped = true;
            ++i;
        } else if (text[i] == '"') {
            return i + 1;
        }
    }
    return std::nullopt;
}

/// The end of the JSON value that starts at `at`: strings and brackets are
/// followed, the words and numbers in between are not checked.
std::optional<std::size_t> value_end(std::string_view text, std::size_t at) {
    int depth = 0;
    for (std::size_t i = at; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            bool escaped = false;
            const std::optional<std::size_t> end = string_end(text, i, escaped);
            if (!end) {
                return std::nullopt;
            }
            i = *end - 1;
            if (depth == 0) {
                return *end;
            }
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (depth == 0) {
                return i;
            }
            if (--depth == 0) {
                return i + 1;
            }
        } else if (depth == 0 && (c == ',' || json_space(c))) {
            return i;
        }
    }
    return depth == 0 ? std::optional<std::size_t>(text.size()) : std::nullopt;
}

/// The key of a record's text, as project_parcel_key would give it for the
/// decoded record, as far as it can be told from top-level members whose
/// values are plain texts (no escapes), null or false.
void scan_key(ScannedRecord& record) {
    const std::string_view text = record.text;
    if (text.empty() || text.front() != '{') {
        // A record that is no map is passed over like a decoded one.
        record.kind = (text.empty() || text.front() == '[' || text.front() == '"' ||
                       text.front() == 'n' || text.front() == 't' || text.front() == 'f' ||
                       text.front() == '-' || (text.front() >= '0' && text.front() <= '9'))
                          ? ScannedRecord::Key::none
                          : ScannedRecord::Key::unknown;
        return;
    }
    static constexpr std::string_view names[] = {
        "id_full", "identyfikator_dzialki", "identyfikator", "nr", "gml_id", "_gml_id"};
    std::optional<std::string> values[std::size(names)];
    std::size_t at = 1;
    while (true) {
        while (at < text.size() && (json_space(text[at]) || text[at] == ',')) {
            ++at;
        }
        if (at >= text.size()) {
            return;
        }
        if (text[at] == '}') {
            break;
        }
        if (text[at] != '"') {
            return;
        }
        bool escaped = false;
        const std::optional<std::size_t> name_end = string_end(text, at, escaped);
        if (!name_end || escaped) {
            return;
        }
        const std::string_view name = text.substr(at + 1, *name_end - at - 2);
        at = *name_end;
        while (at < text.size() && json_space(text[at])) {
            ++at;
        }
        if (at >= text.size() || text[at] != ':') {
            return;
        }
        ++at;
        while (at < text.size() && json_space(text[at])) {
            ++at;
        }
        const std::optional<std::size_t> end = value_end(text, at);
        if (!end || *end == at) {
            return;
        }
        const std::string_view raw = text.substr(at, *end - at);
        for (std::size_t n = 0; n < std::size(names); ++n) {
            if (name != names[n]) {
                continue;
            }
            if (raw == "null" || raw == "false") {
                values[n] = std::string();
            } else if (raw.size() >= 2 && raw.front() == '"' &&
                       raw.find('\\') == std::string_view::npos) {
                values[n] = std::string(raw.substr(1, raw.size() - 2));
            } else {
                return; // a number, a word or a container: decode to know
            }
        }
        at = *end;
    }
    // The full identifier as stored, else the trimmed first set gml_id,
    // _gml_id, nr.
    for (std::size_t n = 0; n < 4; ++n) {
        if (values[n] && !values[n]->empty()) {
            record.key = *values[n];
            record.kind = ScannedRecord::Key::known;
            return;
        }
    }
    for (const std::size_t n : {std::size_t{4}, std::size_t{5}, std::size_t{3}}) {
        if (values[n] && !values[n]->empty()) {
            record.key = text::py_strip(*values[n]);
            record.kind = record.key.empty() ? ScannedRecord::Key::none : ScannedRecord::Key::known;
            return;
        }
    }
    record.kind = ScannedRecord::Key::none;
}

/// The records of the text of a JSON array, each with the key read from
/// its text; nothing when the text is no array whose strings and brackets
/// close (the full decode then decides).
std::optional<std::vector<ScannedRecord>> scan_parcel_list(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && json_space(text[at])) {
        ++at;
    }
    if (at >= text.size() || text[at] != '[') {
        return std::nullopt;
    }
    ++at;
    std::vector<ScannedRecord> records;
    while (true) {
        while (at < text.size() && json_space(text[at])) {
            ++at;
        }
        if (at >= text.size()) {
            return std::nullopt;
        }
        if (text[at] == ']') {
            if (!records.empty() && text[at - 1] == ',') {
                return std::nullopt;
            }
            ++at;
            break;
        }
        const std::optional<std::size_t> end = value_end(text, at);
        if (!end || *end == at) {
            return std::nullopt;
        }
        ScannedRecord record;
        record.text = text.substr(at, *end - at);
        scan_key(record);
        records.push_back(std::move(record));
        at = *end;
        while (at < text.size() && json_space(text[at])) {
            ++at;
        }
        if (at < text.size() && text[at] == ',') {
            ++at;
        } else if (at >= text.size() || text[at] != ']') {
            return std::nullopt;
        }
    }
    while (at < text.size() && json_space(text[at])) {
        ++at;
    }
    return at == text.size() ? std::optional<std::vector<ScannedRecord>>(std::move(records))
                             : std::nullopt;
}

} // namespace

Value decoded_project_parcels(const RecordRef& projekt) {
    ValueList result;
    std::map<std::string, std::size_t> position;
    for (const char* column : {"gml_cache_json", "gml_stan_nowy_data"}) {
        const std::optional<Value> stored = projekt.get(column);
        if (!stored || !py::truthy(*stored) || !stored->is_str()) {
            continue;
        }
        Value parsed;
        try {
            parsed = json::parse(stored->as_str());
        } catch (const JsonDecodeError&) {
            continue;
        }
        if (!parsed.is_list()) {
            continue;
        }
        for (const Value& parcel : parsed.elements()) {
            if (!parcel.is_map()) {
                continue;
            }
            const std::string key = project_parcel_key(parcel);
            if (key.empty()) {
                continue;
            }
            // A later record of the same parcel takes the place of the first.
            if (const auto it = position.find(key); it != position.end()) {
                result[it->second] = parcel;
            } else {
                position.emplace(key, result.size());
                result.push_back(parcel);
            }
        }
    }
    return Value::list(std::move(result));
}

Value load_project_parcels_for_overlap(const RecordRef& projekt) {
    // The base list's records are placed by keys read from their text; a
    // record that the new-state list replaces is never decoded, so a county
    // project decodes each parcel once.  A base text that does not scan, or a
    // kept record that does not decode, takes the plain road.  (A replaced
    // record is only scanned: a fault inside one of its texts or numbers no
    // longer sets the whole base list aside.)
    const std::optional<Value> base = projekt.get("gml_cache_json");
    if (!base || !py::truthy(*base) || !base->is_str()) {
        return decoded_project_parcels(projekt);
    }
    std::optional<std::vector<ScannedRecord>> scanned = scan_parcel_list(base->as_str());
    if (!scanned) {
        return decoded_project_parcels(projekt);
    }
    // The scan does not read numbers and words, and a replaced record is
    // never decoded: the whole base text is checked first, so that a list
    // the decoder refuses gives no parcel on this road either.  (A text the
    // check refuses though the decoder takes it, NaN among its numbers, goes
    // the plain road.)
    try {
        std::istringstream text(base->as_str());
        json::check_strict(text);
    } catch (const Error&) {
        // A text the strict check refuses goes the plain road, decoded whole.
        return decoded_project_parcels(projekt);
    }
    struct Slot {
        Value value;
        const ScannedRecord* pending = nullptr;
    };
    std::vector<Slot> slots;
    std::map<std::string, std::size_t> position;
    const auto place = [&](const std::string& key, Slot slot) {
        if (const auto it = position.find(key); it != position.end()) {
            slots[it->second] = std::move(slot);
        } else {
            position.emplace(key, slots.size());
            slots.push_back(std::move(slot));
        }
    };
    try {
        for (const ScannedRecord& record : *scanned) {
            if (record.kind == ScannedRecord::Key::none) {
                continue;
            }
            if (record.kind == ScannedRecord::Key::known) {
                place(record.key, Slot{Value(), &record});
                continue;
            }
            Value parcel = json::parse(record.text);
            if (!parcel.is_map()) {
                continue;
            }
            const std::string key = project_parcel_key(parcel);
            if (!key.empty()) {
                place(key, Slot{std::move(parcel), nullptr});
            }
        }
        const std::optional<Value> stored = projekt.get("gml_stan_nowy_data");
        if (stored && py::truthy(*stored) && stored->is_str()) {
            Value parsed;
            bool usable = true;
            try {
                parsed = json::parse(stored->as_str());
            } catch (const JsonDecodeError&) {
                // A new state that is not JSON adds no parcel, as in decoded_project_parcels.
                usable = false;
            }
            if (usable && parsed.is_list()) {
                for (Value& parcel : parsed.mutable_elements()) {
                    if (!parcel.is_map()) {
                        continue;
                    }
                    const std::string key = project_parcel_key(parcel);
                    if (!key.empty()) {
                        place(key, Slot{std::move(parcel), nullptr});
                    }
                }
            }
        }
        ValueList result;
        result.reserve(slots.size());
        for (Slot& slot : slots) {
            result.push_back(slot.pending != nullptr ? json::parse(slot.pending->text)
                                                     : std::move(slot.value));
        }
        return Value::list(std::move(result));
    } catch (const JsonDecodeError&) {
        // A record the decoder refuses after all: the plain road, decoded whole.
        return decoded_project_parcels(projekt);
    }
}

Value new_state_project_parcels(const RecordRef& projekt, const Value& parcels) {
    const std::optional<Value> stored = projekt.get("gml_stan_nowy_data");
    if (!stored || !py::truthy(*stored) || !stored->is_str()) {
        return parcels;
    }
    Value parsed;
    try {
        parsed = json::parse(stored->as_str());
    } catch (const JsonDecodeError&) {
        return parcels;
    }
    std::set<std::string> present;
    for (const Value& parcel : records_of(parsed)) {
        if (parcel.is_map()) {
            std::string key = project_parcel_key(parcel);
            if (!key.empty()) {
                present.insert(std::move(key));
            }
        }
    }
    if (present.empty()) {
        return parcels;
    }
    ValueList kept;
    for (const Value& parcel : records_of(parcels)) {
        if (parcel.is_map() && present.contains(project_parcel_key(parcel))) {
            kept.push_back(parcel);
        }
    }
    return Value::list(std::move(kept));
}

std::string teryt_from_parcel_identifier(const Value& value) {
    const std::vector<std::string> parts =
        text::py_split(text::py_strip(py::text_or_empty(value)), ".");
    if (parts.size() >= 2 && !parts[0].empty() && !parts[1].empty()) {
        return parts[0] + "." + parts[1];
    }
    return {};
}

std::string teryt_of_first_parcel_row(const Value& identyfikator_pelny) {
    if (py::truthy(identyfikator_pelny)) {
        const std::vector<std::string> pieces =
            text::py_split(py::py_str(identyfikator_pelny), ".");
        if (pieces.size() >= 2) {
            return pieces[0] + "." + pieces[1];
        }
    }
    return "-";
}

std::string teryt_from_project_parcels(const Value& parcels) {
    for (const Value& parcel : records_of(parcels)) {
        std::string teryt = teryt_from_parcel_identifier(parcel_full_identifier(parcel));
        if (!teryt.empty()) {
            return teryt;
        }
    }
    return {};
}

} // namespace kal::dossier_core::detail
