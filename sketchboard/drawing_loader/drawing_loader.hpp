#pragma once

// drawing_loader: the reader of one register GML file (EGiB, BDOT500, GESUT,
// control points and their graphic presentations) into register-object
// records.  RORIZUImporter::import_file reads on the caller's thread (more
// threads only when the caller sets `worker_threads`) and leaves its
// diagnostics on the reader; nothing of a faulty file reaches the caller as
// an exception.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/xml/element.hpp"
#include "host/register_features/register_features.hpp"

namespace kal::sketchboard::drawing_loader {

using host::register_features::GMLNamespace;
using host::register_features::GMLObject;
using host::register_features::GMLObjectPtr;
using ObjectList = std::vector<GMLObjectPtr>;

/// A source GML file the caller has already read and interpreted.  The reader
/// uses only its raw bytes (for the producing-program signature) and the root
/// of its parsed tree; with a store the file itself is never opened.
class SourceStore {
public:
    virtual ~SourceStore() = default;
    /// The raw bytes of the file.
    virtual std::string original_bytes() const = 0;
    /// The root element of the parsed file.  May throw; the reader then
    /// records the failure as an import error.
    virtual xml::Element interpretation_root() const = 0;
};

/// A graphic presentation that points at no feature of the file, with the
/// register of its own element.
struct OrphanPresentation {
    GMLNamespace register_;
    std::string xml;
};

/// A feature of a register namespace that no record claimed, kept so that an
/// export can write it back as it stands in the source.
struct UnmodeledSourceFeature {
    GMLNamespace namespace_;
    /// The local name of the feature element.
    std::string object_type;
    std::string gml_id;
    std::string lokalny_id;
    /// The feature carries a non-empty koniecObiekt or koniecWersjaObiekt.
    bool ended = false;
    /// The feature element as text, with its namespace declarations and tail.
    std::string xml;
    /// The presentations pointing at the feature: (register, presentation text).
    std::vector<std::pair<GMLNamespace, std::string>> presentations;
};

namespace detail {
struct ImportScratch;
} // namespace detail

/// Reader of one register GML file.  A reader serves any number of imports,
/// one after another; each starts from a reset, and the lists of an earlier
/// import are never changed by a later one.
class RORIZUImporter {
public:
    static constexpr std::string_view PROGRAM_TURBOEWID = "TurboEWID";
    static constexpr std::string_view PROGRAM_ZUROVIDE = "ZurovIDE";
    static constexpr std::string_view PROGRAM_CGEO = "C-GEO";
    static constexpr std::string_view PROGRAM_MIKROMAP = "Mikromap";
    static constexpr std::string_view PROGRAM_GEOINFO = "GEO-INFO";
    static constexpr std::string_view PROGRAM_UNKNOWN = "Unknown";

    RORIZUImporter();
    ~RORIZUImporter();
    RORIZUImporter(const RORIZUImporter&) = delete;
    RORIZUImporter& operator=(const RORIZUImporter&) = delete;
    RORIZUImporter(RORIZUImporter&&) noexcept;
    RORIZUImporter& operator=(RORIZUImporter&&) noexcept;

    /// Reads the file at `file_path` (or, with a store, the store's tree; the
    /// path is then only printed) and returns the records for export: every
    /// elevation point as read.  Failures of the import end up in `errors`
    /// ("Blad importu: " and the message) and the records read so far are
    /// returned; this never throws for a bad file.
    ObjectList import_file(const std::string& file_path,
                           std::shared_ptr<const SourceStore> source_store = nullptr);

    /// The threads an import may use, the caller's included.  1 (the
    /// default, and 0 alike): the whole import runs on the caller's thread
    /// and no thread is started.  More: a large file (8 MB and over) is read
    /// in stretches on up to that many threads (at most the machine's cores,
    /// and at most 16), the results taken in document order, so that the
    /// outcome is that of one thread.  The stretches make records through
    /// the host's register object model and its coordinate precision policy,
    /// so a caller asks for more than 1 only when those may be called from
    /// several threads at once.
    std::size_t worker_threads = 1;

    // The state of the last import, readable until the next one.
    /// The records of the last import (the export list after a complete import).
    ObjectList objects;
    /// The records for drawing: co-located elevation points merged.  Not
    /// created before the first import.
    std::optional<ObjectList> presentation_objects;
    std::vector<std::string> errors;
    std::string source_program{PROGRAM_UNKNOWN};
    std::string source_version;
    /// 0: no coordinate system was found.
    int epsg_code = 0;
    /// Empty, or the message naming a known unsupported schema.
    std::string unsupported_schema;
    std::vector<OrphanPresentation> orphan_presentations;
    std::vector<UnmodeledSourceFeature> unmodeled_source_features;
    /// The store of the last import; absent without one.
    std::shared_ptr<const SourceStore> source_store;

    /// Working state of the import in progress (document-wide indexes);
    /// released when import_file returns.
    detail::ImportScratch& scratch();

private:
    std::unique_ptr<detail::ImportScratch> m_scratch;
};

/// Whether the readers model the class: a feature of the register's own
/// namespace whose element has this local name is read into a record (or
/// left out as a superseded version), not passed through as unmodelled.
/// An active feature of such a class without a record is one the reader
/// failed on.  A register whose reader is not a table of classes models none.
bool models_feature_class(GMLNamespace register_namespace, std::string_view local_name);

/// The module entry: reads one file with a new reader and returns its records.
ObjectList import_gml_for_cad(const std::string& file_path);

/// Binds the module's load-time names (the hardened parser, the coordinate
/// precision policy and the register object model), once: later calls
/// return at once.  Throws ImportError when one is missing and binds
/// nothing, so that the next call tries again; every entry point calls it,
/// so a host that lacks them cannot use the module.  Safe to call from
/// several threads.
void load();

/// Forgets the bindings, so that the next load() binds anew (tests).
void reset_for_tests();

} // namespace kal::sketchboard::drawing_loader
