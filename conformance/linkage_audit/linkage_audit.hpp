#pragma once

// The relation integrity check of one parsed GML document: every relation
// element of five fixed kinds is resolved by its XLink reference to a feature
// of the same document and checked for a missing reference, a missing or
// ambiguous target, a target class the relation does not allow, a
// presentation of something that is no formal data object, and an active
// object pointing at a closed version.  The check only reads the tree.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/xml/element.hpp"

namespace kal::conformance::linkage_audit {

/// One finding about one relation element.
struct RelationIssue {
    /// The gml:id of the feature that holds the relation; "" when it has none.
    std::string source_gml_id;
    /// The local name of the relation element.
    std::string relation_name;
    std::string message;
    /// "BLAD", or "UWAGA" for an empty reference that the relation tolerates.
    std::string severity = "BLAD";

    /// The audit line: "[" severity "] [RELACJE KALVIRON] " relation " | "
    /// message " | gml:id=" and the source in double quotes.
    std::string format() const;

    bool operator==(const RelationIssue& other) const = default;
};

/// A hash of every field, equal for equal values (std::hash uses it).
std::size_t hash_value(const RelationIssue& issue) noexcept;

/// The findings of the document below `root`, in document order of the
/// features and, within a feature, of its relation elements.  A feature that
/// stands in a container nested inside another feature is checked once, as
/// a source of its own: its relation elements are not also reported under
/// the enclosing feature.
std::vector<RelationIssue> find_relation_issues(const kal::xml::Element& root);

/// The findings of find_relation_issues() whose relation_name is `relation`,
/// in the same order, without judging the relations of other names.
std::vector<RelationIssue> find_relation_issues(const kal::xml::Element& root,
                                                std::string_view relation);

/// The audit lines of find_relation_issues() for the same root, in the same order.
std::vector<std::string> validate_relation_integrity(const kal::xml::Element& root);

} // namespace kal::conformance::linkage_audit

template <> struct std::hash<kal::conformance::linkage_audit::RelationIssue> {
    std::size_t
    operator()(const kal::conformance::linkage_audit::RelationIssue& issue) const noexcept {
        return kal::conformance::linkage_audit::hash_value(issue);
    }
};
