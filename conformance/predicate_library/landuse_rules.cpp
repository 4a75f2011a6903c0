// Rules on the land-use and soil-class rows of cadastral parcels.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/xml/element.hpp"
#include "conformance/predicate_library/predicate_library.hpp"
#include "conformance/predicate_library/shared_with_conformance.hpp"

namespace kal::conformance::predicate_library {

namespace detail {

namespace {

// Reports parcels by the combination of three codes, OFU, OZU and OZK, on their land-use rows. The
// public rules hold only code lists and pass them to kontrola_klasouzytek_generic(), which gathers
// the rows of each parcel and tests them one by one. A flag decides whether the OZK list names the
// classes to report or the classes to accept. Codes are compared exactly, including case, and a
// missing code is in no list.
bool in_list(const std::optional<std::string>& value, const std::vector<std::string>& list) {
    return value && std::find(list.begin(), list.end(), *value) != list.end();
}

std::vector<kal::xml::Element> land_use_rows(const kal::xml::Element& parcel,
                                             const std::string& uri) {
    std::vector<kal::xml::Element> qualified;
    std::vector<kal::xml::Element> by_local;
    parcel.walk([&](const kal::xml::Element& node) {
        if (node.local_name_view() == "EGB_Klasouzytek") {
            by_local.push_back(node);
            // The walk starts at the parcel itself, so the qualified list leaves that node out.
            // Rows at any depth are taken, not just direct children.
            if (node.namespace_uri_view() == uri && !(node == parcel)) {
                qualified.push_back(node);
            }
        }
        return true;
    });
    return qualified.empty() ? by_local : qualified;
}

} // namespace

RuleResult kontrola_klasouzytek_generic(const kal::xml::Element& root,
                                        const std::vector<std::string>& valid_ofu,
                                        const std::string& target_ozu,
                                        const std::vector<std::string>& valid_ozk,
                                        bool invert_ozk) {
    const auto ns = build_ns(root);
    const auto found = ns.find("egb");
    const std::string uri = found == ns.end() ? std::string(NS_EGB) : found->second;
    RuleResult result;
    for (const auto& parcel : find_objects_by_class(root, "EGB_DzialkaEwidencyjna", ns)) {
        const auto id = get_gml_id(parcel);
        for (const auto& row : land_use_rows(parcel, uri)) {
            if (!in_list(find_text(row, "OFU", uri), valid_ofu)) {
                continue;
            }
            const auto ozu = find_text(row, "OZU", uri);
            // OFU and OZU select the row, and a row lacking either is passed over, not reported.
            if (!ozu || *ozu != target_ozu) {
                continue;
            }
            const bool listed = in_list(find_text(row, "OZK", uri), valid_ozk);
            // Without inversion a listed class is reported, with inversion an unlisted one. Under
            // KontrolaAtrybutuKlasouzytek2 a row R, R, IVa gives true against true and passes,
            // while R, R, III gives false against true and is reported. A missing OZK is unlisted,
            // so it is reported only under inversion.
            if (listed != invert_ozk) {
                result.push_back(id);
                // Stops at the first matching row, which keeps the parcel's id from appearing once
                // per row.
                break;
            }
        }
    }
    return result;
}

} // namespace detail

namespace {
// Capital L with stroke, U+0141.
const std::string L_STROKE = "\xC5\x81";
} // namespace

RuleResult KontrolaAtrybutuKlasouzytek(const kal::xml::Element& root) {
    return detail::kontrola_klasouzytek_generic(root, {"Ls", "W"}, "Ls",
                                                {"IIIa", "IIIb", "IVa", "IVb"});
}

RuleResult KontrolaAtrybutuKlasouzytek2(const kal::xml::Element& root) {
    return detail::kontrola_klasouzytek_generic(
        root, {"R", "S", "Br", "Wsr", "W", "Lzr"}, "R",
        {"I", "II", "IIIa", "IIIb", "IVa", "IVb", "V", "VI", "VIz"}, true);
}

// This list has no a or b subclasses: IIIa is reported here, though KontrolaAtrybutuKlasouzytek2
// accepts it.
RuleResult KontrolaAtrybutuKlasouzytek3(const kal::xml::Element& root) {
    return detail::kontrola_klasouzytek_generic(root, {L_STROKE, "S", "Br", "Wsr", "W", "Lzr"},
                                                L_STROKE, {"I", "II", "III", "IV", "V", "VI"},
                                                true);
}

RuleResult KontrolaAtrybutuKlasouzytek4(const kal::xml::Element& root) {
    return detail::kontrola_klasouzytek_generic(root, {"Ps", "S", "Br", "Wsr", "W", "Lzr"}, "Ps",
                                                {"I", "II", "III", "IV", "V", "VI"}, true);
}

RuleResult KontrolaAtrybutuKlasouzytek6(const kal::xml::Element& root) {
    return detail::kontrola_klasouzytek_generic(root, {"Lz", "W"}, "Lz",
                                                {"IIIa", "IIIb", "IVa", "IVb"});
}

} // namespace kal::conformance::predicate_library
