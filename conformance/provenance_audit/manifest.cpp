/*
 * Derives the expected formal objects from the register objects and compares them with what a
 * written GML file holds. build_export_manifest() turns objects into entries,
 * build_export_manifests() hands each file the entries whose class occurs in it, and
 * validate_export_manifest() parses a file again and reports differences as text lines. Both sides
 * are matched on gml:id, so identifiers are stripped the same way when read from an object and
 * from a file. No state is kept between calls, and parse failures pass through to the caller.
 */
#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "common/value/value.hpp"
#include "common/xml/xml.hpp"
#include "conformance/provenance_audit/provenance_audit.hpp"
#include "host/guarded_markup/guarded_markup.hpp"

namespace kal::conformance::provenance_audit {

namespace detail {
namespace {

// (FORMAL_PREFIXES)
constexpr std::array<std::string_view, 2> FORMAL_PREFIXES = {"GES_", "OT_"};
// (GML_ID_NAMES)
constexpr std::array<std::string_view, 2> GML_ID_NAMES = {"{http://www.opengis.net/gml/3.2}id",
                                                          "{http://www.opengis.net/gml}id"};
// Ends in a space because each message is appended to it directly.
constexpr std::string_view PREFIX = "[BLAD] [PROWENIENCJA KALVIRON] [WYNIK EKSPORTU] ";

// Case-sensitive test on the start of the name. EGB_ classes and an empty class name are not
// formal, so neither enters a manifest nor counts as surplus in a file.
bool is_formal(std::string_view class_name) {
    return std::any_of(FORMAL_PREFIXES.begin(), FORMAL_PREFIXES.end(),
                       [&](std::string_view prefix) { return class_name.starts_with(prefix); });
}

// (local_name)
std::string local_name(std::string_view tag) {
    return kal::xml::local_name_after_brace_and_colon(tag);
}

// Nodes that are not elements, such as comments, give an empty name, which matches no wrapper.
std::string node_name(const kal::xml::Element& node) {
    return node.is_element() ? local_name(node.tag()) : std::string();
}

// (_gml_id)
std::string gml_id(const kal::xml::Element& feature) {
    // The GML 3.2 attribute is tried first, and a blank value counts as absent. With a 3.2 id of
    // two spaces and an older id of "B1", the result is "B1".
    for (const auto name : GML_ID_NAMES) {
        auto value = kal::text::py_strip(feature.get(name).value_or(""));
        if (!value.empty()) {
            return value;
        }
    }
    return {};
}

// (feature_members) every "featureMember" or "member", whatever its parent.
std::vector<kal::xml::Element> feature_members(const kal::xml::Element& root) {
    std::vector<kal::xml::Element> features;
    for (const auto& node : root.iter()) {
        const auto name = node_name(node);
        if (name == "featureMember" || name == "member") {
            const auto children = node.element_children();
            // Takes each element child of the wrapper, so a wrapper holding two features
            // contributes both.
            features.insert(features.end(), children.begin(), children.end());
        }
    }
    return features;
}

kal::xml::Document read_file(const std::string& path) {
    return kal::xml::parse_file(path, kal::host::guarded_markup::safe_xml_parser());
}

// A value that is absent or false in Python's sense takes the default.
std::optional<Value> present(const std::optional<Value>& value) {
    // Zero, an empty text and an empty list all count as absent here, so callers need only one
    // test before applying their default.
    if (!value || !kal::py::truthy(*value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<Value> field(const kal::host::register_features::GMLObject& object,
                           std::string_view name) {
    return present(object.get_field(name));
}

// Values that are not text are converted as Python's str() would, so the number 12 becomes "12";
// an absent or false value becomes an empty text.
std::string text_field(const kal::host::register_features::GMLObject& object,
                       std::string_view name) {
    const auto value = field(object, name);
    return value ? kal::py::py_str(*value) : std::string();
}

} // namespace
} // namespace detail

// Mixes the same five members that operator== compares, so equal entries hash alike. A member left
// out of the comparison must not be mixed in here. The running seed makes the order of the
// defaulted fields count, as it does in vector equality.
std::size_t hash_value(const ExportManifestEntry& entry) noexcept {
    std::size_t seed = 0;
    const auto mix = [&seed](const std::string& text) {
        seed ^= std::hash<std::string>()(text) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    mix(entry.gml_id);
    mix(entry.object_type);
    mix(entry.local_id);
    mix(entry.origin);
    for (const auto& name : entry.defaulted_fields) {
        mix(name);
    }
    return seed;
}

ExportManifest build_export_manifest(const RegisterObjects& objects) {
    using namespace detail;
    ExportManifest manifest;
    for (const auto& object : objects) {
        if (!object) {
            continue;
        }
        const auto class_name = text_field(*object, "object_type");
        if (!is_formal(class_name)) {
            continue;
        }
        ExportManifestEntry entry;
        // Stripped like gml_id() does for the file side; otherwise a stray space would report one
        // object as both missing and surplus. A blank identifier is kept, and
        // validate_export_manifest() reports it.
        entry.gml_id = kal::text::py_strip(text_field(*object, "gml_id"));
        entry.object_type = class_name;
        entry.local_id = kal::text::py_strip(text_field(*object, "lokalny_id"));
        // An absent or false origin leaves the member's default, "project", the one value the
        // validation accepts without a finding.
        if (const auto origin = field(*object, "_export_origin")) {
            entry.origin = kal::py::py_str(*origin);
        }
        // The field may arrive in several shapes, each flattened to a list of names. An empty
        // container never gets this far, since field() treats it as absent.
        if (const auto defaulted = field(*object, "_export_defaulted_fields")) {
            if (defaulted->is_sequence() || defaulted->is_set()) {
                for (const auto& name : *defaulted) {
                    entry.defaulted_fields.push_back(kal::py::py_str(name));
                }
            } else if (defaulted->is_map()) {
                // Only the keys are names of fields; the mapped values are ignored.
                for (const auto& item : defaulted->as_map()) {
                    entry.defaulted_fields.push_back(item.first);
                }
            } else if (defaulted->is_str()) {
                // A text iterates by its characters, as any sequence would.
                for (const char c : defaulted->as_str()) {
                    entry.defaulted_fields.emplace_back(1, c);
                }
            } else {
                // A lone value of another type becomes a single name, so true is recorded as
                // "True" and still leads to a finding.
                entry.defaulted_fields.push_back(kal::py::py_str(*defaulted));
            }
        }
        manifest.push_back(std::move(entry));
    }
    return manifest;
}

ExportManifests build_export_manifests(const std::vector<std::string>& files,
                                       const RegisterObjects& objects) {
    using namespace detail;
    // Built once, since the objects are the same for each file; only the selection below differs.
    const auto manifest = build_export_manifest(objects);
    ExportManifests manifests;
    for (const auto& path : files) {
        const auto document = read_file(path);
        // Holds the class of each feature in the file, formal or not. That does no harm, because
        // manifest entries are formal already.
        std::set<std::string> classes;
        for (const auto& feature : feature_members(document.root())) {
            classes.insert(node_name(feature));
        }
        ExportManifest file_manifest;
        for (const auto& entry : manifest) {
            // Selection is by class, not by identifier: if one file holds GES_ features and
            // another OT_ features, each gets only its own entries. A class present in both files
            // puts its entries in both manifests.
            if (classes.count(entry.object_type) > 0) {
                file_manifest.push_back(entry);
            }
        }
        const auto existing = std::find_if(manifests.begin(), manifests.end(),
                                           [&](const auto& item) { return item.first == path; });
        if (existing != manifests.end()) {
            // A repeated path replaces the manifest in place, so it keeps its first position and
            // the later reading.
            existing->second = std::move(file_manifest);
        } else {
            manifests.emplace_back(path, std::move(file_manifest));
        }
    }
    return manifests;
}

std::vector<std::string> validate_export_manifest(const std::string& gml_path,
                                                  const ExportManifest& manifest) {
    using namespace detail;
    const auto document = read_file(gml_path);
    // Copied to a std::string because the messages are built with +, which does not join a
    // string_view to a string here.
    const std::string prefix(PREFIX);
    std::vector<std::string> lines;

    // gml:id -> class of the formal features, in the order first seen.
    std::vector<std::string> output_order;
    // The map sorts by identifier, so the vector beside it is what preserves file order for the
    // surplus findings.
    std::map<std::string, std::string> output_types;
    for (const auto& feature : feature_members(document.root())) {
        auto class_name = node_name(feature);
        if (!is_formal(class_name)) {
            continue;
        }
        // Empty when the feature has no identifier. Such features share the empty key: the first
        // is stored and later reported as surplus, and a second one is reported as repeated.
        const auto feature_id = gml_id(feature);
        const auto found = output_types.find(feature_id);
        if (found != output_types.end()) {
            // The message must be built before the class name is moved away below.
            lines.push_back(prefix + "Powtorzony formalny obiekt " + class_name + " | gml:id=\"" +
                            feature_id + "\"");
            // The last occurrence decides the class compared with the manifest. The identifier is
            // not added to the order again, so it can be reported as surplus only once.
            found->second = std::move(class_name);
        } else {
            output_order.push_back(feature_id);
            output_types.emplace(feature_id, std::move(class_name));
        }
    }

    // Filled from the whole manifest before the surplus check. Blank identifiers are left out, so
    // they cannot excuse a feature that has none.
    std::set<std::string> expected_ids;
    for (const auto& entry : manifest) {
        if (!entry.gml_id.empty()) {
            expected_ids.insert(entry.gml_id);
        }
    }

    for (const auto& entry : manifest) {
        if (entry.gml_id.empty()) {
            // Without an identifier there is nothing to look up, so the local id is printed to
            // help find the object and the other checks are skipped.
            lines.push_back(prefix + "Manifest nie ma gml:id dla " + entry.object_type +
                            " | lokalnyId=\"" + entry.local_id + "\"");
            continue;
        }
        const auto found = output_types.find(entry.gml_id);
        if (found == output_types.end()) {
            lines.push_back(prefix + "Brakuje oczekiwanego " + entry.object_type + " | gml:id=\"" +
                            entry.gml_id + "\"");
            continue;
        }
        // From here on the checks do not exclude one another: an object with a changed class, a
        // foreign origin and substitute values yields three lines.
        if (found->second != entry.object_type) {
            lines.push_back(prefix + "Obiekt " + entry.gml_id + " zmienil typ " +
                            entry.object_type + " -> " + found->second);
        }
        if (entry.origin != "project") {
            lines.push_back(prefix + "Formalny " + entry.object_type +
                            " pochodzi z niedozwolonej syntezy (" + entry.origin + ") | gml:id=\"" +
                            entry.gml_id + "\"");
        }
        if (!entry.defaulted_fields.empty()) {
            lines.push_back(
                prefix + "Formalny " + entry.object_type +
                " dostal wartosci zastepcze: " + kal::text::join(entry.defaulted_fields, ", ") +
                " | gml:id=\"" + entry.gml_id + "\"");
        }
    }

    // The reverse direction: formal features in the file that no entry claims. Running it last
    // puts these lines after the repeats and the findings per entry.
    for (const auto& feature_id : output_order) {
        if (expected_ids.count(feature_id) == 0) {
            lines.push_back(prefix + "Nadmiarowy formalny " + output_types.at(feature_id) +
                            ", ktorego nie bylo w manifescie projektu | gml:id=\"" + feature_id +
                            "\"");
        }
    }
    return lines;
}

} // namespace kal::conformance::provenance_audit
