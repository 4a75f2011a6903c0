/*
 * Turns two kinds of trouble in register features into issue lines: lifecycle dates without a time
 * or at midnight, and elevation points that nothing active refers to or that are too precise for a
 * cable. The height check first indexes the references made by the whole feature list, then looks
 * up the changed points in that index, so it needs both lists. The base sets are optional
 * pointers; null means a run without a base file and switches off what depends on them.
 */
#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/text/re.hpp"
#include "common/text/text.hpp"
#include "conformance/lineage_audit/shared_with_office_intake_audit.hpp"
#include "conformance/office_intake_audit/detail/internal.hpp"

namespace kal::conformance::office_intake_audit {

namespace la = kal::conformance::lineage_audit::detail;

namespace {

// Anchored at the end only, so it has to be used with search, not with a full match. T00:00,
// T00:00:00.000 and T00:00:00+02:00 match, while T00:00:00.5 does not, because only zeros may
// follow the point.
const kal::re::Regex& midnight_pattern() {
    static const kal::re::Regex pattern(R"(T00:00(:00(\.0+)?)?([+-]\d\d:\d\d|Z)?$)");
    return pattern;
}

// Only leading hashes go: "#a" gives "a", "x#a" stays whole, and a text of hashes alone gives "",
// which the caller skips.
std::string strip_hashes(const std::string& reference) {
    const auto start = reference.find_first_not_of('#');
    return start == std::string::npos ? std::string() : reference.substr(start);
}

} // namespace

namespace detail {

std::size_t decimals(std::string_view text) {
    const auto value = la::text(text);
    const auto point = value.find('.');
    if (point == std::string::npos) {
        return 0;
    }
    auto fraction = value.substr(point + 1);
    const auto last = fraction.find_last_not_of('0');
    // Trailing zeros do not count as precision: "12.50" leaves "5" and gives 1. When the fraction
    // is empty or all zeros, npos leads to erasing from 0, so "12.00" gives 0.
    fraction.erase(last == std::string::npos ? 0 : last + 1);
    return kal::text::code_point_len(fraction);
}

} // namespace detail

std::vector<std::string> check_lifecycle_dates(const detail::Features& changed,
                                               const std::set<detail::Identity>* base_identities) {
    std::vector<std::string> lines;
    for (const auto& feature : changed) {
        // The start of an object the base already holds comes from the
        // register; it is not the surveyor's to mend.
        const bool in_base =
            base_identities != nullptr && base_identities->count(feature.identity) > 0;
        // Built anew for each feature, since the start fields drop out only for objects found in
        // the base.
        std::vector<std::string_view> names;
        for (const auto name : detail::LIFECYCLE_FIELDS) {
            if (in_base && la::name_in(name, la::START_OBJECT_NAMES)) {
                continue;
            }
            names.push_back(name);
        }
        for (const auto& child : detail::direct_children(feature.element, names)) {
            const auto value = la::text_of(child.text());
            if (value.empty()) {
                continue;
            }
            const auto detail_text = la::node_local_name(child) + " = " + value;
            // A value gets one line at most. "2024-05-01" is reported in any run,
            // "2024-05-01T00:00:00Z" only when there is a base file.
            if (value.find('T') == std::string::npos) {
                lines.push_back(detail::issue("BLAD", CODE_DATE_NO_TIME, detail_text, &feature));
            } else if (base_identities != nullptr && midnight_pattern().search(value)) {
                lines.push_back(detail::issue("UWAGA", CODE_DATE_MIDNIGHT, detail_text, &feature));
            }
        }
    }
    return lines;
}

std::vector<std::string> check_gesut_heights(const detail::Features& features,
                                             const detail::Features& changed,
                                             const std::set<std::string>* base_referenced) {
    // Filled from all active features, because a changed point may belong to a cable that did not
    // change. The pointers lead into `features`, which must stay unmodified while the map is used.
    std::map<std::string, std::vector<const detail::Feature*>> referenced_by;
    for (const auto& feature : features) {
        if (!feature.active) {
            continue;
        }
        for (const auto& child : detail::direct_children(feature.element, "rzednaObiektu")) {
            const auto target = strip_hashes(la::text(child.get(detail::XLINK_HREF).value_or("")));
            if (!target.empty()) {
                referenced_by[target].push_back(&feature);
            }
        }
    }

    std::vector<std::string> lines;
    for (const auto& feature : changed) {
        if (feature.feature_type != "GES_Rzedna" || !feature.active) {
            continue;
        }
        const auto found = referenced_by.find(feature.gml_id);
        if (found == referenced_by.end()) {
            // Knowledge from the base changes only the wording, not the severity. A match on
            // either the gml:id or the third part of the identity is enough.
            const bool in_base = base_referenced != nullptr && !base_referenced->empty() &&
                                 (base_referenced->count(feature.gml_id) > 0 ||
                                  base_referenced->count(std::get<2>(feature.identity)) > 0);
            lines.push_back(
                detail::issue("UWAGA", CODE_RZEDNA_ORPHAN,
                              in_base ? "przewod lub urzadzenie z ta rzedna nie trafil do pliku"
                                      : "zadny przewod ani urzadzenie nie wskazuje tej rzednej",
                              &feature));
            // Without an owner there is no cable class to judge the decimals by.
            continue;
        }
        const auto& owners = found->second;
        // One cable among the owners is enough to apply the limit, even if other owners are no
        // cables; the first one found gives the name in the message.
        const auto cable =
            std::find_if(owners.begin(), owners.end(), [](const detail::Feature* owner) {
                return la::name_in(owner->feature_type, detail::CABLE_TYPES);
            });
        if (cable == owners.end()) {
            continue;
        }
        // "GES_PrzewodTelekomunikacyjny" becomes "telekomunikacyjny".
        const auto kind =
            kal::text::lower(kal::text::replace_all((*cable)->feature_type, "GES_Przewod", ""));
        for (const auto& child : detail::direct_children(feature.element, detail::HEIGHT_FIELDS)) {
            const auto raw = child.text_or_empty();
            // 101.2 and 101.20 pass, 101.25 is reported.
            if (detail::decimals(raw) > 1) {
                lines.push_back(detail::issue("UWAGA", CODE_CABLE_PRECISION,
                                              la::node_local_name(child) + " = " + la::text(raw) +
                                                  " (przewod " + kind + ")",
                                              &feature));
            }
        }
    }
    return lines;
}

} // namespace kal::conformance::office_intake_audit
