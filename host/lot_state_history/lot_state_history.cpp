// The parcel states of one register file: the current versions as
// register_reader's engine reads them, and the ended versions read with the
// engine's own lookups.

#include "host/lot_state_history/lot_state_history.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "common/xml/element.hpp"
#include "register_reader/register_reader.hpp"

namespace kal::host::lot_state_history {

namespace {

namespace rr = kal::register_reader;

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

/// Whether `text` holds `lower` (lower-case ASCII) in any letter case.
bool contains_folded(std::string_view text, std::string_view lower) {
    if (lower.size() > text.size()) {
        return false;
    }
    for (std::size_t i = 0; i + lower.size() <= text.size(); ++i) {
        std::size_t j = 0;
        while (j < lower.size()) {
            char c = text[i + j];
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
            if (c != lower[j]) {
                break;
            }
            ++j;
        }
        if (j == lower.size()) {
            return true;
        }
    }
    return false;
}

bool is_parcel(const xml::Element& element) {
    const std::string_view name = element.local_name_view();
    return contains_folded(name, "dzialka") && contains_folded(name, "ewidencyjna");
}

/// The end of the version (or of the object), empty for a current version.
std::string version_end(const xml::Element& element) {
    for (const auto& names :
         {std::initializer_list<std::string_view>{"koniecWersjaObiekt", "koniecWersjiObiektu"},
          std::initializer_list<std::string_view>{"koniecObiekt"}}) {
        if (auto text = rr::GMLParserEngine::_get_text(element, names)) {
            return *text;
        }
    }
    return {};
}

std::string without_hashes(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c != '#') {
            out.push_back(c);
        }
    }
    return out;
}

std::string after_last_dot(const std::string& text) {
    const std::size_t dot = text.rfind('.');
    return dot == std::string::npos ? text : text.substr(dot + 1);
}

/// The registration unit's number; "" for the engine's "unknown" mark.
std::string unit_number(const Value& jrg_nr) {
    const std::string text = py::text_or_empty(jrg_nr);
    return text == "---" ? std::string() : text;
}

Value state_of_record(const Value& record) {
    Value state = Value::map();
    for (const char* key : {"nr", "id_full", "pow", "klasouzytki", "_points", "kw"}) {
        state.set(key, record.get_or(key, Value()));
    }
    state.set("jrg_nr", unit_number(record.get_or("jrg_nr")));
    return state;
}

/// The state of an ended version, read as the engine reads a current one
/// (land uses from the description, repeated and negligible rows dropped).
Value state_of_ended(rr::GMLParserEngine& engine, const std::string& gid,
                     const xml::Element& element) {
    const std::string id_full =
        rr::GMLParserEngine::_get_text(element, {"idDzialki", "identyfikator"}).value_or("");
    Value state = Value::map();
    state.set("nr", after_last_dot(id_full));
    state.set("id_full", id_full);
    state.set(
        "pow",
        rr::GMLParserEngine::_get_text(element, {"poleEwidencyjne", "powierzchnia"}).value_or(""));

    Value rows = Value::list();
    std::set<std::tuple<std::string, std::string, std::string>> seen;
    for (const auto& row : engine._parse_klasouzytki_z_opisu(element, gid)) {
        const auto key = std::make_tuple(py::py_str((*row)["ofu"]), py::py_str((*row)["ozk"]),
                                         py::py_str((*row)["area"]));
        if (!seen.insert(key).second) {
            continue;
        }
        const auto area = py::float_or_none((*row)["area"]);
        if (area && *area < 0.0001) {
            continue;
        }
        rows.push_back(*row);
    }
    state.set("klasouzytki", rows);

    Value points = Value::list();
    const Value structure = rr::GMLParserEngine::_extract_geometry_structure(element);
    for (const Value& pair : structure["exterior"].elements()) {
        points.push_back(Value::map({{"x", pair.at(0)}, {"y", pair.at(1)}}));
    }
    state.set("_points", points);

    const auto kw = rr::GMLParserEngine::_get_direct_child_values(element, {"numerKW"});
    state.set("kw", kw.empty() ? std::string() : kw.front());

    const auto xlink = engine.ns_map.find("xlink");
    const std::string href_name =
        "{" + (xlink == engine.ns_map.end() ? std::string() : xlink->second) + "}href";
    std::string unit_ref;
    element.walk([&](const xml::Element& node) {
        const auto href = node.get(href_name);
        const std::string name = lower(node.local_name_view());
        if (href && !href->empty() &&
            (name.find("jrg") != std::string::npos ||
             name.find("jednostka") != std::string::npos)) {
            unit_ref = without_hashes(*href);
        }
        return true;
    });
    std::string jrg_nr;
    if (!unit_ref.empty()) {
        if (const xml::Element* unit = engine.id_map.find(unit_ref)) {
            jrg_nr = rr::GMLParserEngine::_get_text(*unit, {"idJednostkiRejestrowej"}).value_or("");
        }
    }
    state.set("jrg_nr", jrg_nr);
    return state;
}

} // namespace

Value read_parcel_attribute_states(const std::string& path) {
    rr::GMLParserEngine engine(path);
    const Value current = engine.parse(/*use_kontury=*/false);
    if (engine.read_status == rr::kReadMissing) {
        throw FileNotFoundError("Brak pliku GML stanow dzialek: " + path);
    }
    if (engine.read_status != rr::kReadOk) {
        throw ValueError(
            "Nie odczytano stanow dzialek z pliku GML " + path +
            (engine.read_error.empty() ? std::string() : " (" + engine.read_error + ")"));
    }
    Value active = Value::map();
    for (const Value& record : current.elements()) {
        const std::string id_full = py::text_or_empty(record.get_or("id_full"));
        if (!id_full.empty()) {
            active.set(id_full, state_of_record(record));
        }
    }

    // Ended versions: per identifier the one that ended last.
    std::map<std::string, std::string> latest_end;
    Value historical = Value::map();
    for (const auto& [gid, element] : engine.id_map.entries()) {
        if (!is_parcel(element)) {
            continue;
        }
        const std::string end = version_end(element);
        if (end.empty()) {
            continue;
        }
        Value state = state_of_ended(engine, gid, element);
        const std::string id_full = py::text_or_empty(state.get_or("id_full"));
        if (id_full.empty() || py::text_or_empty(state.get_or("nr")).empty()) {
            continue;
        }
        const auto known = latest_end.find(id_full);
        if (known != latest_end.end() && end < known->second) {
            continue;
        }
        latest_end[id_full] = end;
        historical.set(id_full, std::move(state));
    }
    return Value::map({{"active", active}, {"historical", historical}});
}

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::lot_state_history
