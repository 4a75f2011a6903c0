#pragma once

// The office intake audit: what the county documentation centre (PODGiK)
// will object to in a result GML file before it accepts it.  Findings are
// audit lines "[SEVERITY] [GOTOWOSC PODGIK] <code> | <detail>" followed by
// the feature's gml:id and source line where the finding has a feature.  The
// audit never changes a file.  Files are parsed through the host's schema
// service `conformance.schema_gate`, bound anew at every call.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/xml/element.hpp"

namespace kal::conformance::office_intake_audit {

inline constexpr std::string_view TAG = "[GOTOWOSC PODGIK]";

inline constexpr std::string_view CODE_CONTOUR_ID = "id_konturu_zastepczy";
inline constexpr std::string_view CODE_NAMESPACE_FORMAT = "przestrzen_nazw_format";
inline constexpr std::string_view CODE_NAMESPACE_BASE = "przestrzen_nazw_baza";
inline constexpr std::string_view CODE_NAMESPACE_MIXED = "przestrzen_nazw_niespojna";
inline constexpr std::string_view CODE_DATE_NO_TIME = "data_bez_czasu";
inline constexpr std::string_view CODE_DATE_MIDNIGHT = "data_polnoc";
inline constexpr std::string_view CODE_BASE_AGE = "wiek_pliku_bazowego";
inline constexpr std::string_view CODE_CABLE_PRECISION = "precyzja_rzednej_kabla";
inline constexpr std::string_view CODE_RZEDNA_ORPHAN = "rzedna_bez_przewodu";
inline constexpr std::string_view CODE_SKARPA_DIRECTION = "skarpa_bez_kierunku";
inline constexpr std::string_view CODE_SKARPA_TOP_VERTEX = "skarpa_gora_poza_wierzcholkiem";
inline constexpr std::string_view CODE_TEXT_WHITESPACE = "tekst_spacje";
inline constexpr std::string_view CODE_FILE_NAME = "nazwa_pliku";

inline constexpr std::array<std::string_view, 13> ALL_CODES = {
    CODE_CONTOUR_ID,    CODE_NAMESPACE_FORMAT, CODE_NAMESPACE_BASE,    CODE_NAMESPACE_MIXED,
    CODE_DATE_NO_TIME,  CODE_DATE_MIDNIGHT,    CODE_BASE_AGE,          CODE_CABLE_PRECISION,
    CODE_RZEDNA_ORPHAN, CODE_SKARPA_DIRECTION, CODE_SKARPA_TOP_VERTEX, CODE_TEXT_WHITESPACE,
    CODE_FILE_NAME};

inline constexpr int BASE_AGE_INFO_DAYS = 3;
inline constexpr int BASE_AGE_WARNING_DAYS = 14;
/// Metres: a slope top end farther than this from every outline vertex is off the outline.
inline constexpr double SKARPA_TOP_VERTEX_TOL = 0.005;

/// Optional inputs of the one-file audit.
struct AuditOptions {
    /// The already parsed base file; absent when the run has no base file.
    std::optional<kal::xml::Element> base_root;
    /// The already parsed result file; absent: the file is parsed.
    std::optional<kal::xml::Element> root;
};

/// The audit lines of one result file.  Without a base file every "[BLAD]"
/// line is softened into "[UWAGA]" with the suffix
/// " | bez pliku bazowego - moze dotyczyc danych z osrodka".  Throws
/// kal::ImportError when the schema service is not registered, and whatever
/// parsing the file throws.
std::vector<std::string> run_office_intake_audit(const std::string& gml_path,
                                                 const AuditOptions& options = {});

/// Optional inputs of the audit of a set of files.
struct FilesAuditOptions {
    /// The base file: parsed when `base_root` is absent, always used for the base-age check.
    std::string base_gml_path;
    std::optional<kal::xml::Element> base_root;
    /// Seconds since the epoch for the base-age check; absent: the system clock.
    std::optional<double> now;
};

/// Audit lines by result file path, in the order of first appearance; files
/// without findings have no entry.
using FilesAuditResult = std::vector<std::pair<std::string, std::vector<std::string>>>;

/// The audit of a set of result files with their base file.  A file whose
/// run fails gets one line naming the failure; the base-age finding goes to
/// the first file.  A base file that was named but is missing, is no regular
/// file or cannot be parsed is reported by one line at the head of the first
/// file's entry, and the files are audited without it.  Throws
/// kal::ImportError when the schema service is not registered.
FilesAuditResult run_office_intake_audit_for_files(const std::vector<std::string>& gml_paths,
                                                   const FilesAuditOptions& options = {});

} // namespace kal::conformance::office_intake_audit
