// Boundary points: the current points of the file, listed once per
// identifier and gml:id and indexed by coordinate key for the parcel vertices.

#include <set>
#include <string>
#include <utility>

#include "common/core/console.hpp"
#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "register_reader/internal.hpp"
#include "register_reader/register_reader.hpp"

namespace kal::register_reader {

using namespace detail;

namespace {

/// The key each attribute child fills, by its lower-cased local name.
const char* attribute_key(const std::string& name) {
    static const std::vector<std::pair<const char*, std::vector<const char*>>> aliases = {
        {"spd", {"sposobpozyskania", "sposobpozyskaniadanych"}},
        {"isd", {"spelnieniewarunkowdokl", "spelnieniewarunkowdokladnosci"}},
        {"zrd", {"zrodlodanychzrd", "zrd"}},
        {"bpp", {"bladpolozeniawzgledemosnowy", "bpp"}},
        {"stb", {"rodzajstabilizacji", "kodstabilizacji", "stb", "stabilizacja"}},
        {"operat", {"idoperatutechnicznego", "operat", "numeroperatutechnicznego"}},
        {"nr_w_operacie",
         {"numerwoperacie", "nrwoperacie", "oznwmaterialezrodlowym",
          "oznaczeniewmaterialezrodlowym"}},
    };
    for (const auto& [key, names] : aliases) {
        for (const char* alias : names) {
            if (name == alias) {
                return key;
            }
        }
    }
    return nullptr;
}

std::string after_last_dot(const std::string& text) {
    const auto dot = text.rfind('.');
    return dot == std::string::npos ? text : text.substr(dot + 1);
}

} // namespace

std::string GMLParserEngine::_coord_key(const Value& x, const Value& y) {
    const auto a = number_of(x);
    const auto b = number_of(y);
    if (!a || !b) {
        return "0|0";
    }
    return fixed(*a, 3) + "|" + fixed(*b, 3);
}

void GMLParserEngine::_parse_border_points() {
    console::line("--- PARSOWANIE PUNKTÓW GRANICZNYCH ---");
    // A point is listed once per identifier and gml:id: two objects that
    // share a point number are two points, both listed.
    std::set<std::pair<std::string, std::string>> listed;
    for (const auto& point : punkty_data.elements()) {
        listed.emplace(point["full_id"].as_str(), point["gml_id"].as_str());
    }
    const std::string gml32_id = "{" + std::string(kGmlNamespace) + "}id";
    std::vector<xml::Element> points;
    root->walk([&](const xml::Element& element) {
        if (name_has(element, "punktgraniczny")) {
            points.push_back(element);
        }
        return true;
    });
    for (const auto& point : points) {
        if (_get_text(point, {"koniecWersjaObiekt", "koniecObiekt"})) {
            continue;
        }
        std::string full_id = or_empty(_get_text(point, {"idPunktu", "identyfikator"}));
        if (full_id.empty()) {
            full_id = point.get(gml32_id).value_or("");
        }
        const std::string id = after_last_dot(full_id);

        Value attributes = Value::map({{"isd", "-"},
                                       {"zrd", "-"},
                                       {"bpp", "-"},
                                       {"spd", "-"},
                                       {"stb", "-"},
                                       {"operat", "-"},
                                       {"nr_w_operacie", "-"}});
        point.each_element_child([&](const xml::Element& child) {
            const std::string own = text::py_strip(child.text_or_empty());
            if (own.empty()) {
                return true;
            }
            if (const char* key = attribute_key(lower_name(child.local_name_view()))) {
                attributes.set(key, own);
            }
            return true;
        });
        if (attributes["nr_w_operacie"].as_str() == "-") {
            attributes.set("nr_w_operacie", id);
        }

        // The position is the first pos, posList or coordinates element;
        // other names that merely contain "pos" (sposobPozyskania) do not count.
        std::optional<std::string> position;
        point.walk([&](const xml::Element& element) {
            if (name_is(element, "pos") || name_is(element, "poslist") ||
                name_is(element, "coordinates")) {
                position = text::py_strip(element.full_text());
                return false;
            }
            return true;
        });
        if (!position || position->empty()) {
            continue;
        }
        const auto parts = text::py_split(*position);
        if (parts.size() < 2) {
            continue;
        }
        const std::string key = _coord_key(Value(parts[0]), Value(parts[1]));
        Value record = Value::map();
        record.set("id", id);
        record.set("full_id", full_id);
        const std::string gml_id = gml_id_of(point);
        record.set("gml_id", gml_id);
        for (const char* name : {"isd", "zrd", "bpp"}) {
            record.set(name, attributes[name]);
        }
        record.set("w_gml", true);
        for (const char* name : {"spd", "stb", "operat", "nr_w_operacie"}) {
            record.set(name, attributes[name]);
        }
        record.set("x", parts[0]);
        record.set("y", parts[1]);
        record.set("data_utworzenia", or_empty(_get_text(point, {"startObiekt"})));
        record.set("data_modyfikacji", or_empty(_get_text(point, {"startWersjaObiekt"})));
        border_points_map[key] = record;
        if (!full_id.empty() && listed.emplace(full_id, gml_id).second) {
            punkty_data.push_back(record);
        }
    }
}

} // namespace kal::register_reader
