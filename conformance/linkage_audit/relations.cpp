#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/text/text.hpp"
#include "common/xml/element.hpp"
#include "conformance/linkage_audit/linkage_audit.hpp"

namespace kal::conformance::linkage_audit {

namespace detail {
namespace {

// (GML_ID_NAMES) the GML 3.2 attribute first, then the GML 3.1 one.
constexpr std::array<std::string_view, 2> GML_ID_NAMES = {"{http://www.opengis.net/gml/3.2}id",
                                                          "{http://www.opengis.net/gml}id"};
// (XLINK_HREF)
constexpr std::string_view XLINK_HREF = "{http://www.w3.org/1999/xlink}href";
// (END_NAMES)
constexpr std::array<std::string_view, 3> END_NAMES = {"koniecWersjaObiekt", "koniecWersjiObiektu",
                                                       "koniecObiekt"};
constexpr std::array<std::string_view, 5> PRESENTATION_PARTS = {"geometria", "Etykieta", "etykieta",
                                                                "pozycja", "odnosnik"};

// (RELATION_TARGET_TYPES) keyed by the relation alone; the class of the
// holder plays no part.
const std::map<std::string, std::vector<std::string>, std::less<>>& RELATION_TARGET_TYPES() {
    static const std::map<std::string, std::vector<std::string>, std::less<>> table = {
        {"rzednaObiektu", {"GES_Rzedna"}},
        {"blokZBudynkiem", {"OT_BudynekNiewykazanyWEGIB"}},
        {"budynekZObiektami", {"OT_BudynekNiewykazanyWEGIB"}},
        {"podstawaUtworzeniaWersjiObiektu", {"EGB_Zmiana"}},
    };
    return table;
}

// (EXTERNAL_TARGET_ALLOWED), (ACTIVITY_CHECK_EXEMPT), (EMPTY_HREF_WARNING)
constexpr std::string_view EXTERNAL_TARGET_ALLOWED = "podstawaUtworzeniaWersjiObiektu";
constexpr std::string_view ACTIVITY_CHECK_EXEMPT = "podstawaUtworzeniaWersjiObiektu";
constexpr std::string_view EMPTY_HREF_WARNING = "budynekZObiektami";

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& names, std::string_view name) {
    return !name.empty() && std::find(names.begin(), names.end(), name) != names.end();
}

// (CHECKED_RELATIONS) the keys of RELATION_TARGET_TYPES and "obiektPrzedstawiany".
bool is_checked_relation(std::string_view name) {
    return name == "obiektPrzedstawiany" || RELATION_TARGET_TYPES().count(name) > 0;
}

// (local_name)
std::string local_name(std::string_view tag) {
    return kal::xml::local_name_after_brace_and_colon(tag);
}

// The local name as local_name gives it for the node's tag, read in place
// (the tag is never built): the parser's local part holds no "}", so only a
// "prefix:" left on a name of no namespace is dropped.
std::string_view node_name_view(const kal::xml::Element& node) {
    std::string_view name = node.local_name_view();
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string node_name(const kal::xml::Element& node) { return std::string(node_name_view(node)); }

// (_gml_id)
std::string gml_id(const kal::xml::Element& feature) {
    for (const auto name : GML_ID_NAMES) {
        const auto value = kal::text::py_strip(feature.get(name).value_or(""));
        if (!value.empty()) {
            return value;
        }
    }
    return {};
}

// Whether the children of an element of this local name are features.
bool holds_features(std::string_view name) { return name == "featureMember" || name == "member"; }

// Whether the element says of itself that it holds no value: the register
// writes a relation it has nothing for as an empty element with a
// nilReason attribute (the reason, e.g. "missing"), which the schema accepts.
bool carries_nil_reason(const kal::xml::Element& element) {
    for (const auto& [name, value] : element.attributes()) {
        if (local_name(name) == "nilReason") {
            return true;
        }
    }
    return false;
}

// (is_closed) only direct children count; a blank end element leaves the feature open.
bool is_closed(const kal::xml::Element& feature) {
    return !feature.each_element_child([](const kal::xml::Element& child) {
        return !(contains(END_NAMES, node_name_view(child)) &&
                 !kal::text::py_strip(child.text_or_empty()).empty());
    });
}

// (has_active_presentation)
bool has_active_presentation(const kal::xml::Element& feature) {
    return !feature.walk(
        [](const kal::xml::Element& node) {
            return !contains(PRESENTATION_PARTS, node_name_view(node));
        },
        false);
}

// (local_target_id) "" for an external reference.
std::string local_target_id(std::string_view reference) {
    const auto trimmed = kal::text::py_strip(reference);
    if (trimmed.empty()) {
        return {};
    }
    if (trimmed.front() == '#') {
        return trimmed.substr(1);
    }
    const auto folded = kal::text::casefold(trimmed);
    if (folded.find("://") != std::string::npos || folded.starts_with("urn:") ||
        folded.starts_with("mailto:")) {
        return {};
    }
    return trimmed;
}

/// The features of a document and their relation elements, from one walk.
struct Sources {
    /// (feature_members) the children of every "featureMember" or "member",
    /// whatever its parent, in document order.
    std::vector<kal::xml::Element> features;
    /// Each relation element with the feature it belongs to, in document order.
    std::vector<std::pair<std::size_t, kal::xml::Element>> relations;
};

constexpr std::size_t NO_SOURCE = static_cast<std::size_t>(-1);

// The relation elements of a source: the source itself and its subtree in
// document order, without the subtrees of other features nested in it (they
// are sources of their own and are checked under their own gml:id).  The
// features are the element children of the feature containers, so the
// source of an element is the nearest feature at or above it.
// Only the relations named `only` when it is given.
void gather_sources(const kal::xml::Element& element, std::size_t source, Sources& sources,
                    const std::optional<std::string_view>& only) {
    const bool holds = holds_features(node_name_view(element));
    element.each_element_child([&](const kal::xml::Element& child) {
        std::size_t owner = source;
        if (holds) {
            owner = sources.features.size();
            sources.features.push_back(child);
        }
        if (owner != NO_SOURCE) {
            const auto name = node_name_view(child);
            // The one relation asked for is matched before the table is read.
            if (only ? name == *only && is_checked_relation(name) : is_checked_relation(name)) {
                sources.relations.emplace_back(owner, child);
            }
        }
        gather_sources(child, owner, sources, only);
        return true;
    });
}

std::vector<RelationIssue> relation_issues(const kal::xml::Element& root,
                                           const std::optional<std::string_view>& only) {
    Sources sources;
    gather_sources(root, NO_SOURCE, sources, only);
    if (sources.relations.empty()) {
        return {};
    }
    const auto& features = sources.features;
    // A nested feature's relations come before the rest of its holder's.
    std::stable_sort(sources.relations.begin(), sources.relations.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> ids;
    ids.reserve(features.size());
    // A target's gml:id: how many features carry it, and the first of them.
    std::unordered_map<std::string_view, std::pair<std::size_t, std::size_t>> by_id;
    by_id.reserve(features.size());
    for (const auto& feature : features) {
        ids.push_back(gml_id(feature));
    }
    for (std::size_t at = 0; at < features.size(); ++at) {
        if (!ids[at].empty()) {
            auto [entry, added] = by_id.try_emplace(ids[at], 0, at);
            ++entry->second.first;
        }
    }

    std::vector<RelationIssue> issues;
    auto next_relation = sources.relations.cbegin();
    for (std::size_t at = 0; at < features.size(); ++at) {
        const auto& source = features[at];
        const auto& source_id = ids[at];
        // Asked only for a relation that resolves to a target.
        std::optional<bool> source_open;
        const auto source_active = [&] {
            if (!source_open) {
                source_open = !is_closed(source);
            }
            return *source_open;
        };
        const auto report = [&](const std::string& relation, std::string message,
                                std::string severity = "BLAD") {
            issues.push_back(
                RelationIssue{source_id, relation, std::move(message), std::move(severity)});
        };

        for (; next_relation != sources.relations.cend() && next_relation->first == at;
             ++next_relation) {
            const auto& element = next_relation->second;
            const auto relation = node_name(element);
            const auto href = kal::text::py_strip(element.get(XLINK_HREF).value_or(""));
            if (href.empty()) {
                if (carries_nil_reason(element)) {
                    // "No value" written the register's way, not a relation
                    // that lost its reference.
                    continue;
                }
                if (relation == EMPTY_HREF_WARNING) {
                    report(
                        relation,
                        "element relacji istnieje, ale nie ma xlink:href - relacja dopuszcza tylko "
                        "OT_BudynekNiewykazanyWEGIB; dla budynku z EGiB pozostaje pusta (XSD "
                        "wymaga "
                        "elementu)",
                        "UWAGA");
                } else {
                    report(relation, "element relacji istnieje, ale nie ma xlink:href");
                }
                continue;
            }
            const auto target_id = local_target_id(href);
            if (target_id.empty()) {
                continue;
            }
            const auto found = by_id.find(target_id);
            const std::size_t count = found == by_id.end() ? 0 : found->second.first;
            if (count == 0 && relation == EXTERNAL_TARGET_ALLOWED) {
                continue;
            }
            if (count == 0) {
                report(relation, "lokalny cel #" + target_id + " nie istnieje w pliku");
                continue;
            }
            if (count > 1) {
                report(relation, "lokalny cel #" + target_id + " jest niejednoznaczny (" +
                                     std::to_string(count) + " obiekty)");
                continue;
            }
            const auto& target = features[found->second.second];
            const auto target_type = node_name(target);
            const auto allowed = RELATION_TARGET_TYPES().find(relation);
            if (allowed != RELATION_TARGET_TYPES().end()) {
                auto names = allowed->second;
                if (std::find(names.begin(), names.end(), target_type) == names.end()) {
                    std::sort(names.begin(), names.end());
                    report(relation, "cel #" + target_id + " ma typ " + target_type +
                                         ", oczekiwano " + kal::text::join(names, ", "));
                    continue;
                }
            }
            if (relation == "obiektPrzedstawiany" &&
                (target_type == "PrezentacjaGraficzna" || target_type == "Etykieta")) {
                report(relation, "cel #" + target_id + " nie jest formalnym obiektem danych");
                continue;
            }
            bool must_target_active = source_active() && allowed != RELATION_TARGET_TYPES().end() &&
                                      relation != ACTIVITY_CHECK_EXEMPT;
            if (relation == "obiektPrzedstawiany" && source_active() &&
                has_active_presentation(source)) {
                must_target_active = true;
            }
            if (must_target_active && is_closed(target)) {
                report(relation, "aktywny obiekt wskazuje zakonczona wersje #" + target_id);
            }
        }
    }
    return issues;
}

} // namespace
} // namespace detail

std::string RelationIssue::format() const {
    return "[" + severity + "] [RELACJE KALVIRON] " + relation_name + " | " + message +
           " | gml:id=\"" +
           (source_gml_id.empty() ? std::string("obiekt bez gml:id") : source_gml_id) + "\"";
}

std::size_t hash_value(const RelationIssue& issue) noexcept {
    std::size_t seed = 0;
    for (const auto* field :
         {&issue.source_gml_id, &issue.relation_name, &issue.message, &issue.severity}) {
        seed ^=
            std::hash<std::string>()(*field) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    }
    return seed;
}

std::vector<RelationIssue> find_relation_issues(const kal::xml::Element& root) {
    return detail::relation_issues(root, std::nullopt);
}

std::vector<RelationIssue> find_relation_issues(const kal::xml::Element& root,
                                                std::string_view relation) {
    return detail::relation_issues(root, relation);
}

std::vector<std::string> validate_relation_integrity(const kal::xml::Element& root) {
    std::vector<std::string> lines;
    for (const auto& issue : find_relation_issues(root)) {
        lines.push_back(issue.format());
    }
    return lines;
}

} // namespace kal::conformance::linkage_audit
