// Land-use and soil-class contours of the new state: the base contours of the
// project overlaid by the contours of the new-state GML file.

#include <cstddef>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "common/value/json.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "dossier_core/landuse/detail/internal.hpp"
#include "register_reader/register_reader.hpp"

namespace kal::dossier_core::detail {

namespace {

/// The first set value of the keys, as trimmed text; "" when none is set.
std::string first_set_text(const Value& item, std::initializer_list<const char*> keys) {
    // The first truthy value ends the search even if trimming leaves nothing of it: a text of
    // blanks under the first key gives "" and later keys are not read. first_nonempty_text() goes
    // on to the next key in that case.
    for (const char* key : keys) {
        const Value* value = item.find(key);
        if (value != nullptr && py::truthy(*value)) {
            return py::trimmed_text(*value);
        }
    }
    return std::string();
}

/// The first key whose trimmed text is not empty (unset values read as "").
std::string first_nonempty_text(const Value& item, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        std::string text = py::trimmed_text(item.get_or(key));
        if (!text.empty()) {
            return text;
        }
    }
    return std::string();
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

/// The first 8-4-4-4-12 run of hexadecimal digits anywhere in the text.
std::string find_uuid(std::string_view text) {
    static constexpr std::size_t kLength = 36;
    // Every start position is tried, so a UUID is found behind a prefix or before a version
    // suffix. Text shorter than 36 characters never enters the loop.
    for (std::size_t at = 0; at + kLength <= text.size(); ++at) {
        bool ok = true;
        for (std::size_t i = 0; i < kLength && ok; ++i) {
            const bool dash_place = i == 8 || i == 13 || i == 18 || i == 23;
            ok = dash_place ? text[at + i] == '-' : is_hex_digit(text[at + i]);
        }
        if (ok) {
            return std::string(text.substr(at, kLength));
        }
    }
    return std::string();
}

std::string feature_identifier(const Value& item) {
    return first_set_text(item, {"gml_id", "_gml_id", "id"});
}

/// Contour records grouped by key in order of first appearance.
struct Groups {
    // Parallel lists: members[i] holds the records whose key is order[i], and no group is ever
    // empty.
    std::vector<std::string> order;
    std::vector<std::vector<Value>> members;
};

// Puts the versions of one contour together under contour_state_key().
// merge_contours_for_state_new() drops ended records from the base, but keeps them in the
// new-state list, where a key with nothing but ended records means the contour was removed.
// Records without a key cannot be matched between the states and are left out.
Groups group_contours(const Value& items, bool drop_ended) {
    Groups groups;
    if (!items.is_sequence()) {
        return groups;
    }
    // Keys are few per file but lists long: index the positions.
    std::unordered_map<std::string, std::size_t> position;
    for (const Value& item : items.elements()) {
        if (!item.is_map() || (drop_ended && contour_is_ended(item))) {
            continue;
        }
        const std::string key = contour_state_key(item);
        if (key.empty()) {
            continue;
        }
        // emplace() leaves an existing entry alone, so for a repeated key `it` points at the first
        // position and the record joins that group.
        const auto [it, added] = position.emplace(key, groups.order.size());
        if (added) {
            groups.order.push_back(key);
            groups.members.push_back({item});
        } else {
            groups.members[it->second].push_back(item);
        }
    }
    return groups;
}

/// The record with the greatest version sort value; the first on ties.
const Value* newest(const std::vector<Value>& records, bool skip_ended) {
    // Points into `records`, so the result is valid only while that vector lives unchanged. It
    // stays null when the list is empty or `skip_ended` passes over every record.
    const Value* best = nullptr;
    std::string best_value;
    for (const Value& record : records) {
        if (skip_ended && contour_is_ended(record)) {
            continue;
        }
        std::string value = contour_version_sort_value(record);
        // Plain text comparison, which puts ISO dates in time order: "2024-01-05" beats
        // "2023-12-31". Numbers compare as text too, so "9" beats "10". The strict test keeps the
        // earlier record on ties.
        if (best == nullptr || value > best_value) {
            best = &record;
            best_value = std::move(value);
        }
    }
    return best;
}

} // namespace

// Gives a list whatever the column holds: None, empty text, a value that is not text, broken JSON,
// or valid JSON of another kind such as an object all read as the empty list.
Value json_list(const Value& value) {
    if (!py::truthy(value) || !value.is_str()) {
        return Value::list();
    }
    try {
        Value decoded = json::parse(value.as_str());
        return decoded.is_list() ? decoded : Value::list();
    } catch (const JsonDecodeError&) {
        // A column that is not JSON reads as the empty list.
        return Value::list();
    }
}

// Accepts a decimal comma as well as a point: "0,1250" reads as 0.125. None and text that is no
// number count as 0.0, so one bad cell does not stop a sum.
double float_ha(const Value& value) {
    if (value.is_none()) {
        return 0.0;
    }
    if (value.is_number()) {
        return value.as_float();
    }
    const std::string text =
        text::replace_all(py::trimmed_text(Value(py::py_str(value))), ",", ".");
    try {
        // Infinity and NaN are no area: they would poison every sum they enter.
        return py::py_float(text, py::FloatOptions{false, true});
    } catch (const ValueError&) {
        // A text that is no finite number counts as no area.
        return 0.0;
    }
}

// Gives the same key to all versions of one contour, trying in turn the local id, a UUID found in
// the feature identifier, the identifier up to its last underscore, and the whole identifier. It
// is lower-cased so that letter case does not split a contour in two. An empty key means the
// record cannot be matched.
std::string contour_state_key(const Value& item) {
    if (!item.is_map()) {
        return std::string();
    }
    const std::string local =
        first_nonempty_text(item, {"lokalny_id", "local_id", "lokalnyId", "id_lokalny"});
    if (!local.empty()) {
        return text::lower(local);
    }
    const std::string identifier = feature_identifier(item);
    if (identifier.empty()) {
        return std::string();
    }
    // Must come before the underscore cut: taking only the UUID drops both a prefix and any
    // suffix, so identifiers that differ just in those still meet under one key.
    const std::string uuid = find_uuid(identifier);
    if (!uuid.empty()) {
        return text::lower(uuid);
    }
    // What follows the last underscore is taken as the version: "KU_17_3" gives the key "ku_17",
    // and contour_version_sort_value() reads "3" from the same identifier.
    const std::size_t underscore = identifier.rfind('_');
    if (underscore != std::string::npos) {
        return text::lower(identifier.substr(0, underscore));
    }
    return text::lower(identifier);
}

// Any truthy end date ends the contour, whatever date it names; it is not compared with today.
// Failing that, the status decides, by whole word and ignoring case. A value that is no map is not
// ended.
bool contour_is_ended(const Value& item) {
    if (!item.is_map()) {
        return false;
    }
    for (const char* key : {"koniec_obiekt", "koniecObiekt", "koniec_wersja_obiekt",
                            "koniecWersjaObiekt", "koniecWersjiObiektu", "koniec_wersji_obiektu"}) {
        const Value* value = item.find(key);
        if (value != nullptr && py::truthy(*value)) {
            return true;
        }
    }
    const std::string status = text::lower(first_set_text(item, {"status", "gml_status"}));
    for (const std::string_view ended :
         {"deleted", "usuniety", "usunięty", "historical", "archiwalny"}) {
        if (status == ended) {
            return true;
        }
    }
    return false;
}

// Text by which newest() ranks the versions of one contour: the version start if given, otherwise
// the identifier's part after its last underscore, or the whole identifier when it has none. The
// result is only meant for comparison within one group.
std::string contour_version_sort_value(const Value& item) {
    if (!item.is_map()) {
        return std::string();
    }
    const std::string start =
        first_nonempty_text(item, {"start_wersja_obiekt", "startWersjaObiekt",
                                   "start_wersji_obiektu", "startWersjiObiektu"});
    if (!start.empty()) {
        return start;
    }
    const std::string identifier = feature_identifier(item);
    const std::size_t underscore = identifier.rfind('_');
    return underscore == std::string::npos ? identifier : identifier.substr(underscore + 1);
}

// Lays the new state over the base, key by key. With base contours A and B, and a new state
// holding a newer A, an ended B and a new C, the result is the newer A followed by C. Base
// contours the new state does not mention stay. Among the versions of a contour in one list, only
// the newest counts.
Value merge_contours_for_state_new(const Value& base_items, const Value& diff_items) {
    // `keys`, `records` and `removed` run in parallel, and `position` maps a live key to its index
    // in them. Entries are marked as removed rather than erased, because erasing would shift the
    // indexes held in `position`.
    std::vector<std::string> keys;
    std::vector<Value> records;
    std::unordered_map<std::string, std::size_t> position;
    const Groups base = group_contours(base_items, true);
    for (std::size_t i = 0; i < base.order.size(); ++i) {
        position.emplace(base.order[i], keys.size());
        keys.push_back(base.order[i]);
        // The dereference holds because a group has at least one record and nothing is skipped
        // here; ended base records were already dropped while grouping.
        records.push_back(*newest(base.members[i], false));
    }
    std::vector<bool> removed(keys.size(), false);
    const Groups diff = group_contours(diff_items, false);
    for (std::size_t i = 0; i < diff.order.size(); ++i) {
        const std::string& key = diff.order[i];
        // Null when all new-state records of this key are ended, which is what marks the contour
        // as removed. One active record is enough to keep it, even if an ended one has a later
        // version.
        const Value* active = newest(diff.members[i], true);
        const auto found = position.find(key);
        if (active != nullptr) {
            if (found != position.end()) {
                // The replacement takes the base contour's place, so the order of the base list
                // survives; keys the base lacks go to the end.
                records[found->second] = *active;
                removed[found->second] = false;
            } else {
                position.emplace(key, keys.size());
                keys.push_back(key);
                records.push_back(*active);
                removed.push_back(false);
            }
        } else if (found != position.end()) {
            // Removed keys leave the order; one that comes back later goes to the end.
            removed[found->second] = true;
            position.erase(found);
        }
    }
    Value result = Value::list();
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!removed[i]) {
            result.push_back(records[i]);
        }
    }
    return result;
}

// Returns the land-use contours first and the soil-class contours second. Failures while reading
// the file are reported as warnings and do not reach the caller: the base contours are then used
// alone.
std::pair<Value, Value> load_state_new_contours(const ContourSources& projekt,
                                                const Value& gml_source_path) {
    const Value base_uzytki = json_list(projekt.gml_kontury_uzytkow_json);
    const Value base_klasy = json_list(projekt.gml_kontury_klasyfikacyjne_json);
    Value diff_uzytki = Value::list();
    Value diff_klasy = Value::list();
    // Only None falls back to the project's own path. An empty text given by the caller is kept
    // and means that no file is read.
    const Value& source = gml_source_path.is_none() ? projekt.gml_stan_nowy_path : gml_source_path;
    const std::string path = py::trimmed_text(source);
    std::error_code ec;
    // The overload with an error code does not throw when the check itself fails; such a path is
    // treated as a missing file, without a warning.
    if (!path.empty() && std::filesystem::exists(std::filesystem::path(path), ec)) {
        try {
            // The register reader is bound only now, when a file is to be read.
            register_reader::load_module();
            const Value extract = register_reader::parse_gml(path, true);
            const Value status = extract.get_or("status_odczytu", Value(""));
            if (!status.is_str() || status.as_str() != register_reader::kReadOk) {
                // What a broken read gathered is no new state: the base
                // contours stand, and the user is told which file failed.
                const Value reason = extract.get_or("blad_odczytu", Value());
                console::warning("[WZDE DZIALKI] Plik GML stanu nowego " + path +
                                 " nie zostal odczytany w calosci" +
                                 (reason.is_str() && !reason.as_str().empty()
                                      ? " (" + reason.as_str() + ")"
                                      : std::string()) +
                                 " - uzyto konturow stanu bazowego");
            } else {
                const Value uzytki = extract.get_or("kontury_uzytkow");
                const Value klasy = extract.get_or("kontury_klasyfikacyjne");
                diff_uzytki = py::truthy(uzytki) ? uzytki : Value::list();
                diff_klasy = py::truthy(klasy) ? klasy : Value::list();
                // Only missing land uses are reported. An empty soil-class list passes silently,
                // and the base classes stand.
                if (diff_uzytki.empty() && !base_uzytki.empty()) {
                    console::warning(
                        "[WZDE DZIALKI] Plik GML stanu nowego " + path +
                        " nie zawiera konturow uzytkow gruntowych - uzyto konturow stanu bazowego");
                } else if (diff_uzytki.empty()) {
                    // Neither state holds a contour: the rows are the records' own.
                    console::warning("[WZDE DZIALKI] Ani plik GML stanu nowego " + path +
                                     ", ani stan bazowy nie zawieraja konturow uzytkow gruntowych "
                                     "- klasouzytki bez nalozenia konturow");
                }
            }
        } catch (const kal::Error& e) {
            console::warning(
                std::string("[WZDE DZIALKI] Nie udalo sie odczytac konturow stanu nowego: ") +
                e.what());
            // Both lists are cleared together so that a failure part way cannot leave land uses of
            // the new state beside soil classes of the base.
            diff_uzytki = Value::list();
            diff_klasy = Value::list();
        } catch (const std::exception& e) {
            console::warning(
                std::string("[WZDE DZIALKI] Nie udalo sie odczytac konturow stanu nowego: ") +
                e.what());
            diff_uzytki = Value::list();
            diff_klasy = Value::list();
        }
    }
    // The merge runs even when nothing was read, since it also drops ended base contours, drops
    // those without a key and reduces repeated versions to the newest.
    return {merge_contours_for_state_new(base_uzytki, diff_uzytki),
            merge_contours_for_state_new(base_klasy, diff_klasy)};
}

} // namespace kal::dossier_core::detail
