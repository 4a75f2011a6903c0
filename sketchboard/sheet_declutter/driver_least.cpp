// Least form of the legibility pass, until it is built.

#include "sketchboard/sheet_declutter/internal.hpp"

#include "common/core/errors.hpp"

namespace kal::sketchboard::sheet_declutter {

// Pairs each count with its name by index, so the order here must follow LEGIBILITY_STAT_NAMES.
std::vector<std::pair<std::string, std::int64_t>> LegibilityStats::items() const {
    return {{LEGIBILITY_STAT_NAMES[0], zachowane_geom},     {LEGIBILITY_STAT_NAMES[1], zachowane_etykiety},
            {LEGIBILITY_STAT_NAMES[2], usuniete_etykiety},  {LEGIBILITY_STAT_NAMES[3], usuniete_obiekty},
            {LEGIBILITY_STAT_NAMES[4], nowe_etykiety},      {LEGIBILITY_STAT_NAMES[5], kolizje},
            {LEGIBILITY_STAT_NAMES[6], klasouzytki},        {LEGIBILITY_STAT_NAMES[7], usuniete_opisy_konturow_egib}};
}

LegibilityResult uczytelnij_mape(const std::vector<EntityPtr>&, const kal::geom::Geometry&, const LegibilityOptions&) {
    // The bindings are loaded before the throw, so a dependency that fails to load is reported as
    // such, ahead of the not-implemented error. The arguments are unnamed and never read, so no
    // input changes the outcome.
    detail::bound();
    throw kal::NotImplementedError("uczytelnij_mape");
}

} // namespace kal::sketchboard::sheet_declutter
