#pragma once

// Private to feature_bridge (its sources, its tests and the readers docs/layout.md
// lists): the validity periods of historical candidates, read once
// (historical_edges.cpp).

#if !defined(KAL_INSIDE_FEATURE_BRIDGE)
#error "for kal_feature_bridge and its tests only (docs/layout.md)"
#endif

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge::detail {

/// Whether the object's version, or the object itself, has ended (a
/// historical version of the register).
inline bool closed_version(const GMLObject& obj) {
    return !obj.koniec_wersja_obiekt.empty() || !obj.koniec_obiekt.empty();
}

/// The validity periods of a list of candidates, their dates read once: for
/// any object `valid_at` answers exactly as
/// `GmlFileImporter::_historical_edge_objects` over that list does when every candidate is of the
/// code set asked for (the positions of the valid candidates in list order, and whether the answer
/// may be incomplete).  Absent candidates are passed over.
class HistoricalValidity {
public:
    explicit HistoricalValidity(const std::vector<GMLObjectPtr>& candidates);
    std::pair<std::vector<std::size_t>, bool> valid_at(const GMLObject& obj) const;

private:
    struct Period {
        enum class Kind { dated, undated, absent };
        Kind kind = Kind::dated;
        bool aware = false;
        bool has_end = false;
        std::int64_t start = 0;
        /// The earliest end (microseconds), when there is one.
        std::int64_t end = 0;
    };
    std::vector<Period> m_periods;
};

} // namespace kal::sketchboard::feature_bridge::detail
