// Land-use and classification contours: the indexes for the parcel overlay,
// the overlay itself, and the contour records of the extract.

#include <cmath>
#include <iostream>
#include <map>
#include <tuple>

#include "common/core/console.hpp"
#include "common/core/error_kinds.hpp"
#include "common/text/text.hpp"
#include "register_reader/detail/internal.hpp"
#include "register_reader/register_reader.hpp"

namespace kal::register_reader {

using namespace detail;

// Serves both indexes, but each instance fills only one of the two vectors. The numbers stored in
// the tree are positions in that vector, so entries must not be reordered or removed after the
// tree is filled.
struct GMLParserEngine::ContourCache {
    // The size of id_map when the index was built. A different size makes the next call build
    // anew; an exchange of elements that leaves the size alone goes unnoticed.
    std::size_t id_count = 0;
    std::vector<LandUseContourIndexEntry> land_use;
    std::vector<ClassificationContourIndexEntry> classification;
    geom::STRtree tree;
};

namespace {

/// Whether the contour has ended: the register's own end names and their
/// older spellings.
bool ended_contour(const xml::Element& element) {
    return GMLParserEngine::_get_text(element, {"koniecWersjiObiektu", "koniecWersji"})
               .has_value() ||
           GMLParserEngine::_get_text(element, {"koniecWersjaObiekt", "koniecObiekt"}).has_value();
}

// The whole structure is tried first and the exterior ring alone second. An empty result means
// that neither made a polygon, and the callers then leave the contour out.
std::optional<geom::Geometry> contour_polygon(const Value& structure) {
    const auto& builders = *bindings().shape_builders;
    auto polygon = builders.polygon_from_geometry_dict(structure);
    if (!polygon) {
        polygon = builders.polygon_from_points(structure["exterior"], Value());
    }
    return polygon;
}

} // namespace

const std::vector<LandUseContourIndexEntry>& GMLParserEngine::_indeks_konturow_uzytkow() {
    // The returned reference points into the cache held by the member, so it is good only until
    // the index is rebuilt.
    if (m_land_use_cache && m_land_use_cache->id_count == id_map.size()) {
        return m_land_use_cache->land_use;
    }
    // The version kept so far for one contour: the part of its key after the last underscore, the
    // full key, and the element itself.
    struct Filed {
        std::string version;
        std::string key;
        xml::Element element;
    };
    std::vector<Filed> filed;
    // Maps the key without its version to a place in `filed`. A newer version takes over that
    // place, so the contours keep the order in which they were first met.
    std::unordered_map<std::string, std::size_t> by_base;
    for (const auto& [key, element] : id_map.entries()) {
        if (!name_has(element, "kontur") || !name_has(element, "uzytkugruntowego") ||
            ended_contour(element)) {
            continue;
        }
        const auto underscore = key.rfind('_');
        // A key without an underscore is its own base. It takes over whatever is filed there and
        // sets the version to an empty text, so that a later key with a non-empty version replaces
        // it in turn.
        if (underscore == std::string::npos) {
            const auto found = by_base.find(key);
            if (found == by_base.end()) {
                by_base.emplace(key, filed.size());
                filed.push_back({"", key, element});
            } else {
                filed[found->second] = {"", key, element};
            }
            continue;
        }
        // The last underscore separates the two parts: "K_7_2021-03-01" gives the base "K_7" and
        // the version "2021-03-01".
        const std::string base = key.substr(0, underscore);
        const std::string version = key.substr(underscore + 1);
        const auto found = by_base.find(base);
        if (found == by_base.end()) {
            by_base.emplace(base, filed.size());
            filed.push_back({version, key, element});
            continue;
        }
        Filed& current = filed[found->second];
        // Versions compare as text, so "2021-03-01" replaces "2020-11-30" whichever comes first in
        // the map. On equal versions the one already filed stays.
        if (version > current.version) {
            // The message must precede the assignment, which overwrites the older key it names.
            console::progress("  [FILTR] Pominięto starszy kontur " + current.key +
                              ", użyto nowszego " + key);
            current = {version, key, element};
        } else {
            console::progress("  [FILTR] Pominięto starszy kontur " + key);
        }
    }
    // The index is built aside and handed to the member at the end, so an exception on the way
    // leaves the previous index in place.
    auto cache = std::make_shared<ContourCache>();
    cache->id_count = id_map.size();
    for (const auto& entry : filed) {
        // Without a land-use code the contour could not be assigned to a class in the overlay, so
        // it is not indexed.
        const auto ofu = _get_text(entry.element, {"OFU"});
        if (!ofu || ofu->empty()) {
            continue;
        }
        try {
            const Value structure = _extract_geometry_structure(entry.element);
            // Fewer than three points enclose no area.
            if (structure["exterior"].size() < 3) {
                continue;
            }
            auto polygon = contour_polygon(structure);
            if (!polygon) {
                continue;
            }
            const geom::Bounds bounds = polygon->bounds();
            // The size before push_back is the position the entry is about to get, so the insert
            // has to come first. The bounds are taken earlier still, because the polygon is moved
            // into the entry.
            cache->tree.insert(cache->land_use.size(), bounds);
            cache->land_use.push_back({entry.key, *ofu,
                                       std::make_shared<const geom::Geometry>(std::move(*polygon)),
                                       bounds});
        } catch (const std::exception& failure) {
            // A failure costs this contour alone; the others are still indexed.
            console::warning("  [BŁĄD] Kontur " + entry.key + ": " + failure.what());
        }
    }
    m_land_use_cache = cache;
    // The remembered classifications are keyed by land-use contour, so they are dropped together
    // with the old index.
    m_classification_results =
        std::make_shared<std::unordered_map<std::string, std::pair<std::string, std::string>>>();
    return m_land_use_cache->land_use;
}

const std::vector<ClassificationContourIndexEntry>&
GMLParserEngine::_indeks_konturow_klasyfikacyjnych() {
    // Reuses the index by the same size test as the land-use contours. Versions are not compared
    // here: every contour that has not ended and yields a polygon is entered.
    if (m_classification_cache && m_classification_cache->id_count == id_map.size()) {
        return m_classification_cache->classification;
    }
    auto cache = std::make_shared<ContourCache>();
    cache->id_count = id_map.size();
    for (const auto& [key, element] : id_map.entries()) {
        if (!name_has(element, "kontur") || !name_has(element, "klasyfikacyjny") ||
            ended_contour(element)) {
            continue;
        }
        // Either code may be empty; unlike a land-use contour without OFU, such a contour is still
        // indexed.
        const std::string ozu = or_empty(_get_text(element, {"OZU"}));
        const std::string ozk = or_empty(_get_text(element, {"OZK"}));
        try {
            const Value structure = _extract_geometry_structure(element);
            if (structure["exterior"].size() < 3) {
                continue;
            }
            auto polygon = contour_polygon(structure);
            if (!polygon) {
                continue;
            }
            const geom::Bounds bounds = polygon->bounds();
            // As in the land-use index, the number given to the tree must equal the entry's
            // position, so this line stays ahead of the push_back.
            cache->tree.insert(cache->classification.size(), bounds);
            cache->classification.push_back(
                {ozu, ozk, std::make_shared<const geom::Geometry>(std::move(*polygon)), bounds});
        } catch (const GeometryTextError& failure) {
            console::warning("  [BŁĄD] Kontur " + key + " nie zostal wczytany: " + failure.what());
        } catch (const std::exception&) {
            // Any other failure leaves this contour out of the index, and nothing is said.
            continue;
        }
    }
    m_classification_cache = cache;
    return m_classification_cache->classification;
}

std::pair<std::string, std::string>
GMLParserEngine::_klasyfikacja_konturu_uzytku(const std::string& gid, const std::string& ofu,
                                              const geom::Geometry& kontur_uzytek_poly) {
    if (!m_classification_results) {
        m_classification_results = std::make_shared<
            std::unordered_map<std::string, std::pair<std::string, std::string>>>();
    }
    // A land-use contour that crosses several parcels is classified once and answered from here
    // afterwards, so `gid` must identify the contour.
    const auto cached = m_classification_results->find(gid);
    if (cached != m_classification_results->end()) {
        return cached->second;
    }
    // The answer when no classification contour holds the centroid: the land-use code also serves
    // as OZU, and OZK is empty.
    std::pair<std::string, std::string> answer{ofu, ""};
    const geom::Geometry centroid = kontur_uzytek_poly.centroid();
    // The bounds of a point are a box without extent. The tree uses it to narrow down the
    // candidates, and the exact test below decides.
    const geom::Bounds at = centroid.bounds();
    // This call must come before the loop, because it builds the cache whose tree is queried
    // there. The tree's numbers index the vector it returns.
    const auto& entries = _indeks_konturow_klasyfikacyjnych();
    for (const std::size_t index : m_classification_cache->tree.query(at)) {
        const auto& entry = entries[index];
        try {
            if (entry.polygon->contains(centroid)) {
                answer = {entry.ozu, entry.ozk};
                // The first contour containing the centroid settles the class for the whole
                // land-use contour; shares of several classes are not worked out.
                break;
            }
        } catch (const std::exception&) {
            // A contour the geometry library cannot test is passed over for the next.
            continue;
        }
    }
    (*m_classification_results)[gid] = answer;
    // The fallback answer has been stored as well, so a contour without a classification is not
    // searched for again.
    return answer;
}

std::pair<Value, Value> GMLParserEngine::_parse_kontury_uzytkow(const Value& dzialka_geometry,
                                                                const std::string& dzialka_gid) {
    // Two nulls mean that no overlay could be made. That differs from an empty list of rows, which
    // means that no contour met the parcel.
    if (!SHAPELY_AVAILABLE()) {
        return {Value(), Value()};
    }
    try {
        const auto& builders = *bindings().shape_builders;
        // The geometry may be a structure with rings or a bare list of points, so the two builders
        // are tried in turn.
        auto parcel = builders.polygon_from_geometry_dict(dzialka_geometry);
        if (!parcel) {
            parcel = builders.polygon_from_points(dzialka_geometry, Value());
        }
        if (!parcel) {
            return {Value(), Value()};
        }
        // Areas come in square metres and are reported in hectares: 2500 m2 gives 0.25 ha.
        const double parcel_ha = parcel->area() / 10000.0;
        console::progress("[DEBUG KONTURY] Działka " + dzialka_gid + ":");
        console::progress("  - Powierzchnia z geometrii: " + fixed(parcel_ha, 4) + " ha");
        // The ordered map adds up pieces of the same class and also fixes the order of the rows:
        // by OFU, then OZU, then OZK.
        std::map<std::tuple<std::string, std::string, std::string>, double> sums;
        const geom::Bounds box = parcel->bounds();
        // Must run before the loop, which reads the tree of the cache this call builds or
        // refreshes.
        const auto& contours = _indeks_konturow_uzytkow();
        // The R-tree answers the contours whose envelopes meet the parcel's,
        // in index order, as the box comparisons of a full scan would.
        for (const std::size_t index : m_land_use_cache->tree.query(box)) {
            const auto& contour = contours[index];
            try {
                if (!parcel->intersects(*contour.polygon)) {
                    continue;
                }
                const double piece_ha = parcel->intersection(*contour.polygon).area() / 10000.0;
                const auto [ozu, ozk] =
                    _klasyfikacja_konturu_uzytku(contour.gml_id, contour.ofu, *contour.polygon);
                // A class met for the first time starts at zero, so pieces of 0.12 ha and 0.03 ha
                // from two contours of one class give 0.15 ha.
                sums[{contour.ofu, ozu, ozk}] += piece_ha;
                console::progress("  - Kontur " + contour.gml_id + ": " + contour.ofu + "-" + ozu +
                                  ozk + " -> " + fixed(piece_ha, 4) + " ha (przeciecie)");
            } catch (const std::exception& failure) {
                console::warning("  [BŁĄD] Kontur " + contour.gml_id + ": " + failure.what());
            }
        }
        Value rows = Value::list();
        // The total adds the unrounded sums, not the four-decimal texts of the rows, so rounding
        // does not build up into a false mismatch.
        double total = 0.0;
        for (const auto& [key, sum] : sums) {
            rows.push_back(Value::map({{"ofu", std::get<0>(key)},
                                       {"ozu", std::get<1>(key)},
                                       {"ozk", std::get<2>(key)},
                                       {"area", fixed(sum, 4)}}));
            total += sum;
        }
        console::progress("  - SUMA klasoużytków: " + fixed(total, 4) + " ha");
        console::progress("  - Liczba klasoużytków: " + std::to_string(rows.size()));
        // The difference has no sign, so gaps and overlaps between contours count alike. The limit
        // of 0.0001 ha is one square metre: 0.5000 against 0.4998 ha is reported, 0.5000 against
        // 0.49995 ha is not.
        const double difference = std::fabs(parcel_ha - total);
        // Stays null when the areas agree or no contour met the parcel.
        Value mismatch;
        // No contour over the parcel is no overlay at all: nothing to
        // disagree with, the rows come from elsewhere.
        if (!sums.empty() && difference > 0.0001) {
            const std::string message = "UWAGA: NIEZGODNOSC: Powierzchnia dzialki z geometrii (" +
                                        fixed(parcel_ha, 4) + " ha) != suma klasouzytkow (" +
                                        fixed(total, 4) + " ha), roznica: " + fixed(difference, 4) +
                                        " ha";
            // The register's area is not passed to this method, so its entry stays null. The other
            // figures are stored unrounded; only the message rounds them.
            mismatch = Value::map({{"pow_rejestr", Value()},
                                   {"pow_geometria", parcel_ha},
                                   {"pow_klasouzytki", total},
                                   {"roznica", difference},
                                   {"komunikat", message}});
            console::warning("  " + message);
        }
        console::progress("  [PARSER RETURN] Klasoużytki zwracane (" + std::to_string(rows.size()) +
                          "):");
        for (const auto& row : rows.elements()) {
            console::progress("    - " + row["ofu"].as_str() + "-" + row["ozk"].as_str() + ": " +
                              row["area"].as_str() + " ha");
        }
        return {rows, mismatch};
    } catch (const std::exception& failure) {
        // Reached by failures outside the loop over contours, such as in building the parcel
        // polygon or an index. A failure on a single contour is caught inside the loop and costs
        // only that piece.
        console::warning(std::string("[BŁĄD] Parsowanie konturów użytków: ") + failure.what());
        console::progress(std::string("  ") + error_kind_name(failure) + ": " + failure.what());
        return {Value(), Value()};
    }
}

// Unlike the indexes above, this pass keeps ended contours and all versions of a contour; the end
// dates in the record let the reader of the extract tell them apart.
void GMLParserEngine::_parse_kontury_geometrie() {
    console::progress("[GML] Parsowanie konturów użytków i konturów klasyfikacyjnych...");
    for (const auto& [key, element] : id_map.entries()) {
        if (!name_has(element, "kontur")) {
            continue;
        }
        const bool land_use = name_has(element, "uzytkugruntowego");
        // A name that fits both kinds counts as land use, so a contour goes into one list only.
        const bool classification = !land_use && name_has(element, "klasyfikacyjny");
        if (!land_use && !classification) {
            continue;
        }
        Value record = Value::map();
        record.set("gml_id", key);
        record.set("lokalny_id", or_empty(_get_text(element, {"lokalnyId"})));
        record.set("start_wersja_obiekt", or_empty(_get_text(element, {"startWersjaObiekt"})));
        // All three spellings of the version's end are read into one entry.
        record.set("koniec_wersja_obiekt",
                   or_empty(_get_text(
                       element, {"koniecWersjaObiekt", "koniecWersjiObiektu", "koniecWersji"})));
        record.set("koniec_obiekt", or_empty(_get_text(element, {"koniecObiekt"})));
        std::string ofu = or_empty(_get_text(element, {"OFU"}));
        std::string ozu;
        std::string ozk;
        if (classification) {
            ozu = or_empty(_get_text(element, {"OZU"}));
            ozk = or_empty(_get_text(element, {"OZK"}));
            // A classification contour without OFU borrows its OZU, so "R" as OZU also becomes the
            // OFU. With neither code it is dropped just below, as is a land-use contour without
            // OFU.
            if (ofu.empty() && !ozu.empty()) {
                ofu = ozu;
            }
        }
        if (ofu.empty()) {
            continue;
        }
        Value structure;
        // Only a coordinate text error is caught and costs this contour; any other exception ends
        // the pass.
        try {
            structure = _extract_geometry_structure(element);
        } catch (const GeometryTextError& failure) {
            console::warning("  [BŁĄD] Kontur " + key + " nie zostal wczytany: " + failure.what());
            continue;
        }
        // Contours without an area are dropped here without a message, the same limit as in the
        // indexes.
        if (structure["exterior"].size() < 3) {
            continue;
        }
        record.set("ofu", ofu);
        if (classification) {
            record.set("ozu", ozu);
            record.set("ozk", ozk);
        }
        record.set("geometry", structure["exterior"]);
        // The record gets a list in either case: the inner rings if there are any, else an empty
        // list, so a reader need not test for null.
        const Value& interiors = structure["interiors"];
        record.set("interiors",
                   interiors.is_sequence() && !interiors.empty() ? interiors : Value::list());
        (land_use ? kontury_uzytkow_data : kontury_klasyfikacyjne_data).push_back(record);
    }
    // The counts cover the contours stored, not those passed over for a missing code or geometry.
    console::progress("[GML] Znaleziono " + std::to_string(kontury_uzytkow_data.size()) +
                      " konturów użytków gruntowych");
    console::progress("[GML] Znaleziono " + std::to_string(kontury_klasyfikacyjne_data.size()) +
                      " konturów klasyfikacyjnych");
}

} // namespace kal::register_reader
