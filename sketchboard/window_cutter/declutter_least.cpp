// The activity tests the cutting shares with the label decluttering, which
// owns them; kept here in their plain form until the decluttering lands.

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "common/value/py.hpp"
#include "common/text/text.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/internal.hpp"
#include "sketchboard/window_cutter/tables.hpp"

namespace kal::sketchboard::window_cutter {

namespace {

std::string trimmed_lower(std::string text) { return kal::text::lower(kal::text::py_strip(text)); }

bool blank(const std::string& text) { return trimmed_lower(text).empty(); }

} // namespace

bool is_technical_extent_entity(const Entity& entity) {
    const std::string role = trimmed_lower(entity.technical_role);
    if (role == "work_extent") {
        return false;
    }
    if (role == "clip_extent") {
        return true;
    }
    return TECHNICAL_EXTENT_LAYERS().contains(trimmed_lower(entity.layer));
}

bool is_active_for_cartography(const Entity* entity) {
    if (entity == nullptr || !entity->visible) {
        return false;
    }
    const std::string status = trimmed_lower(entity->gml_status);
    if (status == "deleted" || status == "historical" || status == "missing_status") {
        return false;
    }
    if (!blank(entity->gml_koniec_obiekt)) {
        return false;
    }
    if (entity->gml_attributes.is_map()) {
        for (const auto& [key, value] : entity->gml_attributes.as_map()) {
            if (trimmed_lower(key) == "koniecobiekt" && !value.is_none() &&
                !blank(kal::py::py_str(value))) {
                return false;
            }
        }
    }
    return true;
}

} // namespace kal::sketchboard::window_cutter

namespace kal::sketchboard::window_cutter {

namespace {

std::string folded(const std::string& code, const std::string& text) {
    std::string result;
    bool space = false;
    for (unsigned char c : text) {
        if (std::isspace(c)) {
            space = true;
            continue;
        }
        if (space && !result.empty()) {
            result += ' ';
        }
        space = false;
        result += static_cast<char>(c);
    }
    if (code == "EGDE") {
        const auto point = result.rfind('.');
        if (point != std::string::npos) {
            result = result.substr(point + 1);
        }
    }
    return result;
}

std::optional<int> colour_in(const kal::Value& map, const std::string& key) {
    const kal::Value* value = map.is_map() ? map.find(key) : nullptr;
    if (value == nullptr) {
        return std::nullopt;
    }
    if (value->is_int()) {
        return static_cast<int>(value->as_int());
    }
    if (value->is_float()) {
        return static_cast<int>(value->as_float());
    }
    if (value->is_str()) {
        return std::stoi(value->as_str());
    }
    return std::nullopt;
}

} // namespace

bool surface_label_texts_match(const std::string& code, const std::string& text, const std::string& expected) {
    const std::string a = folded(code, text);
    const std::string b = folded(code, expected);
    return !a.empty() && !b.empty() && a == b;
}

int generated_label_color(const Entity& parent, const GeneratedLabelColorOptions& options) {
    const std::string local_id = kal::text::py_strip(parent.gml_local_id);
    if (!local_id.empty()) {
        if (auto colour = colour_in(options.colors_by_parent, local_id)) {
            return *colour;
        }
    }
    const std::string code = kal::text::upper(kal::text::py_strip(parent.gml_code));
    if (options.prefer_code_presentation) {
        if (auto colour = colour_in(options.colors_by_code, code)) {
            return *colour;
        }
    }
    if (parent.color >= 1 && parent.color <= 255) {
        return parent.color;
    }
    if (auto colour = colour_in(options.colors_by_code, code)) {
        return *colour;
    }
    return detail::bound().get_dxf_color_aci(code);
}

} // namespace kal::sketchboard::window_cutter
