// The text the description of works puts into the report: 8 pt runs of
// text cleared of what XML cannot hold, and the row texts of its tables.

#include <cstddef>
#include <string>
#include <string_view>

#include "dossier_core/technical_report/report_checks.hpp"
#include "dossier_core/technical_report/technical_report.hpp"

namespace kal::dossier_core::detail {

docx::Run add_text_8pt(const docx::Paragraph& paragraph, std::string_view text) {
    return dodaj_run_8pt(paragraph, bez_znakow_niedozwolonych(text));
}

std::string tekst_wiersza_tabeli(const docx::Row& row) {
    std::string out;
    bool first = true;
    for (const docx::Cell& cell : row.grid_cells()) {
        out += (first ? "" : " ") + cell.text();
        first = false;
    }
    return out;
}

} // namespace kal::dossier_core::detail
