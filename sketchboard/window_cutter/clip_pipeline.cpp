#include "sketchboard/window_cutter/clip_pipeline.hpp"

#include <string>
#include <utility>
#include <vector>

namespace kal::sketchboard::window_cutter {

std::vector<std::pair<std::string, long long>> ClipStats::items() const {
    const long long values[] = {zachowane,
                                usuniete,
                                sugestie_etykiet,
                                klasouzytki,
                                klasouzytki_unplaced,
                                klasouzytki_scaled,
                                klasouzytki_groups,
                                klasouzytki_reused_existing,
                                przesuniete_etykiety,
                                dopasowane_etykiety_powierzchniowe,
                                usuniete_niepasujace_etykiety,
                                usuniete_opisy_konturow_egib,
                                odnosniki,
                                techniczne_zakresy_pominiete};
    std::vector<std::pair<std::string, long long>> result;
    for (std::size_t i = 0; i < CLIP_STAT_NAMES.size(); ++i) {
        result.emplace_back(CLIP_STAT_NAMES[i], values[i]);
    }
    return result;
}

kal::Value ClipStats::as_map() const {
    kal::Value map = kal::Value::map();
    for (const auto& [key, value] : items()) {
        map.mutable_map().set(key, kal::Value(value));
    }
    return map;
}

ClipResult clip_to_extent(const std::vector<EntityPtr>&, const ClipPipelineOptions&) { return {}; }

EntityPtr create_extent_entity(const kal::geom::Geometry&) { return nullptr; }

namespace detail {

std::string effective_klasouzytki_mode(const ClipPipelineOptions&) { return KLASOUZYTKI_MODE_OFF; }

std::optional<std::string> shortened_parcel_number(const Entity&) { return std::nullopt; }

} // namespace detail

} // namespace kal::sketchboard::window_cutter
