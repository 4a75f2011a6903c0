/*
 * Turns the feature members of a parsed GML tree into version records that can be compared, and
 * formats the audit lines that report on them. parse_lifecycle_file makes one walk: each member
 * with an identifier becomes a record, and graphic presentations are also filed under the objects
 * they refer to. Both paths reduce their elements through canonical_payload_node, so payloads can
 * be compared with == whatever the attribute order or nested ids of the source. The hashes run
 * over that same reduced form. Between calls only the compiled patterns stay alive.
 */
#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/text/re.hpp"
#include "common/text/text.hpp"
#include "common/text/utf8.hpp"
#include "common/xml/element.hpp"
#include "conformance/lineage_audit/lineage_audit.hpp"
#include "conformance/lineage_audit/shared_with_office_intake_audit.hpp"

namespace kal::conformance::lineage_audit {

namespace {

// The running seed is shifted back into itself, so the order of the combined values counts.
// Unsigned overflow simply wraps.
void combine(std::size_t& seed, std::size_t value) noexcept {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

std::size_t hash_text(const std::string& value) noexcept { return std::hash<std::string>()(value); }

// Recurses with hash_value(PayloadNode) down the tree. Starting from the node count makes an empty
// list hash to 0.
std::size_t hash_payload(const std::vector<PayloadNode>& nodes) noexcept {
    std::size_t seed = nodes.size();
    for (const auto& node : nodes) {
        combine(seed, hash_value(node));
    }
    return seed;
}

constexpr std::array<std::string_view, 1> PARCEL_DIRECT_IGNORED = {"punktGranicyDzialki"};

// Files the payload of a presentation under each object it presents.
void add_presentation(const kal::xml::Element& presentation, detail::NameSpan presented,
                      detail::PresentationsByObject& presentations) {
    // Built once before the references are read, because one presentation may point at several
    // objects and each gets the same payload.
    std::vector<PayloadNode> payload;
    for (const auto& child : presentation.element_children()) {
        if (auto node = detail::canonical_payload_node(child, presented)) {
            payload.push_back(std::move(*node));
        }
    }
    // The payload above drops the reference element only as a direct child, while this walk finds
    // it at any depth.
    for (const auto& node : presentation.iter()) {
        if (detail::node_local_name(node) != presented.front()) {
            continue;
        }
        for (const auto& [clark, value] : node.attributes()) {
            if (detail::local_name(clark) != "href") {
                continue;
            }
            // "#abc" is filed under "abc", which is the form gml_id returns; a bare "#" leaves
            // nothing and is skipped.
            auto target = detail::text(value);
            if (target.starts_with('#')) {
                target.erase(0, 1);
            }
            if (!target.empty()) {
                // The payload is copied, not moved, since a later reference may need it again. Two
                // references to one target file it twice.
                presentations[target].push_back(payload);
            }
        }
    }
}

} // namespace

std::size_t hash_value(const PayloadNode& node) noexcept {
    std::size_t seed = hash_text(node.name);
    combine(seed, hash_text(node.text));
    for (const auto& [name, value] : node.attributes) {
        combine(seed, hash_text(name));
        combine(seed, hash_text(value));
    }
    combine(seed, hash_payload(node.children));
    return seed;
}

// The gml:id and the source line count here and in operator==, so two versions with the same
// content are still different records. To compare content alone, compare the payload.
std::size_t hash_value(const LifecycleFeature& feature) noexcept {
    std::size_t seed = hash_text(feature.feature_type);
    for (const auto* field : {&feature.namespace_, &feature.local_id, &feature.version_id,
                              &feature.gml_id, &feature.start_object, &feature.start_version,
                              &feature.end_version, &feature.end_object}) {
        combine(seed, hash_text(*field));
    }
    combine(seed, std::hash<long>()(feature.line));
    combine(seed, hash_payload(feature.payload));
    return seed;
}

namespace detail {

std::optional<PayloadNode> canonical_payload_node(const kal::xml::Element& element,
                                                  NameSpan ignored_direct_names) {
    PayloadNode node;
    node.name = node_local_name(element);
    // Returning nothing drops the whole subtree, not just this element.
    if (name_in(node.name, PAYLOAD_IGNORED_NAMES) || name_in(node.name, ignored_direct_names)) {
        return std::nullopt;
    }
    node.text = kal::text::collapse_ws(element.text_or_empty());
    for (const auto& [clark, value] : element.attributes()) {
        // Dropping the namespace means that gml:id and a plain id are both left out, and that
        // attributes differing only by prefix become equal in name.
        auto name = local_name(clark);
        // Identifiers of nested geometry differ between versions by design.
        if (name == "id") {
            continue;
        }
        node.attributes.emplace_back(std::move(name), kal::text::collapse_ws(value));
    }
    // Sorting makes attribute order irrelevant. Children are not sorted, so the same children in
    // another order give a different payload.
    std::sort(node.attributes.begin(), node.attributes.end());
    for (const auto& child : element.element_children()) {
        // No ignored names are handed down, which limits the caller's list to the top element;
        // PAYLOAD_IGNORED_NAMES still applies at every level.
        if (auto child_node = canonical_payload_node(child)) {
            node.children.push_back(std::move(*child_node));
        }
    }
    return node;
}

// Only child elements enter the payload. The feature's own attributes and text, its gml:id among
// them, never do.
std::vector<PayloadNode> canonical_feature_payload(const kal::xml::Element& feature,
                                                   std::string_view feature_type) {
    // Boundary points of a parcel are shared with its neighbours and renamed
    // by every export; only the direct ones of a parcel are left out.
    const NameSpan direct =
        feature_type == "EGB_DzialkaEwidencyjna" ? NameSpan(PARCEL_DIRECT_IGNORED) : NameSpan();
    std::vector<PayloadNode> payload;
    for (const auto& child : feature.element_children()) {
        if (auto node = canonical_payload_node(child, direct)) {
            payload.push_back(std::move(*node));
        }
    }
    return payload;
}

std::string issue(std::string_view severity, const LifecycleFeature* feature,
                  std::string_view message, std::string_view role_override) {
    std::string role = "WYNIK EKSPORTU";
    if (!role_override.empty()) {
        role = role_override;
    } else if (message.starts_with("Bazowy GML")) {
        role = "PLIK BAZOWY";
    } else if (feature != nullptr && feature->historical()) {
        role = "WERSJA HISTORYCZNA";
    }
    std::string line = "[" + std::string(severity) + "] [HISTORIA KALVIRON] [" + role + "] ";
    std::vector<std::string> parts;
    if (feature != nullptr) {
        parts.push_back(feature->feature_type);
    }
    parts.emplace_back(message);
    if (feature != nullptr) {
        if (!feature->gml_id.empty()) {
            parts.push_back("gml:id=\"" + feature->gml_id + "\"");
        }
        parts.push_back("lokalnyId=\"" + feature->local_id + "\"");
        if (feature->line != 0) {
            parts.push_back("[Linia " + std::to_string(feature->line) + "]");
        }
    }
    line += kal::text::join(parts, " | ");
    return line;
}

std::string identity_label(const Identity& identity) {
    const auto& [ns, feature_type, local_id] = identity;
    if (!ns.empty()) {
        return feature_type + ", " + ns + ", lokalnyId=" + local_id;
    }
    return feature_type + ", lokalnyId=" + local_id;
}

std::string database_name(std::string_view feature_type) {
    if (feature_type.starts_with("EGB_")) {
        return "EGIB";
    }
    if (feature_type.starts_with("GES_")) {
        return "GESUT";
    }
    if (feature_type.starts_with("OT_")) {
        return "BDOT500";
    }
    return {};
}

bool is_center_extract(const std::optional<kal::xml::Element>& root) {
    if (!root || !root->is_element()) {
        return false;
    }
    std::vector<kal::xml::Element> nodes;
    // Nodes before the root element are its siblings, so the descendant walk below would miss a
    // header comment standing there. They do not count towards the limit.
    for (auto node = root->previous_sibling(); node; node = node->previous_sibling()) {
        nodes.push_back(*node);
    }
    // Only the head of the document is read: an extract's header comment
    // stands before the first features, never after the twentieth comment.
    std::size_t comments = 0;
    for (const auto& node : root->iter_descendants(kal::xml::Nodes::all)) {
        if (!node.is_comment()) {
            continue;
        }
        // Tested before the comment is added, so exactly twenty are kept and the twenty-first ends
        // the walk.
        if (comments == 20) {
            break;
        }
        nodes.push_back(node);
        ++comments;
    }
    for (const auto& node : nodes) {
        if (CENTER_HEADER().search(node.text_or_empty())) {
            return true;
        }
    }
    return false;
}

// "2024-03-05 10:20:30.123" becomes "2024-03-05T10:20:30": 10 characters of date, the T and 8 of
// time make 19. Fractions and zone offsets after that are cut off, while a bare date keeps its 10
// characters and sorts before any time on the same day.
std::string date_key(std::string_view value) {
    const auto spaced = text(value);
    std::string key;
    std::size_t pos = 0;
    std::size_t count = 0;
    while (pos < spaced.size() && count < 19) {
        const std::size_t start = pos;
        // Steps by whole UTF-8 characters, so the limit never splits a multi-byte one.
        kal::utf8::next(spaced, pos);
        if (pos - start == 1 && spaced[start] == ' ') {
            key.push_back('T');
        } else {
            key.append(spaced, start, pos - start);
        }
        ++count;
    }
    return key;
}

const kal::re::Regex& HEX_UUID() {
    static const kal::re::Regex pattern(
        "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$");
    return pattern;
}

const kal::re::Regex& XSD_LOCAL_ID() {
    static const kal::re::Regex pattern(
        "^[A-Za-z0-9]{8}-[A-Za-z0-9]{4}-[A-Za-z0-9]{4}-[A-Za-z0-9]{4}-[A-Za-z0-9]{12}$");
    return pattern;
}

// Unanchored, so either phrase may stand anywhere in a comment, and the second matches whatever
// letter follows "dzie".
const kal::re::Regex& CENTER_HEADER() {
    static const kal::re::Regex pattern("Data wydania|Stan na dzie", kal::re::Flags::IgnoreCase);
    return pattern;
}

LifecycleFile parse_lifecycle_file(const kal::xml::Element& root) {
    static constexpr std::array<std::string_view, 1> LOKALNY_ID = {"lokalnyId"};
    static constexpr std::array<std::string_view, 1> PRZESTRZEN_NAZW = {"przestrzenNazw"};
    static constexpr std::array<std::string_view, 1> WERSJA_ID = {"wersjaId"};
    static constexpr std::array<std::string_view, 1> PRESENTED = {"obiektPrzedstawiany"};
    LifecycleFile file;
    for (const auto& element : feature_members(root)) {
        LifecycleFeature record;
        record.feature_type = node_local_name(element);
        // There is no continue here: a presentation is filed even without a lokalnyId, and with
        // one it also becomes a record.
        if (record.feature_type == "PrezentacjaGraficzna") {
            add_presentation(element, PRESENTED, file.presentations);
        }
        record.local_id = first_descendant_text(element, LOKALNY_ID);
        if (record.local_id.empty()) {
            continue;
        }
        record.gml_id = gml_id(element);
        record.namespace_ = first_descendant_text(element, PRZESTRZEN_NAZW);
        record.version_id = first_descendant_text(element, WERSJA_ID);
        // Dates are read from direct children only, so a date nested deeper is not taken for the
        // feature's own. An empty end element reads as "" and leaves the version active.
        record.start_object = direct_child_text(element, START_OBJECT_NAMES);
        record.start_version = direct_child_text(element, START_VERSION_NAMES);
        record.end_version = direct_child_text(element, END_VERSION_NAMES);
        record.end_object = direct_child_text(element, END_OBJECT_NAMES);
        record.line = element.line();
        // Identifiers and dates are left out of the payload, so two versions that differ only in
        // those have equal payloads.
        record.payload = canonical_feature_payload(element, record.feature_type);
        file.features.push_back(std::move(record));
    }
    return file;
}

} // namespace detail

std::vector<LifecycleFeature> parse_lifecycle_features(const kal::xml::Element& root) {
    return detail::parse_lifecycle_file(root).features;
}

} // namespace kal::conformance::lineage_audit
