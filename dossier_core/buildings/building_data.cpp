// The data half of the building change list: one generation's session,
// project and new-state index, the project's parcels read once, the
// building data of a base building, its register parcels and the
// new-state parcel search.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/error_kinds.hpp"
#include "common/core/errors.hpp"
#include "common/geom/geometry.hpp"
#include "common/geom/index.hpp"
#include "common/text/text.hpp"
#include "common/value/json.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "dossier_core/buildings/buildings.hpp"
#include "dossier_core/change_lists/change_lists.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/docx/placeholders.hpp"
#include "dossier_core/parcels/parcels.hpp"
#include "dossier_core/preparation/preparation.hpp"
#include "dossier_core/preparation/project_record.hpp"
#include "dossier_core/preparation/state.hpp"

namespace kal::dossier_core::detail {

namespace {

namespace db = kal::host::database;

/// A failure line, and after it the trace of the error where asked.
void failure_line(const std::string& tag, const std::exception& error, bool trace) {
    console::warning(tag + " " + error.what());
    // The second line carries the error's kind and repeats its message; no call stack is printed.
    // The first line is written either way, so a caller that asks for no trace still leaves a
    // record of the failure.
    if (trace) {
        console::warning(std::string("Traceback: ") + error_kind_name(error) + ": " + error.what());
    }
}

/// A key of a map that holds a value other than null.
const Value* present(const Value& map, std::string_view key) {
    const Value* value = map.find(key);
    // Zero, false and the empty text pass here and only null is turned away, which is what sets
    // this apart from non_empty. A storey count of 0 is therefore a value that counts.
    return value != nullptr && !value->is_none() ? value : nullptr;
}

/// A key of a map whose value is non-empty (set, not zero, not empty).
const Value* non_empty(const Value& map, std::string_view key) {
    const Value* value = map.find(key);
    // A stored 0 or an empty text is treated like a missing key, so the caller keeps whatever it
    // had before. Use present() where zero is a real answer.
    return value != nullptr && py::truthy(*value) ? value : nullptr;
}

/// The identifier of a parcel row: identyfikator_pelny when set, else
/// numer_dzialki; the empty text when neither is.
std::string parcel_row_identifier(const db::Dzialka& row) {
    const Value full = row.get_or("identyfikator_pelny");
    return py::text_or_empty(py::truthy(full) ? full : row.get_or("numer_dzialki"));
}

// Used for log lines, where the short number is enough; target lists take parcel_row_identifier
// instead.
std::string parcel_row_number(const db::Dzialka& row) {
    return py::text_or_empty(row.get_or("numer_dzialki"));
}

/// The first Dzialka of the project with that id; a row of another project
/// is never taken.
std::shared_ptr<db::Dzialka> project_parcel_by_id(BuildingGeneration& generation, const Value& id) {
    return generation.session()
        .query<db::Dzialka>()
        .filter(db::col("id") == id)
        .filter(db::col("projekt_id") == generation.projekt_id())
        .first();
}

/// A coordinate of a stored point; kal::ValueError when it is not a number.
double as_coordinate(const Value& value) {
    // Texts are let through as well as numbers, because stored points may carry their coordinates
    // quoted. Null, lists and maps skip the conversion and reach the throw, so a bad corner stops
    // the caller's outline instead of becoming 0.
    if (value.is_number() || value.is_bool() || value.is_str()) {
        if (const std::optional<double> number = py::float_or_none(value)) {
            return *number;
        }
    }
    throw ValueError("could not convert to float: " + py::py_repr(value));
}

// Strict lookup for fields that must be there. A value that is no map gives TypeError and a
// missing key gives KeyError, while a key holding null is returned as it is. The result refers
// into the map, so the map has to outlive its use.
const Value& key_of(const Value& map, std::string_view key) {
    if (!map.is_map()) {
        throw TypeError("Wartość nie jest obiektem, nie ma pola " + std::string(key) +
                        " (jest: " + py::rodzaj_wartosci(map) + ")");
    }
    const Value* value = map.find(key);
    if (value == nullptr) {
        throw KeyError(py::py_repr(Value(std::string(key))));
    }
    return *value;
}

/// The bounding box of a list of points.
geom::Bounds bounds_of(const std::vector<geom::Coord>& points) {
    // The box starts at the first point, so the list must not be empty; the vertex search calls
    // this with at least three points. For (2,5), (7,1), (4,9) the box grows from (2,5,2,5) to
    // (2,1,7,9).
    geom::Bounds box{points.front().x, points.front().y, points.front().x, points.front().y};
    for (const geom::Coord& c : points) {
        box.minx = std::min(box.minx, c.x);
        box.miny = std::min(box.miny, c.y);
        box.maxx = std::max(box.maxx, c.x);
        box.maxy = std::max(box.maxy, c.y);
    }
    return box;
}

/// Merges two ascending lists of positions.
std::vector<std::size_t> merged(std::vector<std::size_t> a, const std::vector<std::size_t>& b) {
    // Sorting after the append puts the positions in ascending order, so parcels are visited in
    // their list order whichever list they came from. unique() drops neighbours only and so
    // depends on that sort: {1,4} with {2,4} gives {1,2,4}.
    a.insert(a.end(), b.begin(), b.end());
    std::sort(a.begin(), a.end());
    a.erase(std::unique(a.begin(), a.end()), a.end());
    return a;
}

/// The first `count` characters (code points) of a UTF-8 text.
std::string first_characters(const std::string& text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t seen = 0; at < text.size(); ++at) {
        // Bytes of the form 10xxxxxx continue a character and are not counted, so the cut falls in
        // front of a lead byte. For "ąb" (three bytes) and count 1, the lead byte of "ą" raises
        // seen to 1, its second byte is passed over, and the loop stops at "b" with at = 2. A text
        // with fewer characters comes back whole.
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && seen++ == count) {
            break;
        }
    }
    return text.substr(0, at);
}

/// The decimal text of an index value that is an integer beyond int64 (a
/// text of many digits, a huge number); nothing for any other value.  Such
/// an index lies beyond every list.
std::optional<std::string> index_beyond_int64(const Value& value) {
    if (!(value.is_int() || value.is_float() || value.is_str())) {
        return std::nullopt;
    }
    try {
        const Value integer = py::py_int_value(value);
        // An integer that fits int64 yields nothing here, as spec_index_value already handles it.
        // The text "99999999999999999999" is above the int64 limit of about 9.22e18, so its digits
        // are returned for the out-of-range message; "12" returns nothing.
        if (integer.is_big_int()) {
            return py::py_str(integer);
        }
    } catch (const Error&) {
        // Not an integer at all.
    }
    return std::nullopt;
}

} // namespace

// --- set-up --------------------------------------------------------------------

std::filesystem::path building_template_path() {
    std::filesystem::path path = SZABLONY_DIR() / SZABLON_WZDE_BUDYNKU;
    std::error_code ec;
    // The overload with an error code does not throw, so a path that cannot be examined ends in
    // the same missing-template error as one that is absent.
    if (!std::filesystem::exists(path, ec)) {
        throw FileNotFoundError("Brak szablonu: " + path.string());
    }
    return path;
}

// Sorts the new-state records into active and deleted ones by trimmed id. Errors raised as Error
// are caught and logged, so a project with unreadable new-state data still gets an index. What was
// filed before the error stays: if record 5 is malformed, the records ahead of it remain indexed
// and the later ones are not, though `buildings` already holds the full list.
NewStateBuildingIndex build_new_state_building_index(const RecordRef& projekt) {
    NewStateBuildingIndex index;
    const Value raw = projekt.get_or("gml_stan_nowy_buildings");
    if (!py::truthy(raw)) {
        return index;
    }
    try {
        if (!raw.is_str()) {
            throw TypeError("Budynki stanu nowego nie są tekstem JSON (jest: " +
                            py::rodzaj_wartosci(raw) + ")");
        }
        Value parsed = json::parse(raw.as_str());
        if (!parsed.is_list()) {
            throw TypeError(
                "Budynki stanu nowego nie są listą (jest: " + py::rodzaj_wartosci(parsed) + ")");
        }
        // The list is stored before it is walked, because `records` refers to the elements inside
        // the index and positions handed out later must point into this same list.
        index.buildings = std::move(parsed);
        const ValueList& records = index.buildings.elements();
        std::vector<BuildingRecord> refs(records.begin(), records.end());
        // The active keys are worked out over the whole list before any record is judged, since
        // whether a record counts as deleted is decided with that set at hand.
        index.active_keys = active_building_keys(refs);
        const std::optional<TextSet> active(index.active_keys);
        for (std::size_t p = 0; p < records.size(); ++p) {
            const Value& record = records[p];
            if (!record.is_map()) {
                throw AttributeError("Budynek stanu nowego nie jest obiektem (jest: " +
                                     py::rodzaj_wartosci(record) + ")");
            }
            const Value id = record.get_or("id", Value(""));
            if (!id.is_str()) {
                throw AttributeError("Pole id budynku stanu nowego nie jest tekstem (jest: " +
                                     py::rodzaj_wartosci(id) + ")");
            }
            const std::string key = text::py_strip(id.as_str());
            // Deletion is tested before the end of version, so a record that meets both conditions
            // is filed as deleted. For several deleted records with one id the last one stays; a
            // record without an id is reachable by position only.
            if (is_deleted_building_data(record, active)) {
                if (!key.empty()) {
                    index.deleted_by_id[key] = record;
                }
                continue;
            }
            // A record whose version has ended but which is not deleted enters neither map, so a
            // lookup by identifier does not find it.
            if (!building_end_version_value(record).empty()) {
                continue;
            }
            if (key.empty()) {
                continue;
            }
            const auto existing = index.active_by_id.find(key);
            const std::int64_t order = static_cast<std::int64_t>(p);
            if (existing == index.active_by_id.end()) {
                index.active_by_id.emplace(key, record);
            } else if (building_state_rank(record, order) >
                       building_state_rank(existing->second, order)) {
                existing->second = record;
            }
        }
    } catch (const Error& e) {
        console::warning(std::string("Błąd parsowania stanu nowego budynków: ") + e.what());
    }
    return index;
}

// The order of the steps matters: the variables and the building index are both derived from the
// project record, so it has to be loaded first. The parcel indexes are left for their first use,
// as building them means making a polygon for each parcel.
BuildingGeneration::BuildingGeneration(const Value& projekt_id)
    : m_session(bound().database->engine), m_projekt_id(projekt_id) {
    m_projekt = pobierz_dane_projektu(projekt_id, m_session);
    m_zmienne = mapuj_zmienne_projektu(RecordRef(*m_projekt));
    m_index = build_new_state_building_index(RecordRef(*m_projekt));
}

const Value& BuildingGeneration::project_parcels() {
    // Loaded on the first call and kept, so both parcel indexes of one generation work from the
    // same reading of the parcels. A change made to them later is not seen by this object.
    if (!m_project_parcels) {
        m_project_parcels = load_project_parcels_for_overlap(RecordRef(*m_projekt));
    }
    return *m_project_parcels;
}

ProjectParcelIndex& BuildingGeneration::project_parcel_index() {
    if (!m_parcel_index) {
        m_parcel_index = std::make_unique<ProjectParcelIndex>(project_parcels());
    }
    return *m_parcel_index;
}

ProjectParcelIndex& BuildingGeneration::new_state_parcel_index() {
    if (!m_new_state_index) {
        // Built from the parcels already read, narrowed to those of the new state. Positions in
        // this index therefore differ from positions in project_parcel_index() and must not be
        // carried from one to the other.
        m_new_state_index = std::make_unique<ProjectParcelIndex>(
            new_state_project_parcels(RecordRef(*m_projekt), project_parcels()));
    }
    return *m_new_state_index;
}

// Reads the register rows of the project once and prepares their polygons for the outline search.
// rows, polygons and errors run in parallel: position i means the same parcel in each, and the
// tree and `failed` store those positions. Each pass must therefore append exactly one polygon and
// one error, even for a row without geometry.
BuildingGeneration::RegisterParcels& BuildingGeneration::register_parcels() {
    if (!m_register_parcels) {
        auto parcels = std::make_unique<RegisterParcels>();
        parcels->rows =
            m_session.query<db::Dzialka>().filter(db::col("projekt_id") == m_projekt_id).all();
        for (std::size_t i = 0; i < parcels->rows.size(); ++i) {
            const db::Dzialka& row = *parcels->rows[i];
            std::optional<geom::Geometry> polygon;
            std::exception_ptr error;
            if (py::truthy(row.get_or("geometria_json")) ||
                py::truthy(row.get_or("punkty_graniczne_json"))) {
                try {
                    // A failure is kept instead of thrown, so one bad parcel does not end the
                    // loading. The search raises it again when it reaches that parcel, and the
                    // warning then names the parcel.
                    polygon = bound().shape_builders->db_parcel_to_polygon(row);
                } catch (const std::exception&) {
                    error = std::current_exception();
                    parcels->failed.push_back(i);
                }
            }
            // A row without an outline, or with an empty one, stays out of the tree and is not in
            // `failed`, so the search does not visit it at all.
            if (polygon && !polygon->is_empty()) {
                parcels->tree.insert(i, *polygon);
            }
            parcels->polygons.push_back(std::move(polygon));
            parcels->errors.push_back(error);
        }
        // The member is set only once the loop is complete. If something throws on the way, it
        // stays unset and the next call starts afresh instead of using half a list.
        m_register_parcels = std::move(parcels);
    }
    return *m_register_parcels;
}

// --- the project's parcels with their polygons ----------------------------------

ProjectParcelIndex::ProjectParcelIndex(Value parcels) : m_parcels(std::move(parcels)) {
    // A value that holds no sequence becomes an empty list, so elements() below is valid and
    // empty() lets callers skip the search.
    if (!m_parcels.is_sequence()) {
        m_parcels = Value::list();
    }
    const ValueList& records = m_parcels.elements();
    // Both lists get their full size up front, so an entry that fails or has no outline still
    // occupies its position and the indexes stay aligned with the parcels.
    m_polygons.resize(records.size());
    m_errors.resize(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        try {
            m_polygons[i] = bound().shape_builders->parcel_dict_to_polygon(records[i]);
        } catch (const std::exception&) {
            // The error is stored with its position and the loop goes on. Failed parcels have no
            // box in the tree, which is why m_failed is kept for candidates() to add.
            m_errors[i] = std::current_exception();
            m_failed.push_back(i);
            continue;
        }
        if (m_polygons[i] && !m_polygons[i]->is_empty()) {
            m_tree.insert(i, *m_polygons[i]);
        }
    }
}

const std::optional<geom::Geometry>& ProjectParcelIndex::polygon(std::size_t i) const {
    // at() checks the range for both lists, as they have the same size. A parcel whose outline
    // failed raises its original error here; a parcel that simply has none returns an empty
    // optional, so callers must test for both outcomes.
    if (m_errors.at(i)) {
        std::rethrow_exception(m_errors[i]);
    }
    return m_polygons[i];
}

std::vector<std::size_t> ProjectParcelIndex::candidates(const geom::Bounds& envelope) {
    // The failed parcels are added to every answer, since nobody can tell whether they lie inside
    // the envelope. Each caller decides what to do with them: the overlap search skips them, the
    // vertex search lets their error surface through polygon(). The tree compares boxes, so its
    // hits still need an exact test.
    return merged(m_tree.query(envelope), m_failed);
}

// Returns identifiers of the parcels the outline covers, largest shared area first. An unusable
// outline gives an empty list and not an error, so the caller can go on to its next way of
// searching.
std::vector<std::string>
ProjectParcelIndex::ids_by_building_overlap(const Value& building_geometry) {
    std::optional<geom::Geometry> building;
    try {
        building = polygon_from_points(building_geometry);
    } catch (const Error&) {
        // An outline the geometry library refuses (a NaN corner leaves its
        // ring open) is as unusable as one that gives no polygon.
        return {};
    }
    if (!building || building->is_empty()) {
        return {};
    }
    const ValueList& records = m_parcels.elements();
    std::vector<std::pair<double, std::string>> overlaps;
    for (const std::size_t i : candidates(building->bounds())) {
        const Value& parcel = records[i];
        if (!parcel.is_map()) {
            continue;
        }
        const Value identifier = parcel_full_identifier(parcel);
        // A parcel without a full identifier is passed over before any geometry is computed, as
        // there would be nothing to report for it.
        if (!py::truthy(identifier)) {
            continue;
        }
        // An outline that cannot be built leaves this parcel out, not the search.
        if (m_errors[i]) {
            continue;
        }
        const std::optional<geom::Geometry>& shape = m_polygons[i];
        if (!shape) {
            continue;
        }
        double area = 0.0;
        try {
            if (!building->intersects(*shape)) {
                continue;
            }
            // The area decides, not the contact: two outlines that share just an edge do
            // intersect, but with area 0, and fall below the threshold.
            area = building->intersection(*shape).area();
        } catch (const Error&) {
            // The geometry library could not compare the two: this parcel only is dropped.
            continue;
        }
        // The comparison is strict, so an overlap of exactly the minimum does not count.
        if (area > BUILDING_PARCEL_MIN_OVERLAP_M2) {
            overlaps.emplace_back(area, py::py_str(identifier));
        }
    }
    // The stable sort keeps parcels of equal area in list order, so the result is the same on each
    // run. Areas 12.0 for A, 40.5 for B and 12.0 for C give B, A, C.
    std::stable_sort(overlaps.begin(), overlaps.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    ValueList ordered;
    for (const auto& [area, identifier] : overlaps) {
        ordered.emplace_back(identifier);
    }
    return prefer_full_parcel_identifiers(Value::list(std::move(ordered)));
}

// --- index values of a building description ----------------------------------

std::optional<std::int64_t> spec_index_value(const Value& value) {
    // Turns an index given as a number, a boolean or a text into int64, so "3" and 3 mean the same
    // position. Negative values pass, since the range is the caller's to check. Nothing is
    // returned both for a value that is no integer and for one too large; index_beyond_int64 tells
    // the two apart for the message.
    try {
        if (value.is_int() || value.is_bool() || value.is_float() || value.is_str()) {
            const Value integer = py::py_int_value(value);
            if (integer.is_int() && !integer.is_big_int()) {
                return integer.as_int();
            }
        }
    } catch (const Error&) {
        // Not an integer: the caller reports the value as given.
    }
    return std::nullopt;
}

// --- register parcels ------------------------------------------------------------

void search_register_parcels(BuildingGeneration& generation, const db::Budynek& building,
                             std::vector<std::string>& target) {
    // 1. The building's own list of parcel ids.
    bool found = false;
    const Value listed = building.get_or("dzialki_ids_json");
    if (py::truthy(listed)) {
        // An error in this step is logged and goes no further. When the text cannot be read,
        // `found` is still false, so the outline search below takes over.
        try {
            if (!listed.is_str()) {
                throw TypeError("Lista działek budynku nie jest tekstem JSON (jest: " +
                                py::rodzaj_wartosci(listed) + ")");
            }
            const Value parsed = json::parse(listed.as_str());
            if (!parsed.is_sequence()) {
                throw TypeError("Lista działek budynku nie jest listą identyfikatorów (jest: " +
                                py::rodzaj_wartosci(parsed) + ")");
            }
            ValueList ids;
            for (const Value& id : parsed.elements()) {
                // Nulls are dropped before the queries. A list such as [null, 7] looks up parcel 7
                // only, and [null, null] leaves nothing to look up and falls through to the
                // geometry.
                if (!id.is_none()) {
                    ids.push_back(id);
                }
            }
            console::progress("[DEBUG WZDE BUDYNEK] dzialki_ids: " + py::py_repr(Value::list(ids)));
            if (ids.empty()) {
                console::warning(
                    "[DEBUG WZDE BUDYNEK] Lista dzialki_ids zawiera same wartosci null, "
                    "uzyta zostanie geometria");
            }
            for (const Value& id : ids) {
                // The lookup is bound to the project, so an id that belongs to another project's
                // parcel gives no row and leaves `found` as it was.
                const std::shared_ptr<db::Dzialka> parcel = project_parcel_by_id(generation, id);
                if (parcel) {
                    // Only an id naming a parcel of the project counts as found.
                    found = true;
                    const std::string identifier = parcel_row_identifier(*parcel);
                    target.push_back(identifier);
                    console::progress("[DEBUG WZDE BUDYNEK] Dzialka " + py::py_str(id) + ": " +
                                      identifier);
                }
            }
        } catch (const Error& e) {
            console::warning(std::string("[BŁĄD parsowania dzialki_ids_json] ") + e.what());
        }
    }

    // 2. The building's outline against the project's parcels.
    const Value outline = building.get_or("geometria_json");
    // The gate is `found`, not the size of the target list: one listed id that names a parcel of
    // the project is enough to skip the geometry, even when other ids matched nothing.
    if (!found && py::truthy(outline)) {
        console::warning("[FALLBACK] Szukanie dzialek po geometrii budynku");
        try {
            if (!outline.is_str()) {
                throw TypeError("Obrys budynku nie jest tekstem JSON (jest: " +
                                py::rodzaj_wartosci(outline) + ")");
            }
            const Value parsed = json::parse(outline.as_str());
            // Fewer than three points enclose no area, so such an outline is passed over without
            // an error and the older link remains as the last resort.
            if (parsed.is_sequence() && parsed.size() >= 3) {
                const ValueList& elements = parsed.elements();
                Value points = Value::list();
                // The first element settles the form for the whole outline: either maps with x and
                // y, or pairs. A mixed list fails in key_of or in the pair check. All points are
                // converted before any parcel is tested, so a bad corner adds no parcel from this
                // step.
                const bool maps = elements.front().is_map();
                for (const Value& element : elements) {
                    if (maps) {
                        points.push_back(Value::tuple({as_coordinate(key_of(element, "x")),
                                                       as_coordinate(key_of(element, "y"))}));
                    } else {
                        if (!element.is_sequence() || element.size() != 2) {
                            throw ValueError("a point of the outline is not two values: " +
                                             py::py_repr(element));
                        }
                        points.push_back(Value::tuple({as_coordinate(element.elements()[0]),
                                                       as_coordinate(element.elements()[1])}));
                    }
                }
                const std::optional<geom::Geometry> shape =
                    bound().shape_builders->polygon_from_points(points, Value());
                if (!shape) {
                    throw ValueError("brak poprawnej geometrii budynku");
                }
                const geom::Geometry centroid = shape->centroid();
                BuildingGeneration::RegisterParcels& parcels = generation.register_parcels();
                // The tree narrows the work to parcels whose box meets the building's, and the
                // failed ones are added so that their warnings appear. An empty shape has no
                // usable box, so just the failed parcels are visited.
                const std::vector<std::size_t> order =
                    shape->is_empty() ? parcels.failed
                                      : merged(parcels.tree.query(shape->bounds()), parcels.failed);
                for (const std::size_t i : order) {
                    const db::Dzialka& row = *parcels.rows[i];
                    // The guard is inside the loop: a parcel with a stored error, or one whose
                    // comparison fails, costs a warning and the search goes on with the next.
                    try {
                        if (parcels.errors[i]) {
                            std::rethrow_exception(parcels.errors[i]);
                        }
                        const std::optional<geom::Geometry>& pp = parcels.polygons[i];
                        if (!pp) {
                            continue;
                        }
                        // A parcel holding the centroid is taken without measuring the overlap, so
                        // a building smaller than the minimum area still finds its parcel. The
                        // others need a shared area above the minimum, which keeps out neighbours
                        // touched through small drawing differences.
                        if (pp->contains(centroid)) {
                            target.push_back(parcel_row_identifier(row));
                            console::progress("[DEBUG WZDE BUDYNEK] Dzialka " +
                                              parcel_row_number(row) + " contains centroid");
                        } else if (shape->intersects(*pp)) {
                            const double area = shape->intersection(*pp).area();
                            if (area > BUILDING_PARCEL_MIN_OVERLAP_M2) {
                                target.push_back(parcel_row_identifier(row));
                                console::progress("[DEBUG WZDE BUDYNEK] Dzialka " +
                                                  parcel_row_number(row) + " przeciecie " +
                                                  py::fixed(area, 2) + " m2");
                            }
                        }
                    } catch (const std::exception& e) {
                        console::warning("[BŁĄD przetwarzania działki " + parcel_row_number(row) +
                                         "] " + e.what());
                    }
                }
            }
        } catch (const std::exception& e) {
            failure_line("[BŁĄD geometrii]", e, true);
        }
    }

    // 3. The older single link.
    const Value single = building.get_or("dzialka_id");
    // Here the target list itself is tested, so the old link is used only when neither the listed
    // ids nor the outline gave anything. It too is looked up within the project, and a link
    // leading elsewhere adds nothing.
    if (target.empty() && py::truthy(single)) {
        console::warning("[FALLBACK STARY] dzialka_id: " + py::py_str(single));
        if (const std::shared_ptr<db::Dzialka> parcel = project_parcel_by_id(generation, single)) {
            target.push_back(parcel_row_identifier(*parcel));
        }
    }
}

// --- new-state parcels -------------------------------------------------------------

void search_new_state_parcels(BuildingGeneration& generation, const Value& record,
                              std::vector<std::string>& target, const NewStateParcelSearch& how) {
    try {
        // 1. The references; a single text is one reference.  A value that
        // holds no references (null, a number) fails only where they are
        // walked, after the identifiers the record carries are taken.
        Value refs =
            record.is_map() ? record.get_or("dzialki_gml_ids", Value::list()) : Value::list();
        if (refs.is_str()) {
            refs = Value::list({refs});
        }
        console::progress(how.references_tag + " dzialki_gml_ids: " + py::py_repr(refs));

        // 2. The identifiers the record carries.
        append_building_parcel_metadata(target, record);

        // 3. to 5. The project's parcels answering the references, then
        // those the outline covers.
        ProjectParcelIndex& parcels = how.new_state_only ? generation.new_state_parcel_index()
                                                         : generation.project_parcel_index();
        const Value geometry =
            record.is_map() ? record.get_or("geometria", Value::list()) : Value::list();
        // Without parcels there is nothing to match, and a malformed reference value then raises
        // no error. The identifiers taken from the record above remain the whole result.
        if (!parcels.empty()) {
            if (!refs.is_sequence()) {
                throw TypeError("Odniesienia budynku do działek nie są listą (jest: " +
                                py::rodzaj_wartosci(refs) + ")");
            }
            for (const Value& ref : refs.elements()) {
                try {
                    // Each reference is compared with every parcel and the loop does not stop at a
                    // hit, because one reference may match several parcels. The find() below keeps
                    // an identifier from being listed twice, also against those the record itself
                    // supplied.
                    for (const Value& parcel : parcels.parcels().elements()) {
                        if (!parcel_matches_ref(parcel, ref)) {
                            continue;
                        }
                        const Value full = parcel_full_id(parcel);
                        if (!py::truthy(full)) {
                            continue;
                        }
                        const std::string text = py::py_str(full);
                        if (std::find(target.begin(), target.end(), text) == target.end()) {
                            target.push_back(text);
                            if (how.log_matches) {
                                console::progress(how.references_tag + " " +
                                                  first_characters(py::py_str(ref), 40) + " -> " +
                                                  text + " (stan nowy)");
                            }
                        }
                    }
                } catch (const std::exception&) {
                    // With the guard a failing reference is dropped and the next one is tried.
                    // Without it the error goes to the outer handler and ends the whole search,
                    // overlap step included; identifiers collected so far stay in the target.
                    if (!how.per_reference_guard) {
                        throw;
                    }
                    // This reference only is dropped.
                }
            }
            ValueList overlap;
            for (std::string& id : parcels.ids_by_building_overlap(geometry)) {
                overlap.emplace_back(std::move(id));
            }
            // Overlap results come after the referenced ones and only where they are new, so the
            // order of the list is: carried identifiers, references, then covered parcels by
            // falling area.
            append_unique_ids(target, Value::list(std::move(overlap)));
        }

        // 6. The parcels under the vertices.
        if (how.vertex_fallback && target.empty() && !parcels.empty() && geometry.is_sequence() &&
            geometry.size() >= 3) {
            std::vector<geom::Coord> points;
            for (const Value& element : geometry.elements()) {
                points.push_back(
                    {as_coordinate(key_of(element, "x")), as_coordinate(key_of(element, "y"))});
            }
            double sx = 0.0;
            double sy = 0.0;
            for (const geom::Coord& c : points) {
                sx += c.x;
                sy += c.y;
            }
            // This is the plain average of the listed vertices, not the centroid of the area.
            // (0,0), (4,0), (4,4), (0,4) give sums of 8 and 8 and the mean (2,2). The division is
            // defined because at least three points are present.
            const geom::Coord mean{sx / static_cast<double>(points.size()),
                                   sy / static_cast<double>(points.size())};
            console::progress(how.references_tag +
                              " Wierzcholki: " + std::to_string(points.size()) + ", srodek (" +
                              py::fixed(mean.x, 2) + ", " + py::fixed(mean.y, 2) + ")");
            // A point that is no finite number meets no parcel; the geometry
            // library is never given one.
            std::vector<geom::Geometry> tests;
            const auto add_test = [&tests](const geom::Coord& c) {
                if (std::isfinite(c.x) && std::isfinite(c.y)) {
                    tests.push_back(geom::point(c.x, c.y));
                }
            };
            // The mean is tested besides the corners because a parcel lying wholly inside the
            // outline may hold no corner of it.
            add_test(mean);
            std::for_each(points.begin(), points.end(), add_test);
            const ValueList& records = parcels.parcels().elements();
            // A vertex that is no finite number leaves no box to search by:
            // every parcel is then tested, as the other vertices may still hit.
            const bool finite = std::all_of(points.begin(), points.end(), [](const geom::Coord& c) {
                return std::isfinite(c.x) && std::isfinite(c.y);
            });
            std::vector<std::size_t> order;
            if (finite) {
                // Each test point lies in the box of the vertices, the mean included, so no parcel
                // that could hold one is lost by asking the tree.
                order = parcels.candidates(bounds_of(points));
            } else {
                order.resize(records.size());
                std::iota(order.begin(), order.end(), std::size_t{0});
            }
            for (const std::size_t i : order) {
                // polygon() raises the stored error of a parcel whose outline failed, and no guard
                // stands inside this loop. Candidates come in ascending position, so hits ahead of
                // such a parcel are kept and those after it are not tested.
                const std::optional<geom::Geometry>& pp = parcels.polygon(i);
                if (!pp) {
                    continue;
                }
                const bool hit =
                    std::any_of(tests.begin(), tests.end(), [&](const geom::Geometry& point) {
                        // contains() is false for a point lying exactly on the boundary, so
                        // touches() is needed for a building whose corner stands on the parcel
                        // line. Such a corner counts for the parcels on both sides.
                        return pp->contains(point) || pp->touches(point);
                    });
                if (!hit) {
                    continue;
                }
                const Value pid =
                    records[i].is_map() ? records[i].get_or("id_full", Value("")) : Value("");
                if (py::truthy(pid)) {
                    const std::string text = py::py_str(pid);
                    if (std::find(target.begin(), target.end(), text) == target.end()) {
                        target.push_back(text);
                        if (how.log_matches) {
                            // A non-empty pid was read from a map, so get_or is valid on this
                            // record.
                            const Value nr = records[i].get_or("nr", Value("?"));
                            console::progress(how.references_tag + " Wierzcholek w dzialce " +
                                              py::py_str(nr) + ": " + text);
                        }
                    }
                }
            }
        }
    } catch (const std::exception& e) {
        // The error ends here and the target keeps what was found before it. Callers cannot tell a
        // partial list from a complete one except by this warning.
        failure_line(how.failure_tag, e, how.stack_trace);
    }
}

// Fills both results independently, as one identifier may have an active and a deleted record at
// once; the caller settles which of them counts. An empty identifier finds nothing, because the
// index holds no empty keys. Only the spaces around it are trimmed, so the case of letters still
// matters.
NewStateByIdentifier new_state_by_identifier(const NewStateBuildingIndex& index,
                                             const Value& identyfikator_budynku) {
    // The index is keyed by trimmed identifiers: so is the lookup.
    const std::string key = text::py_strip(py::text_or_empty(identyfikator_budynku));
    NewStateByIdentifier found;
    if (const auto it = index.active_by_id.find(key); it != index.active_by_id.end()) {
        found.matched = it->second;
    }
    if (const auto it = index.deleted_by_id.find(key); it != index.deleted_by_id.end()) {
        found.removed = it->second;
    }
    return found;
}

// --- kind "baza" ----------------------------------------------------------------------

namespace {

/// A base building that the new-state building list neither pairs nor holds
/// by its identifier.  When every parcel it stood on has left the new state
/// for other parcels of the mapping (a merge, a division), it cannot stand
/// there unchanged: it is listed as removed.  Otherwise its new state stays
/// the copy of the old one (a file of changed objects leaves unchanged
/// buildings out).  Either way a warning tells the host.
void unmatched_building_state(BuildingGeneration& generation, BuildingChangeData& data) {
    const std::string building = py::py_str(data.old_state.get_or("id"));
    // Reads data.old_state and data.old_parcel_ids, so both must be filled before this function is
    // called.
    const ParcelsMovedByMapping moved(RecordRef(*generation.projekt()));
    std::string former;
    // Starting from false for an empty list matters: a building with no known parcels would
    // otherwise pass the test below and be listed as removed.
    bool all_moved = !data.old_parcel_ids.empty();
    for (const std::string& id : data.old_parcel_ids) {
        const bool full = id.find('.') != std::string::npos;
        const std::string number = mapping_key_number(id);
        // One parcel that the mapping does not move onto others makes the result false for good.
        // The identifier is passed on whole only when it contains a dot; for a bare number such as
        // "109" an empty text goes in its place and the number alone is matched.
        all_moved = all_moved && !moved.onto(full ? id : std::string(), number).empty();
        former += (former.empty() ? "" : ", ") + number;
    }
    // The warnings are added to a list in the module's state, so they outlive this call and join
    // those of other buildings.
    std::vector<std::string>& warnings = module_state().ostrzezenia_wzde_budynku;
    if (all_moved) {
        // Replaces the copied state that the caller had set; the flag goes with it, so that the
        // empty state reads as a removal.
        data.new_state = empty_building_state();
        data.deleted_in_new_state = true;
        warnings.push_back("budynek " + building + " nie występuje w stanie nowym, a działki " +
                           former + " już nie ma: wykazano go jako usunięty");
        return;
    }
    warnings.push_back(
        "budynek " + building +
        " nie występuje w stanie nowym: plik stanu nowego nie ma jego rekordu, więc jego stan nowy "
        "przepisano ze stanu dotychczasowego (plik obiektów zmienionych pomija budynki "
        "niezmienione)");
}

} // namespace

// Gathers both states of one existing building and the parcels of each. A base row that cannot be
// found, or an unusable index, is thrown to the caller as ValueError, while trouble in the parcel
// searches is mostly logged and leaves shorter lists.
BuildingChangeData building_data_baza(BuildingGeneration& generation,
                                      const BuildingChangeSpec& spec) {
    BuildingChangeData data;
    data.kind = "baza";
    const Value spec_id = spec.is_map() ? spec.get_or("id") : Value();

    // 1. The base row, of this project only.
    std::shared_ptr<db::Budynek> base =
        generation.session()
            .query<db::Budynek>()
            .filter(db::col("id") == spec_id)
            .filter(db::col("projekt_id") == generation.projekt_id())
            .first();
    if (!base) {
        throw ValueError("Nie znaleziono budynku o ID " + py::py_str(spec_id));
    }
    const db::Budynek& b = *base;

    // 2. The old state.
    Value old_state = Value::map();
    old_state.set("id", b.get_or("identyfikator_budynku"));
    const Value area = b.get_or("powierzchnia_zabudowy");
    // A missing area and an area of 0 both show as a dash.
    old_state.set("pow_zab", py::truthy(area) ? area : Value("-"));
    old_state.set("kond_nadz", kondygnacje_lub_kreska(b.get_or("liczba_kondygnacji_nadziemnych")));
    const Value below = b.get_or("liczba_kondygnacji_podziemnych");
    // No value and zero both become the number 0 here, unlike the storeys above ground, which go
    // through their own helper.
    old_state.set("kond_podz", py::truthy(below) ? below : Value(0));
    const Value kind = b.get_or("rodzaj_budynku");
    old_state.set("rodzaj", py::truthy(kind) ? kind : Value("?"));
    old_state.set("adres", parsuj_adres_budynku(b.get_or("adres_json")));

    // 3. The pairing of the new-state records with the project's buildings.
    const NewStateBuildingIndex& index = generation.index();
    // All buildings of the project are needed, not just the chosen one: the pairing weighs the
    // records against every base building, and the rows are used again below to count shared
    // identifiers.
    const std::vector<std::shared_ptr<db::Budynek>> base_rows =
        generation.session()
            .query<db::Budynek>()
            .filter(db::col("projekt_id") == generation.projekt_id())
            .all();
    std::vector<BuildingRecord> base_refs;
    for (const auto& row : base_rows) {
        base_refs.emplace_back(*row);
    }
    const ValueList& records = index.buildings.elements();
    const std::vector<BuildingRecord> state_refs(records.begin(), records.end());
    // The keys are positions in index.buildings and the values are ids of base rows, so `position`
    // can be used directly on `records`.
    const std::map<std::size_t, Value> pairs =
        match_state_new_buildings_to_base_records(base_refs, state_refs);
    const Value base_id = b.get_or("id");

    // 4. The new-state position.
    std::optional<std::size_t> position;
    const Value given = spec.is_map() ? spec.get_or("stan_nowy_idx") : Value();
    if (given.is_none()) {
        // The map runs in ascending order, so if several records are paired with this building,
        // the one at the lowest position is taken.
        for (const auto& [p, id] : pairs) {
            if (py::py_eq(id, base_id)) {
                position = p;
                break;
            }
        }
    } else {
        const std::optional<std::int64_t> p = spec_index_value(given);
        if (!p) {
            if (const std::optional<std::string> beyond = index_beyond_int64(given)) {
                throw ValueError("Indeks stanu nowego budynku " + *beyond + " poza zakresem.");
            }
            throw ValueError("Niepoprawny indeks stanu nowego budynku: " + py::py_str(given));
        }
        // The range is tested on the signed value before the cast, as -1 would otherwise turn into
        // a huge position. With 3 records 0 to 2 are accepted; with none every index is refused.
        if (*p < 0 || *p >= static_cast<std::int64_t>(records.size())) {
            throw ValueError("Indeks stanu nowego budynku " + std::to_string(*p) +
                             " poza zakresem.");
        }
        position = static_cast<std::size_t>(*p);
        // A given index is refused only when the pairing gives that record to another building. A
        // record that is paired with nobody may be chosen by hand.
        if (const auto paired = pairs.find(*position);
            paired != pairs.end() && !py::py_eq(paired->second, base_id)) {
            throw ValueError("Stan nowy GML wskazuje inny budynek bazowy niz wybrany.");
        }
    }

    // 5. The candidate records.
    Value matched;
    Value removed;
    const std::optional<TextSet> active(index.active_keys);
    if (position) {
        const Value& r = records[*position];
        // At most one of the two is set. A record that is not deleted but whose version has ended
        // sets neither, and the new state then stays a copy of the old.
        if (is_deleted_building_data(r, active)) {
            removed = r;
        } else if (building_end_version_value(r).empty()) {
            matched = r;
        }
    }
    const std::string identifier = py::text_or_empty(b.get_or("identyfikator_budynku"));
    const std::string folded = text::casefold(text::py_strip(identifier));
    // Identifiers are compared trimmed and without regard to case, so " A1" and "a1" count as
    // shared. The building itself is in base_rows and counts as 1, so 1 means that nobody else
    // uses the identifier.
    const std::size_t sharing = static_cast<std::size_t>(
        std::count_if(base_rows.begin(), base_rows.end(), [&folded](const auto& row) {
            return text::casefold(text::py_strip(
                       py::text_or_empty(row->get_or("identyfikator_budynku")))) == folded;
        }));
    // With a shared identifier a record found by it could belong to either building, so the lookup
    // is left out. It is also skipped when a position is known, as the pairing or the caller has
    // already decided.
    if (!position && sharing == 1) {
        NewStateByIdentifier found =
            new_state_by_identifier(index, b.get_or("identyfikator_budynku"));
        matched = std::move(found.matched);
        removed = std::move(found.removed);
    }

    // 6. The new state.
    Value new_state = old_state;
    bool copied = false;
    // Removal is looked at first, so when the identifier has both a deleted and an active record,
    // the building is listed as removed.
    if (removed.is_map() && !removed.empty()) {
        new_state = empty_building_state();
        data.deleted_in_new_state = true;
    } else if (matched.is_map() && !matched.empty()) {
        data.new_state_record = matched;
        if (const Value* v = non_empty(matched, "id")) {
            new_state.set("id", *v);
        }
        if (const Value* v = non_empty(matched, "powierzchnia")) {
            new_state.set("pow_zab", *v);
        }
        // Storey counts go through present() and so accept 0, while the area goes through
        // non_empty(). With old values of 2 storeys below ground and area 120, a record giving 0
        // for both yields 0 storeys and leaves the area at 120.
        if (const Value* v = present(matched, "kondygnacje_nadziemne")) {
            new_state.set("kond_nadz", *v);
        }
        if (const Value* v = present(matched, "kondygnacje_podziemne")) {
            new_state.set("kond_podz", *v);
        }
        if (const Value* v = non_empty(matched, "rodzaj")) {
            new_state.set("rodzaj", *v);
        }
        if (const Value* v = non_empty(matched, "adres")) {
            new_state.set("adres", *v);
        }
    } else {
        // Marks that no usable record was found, which differs from a record whose values happen
        // to equal the old ones.
        copied = true;
    }
    data.old_state = std::move(old_state);
    data.new_state = std::move(new_state);

    // 7. to 9. The parcels of each state.
    console::progress("");
    console::progress("[DEBUG WZDE BUDYNEK] Budynek " + identifier);
    console::progress("[DEBUG WZDE BUDYNEK] dzialki_ids_json: " +
                      py::py_str(b.get_or("dzialki_ids_json")));
    // This has to run before unmatched_building_state, which judges the building by the parcels
    // collected here.
    search_register_parcels(generation, b, data.old_parcel_ids);
    // A known position means the building does have a record, and an empty list says nothing about
    // missing buildings, so in both cases the plain copy stands without a warning.
    if (copied && !position && !index.buildings.empty()) {
        unmatched_building_state(generation, data);
    }
    // The record is set only in the matched branch, so a removed or copied building gets no search
    // here and its list of new parcels stays as it was.
    if (!data.new_state_record.is_none()) {
        NewStateParcelSearch how;
        how.per_reference_guard = true;
        how.vertex_fallback = true;
        how.log_matches = true;
        search_new_state_parcels(generation, data.new_state_record, data.new_parcel_ids, how);
    }
    // `b` refers to the row that `base` owns, so ownership is handed over last, after the final
    // use of `b`.
    data.base_building = std::move(base);
    return data;
}

} // namespace kal::dossier_core::detail
