// The identifiers the EGiB register requires of parcels (idDzialki) and
// boundary points (idPunktu), completed from what the object holds with the
// precinct prefix of its location.

#include <initializer_list>
#include <string>
#include <string_view>

#include "sketchboard/schema_writer/detail/internal.hpp"
#include "sketchboard/schema_writer/relations.hpp"

namespace kal::sketchboard::schema_writer::detail {

namespace {

constexpr std::size_t kShortSuffixLength = 16;

/// `value`, then the fields, then the keys of `attributes`, the first
/// non-blank one trimmed.
std::string first_candidate(const GMLObject& obj, const kal::Value& value,
                            std::initializer_list<std::string_view> fields,
                            std::initializer_list<std::string_view> keys) {
    std::string text = pick_first_non_empty({value});
    if (!text.empty()) {
        return text;
    }
    for (const auto name : fields) {
        if (const auto field = field_value(obj, name)) {
            text = pick_first_non_empty({*field});
            if (!text.empty()) {
                return text;
            }
        }
    }
    for (const auto key : keys) {
        if (const kal::Value* entry = attribute(obj, key)) {
            text = pick_first_non_empty({*entry});
            if (!text.empty()) {
                return text;
            }
        }
    }
    return "";
}

} // namespace

std::string generate_egib_parcel_id(const GMLObject& obj, const kal::Value& value) {
    const std::string number =
        first_candidate(obj, value, {"numer_dzialki", "identyfikator_dzialki"},
                        {"numer_dzialki", "identyfikator_dzialki"});
    if (number.empty()) {
        // No synthetic "DZIALKA_..." identifier: a parcel without a number is
        // refused by the required-value check, never written with a made-up id.
        return "";
    }
    if (EGIB_ID_DZIALKI_RE().match(number)) {
        return number;
    }
    const ObrebPrefix found = resolve_obreb_prefix_for_dzialka_checked(obj);
    const std::string& prefix = found.prefix;
    if (prefix.empty()) {
        // A bare number would name a parcel of an unknown precinct of the unit.
        return found.ambiguous ? std::string() : number;
    }
    if (number.rfind(prefix + ".", 0) == 0) {
        return number;
    }
    return prefix + "." + number;
}

std::string generate_egib_boundary_point_id(const GMLObject& obj, const kal::Value& value) {
    const std::string explicit_id = first_candidate(obj, value, {"id_punktu"}, {"id_punktu"});
    if (!explicit_id.empty()) {
        return explicit_id;
    }
    const std::string number =
        first_candidate(obj, kal::Value(), {"ozn_w_materiale_zrodlowym", "nr_punktu"},
                        {"ozn_w_materiale_zrodlowym", "nr_punktu"});
    if (!number.empty()) {
        return number;
    }
    const std::string prefix = resolve_obreb_prefix_for_boundary_point(obj);
    std::string suffix = make_identifier_suffix(obj);
    if (suffix.size() > kShortSuffixLength) {
        suffix = suffix.substr(suffix.size() - kShortSuffixLength);
    }
    if (!prefix.empty()) {
        return "D." + prefix + "." + suffix;
    }
    return "PUNKT_" + suffix;
}

} // namespace kal::sketchboard::schema_writer::detail
