#include "sketchboard/window_cutter/landuse_generation.hpp"

#include "common/core/errors.hpp"
#include "common/text/text.hpp"

namespace kal::sketchboard::window_cutter {

std::string normalize_klasouzytki_mode(const std::optional<std::string>& mode) {
    if (!mode || mode->empty()) return KLASOUZYTKI_MODE_REPLACE;
    std::string normalized = kal::text::lower(kal::text::py_strip(*mode));
    if (normalized != KLASOUZYTKI_MODE_OFF && normalized != KLASOUZYTKI_MODE_PRESERVE_FILL &&
        normalized != KLASOUZYTKI_MODE_REPLACE) {
        throw kal::ValueError("Nieznany tryb klasouzytkow: " + *mode);
    }
    return normalized;
}

KlasouzytkiGenerationResult generate_klasouzytki(const std::vector<kal::host::sheet_items::EntityPtr>&,
                                                 const kal::geom::Geometry&, const KlasouzytkiGenerationOptions&) {
    return new_generation_report();
}

kal::ValueMap klasouzytek_label_metadata(const KlasouzytekGroup&, double, double) {
    return kal::ValueMap{};
}

} // namespace kal::sketchboard::window_cutter
