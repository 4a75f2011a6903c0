#pragma once

// The land-change list (a host entry point): one xlsx workbook per group of
// subject parcels that changed together.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/value/value.hpp"

namespace kal::dossier_core {

/// One workbook of the land-change list: the group's label ("dzialka " and
/// the parent number for a division, empty for the general group) and the
/// bytes of the xlsx file.
using LandChangeWorkbook = std::pair<std::string, std::string>;

/// A workbook of the list that the writer could not write (its scratch
/// files met a full disk or a failing device): its number among the list's
/// workbooks, from 1, so that the caller names the file it was to become.
class LandChangeWorkbookError : public OsError {
public:
    LandChangeWorkbookError(std::size_t workbook, const std::string& what)
        : OsError(what), m_workbook(workbook) {}

    std::size_t workbook() const noexcept { return m_workbook; }

private:
    std::size_t m_workbook;
};

/// `generuj_wykaz_zmian_gruntowych`: for the subject parcels of the project
/// `projekt_id`, their old states (the history of the project's new-state
/// GML, else the GML before division; in a project without one, the base
/// register's records) beside the new-state parcels that
/// replace them, grouped by division (and one general group for the rest),
/// one workbook per group in group order.  ValueError with a fixed Polish
/// message for the run's own failures; the errors of the project record, of
/// the source checks, of reading the GML files and of the mapping's JSON
/// pass unchanged; LandChangeWorkbookError for a workbook that could not be
/// written.  Nothing is written but the writer's scratch files, in a folder
/// of its own in the system's temporary folder, removed before it returns.
std::vector<LandChangeWorkbook> generuj_wykaz_zmian_gruntowych(const Value& projekt_id);

} // namespace kal::dossier_core
