// The older land-use and soil-class label generator.

#include "sketchboard/window_cutter/landuse_legacy.hpp"

namespace kal::sketchboard::window_cutter {

std::vector<kal::host::sheet_items::EntityPtr> generate_klasouzytki_legacy(
    const std::vector<kal::host::sheet_items::EntityPtr>& /*entities*/, const kal::geom::Geometry& /*extent*/,
    const LegacyKlasouzytkiOptions& /*options*/) {
    return {};
}

bool add_parcel_authoritative_klasouzytki(std::vector<kal::host::sheet_items::EntityPtr>& /*result_labels*/,
                                          const kal::geom::Geometry& /*dz_poly*/, const Entity& /*dz_ent*/,
                                          const kal::geom::Geometry& /*extent*/,
                                          const UzytkiByOfu& /*uzytki_by_ofu*/,
                                          const KlasyfikacjeByKey& /*klasyfikacje_by_key*/, bool /*has_uzytki*/,
                                          bool /*has_klasyfikacje*/, LabelCollisionIndex* /*collision_index*/,
                                          ExistingKlLabels* /*existing_kl_labels*/, int /*drawing_scale*/) {
    return false;
}

bool add_klasouzytek_label(std::vector<kal::host::sheet_items::EntityPtr>& /*result*/,
                           const kal::geom::Geometry& /*polygon*/, const std::string& /*text*/,
                           const LegacyKlasouzytekLabelOptions& /*options*/) {
    return false;
}

} // namespace kal::sketchboard::window_cutter
