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

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/value/value.hpp"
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

/// The register schemas of a schema folder and the OGC catalog beside them.
struct SchemaLocation {
    /// The folder holding the register XSD files.
    std::string registers;
    /// The OASIS catalog of the OGC and W3C schemas, when one lies beside.
    std::optional<std::string> catalog;
};

/// Where `folder` holds the register schemas (EGIB.XSD, BDOT500.XSD or
/// GESUT.XSD): the folder itself, else its `registers/` folder; the catalog
/// is the first of `ogc/catalog.xml` and `catalog.xml` in the folder, then
/// the same beside the registers folder.  Nothing when neither holds one.
std::optional<SchemaLocation> locate_schemas(const std::string& folder);

/// The file `file_name` of the schema folder `folder`: `folder/file_name`,
/// or `folder/registers/file_name` when only that one exists.
std::string schema_file(const std::string& folder, const std::string& file_name);

/// What `validate_xsd` returns: whether the file is valid against the
/// register schema, and its error entries (texts "[Linia N] ..." when the
/// error has a line; empty when valid).
struct XsdResult {
    bool valid = false;
    kal::ValueList errors;
};

/// `validate_xsd(path, *, force_type, schema_path=None)` as the module offers it.
using ValidateXsd = std::function<XsdResult(const std::string& path, const std::string& force_type,
                                            const std::optional<std::string>& schema_path)>;

/// A schema chosen for a register type: the file to check against and the
/// label a report shows for it.
struct SchemaSelection {
    std::string path;
    std::string label;
    /// "<TYPE>: <file name> (<where it came from>)".
    std::string report_label() const { return label; }
};

/// `parse_gml(path)` as the module offers it.
using ParseGml = std::function<kal::xml::Element(const std::string& path)>;
/// `detect_gml_type(root)`: "BDOT500", "GESUT", "EGIB", or "" when not recognised.
using DetectGmlType = std::function<std::string(const kal::xml::Element& root)>;
/// `resolve_schema_selection(root, type, *, schema_path=None)`: nothing
/// (a selection that tests false) when no schema can be chosen.
using ResolveSchemaSelection = std::function<std::optional<SchemaSelection>(
    const kal::xml::Element& root, const std::string& register_type,
    const std::optional<std::string>& schema_path)>;

/// The module object registered under MODULE_NAME.  Its names are optional
/// so that a host without them can be reproduced; the accessors throw
/// kal::ImportError for a missing one, as importing the name would.
struct Module {
    /// The folder of the register XSD files (a host setting).
    std::optional<std::string> DEFAULT_XSD_DIR;
    /// Application namespace URI -> XSD file name inside DEFAULT_XSD_DIR.
    std::optional<NamespaceMap> NAMESPACE_MAP;
    /// XML catalog files through which the schemas' imports of the OGC and
    /// W3C schemas resolve to local copies (a host setting; libxml2 also
    /// reads XML_CATALOG_FILES).  Schemas are never fetched from the network.
    std::vector<std::string> CATALOG_FILES;
    /// The schema check; make_module() binds the stand-in's check to this
    /// module's settings.  Empty reproduces a host without the name.
    ValidateXsd validate_xsd;

    /// DEFAULT_XSD_DIR; throws kal::ImportError when the module has none.
    const std::string& default_xsd_dir() const;
    /// NAMESPACE_MAP; throws kal::ImportError when the module has none.
    const NamespaceMap& namespace_map() const;
    /// validate_xsd; throws kal::ImportError when the module has none.
    const ValidateXsd& validate_xsd_function() const;

    /// The reading and typing of a GML file and the choice of its schema;
    /// make_module() binds the stand-in's operations to this module's
    /// settings.  Empty reproduces a host without the name.
    ParseGml parse_gml;
    DetectGmlType detect_gml_type;
    ResolveSchemaSelection resolve_schema_selection;

    /// The file this module's parse_gml read last, held weakly, so that the
    /// schema check of that file, unchanged since, validates the tree its
    /// caller still holds instead of reading the file a second time.
    std::shared_ptr<struct ReadMemory> read_memory;
};

/// A module with the given schema folder, the reference namespace map, the
/// given catalogs and the stand-in's schema check bound to its settings.
std::shared_ptr<Module> make_module(const std::string& default_xsd_dir = REFERENCE_XSD_DIR,
                                    const std::vector<std::string>& catalog_files = {});

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it, so
/// that the caller may still change its settings.
std::shared_ptr<Module> register_standin(const std::string& default_xsd_dir = REFERENCE_XSD_DIR,
                                         const std::vector<std::string>& catalog_files = {});

/// Switches the schema check of `module` off, as a host does whose user has
/// no register schemas: its validate_xsd then reads no schema and answers
/// every file valid, without an entry.  The caller tells its user that the
/// files were not checked.  The other names stay as they are.
void switch_off_schema_check(Module& module);

/// What a module remembers of the file its parse_gml read last.
struct ReadMemory {
    /// Remembers `root` as the tree of the file at `path` as it is now.
    void remember(const std::string& path, const kal::xml::Element& root);
    /// The remembered tree of `path` when the file is unchanged (same size and
    /// modification time) and the tree is still held by someone.
    std::optional<kal::xml::Document> recall(const std::string& path) const;

private:
    struct Entry;
    mutable std::mutex m_mutex;
    std::shared_ptr<const Entry> m_entry;
};

// --- reading GML (parse.cpp) ------------------------------------------------

/// `parse_gml`: the root element of the GML file at `path`, read with the
/// host's hardened parser; every element keeps the 1-based source line of its
/// start tag.  Throws kal::FileNotFoundError or kal::OsError when the file
/// cannot be read (the message names the file) and kal::XmlSyntaxError when
/// it is not well-formed XML or, as the register reader refuses it, when its
/// prolog declares a document type.  Callers reach it through the registered module
/// (a host without the module fails their call).
kal::xml::Element parse_gml(const std::string& path);

// --- the schema check (validate.cpp) -------------------------------------------

/// The application namespace of a register type ("EGIB", "BDOT500",
/// "GESUT"); "" for any other text.
std::string register_type_namespace(const std::string& register_type);

/// While alive on the calling thread, the caller promises that the tree its
/// parse_gml reading gave it is read on no other thread: the stand-in's
/// schema check of that file, unchanged since, then leaves the features of
/// the other registers out of that very tree (and puts them back) instead of
/// reading the file again.  Without one the remembered tree is only read.
class HeldTreeCheck {
public:
    HeldTreeCheck() noexcept;
    ~HeldTreeCheck();
    HeldTreeCheck(const HeldTreeCheck&) = delete;
    HeldTreeCheck& operator=(const HeldTreeCheck&) = delete;
    HeldTreeCheck(HeldTreeCheck&&) = delete;
    HeldTreeCheck& operator=(HeldTreeCheck&&) = delete;

    /// Whether a scope is alive on this thread.
    static bool active() noexcept;
};

/// The stand-in's `validate_xsd` with the settings of `module`: reads the
/// file at `path` with the hardened parser and validates it against the
/// register schema of `force_type` -- the file `schema_path` when given (a
/// folder there is joined with the register's file name), else the file that
/// NAMESPACE_MAP names for the type's namespace inside DEFAULT_XSD_DIR.
/// Imports resolve through CATALOG_FILES, never the network.  In a file that
/// also holds features of other registers only the features of `force_type`
/// are checked (the others are left out of the check, the entries keep the
/// lines of the file); a file without features of `force_type` is checked
/// whole.  A file that is not well-formed, or that declares a document type,
/// is invalid with the reading's refusal as the one entry.
/// Throws kal::ValueError for an unknown type, kal::FileNotFoundError for a
/// missing file or schema, kal::ValueError when the schema cannot be
/// compiled, kal::ImportError when the module lacks a setting it needs.
XsdResult validate_xsd(const Module& module, const std::string& path, const std::string& force_type,
                       const std::optional<std::string>& schema_path = std::nullopt);

// --- typing and schema choice (selection.cpp) -------------------------------

/// The stand-in's `detect_gml_type`: the register whose namespace (declared
/// on the root, recognised by the words of its URI as the register readers
/// recognise them) holds the most elements among the root's children and
/// grandchildren (the features of a feature collection); ties and files
/// without such elements go by the order BDOT500, GESUT, EGIB among the
/// declared registers.  "" when the root declares no register namespace.
std::string detect_gml_type(const kal::xml::Element& root);

/// The stand-in's `resolve_schema_selection` with the settings of `module`:
/// the user's `schema_path` when given (a folder there is joined with the
/// register's file name), else the register's file in DEFAULT_XSD_DIR;
/// nothing for an unknown type or when that file does not exist.  The root
/// is not read.
std::optional<SchemaSelection>
resolve_schema_selection(const Module& module, const kal::xml::Element& root,
                         const std::string& register_type,
                         const std::optional<std::string>& schema_path = std::nullopt);

} // namespace kal::host::schema_gate
