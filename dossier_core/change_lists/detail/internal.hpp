#pragma once

// The two halves of the land-change list, shared among dossier_core's own
// sources (leading underscores dropped).

#if !defined(KAL_INSIDE_DOSSIER_CORE)
#error "for kal_dossier_core and its tests only (docs/layout.md)"
#endif

#include <map>
#include <string>
#include <vector>

#include "common/value/value.hpp"
#include "common/zip/zip.hpp"
#include "dossier_core/change_lists/land_change_list.hpp"
#include "dossier_core/preparation/preparation.hpp"
#include "host/database/database.hpp"

namespace kal::dossier_core::detail {

/// A land-use row is kept only when its area is greater than this (ha).
inline constexpr double NEGLIGIBLE_LAND_USE_AREA = 0.00005;

/// One group of the list, written as one workbook.  "stare" holds maps of
/// "nr", "id_pelny", "pow", "ku", "nr_kw", "jrg"; "nastepcy" maps of "nr",
/// "id_full", "pow", "klasouzytki".
struct LandChangeGroup {
    Value nr_kw = Value("");
    Value jrg = Value("");
    std::vector<Value> stare;
    std::vector<Value> nastepcy;
    std::string label;
};

/// `fmt_pow_4`: an area as text with four decimals and a decimal comma;
/// "" for an absent, empty or zero value and for one below 0.00005; a text
/// that is no number comes back as it is.  Never fails.
std::string fmt_pow_4(const Value& val);

/// The groups of the land-change list of the project (the first half of
/// generuj_wykaz_zmian_gruntowych), read through the open `session`.
/// ValueError with the fixed message of each failure; the errors of the
/// services called pass unchanged.
std::vector<LandChangeGroup> land_change_groups(kal::host::database::DbSession& session,
                                                const Value& projekt_id);

/// One workbook per group, in order (the second half).  Writer failures
/// raise OsError with a Polish sentence.
std::vector<LandChangeWorkbook> land_change_workbooks(const std::vector<LandChangeGroup>& grupy);

/// The parts of a workbook of the list, as libxlsxwriter names them.
const std::vector<std::string>& workbook_package_parts();

/// The cells of the sheet of a workbook package, by reference ("C7"), each
/// with its text ("" for a blank cell).  Throws as kal::xml::parse() and
/// kal::zip::Archive::read() do.
std::map<std::string, std::string> workbook_cells(const kal::zip::Archive& package);

/// Checks the bytes of a written workbook: a zip package of exactly the
/// parts of workbook_package_parts(), each one read whole (its CRC checked)
/// and well-formed XML through the hardened parser, whose sheet holds
/// exactly `cells` (as workbook_cells() gives them).  Throws OsError with a
/// Polish sentence naming the failing part and the cause otherwise: the
/// system's reason for `os_error` (the errno the write left) where it is an
/// error of a write (EIO, ENOSPC, EDQUOT, EFBIG, EROFS).
void check_workbook_package(const std::string& bytes,
                            const std::map<std::string, std::string>& cells, int os_error = 0);

} // namespace kal::dossier_core::detail
