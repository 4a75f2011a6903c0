// Address lines of subjects, street names, and the address point of a building.

#include <cmath>

#include "common/text/text.hpp"
#include "common/text/utf8.hpp"
#include "common/value/numbers.hpp"
#include "register_reader/detail/internal.hpp"
#include "register_reader/register_reader.hpp"

namespace kal::register_reader {

using namespace detail;

namespace {

// Folds only the ASCII capitals of `text`, so `word` must already be in lower case; other bytes
// must be equal. It checks the beginning alone: "Ulanowska" starts with "ul", so callers have to
// look at what follows.
bool starts_with_ci(std::string_view text, std::string_view word) {
    if (text.size() < word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != word[i]) {
            return false;
        }
    }
    return true;
}

// An empty rest counts as a separator, so a street that is just "ul" matches. A whole code point
// is decoded because whitespace need not be a single byte.
bool street_separator(std::string_view rest) {
    if (rest.empty()) {
        return true;
    }
    std::size_t pos = 0;
    const char32_t cp = utf8::next(rest, pos);
    return utf8::py_isspace(cp) || cp == ',' || cp == '.' || cp == ';' || cp == ':' || cp == '-';
}

/// Skips whitespace from `pos`.
std::size_t skip_space(std::string_view text, std::size_t pos) {
    while (pos < text.size()) {
        // `next` is a trial position, taken over only when the character was whitespace. The
        // result is therefore the start of the first other character, or the text's size.
        std::size_t next = pos;
        if (!utf8::py_isspace(utf8::next(text, next))) {
            break;
        }
        pos = next;
    }
    return pos;
}

/// "<word> ,; rest" → "<word> rest" for the first of `words` that stands at
/// the start followed by punctuation.
std::string fold_punctuation(const std::string& text,
                             std::initializer_list<std::string_view> words) {
    for (const auto word : words) {
        if (!starts_with_ci(text, word)) {
            continue;
        }
        std::size_t pos = skip_space(text, word.size());
        const std::size_t marks = pos;
        while (pos < text.size() && (text[pos] == ',' || text[pos] == ';' || text[pos] == ':')) {
            ++pos;
        }
        // No punctuation after this word: the text may still match a later one in the list.
        if (pos == marks) {
            continue;
        }
        pos = skip_space(text, pos);
        // The word is copied from the text, not from the list, so its capitals stay: "Ulica,
        // Polna" becomes "Ulica Polna".
        return text.substr(0, word.size()) + " " + text.substr(pos);
    }
    return text;
}

} // namespace

bool detail::street_type_prefix_matches(std::string_view street) {
    static const std::string_view words[] = {"ul.",   "ul",      "ulica", "al.",   "al",
                                             "aleja", "pl.",     "pl",    "plac",  "os.",
                                             "os",    "osiedle", "rondo", "skwer", "rynek"};
    for (const auto word : words) {
        // The separator test keeps "Alabastrowa" from passing as "al". "ul.Polna" fails for "ul.",
        // as "P" follows, but passes for "ul", where the rest starts with a point.
        if (starts_with_ci(street, word) && street_separator(street.substr(word.size()))) {
            return true;
        }
    }
    return false;
}

std::string GMLParserEngine::_normalize_street_name(std::string_view value) {
    // Whitespace is collapsed first. The last strip is needed because folding "ul.," leaves a
    // blank at the end.
    std::string text = text::collapse_ws(value);
    text = fold_punctuation(text, {"ul.", "al.", "pl.", "os."});
    text = fold_punctuation(text, {"ulica", "aleja", "plac", "osiedle", "rondo", "skwer", "rynek"});
    return text::py_strip(text);
}

std::string GMLParserEngine::_format_street_part(std::string_view ulica, std::string_view nr) {
    const std::string street = _normalize_street_name(ulica);
    const std::string number = text::collapse_ws(nr);
    if (street.empty()) {
        return number;
    }
    // "Polna" with 5 gives "ul. Polna 5", while "Rynek" already names its type and gives "Rynek
    // 5".
    const std::string prefix = street_type_prefix_matches(street) ? "" : "ul. ";
    std::string out = text::py_strip(prefix + street);
    if (!number.empty()) {
        out = out.empty() ? number : out + " " + number;
    }
    return out;
}

std::string GMLParserEngine::_parse_address_node(const xml::Element& node) const {
    const std::string locality = or_empty(_get_text(node, {"miejscowosc", "nazwaMiejscowosci"}));
    const std::string street = or_empty(_get_text(node, {"ulica", "nazwaUlicy"}));
    const std::string house = or_empty(_get_text(node, {"numerPorzadkowy", "numerDomu", "nrDomu"}));
    const std::string flat = or_empty(_get_text(node, {"numerLokalu", "nrLokalu"}));
    const std::string postal = or_empty(_get_text(node, {"kodPocztowy", "kod"}));
    std::string street_part;
    if (!street.empty()) {
        street_part = _format_street_part(street, house);
    } else {
        // Without a street the house number belongs to the locality, giving for example "Zalesie
        // 12", and the locality appears again in the town part.
        street_part = locality;
        if (!house.empty()) {
            street_part = street_part.empty() ? house : street_part + " " + house;
        }
        street_part = text::py_strip(street_part);
    }
    if (!flat.empty()) {
        street_part += "/" + flat;
    }
    std::string town;
    if (!postal.empty() && !locality.empty()) {
        town = postal + " " + locality;
    } else {
        town = !postal.empty() ? postal : locality;
    }
    // The comma is written only between two non-empty parts; when both are empty the result is an
    // empty text.
    if (!street_part.empty() && !town.empty()) {
        return street_part + ", " + town;
    }
    return !street_part.empty() ? street_part : town;
}

// Gives the middle of the longest edge and that edge's angle, all as texts. Fewer than three
// points, or a single vertex without two usable numbers, gives three nulls, since leaving one
// vertex out would create an edge the outline does not have.
std::tuple<Value, Value, Value> GMLParserEngine::calculate_address_point(const Value& geometry) {
    const std::tuple<Value, Value, Value> none{Value(), Value(), Value()};
    if (!geometry.is_sequence() || geometry.size() < 3) {
        return none;
    }
    std::vector<std::pair<double, double>> points;
    for (const auto& entry : geometry.elements()) {
        if (!entry.is_map()) {
            return none;
        }
        const Value* x = entry.find("x");
        const Value* y = entry.find("y");
        if (x == nullptr || y == nullptr) {
            return none;
        }
        const auto a = number_of(*x);
        const auto b = number_of(*y);
        if (!a || !b) {
            return none;
        }
        points.emplace_back(*a, *b);
    }
    double best = 0.0;
    std::optional<std::size_t> best_index;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto& start = points[i];
        // The remainder joins the last point to the first. If the ring already repeats its first
        // point, this edge has length 0 and is never chosen.
        const auto& end = points[(i + 1) % points.size()];
        const double length = std::sqrt(std::pow(end.first - start.first, 2) +
                                        std::pow(end.second - start.second, 2));
        // Strictly greater, so the first of equal edges wins. For (0,0), (4,0), (4,1), (0,1) that
        // is the edge from (0,0) to (4,0).
        if (length > best) {
            best = length;
            best_index = i;
        }
    }
    auto text2 = [](double value) { return Value(py::py_repr_float(py::py_round(value, 2))); };
    // No edge is longer than 0, as when all points coincide: their mean is used, with the angle
    // "0".
    if (!best_index) {
        double sx = 0.0;
        double sy = 0.0;
        for (const auto& [x, y] : points) {
            sx += x;
            sy += y;
        }
        const auto n = static_cast<double>(points.size());
        return {text2(sx / n), text2(sy / n), Value("0")};
    }
    const auto& [x1, y1] = points[*best_index];
    const auto& [x2, y2] = points[(*best_index + 1) % points.size()];
    // Degrees from the x axis towards y, between -180 and 180, following the order of the points.
    // The edge above gives "2.0", "0.0" and "0.0"; run the other way its angle would be "180.0".
    const double angle = std::atan2(y2 - y1, x2 - x1) * (180.0 / M_PI);
    return {text2((x1 + x2) / 2.0), text2((y1 + y2) / 2.0),
            Value(py::py_repr_float(py::py_round(angle, 1)))};
}

} // namespace kal::register_reader
