// Attribute errors of changed and new points, and the box that shows them.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "dossier_core/point_change_lists/point_attributes.hpp"
#include "dossier_core/point_matching/point_matching.hpp"
#include "host/review_windows/review_windows.hpp"

namespace kal::dossier_core {

namespace {

namespace windows = kal::host::review_windows;

// Thrown as the ValueError text when findings exist but no box can show them; the box itself
// carries the accented wording.
constexpr const char* BRAK_APLIKACJI =
    "Bledy danych w GML wynikowym: punkty zmienione/nowe bez atrybutow";
// Limits only the short text of the box; the detailed text takes the full list.
constexpr std::size_t LINIE_W_OKNIE = 12;

/// The value under `key`, else under `fallback`, else `otherwise`; a key
/// holding an absent value counts as missing.
Value with_fallback(const Value& record, const char* key, const char* fallback, Value otherwise) {
    // A null `fallback` means there is no second key. Only an absent value moves on to the next
    // name: an empty list under `key` is returned as it is, and `fallback` is not looked at.
    for (const char* name : {key, fallback}) {
        if (name == nullptr) {
            continue;
        }
        if (const Value* value = record.find(name); value != nullptr && !value->is_none()) {
            return *value;
        }
    }
    return otherwise;
}

std::string attribute(const Value& record, const char* key) {
    return detail::wartosc_atrybutu_punktu(record.get_or(key));
}

/// The point's position in its list, from an event's index value.
std::size_t position_of(const Value& index) {
    // The sign is tested before the cast, because -1 turned into std::size_t would become a huge
    // position. An index past the end is left to the list access in the caller.
    const std::int64_t position = index.as_int();
    if (position < 0) {
        throw IndexError("list index out of range");
    }
    return static_cast<std::size_t>(position);
}

/// The parcel numbers stored for a new point: looked up by the index as text.
std::set<std::string> parcels_of_point(const Value& numery, std::size_t idx_now) {
    std::set<std::string> out;
    if (!numery.is_map()) {
        return out;
    }
    // The keys are decimal text, so index 3 is looked up as "3". A missing or null entry gives the
    // empty set, which the caller treats as a point without parcel numbers.
    const Value* stored = numery.find(std::to_string(idx_now));
    if (stored == nullptr || stored->is_none()) {
        return out;
    }
    for (const Value& numer : stored->elements()) {
        out.insert(py::py_str(numer));
    }
    return out;
}

/// One coordinate of a point as the place test reads it: its attribute text
/// and, when it reads as a number, that number.
struct Coordinate {
    // Both readings are made once, at construction, so that comparing one base point with many
    // stored places parses nothing again.
    std::string text;
    std::optional<double> number;

    explicit Coordinate(const Value& value)
        : text(detail::wartosc_atrybutu_punktu(value)), number(py::float_or_none(value)) {}

    /// Equal texts, or numbers nearer than the same-coordinate bound.
    bool meets(const Coordinate& other) const {
        // The text test comes first so that values which do not read as numbers can still match.
        // The numeric test then lets differently written numbers meet, such as "1.50" and "1.5";
        // the bound itself is excluded.
        if (text == other.text) {
            return true;
        }
        return number && other.number && std::fabs(*number - *other.number) < SAME_COORD_EPSILON;
    }
};

/// The stored points of one parcel, read once per call.
struct ParcelPlaces {
    std::string numer;
    /// The places of the stored records, in their order.
    std::vector<std::pair<Coordinate, Coordinate>> places;
};

std::vector<ParcelPlaces> parcel_places(const Value& dzialki_punkty) {
    std::vector<ParcelPlaces> out;
    if (dzialki_punkty.is_none()) {
        return out;
    }
    for (const auto& [numer, points] : dzialki_punkty.as_map()) {
        // A parcel whose value is not a sequence is still entered, with no places: it can be
        // matched by its number or through the mapping, only not by place. Stored records that are
        // not maps are passed over.
        ParcelPlaces parcel{numer, {}};
        if (points.is_sequence()) {
            for (const Value& stored : points.elements()) {
                if (stored.is_map()) {
                    parcel.places.emplace_back(Coordinate(stored.get_or("x")),
                                               Coordinate(stored.get_or("y")));
                }
            }
        }
        out.push_back(std::move(parcel));
    }
    return out;
}

/// The parcels of `dzialki_punkty` the point belongs to.
std::set<std::string> belonging_parcels(const std::vector<ParcelPlaces>& dzialki_punkty,
                                        const Value& mapowanie_dzialek,
                                        const std::set<std::string>& point_parcels,
                                        const Value* base) {
    // Stays empty for a point without a base point, which switches the place test off for it.
    std::optional<std::pair<Coordinate, Coordinate>> base_place;
    if (base != nullptr) {
        base_place.emplace(Coordinate(base->get_or("x")), Coordinate(base->get_or("y")));
    }
    std::set<std::string> out;
    for (const ParcelPlaces& parcel : dzialki_punkty) {
        // Three tests run from cheapest to dearest, and the first hit decides: the parcel's own
        // number, the new numbers mapped to it, then the place of the base point. The result holds
        // keys of `dzialki_punkty` only. With "12/1" mapped to "12/3" and "12/4", a point stored
        // under "12/4" is listed under "12/1".
        bool belongs = point_parcels.count(parcel.numer) != 0;
        if (!belongs && mapowanie_dzialek.is_map()) {
            if (const Value* mapped = mapowanie_dzialek.find(parcel.numer); mapped != nullptr) {
                for (const Value& nowy : mapped->elements()) {
                    if (point_parcels.count(py::py_str(nowy)) != 0) {
                        belongs = true;
                        break;
                    }
                }
            }
        }
        if (!belongs && base_place) {
            for (const auto& [x, y] : parcel.places) {
                // Both coordinates must meet within the same stored record; x from one record and
                // y from another do not count.
                if (x.meets(base_place->first) && y.meets(base_place->second)) {
                    belongs = true;
                    break;
                }
            }
        }
        if (belongs) {
            out.insert(parcel.numer);
        }
    }
    return out;
}

std::string point_name(const Value& pkt_now, const Value* pkt_baz) {
    // With a base point the identifiers are read from it alone, while `nr_w_operacie` is taken
    // from the new point in either case. The coordinates serve as the name when all three texts
    // are empty.
    const Value& named = pkt_baz != nullptr ? *pkt_baz : pkt_now;
    for (const std::string& name : {attribute(named, "id_punktu"), attribute(named, "id"),
                                    attribute(pkt_now, "nr_w_operacie")}) {
        if (!name.empty()) {
            return name;
        }
    }
    return "XY " + py::py_str(pkt_now.get_or("x")) + ", " + py::py_str(pkt_now.get_or("y"));
}

std::string finding_line(const Value& finding) {
    std::string opis;
    // A geometry error replaces the list of missing attributes in the line, even when `braki` is
    // not empty. Otherwise the names are joined in upper case, so "a" and "b" give "A, B".
    if (py::truthy(finding["blad_geometrii"])) {
        opis = "zmienione/nowe XY bez obiektu EGB_PunktGraniczny";
    } else {
        for (const Value& brak : finding["braki"].elements()) {
            if (!opis.empty()) {
                opis += ", ";
            }
            opis += text::upper(py::py_str(brak));
        }
    }
    return "Działka " + py::py_str(finding["dzialka"]) + ", punkt " + py::py_str(finding["punkt"]) +
           ": " + opis;
}

// `count` may exceed the number of lines; the loop stops at whichever ends first, and no newline
// follows the last line.
std::string joined(const std::vector<std::string>& lines, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count && i < lines.size(); ++i) {
        if (i != 0) {
            out += "\n";
        }
        out += lines[i];
    }
    return out;
}

} // namespace

Value bledy_atrybutow_punktow_wzde(const Value& mapowanie, const Value& dzialki_punkty,
                                   const Value& mapowanie_dzialek) {
    Value bledy = Value::list();
    // A mapping without the key counts as "gml" and is examined.
    const Value* zrodlo = mapowanie.find("zrodlo_danych");
    if (text::lower(zrodlo == nullptr ? std::string("gml") : py::text_or_empty(*zrodlo)) != "gml") {
        return bledy;
    }
    // `idx_now` of an event is a position in this list, and the same number as text is the key
    // into `numery`. The two must therefore describe the same list of new points.
    const Value punkty_now =
        with_fallback(mapowanie, "wzde_new_points", "all_new_points", Value::list());
    const Value punkty_baz = with_fallback(mapowanie, "unique_base_points", nullptr, Value::list());
    const Value wydarzenia =
        with_fallback(mapowanie, "wydarzenia_wzde_punktow", "wydarzenia", Value::list());
    const Value numery =
        with_fallback(mapowanie, "wzde_point_parcel_nrs", "new_point_parcel_nrs", Value::map());
    // Pairs of parcel and new-point position already reported. They are kept across events, so if
    // two events name the same new point, the first one supplies the finding for a parcel.
    std::set<std::pair<std::string, std::size_t>> listed;
    const std::vector<ParcelPlaces> places = parcel_places(dzialki_punkty);
    for (const Value& event : wydarzenia.elements()) {
        // The event's own type serves only to skip here; whether a remaining point is changed or
        // new is decided by the comparison below.
        const Value typ = event.get_or("typ");
        const Value* idx_now = event.find("idx_now");
        if (typ == Value(ZDARZENIE_DELETED) || typ == Value(ZDARZENIE_NEW_PODZIALOWY) ||
            idx_now == nullptr) {
            continue;
        }
        const std::size_t now_position = position_of(*idx_now);
        const Value& pkt_now = punkty_now.at(now_position);
        // Null stands for a point without a base point, both in the comparison and in the naming.
        // Otherwise it points into `punkty_baz`, which outlives the loop.
        const Value* pkt_baz = nullptr;
        if (const Value* idx_baz = event.find("idx_baz"); idx_baz != nullptr) {
            pkt_baz = &punkty_baz.at(position_of(*idx_baz));
        }
        const PointComparison comparison = detail::porownaj_punkt_wzde(pkt_baz, pkt_now);
        // Absence from the GML matters only for a changed or new point. Missing attributes, by
        // contrast, lead to a finding whatever type the comparison gives.
        const bool changed =
            comparison.typ == ZDARZENIE_MODIFIED || comparison.typ == ZDARZENIE_NEW;
        const bool blad_geometrii = changed && !detail::punkt_obecny_w_gml(pkt_now);
        if (comparison.brakujace_atrybuty.empty() && !blad_geometrii) {
            continue;
        }
        std::set<std::string> parcels = parcels_of_point(numery, now_position);
        // A given `dzialki_punkty` acts as a filter: a point that belongs to none of its parcels
        // is dropped, and an empty map therefore yields no findings. The "-" below can arise only
        // when the argument is null.
        if (!dzialki_punkty.is_none()) {
            parcels = belonging_parcels(places, mapowanie_dzialek, parcels, pkt_baz);
            if (parcels.empty()) {
                continue;
            }
        }
        if (parcels.empty()) {
            parcels.insert("-");
        }
        const std::string punkt = point_name(pkt_now, pkt_baz);
        ValueList braki;
        for (const std::string& name : comparison.brakujace_atrybuty) {
            braki.emplace_back(name);
        }
        // One finding per parcel: a point shared by "12/1" and "12/2" gives two, alike except for
        // `dzialka`. The set supplies them in text order.
        for (const std::string& dzialka : parcels) {
            if (!listed.insert({dzialka, now_position}).second) {
                continue;
            }
            bledy.push_back(Value::map({{"dzialka", Value(dzialka)},
                                        {"punkt", Value(punkt)},
                                        {"braki", Value::list(braki)},
                                        {"blad_geometrii", Value(blad_geometrii)}}));
        }
    }
    return bledy;
}

bool pokaz_bledy_atrybutow_punktow_wzde(const Value& bledy,
                                        const PokazBledyAtrybutowPunktowWzdeOptions& options) {
    // Tested before the message boxes are looked up, so a run without an application passes when
    // there is nothing to show.
    if (bledy.is_none() || bledy.empty()) {
        return true;
    }
    const auto boxes = kal::plugin::Registry::instance().find<windows::ReviewWindows>(
        windows::MESSAGE_BOXES_MODULE);
    if (!boxes || !boxes->has_application()) {
        throw ValueError(BRAK_APLIKACJI);
    }
    std::vector<std::string> lines;
    for (const Value& finding : bledy.elements()) {
        lines.push_back(finding_line(finding));
    }
    windows::WarningBox box;
    box.parent = options.parent;
    box.window_title = "Błędy danych w GML wynikowym";
    box.text = "Błędy danych w GML wynikowym: punkty zmienione/nowe bez atrybutów";
    // With 13 findings the box shows the first 12 and the hint, and the details hold all 13; with
    // exactly 12 no hint is added.
    box.informative_text = joined(lines, LINIE_W_OKNIE);
    if (lines.size() > LINIE_W_OKNIE) {
        box.informative_text += "\nPełna lista w szczegółach.";
    }
    box.detailed_text = joined(lines, lines.size());
    // Outside generation there is nothing to decide, so the answer of the box is ignored and the
    // result is false.
    if (!options.generowanie) {
        box.buttons = {windows::BoxButton{"OK", windows::ButtonRole::AcceptRole}};
        box.default_button = 0;
        boxes->warning(box);
        return false;
    }
    // These are positions in `box.buttons`, used for the default button, the escape button and the
    // returned click alike. Reordering the buttons means changing both constants.
    constexpr std::size_t PRZERWIJ = 0;
    constexpr std::size_t GENERUJ = 1;
    box.buttons = {windows::BoxButton{"Przerwij", windows::ButtonRole::RejectRole},
                   windows::BoxButton{"Generuj mimo to", windows::ButtonRole::AcceptRole}};
    box.default_button = PRZERWIJ;
    box.escape_button = PRZERWIJ;
    const std::optional<std::size_t> clicked = boxes->warning(box);
    // Generation goes on only after an explicit click on the second button; a box that returns no
    // button counts as a stop.
    return clicked && *clicked == GENERUJ;
}

} // namespace kal::dossier_core
