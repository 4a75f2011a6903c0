#pragma once

// schema_writer: the register GML writer shared by the full and the
// differential exports.  This header holds the module's vocabulary (the
// namespaces, element prefixes, schema location and srsName texts that every
// written document uses), the exporter signature stamped on each document,
// the attribute mapping of the exported classes, the module's loading and
// the warning lists an export leaves for the host.
//
// The geometry writer, the contour fit, label positions, generated
// presentations and the export state are in shared_with_delta_publisher.hpp: other
// deliverables (delta_publisher) bind them by name.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/value/datetime.hpp"
#include "common/xml/xml.hpp"
#include "host/register_features/register_features.hpp"

namespace kal::sketchboard::schema_writer {

/// The module name under which the host loads this deliverable.
inline constexpr const char* MODULE_NAME = "sketchboard.schema_writer";

// --- vocabulary ------------------------------------------------------------------

inline constexpr const char* GML_NAMESPACE = "http://www.opengis.net/gml/3.2";
inline constexpr const char* XLINK_NAMESPACE = "http://www.w3.org/1999/xlink";
inline constexpr const char* XSI_NAMESPACE = "http://www.w3.org/2001/XMLSchema-instance";

/// NAMESPACES: prefix and namespace of the eight prefixes, in declaration order.
const std::vector<std::pair<std::string, std::string>>& NAMESPACES();

/// NS_PREFIX: the element prefix of a register ("egb", "ot2021", "ges2021", "os").
std::string NS_PREFIX(kal::host::register_features::GMLNamespace register_namespace);

/// SCHEMA_LOCATION: the xsi:schemaLocation of every full, combined and
/// differential export.
const std::string& SCHEMA_LOCATION();

/// SRS_NAMES: EPSG code of a PL-2000 zone (2176 to 2179) -> srsName text.
const std::vector<std::pair<int, std::string>>& SRS_NAMES();
/// The srsName the export operations take when none is given.
inline constexpr const char* DEFAULT_SRS_NAME = "urn:ogc:def:crs:EPSG::2178";

/// The text every exporter signature begins with.
inline constexpr const char* EXPORT_SIGNATURE_PREFIX = "Eksporter: KALVIRON";

/// The exporter signature: the prefix, " v " and the program's version when
/// `config` gives a non-empty one, " Data: " and `now` (default: the current
/// local time) as "%Y-%m-%d %H:%M:%S".  Never fails for want of `config`.
std::string export_signature(const std::optional<kal::DateTime>& now = std::nullopt);

/// Replaces every gml:description child of `root` by one fresh signature,
/// placed after the leading gml:metaDataProperty children; returns it.
kal::xml::Element add_export_signature(const kal::xml::Element& root,
                                       const std::optional<kal::DateTime>& now = std::nullopt);

// --- attribute mapping -----------------------------------------------------------------

/// ATTRIBUTE_MAPPING: class name -> (attribute key, element local name), both
/// levels in table order.
using AttributeMappingTable =
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;
const AttributeMappingTable& ATTRIBUTE_MAPPING();

// --- loading and module state ------------------------------------------------------------

/// Loads the module: binds `sketchboard.register_features` and
/// `sketchboard.coordinate_rounding` (kal::ImportError when either is
/// missing) and records whether the hardened XML parser of `guarded_markup`
/// is there (LXML_AVAILABLE).  Binds once: later calls return at once, and
/// a call that fails binds nothing, so that the next one tries again.  Safe
/// to call from several threads; the exports load the module themselves
/// when the host has not.
void load();

/// The threads an export may use, the caller's included (the module's
/// setting, kept until changed).  1, the default (0 counts as 1): every
/// export runs wholly on the caller's thread and starts no thread.  More:
/// the full exports read the stored source texts ahead on up to that many
/// threads (at most the machine's cores, and at most 8), one window of them
/// on a thread of its own while the previous one is written, and free the
/// written tree beside the schema check.  Those threads only parse and free
/// XML through the hardened parser; the result is the same whatever the
/// count.
void set_worker_threads(std::size_t count) noexcept;
/// The count set_worker_threads() kept (1 by default, and for 0).
std::size_t worker_threads() noexcept;

/// LXML_AVAILABLE: whether the XML library and its hardened parser could be
/// bound when the module was loaded.  Exports refuse to run without them.
bool LXML_AVAILABLE();

/// Returns the warnings about defects of the source file collected since the
/// last call (by one export or several) and empties the list.
std::vector<std::string> pop_source_defect_warnings();
/// Returns the findings in new or edited objects collected since the last
/// call and empties the list.
std::vector<std::string> pop_program_xsd_warnings();

/// The error an export without its source GML raises; `source_path` absent
/// reads "bez sciezki" in the message.
kal::SourceGmlMissingError
make_source_gml_missing_error(const std::optional<std::string>& source_path);

/// Forgets the bindings, sets the threads back to 1 and resets the export
/// state (tests).
void reset_for_tests();

} // namespace kal::sketchboard::schema_writer
