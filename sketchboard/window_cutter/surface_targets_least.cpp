// The label code of a surface label in its plain form, until the surface
// label targets land.

#include <string>

#include "common/text/text.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/tables.hpp"

namespace kal::sketchboard::window_cutter {

std::string surface_label_code(const Entity& entity) {
    if (SURFACE_LABEL_CODES().contains(entity.gml_code)) {
        return entity.gml_code;
    }
    const std::string layer = kal::text::upper(entity.layer);
    for (const std::string& code : SURFACE_LABEL_CODES()) {
        if (layer == code + "_OPIS") {
            return code;
        }
    }
    return "";
}

} // namespace kal::sketchboard::window_cutter
