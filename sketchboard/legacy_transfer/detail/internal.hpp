#pragma once

// Routines shared by the sources of legacy_transfer (and its tests): the
// element helpers of the merge, the register schema lookups with their
// process-wide caches, and the coordinate number style.  A routine whose
// original name begins with an underscore drops it here; the original
// spelling is noted beside it.

#if !defined(KAL_INSIDE_LEGACY_TRANSFER)
#error "for kal_legacy_transfer and its tests only (docs/layout.md)"
#endif

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/xml/xml.hpp"
#include "sketchboard/legacy_transfer/legacy_transfer.hpp"

namespace kal::sketchboard::legacy_transfer::detail {

/// The tag that opens this module's console lines.
inline constexpr const char* TAG = "[LEGACY TRANSFER] ";

// --- element helpers -----------------------------------------------------------

/// `local`: the local name of an element, its namespace ignored.
std::string local(const xml::Element& element);

/// `children`: the element children in document order (comments and
/// processing instructions do not count).
std::vector<xml::Element> children(const xml::Element& element);

/// `groups`: the element children by local name, each name in the order of
/// its first occurrence, each group in document order.
struct Groups {
    std::vector<std::string> names;
    std::map<std::string, std::vector<xml::Element>> members;

    /// The children of that name; empty when there are none.
    const std::vector<xml::Element>& of(const std::string& name) const;
};
Groups groups(const xml::Element& element);

/// `canonical`: the exclusive canonical form (with comments) of a cleaned
/// copy: nested gml:id attributes and whitespace-only texts and tails removed,
/// the element's own gml:id kept.  Used only to compare a new group with a
/// baseline group.
std::string canonical(const xml::Element& element);

/// `version_id`: the trimmed text of the first `wersjaId` element (the
/// element itself first), or "" without one.
std::string version_id(const xml::Element& feature);

// --- register schema (child order and required children) ---------------------

/// `XSD_NS`: the W3C XML Schema namespace; only its elements are read.
inline constexpr const char* XSD_NS = "http://www.w3.org/2001/XMLSchema";

/// All features of one class share one cache entry: (namespace URI, "" when
/// the tag has none; local name).
using FeatureKey = std::pair<std::string, std::string>;

/// The process-wide caches.  The host calls into this module from one thread
/// at a time, so they carry no locks.
struct ModuleState {
    /// `xsd_trees`: the parsed XSD documents by path exactly as built.  Only
    /// documents that were read are kept: a file that could not be read is
    /// tried again by the next lookup.
    std::map<std::string, xml::Document> xsd_trees;
    /// `xsd_orders`: child names in schema order, or none.
    std::map<FeatureKey, std::optional<std::vector<std::string>>> xsd_orders;
    /// `xsd_required`: the required child names, possibly none.
    std::map<FeatureKey, std::set<std::string>> xsd_required;
    /// Failure lines already printed, so that a schema that keeps failing
    /// is reported once and not for every merged feature.
    std::set<std::string> reported_failures;

    void reset_for_tests();
};

ModuleState& module_state();

/// `xsd_tree`: the root of the parsed XSD at `path`, read through the
/// hardened parser and kept for the life of the process.  Throws OsError or
/// XmlSyntaxError when the file cannot be read; nothing is kept then.
xml::Element xsd_tree(const std::string& path);

/// `compositor_names`: element names declared by `node`'s content model, in
/// document order, nested sequences, choices and alls included.
std::vector<std::string> compositor_names(const xml::Element& node);

/// `type_child_order`: the child names of the named complex type of `root`,
/// the bases of its extension chain (within the same document) first.
std::vector<std::string> type_child_order(const xml::Element& root, const std::string& type_name,
                                          std::set<std::string>& seen);

/// `xsd_child_order`: the child names of the feature's class in schema
/// order, or none when the schema does not give them (cached per class).
std::optional<std::vector<std::string>> xsd_child_order(const xml::Element& feature);

/// `required_names`: element names of `node`'s content model whose
/// occurrence is mandatory.
std::vector<std::string> required_names(const xml::Element& node);

/// `type_required`: the required names of the named complex type with its
/// extension chain.
std::vector<std::string> type_required(const xml::Element& root, const std::string& type_name,
                                       std::set<std::string>& seen);

/// `xsd_required_children`: the child names that the schema requires for
/// the feature's class; empty when nothing is known (cached per class).
std::set<std::string> xsd_required_children(const xml::Element& feature);

/// `order_like_schema`: the same entries reordered to follow `order`.  An
/// entry whose name is not in `order` moves with the nearest placed entry
/// before it; entries of one name keep their relative order.
template <class Entry>
std::vector<Entry> order_like_schema(const std::vector<Entry>& output,
                                     const std::vector<std::string>& order) {
    std::map<std::string, long> place;
    for (std::size_t index = 0; index < order.size(); ++index) {
        place[order[index]] = static_cast<long>(index); // a later listing wins
    }
    std::vector<std::pair<std::pair<long, std::size_t>, std::size_t>> keyed;
    long position = -1;
    for (std::size_t offset = 0; offset < output.size(); ++offset) {
        const auto found = place.find(output[offset].name);
        if (found != place.end()) {
            position = found->second;
        }
        keyed.push_back({{position, offset}, offset});
    }
    std::sort(keyed.begin(), keyed.end());
    std::vector<Entry> ordered;
    ordered.reserve(output.size());
    for (const auto& item : keyed) {
        ordered.push_back(output[item.second]);
    }
    return ordered;
}

/// `insert_positions`: the index of `output` at which the group `name`,
/// which the source lacks, is inserted: right behind the last entry whose
/// name comes before `name` in `new_order`, else at the front.
template <class Entry>
std::size_t insert_positions(const std::vector<Entry>& output, const std::string& name,
                             const std::vector<std::string>& new_order) {
    const auto first = std::find(new_order.begin(), new_order.end(), name);
    if (first == new_order.end()) {
        return 0;
    }
    const std::set<std::string> preceding(new_order.begin(), first);
    for (std::size_t index = output.size(); index > 0; --index) {
        if (preceding.count(output[index - 1].name) != 0) {
            return index;
        }
    }
    return 0;
}

// --- coordinate number style ---------------------------------------------------

/// (most decimals, fewest decimals) over the coordinate numbers of an element.
using NumberStyle = std::pair<int, int>;

/// `number_style`: the style of the pos, posList and coordinates texts within
/// `element` (itself included); none without any number or when a number is
/// written with an exponent.
std::optional<NumberStyle> number_style(const xml::Element& element);

/// `apply_number_style`: rewrites the coordinate texts within `element` in
/// `style`, never moving a value by more than 1e-9; leaves the element as it
/// was when a token is no number or a value needs more than 6 decimals.
void apply_number_style(const xml::Element& element, const NumberStyle& style);

} // namespace kal::sketchboard::legacy_transfer::detail
