#pragma once

// Stand-in of the host's schema service `conformance.schema_gate`.
//
// The host owns the register schemas: the folder that holds the register XSD
// files is one of its settings (DEFAULT_XSD_DIR) and NAMESPACE_MAP tells which
// file of that folder describes an application namespace.  Deliverables look
// the module up by MODULE_NAME in kal::plugin::Registry each time they need it,
// so an unregistered module, or a module object without one of its names,
// reproduces a host that lacks them.
//
// Reference values of this stand-in (no deliverable's test depends on them
// unless its caller fixes them): the folder "xsd", relative to the working
// folder, and the three register files EGIB.XSD, BDOT500.XSD and GESUT.XSD.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "common/xml/element.hpp"

namespace kal::host::schema_gate {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "conformance.schema_gate";

/// The reference value of the DEFAULT_XSD_DIR setting.
inline constexpr const char* REFERENCE_XSD_DIR = "xsd";

/// Application namespace URI -> file name of its XSD inside the schema folder.
/// A feature without namespace is looked up under the empty text.
using NamespaceMap = std::map<std::string, std::string>;

/// The register namespaces this host knows, each with its register XSD file.
const NamespaceMap& reference_namespace_map();

/// The module object registered under MODULE_NAME.  Its two names are
/// optional so that a host without them can be reproduced; the accessors
/// throw kal::ImportError for a missing one, as importing the name would.
struct Module {
    /// The folder of the register XSD files (a host setting).
    std::optional<std::string> DEFAULT_XSD_DIR;
    /// Application namespace URI -> XSD file name inside DEFAULT_XSD_DIR.
    std::optional<NamespaceMap> NAMESPACE_MAP;

    /// DEFAULT_XSD_DIR; throws kal::ImportError when the module has none.
    const std::string& default_xsd_dir() const;
    /// NAMESPACE_MAP; throws kal::ImportError when the module has none.
    const NamespaceMap& namespace_map() const;
};

/// A module with the given schema folder and the reference namespace map.
std::shared_ptr<Module> make_module(const std::string& default_xsd_dir = REFERENCE_XSD_DIR);

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it, so
/// that the caller may still change its settings.
std::shared_ptr<Module> register_standin(const std::string& default_xsd_dir = REFERENCE_XSD_DIR);

// --- reading GML (parse.cpp) ------------------------------------------------

/// `parse_gml`: the root element of the GML file at `path`, read with the
/// host's hardened parser; every element keeps the 1-based source line of its
/// start tag.  Throws kal::FileNotFoundError or kal::OsError when the file
/// cannot be read and kal::XmlSyntaxError when it is not well-formed XML; the
/// message names the file.  Callers reach it through the registered module
/// (a host without the module fails their call).
kal::xml::Element parse_gml(const std::string& path);

} // namespace kal::host::schema_gate
