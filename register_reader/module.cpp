// Module load: the host modules the reader binds, the geometry probe and the
// coordinate-system helpers.

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/geom/availability.hpp"
#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "register_reader/detail/internal.hpp"
#include "register_reader/register_reader.hpp"

namespace kal::register_reader {

namespace {

// Binds the host modules the reader calls and derives a coordinate system from the leading digit
// of the first point's easting. load_module, SHAPELY_AVAILABLE and bindings all end in
// load_locked, which fills g_bindings under this mutex on the first call and returns the same
// object afterwards. A load that throws leaves g_bindings empty, so the next call tries again. The
// coordinate-system helpers do not touch this state.
std::mutex g_load_mutex;
std::shared_ptr<detail::Bindings> g_bindings;

// The caller must hold g_load_mutex. The mutex is not recursive, so nothing called from here may
// go through bindings() or SHAPELY_AVAILABLE().
std::shared_ptr<detail::Bindings> load_locked() {
    if (g_bindings) {
        return g_bindings;
    }
    auto& registry = plugin::Registry::instance();
    auto bound = std::make_shared<detail::Bindings>();
    bound->ledger_timeline_reader = registry.require<host::ledger_timeline_reader::Api>(
        host::ledger_timeline_reader::MODULE_NAME);
    bound->shape_builders =
        registry.require<host::shape_builders::Api>(host::shape_builders::MODULE_NAME);
    // An absent function is reported while loading, not at its first use in the middle of a read.
    if (!bound->ledger_timeline_reader->make_extractor) {
        throw ImportError(
            "cannot import name 'EgibHistoryExtractor' from 'ledger_timeline_reader'");
    }
    if (!bound->shape_builders->polygon_from_geometry_dict ||
        !bound->shape_builders->polygon_from_points) {
        throw ImportError("cannot import name 'polygon_from_points' from 'shape_builders'");
    }
#ifdef KAL_REGISTER_READER_NO_GEOMETRY
    bound->geometry = false;
#else
    bound->geometry = geom::available("register_reader");
#endif
    // Missing geometry support is no load error: the flag stays false and callers learn of it
    // through SHAPELY_AVAILABLE. The warnings appear once per load, as later calls return early.
    if (!bound->geometry) {
        console::warning(
            "[OSTRZEŻENIE] Shapely nie jest zainstalowane - klasoużytki będą parsowane z "
            "opisu działki!");
        console::warning("[OSTRZEŻENIE] Zainstaluj bibliotekę geometrii GEOS (np. apt install "
                         "libgeos-dev) i zbuduj "
                         "program z KAL_REGISTER_READER_GEOMETRY=ON.");
    }
    // Published last, so other callers never see bindings that failed one of the checks above.
    g_bindings = bound;
    return bound;
}

} // namespace

void load_module() {
    std::lock_guard<std::mutex> lock(g_load_mutex);
    (void)load_locked();
}

// The next access loads everything again. References obtained earlier from bindings() must not be
// used after this call.
void reset_module_for_tests() {
    std::lock_guard<std::mutex> lock(g_load_mutex);
    g_bindings.reset();
}

bool SHAPELY_AVAILABLE() { return detail::bindings().geometry; }

namespace detail {

// The reference points into the object g_bindings owns and is read after the lock is released, so
// the bindings must not change once published.
const Bindings& bindings() {
    std::lock_guard<std::mutex> lock(g_load_mutex);
    return *load_locked();
}

} // namespace detail

namespace {

/// The first character of the decimal text of the value's integer part.
char leading_digit(double value) {
    // Truncating first keeps rounding from changing the digit: 5999999.7 becomes "5999999" and
    // gives 5, not 6. A negative value gives the minus sign, which is no zone digit.
    const std::string digits = py::fixed(std::trunc(value), 0);
    return digits.empty() ? '\0' : digits.front();
}

bool zone_digit(char digit) { return digit >= '5' && digit <= '8'; }

double easting_number(const Value& value) {
    if (value.is_str()) {
        return py::py_float(value.as_str());
    }
    if (value.is_number()) {
        return value.as_float();
    }
    throw TypeError("float() argument must be a string or a real number, not '" +
                    py::py_type_name(value) + "'");
}

} // namespace

// Only the first point is examined. Missing or unrecognised coordinates give EPSG:2177 with a
// warning, while a value that is no number throws out of easting_number.
std::string detect_epsg_from_coordinates(const Value& coords_list) {
    if (!coords_list.is_sequence() || coords_list.empty()) {
        console::warning("[EPSG] OSTRZEŻENIE: Brak współrzędnych - fallback na EPSG:2177");
        return "EPSG:2177";
    }
    const Value& first = coords_list.at(0);
    std::optional<double> easting;
    if (first.is_map()) {
        const Value* y = first.find("y");
        if (y != nullptr && !y->is_none()) {
            easting = easting_number(*y);
        }
    } else if (first.is_sequence() && first.size() >= 2) {
        const double a = easting_number(first.at(0));
        const double b = easting_number(first.at(1));
        // The second value is tested first because a northing can also start with a zone digit: in
        // (5724109.85, 6543210.10) both qualify, and the 6 of the second decides.
        if (zone_digit(leading_digit(b))) {
            easting = b;
        } else if (zone_digit(leading_digit(a))) {
            easting = a;
        } else {
            // With two positive values the larger one has no zone digit either, so this case ends
            // in the default below.
            easting = std::max(a, b);
        }
    }
    if (!easting) {
        console::warning("[EPSG] OSTRZEŻENIE: Nie można wyciągnąć EASTING - fallback na EPSG:2177");
        return "EPSG:2177";
    }
    const char digit = leading_digit(std::fabs(*easting));
    if (zone_digit(digit)) {
        // Digits 5 to 8 map onto the codes ending in 6 to 9: for '7' the offset is 2, which gives
        // EPSG:2178.
        const std::string code = std::string("EPSG:217") + static_cast<char>('6' + (digit - '5'));
        console::progress("[EPSG] Wykryto układ: " + code +
                          " (pierwsza cyfra EASTING: " + std::string(1, digit) + ")");
        return code;
    }
    console::warning("[EPSG] OSTRZEŻENIE: Nie można wykryć strefy - fallback na EPSG:2177");
    return "EPSG:2177";
}

// A code without a label comes back unchanged.
std::string format_epsg_display(std::string_view epsg_code) {
    static const std::pair<std::string_view, std::string_view> labels[] = {
        {"EPSG:2176", "EPSG:2176 (PL-2000/strefa 5, 15°E)"},
        {"EPSG:2177", "EPSG:2177 (PL-2000/strefa 6, 18°E)"},
        {"EPSG:2178", "EPSG:2178 (PL-2000/strefa 7, 21°E)"},
        {"EPSG:2179", "EPSG:2179 (PL-2000/strefa 8, 24°E)"},
        {"EPSG:2180", "EPSG:2180 (PUWG 1992)"},
    };
    for (const auto& [code, label] : labels) {
        if (code == epsg_code) {
            return std::string(label);
        }
    }
    return std::string(epsg_code);
}

} // namespace kal::register_reader
