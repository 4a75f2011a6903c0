// The least converter of the drawing import and the centre of the top line
// of a multi-line label.

#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/shared_with_feature_bridge.hpp"

namespace kal::sketchboard::delta_publisher {

namespace {

// Supplies a minimal label text importer for when no feature bridge is registered, and works out
// where the top line of a multi-line text is centred. The importer tries a fixed series of
// attributes and takes the first that is not blank, or gives an empty text. It is reached only
// through the bridge that register_least_feature_bridge puts into the plugin registry; the
// geometry function stands on its own.
class LeastGmlFileImporter final : public GmlFileImporter {
public:
    Value generate_label_text(const kal::host::register_features::GMLObject& obj) override {
        using kal::host::register_features::Fallback;
        for (const char* key :
             {"id_punktu", "nr_punktu", "ozn_w_materiale_zrodlowym", "identyfikator"}) {
            const auto value = obj.value_of(key, Fallback::IfAbsentNullOrEmptyText);
            if (value) {
                const std::string text = kal::py::trimmed_text(*value);
                if (!text.empty()) {
                    return Value(text);
                }
            }
        }
        return Value("");
    }
};

std::optional<std::int64_t> whole_number(const Value& value) {
    try {
        if (value.is_none()) {
            return std::nullopt;
        }
        return kal::py::py_int(value);
    } catch (const kal::Error&) {
        // A value that is not a whole number counts as none.
        return std::nullopt;
    }
}

} // namespace

std::pair<double, double>
adjust_rzedna_top_center_by_just(double x_anchor, double y_anchor, const Value& just,
                                 double max_width, double text_height, std::int64_t line_count,
                                 double center_spacing, double rotation_deg) {
    const auto j = whole_number(just);
    // Anything but a whole number from 1 to 9 leaves the anchor unmoved.
    if (!j || *j < 1 || *j > 9) {
        return {x_anchor, y_anchor};
    }
    // Codes run in rows of three: 1 to 3 have the anchor at the bottom of the block, 4 to 6 at its
    // middle, 7 to 9 at its top, and each row goes left, centre, right.
    const std::int64_t column = ((*j - 1) % 3) + 1;
    const std::int64_t row = ((*j - 1) / 3) + 1;
    const double dx = column == 1 ? max_width / 2.0 : column == 2 ? 0.0 : -max_width / 2.0;
    const double block =
        text_height + static_cast<double>(line_count - 1 > 0 ? line_count - 1 : 0) * center_spacing;
    // With text height 2, three lines and spacing 3 the block is 8, so dy is 7, 3 or -1 for rows
    // 1, 2 and 3.
    const double dy = row == 1   ? block - text_height / 2.0
                      : row == 2 ? block / 2.0 - text_height / 2.0
                                 : -text_height / 2.0;
    const double r = rotation_deg * M_PI / 180.0;
    return {x_anchor + dx * std::cos(r) - dy * std::sin(r),
            y_anchor + dx * std::sin(r) + dy * std::cos(r)};
}

std::shared_ptr<FeatureBridgeApi> register_least_feature_bridge() {
    auto& registry = kal::plugin::Registry::instance();
    // A bridge registered earlier is returned as it is and not replaced.
    if (auto existing = registry.find<FeatureBridgeApi>(FEATURE_BRIDGE_MODULE_NAME)) {
        return existing;
    }
    auto api = std::make_shared<FeatureBridgeApi>();
    api->make_gml_file_importer = [] { return std::make_shared<LeastGmlFileImporter>(); };
    registry.provide<FeatureBridgeApi>(FEATURE_BRIDGE_MODULE_NAME, api);
    return api;
}

} // namespace kal::sketchboard::delta_publisher
