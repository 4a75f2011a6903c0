// The activity tests the cutting shares with the label decluttering, which
// owns them; kept here in their plain form until the decluttering lands.

#include <algorithm>
#include <cctype>
#include <string>

#include "common/value/py.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/tables.hpp"

namespace kal::sketchboard::window_cutter {

namespace {

std::string trimmed_lower(std::string text) {
    const auto not_space = [](unsigned char c) { return !std::isspace(c); };
    text.erase(text.begin(), std::find_if(text.begin(), text.end(), not_space));
    text.erase(std::find_if(text.rbegin(), text.rend(), not_space).base(), text.end());
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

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
