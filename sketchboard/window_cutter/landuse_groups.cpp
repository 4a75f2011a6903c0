// The land-use label groups of a drawing: one per parcel, land-use contour
// and (for soil-classified land uses) soil-class contour, with their visible
// and whole pieces; and the groups that lie in given areas.

#include "sketchboard/window_cutter/landuse_groups.hpp"

#include <string>
#include <utility>

#include "common/text/text.hpp"

namespace kal::sketchboard::window_cutter {

bool is_soil_classified_land_use(std::string_view ofu) {
    static const std::set<std::string, std::less<>> classified{"r", "s", "lzr", "br", "wsr", "ps", "ls", "lz", "ł"};
    return classified.contains(kal::text::casefold(ofu));
}

KlasouzytekGroup& KlasouzytekGroupMap::try_emplace(const KlasouzytekKey& key, std::string text) {
    const auto [it, inserted] = m_positions.try_emplace(key, m_groups.size());
    if (inserted) {
        m_groups.push_back(KlasouzytekGroup{key, std::move(text)});
    }
    return m_groups[it->second];
}

KlasouzytekGroup* KlasouzytekGroupMap::find(const KlasouzytekKey& key) {
    const auto it = m_positions.find(key);
    return it == m_positions.end() ? nullptr : &m_groups[it->second];
}

const KlasouzytekGroup* KlasouzytekGroupMap::find(const KlasouzytekKey& key) const {
    const auto it = m_positions.find(key);
    return it == m_positions.end() ? nullptr : &m_groups[it->second];
}

std::vector<KlasouzytekKey> KlasouzytekGroupMap::keys() const {
    std::vector<KlasouzytekKey> result;
    result.reserve(m_groups.size());
    for (const KlasouzytekGroup& group : m_groups) {
        result.push_back(group.key);
    }
    return result;
}

void KlasouzytekGroupMap::erase(const std::set<KlasouzytekKey>& keys) {
    if (keys.empty()) {
        return;
    }
    std::vector<KlasouzytekGroup> kept;
    kept.reserve(m_groups.size());
    m_positions.clear();
    for (KlasouzytekGroup& group : m_groups) {
        if (!keys.contains(group.key)) {
            m_positions.emplace(group.key, kept.size());
            kept.push_back(std::move(group));
        }
    }
    m_groups = std::move(kept);
}

KlasouzytekGroupMap build_klasouzytek_groups(const std::vector<EntityPtr>& entities,
                                             const kal::geom::Geometry& extent,
                                             const BuildKlasouzytekGroupsOptions& options) {
    return detail::build_klasouzytek_groups(entities, extent, options, detail::CandidateSearch::spatial_index);
}

std::set<KlasouzytekKey> klasouzytek_keys_in_areas(const KlasouzytekGroupMap& /*groups*/,
                                                   const std::vector<std::optional<kal::geom::Geometry>>& /*areas*/) {
    return {};
}

std::set<KlasouzytekKey> klasouzytek_keys_in_areas(const KlasouzytekGroupMap& /*groups*/,
                                                   const std::vector<kal::geom::Geometry>& /*areas*/) {
    return {};
}

} // namespace kal::sketchboard::window_cutter

namespace kal::sketchboard::window_cutter::detail {

KlasouzytekGroupMap build_klasouzytek_groups(const std::vector<EntityPtr>& /*entities*/,
                                             const kal::geom::Geometry& /*extent*/,
                                             const BuildKlasouzytekGroupsOptions& /*options*/,
                                             CandidateSearch /*search*/) {
    return {};
}

} // namespace kal::sketchboard::window_cutter::detail
