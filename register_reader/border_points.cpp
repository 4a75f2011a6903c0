// Boundary points: the current points of the file, listed once per
// identifier and gml:id and indexed by coordinate key for the parcel vertices.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "common/core/console.hpp"
#include "common/text/re.hpp"
#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "register_reader/detail/internal.hpp"
#include "register_reader/register_reader.hpp"

namespace kal::register_reader {

using namespace detail;

namespace {

/// The key each attribute child fills, by its lower-cased local name.
const char* attribute_key(const std::string& name) {
    // The aliases are lower-case and compared whole, so the caller has to pass a lower-cased name.
    // The table is built on the first call, and the returned key is a string literal that stays
    // valid for the life of the program.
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
    // A null answer tells _border_point that the child fills no attribute, and the child is passed
    // over.
    return nullptr;
}

// "A.0001.123" gives "123". A text without a dot comes back whole, and one that ends in a dot
// gives an empty text.
std::string after_last_dot(const std::string& text) {
    const auto dot = text.rfind('.');
    return dot == std::string::npos ? text : text.substr(dot + 1);
}

} // namespace

// The pattern is tied to the end of the text and takes ":" or "-" between the time parts, with an
// optional fraction: "AB.7_2020-01-02T10-11-12" becomes "AB.7". An identifier without such an
// ending is only stripped of blanks.
std::string without_version_suffix(std::string_view identifier) {
    static const re::Regex version(
        R"(_\d{4}-\d{2}-\d{2}T\d{2}(?:-|:)\d{2}(?:-|:)\d{2}(?:\.\d+)?$)");
    return version.sub(text::py_strip(identifier), "", 1);
}

// Rounding to three decimals lets two spellings of one number meet: 12.5 and 12.5001 both give
// "12.500". When either value is not a number the whole key is "0|0", which differs from the
// "0.000|0.000" of a point at the origin.
std::string GMLParserEngine::_coord_key(const Value& x, const Value& y) {
    const auto a = number_of(x);
    const auto b = number_of(y);
    if (!a || !b) {
        return "0|0";
    }
    return fixed(*a, 3) + "|" + fixed(*b, 3);
}

std::optional<GMLParserEngine::BorderPoint>
GMLParserEngine::_border_point(const xml::Element& point) const {
    // A point whose version or object has ended gives no record, so it reaches neither the list
    // nor the coordinate index.
    if (_get_text(point, {"koniecWersjaObiekt", "koniecObiekt"})) {
        return std::nullopt;
    }
    const std::string gml32_id = "{" + std::string(kGmlNamespace) + "}id";
    std::string full_id = or_empty(_get_text(point, {"idPunktu", "identyfikator"}));
    if (full_id.empty()) {
        // The object's identity, not its version's: a re-surveyed point
        // keeps its name under a new version.
        full_id = without_version_suffix(point.get(gml32_id).value_or(""));
    }
    // The short number is for display and for the default below; the full identifier is what tells
    // listed points apart.
    const std::string id = after_last_dot(full_id);

    // Every key starts as "-", so the fields read from this map further down hold a text even when
    // the file leaves the attribute out.
    Value attributes = Value::map({{"isd", "-"},
                                   {"zrd", "-"},
                                   {"bpp", "-"},
                                   {"spd", "-"},
                                   {"stb", "-"},
                                   {"operat", "-"},
                                   {"nr_w_operacie", "-"}});
    // Direct children are looked at, not deeper descendants. If two children map to the same key
    // the later non-empty one wins, while an empty one leaves the earlier value or the "-" in
    // place.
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
    // This has to follow the loop above: only then is it known that the file gave no number of its
    // own, and the point's short number stands in.
    if (attributes["nr_w_operacie"].as_str() == "-") {
        attributes.set("nr_w_operacie", id);
    }

    // The position is the first pos, posList or coordinates element;
    // other names that merely contain "pos" (sposobPozyskania) do not count.
    std::optional<std::string> position;
    // Returning false ends the walk, so an empty first position is not made up for by a later
    // element; the check below then drops the point.
    point.walk([&](const xml::Element& element) {
        if (name_is(element, "pos") || name_is(element, "poslist") ||
            name_is(element, "coordinates")) {
            position = text::py_strip(element.full_text());
            return false;
        }
        return true;
    });
    if (!position || position->empty()) {
        return std::nullopt;
    }
    // The first two values count and the rest are ignored: "5.0 7.0 100.0" gives x "5.0" and y
    // "7.0". They are stored as written, and just the key is rounded.
    const auto parts = text::py_split(*position);
    if (parts.size() < 2) {
        return std::nullopt;
    }
    BorderPoint found;
    // The order of these fifteen fields is a contract: the structured binding in
    // _parse_border_points names them by position, and append_to and read_from carry them in the
    // same order. A change here must be made there too.
    found.fields = {_coord_key(Value(parts[0]), Value(parts[1])),
                    id,
                    full_id,
                    gml_id_of(point),
                    attributes["isd"].as_str(),
                    attributes["zrd"].as_str(),
                    attributes["bpp"].as_str(),
                    attributes["spd"].as_str(),
                    attributes["stb"].as_str(),
                    attributes["operat"].as_str(),
                    attributes["nr_w_operacie"].as_str(),
                    parts[0],
                    parts[1],
                    or_empty(_get_text(point, {"startObiekt"})),
                    or_empty(_get_text(point, {"startWersjaObiekt"}))};
    return found;
}

// A zero character closes each field, the last one included, so empty fields survive the round
// trip. XML text cannot contain that character, so it cannot split a field.
void GMLParserEngine::BorderPoint::append_to(std::string& texts) const {
    for (const std::string& field : fields) {
        texts += field;
        texts += '\0';
    }
}

// Expects texts written by append_to, with every terminator in place. On return `at` stands just
// past the point's last terminator, which is where the next point begins or the text ends.
GMLParserEngine::BorderPoint GMLParserEngine::BorderPoint::read_from(std::string_view texts,
                                                                     std::size_t& at) {
    BorderPoint point;
    for (std::string& field : point.fields) {
        const std::size_t end = texts.find('\0', at);
        field = std::string(texts.substr(at, end - at));
        at = end + 1;
    }
    return point;
}

void GMLParserEngine::_parse_border_points() {
    console::progress("--- PARSOWANIE PUNKTÓW GRANICZNYCH ---");
    // A point is listed once per identifier and gml:id: two objects that
    // share a point number are two points, both listed.
    std::set<std::pair<std::string, std::string>> listed;
    // Points already in the list are entered first, so they are not listed a second time.
    for (const auto& point : punkty_data.elements()) {
        listed.emplace(point["full_id"].as_str(), point["gml_id"].as_str());
    }
    const auto take = [&](const BorderPoint& point) {
        const auto& [key, id, full_id, gml_id, isd, zrd, bpp, spd, stb, operat, nr_w_operacie, x, y,
                     created, modified] = point.fields;
        Value record = Value::map();
        record.set("id", id);
        record.set("full_id", full_id);
        record.set("gml_id", gml_id);
        record.set("isd", isd);
        record.set("zrd", zrd);
        record.set("bpp", bpp);
        record.set("w_gml", true);
        record.set("spd", spd);
        record.set("stb", stb);
        record.set("operat", operat);
        record.set("nr_w_operacie", nr_w_operacie);
        record.set("x", x);
        record.set("y", y);
        record.set("data_utworzenia", created);
        record.set("data_modyfikacji", modified);
        // The index keeps the last point met at a coordinate key, while the list below keeps the
        // first of each identifier pair. The record is copied here before the list takes it by
        // move; a point without an identifier is indexed but not listed.
        border_points_map[key] = record;
        if (!full_id.empty() && listed.emplace(full_id, gml_id).second) {
            punkty_data.push_back(std::move(record));
        }
    };
    if (m_streamed_points) {
        // Read as the file streamed, in the order of the file, as the walk
        // below would meet them.
        const std::string texts = std::move(*m_streamed_points);
        // Moving the text out does not empty the optional itself, so the reset is what marks the
        // streamed points as used.
        m_streamed_points.reset();
        // The loop has no step of its own because read_from advances `at`.
        for (std::size_t at = 0; at < texts.size();) {
            take(BorderPoint::read_from(texts, at));
        }
        return;
    }
    std::vector<xml::Element> points;
    root->walk([&](const xml::Element& element) {
        if (name_has(element, "punktgraniczny")) {
            points.push_back(element);
        }
        return true;
    });
    for (const auto& element : points) {
        if (std::optional<BorderPoint> point = _border_point(element)) {
            take(*point);
        }
    }
}

} // namespace kal::register_reader
