/*
 * Holds the fixed vocabulary of a GML export: namespace prefixes, schema locations, coordinate
 * system names and the signature that marks a document as exported. The tables are built on first
 * use and handed out by reference. Qualified tag names all go through the namespace table:
 * shared::ns asks shared::namespace_of, which searches NAMESPACES, so a prefix missing there ends
 * in an error rather than a wrong tag. The signature is assembled from the host's version and a
 * time, then placed in the tree as a gml:description.
 */
#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/core/plugin.hpp"
#include "common/sys/clock.hpp"
#include "common/value/py.hpp"
#include "host/config/config.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"
#include "sketchboard/schema_writer/schema_writer.hpp"
#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"

namespace kal::sketchboard::schema_writer {

namespace {

using kal::host::register_features::GMLNamespace;

std::string program_version() {
    // Looked up at every signature, not at load: the host may install its
    // configuration after this module was loaded.
    try {
        const auto config = kal::plugin::Registry::instance().find<kal::host::config::Api>(
            kal::host::config::MODULE_NAME);
        if (!config) {
            return "";
        }
        return config->APP_VERSION().value_or("");
    } catch (const kal::Error&) {
        // A configuration that cannot be asked gives no version: the signature names none.
        return "";
    } catch (const std::exception&) {
        // As above: no version in the signature.
        return "";
    }
}

// Matches on namespace URI and local name, so the prefix a document happens to use does not
// matter. The is_element test comes first because children may also be nodes that are not
// elements.
bool is_gml_element(const kal::xml::Element& node, std::string_view local) {
    return node.is_element() && node.namespace_uri() == GML_NAMESPACE && node.local_name() == local;
}

} // namespace

const std::vector<std::pair<std::string, std::string>>& NAMESPACES() {
    static const std::vector<std::pair<std::string, std::string>> table = {
        {"gml", GML_NAMESPACE},
        {"xlink", XLINK_NAMESPACE},
        {"xsi", XSI_NAMESPACE},
        {"bt", "urn:gugik:specyfikacje:gmlas:modelPodstawowy:1.0"},
        {"ot2021", "bazaDanychObiektowTopograficznych500:1.0"},
        {"egb", "ewidencjaGruntowIBudynkow:1.0"},
        {"ges2021", "geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0"},
        {"os", "urn:gugik:specyfikacje:gmlas:osnowaGeodezyjna:1.0"},
    };
    return table;
}

// Each prefix returned here must also be a key of NAMESPACES, otherwise shared::ns throws for that
// register.
std::string NS_PREFIX(GMLNamespace register_namespace) {
    switch (register_namespace) {
    case GMLNamespace::EGIB:
        return "egb";
    case GMLNamespace::BDOT500:
        return "ot2021";
    case GMLNamespace::GESUT:
        return "ges2021";
    case GMLNamespace::PRPOG:
        return "os";
    }
    // Reached only by a value outside the four enumerators, for example one cast from an integer.
    throw kal::ValueError("Nieznany rejestr GML");
}

const std::string& SCHEMA_LOCATION() {
    // Pairs of namespace and schema file, all separated by single spaces. The literals are joined
    // by the compiler, so the space ending each one is what keeps a file name apart from the next
    // namespace.
    static const std::string text =
        "urn:gugik:specyfikacje:gmlas:modelPodstawowy:1.0 BT_ModelPodstawowy.xsd "
        "bazaDanychObiektowTopograficznych500:1.0 BDOT500_1.3.XSD "
        "geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0 GESUT_1.3.XSD "
        "urn:gugik:specyfikacje:gmlas:osnowaGeodezyjna:1.0 OS_Osnowa.xsd "
        "ewidencjaGruntowIBudynkow:1.0 EGIB_1.11.XSD "
        "http://www.opengis.net/gml/3.2 http://schemas.opengis.net/gml/3.2.1/gml.xsd";
    return text;
}

const std::vector<std::pair<int, std::string>>& SRS_NAMES() {
    static const std::vector<std::pair<int, std::string>> table = {
        {2176, "urn:ogc:def:crs:EPSG::2176"},
        {2177, "urn:ogc:def:crs:EPSG::2177"},
        {2178, "urn:ogc:def:crs:EPSG::2178"},
        {2179, "urn:ogc:def:crs:EPSG::2179"},
    };
    return table;
}

// A given time makes the text reproducible; without one the clock is read. With version 1.2 the
// prefix is followed by " v 1.2 Data: " and the time; with no version, by " Data: " directly.
std::string export_signature(const std::optional<kal::DateTime>& now) {
    const std::string version = program_version();
    const std::string version_part = version.empty() ? "" : " v " + version;
    const kal::DateTime at = now ? *now : kal::clock::now();
    return std::string(EXPORT_SIGNATURE_PREFIX) + version_part +
           " Data: " + kal::clock::format(at, "%Y-%m-%d %H:%M:%S");
}

kal::xml::Element add_export_signature(const kal::xml::Element& root,
                                       const std::optional<kal::DateTime>& now) {
    // Old descriptions go first, so signing a document again leaves one description instead of
    // two.
    for (const auto& child : root.children()) {
        if (is_gml_element(child, "description")) {
            kal::xml::remove(child);
        }
    }
    // GML puts metaDataProperty before description, so the new element goes after the leading run
    // of them. Children metaDataProperty, metaDataProperty, name give position 2; the count stops
    // at the first other node.
    std::size_t position = 0;
    for (const auto& child : root.children()) {
        if (!is_gml_element(child, "metaDataProperty")) {
            break;
        }
        ++position;
    }
    const auto created = kal::xml::make_child(root, shared::ns("gml", "description"));
    created.set_text(export_signature(now));
    return kal::xml::insert(root, position, created);
}

namespace shared {

const std::string& namespace_of(std::string_view prefix) {
    for (const auto& [key, uri] : NAMESPACES()) {
        if (key == prefix) {
            return uri;
        }
    }
    throw kal::KeyError(kal::py::py_repr_text(prefix));
}

std::string ns(std::string_view prefix, std::string_view tag) {
    // Builds the {uri}tag form of a qualified name.
    return "{" + namespace_of(prefix) + "}" + std::string(tag);
}

// An unlisted prefix, ot2021 among them, keeps the default and gives OT_IdentyfikatorIIP. Both ges
// and ges2021 are accepted, though only the latter is a key of NAMESPACES.
std::string get_iip_type_name(std::string_view ns_prefix) {
    std::string word = "OT";
    if (ns_prefix == "ges" || ns_prefix == "ges2021") {
        word = "GES";
    } else if (ns_prefix == "egb") {
        word = "EGB";
    } else if (ns_prefix == "os") {
        word = "BT";
    }
    return word + "_IdentyfikatorIIP";
}

} // namespace shared

} // namespace kal::sketchboard::schema_writer
