// The label entities of a register object: layer, colour, height and the
// source presentation's scale, the TEXT entity with its place, turn and
// justification, and the bar and leader to the point the label refers to.
// Elevation points go to the elevation label layout.

#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <tuple>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "host/caption_metrics/caption_metrics.hpp"
#include "sketchboard/delta_publisher/shared_with_feature_bridge.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/detail/conversion.hpp"
#include "sketchboard/feature_bridge/detail/labels.hpp"
#include "sketchboard/feature_bridge/detail/source_tagging.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge::detail {

namespace {

using kal::Value;
using Point = std::pair<double, double>;

namespace cm = kal::host::caption_metrics;

/// The bar under the text as the text-metrics module measures it.
std::pair<Point, Point> measured_bar(const DxfEntity& text, double gap) {
    // Problems leave this function as exceptions. The caller turns import, system and value errors
    // into a warning and keeps its estimated bar.
    const auto api = kal::plugin::Registry::instance().require<cm::Api>(cm::MODULE_NAME);
    kal::plugin::require_function(api->text_reference_bar, "text_reference_bar", cm::MODULE_NAME);
    const Value bar = api->text_reference_bar(text, gap);
    if (!bar.is_sequence() || bar.size() != 2) {
        throw kal::ValueError("Odcinek pod tekstem musi mieć dokładnie dwa punkty");
    }
    // Coordinates after the second are ignored, and numeric text is accepted because real_reading
    // parses it.
    const auto point = [](const Value& p) -> Point {
        if (!p.is_sequence() || p.size() < 2) {
            throw kal::ValueError("Punkt odcinka pod tekstem musi mieć dwie współrzędne");
        }
        return {real_reading(p.at(0)), real_reading(p.at(1))};
    };
    return {point(bar.at(0)), point(bar.at(1))};
}

/// The reference point in drawing axes, when it is a list or tuple of two
/// numbers or more.
std::optional<Point> reference_target(const GMLObject& obj) {
    // The object's own field wins; the attribute map is asked only when the field is missing or
    // none.
    Value reference = field_or(obj, "label_reference_position");
    if (reference.is_none()) {
        reference = attribute_map(obj).get_or("label_reference_position");
    }
    return drawing_target(reference);
}

// Tests presence only, not whether the value reads as a point. generate_labels uses it to decide
// on the small offsets, while resolve_label_position_rotation checks usability separately.
bool source_position_present(const GMLObject& obj) {
    if (!field_or(obj, "label_position").is_none()) {
        return true;
    }
    const Value* attribute = attribute_map(obj).find("label_position");
    return attribute != nullptr && !attribute->is_none();
}

class Labels : public LabelGeneration {
public:
    ServiceEntityList _generate_labels(GmlFileImporter& importer, const GMLObjectPtr& variant,
                                       const RegisterPalettes& palettes) override {
        if (!variant) {
            // A null object gives an empty list, so the dereference below is never reached with
            // null.
            return {};
        }
        return generate_labels(importer, *variant, m_colours.of(palettes.GESUT_COLORS));
    }

private:
    // Lives as long as the generator, so the table cache carries over from one label call to the
    // next.
    ColourTableCache m_colours;
};

// Answers the delta publisher's request for a label text with the same rules that generate_labels
// uses, so both sides compose equal text for an equal object.
class ExpectedLabels : public kal::sketchboard::delta_publisher::GmlFileImporter {
public:
    Value generate_label_text(const GMLObject& obj) override {
        return detail::generate_label_text(m_importer, obj);
    }

private:
    // A private importer: warnings raised while composing a text here go to this one, not to the
    // importer that draws the labels.
    feature_bridge::GmlFileImporter m_importer;
};

} // namespace

ServiceEntityList generate_labels(GmlFileImporter& importer, const GMLObject& obj,
                                  const Value& gesut_colors) {
    return generate_labels(importer, obj, colour_table(gesut_colors));
}

ServiceEntityList generate_labels(GmlFileImporter& importer, const GMLObject& obj,
                                  const ColorTable& gesut_colors) {
    // 1. Base values.
    const std::string layer = importer._get_layer_name(obj) + "_OPIS";
    const int color = importer._get_label_color(obj, gesut_colors);
    double height = importer._get_text_height(obj);
    const std::string code = importer._get_gml_code(obj);
    const std::string& type = obj.object_type;
    // These two prefixes switch on both the source scale in step 2 and the measured bar in step
    // 12; other types keep the plain height and the estimated bar.
    const bool styled_register = type.starts_with("GES_") || type.starts_with("OT_");

    // 2. The source presentation's scale.
    if (styled_register) {
        const Value scale = field_or(obj, "label_scale");
        if (!scale.is_none()) {
            std::optional<double> factor;
            try {
                factor = real_reading(scale);
            } catch (const kal::ValueError&) {
                // A scale that does not read gives no factor: PG_SCALE_INVALID below.
            } catch (const kal::TypeError&) {
                // As above: PG_SCALE_INVALID below.
            }
            // A scale that is present but unreadable, infinite, zero or negative drops the whole
            // label with a warning. A missing scale leaves the height alone, and 0.5 turns a
            // height of 2.0 into 1.0.
            if (!factor || !std::isfinite(*factor) || *factor <= 0.0) {
                importer._presentation_warning(obj, "PG_SCALE_INVALID");
                return {};
            }
            height *= *factor;
        }
    }
    // 3. Elevation points.
    if (type == "GES_Rzedna") {
        // With the option on, an elevation point lacking the source label flag is counted and
        // skipped. The scale check comes first, so a point with a bad scale is not counted here.
        if (importer.require_etykieta_for_gesut_rzedna_labels &&
            !kal::py::truthy(field_or(obj, "source_pg_has_etykieta", Value(false)))) {
            ++importer._hidden_gesut_rzedna_labels;
            return {};
        }
        return generate_ges_rzedna_labels(importer, obj, layer, color, height, code);
    }
    // 4. Text.
    const Value text = generate_label_text(importer, obj);
    // Stopping before placement means an object without text raises no position warning.
    if (!kal::py::truthy(text)) {
        return {};
    }
    // 5. Placement.
    const LabelPlacement placement = resolve_label_position_rotation(importer, obj);
    if (!placement.point) {
        return {};
    }
    auto [x, y] = *placement.point;
    // 6.-8. The offsets of boundary and control points without a source position.
    const bool source_position = source_position_present(obj);
    // Without a source position the text would sit on the point symbol itself, so it moves up and
    // to the right. A position from the source is kept exactly.
    if (type.find("PunktGraniczny") != std::string::npos && !source_position) {
        x += 0.3;
        y += 0.3;
    }
    // Same idea for control points, but the shift follows the importer's label scale instead of
    // being fixed.
    if (type.starts_with("OS_") && !source_position) {
        const double d = importer._scale_label_500(0.35);
        x += d;
        y += d;
    }
    // 9. The TEXT entity.
    auto label = std::make_shared<DxfEntity>();
    label->entity_type = "TEXT";
    label->layer = layer;
    label->color = color;
    label->points = {{x, y}};
    label->text_content = kal::py::py_str(text);
    label->text_height = height;
    label->text_rotation = placement.rotation;
    if (placement.centred || type.starts_with("GES_")) {
        label->text_valign = "middle";
    }
    if (!code.empty()) {
        label->gml_code = code;
    }
    // The attribute is written only when a whole-number justification was found, so its absence
    // means that none was given.
    if (const auto justification = explicit_label_justification(obj)) {
        fresh_attributes(*label).set("label_justification", Value(*justification));
    }
    // The TEXT entity stays first in the list; leader parts follow it.
    ServiceEntityList result{label};

    // 10. The reference point.
    const std::optional<Point> target = reference_target(obj);
    if (!target) {
        return result;
    }
    // 11. The estimated bar.
    const double theta = placement.rotation * std::numbers::pi / 180.0;
    // u points along the text and v a quarter turn counterclockwise from it, so subtracting v
    // moves to the underside of the text at any rotation.
    const Point u{std::cos(theta), std::sin(theta)};
    const Point v{-std::sin(theta), std::cos(theta)};
    const double gap = importer._scale_label_500(0.15);
    const double offset = 0.5 * height + gap;
    const double half = importer._scale_label_500(1.5);
    // With the label at (10,5), rotation 0, height 2, gap 0.2 and half 1.5, the offset is 1.2, the
    // centre is (10,3.8) and the bar runs from (8.5,3.8) to (11.5,3.8).
    const Point centre{x - offset * v.first, y - offset * v.second};
    Point bar_start{centre.first - half * u.first, centre.second - half * u.second};
    Point bar_end{centre.first + half * u.first, centre.second + half * u.second};
    // 12. The measured bar.
    if (styled_register) {
        // Both ends are assigned only after measured_bar has returned, so a failure leaves the
        // estimate whole rather than half replaced.
        try {
            std::tie(bar_start, bar_end) = measured_bar(*label, gap);
        } catch (const kal::ImportError&) {
            importer._presentation_warning(obj, "TEXT_LAYOUT_FALLBACK");
        } catch (const kal::OsError&) {
            importer._presentation_warning(obj, "TEXT_LAYOUT_FALLBACK");
        } catch (const kal::ValueError&) {
            importer._presentation_warning(obj, "TEXT_LAYOUT_FALLBACK");
        }
    }
    // 13. The leader.
    for (const EntityPtr& leader :
         build_reference_leader(bar_start, bar_end, target, layer, color, code)) {
        // Ties each leader part to its text, so the parts can be recognised as belonging to that
        // label.
        leader->decoration_of = label;
        result.push_back(leader);
    }
    return result;
}

// Each call makes a separate generator with its own colour cache.
std::shared_ptr<LabelGeneration> make_label_generation() { return std::make_shared<Labels>(); }

void register_delta_publisher_bridge() {
    auto api = std::make_shared<kal::sketchboard::delta_publisher::FeatureBridgeApi>();
    // The factory builds a new importer on each call, so publishers do not share importer state
    // through it.
    api->make_gml_file_importer = [] { return std::make_shared<ExpectedLabels>(); };
    api->adjust_rzedna_top_center_by_just = adjust_rzedna_top_center_by_just;
    kal::plugin::Registry::instance().provide<kal::sketchboard::delta_publisher::FeatureBridgeApi>(
        kal::sketchboard::delta_publisher::FEATURE_BRIDGE_MODULE_NAME, api);
}

} // namespace kal::sketchboard::feature_bridge::detail
