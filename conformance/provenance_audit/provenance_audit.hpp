#pragma once

// The export manifest: which formal objects (utility-network classes "GES_"
// and topographic classes "OT_") each written file must hold, with their
// gml:id, class, origin and the fields the export filled with substitute
// values, and the check of a written file against it.  Findings are audit
// lines "[BLAD] [PROWENIENCJA KALVIRON] [WYNIK EKSPORTU] ...".  Files are
// read with the host's hardened parser.

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/register_features/register_features.hpp"

namespace kal::conformance::provenance_audit {

/// The provenance record of one formal object of one written file.
struct ExportManifestEntry {
    std::string gml_id;
    std::string object_type;
    std::string local_id;
    std::string origin = "project";
    std::vector<std::string> defaulted_fields;

    bool operator==(const ExportManifestEntry& other) const = default;
};

/// A hash of every field, equal for equal values (std::hash uses it).
std::size_t hash_value(const ExportManifestEntry& entry) noexcept;

using ExportManifest = std::vector<ExportManifestEntry>;
/// Manifests by the path of the written file, in the order of the files.
using ExportManifests = std::vector<std::pair<std::string, ExportManifest>>;

using RegisterObjects = std::vector<kal::host::register_features::GMLObjectPtr>;

/// One entry per formal object of `objects`, in their order; other objects
/// (and null handles) are skipped.  Nothing is deduplicated or validated.
ExportManifest build_export_manifest(const RegisterObjects& objects);

/// One manifest per file: the entries of the objects whose class the file
/// holds among its features, so that two files of one register never expect
/// each other's objects.  A path given twice keeps one entry (its first
/// position).  Throws FileNotFoundError/OsError or XmlSyntaxError when a file
/// cannot be read or parsed.
ExportManifests build_export_manifests(const std::vector<std::string>& files,
                                       const RegisterObjects& objects);

/// The disagreements of a written file with its manifest: repeated formal
/// objects, entries without gml:id, missing objects, changed classes,
/// objects of another origin or with substitute values, and surplus formal
/// objects.  Empty when the file agrees.  Throws as build_export_manifests().
std::vector<std::string> validate_export_manifest(const std::string& gml_path,
                                                  const ExportManifest& manifest);

} // namespace kal::conformance::provenance_audit

template <> struct std::hash<kal::conformance::provenance_audit::ExportManifestEntry> {
    std::size_t operator()(
        const kal::conformance::provenance_audit::ExportManifestEntry& entry) const noexcept {
        return kal::conformance::provenance_audit::hash_value(entry);
    }
};
