/*
 * Works out how many decimals a parcel's areas carry and writes an area with that many in exact
 * decimal arithmetic. A known accuracy code settles the places; only without one are the decimals
 * of the stored area counted. The class supplies the two members the interface leaves pure, and
 * the rest come from the interface's own forwarding.
 */
#include "host/landuse_areas/landuse_areas.hpp"

#include <memory>
#include <optional>
#include <string>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"

namespace kal::host::landuse_areas {

namespace {

/// The decimals written in an area text ("0.1250" has 4), capped at the
/// largest area places; nothing for a text without a fraction.
std::optional<int> written_places(const Value& value) {
    if (value.is_none()) {
        return std::nullopt;
    }
    const std::string text = kal::text::py_strip(kal::py::py_str(value));
    const auto point = text.find_first_of(".,");
    if (point == std::string::npos) {
        return std::nullopt;
    }
    int digits = 0;
    // Counting stops at the first character that is no digit: "0.12 ha" gives 2, and "0,125000"
    // counts 6 and is capped to 4.
    for (std::size_t i = point + 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        ++digits;
    }
    // "12." has a separator but no decimals, which counts as unknown, not as zero places.
    if (digits == 0) {
        return std::nullopt;
    }
    return digits < MAX_AREA_PLACES ? digits : MAX_AREA_PLACES;
}

class Standin final : public Api {
public:
    std::optional<int> miejsca_z_dokladnosci(const Value& precision,
                                             const std::optional<Value>& pole_raw) const override {
        return landuse_areas::miejsca_z_dokladnosci(precision, pole_raw);
    }
    std::string formatuj_powierzchnie_ha(const kal::dec::Decimal& area, int places) const override {
        return landuse_areas::formatuj_powierzchnie_ha(area, places);
    }
};

} // namespace

std::optional<int> miejsca_z_dokladnosci(const Value& precision,
                                         const std::optional<Value>& pole_raw) {
    // Going through text makes the number 2 and the text " 2 " the same code.
    const std::string code =
        precision.is_none() ? std::string() : kal::text::py_strip(kal::py::py_str(precision));
    if (code == "2") {
        return 2;
    }
    if (code == "1") {
        return 4;
    }
    return pole_raw ? written_places(*pole_raw) : std::nullopt;
}

std::string formatuj_powierzchnie_ha(const kal::dec::Decimal& area, int places) {
    if (!area.is_finite()) {
        throw kal::ValueError("Powierzchnia " + area.to_string() + " nie jest skonczona liczba.");
    }
    // Must come before the step is built, where a negative count would turn into a huge string
    // length.
    if (places < 0) {
        throw kal::ValueError("Liczba miejsc dziesietnych nie moze byc ujemna: " +
                              std::to_string(places));
    }
    // Four places give "0." with three zeros and "1", so 0.0001. Zero places need their own case,
    // as the count of zeros would be -1.
    const kal::dec::Decimal step = kal::dec::Decimal::parse(
        places == 0 ? std::string("1") : "0." + std::string(places - 1, '0') + "1");
    return area.quantize(step).to_plain();
}

void register_standin() {
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, std::make_shared<Standin>());
}

} // namespace kal::host::landuse_areas
