/*
 * Checks the contour numbers and the namespaces of changed features. Contour numbers are judged
 * one at a time. Namespaces are compared first with the expected pattern and the feature's own
 * register, then with the namespace used most by the unchanged features of that register. Each of
 * the two namespace passes remembers the pairs of namespace and register it has reported, so a
 * finding appears once, on the first feature that shows it.
 */
#include <array>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/text/text.hpp"
#include "conformance/lineage_audit/shared_with_office_intake_audit.hpp"
#include "conformance/office_intake_audit/detail/internal.hpp"

namespace kal::conformance::office_intake_audit {

namespace la = kal::conformance::lineage_audit::detail;

namespace {

// The number of a contour is a placeholder when the part after its last point
// is made only of zeros: 0, 000, 12.0 and 12.000 alike.
bool is_zero_number(std::string_view value) {
    // Without a point the whole value counts as the number. "100" is no placeholder because of its
    // 1, and "12." is none either, since the part after the point is empty.
    const auto point = value.rfind('.');
    const auto number = point == std::string_view::npos ? value : value.substr(point + 1);
    return !number.empty() && number.find_first_not_of('0') == std::string_view::npos;
}

// "PL.PZGiK.000.EGiB" gives "000"; a text with fewer than three parts gives "".
std::string third_part(const std::string& ns) {
    const auto parts = kal::text::py_split(ns, ".");
    return parts.size() >= 3 ? parts[2] : std::string();
}

// Kept as a vector, not a map, so that the entries stay in the order they were first counted;
// centre() relies on that order for ties.
struct NamespaceCounts {
    std::vector<std::pair<std::string, std::size_t>> counts;

    void add(const std::string& ns) {
        for (auto& [name, count] : counts) {
            if (name == ns) {
                ++count;
                return;
            }
        }
        counts.emplace_back(ns, 1);
    }

    // Among equal counts the namespace counted first wins.
    const std::string& centre() const {
        // Needs at least one counted namespace, as front() has no meaning on an empty vector. The
        // strict comparison keeps the earlier entry: with A counted 2 times and then B 2 times, A
        // is returned.
        const auto* best = &counts.front();
        for (const auto& entry : counts) {
            if (entry.second > best->second) {
                best = &entry;
            }
        }
        return best->first;
    }
};

} // namespace

std::vector<std::string> check_contour_identifiers(const detail::Features& changed) {
    std::vector<std::string> lines;
    for (const auto& feature : changed) {
        if (!feature.active) {
            continue;
        }
        // The two contour classes keep their number in differently named elements; features of
        // other classes are skipped.
        std::string_view number_name;
        if (feature.feature_type == "EGB_KonturUzytkuGruntowego") {
            number_name = "idUzytku";
        } else if (feature.feature_type == "EGB_KonturKlasyfikacyjny") {
            number_name = "idKonturu";
        } else {
            continue;
        }
        for (const auto& child : detail::direct_children(feature.element, number_name)) {
            const auto value = la::text_of(child.text());
            if (!value.empty() && is_zero_number(value)) {
                lines.push_back(detail::issue("BLAD", CODE_CONTOUR_ID,
                                              std::string(number_name) + " = " + value, &feature));
            }
        }
    }
    return lines;
}

std::vector<std::string> check_namespaces(const detail::Features& features,
                                          const detail::Features& changed) {
    std::vector<std::string> lines;
    // The register is part of the key because one namespace can be right for one register and
    // wrong for another.
    std::set<std::pair<std::string, std::string>> reported;
    for (const auto& feature : changed) {
        const std::pair<std::string, std::string> key{feature.namespace_, feature.database};
        if (feature.namespace_.empty()) {
            // insert() tells whether the pair is new, so features without a namespace give one
            // line per register, however many there are.
            if (reported.insert(key).second) {
                lines.push_back(detail::issue("BLAD", CODE_NAMESPACE_FORMAT,
                                              feature.feature_type + " bez przestrzeni nazw",
                                              &feature));
            }
            continue;
        }
        if (reported.count(key) > 0) {
            continue;
        }
        const auto match = detail::NAMESPACE_RE().fullmatch(feature.namespace_);
        // The placeholder test runs only after the pattern has matched, so a third part exists by
        // then. A number such as 000 is therefore reported as a format error even though the
        // pattern accepts it.
        if (!match || detail::PLACEHOLDER_NUMBER_RE().fullmatch(third_part(feature.namespace_))) {
            reported.insert(key);
            lines.push_back(
                detail::issue("BLAD", CODE_NAMESPACE_FORMAT,
                              "przestrzenNazw = " + feature.namespace_ +
                                  " (oczekiwano PL.PZGiK.<numer bazy>.<EGiB|GESUT|BDOT500>)",
                              &feature));
        } else if (match->group(2).value_or("") != feature.database) {
            reported.insert(key);
            lines.push_back(detail::issue("BLAD", CODE_NAMESPACE_BASE,
                                          feature.feature_type + " w przestrzeni nazw " +
                                              feature.namespace_ + " (obiekt nalezy do bazy " +
                                              feature.database + ")",
                                          &feature));
        }
    }

    // What is not in this set counts as the centre's own data. Without a base file every feature
    // is in `changed`, so nothing is counted and the comparison at the end reports nothing.
    std::unordered_set<kal::xml::Element> changed_elements;
    for (const auto& feature : changed) {
        changed_elements.insert(feature.element);
    }
    std::vector<std::pair<std::string, NamespaceCounts>> centre_counts;
    // Returns a pointer into `centre_counts`, which adding an entry can invalidate; look it up
    // again after each addition instead of keeping it.
    const auto counts_of = [&](const std::string& db) -> NamespaceCounts* {
        for (auto& entry : centre_counts) {
            if (entry.first == db) {
                return &entry.second;
            }
        }
        return nullptr;
    };
    for (const auto& feature : features) {
        if (changed_elements.count(feature.element) > 0 || feature.namespace_.empty() ||
            !detail::NAMESPACE_RE().fullmatch(feature.namespace_)) {
            continue;
        }
        auto* counts = counts_of(feature.database);
        if (counts == nullptr) {
            // The new entry receives its first namespace just below, so no empty counter is left
            // for centre() to read.
            centre_counts.emplace_back(feature.database, NamespaceCounts{});
            counts = &centre_counts.back().second;
        }
        counts->add(feature.namespace_);
    }

    std::set<std::pair<std::string, std::string>> mixed_reported;
    for (const auto& feature : changed) {
        const auto* counts = counts_of(feature.database);
        // Null means that no unchanged feature of this register has a well-formed namespace, so
        // there is nothing to compare with. Malformed namespaces already have their line from the
        // first pass.
        if (counts == nullptr || !detail::NAMESPACE_RE().fullmatch(feature.namespace_)) {
            continue;
        }
        const auto& centre = counts->centre();
        // If unchanged features use A three times and B once, A is the centre's, and changed
        // features in B give one line per register. This set is separate from `reported`, so a
        // namespace with a register mismatch can be listed here as well.
        if (feature.namespace_ != centre &&
            mixed_reported.insert({feature.namespace_, feature.database}).second) {
            lines.push_back(detail::issue("UWAGA", CODE_NAMESPACE_MIXED,
                                          feature.namespace_ + " zamiast " + centre +
                                              " uzywanej przez obiekty " + feature.database +
                                              " z osrodka",
                                          &feature));
        }
    }
    return lines;
}

} // namespace kal::conformance::office_intake_audit
