/*
 * Turns boundary-point records into comparable attribute texts and decides whether a point is new,
 * changed or matching. The comparison first asks whether the new record is present in the GML,
 * because that answer picks the attributes compared and whether missing ones are reported. Its
 * texts go through one normaliser, so null, blank and a lone dash all count as no value. The
 * remaining functions compare stored coordinates directly and choose the record that stands for a
 * matched point.
 */
#include "dossier_core/point_change_lists/point_attributes.hpp"

#include <array>
#include <cmath>
#include <optional>
#include <string_view>

#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"

namespace kal::dossier_core {

namespace {

constexpr std::array<std::string_view, 7> kComparedInGml = {"nr_w_operacie", "x",   "y",     "spd",
                                                            "isd",           "stb", "operat"};
constexpr std::array<std::string_view, 2> kComparedNotInGml = {"x", "y"};
constexpr std::array<std::string_view, 4> kRequired = {"spd", "isd", "stb", "operat"};

const Value& record_of(const Value& pkt, const char* what) {
    if (!pkt.is_map()) {
        throw TypeError(std::string(what) + " nie jest rekordem punktu (" +
                        py::rodzaj_wartosci(pkt) + ")");
    }
    return pkt;
}

// The value of `name`, where `nr_w_operacie` falls back to `nr` only when
// the key itself is absent.
Value compared_value(const Value& pkt, std::string_view name) {
    // A key that is present but null is returned as it is: with `nr_w_operacie` null and `nr` "5"
    // the compared value is null, not "5".
    if (const Value* value = pkt.find(name)) {
        return *value;
    }
    if (name == "nr_w_operacie") {
        return pkt.get_or("nr");
    }
    return Value();
}

std::optional<double> text_number(const std::string& text) {
    return py::float_or_none(Value(text));
}

} // namespace

namespace detail {

std::string wartosc_atrybutu_punktu(const Value& value) {
    if (value.is_none()) {
        return {};
    }
    std::string text = text::py_strip(py::py_str(value));
    if (text == "-") {
        return {};
    }
    return text;
}

bool punkt_obecny_w_gml(const Value& pkt) {
    const Value& record = record_of(pkt, "pkt");
    // The flag alone decides when the key exists: a false or null `w_gml` means not in GML even if
    // `full_id` is filled.
    if (const Value* w_gml = record.find("w_gml")) {
        return py::truthy(*w_gml);
    }
    std::string ident = wartosc_atrybutu_punktu(record.get_or("full_id"));
    if (ident.empty()) {
        ident = wartosc_atrybutu_punktu(record.get_or("id_punktu"));
    }
    return !ident.empty();
}

PointComparison porownaj_punkt_wzde(const Value* pkt_baz, const Value& pkt_now) {
    const bool w_gml = punkt_obecny_w_gml(pkt_now);
    PointComparison result;
    // Provisional: "match" becomes "modified" below once an attribute is found to differ, while
    // "new" stays, since there is nothing to compare.
    result.typ = pkt_baz == nullptr ? "new" : "match";
    if (pkt_baz != nullptr) {
        const Value& baz = record_of(*pkt_baz, "pkt_baz");
        auto compare = [&](std::string_view name) {
            const Value old_value = compared_value(baz, name);
            const Value new_value = compared_value(pkt_now, name);
            // The same stored text gives the same attribute text and number:
            // no change, without normalising either side.
            if (old_value.is_str() && new_value.is_str() &&
                old_value.as_str() == new_value.as_str()) {
                return;
            }
            const std::string old_text = wartosc_atrybutu_punktu(old_value);
            const std::string new_text = wartosc_atrybutu_punktu(new_value);
            bool differs = old_text != new_text;
            if (name == "x" || name == "y") {
                const std::optional<double> a = text_number(old_text);
                const std::optional<double> b = text_number(new_text);
                if (a && b) {
                    // The number verdict replaces the text one: "10.5" and "10.50" differ as texts
                    // but by 0 as numbers, so they count as unchanged. When one side is no number,
                    // the text verdict stands.
                    differs = std::fabs(*a - *b) > POINT_COORDINATE_CHANGE_TOLERANCE;
                }
            }
            if (differs) {
                result.zmienione_atrybuty.emplace_back(name);
            }
        };
        if (w_gml) {
            for (const std::string_view name : kComparedInGml) {
                compare(name);
            }
        } else {
            for (const std::string_view name : kComparedNotInGml) {
                compare(name);
            }
        }
        if (!result.zmienione_atrybuty.empty()) {
            result.typ = "modified";
            if (!w_gml) {
                // Coordinates are reported as a pair here: if only `x` moved, the list still
                // becomes `x`, `y`.
                result.zmienione_atrybuty = {"x", "y"};
            }
        }
    }
    // This runs after the comparison because it needs the final type; a matching point may lack
    // attributes without being reported.
    if (w_gml && (result.typ == "modified" || result.typ == "new")) {
        for (const std::string_view name : kRequired) {
            if (wartosc_atrybutu_punktu(pkt_now.get_or(name)).empty()) {
                result.brakujace_atrybuty.emplace_back(name);
            }
        }
    }
    return result;
}

bool same_coord(const Value& old_value, const Value& new_value) {
    const std::optional<double> a = py::float_or_none(old_value);
    const std::optional<double> b = py::float_or_none(new_value);
    if (!a || !b) {
        return false;
    }
    return std::fabs(*a - *b) < SAME_COORD_EPSILON;
}

Value punkt_istniejacy_do_wykazu_egib(const Value& pkt_now, const Value* pkt_baz) {
    if (pkt_baz == nullptr || punkt_obecny_w_gml(pkt_now)) {
        return pkt_now;
    }
    Value copy = record_of(*pkt_baz, "pkt_baz");
    // Key presence is what counts: a null coordinate in the new record still overwrites the base
    // one, while an absent key keeps it.
    for (const char* name : {"x", "y"}) {
        if (const Value* value = pkt_now.find(name)) {
            copy.set(name, *value);
        }
    }
    return copy;
}

} // namespace detail

} // namespace kal::dossier_core
