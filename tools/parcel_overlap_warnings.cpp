/*
 * Reads the overlap threshold of the command line and turns measured overlaps of old and new
 * parcels into warning lines. read_min_overlap hands errors back as a sentence, so the caller
 * decides how to report them. warn_of_parcel_overlaps takes its pairs from pokrycia_dzialek and
 * stays silent on a pair that is neither slivers alone nor below the limit.
 */
#include "tools/parcel_overlap_warnings.hpp"

#include <string>

#include "common/core/errors.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "dossier_core/dossier_core.hpp"

namespace kal::tools {

namespace {

/// A measure with a decimal comma, as the lists print areas.
std::string measure(double value, int decimals) {
    std::string text = py::fixed(value, decimals);
    if (const auto dot = text.find('.'); dot != std::string::npos) {
        text[dot] = ',';
    }
    return text;
}

} // namespace

std::optional<std::string> read_min_overlap(const std::string& text, double& m2) {
    double area = 0.0;
    try {
        area = py::py_float(text, py::FloatOptions{false, true});
    } catch (const ValueError&) {
        return "--min-overlap musi być liczbą (m2), a jest: " + text;
    }
    // Negated so that NaN, which fails every comparison, is refused along with negative numbers.
    if (!(area >= 0.0)) {
        return "--min-overlap nie może być ujemne: podaj pole w m2 od 0, a jest: " + text;
    }
    // Assigned only on success: after a refusal the caller's value is as it was.
    m2 = area;
    return std::nullopt;
}

void warn_of_parcel_overlaps(std::ostream& out, const Value& dzialki_stare,
                             const Value& dzialki_nowe, const Value& min_overlap_area_m2) {
    for (const dossier_core::ParcelOverlap& overlap :
         dossier_core::pokrycia_dzialek(dzialki_stare, dzialki_nowe, min_overlap_area_m2)) {
        const std::string measures = measure(overlap.pole_m2, 2) + " m², średnia szerokość " +
                                     measure(overlap.srednia_szerokosc_m, 4) + " m";
        // Slivers are tested first, so a left-out pair of 0.4 m² gets this warning alone, and a
        // kept pair of exactly 1.0 m² gets none.
        if (overlap.tylko_skrawki) {
            out << "Ostrzeżenie: pominięto parę działek " << overlap.stara << " → " << overlap.nowa
                << ": ich pokrycie to same skrawki wzdłuż granicy (" << measures << ")\n";
        } else if (overlap.pole_m2 < SMALL_PARCEL_OVERLAP_M2) {
            out << "Ostrzeżenie: działka " << overlap.stara << " przechodzi w " << overlap.nowa
                << " przez pokrycie mniejsze niż 1 m² (" << measures << ")\n";
        }
    }
}

} // namespace kal::tools
