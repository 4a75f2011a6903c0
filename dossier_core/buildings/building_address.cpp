// What the building change list prints of a stored building: its address,
// its storey count, the numbers of the surveyed points on its outline, the
// KŚT text of its kind.

#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/geom/grid_index.hpp"
#include "common/text/text.hpp"
#include "common/value/json.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "dossier_core/change_lists/building_change_list.hpp"

namespace kal::dossier_core {

namespace {

/// "ulica" and "numer" of an address map, as they are; "" when missing.
void take_address_keys(BuildingAddress& result, const Value& map) {
    // Only the street and number are taken; "obreb" and "teryt" of the result keep what they had.
    // The values are not converted, so a number stored as a number stays one.
    result.set("ulica", map.get_or("ulica", Value("")));
    result.set("numer", map.get_or("numer", Value("")));
}

/// The text rule: "ul. Street 12, Town" to street and number.
void take_address_text(BuildingAddress& result, const std::string& text) {
    const std::vector<std::string> parts = text::py_split(text, ",");
    std::string first = text::py_strip(parts.empty() ? std::string() : parts.front());
    // The form with the blank goes first; the second call then catches "ul.Street 12", written
    // without one.
    first = text::replace_all(first, "ul. ", "");
    first = text::replace_all(first, "ul.", "");
    first = text::py_strip(first);
    // The last blank is used so that a street name of several words stays whole: "Long Street 12"
    // gives "Long Street" and "12". Without a blank the whole text is the street and the number
    // stays as it was.
    const std::size_t blank = first.rfind(' ');
    if (blank == std::string::npos) {
        result.set("ulica", Value(first));
        return;
    }
    result.set("ulica", Value(text::py_strip(std::string_view(first).substr(0, blank))));
    result.set("numer", Value(text::py_strip(std::string_view(first).substr(blank + 1))));
}

std::string two_decimals(double value) { return py::fixed(value, 2); }

std::string metres(double value) {
    return std::isinf(value) ? std::string("inf m") : py::fixed(value, 3) + " m";
}

/// A coordinate as a number: a number, or a text of a decimal number with a
/// point.  kal::ValueError for anything else (null, a word, "12,5").
double coordinate(const Value& value) {
    if (value.is_str() || value.is_number() || value.is_bool()) {
        if (const std::optional<double> number = py::float_or_none(value)) {
            return *number;
        }
    }
    throw ValueError("could not convert to float: " + py::py_repr(value));
}

/// The coordinates of a vertex, or nothing for a value that is no vertex.
std::optional<std::pair<double, double>> vertex_of(const Value& vertex) {
    if (vertex.is_map()) {
        // A missing key counts as 0, but a key that is present with an unreadable value throws.
        return std::make_pair(coordinate(vertex.get_or("x", Value(0))),
                              coordinate(vertex.get_or("y", Value(0))));
    }
    if (vertex.is_sequence() && vertex.size() >= 2) {
        return std::make_pair(coordinate(vertex.elements()[0]), coordinate(vertex.elements()[1]));
    }
    return std::nullopt;
}

double distance(double px, double py_, double x, double y) {
    return std::sqrt((px - x) * (px - x) + (py_ - y) * (py_ - y));
}

/// The surveyed points that can be read, with their positions in the list,
/// and a grid over them for the searches within the tolerance.
class FieldPoints {
public:
    // Keeps pointers to the records inside `punkty_txt`, so that value must outlive this object
    // and stay unchanged.
    FieldPoints(const Value& punkty_txt, double tolerancja) {
        if (punkty_txt.is_sequence()) {
            const ValueList& all = punkty_txt.elements();
            for (std::size_t i = 0; i < all.size(); ++i) {
                const Value& point = all[i];
                if (!point.is_map()) {
                    continue;
                }
                try {
                    // The grid and the scan use positions in m_points, not in the source list.
                    // Skipped records leave no gap, and the relative order is kept, which is what
                    // settles ties.
                    m_points.push_back({coordinate(point.get_or("x", Value(0))),
                                        coordinate(point.get_or("y", Value(0))), &point});
                } catch (const Error&) {
                    // A point whose coordinates do not read is passed over.
                }
            }
        }
        // The grid is made from the tolerance, so a zero, negative, infinite or NaN value gets no
        // grid and each search scans the whole list.
        if (std::isfinite(tolerancja) && tolerancja > 0.0) {
            m_tolerance = tolerancja;
            m_grid.emplace(tolerancja);
            for (std::size_t i = 0; i < m_points.size(); ++i) {
                m_grid->insert(i, m_points[i].x, m_points[i].y);
            }
        }
    }

    /// The first point nearest to (x, y) in list order and its distance;
    /// the same as a scan of the whole list.  Infinity when none is usable.
    std::pair<const Value*, double> nearest(double x, double y) const {
        if (m_grid && std::isfinite(x) && std::isfinite(y)) {
            // Every point within the tolerance is a candidate; the nearest
            // of the whole list is among them whenever it matches at all.
            const std::pair<const Value*, double> found =
                scan(m_grid->near(x, y, 2.0 * m_tolerance), x, y);
            // A grid result beyond the tolerance is not returned: the full scan below then finds
            // the true nearest distance, which the caller prints for a skipped vertex. With a
            // tolerance of 0.1 and the nearest point at 0.7, the grid cannot answer and the scan
            // gives 0.7.
            if (found.first != nullptr && found.second <= m_tolerance) {
                return found;
            }
        }
        std::vector<std::size_t> every(m_points.size());
        for (std::size_t i = 0; i < every.size(); ++i) {
            every[i] = i;
        }
        return scan(every, x, y);
    }

private:
    struct Point {
        double x;
        double y;
        const Value* record;
    };

    /// The candidates in ascending order; the first strictly nearer wins.
    std::pair<const Value*, double> scan(const std::vector<std::size_t>& candidates, double x,
                                         double y) const {
        const Value* best_point = nullptr;
        double best = std::numeric_limits<double>::infinity();
        for (const std::size_t i : candidates) {
            const double d = distance(m_points[i].x, m_points[i].y, x, y);
            // Strictly less, so of two points at equal distance the earlier one wins. A NaN
            // distance never compares as less, so such a point is never chosen; if none is chosen,
            // the result is null and infinity.
            if (d < best) {
                best = d;
                best_point = m_points[i].record;
            }
        }
        return {best_point, best};
    }

    std::vector<Point> m_points;
    double m_tolerance = 0.0;
    std::optional<geom::GridIndex> m_grid;
};

std::string first_twenty(const std::vector<std::string>& numbers) {
    std::vector<std::string> head(
        numbers.begin(),
        numbers.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(20, numbers.size())));
    return text::join(head, ",");
}

} // namespace

BuildingStateValues empty_building_state() {
    return Value::map({{"id", Value("-")},
                       {"pow_zab", Value("-")},
                       {"kond_nadz", Value("-")},
                       {"kond_podz", Value("-")},
                       {"rodzaj", Value("-")},
                       {"adres", Value::map()}});
}

BuildingAddress parsuj_adres_budynku(const Value& adres_json_raw) {
    // All four keys exist from the start, so callers can read them whatever input follows. This
    // function fills just "ulica" and "numer".
    BuildingAddress result = Value::map(
        {{"obreb", Value("")}, {"teryt", Value("")}, {"ulica", Value("")}, {"numer", Value("")}});
    if (!py::truthy(adres_json_raw)) {
        return result;
    }
    try {
        if (adres_json_raw.is_map()) {
            take_address_keys(result, adres_json_raw);
            return result;
        }
        if (!adres_json_raw.is_str()) {
            return result;
        }
        // Quotes around the whole text go first, so a JSON string such as "Street 12" in quotes
        // fails to parse below and reaches the text rule without them.
        const std::string text = text::py_strip(text::py_strip(adres_json_raw.as_str()), "\"");
        std::optional<Value> parsed;
        try {
            parsed = json::parse(text);
        } catch (const JsonDecodeError&) {
            // Not JSON: the text rule reads it.
        }
        // Text may be valid JSON and still no map: "12" parses as a number and goes to the text
        // rule, which takes it as the street.
        if (parsed && parsed->is_map()) {
            take_address_keys(result, *parsed);
            return result;
        }
        take_address_text(result, text);
    } catch (const Error& e) {
        console::warning(std::string("Błąd parsowania adresu: ") + e.what());
    }
    return result;
}

Value kondygnacje_lub_kreska(const Value& value) {
    // Zero is kept as 0, since it is a real storey count; a plain truth test would turn it into a
    // dash.
    if (value.is_none() || (value.is_str() && value.as_str().empty())) {
        return Value("-");
    }
    return value;
}

// Each vertex is replaced by the number of the nearest surveyed point within the tolerance, then
// repeated neighbours are dropped and the ring is closed. No value is returned for an unreadable
// coordinate or when fewer than three numbers remain.
std::optional<std::vector<std::string>>
dopasuj_kontur_budynku_do_txt(const Value& geometria_budynku, const Value& punkty_txt,
                              double tolerancja, std::vector<SkippedVertex>* pominiete) {
    std::vector<std::string> numbers;
    const FieldPoints points(punkty_txt, tolerancja);
    if (geometria_budynku.is_sequence()) {
        for (const Value& vertex : geometria_budynku.elements()) {
            std::optional<std::pair<double, double>> xy;
            // An unreadable coordinate ends the whole match, while a vertex of unknown shape below
            // is only skipped.
            try {
                xy = vertex_of(vertex);
            } catch (const Error& e) {
                console::warning(std::string("[BŁĄD dopasowania punktu]: ") + e.what());
                return std::nullopt;
            }
            if (!xy) {
                console::warning(
                    "[OSTRZEŻENIE] Pominięto wierzchołek konturu w nieznanej postaci: " +
                    py::py_str(vertex));
                continue;
            }
            const auto [x, y] = *xy;
            const auto [nearest, best] = points.nearest(x, y);
            // The tolerance is inclusive, so at tolerance 0 an exact hit still counts. The pointer
            // is null when no point was usable.
            if (nearest != nullptr && best <= tolerancja) {
                const Value* id = nearest->find("id");
                std::string number = id != nullptr ? py::py_str(*id) : std::string("?");
                console::progress("[KONTUR] (" + two_decimals(x) + ", " + two_decimals(y) +
                                  ") -> punkt " + number + " (" + metres(best) + ")");
                numbers.push_back(std::move(number));
            } else {
                console::warning("[KONTUR] Pominięto wierzchołek (" + two_decimals(x) + ", " +
                                 two_decimals(y) + "): brak punktu w tolerancji, najbliższy " +
                                 metres(best));
                if (pominiete != nullptr) {
                    // The caller's list is appended to, not cleared. The distance may be infinity,
                    // when there was no usable point.
                    pominiete->emplace_back(x, y, best);
                }
            }
        }
    }
    if (numbers.size() < 3) {
        console::progress("[KONTUR] Dopasowano " + std::to_string(numbers.size()) +
                          " wierzchołków (< 3)");
        return std::nullopt;
    }
    std::vector<std::string> unique;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // Only neighbours are compared, so a closing point survives: 1, 1, 2, 3, 1 becomes 1, 2,
        // 3, 1.
        if (i == 0 || numbers[i] != numbers[i - 1]) {
            unique.push_back(numbers[i]);
        }
    }
    if (unique.size() < numbers.size()) {
        console::progress("[KONTUR] Usunięto powtórzenia: " + std::to_string(numbers.size()) +
                          " -> " + std::to_string(unique.size()) + " (" + first_twenty(numbers) +
                          " -> " + first_twenty(unique) + ")");
    }
    // Checked again, since three matches can shrink: 5, 5, 6 leaves 5, 6.
    if (unique.size() < 3) {
        console::progress("[KONTUR] Po usunięciu powtórzeń " + std::to_string(unique.size()) +
                          " punktów (< 3)");
        return std::nullopt;
    }
    // 1, 2, 3 becomes 1, 2, 3, 1; a ring that already ends where it began is left alone.
    if (unique.front() != unique.back()) {
        console::progress("[KONTUR] Zamknięcie konturu punktem " + unique.front());
        unique.push_back(unique.front());
    }
    return unique;
}

std::string format_kst(const Value& rodzaj_value) {
    static const std::map<std::string, std::string> kst_litery = {
        {"101", "p"}, {"102", "t"}, {"103", "h"}, {"104", "s"}, {"105", "b"},
        {"106", "z"}, {"107", "k"}, {"108", "g"}, {"109", "i"}, {"110", "m"}};
    // Names map to codes and not to letters, so each code used here must be a key of kst_litery:
    // the `at` below throws for one that is missing.
    static const std::map<std::string, std::string> rodzaj_map = {
        {"Przemyslowy", "101"},
        {"Transportu", "102"},
        {"Handlowo-uslugowy", "103"},
        {"Zbiorniki i magazyny", "104"},
        {"Zbiornik", "104"},
        {"Szklarnia/tunel foliowy", "104"},
        {"Biurowy", "105"},
        {"Szpitale i opieka", "106"},
        {"Oswiaty i kultury", "107"},
        {"Gospodarczy rolnictwa", "108"},
        {"Garaż", "108"},
        {"Inny niemieszkalny", "109"},
        {"Niemieszkalny", "109"},
        {"Inny", "109"},
        {"Wiata", "109"},
        {"Mieszkalny", "110"}};
    if (!py::truthy(rodzaj_value) || (rodzaj_value.is_str() && rodzaj_value.as_str() == "-")) {
        return "-";
    }
    const std::string s = py::py_str(rodzaj_value);
    if (const auto code = kst_litery.find(s); code != kst_litery.end()) {
        return s + " (" + code->second + ")";
    }
    // Counts characters, not bytes. "M" gives "m"; a letter not in the table falls through and is
    // returned as it came.
    if (text::code_point_len(s) == 1) {
        const std::string letter = text::lower(s);
        for (const auto& [code, kind_letter] : kst_litery) {
            if (kind_letter == letter) {
                return letter;
            }
        }
    }
    // The name must match exactly, case and accents included: "Garaż" gives "108 (g)", and an
    // unknown name is returned unchanged.
    if (const auto name = rodzaj_map.find(s); name != rodzaj_map.end()) {
        return name->second + " (" + kst_litery.at(name->second) + ")";
    }
    return s;
}

} // namespace kal::dossier_core
