// An overhead power or telecommunication line laid out between its poles:
// the host's span layout names the axis's overhead line type and places
// span symbols (or falls back to the compact class marks), the axis becomes
// a plain continuous line, and the pole positions valid at the axis's moment
// of the register history are looked up once per change of the objects.

#include "sketchboard/feature_bridge/detail/overhead_axis.hpp"

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "host/aerial_line_arrangement/aerial_line_arrangement.hpp"
#include "host/aerial_line_stations/aerial_line_stations.hpp"
#include "host/stock_glyphs/stock_glyphs.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/detail/conversion.hpp"
#include "sketchboard/feature_bridge/detail/decorations.hpp"
#include "sketchboard/feature_bridge/detail/historical_validity.hpp"
#include "sketchboard/feature_bridge/detail/overhead_marks.hpp"
#include "sketchboard/feature_bridge/detail/sketch_services.hpp"

namespace kal::sketchboard::feature_bridge::detail {

namespace {

namespace ala = kal::host::aerial_line_arrangement;
namespace als = kal::host::aerial_line_stations;
namespace sg = kal::host::stock_glyphs;

const CodeSet& pole_codes() {
    static const CodeSet codes{"SUPP"};
    return codes;
}

/// One "POINT" pole entity per pole point, in order.
EntityList pole_entities(const Points& points) {
    EntityList poles;
    poles.reserve(points.size());
    for (const PointXY& point : points) {
        EntityPtr pole = kal::host::sheet_items::make_entity();
        pole->entity_type = "POINT";
        pole->gml_code = "SUPP";
        pole->points = {point};
        poles.push_back(std::move(pole));
    }
    return poles;
}

/// The pole candidates of the historical objects with their validity
/// periods and pole entities, indexed once per generation.
const GmlFileImporter::SuppCandidateIndex& historical_pole_index(GmlFileImporter& importer) {
    auto& index = importer._historical_supp_candidates;
    const std::uint64_t generation = importer._edge_all_gml_objects.generation();
    if (!index || index->generation != generation) {
        GmlFileImporter::SuppCandidateIndex fresh;
        fresh.generation = generation;
        for (const GMLObjectPtr& candidate : importer._edge_all_gml_objects) {
            if (candidate &&
                pole_codes().contains(std::as_const(importer)._get_gml_code(*candidate))) {
                fresh.candidates.push_back(candidate);
                fresh.poles.push_back(pole_entities(supp_pole_points(importer, {candidate})));
            }
        }
        fresh.validity = std::make_shared<const HistoricalValidity>(fresh.candidates);
        index = std::move(fresh);
    }
    return *index;
}

/// The pole entities valid at the version start of `obj`, as
/// `GmlFileImporter::_historical_edge_objects` over all register objects finds them, and
/// whether that answer may be incomplete.
std::pair<EntityList, bool> historical_poles(GmlFileImporter& importer, const GMLObject& obj) {
    const GmlFileImporter::SuppCandidateIndex& index = historical_pole_index(importer);
    const auto [valid, incomplete] = index.validity->valid_at(obj);
    EntityList poles;
    for (const std::size_t i : valid) {
        append(poles, index.poles[i]);
    }
    return {std::move(poles), incomplete};
}

/// The pole points of the current objects of `_gml_objects` and their pole
/// entities, computed once per generation.
const GmlFileImporter::SuppPoleCache& current_poles(GmlFileImporter& importer) {
    auto& cache = importer._current_supp_pole_points;
    const std::uint64_t generation = importer._gml_objects.generation();
    if (!cache || cache->generation != generation) {
        std::vector<GMLObjectPtr> current;
        for (const GMLObjectPtr& candidate : importer._gml_objects) {
            if (candidate && !closed_version(*candidate)) {
                current.push_back(candidate);
            }
        }
        Points points = supp_pole_points(importer, current);
        EntityList entities = pole_entities(points);
        cache = GmlFileImporter::SuppPoleCache{generation, std::move(points), std::move(entities)};
    }
    return *cache;
}

/// The entity as the source of its class for the compact marks.
OverheadClassSource class_source(const DxfEntity& axis) {
    OverheadClassSource source;
    source.gml_code = axis.gml_code;
    if (const kal::Value* type = axis.extra.find("object_type");
        type != nullptr && type->is_str()) {
        source.object_type = type->as_str();
    }
    source.gml_attributes = axis.gml_attributes;
    if (const kal::Value* typ = axis.extra.find("typ_przewodu")) {
        source.typ_przewodu = *typ;
    }
    source.fields = axis.extra;
    return source;
}

} // namespace

Points supp_pole_points(const GmlFileImporter& importer,
                        const std::vector<GMLObjectPtr>& candidates) {
    Points points;
    for (const GMLObjectPtr& candidate : candidates) {
        if (!candidate || importer._get_gml_code(*candidate) != "SUPP" ||
            field_text(*candidate, "status") == "p") {
            continue;
        }
        for (const auto& [first, second] : candidate->coordinates) {
            points.emplace_back(second, first);
        }
    }
    return points;
}

EntityList prepare_overhead_axis(GmlFileImporter& importer, DxfEntity& axis, const GMLObject* obj) {
    const auto arrangement = kal::plugin::require_module<ala::Api>(ala::MODULE_NAME);
    kal::plugin::require_function(arrangement->OverheadSpanLayout, "OverheadSpanLayout",
                                  ala::MODULE_NAME);
    const auto glyphs = kal::plugin::require_module<sg::Api>(sg::MODULE_NAME);
    kal::plugin::require_function(glyphs->expand_builtin_shape, "expand_builtin_shape",
                                  sg::MODULE_NAME);
    const auto stations = kal::plugin::require_module<als::Api>(als::MODULE_NAME);
    kal::plugin::require_text(stations->OVERHEAD_SOURCE_LINETYPE_KEY,
                              "OVERHEAD_SOURCE_LINETYPE_KEY", als::MODULE_NAME);

    const std::shared_ptr<ala::OverheadSpanLayout> layout =
        arrangement->OverheadSpanLayout(importer.drawing_scale);
    if (!layout) {
        throw kal::TypeError("uklad przesel linii napowietrznej nie zostal utworzony");
    }
    const std::string source_linetype = layout->_overhead_source_linetype(axis);
    if (source_linetype.empty()) {
        if (obj != nullptr && axis.gml_attributes.is_map() &&
            is_text(axis.gml_attributes.get_or("przebieg"), "n") &&
            !is_text(axis.gml_attributes.get_or("status"), "p")) {
            importer._presentation_warning(*obj, "OVERHEAD_VOLTAGE_INVALID", "presentation");
        }
        return {};
    }
    if (!axis.gml_attributes.is_map()) {
        throw kal::TypeError("os linii napowietrznej nie ma slownika atrybutow (gml_attributes)");
    }

    // The current poles are the cache's own entities, shared by the layouts
    // of one generation; historical and scene poles are gathered per call.
    EntityList gathered;
    const EntityList* poles = &gathered;
    if (obj == nullptr) {
        gathered = overhead_scene_poles(importer, axis);
    } else if (importer.include_historical && closed_version(*obj)) {
        bool incomplete = false;
        std::tie(gathered, incomplete) = historical_poles(importer, *obj);
        if (incomplete) {
            importer._presentation_warning(*obj, "OVERHEAD_HISTORY_CONTEXT_INCOMPLETE",
                                           "presentation");
        }
    } else {
        poles = &current_poles(importer).entities;
    }

    DxfEntity copy(axis);
    copy.is_decoration = false;
    const ala::AxisShapes laid_out = layout->build_axis_shapes(copy, *poles);
    if (!laid_out) {
        throw kal::TypeError("uklad przesel linii napowietrznej nie zwrocil pary (ksztalty, tryb)");
    }
    const auto& [shapes, mode] = *laid_out;

    axis.linetype = "CONTINUOUS";
    axis.linetype_components = kal::Value::list();
    axis.lineweight = 18;
    axis.gml_attributes.set(stations->OVERHEAD_SOURCE_LINETYPE_KEY, source_linetype);
    axis.gml_attributes.set("_cad_overhead_layout", mode);

    const bool full = mode == ala::FULL_SPAN_SYMBOL;
    if (!full && obj != nullptr) {
        importer._presentation_warning(*obj, "OVERHEAD_COMPACT_FALLBACK", "presentation");
    }
    EntityList decorations;
    if (full) {
        for (const sg::BuiltinShape& shape : shapes) {
            append(decorations, glyphs->expand_builtin_shape(shape));
        }
    } else {
        const OverheadClassSource source = class_source(axis);
        decorations =
            generate_overhead_arrows(importer, axis.points, axis.layer, axis.color, &source);
    }
    const std::weak_ptr<DxfEntity> identity = axis.weak_from_this();
    for (const EntityPtr& decoration : decorations) {
        decoration->gml_code = axis.gml_code;
        decoration->gml_attributes = axis.gml_attributes;
        decoration->decoration_of = identity;
        decoration->is_decoration = true;
        decoration->technical_role = "overhead_vector_v1";
    }
    return decorations;
}

// The entries of the conversion and of sketch enrichment.

EntityList DecorationServices::prepare_overhead_axis(GmlFileImporter& importer, DxfEntity& axis,
                                                     const GMLObject& obj) const {
    return detail::prepare_overhead_axis(importer, axis, &obj);
}

EntityList SketchDecorationServices::prepare_overhead_axis(GmlFileImporter& importer,
                                                           DxfEntity& axis) const {
    return detail::prepare_overhead_axis(importer, axis, nullptr);
}

} // namespace kal::sketchboard::feature_bridge::detail
