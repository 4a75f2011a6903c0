// Whether an entity still takes part in the map, and whether it is one of the
// technical frames that mark the clip or work extent.  Every field read has a
// default, so none of these tests fails on an entity that lacks one.

#include <algorithm>
#include <string>

#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/tables.hpp"

namespace kal::sketchboard::window_cutter {

namespace {

/// Python's lower(): plain ASCII folding for the ASCII texts that fields
/// nearly always hold, the full mapping for any other.
std::string folded(const std::string& text) {
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x80; });
    return ascii ? kal::text::ascii_lower(text) : kal::text::lower(text);
}

std::string trimmed_lower(const std::string& text) { return folded(kal::text::py_strip(text)); }

} // namespace

std::string normalized_entity_status(const Entity& entity) {
    return trimmed_lower(entity.gml_status);
}

bool has_end_of_object(const Entity& entity) {
    if (!kal::text::py_strip(entity.gml_koniec_obiekt).empty()) {
        return true;
    }
    if (!entity.gml_attributes.is_map()) {
        return false;
    }
    // Keys are folded to lower case (not trimmed); of several spellings the
    // last in the map's order wins, so a later empty one hides an earlier date.
    const kal::Value* mark = nullptr;
    for (const auto& [key, value] : entity.gml_attributes.as_map()) {
        // Only a key of 12 to 36 bytes can fold to the 12 letters (a letter
        // takes at most three bytes), so the others are not folded at all.
        if (key.size() >= 12 && key.size() <= 36 && folded(key) == "koniecobiekt") {
            mark = &value;
        }
    }
    return mark != nullptr && !kal::py::trimmed_text(*mark).empty();
}

bool is_active_for_cartography(const Entity* entity) {
    if (entity == nullptr || !entity->visible) {
        return false;
    }
    const std::string status = normalized_entity_status(*entity);
    if (status == "deleted" || status == "historical" || status == "missing_status") {
        return false;
    }
    return !has_end_of_object(*entity);
}

bool is_technical_extent_entity(const Entity& entity) {
    const std::string role = trimmed_lower(entity.technical_role);
    if (role == "work_extent") {
        return false;
    }
    return role == "clip_extent" || TECHNICAL_EXTENT_LAYERS().contains(trimmed_lower(entity.layer));
}

} // namespace kal::sketchboard::window_cutter
