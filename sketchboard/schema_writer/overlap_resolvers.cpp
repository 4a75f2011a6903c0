// The targets of the named EGiB relations: the explicit references an
// object carries (resolved into this export), else what the export itself
// tells (the containing precinct, its cadastral unit, the boundary points at
// the vertices, the parcels a building's outline overlaps).

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/geom/availability.hpp"
#include "common/geom/geometry.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"
#include "sketchboard/schema_writer/relations.hpp"

namespace kal::sketchboard::schema_writer::detail {

namespace {

/// A building must cover more than this much of a parcel (square metres).
constexpr double kMinimumOverlapArea = 1.0;

// A "#" reference points to an element of the same file by its gml:id. The text is empty when no
// precinct is found, which callers pass on as no relation.
std::string precinct_href(const GMLObject& obj) {
    const GMLObjectPtr precinct = resolve_obreb_object_for_egib(obj);
    return precinct ? "#" + precinct->gml_id : std::string();
}

bool new_or_modified(const GMLObject& obj) {
    return obj.change_type == "new" || obj.change_type == "modified";
}

} // namespace

// Builds the polygon from the object's own coordinates alone. An empty result means the object
// takes no part in the overlap, whatever the reason, so callers need no error handling for bad
// outlines.
std::optional<kal::geom::Geometry> polygon_for_overlap(const GMLObject& obj) {
    const auto vertices = polygon_vertices(obj.coordinates);
    if (vertices.size() < 3) {
        return std::nullopt;
    }
    if (!kal::geom::available(GEOM_MODULE)) {
        return std::nullopt;
    }
    try {
        std::vector<kal::geom::Coord> shell;
        shell.reserve(vertices.size());
        for (const auto& vertex : vertices) {
            shell.push_back(kal::geom::Coord{vertex.first, vertex.second});
        }
        kal::geom::Geometry polygon = kal::geom::polygon(shell);
        // The repair may leave an empty geometry or one without area, so both are tested
        // afterwards. The negated comparison also rejects an area that is not a number.
        if (!polygon.is_valid()) {
            polygon = polygon.buffer0();
        }
        if (polygon.is_empty() || !(polygon.area() > 0.0)) {
            return std::nullopt;
        }
        return polygon;
    } catch (const kal::Error&) {
        // An outline that makes no polygon takes no part in the overlap, like one of no area.
        return std::nullopt;
    } catch (const std::exception&) {
        // As above: no polygon.
        return std::nullopt;
    }
}

// Compares the building with every exported parcel and returns references ordered from the largest
// shared area to the smallest. Without a usable building polygon the list is empty.
std::vector<std::string> resolve_building_parcel_hrefs_by_overlap(const GMLObject& obj) {
    std::vector<std::string> hrefs;
    const auto building = polygon_for_overlap(obj);
    if (!building) {
        return hrefs;
    }
    std::vector<std::pair<double, std::string>> candidates;
    for (const auto& parcel : get_exported_objects_by_type("EGB_DzialkaEwidencyjna")) {
        // The comparison is by address: it leaves out the object itself, not another one with an
        // equal identifier.
        if (!parcel || parcel.get() == &obj) {
            continue;
        }
        const auto outline = polygon_for_overlap(*parcel);
        if (!outline) {
            continue;
        }
        double area = 0.0;
        try {
            // Outlines that do not meet are dropped before the intersection is built. Those that
            // merely touch pass this test, but share no area and fail the threshold below.
            if (!building->intersects(*outline)) {
                continue;
            }
            area = building->intersection(*outline).area();
        } catch (const kal::Error&) {
            // A parcel the library cannot intersect takes no part; the others still do.
            continue;
        }
        // The threshold is strict: a shared area of exactly 1.0 is left out, 1.01 is kept.
        if (!(area > kMinimumOverlapArea)) {
            continue;
        }
        // Goes through the export's own resolver, so a parcel for which it gives no reference is
        // skipped rather than written as an empty link.
        std::string href = resolve_current_export_href(kal::Value(parcel->gml_id));
        if (href.empty()) {
            continue;
        }
        candidates.emplace_back(area, std::move(href));
    }
    // Stable, so parcels with equal areas keep their export order and the output does not vary: A
    // 12.0, B 80.5, C 12.0 come out as B, A, C.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto& candidate : candidates) {
        // Runs after the sort, so a reference that occurs twice keeps the place of its larger
        // area.
        if (std::find(hrefs.begin(), hrefs.end(), candidate.second) == hrefs.end()) {
            hrefs.push_back(std::move(candidate.second));
        }
    }
    return hrefs;
}

// Depends on the explicit reference alone; nothing is derived from the geometry or the precinct
// when it is absent.
std::string resolve_dzialka_jrg2_href(const GMLObject& obj) {
    return resolve_relation_href(obj, {"jrg2_ref", "JRG2"});
}

std::vector<std::string> resolve_dzialka_adres_hrefs(const GMLObject& obj) {
    return resolve_relation_list(obj, {"adres_dzialki_refs", "adresDzialki"});
}

// Explicit references win as a whole and are never topped up with matched points. Matching by
// position is done only for new or modified objects; others without references get an empty list.
std::vector<std::string> resolve_granica_hrefs(const GMLObject& obj,
                                               const std::vector<std::string>& keys) {
    auto hrefs = resolve_relation_list(obj, keys);
    if (!hrefs.empty()) {
        return hrefs;
    }
    if (new_or_modified(obj)) {
        return find_matching_boundary_point_hrefs(obj);
    }
    return {};
}

// An explicit reference that resolves to nothing is treated like a missing one, and the containing
// precinct is used instead. The contour and land-use resolvers below follow the same order.
std::string resolve_lokalizacja_dzialki_href(const GMLObject& obj) {
    const std::string explicit_href =
        resolve_relation_href(obj, {"lokalizacja_dzialki_ref", "lokalizacjaDzialki"});
    return explicit_href.empty() ? precinct_href(obj) : explicit_href;
}

std::string resolve_lokalizacja_konturu_href(const GMLObject& obj) {
    const std::string explicit_href =
        resolve_relation_href(obj, {"lokalizacja_konturu_ref", "lokalizacjaKonturu"});
    return explicit_href.empty() ? precinct_href(obj) : explicit_href;
}

std::string resolve_lokalizacja_uzytku_href(const GMLObject& obj) {
    const std::string explicit_href =
        resolve_relation_href(obj, {"lokalizacja_uzytku_ref", "lokalizacjaUzytku"});
    return explicit_href.empty() ? precinct_href(obj) : explicit_href;
}

// The fallback takes two steps: first the precinct, then the cadastral unit found with its help.
std::string resolve_lokalizacja_obrebu_href(const GMLObject& obj) {
    const std::string explicit_href =
        resolve_relation_href(obj, {"lokalizacja_obrebu_ref", "lokalizacjaObrebu"});
    if (!explicit_href.empty()) {
        return explicit_href;
    }
    // Holds ownership outside the branch, so the raw pointer taken from it stays valid through the
    // unit lookup. It remains empty when the object is itself the precinct.
    GMLObjectPtr precinct;
    const GMLObject* precinct_ptr = nullptr;
    if (obj.object_type == "EGB_ObrebEwidencyjny") {
        precinct_ptr = &obj;
    } else {
        precinct = resolve_obreb_object_for_egib(obj);
        // Null when no precinct was found; the unit lookup is still made with that null pointer.
        precinct_ptr = precinct.get();
    }
    const GMLObjectPtr unit = resolve_jednostka_object_for_egib(obj, precinct_ptr);
    return unit ? "#" + unit->gml_id : std::string();
}

// The typed field comes first, then the attribute under the same key, then the attribute under the
// schema name. The chosen value is only normalised as a link, with no fallback taken from other
// exported objects.
std::string resolve_podstawa_utworzenia_wersji_href(const GMLObject& obj) {
    const auto field = field_value(obj, "podstawa_utworzenia_wersji_obiektu_ref");
    const kal::Value* by_key = attribute(obj, "podstawa_utworzenia_wersji_obiektu_ref");
    const kal::Value* by_name = attribute(obj, "podstawaUtworzeniaWersjiObiektu");
    // Absent candidates become empty values, so the list keeps its order and the first non-empty
    // text wins.
    const std::string value =
        pick_first_non_empty({field ? *field : kal::Value(), by_key ? *by_key : kal::Value(),
                              by_name ? *by_name : kal::Value()});
    return normalize_xlink_href(kal::Value(value));
}

} // namespace kal::sketchboard::schema_writer::detail
