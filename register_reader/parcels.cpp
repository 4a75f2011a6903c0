// Parcel records: identifiers, outline and boundary points, areas, register
// unit, precinct, owners, history and land-use rows.

#include <algorithm>
#include <cmath>
#include <set>

#include "common/core/console.hpp"
#include "common/text/text.hpp"
#include "common/value/json.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "register_reader/detail/internal.hpp"
#include "register_reader/register_reader.hpp"

namespace kal::register_reader {

using namespace detail;

namespace {

// Takes the parcel number from a full identifier: "A.0001.12/3" gives "12/3". Text without a dot
// comes back whole, and text ending in a dot gives an empty string.
std::string after_last_dot(const std::string& text) {
    const auto dot = text.rfind('.');
    return dot == std::string::npos ? text : text.substr(dot + 1);
}

// Orders two keys made by _natural_sort_key, element by element. Those keys alternate text and
// number from the first position, so equal positions hold the same type and testing the type of x
// is enough for both.
bool key_less(const Value& a, const Value& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const Value& x = a.at(i);
        const Value& y = b.at(i);
        if (x.is_str()) {
            if (x.as_str() != y.as_str()) {
                return x.as_str() < y.as_str();
            }
            continue;
        }
        if (!x.is_big_int() && !y.is_big_int()) {
            if (x.as_int() != y.as_int()) {
                return x.as_int() < y.as_int();
            }
            continue;
        }
        // Numbers too large for as_int are compared by their decimal digits. They carry no sign,
        // so the longer text is the larger number and equal lengths can be compared as text.
        const std::string dx = py::py_str(x);
        const std::string dy = py::py_str(y);
        if (dx.size() != dy.size()) {
            return dx.size() < dy.size();
        }
        if (dx != dy) {
            return dx < dy;
        }
    }
    // When one key is the start of the other the shorter comes first; equal keys give false, as
    // the sort requires of its comparison.
    return a.size() < b.size();
}

// Builds the polygon that the area checks measure, or returns nothing when neither way succeeds.
// It dereferences the shape builders from bindings(), so they must be set.
std::optional<geom::Geometry> parcel_polygon(const Value& structure) {
    const auto& builders = *bindings().shape_builders;
    auto polygon = builders.polygon_from_geometry_dict(structure);
    if (!polygon) {
        // The second attempt passes the exterior ring alone, so the area of such a polygon
        // includes any holes the parcel has.
        polygon = builders.polygon_from_points(structure["exterior"], Value());
    }
    return polygon;
}

// Describes one outline vertex. Both branches fill the same set of keys, so readers need not test
// for them; w_gml tells whether a register point was found for the vertex.
Value vertex_record(const Value& pair, const Value* point) {
    Value record = Value::map();
    // With a matching point the coordinates come from that point's record, not from the ring's
    // pair.
    if (point != nullptr) {
        record.set("x", (*point)["x"]);
        record.set("y", (*point)["y"]);
        record.set("nr", (*point)["nr_w_operacie"]);
        record.set("id_punktu", point->get_or("id", ""));
        record.set("full_id", point->get_or("full_id", ""));
        for (const char* key : {"operat", "isd", "zrd", "bpp"}) {
            record.set(key, (*point)[key]);
        }
        record.set("w_gml", true);
        record.set("spd", (*point)["spd"]);
        record.set("stb", (*point)["stb"]);
        return record;
    }
    record.set("x", pair.at(0));
    record.set("y", pair.at(1));
    for (const char* key : {"nr", "id_punktu", "full_id", "operat", "isd", "spd", "stb"}) {
        record.set(key, "");
    }
    record.set("w_gml", false);
    record.set("zrd", "");
    record.set("bpp", "");
    return record;
}

// All three values are in hectares: register area, geometry area and their absolute difference.
// Both branches of check_area_mismatch use this one wording.
std::string area_notice(double p, double g, double r) {
    return "UWAGA: Powierzchnia z rejestru (" + fixed(p, 4) +
           " ha) != powierzchnia z geometrii dzialki (" + fixed(g, 4) +
           " ha), roznica: " + fixed(r, 4) + " ha";
}

// What the identity step found of a current parcel.
struct ParcelSource {
    // Left empty by current_parcel and filled in by _collect_data.
    std::string gml_id;
    std::string id_full;
    std::string nr;
    Value structure;
};

// The parcel's boundary points (each once) and its outline vertices.
struct ParcelPoints {
    Value border_points = Value::list();
    // Has one record for each exterior vertex in ring order, repeats included, while border_points
    // also covers the interior rings and lists a point once.
    Value outline = Value::list();
};

// What the register tells of the parcel beside its geometry.
struct ParcelRegister {
    std::string accuracy;
    std::vector<std::string> kw_values;
    Value documents = Value::list();
    std::string unit_ref;
    // The three dashes stand for "not known" and remain when the unit or precinct cannot be read.
    std::string jrg_nr = "---";
    std::string jrg_grupa = "---";
    std::string obreb = "---";
    Value owners;
    Value history;
};

// The land-use rows of the parcel and the area warning of its contours, and
// the rows its own entry records.
struct ParcelLandUse {
    Value warning;
    std::vector<SharedRow> rows;
    // When the description supplies the rows, this vector and rows hold pointers to the same
    // objects, so changing an area through one changes it in the other.
    std::vector<SharedRow> recorded;
};

// Reads the number, identifier and geometry of a current parcel; nothing for
// another object, an ended version, a parcel without a number or with a bad
// coordinate list.
std::optional<ParcelSource> current_parcel(const std::string& gid, const xml::Element& element) {
    if (!name_has(element, "dzialka") || !name_has(element, "ewidencyjna")) {
        return std::nullopt;
    }
    if (GMLParserEngine::_get_text(element,
                                   {"koniecWersjaObiekt", "koniecObiekt", "koniecWersjiObiektu"})) {
        console::progress("[PARSER] Pomijam stara wersje DzialkaEwidencyjna: " + gid);
        return std::nullopt;
    }
    ParcelSource parcel;
    parcel.id_full = or_empty(GMLParserEngine::_get_text(element, {"idDzialki", "identyfikator"}));
    // The identifier's last part is the parcel number. An identifier that is missing leaves it
    // empty, and the parcel is skipped below.
    parcel.nr = after_last_dot(parcel.id_full);
    if (parcel.nr.empty()) {
        return std::nullopt;
    }
    // A coordinate list that cannot be read costs this one parcel; the warning names it and the
    // loop in _collect_data goes on with the next element.
    try {
        parcel.structure = GMLParserEngine::_extract_geometry_structure(element);
    } catch (const GeometryTextError& failure) {
        console::warning("[BŁĄD] Dzialka " + parcel.id_full + " (" + gid +
                         ") nie zostala wczytana: " + failure.what());
        return std::nullopt;
    }
    return parcel;
}

// Finds the boundary points on the parcel's rings and the vertex records of
// its outline.
ParcelPoints parcel_points(const std::unordered_map<std::string, Value>& border_points_map,
                           const Value& structure) {
    const Value& exterior = structure["exterior"];
    ParcelPoints points;
    std::set<std::string> listed_ids;
    auto attach = [&](const Value& ring) {
        // Points are matched by the key _coord_key makes of the coordinates, so border_points_map
        // has to be keyed by the same function. A vertex without a match is passed over here, yet
        // still gets an outline record below.
        for (const auto& pair : ring.elements()) {
            const auto found =
                border_points_map.find(GMLParserEngine::_coord_key(pair.at(0), pair.at(1)));
            if (found == border_points_map.end()) {
                continue;
            }
            const std::string id = found->second.get_or("id", "").as_str();
            // A closed ring repeats its first vertex at the end, and rings may share points; the
            // set of identifiers keeps such a point from being listed again.
            if (listed_ids.insert(id).second) {
                points.border_points.push_back(found->second);
            }
        }
    };
    attach(exterior);
    for (const auto& ring : structure["interiors"].elements()) {
        attach(ring);
    }
    for (const auto& pair : exterior.elements()) {
        const auto found =
            border_points_map.find(GMLParserEngine::_coord_key(pair.at(0), pair.at(1)));
        points.outline.push_back(
            vertex_record(pair, found == border_points_map.end() ? nullptr : &found->second));
    }
    return points;
}

// Reads the parcel's register data: area accuracy, land registers, ownership
// documents, register unit, precinct, owners and history.
template <typename Reference>
ParcelRegister parcel_register(const GMLParserEngine& engine, const xml::Element& element,
                               const std::string& id_full, const Reference& reference) {
    ParcelRegister data;
    data.accuracy = or_empty(GMLParserEngine::_get_text(element, {"dokladnoscReprezentacjiPola"}));
    data.kw_values = GMLParserEngine::_get_direct_child_values(element, {"numerKW"});
    for (const auto& document :
         GMLParserEngine::_get_direct_child_values(element, {"dokumentWlasnosci"})) {
        data.documents.push_back(document);
    }

    std::string precinct_ref;
    // One walk finds both references. A later match overwrites an earlier one, so the last
    // reference to a unit and the last to a precinct are the ones used.
    element.walk([&](const xml::Element& node) {
        const auto href = reference(node);
        if (!href || href->empty()) {
            return true;
        }
        if (name_has(node, "jrg") || name_has(node, "jednostka")) {
            data.unit_ref = without_hashes(*href);
        }
        if (name_has(node, "lokalizacja") || name_has(node, "obreb")) {
            precinct_ref = without_hashes(*href);
        }
        return true;
    });
    if (!data.unit_ref.empty()) {
        if (const xml::Element* unit = engine.id_map.find(data.unit_ref)) {
            data.jrg_nr =
                GMLParserEngine::_get_text(*unit, {"idJednostkiRejestrowej"}).value_or("---");
            data.jrg_grupa = GMLParserEngine::_resolve_dictionary(
                GMLParserEngine::_get_text(*unit, {"grupaRejestrowa"}), "GRUPA");
        }
    }
    const xml::Element* precinct =
        precinct_ref.empty() ? nullptr : engine.id_map.find(precinct_ref);
    if (precinct != nullptr) {
        const auto name = GMLParserEngine::_get_text(*precinct, {"nazwaWlasna", "nazwa"});
        const auto number = GMLParserEngine::_get_text(*precinct, {"idObrebu", "numer"});
        // A precinct with name and number reads "Name [0001]", with a number alone "[0001]". One
        // that is found but has neither keeps the dashes and does not fall back to the identifier.
        if (name) {
            data.obreb = number ? *name + " [" + *number + "]" : *name;
        } else if (number) {
            data.obreb = "[" + *number + "]";
        }
    } else {
        // Without a precinct element its number is taken from the second part of the parcel
        // identifier: "A.0001.12/3" gives "Obręb 0001".
        const auto pieces = text::py_split(id_full, ".");
        if (!id_full.empty() && pieces.size() >= 2) {
            data.obreb = "Obręb " + pieces[1];
        }
    }
    // Owners come through the shares filed for the unit, so the reverse share map should be built
    // before parcels are collected. A parcel without a unit gets an empty list, not a none value.
    data.owners =
        data.unit_ref.empty() ? Value::list() : engine._resolve_owners_full(data.unit_ref);
    // The history extractor is optional; without one the history is a none value.
    data.history = engine.ledger_timeline_reader_extractor
                       ? engine.ledger_timeline_reader_extractor->extract_for_parcel(element)
                       : Value();
    return data;
}

// Land-use rows: from the contours where they may be used and cover enough
// of the parcel, else from the parcel's description.
ParcelLandUse parcel_land_use(GMLParserEngine& engine, const std::string& gid,
                              const xml::Element& element, const ParcelSource& parcel,
                              const std::string& pow, bool use_kontury, bool geometry_library) {
    ParcelLandUse land_use;
    // The description is the default source. It is given up just where contour rows are accepted,
    // so each other path, an empty exterior included, ends with the parcel's own rows.
    bool from_description = true;
    bool told_fallback = false;
    const std::string lead = "[PARSER] Działka " + parcel.nr;
    if (!use_kontury) {
        console::progress(lead + ": STAN BAZOWY - użyto OPISU DZIAŁKI (wymóg usera)");
    } else if (!geometry_library) {
        console::warning(lead + ": Shapely niedostępne, użyto OPISU DZIAŁKI");
    } else if (!parcel.structure["exterior"].empty()) {
        auto [contour_rows, contour_warning] = engine._parse_kontury_uzytkow(parcel.structure, gid);
        // Contour rows need to be a list with at least one entry to be considered at all; anything
        // else goes to the fallback.
        bool accepted = contour_rows.is_list() && !contour_rows.empty();
        if (accepted) {
            double s = 0.0;
            bool numbers = true;
            for (const auto& row : contour_rows.elements()) {
                const auto area = number_of(row["area"]);
                numbers = numbers && area.has_value();
                s += area.value_or(0.0);
            }
            const auto p = number_of(Value(pow));
            // Contours covering less than half the parcel are too incomplete to scale up. For
            // 1.0000 ha, rows summing to 0.4000 are rejected and 0.5000 passes. The test is
            // skipped when a row's area is not a number or the parcel's area is not positive.
            if (numbers && p && *p > 0.0 && s / *p < 0.5) {
                console::warning(lead + ": kontury pokrywaja " + fixed(s, 4) + "/" + fixed(*p, 4) +
                                 " ha (" + fixed(100.0 * s / *p, 1) +
                                 "%) - ODRZUCAM, fallback do opisu");
                accepted = false;
            }
        }
        if (accepted) {
            for (const auto& row : contour_rows.elements()) {
                land_use.rows.push_back(std::make_shared<Value>(row));
            }
            // The contour warning is taken over just with the contour rows. After a rejection it
            // stays none, and check_area_mismatch then compares the areas from the polygon itself.
            land_use.warning = contour_warning;
            from_description = false;
            console::progress(lead + ": STAN NOWY - użyto klasoużytków Z KONTURÓW (" +
                              std::to_string(contour_rows.size()) + " klas.)");
        } else {
            told_fallback = true;
        }
    }
    // The description is read in either case, because the record also carries the entry's own rows
    // next to the ones chosen.
    land_use.recorded = engine._parse_klasouzytki_z_opisu(element, gid);
    if (from_description) {
        land_use.rows = land_use.recorded;
    }
    if (told_fallback) {
        // The line names the rows taken in the overlay's place.
        std::string rows;
        std::set<std::string> seen;
        for (const SharedRow& row : land_use.rows) {
            const Value& r = *row;
            // Rows that are alike in all fields are named once in the message. This affects the
            // message alone; land_use.rows keeps them until distinct_land_use.
            if (!seen.insert(json::dumps(r)).second) {
                continue;
            }
            // With a class, ofu "R", ozu "R", ozk "IIIa" and area "0.1200" read "R-RIIIa 0.1200
            // ha"; without one, the ozu part is left out as well.
            const std::string ozk = py::text_or_empty(r.get_or("ozk"));
            rows += (rows.empty() ? "" : ", ") + py::text_or_empty(r.get_or("ofu")) +
                    (ozk.empty() ? std::string() : "-" + py::text_or_empty(r.get_or("ozu")) + ozk) +
                    " " + py::text_or_empty(r.get_or("area")) + " ha";
        }
        console::warning(lead + ": STAN NOWY - brak konturów, użyto OPISU DZIAŁKI (" +
                         (rows.empty() ? std::string("brak klasoużytków") : rows) + ")");
    }
    return land_use;
}

// Keeps each land-use row once and drops the ones without area.
std::vector<SharedRow> distinct_land_use(const std::vector<SharedRow>& rows) {
    std::set<std::tuple<std::string, std::string, std::string>> seen;
    std::vector<SharedRow> kept;
    for (const auto& row : rows) {
        // Areas take part in the key as written, so "0.1" and "0.1000" count as different rows.
        // The first of equal rows is kept, which preserves the order.
        const auto key = std::make_tuple(py::py_str((*row)["ofu"]), py::py_str((*row)["ozk"]),
                                         py::py_str((*row)["area"]));
        if (!seen.insert(key).second) {
            continue;
        }
        const auto area = number_of((*row)["area"]);
        // Below 0.0001 ha, one square metre, a row would show as next to nothing. An area that is
        // not a number passes, since it cannot be judged.
        if (area && *area < 0.0001) {
            continue;
        }
        kept.push_back(row);
    }
    return kept;
}

// Scales the land-use areas to the parcel's area, the rounding remainder on
// the largest row.
void normalise_land_use(const std::vector<SharedRow>& kept, const std::string& pow) {
    const auto p = number_of(Value(pow));
    std::vector<double> areas;
    bool numbers = p.has_value();
    double s = 0.0;
    for (const auto& row : kept) {
        const auto area = number_of((*row)["area"]);
        numbers = numbers && area.has_value();
        areas.push_back(area.value_or(0.0));
        s += area.value_or(0.0);
    }
    // One area that is not a number stops the scaling for the whole parcel, as the sum would be
    // wrong. The positive sum protects the division, and a difference within 0.00001 ha leaves the
    // texts as they were written.
    if (numbers && s > 0.0 && *p > 0.0 && std::fabs(s - *p) > 0.00001) {
        const double ratio = *p / s;
        std::vector<double> scaled;
        double rounded_sum = 0.0;
        for (const double area : areas) {
            scaled.push_back(area * ratio);
            // The sum is taken over the rounded values because those are what the rows will show;
            // the unrounded ones are kept for writing.
            rounded_sum += py::py_round(area * ratio, 4);
        }
        const double diff = py::py_round(*p - rounded_sum, 4);
        // Three rows of 0.1 on a parcel of 0.1 ha scale to 0.03333 each. Rounded they sum to
        // 0.0999, so 0.0001 goes to the first of the largest and the rows read 0.0334, 0.0333 and
        // 0.0333, which is 0.1000 again.
        if (diff != 0.0) {
            const auto largest = std::max_element(scaled.begin(), scaled.end());
            *largest += diff;
        }
        for (std::size_t i = 0; i < kept.size(); ++i) {
            // Writes through the shared pointer, so whoever else holds this row sees the scaled
            // area too.
            kept[i]->set("area", fixed(scaled[i], 4));
        }
        console::progress("  [NORMALIZACJA] Przeproporcjonowano klasouzytki: suma " + fixed(s, 4) +
                          " -> " + fixed(*p, 4) + " (ratio " + fixed(ratio, 6) + ")");
    }
}

// Compares the register area with the geometry's: completes the contours'
// warning, or makes one from the parcel's polygon.
void check_area_mismatch(Value& warning, const ParcelSource& parcel, const std::string& pow,
                         bool use_kontury) {
    // A map here means the contours already produced a warning; it gets the register area, and the
    // notice is added to its message when the areas differ.
    if (warning.is_map()) {
        try {
            const auto p = number_of(Value(pow));
            if (p) {
                warning.set("pow_rejestr", *p);
                const auto g = number_of(warning.get_or("pow_geometria", 0.0)).value_or(0.0);
                const double r = std::fabs(*p - g);
                // Differences up to 0.0001 ha are accepted, as the areas are stated to four
                // decimals.
                if (r > 0.0001) {
                    warning.set("komunikat",
                                warning["komunikat"].as_str() + "\n" + area_notice(*p, g, r));
                    console::warning("  UWAGA: ROZBIEZNOSC pow_rejestr vs pow_geometria: " +
                                     fixed(r, 4) + " ha");
                }
            }
        } catch (const std::exception&) {
            // Any failure leaves the warning as it was, no register area or note; nothing is said.
        }
    } else if (use_kontury && !parcel.structure["exterior"].empty()) {
        try {
            const auto p = number_of(Value(pow));
            const auto polygon = parcel_polygon(parcel.structure);
            if (p && polygon) {
                // The polygon's area is in square metres and the register's in hectares: 1050
                // becomes 0.1050, and against a register area of 0.1000 the difference of 0.0050
                // gives a warning. An area that _parcel_area itself took from this polygon differs
                // by rounding alone, at most 0.00005, and stays quiet.
                const double g = polygon->area() / 10000.0;
                const double r = std::fabs(*p - g);
                if (r > 0.0001) {
                    console::warning("  UWAGA: ROZBIEZNOSC dzialki " + parcel.nr +
                                     ": pow_rejestr (" + fixed(*p, 4) + " ha) != pow_geometria (" +
                                     fixed(g, 4) + " ha), roznica: " + fixed(r, 4) + " ha");
                    warning = Value::map({{"pow_rejestr", *p},
                                          {"pow_geometria", g},
                                          {"roznica", r},
                                          {"komunikat", area_notice(*p, g, r)}});
                }
            }
        } catch (const std::exception&) {
            // Any failure makes no area warning for this parcel, and nothing is said.
        }
    }
}

// Puts the parcel's record together.
Value parcel_record(const ParcelSource& parcel, const ParcelPoints& points, const std::string& pow,
                    const ParcelRegister& data, const std::vector<SharedRow>& kept,
                    const Value& recorded, const Value& warning, const Value& key) {
    // Takes the rows as they stand now, so any scaling has to be done before this call.
    Value land_use = Value::list();
    for (const auto& row : kept) {
        land_use.push_back(*row);
    }
    Value record = Value::map();
    record.set("nr", parcel.nr);
    record.set("id_full", parcel.id_full);
    record.set("gml_id", parcel.gml_id);
    record.set("pow", pow);
    record.set("dokladnosc_reprezentacji_pola", data.accuracy);
    // The record holds the first land register number alone, or an empty text when the parcel has
    // none.
    record.set("kw", data.kw_values.empty() ? std::string() : data.kw_values.front());
    record.set("dokumenty_wlasnosci", data.documents);
    record.set("jrg_nr", data.jrg_nr);
    record.set("jrg_grupa", data.jrg_grupa);
    record.set("obreb", data.obreb);
    record.set("owners", data.owners);
    record.set("egib_details", data.history);
    record.set("klasouzytki", land_use);
    record.set("klasouzytki_z_opisu", recorded);
    record.set("powierzchnia_warning", warning);
    record.set("_points", points.outline);
    record.set("geometry", parcel.structure);
    record.set("border_points", points.border_points);
    record.set("sort_key", key);
    return record;
}

} // namespace

bool GMLParserEngine::_natural_key_less(const Value& a, const Value& b) { return key_less(a, b); }

// Returns the area in hectares as text. A usable register value is passed on exactly as written;
// an empty or zero one is replaced by the area of the geometry, and "0.0000" remains when that
// cannot be had.
std::string GMLParserEngine::_parcel_area(const std::string& register_area, const std::string& nr,
                                          const Value& structure) {
    std::string pow = "0.0000";
    if (!register_area.empty() && register_area != "0" && register_area != "0.0000" &&
        register_area != "0.00") {
        pow = register_area;
    } else if (SHAPELY_AVAILABLE() && !structure["exterior"].empty()) {
        try {
            const auto polygon = parcel_polygon(structure);
            if (polygon) {
                // Square metres to hectares with four decimals: 1234.56 gives "0.1235". The
                // warning records that the figure does not come from the register.
                pow = fixed(polygon->area() / 10000.0, 4);
                console::warning("[PARSER] Dzialka " + nr +
                                 ": poleEwidencyjne puste, obliczono z geometrii: " + pow + " ha");
            }
        } catch (const std::exception&) {
            // An area the geometry library cannot compute stays 0.0000, as without a polygon.
            pow = "0.0000";
        }
    }
    return pow;
}

// Splits a number into lower-case text and integers so that "9" sorts before "10". "12A/3" becomes
// "", 12, "a/", 3, "", and an empty string becomes a single empty text.
Value GMLParserEngine::_natural_sort_key(std::string_view s) {
    Value key = Value::list();
    std::string text_piece;
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] >= '0' && s[i] <= '9') {
            std::size_t j = i;
            while (j < s.size() && s[j] >= '0' && s[j] <= '9') {
                ++j;
            }
            // The text before a run of digits is added even when empty. This keeps text on even
            // positions and numbers on odd ones, which key_less relies on.
            key.push_back(text::lower(text_piece));
            text_piece.clear();
            // A run of digits may exceed the range of a machine integer; key_less has a separate
            // path for such values.
            key.push_back(py::py_int_value(s.substr(i, j - i)));
            i = j;
            continue;
        }
        text_piece.push_back(s[i]);
        ++i;
    }
    key.push_back(text::lower(text_piece));
    return key;
}

// Joins the rows filed for this parcel in parcel_land_use_map with those its element holds or
// refers to. Repeats are not removed here; distinct_land_use does that later.
std::vector<SharedRow> GMLParserEngine::_parse_klasouzytki_z_opisu(const xml::Element& node,
                                                                   const std::string& gid) const {
    std::vector<SharedRow> rows;
    const auto filed = parcel_land_use_map.find(gid);
    if (filed != parcel_land_use_map.end()) {
        // This copies the pointers, not the rows, so a filed row is still the object the map holds
        // and a later change of its area is seen there as well.
        rows = filed->second;
    }
    std::vector<xml::Element> holders;
    node.walk([&](const xml::Element& element) {
        if (name_has(element, "klasouzytek") || name_has(element, "kontur")) {
            holders.push_back(element);
        }
        return true;
    });
    for (const auto& holder : holders) {
        const auto href = reference(holder);
        std::optional<Value> row;
        // A reference is followed through id_map and an unresolved one adds no row. Text in the
        // element itself is parsed just when there is no reference.
        if (href && !href->empty()) {
            if (const xml::Element* target = id_map.find(without_hashes(*href))) {
                row = _parse_land_use_node(*target);
            }
        } else if (!text::py_strip(holder.full_text()).empty()) {
            row = _parse_land_use_node(holder);
        }
        if (row) {
            rows.push_back(std::make_shared<Value>(std::move(*row)));
        }
    }
    return rows;
}

// Turns each current parcel in id_map into a record, sorts the records by parcel number and then
// parses the buildings. The maps of boundary points, shares and filed land use are read along the
// way, so they have to be filled first.
void GMLParserEngine::_collect_data(bool use_kontury) {
    const bool geometry_library = SHAPELY_AVAILABLE();
    const auto href = [this](const xml::Element& node) { return reference(node); };
    std::vector<std::pair<Value, Value>> records; // (sort key, record)
    for (const auto& [gid, element] : id_map.entries()) {
        std::optional<ParcelSource> parcel = current_parcel(gid, element);
        if (!parcel) {
            continue;
        }
        parcel->gml_id = gml_id_of(element);
        const ParcelPoints points = parcel_points(border_points_map, parcel->structure);
        const std::string pow =
            _parcel_area(or_empty(_get_text(element, {"poleEwidencyjne", "powierzchnia"})),
                         parcel->nr, parcel->structure);
        const ParcelRegister data = parcel_register(*this, element, parcel->id_full, href);
        // Not const, because check_area_mismatch below may complete or create the warning in it.
        ParcelLandUse land_use =
            parcel_land_use(*this, gid, element, *parcel, pow, use_kontury, geometry_library);
        // The kept rows are still the shared objects, which lets normalise_land_use change them in
        // place before parcel_record copies them.
        const std::vector<SharedRow> kept = distinct_land_use(land_use.rows);
        // The entry's own rows as written, copied before the rows are scaled.
        Value recorded = Value::list();
        for (const auto& row : distinct_land_use(land_use.recorded)) {
            recorded.push_back(*row);
        }
        // Scaling belongs to the contour mode, where it also applies to rows that fell back to the
        // description. In the base mode the areas stay as the register states them.
        if (use_kontury && !kept.empty()) {
            normalise_land_use(kept, pow);
        }
        check_area_mismatch(land_use.warning, *parcel, pow, use_kontury);
        Value key = _natural_sort_key(parcel->nr);
        Value record =
            parcel_record(*parcel, points, pow, data, kept, recorded, land_use.warning, key);
        parcel_data.push_back(record);
        records.emplace_back(key, record);
    }
    // The key comes from the parcel number alone, so parcels numbered "12" in two precincts
    // compare equal; the stable sort leaves them in id_map order.
    std::stable_sort(records.begin(), records.end(),
                     [](const auto& a, const auto& b) { return key_less(a.first, b.first); });
    Value sorted = Value::list();
    for (auto& [key, record] : records) {
        sorted.push_back(std::move(record));
    }
    // Replaces the list filled during the loop, which was in id_map order, with the sorted one.
    parcel_data = sorted;
    // Comes last, when parcel_data already holds the complete records in their final order.
    _parse_buildings();
}

} // namespace kal::register_reader
