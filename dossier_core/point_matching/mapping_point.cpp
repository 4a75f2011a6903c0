/*
 * Builds flat point records from stored, GML and field-list points, completes field points with
 * attributes of their paired base points, and judges the pairs anew. The builders share small
 * lookup helpers that go by the presence of a key, so a value that is present but empty is not
 * replaced by a default. field_points_with_base_attributes changes the new point list in place,
 * finding the pairs through the event indexes. compare_pairs_again reads such a list and rewrites
 * the events, so it sees the completed attributes only when it runs afterwards.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/point_change_lists/point_attributes.hpp"
#include "dossier_core/point_matching/mapping_input.hpp"

namespace kal::dossier_core {

namespace {

// Hands back its own argument, so the reference is good only as long as the caller's value lives.
const Value& point_record(const Value& pkt) {
    if (!pkt.is_map()) {
        throw TypeError("Punkt nie jest rekordem (" + py::rodzaj_wartosci(pkt) + ")");
    }
    return pkt;
}

// Keeps the stored value in its own kind, where text_or turns it into text. The fallback serves a
// missing key only.
Value stored_or(const Value& pkt, std::string_view key, Value fallback) {
    if (const Value* value = pkt.find(key)) {
        return *value;
    }
    return fallback;
}

// The fallback is returned untouched, not turned into text. Passing an empty Value() therefore
// lets a caller tell a missing key from a present one.
Value text_or(const Value& pkt, std::string_view key, Value fallback) {
    if (const Value* value = pkt.find(key)) {
        return Value(coordinate_text(*value));
    }
    return fallback;
}

// The first of `keys` present in the record gives the value.
Value first_present(const Value& pkt, std::string_view first, std::string_view second) {
    if (const Value* value = pkt.find(first)) {
        return *value;
    }
    if (const Value* value = pkt.find(second)) {
        return *value;
    }
    return Value("");
}

// One point without the key settles the answer. Only presence counts: a point whose zrd is null or
// "-" is complete.
bool points_lack_zrd(const Value& parcels) {
    if (!parcels.is_list()) {
        return false;
    }
    for (const Value& parcel : parcels.elements()) {
        if (!parcel.is_map()) {
            continue;
        }
        const Value points = parcel.get_or("_points");
        if (!points.is_sequence()) {
            continue;
        }
        for (const Value& point : points.elements()) {
            if (point.is_map() && !point.contains("zrd")) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

// The text branch comes first so that stored digits survive: "512.10" keeps its last zero, which a
// trip through a number would lose.
std::string coordinate_text(const Value& value) {
    if (value.is_str()) {
        return value.as_str();
    }
    return py::py_str(value);
}

bool czy_cache_punktow_wymaga_odswiezenia(const RecordRef& projekt) {
    for (const char* column :
         {"gml_stan_nowy_data", "gml_przed_podzialem_data", "gml_cache_json"}) {
        const Value text = projekt.get_or(column);
        if (text.is_none() || (text.is_str() && text.as_str().empty())) {
            continue; // "[]": no points
        }
        if (!text.is_str()) {
            continue;
        }
        Value parcels;
        try {
            parcels = json::parse(text.as_str());
        } catch (const JsonDecodeError&) {
            // A column that is not JSON gives no reason to refresh the cache.
            continue;
        }
        // The first column with an incomplete point ends the search, so the columns after it are
        // not parsed.
        if (points_lack_zrd(parcels)) {
            return true;
        }
    }
    return false;
}

// Only nr feeds nr_w_operacie here. A stored record that has just the key nr_w_operacie gets an
// empty text, whereas punkt_do_mapowania would fall back to it.
Value base_mapping_point(const Value& stored) {
    const Value& pkt = point_record(stored);
    const Value id = stored_or(pkt, "id_punktu", Value(""));
    return Value::map({
        {"full_id", stored_or(pkt, "full_id", Value(""))},
        {"id", id},
        {"id_punktu", id},
        {"nr_w_operacie", stored_or(pkt, "nr", Value(""))},
        {"x", text_or(pkt, "x", Value(""))},
        {"y", text_or(pkt, "y", Value(""))},
        {"spd", stored_or(pkt, "spd", Value("-"))},
        {"isd", stored_or(pkt, "isd", Value("-"))},
        {"stb", stored_or(pkt, "stb", Value("-"))},
        {"operat", stored_or(pkt, "operat", Value("-"))},
    });
}

Value field_list_mapping_point(const Value& txt_point, const Value& numer_zgloszenia) {
    const Value& pkt = point_record(txt_point);
    const Value id = text_or(pkt, "id", Value(""));
    Value nr = text_or(pkt, "nr_w_operacie", Value());
    // None means that the key was missing; an empty text in the record is a value of its own and
    // stays.
    if (nr.is_none()) {
        nr = id;
    }
    Value operat = text_or(pkt, "operat", Value());
    // Without an operat, a numer_zgloszenia of 77 gives "77", and an empty one gives "-".
    if (operat.is_none()) {
        operat =
            py::truthy(numer_zgloszenia) ? Value(coordinate_text(numer_zgloszenia)) : Value("-");
    }
    return Value::map({
        {"full_id", id},
        {"id", id},
        {"id_punktu", id},
        {"nr_w_operacie", nr},
        {"x", text_or(pkt, "x", Value(""))},
        {"y", text_or(pkt, "y", Value(""))},
        {"spd", text_or(pkt, "spd", Value("1"))},
        {"isd", text_or(pkt, "isd", Value("1"))},
        {"stb", text_or(pkt, "stb", Value("2"))},
        {"operat", operat},
        {"w_gml", Value(true)},
    });
}

// zapis, the raw field record, decides what is open, because nowy may already hold builder
// defaults: an spd of "1" there does not show whether it was surveyed or filled in. The attributes
// spd, isd and stb come from the base point wherever the point lies, while operat depends on
// whether it moved.
void field_point_with_base_attributes(Value& nowy, const Value& zapis, const Value& bazowy,
                                      const Value& numer_zgloszenia) {
    if (!nowy.is_map() || !bazowy.is_map()) {
        return;
    }
    // What the field record leaves open: a key it lacks, an empty text, "-".
    const auto open = [&zapis](std::string_view key) {
        const Value* value = zapis.is_map() ? zapis.find(key) : nullptr;
        return value == nullptr || detail::wartosc_atrybutu_punktu(*value).empty();
    };
    for (const char* name : {"spd", "isd", "stb"}) {
        if (open(name)) {
            // When the base point lacks the name too, the value already in nowy stays.
            if (const Value* base = bazowy.find(name)) {
                nowy.set(name, *base);
            }
        }
    }
    // An operat given in the field record wins over both the base value and numer_zgloszenia.
    if (!open("operat")) {
        return;
    }
    // The tolerance holds for each axis by itself, not for the distance. A coordinate that does
    // not read as a number on either side counts as changed.
    const auto unchanged = [&](std::string_view axis) {
        const std::optional<double> a =
            py::float_or_none(Value(detail::wartosc_atrybutu_punktu(bazowy.get_or(axis))));
        const std::optional<double> b =
            py::float_or_none(Value(detail::wartosc_atrybutu_punktu(nowy.get_or(axis))));
        return a && b && std::fabs(*a - *b) <= POINT_COORDINATE_CHANGE_TOLERANCE;
    };
    const Value* base_operat = bazowy.find("operat");
    if (unchanged("x") && unchanged("y")) {
        if (base_operat != nullptr) {
            nowy.set("operat", *base_operat);
        }
    } else if (py::truthy(numer_zgloszenia)) {
        nowy.set("operat", Value(coordinate_text(numer_zgloszenia)));
    } else if (base_operat != nullptr) {
        nowy.set("operat", *base_operat);
    }
}

// nowe and zapisy run in parallel: position n of both describes the same field point. An event
// needs two usable indexes to have an effect, so deleted and new events pass through without one.
void field_points_with_base_attributes(const Value& wydarzenia, const Value& bazowe, Value& nowe,
                                       const Value& zapisy, const Value& numer_zgloszenia) {
    if (!wydarzenia.is_sequence() || !bazowe.is_sequence() || !nowe.is_sequence() ||
        !zapisy.is_sequence()) {
        return;
    }
    // The kind tests stand before as_int, so it is read only from a plain integer. With a size of
    // 3, positions 0 to 2 pass, while -1 and 3 give nothing.
    const auto position = [](const Value* index, std::size_t size) -> std::optional<std::size_t> {
        if (index == nullptr || !index->is_int() || index->is_bool() || index->is_big_int() ||
            index->as_int() < 0 || static_cast<std::uint64_t>(index->as_int()) >= size) {
            return std::nullopt;
        }
        return static_cast<std::size_t>(index->as_int());
    };
    for (const Value& event : wydarzenia.elements()) {
        if (!event.is_map()) {
            continue;
        }
        const std::optional<std::size_t> baz = position(event.find("idx_baz"), bazowe.size());
        // The same position is read from both lists, so the shorter one sets the limit: with 5 new
        // points and 4 records, index 4 is skipped.
        const std::optional<std::size_t> now =
            position(event.find("idx_now"), std::min(nowe.size(), zapisy.size()));
        if (baz && now) {
            field_point_with_base_attributes(nowe.mutable_elements()[*now], zapisy.at(*now),
                                             bazowe.at(*baz), numer_zgloszenia);
        }
    }
}

// Works on events that hold both indexes; deleted and new events have one and keep their type. The
// earlier verdict has no influence, as typ is replaced by the result for the points as they stand
// now.
void compare_pairs_again(Value& wydarzenia, const Value& bazowe, const Value& nowe) {
    const auto point_at = [](const Value& points, const Value& index) -> const Value& {
        return points[py::py_int(index)];
    };
    for (Value& event : wydarzenia.mutable_elements()) {
        const Value* idx_baz = event.find("idx_baz");
        const Value* idx_now = event.find("idx_now");
        if (idx_baz == nullptr || idx_now == nullptr) {
            continue;
        }
        const Value& pkt_baz = point_at(bazowe, *idx_baz);
        const PointComparison verdict =
            detail::porownaj_punkt_wzde(&pkt_baz, point_at(nowe, *idx_now));
        event.set("typ", Value(verdict.typ));
        // Erased before the test, so that a pair that no longer differs does not keep the names of
        // its former verdict.
        event.erase("zmienione_atrybuty");
        if (!verdict.zmienione_atrybuty.empty()) {
            Value names = Value::list();
            for (const std::string& name : verdict.zmienione_atrybuty) {
                names.push_back(Value(name));
            }
            event.set("zmienione_atrybuty", std::move(names));
        }
    }
}

namespace detail {

Value punkt_do_mapowania(const Value& pkt_value, const Value& /*numer_operatu*/) {
    const Value& pkt = point_record(pkt_value);
    // A record with an empty id_punktu and an id of "7" gets the empty text, because the first key
    // is present.
    const Value id = first_present(pkt, "id_punktu", "id");
    return Value::map({
        {"full_id", stored_or(pkt, "full_id", Value(""))},
        {"id", id},
        {"id_punktu", id},
        {"nr_w_operacie", first_present(pkt, "nr", "nr_w_operacie")},
        {"x", text_or(pkt, "x", Value(""))},
        {"y", text_or(pkt, "y", Value(""))},
        {"spd", stored_or(pkt, "spd", Value("-"))},
        {"isd", stored_or(pkt, "isd", Value("-"))},
        {"stb", stored_or(pkt, "stb", Value("-"))},
        {"operat", stored_or(pkt, "operat", Value("-"))},
        {"w_gml", Value(punkt_obecny_w_gml(pkt))},
        {"zrd", stored_or(pkt, "zrd", Value("-"))},
        {"bpp", stored_or(pkt, "bpp", Value("-"))},
    });
}

} // namespace detail

} // namespace kal::dossier_core
