#pragma once

// The history audit of a result GML file: every feature version becomes a
// life-cycle record with its comparable payload, and the version history is
// checked within the file and against the base file the result was made
// from.  Findings are audit lines tagged "[HISTORIA KALVIRON]"; nothing here
// changes a tree or keeps anything between calls.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/xml/element.hpp"

namespace kal::conformance::lineage_audit {

/// (namespace, class, lokalnyId) of one register object, compared as text in
/// code-point order.
using Identity = std::tuple<std::string, std::string, std::string>;

/// The canonical form of one element: local name, collapsed leading text,
/// attributes other than "id" as sorted (local name, collapsed value) pairs,
/// and the canonical children.
struct PayloadNode {
    std::string name;
    std::string text;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<PayloadNode> children;

    bool operator==(const PayloadNode& other) const = default;
};

/// A hash of every field, equal for equal values (std::hash uses it).
std::size_t hash_value(const PayloadNode& node) noexcept;

/// One feature version of a parsed file.  Dates stay the trimmed texts of the
/// file; they are never parsed.
struct LifecycleFeature {
    std::string feature_type;
    /// The first non-empty przestrzenNazw (the field `namespace`).
    std::string namespace_;
    std::string local_id;
    std::string version_id;
    std::string gml_id;
    std::string start_object;
    std::string start_version;
    std::string end_version;
    std::string end_object;
    /// Source line of the start tag; 0 when the parser recorded none.
    long line = 0;
    std::vector<PayloadNode> payload;

    Identity identity() const { return {namespace_, feature_type, local_id}; }
    /// Neither end of version nor end of object.
    bool active() const { return end_version.empty() && end_object.empty(); }
    /// An end of version without an end of object.
    bool historical() const { return !end_version.empty() && end_object.empty(); }
    /// An end of object, whatever the end of version holds.
    bool deleted() const { return !end_object.empty(); }

    bool operator==(const LifecycleFeature& other) const = default;
};

/// A hash of every field, equal for equal values (std::hash uses it).
std::size_t hash_value(const LifecycleFeature& feature) noexcept;

/// One record per feature member of `root` that has a lokalnyId, in document
/// order.  Features without a lokalnyId are skipped silently.
std::vector<LifecycleFeature> parse_lifecycle_features(const kal::xml::Element& root);

/// The rules of one result file: date order, the form of lokalnyId, one
/// lokalnyId in several classes and, when neither a base file nor an extract
/// of the documentation centre is at hand, objects in a later version without
/// their closed previous version (`with_base` false and `center_extract`
/// false).  Returns the audit lines of the findings, in the order of the
/// rules; empty when the file passes.
std::vector<std::string> validate_diff_file_rules(const std::vector<LifecycleFeature>& features,
                                                  bool with_base, bool center_extract = false);

/// The full history audit of a parsed result file, alone and, when
/// `base_root` is given, against the active state of its base file.
/// `archive_modified` tells whether the export wrote historical copies of the
/// base versions of modified objects.  Returns the audit lines of the
/// findings; empty when the history is sound.
std::vector<std::string>
validate_lifecycle_history(const kal::xml::Element& root,
                           const std::optional<kal::xml::Element>& base_root = std::nullopt,
                           bool archive_modified = true);

} // namespace kal::conformance::lineage_audit

template <> struct std::hash<kal::conformance::lineage_audit::PayloadNode> {
    std::size_t
    operator()(const kal::conformance::lineage_audit::PayloadNode& node) const noexcept {
        return kal::conformance::lineage_audit::hash_value(node);
    }
};

template <> struct std::hash<kal::conformance::lineage_audit::LifecycleFeature> {
    std::size_t
    operator()(const kal::conformance::lineage_audit::LifecycleFeature& feature) const noexcept {
        return kal::conformance::lineage_audit::hash_value(feature);
    }
};
