// The web-feature planning import: zone and plan features of a web feature
// service's GeoJSON answer into drawing entities of the planning codes, with
// the answer's coordinates brought into the scene's system through PROJ.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <proj.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "host/reference_frames/reference_frames.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"
#include "sketchboard/feature_bridge/planning_shared.hpp"

namespace kal::sketchboard::feature_bridge {

namespace {

namespace rf = kal::host::reference_frames;

/// One PROJ context per thread, network off.
class ProjContext {
public:
    ProjContext() : m_ctx(proj_context_create()) {
        // With the network off PROJ does not download grid files, so a transformation uses what is
        // installed locally.
        proj_context_set_enable_network(m_ctx, 0);
        // Failures come back as errors with PROJ's reason; nothing is logged.
        proj_log_level(m_ctx, PJ_LOG_NONE);
    }
    ~ProjContext() { proj_context_destroy(m_ctx); }
    // A copy would destroy the same context twice.
    ProjContext(const ProjContext&) = delete;
    ProjContext& operator=(const ProjContext&) = delete;
    PJ_CONTEXT* get() const noexcept { return m_ctx; }

private:
    PJ_CONTEXT* m_ctx;
};

// A PROJ context must not be used by two threads at once, so each thread gets its own, created on
// first use and destroyed when the thread ends. A PJ made from it stays tied to that context and
// must be destroyed before it.
PJ_CONTEXT* thread_context() {
    thread_local ProjContext context;
    return context.get();
}

// Lets unique_ptr release PROJ objects through proj_destroy, also when an exception leaves the
// scope.
struct PjDeleter {
    void operator()(PJ* pj) const noexcept { proj_destroy(pj); }
};
using PjPtr = std::unique_ptr<PJ, PjDeleter>;

/// The transformation from one EPSG system to another in the traditional
/// GIS axis order; kal::RuntimeError with PROJ's reason.
PjPtr make_transformation(int source, int target) {
    PJ_CONTEXT* ctx = thread_context();
    const std::string from = "EPSG:" + std::to_string(source);
    const std::string to = "EPSG:" + std::to_string(target);
    PjPtr raw(proj_create_crs_to_crs(ctx, from.c_str(), to.c_str(), nullptr));
    // Many EPSG systems list northing before easting; the normalised object takes and gives east
    // first, as GeoJSON positions are written. It is a new object, so raw is freed on return. A
    // failed first step passes on as null, and one check serves both.
    PjPtr normalised(raw ? proj_normalize_for_visualization(ctx, raw.get()) : nullptr);
    if (!normalised) {
        // The error number may be 0 even though no object came back, hence the fallback wording.
        const int err = proj_context_errno(ctx);
        const char* reason = err != 0 ? proj_context_errno_string(ctx, err) : nullptr;
        throw kal::RuntimeError("nie mozna utworzyc przeliczenia " + from + " -> " + to + " (" +
                                (reason != nullptr ? reason : "nieznany uklad") + ")");
    }
    return normalised;
}

std::string missing_field_message(const char* field) {
    return std::string("Konfiguracja zrodla WFS nie ma pola '") + field + "'";
}

// Reads a setting at the moment it is needed: an unset one throws KeyError with its name, while an
// empty string counts as set and passes. The reference points into the config, which must outlive
// it.
template <class T> const T& field(const std::optional<T>& value, const char* name) {
    if (!value) {
        throw kal::KeyError(missing_field_message(name));
    }
    return *value;
}

// Reduces the setting to a number, with 0 standing for no system given. Empty values and blank
// text give 0, which make_wfs_transform takes as a reason not to transform.
int epsg_of(const kal::Value& value) {
    if (!kal::py::truthy(value)) {
        return 0;
    }
    if (value.is_str() && kal::py::trimmed_text(value).empty()) {
        return 0;
    }
    return static_cast<int>(kal::py::py_int(value));
}

/// A member of a feature that must be a map when present.
kal::Value map_member(const kal::Value& feature, const char* key, std::size_t number,
                      const char* what) {
    // An absent member reads as an empty map. A feature without the geometry key therefore has a
    // geometry without a type, which yields no outlines and no error.
    const kal::Value* value = feature.find(key);
    if (value == nullptr) {
        return kal::Value::map();
    }
    if (!value->is_map()) {
        throw kal::TypeError(std::string("[WFS] ") + what + " nr " + std::to_string(number) +
                             ": '" + key + "' nie jest obiektem JSON");
    }
    return *value;
}

/// The first alternative that is not empty, else the last one's value.
kal::Value first_of(const kal::Value& props, std::initializer_list<std::string> names) {
    kal::Value last("");
    for (const std::string& name : names) {
        // An empty name stands for an empty string. Placed last, it replaces a falsy leftover:
        // with plan set to null, the names plan and "" give "", while plan alone would give the
        // null itself.
        const kal::Value* value = name.empty() ? nullptr : props.find(name);
        last = value == nullptr ? kal::Value("") : *value;
        if (kal::py::truthy(last)) {
            return last;
        }
    }
    return last;
}

kal::Value prop(const kal::Value& props, const std::string& name) {
    const kal::Value* value = props.find(name);
    return value == nullptr ? kal::Value("") : *value;
}

// Writes points as [x, y] lists, the form _geojson_centroid reads back.
kal::Value points_value(const std::vector<PointXY>& ring) {
    kal::ValueList points;
    points.reserve(ring.size());
    for (const auto& [x, y] : ring) {
        points.push_back(kal::Value::list({kal::Value(x), kal::Value(y)}));
    }
    return kal::Value::list(std::move(points));
}

kal::Value holes_value(const std::vector<std::vector<PointXY>>& holes) {
    return planning::rings_value(holes);
}

/// A ring of the answer as a drawing ring (open, at least three points, or empty).
std::vector<PointXY> convert_ring(const kal::Value& ring,
                                  const GmlFileImporter::WfsTransform& transformer) {
    std::vector<PointXY> points;
    // A null or empty ring is no error and just gives no points; anything else that is not a list
    // throws below.
    if (ring.is_none() || (ring.is_sequence() && ring.empty())) {
        return points;
    }
    if (!ring.is_sequence()) {
        throw kal::TypeError("[WFS] Pierscien geometrii nie jest lista: " + kal::py::py_repr(ring));
    }
    for (const auto& position : ring.elements()) {
        if (!position.is_sequence()) {
            throw kal::TypeError("[WFS] Pozycja geometrii nie jest lista: " +
                                 kal::py::py_repr(position));
        }
        // Positions with fewer than two members are dropped; members after the second, such as a
        // height, are ignored.
        if (position.size() < 2) {
            continue;
        }
        const auto x = kal::py::float_or_none(position.at(0));
        const auto y = kal::py::float_or_none(position.at(1));
        // Numeric text is refused as well, even where float_or_none can read it.
        if (!x || !y || position.at(0).is_str() || position.at(1).is_str()) {
            throw kal::TypeError("[WFS] Wspolrzedne pozycji nie sa liczbami: " +
                                 kal::py::py_repr(position));
        }
        if (!std::isfinite(*x) || !std::isfinite(*y)) {
            throw WfsCoordinateError("wspolrzedne pozycji nie sa liczbami skonczonymi: " +
                                     kal::py::py_repr(position));
        }
        if (transformer) {
            PointXY point;
            // Turns a standard exception from the transformer into one type, by which
            // feature_parts knows to skip this feature and not end the import.
            try {
                point = transformer(*x, *y);
            } catch (const std::exception& error) {
                throw WfsPointTransformError(error.what());
            }
            if (!std::isfinite(point.first) || !std::isfinite(point.second)) {
                throw WfsPointTransformError("przeliczenie pozycji " + kal::py::py_repr(position) +
                                             " nie dalo liczb skonczonych");
            }
            points.push_back(point);
        } else {
            points.emplace_back(*x, *y);
        }
    }
    // GeoJSON repeats the first position at the end, while drawing rings are open. Exact
    // comparison still works after a transformation, because equal input gives equal output.
    if (points.size() >= 2 && points.front() == points.back()) {
        points.pop_back();
    }
    // Runs after the closing point is gone: the four positions of a closed triangle leave three
    // and stay, while A, B, A leaves two and is emptied.
    if (points.size() <= 2) {
        points.clear();
    }
    return points;
}

} // namespace

// Checks types but not presence. Absent text keys leave their optionals unset, and the KeyError
// comes from field() when an import reads them. The name is stored whatever its type, since
// wfs_source_name turns it into text.
WfsSourceConfig WfsSourceConfig::from_value(const kal::Value& map) {
    if (!map.is_map()) {
        throw kal::ValueError("Konfiguracja zrodla WFS musi byc obiektem JSON");
    }
    WfsSourceConfig config;
    if (const kal::Value* epsg = map.find("response_epsg")) {
        if (!epsg->is_none() && !epsg->is_int() && !epsg->is_str()) {
            throw kal::ValueError(
                "Pole 'response_epsg' konfiguracji WFS musi byc liczba calkowita");
        }
        // Kept as given, number or text; epsg_of does the conversion when the import starts.
        config.response_epsg = *epsg;
    }
    const auto text = [&](const char* key, std::optional<std::string>& target) {
        if (const kal::Value* value = map.find(key)) {
            if (!value->is_str()) {
                throw kal::ValueError(std::string("Pole '") + key +
                                      "' konfiguracji WFS musi byc tekstem");
            }
            target = value->as_str();
        }
    };
    text("oznaczenie_field", config.oznaczenie_field);
    text("nazwa_field", config.nazwa_field);
    text("rysunek_field", config.rysunek_field);
    text("gml_link_field", config.gml_link_field);
    if (const kal::Value* name = map.find("name")) {
        config.name = *name;
    }
    return config;
}

// Brings both polygon types to one list, then turns each entry into an outer ring with its holes.
// Other types, such as Point or LineString, give an empty list, while malformed members throw
// TypeError. Ring conversion may also throw WfsPointTransformError or WfsCoordinateError, which
// end the whole geometry and not just one part.
std::vector<GmlFileImporter::WfsPart>
GmlFileImporter::_geojson_to_polygon_parts(const kal::Value& geom,
                                           const WfsTransform& transformer) const {
    if (!geom.is_map()) {
        throw kal::TypeError("[WFS] Geometria nie jest obiektem JSON: " + kal::py::py_repr(geom));
    }
    const kal::Value* type_value = geom.find("type");
    const std::string type =
        type_value != nullptr && type_value->is_str() ? type_value->as_str() : "";
    const kal::Value* coordinates_value = geom.find("coordinates");
    const kal::Value coordinates =
        coordinates_value == nullptr ? kal::Value::list() : *coordinates_value;
    std::vector<kal::Value> polygons;
    if (type == "Polygon") {
        // Empty coordinates are filtered out here and in the MultiPolygon branch, so at(0) below
        // has a ring to read.
        if (kal::py::truthy(coordinates)) {
            polygons.push_back(coordinates);
        }
    } else if (type == "MultiPolygon") {
        if (!coordinates.is_sequence() && kal::py::truthy(coordinates)) {
            throw kal::TypeError("[WFS] Wspolrzedne MultiPolygon nie sa lista");
        }
        if (coordinates.is_sequence()) {
            for (const auto& member : coordinates.elements()) {
                if (kal::py::truthy(member)) {
                    polygons.push_back(member);
                }
            }
        }
    } else {
        return {};
    }
    std::vector<WfsPart> parts;
    for (const auto& polygon : polygons) {
        if (!polygon.is_sequence()) {
            throw kal::TypeError("[WFS] Poligon nie jest lista pierscieni: " +
                                 kal::py::py_repr(polygon));
        }
        std::vector<PointXY> outer = convert_ring(polygon.at(0), transformer);
        // Without a usable outer ring the polygon is dropped together with its holes, which are
        // not even converted.
        if (outer.empty()) {
            continue;
        }
        std::vector<std::vector<PointXY>> holes;
        for (std::size_t i = 1; i < polygon.size(); ++i) {
            std::vector<PointXY> hole = convert_ring(polygon.at(i), transformer);
            if (!hole.empty()) {
                holes.push_back(std::move(hole));
            }
        }
        parts.emplace_back(std::move(outer), std::move(holes));
    }
    return parts;
}

// Keeps the outer rings and drops the holes.
std::vector<std::vector<PointXY>>
GmlFileImporter::_geojson_to_polygons(const kal::Value& geom,
                                      const WfsTransform& transformer) const {
    std::vector<std::vector<PointXY>> rings;
    for (auto& part : _geojson_to_polygon_parts(geom, transformer)) {
        rings.push_back(std::move(part.first));
    }
    return rings;
}

// Finds an anchor for a label. When geometry_available() holds, it comes from point_on_surface
// with the holes passed along; otherwise it is the mean of the vertices, so (0,0), (4,0), (4,4),
// (0,4) give (2, 2). Unreadable input gives a pair of empty values, so callers must test both
// halves before use.
std::pair<std::optional<double>, std::optional<double>>
GmlFileImporter::_geojson_centroid(const kal::Value& points,
                                   const kal::Value& interior_rings) const {
    if (!points.is_sequence() || points.size() < 3) {
        return {};
    }
    try {
        if (geometry_available()) {
            const std::vector<PointXY> shell = planning::ring_points(points.elements(), "obrysie");
            std::vector<std::vector<PointXY>> holes;
            if (interior_rings.is_sequence()) {
                for (const auto& ring : interior_rings.elements()) {
                    if (!ring.is_sequence()) {
                        return {};
                    }
                    holes.push_back(planning::ring_points(ring.elements(), "otworze"));
                }
            }
            return planning::point_on_surface(shell, holes);
        }
        double sum_x = 0.0;
        double sum_y = 0.0;
        for (const auto& item : points.elements()) {
            // The plain mean checks positions itself, since ring_points is not used on this path;
            // one bad position voids the result.
            if (!item.is_sequence() || item.size() != 2 || !item.at(0).is_number() ||
                !item.at(1).is_number()) {
                return {};
            }
            sum_x += *kal::py::float_or_none(item.at(0));
            sum_y += *kal::py::float_or_none(item.at(1));
        }
        const auto n = static_cast<double>(points.size());
        return {sum_x / n, sum_y / n};
    } catch (const std::exception&) {
        // An outline that does not read has no centroid (both halves absent).
        return {};
    }
}

namespace {

using WfsPart = GmlFileImporter::WfsPart;
using WfsTransform = GmlFileImporter::WfsTransform;

// The transformation from the answer's system to the scene's, when the two
// differ; `transformation` holds the PROJ object for the length of the call.
WfsTransform make_wfs_transform(const WfsSourceConfig& config, int scene_epsg,
                                PjPtr& transformation) {
    // An empty transformer means coordinates are taken as they are, and convert_ring tests for
    // that.
    WfsTransform transformer;
    const int response_epsg = epsg_of(config.response_epsg);
    // A conversion needs two known, different systems. Response 4326 and scene 2180 make one;
    // response 0 with scene 2180 does not, and the answer is drawn with its own numbers.
    if (response_epsg != 0 && scene_epsg != 0 && response_epsg != scene_epsg) {
        try {
            // Stored through the caller's reference because the lambda keeps just a raw pointer:
            // the caller's PjPtr must live as long as the transformer is used.
            transformation = make_transformation(response_epsg, scene_epsg);
            const auto engine = kal::plugin::require_module<rf::Api>(rf::MODULE_NAME);
            // Stands ahead of the lambda and inside the try, so an error here ends the import once
            // and does not surface point by point as skipped features.
            kal::plugin::require_function(engine->_transform_point_east_north, "CADRasterCRSEngine",
                                          rf::MODULE_NAME);
            PJ* pj = transformation.get();
            transformer = [engine, pj, response_epsg, scene_epsg](double x, double y) {
                return engine->_transform_point_east_north(x, y, response_epsg, scene_epsg, pj);
            };
            kal::console::progress(
                "[WFS] Transformacja koordynatow: EPSG:" + std::to_string(response_epsg) +
                " -> EPSG:" + std::to_string(scene_epsg));
        } catch (const std::exception& error) {
            // Entities in the answer's system would land in the wrong place
            // of the drawing: the call fails instead.
            kal::console::warning(std::string("[WFS] Import przerwany: ") + error.what());
            throw;
        }
    }
    return transformer;
}

// The source's name, read for each outline, so that a record without it
// fails only a run that draws one.
std::string wfs_source_name(const WfsSourceConfig& config) {
    return "WFS " + kal::py::py_str(field(config.name, "name"));
}

// The outlines of a feature's geometry in the scene's system. A feature with
// a point that does not transform gives nothing: an outline with one vertex
// in the answer's system would be drawn wrong. Nor does one with a
// coordinate of NaN or an infinity.
std::optional<std::vector<WfsPart>> feature_parts(const GmlFileImporter& importer,
                                                  const kal::Value& geometry, const char* what,
                                                  std::size_t number, const kal::Value& label,
                                                  const WfsTransform& transformer) {
    const auto skipped = [&](const std::string& reason) {
        kal::console::warning(std::string("[WFS] ") + what + " nr " + std::to_string(number) +
                              " (" + kal::py::py_str(label) + ") pominieto, " + reason);
    };
    // These two types skip the feature with a warning. A TypeError for malformed JSON passes
    // through and ends the import.
    try {
        return importer._geojson_to_polygon_parts(geometry, transformer);
    } catch (const WfsPointTransformError& error) {
        skipped(std::string("blad transformacji: ") + error.what());
    } catch (const WfsCoordinateError& error) {
        skipped(error.what());
    }
    // The callers treat this like an empty list: no outline and no label.
    return std::nullopt;
}

// The filled outlines of one zone feature and the label of its designation.
void import_zone(const GmlFileImporter& importer, const WfsSourceConfig& config,
                 const kal::Value& feature, std::size_t number,
                 const planning::PaletteNames& palette, const WfsTransform& transformer,
                 EntityList& result) {
    if (!feature.is_map()) {
        throw kal::TypeError("[WFS] Strefa nr " + std::to_string(number) +
                             " nie jest obiektem JSON");
    }
    const kal::Value props = map_member(feature, "properties", number, "Strefa");
    const kal::Value geometry = map_member(feature, "geometry", number, "Strefa");
    // The configured field goes first, then the fixed names. field() throws when the setting is
    // unset, even if the feature itself carries one of the fallback names.
    const kal::Value designation = first_of(
        props, {field(config.oznaczenie_field, "oznaczenie_field"), "etykieta", "oznaczenie"});
    const kal::Value plan_name =
        first_of(props, {field(config.nazwa_field, "nazwa_field"), "plan", ""});
    const auto parts =
        feature_parts(importer, geometry, "Strefa", number, designation, transformer);
    if (!parts || parts->empty()) {
        return;
    }
    const std::string designation_text = kal::py::text_or_empty(designation);
    // Taken once from the designation, so the parts of a multipolygon share one fill.
    const int fill = importer._mpzp_fill_aci(designation_text);
    for (const auto& [outer, holes] : *parts) {
        if (outer.size() < 3) {
            continue;
        }
        EntityPtr entity = planning::outline("MPSP", palette.STREFA_OUTLINE_COLOR_ACI, outer,
                                             "GM_MPZP_AREA_DIVIDER", 70, "MPSP");
        entity->fill_color = fill;
        kal::Value attrs = kal::Value::map(
            {{"oznaczenie", designation},
             {"opis_oznac", first_of(props, {"opis_oznac", "opis"})},
             {"rodzaj_oznaczenia", first_of(props, {"Rodzaj_oznaczenia", "stylms"})},
             {"nazwa_mpzp", plan_name},
             {"www", prop(props, "WWW")},
             {"plan", prop(props, "plan")},
             {"plan_id", prop(props, "plan_id")},
             {"zrodlo", kal::Value(wfs_source_name(config))}});
        // The key is set just for outlines with holes, so readers must expect it to be absent.
        if (!holes.empty()) {
            attrs.set("interior_rings", holes_value(holes));
        }
        entity->gml_attributes = std::move(attrs);
        result.push_back(std::move(entity));
    }
    // One label per feature, placed on the first part, however many outlines were drawn. If no
    // point can be found there, the label is left out.
    if (kal::py::truthy(designation)) {
        const auto& [outer, holes] = parts->front();
        const auto point = importer._geojson_centroid(points_value(outer), holes_value(holes));
        if (point.first && point.second) {
            result.push_back(planning::label("MPSP_OPIS", palette.STREFA_OUTLINE_COLOR_ACI,
                                             {*point.first, *point.second},
                                             kal::py::py_str(designation), 3.0, "MPSP"));
        }
    }
}

// Adds a link to the list unless it is empty or already there.
void add_once(std::vector<std::string>& list, const kal::Value& link) {
    if (!kal::py::truthy(link)) {
        return;
    }
    // Links are compared as text, and the first occurrence keeps its place in the list.
    const std::string text = kal::py::py_str(link);
    if (std::find(list.begin(), list.end(), text) == list.end()) {
        list.push_back(text);
    }
}

// The links of one plan feature, its boundary outlines and the label of its title.
void import_plan(GmlFileImporter& importer, const WfsSourceConfig& config,
                 const kal::Value& feature, std::size_t number,
                 const planning::PaletteNames& palette, const WfsTransform& transformer,
                 EntityList& result) {
    if (!feature.is_map()) {
        throw kal::TypeError("[WFS] Plan nr " + std::to_string(number) + " nie jest obiektem JSON");
    }
    const kal::Value props = map_member(feature, "properties", number, "Plan");
    const kal::Value geometry = map_member(feature, "geometry", number, "Plan");
    // An empty title in the configured field gives way to the two fixed names below; the trailing
    // empty string makes a title that is still missing "" and not null.
    kal::Value title = first_of(props, {field(config.nazwa_field, "nazwa_field"), ""});
    if (!kal::py::truthy(title)) {
        title = first_of(props, {"Nazwa_planu", "tytul", ""});
    }
    const kal::Value drawing = first_of(props, {field(config.rysunek_field, "rysunek_field"), ""});
    const std::string& gml_field = field(config.gml_link_field, "gml_link_field");
    // An empty gml_link_field skips the configured lookup. The link is then sought under app, as
    // it also is when the configured field holds nothing.
    kal::Value gml_link = gml_field.empty() ? kal::Value("") : first_of(props, {gml_field, ""});
    if (!kal::py::truthy(gml_link)) {
        gml_link = first_of(props, {"app", ""});
    }
    // Links are gathered before the geometry is read, so a plan that is skipped or has no outline
    // still contributes its links.
    add_once(importer._mpzp_rysunek_urls, drawing);
    add_once(importer._mpzp_rysunek_urls, prop(props, "rysunek_lacze"));
    add_once(importer._mpzp_rysunek_urls, prop(props, "geotiff"));
    add_once(importer._mpzp_gml_app_urls, gml_link);

    const auto parts = feature_parts(importer, geometry, "Plan", number, title, transformer);
    if (!parts || parts->empty()) {
        return;
    }
    for (const auto& [outer, holes] : *parts) {
        if (outer.size() < 3) {
            continue;
        }
        EntityPtr entity =
            planning::outline("MPGR", palette.GRANICA_COLOR_ACI, outer, "GM_MPZP_PLAN_BOUNDARY",
                              palette.GRANICA_LINEWEIGHT, "MPGR");
        kal::Value attrs = kal::Value::map(
            {{"tytul", title},
             {"status", prop(props, "status")},
             {"obowiazuje_od", first_of(props, {"obowiazujeod", "obowiazujeOd"})},
             {"uchwala", first_of(props, {"uchwala", "numeruchwaly"})},
             {"dokument_numer", prop(props, "dokument_numer")},
             {"dokument_lacze", first_of(props, {"dokument_lacze", "dokumentUchwalajacy"})},
             {"geotiff", first_of(props, {"geotiff", "rysunek"})},
             {"legenda", first_of(props, {"legenda", "link_legenda"})},
             {"plan_oznaczenie", first_of(props, {"plan_oznaczenie", "oznaczenie", "id"})},
             {"gml_app", gml_link},
             {"zrodlo", kal::Value(wfs_source_name(config))}});
        if (!holes.empty()) {
            attrs.set("interior_rings", holes_value(holes));
        }
        entity->gml_attributes = std::move(attrs);
        result.push_back(std::move(entity));
    }
    // As with zones, a single label goes on the first part; a plan without a title has none.
    if (kal::py::truthy(title)) {
        const auto& [outer, holes] = parts->front();
        const auto point = importer._geojson_centroid(points_value(outer), holes_value(holes));
        if (point.first && point.second) {
            result.push_back(planning::label("MPGR_OPIS", palette.GRANICA_COLOR_ACI,
                                             {*point.first, *point.second}, kal::py::py_str(title),
                                             5.0, "MPGR"));
        }
    }
}

} // namespace

// Runs zones first and then plans, in the order given, and returns their entities in one list. The
// link lists on the importer are emptied at the start, so afterwards they describe this call; if
// an exception ends the run, the entities are lost but links gathered up to then remain.
EntityList GmlFileImporter::_import_mpzp_wfs(const WfsSourceConfig& config,
                                             const kal::ValueList& features_przeznaczenia,
                                             const kal::ValueList& features_plany, int scene_epsg) {
    const planning::PaletteNames palette = planning::bind_palette(false);
    EntityList result;
    _mpzp_rysunek_urls.clear();
    _mpzp_gml_app_urls.clear();
    // The transformation exists for this call only.
    PjPtr transformation;
    // The PjPtr must be declared above the transformer: locals are destroyed in reverse order, so
    // the PROJ object outlives the lambda that points to it.
    const WfsTransform transformer = make_wfs_transform(config, scene_epsg, transformation);
    // Numbers start at 1 and begin again for plans, so a message names the position within its own
    // list.
    std::size_t number = 0;
    for (const auto& feature : features_przeznaczenia) {
        import_zone(*this, config, feature, ++number, palette, transformer, result);
    }
    number = 0;
    for (const auto& feature : features_plany) {
        import_plan(*this, config, feature, ++number, palette, transformer, result);
    }
    return result;
}

} // namespace kal::sketchboard::feature_bridge
