// Presentation and data diagnostics of an import, each recorded once.

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "common/core/plugin.hpp"
#include "common/value/value.hpp"
#include "host/register_features/register_features.hpp"
#include "host/register_field_rules/register_field_rules.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/detail/decorations.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge {

namespace {

// Records warnings about presentation and height data during an import, and holds two helpers for
// decorations: a bound on mark counts and the length of an outline. Both height checks walk the
// object list and end in _presentation_warning, which drops a record whose code, id and stage were
// seen before. The record list and the key set are shared state and have to be cleared together.
// In the pipe check a field counts as filled unless it is absent, none or an empty text, so a
// numeric zero is a height like any other.
bool has_value(const std::optional<kal::Value>& value) {
    return value && !value->is_none() && !(value->is_str() && value->as_str().empty());
}

} // namespace

// If the keys stayed behind, a warning seen earlier would remain suppressed although the list is
// empty.
void GmlFileImporter::reset_presentation_diagnostics() {
    last_presentation_diagnostics.clear();
    m_diagnostic_keys.clear();
}

void GmlFileImporter::_presentation_warning(const kal::host::register_features::GMLObject& obj,
                                            const std::string& code, const std::string& stage) {
    _presentation_warning(obj.gml_id, code, stage);
}

void GmlFileImporter::_presentation_warning(const std::string& gml_id, const std::string& code,
                                            const std::string& stage) {
    // The three texts joined with a separator that none of them can hold
    // keep equal records equal and different records apart.
    std::string key = code;
    // Without the zero byte, code AB with id C and code A with id BC would both read ABC.
    key += '\0';
    key += gml_id;
    key += '\0';
    key += stage;
    if (m_diagnostic_keys.insert(std::move(key)).second) {
        last_presentation_diagnostics.push_back({code, gml_id, stage});
    }
}

// The limit itself still passes. Comparing in double spares a huge computed count the conversion
// to an integer, and a NaN compares false and is refused. A refusal moves the counter, which the
// enrichment compares before and after its work.
bool GmlFileImporter::_marks_within_bound(double count) const {
    if (count <= static_cast<double>(MAX_MARKS_PER_ENTITY)) {
        return true;
    }
    ++m_refused_mark_runs;
    return false;
}

namespace detail {

double marked_length(const Points& points, bool closed) {
    double total = 0.0;
    const std::size_t n = points.size();
    // Fewer than two points give no segment, which also keeps n - 1 from wrapping around at zero.
    // The points (0,0), (3,0), (3,4) give 3 + 4 = 7 when open and 12 when closed, as the closing
    // side adds 5.
    const std::size_t segments = n < 2 ? 0 : (closed ? n : n - 1);
    for (std::size_t i = 0; i < segments; ++i) {
        const PointXY& a = points[i];
        const PointXY& b = points[(i + 1) % n];
        total += std::hypot(b.first - a.first, b.second - a.second);
    }
    return total;
}

} // namespace detail

void GmlFileImporter::_warn_pipe_heights_without_rzedna(
    const std::vector<GMLObjectPtr>& gml_objects) {
    // The map borrows raw pointers; the caller's list keeps the objects alive for the whole call.
    std::map<std::string, const kal::host::register_features::GMLObject*> points;
    for (const GMLObjectPtr& object : gml_objects) {
        // A later point of the same local identifier replaces an earlier one.
        if (object && object->object_type == "GES_Rzedna" && !object->lokalny_id.empty()) {
            points[object->lokalny_id] = object.get();
        }
    }
    for (const GMLObjectPtr& object : gml_objects) {
        if (!object || !object->object_type.starts_with("GES_Przewod")) {
            continue;
        }
        const std::optional<kal::Value> linked = object->get_field("linked_rzedna_local_ids");
        if (!linked || !linked->is_sequence()) {
            continue;
        }
        for (const kal::Value& id : linked->elements()) {
            if (!id.is_str()) {
                continue;
            }
            const auto it = points.find(id.as_str());
            if (it == points.end()) {
                continue;
            }
            const auto& point = *it->second;
            if (has_value(point.get_field("rzedna"))) {
                continue;
            }
            if (has_value(point.get_field("rzedna_gory")) ||
                has_value(point.get_field("rzedna_dolu")) ||
                has_value(point.get_field("rzedna_dna"))) {
                // The record names the height point and not the pipe, so two pipes linked to one
                // point leave a single warning.
                _presentation_warning(point, "RZEDNA_PRZEWODU_BEZ_ATRYBUTU_RZEDNA", "data");
            }
        }
    }
}

void GmlFileImporter::_warn_equal_single_and_bottom_heights(
    const std::vector<GMLObjectPtr>& gml_objects) {
    namespace rules = kal::host::register_field_rules;
    const auto api = kal::plugin::Registry::instance().require<rules::Api>(rules::MODULE_NAME);
    for (const GMLObjectPtr& object : gml_objects) {
        if (!object || object->object_type != "GES_Rzedna") {
            continue;
        }
        // The two fields alone, as read (absent reads as none): an empty text
        // is handed on as it is, and the free attributes play no part.
        kal::Value heights = kal::Value::map();
        for (const char* key : {"rzedna", "rzedna_dolu"}) {
            heights.set(key, object->get_field(key).value_or(kal::Value()));
        }
        // The rule itself decides what counts as equal; here a result other than none means that
        // it applies.
        if (!api->gesut_equal_single_and_bottom(heights).is_none()) {
            _presentation_warning(*object, api->RZEDNA_ROWNA_RZEDNA_DOLU(), "data");
        }
    }
}

} // namespace kal::sketchboard::feature_bridge
