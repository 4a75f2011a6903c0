#pragma once

// Stand-in of the host's component `operat.input_fingerprints`: after a
// generated document is stored, the inputs it was made from are recorded
// by their SHA-256, so that the host can tell later whether they changed.
//
// Rules of this stand-in (the host owns the real ones): the inputs are the
// register files the project row names (`gml_stan_nowy_path`,
// `gml_przed_podzialem_path`) that exist on disk, as
// input_links::for_each_source_file finds them; each gets one row of the
// side table "operat_odciski_zrodel" (document, project, type, column,
// path, digest, time), replacing the rows of an earlier snapshot of the
// same document.  A project that does not exist records nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/database/database.hpp"

namespace kal::host::input_fingerprints {

/// The name under which deliverables find this component.
inline constexpr const char* MODULE_NAME = "operat.input_fingerprints";

/// The side table of the digests.
inline constexpr const char* TABLE_NAME = "operat_odciski_zrodel";

/// Records the inputs of the document; kal::Error kinds on failure.
void snapshot_document_sources(std::int64_t projekt_id, std::int64_t dokument_id,
                               const std::string& typ_dokumentu,
                               const std::shared_ptr<database::Engine>& db_engine);

/// The component object registered under MODULE_NAME; a test may blank or
/// replace the function.
struct Api {
    std::function<void(std::int64_t, std::int64_t, const std::string&,
                       const std::shared_ptr<database::Engine>&)>
        snapshot_document_sources = input_fingerprints::snapshot_document_sources;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::input_fingerprints
