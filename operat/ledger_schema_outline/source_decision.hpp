#pragma once

// The question of the differential export step that chooses the base GML
// file from the documentation centre's resource: its candidates, the
// decision with one option per candidate (size, date, registers and the
// options of equal content) and the files an answer names.

#include <string>
#include <vector>

#include "common/value/value.hpp"

namespace kal::operat::ledger_schema_outline {

/// `kandydaci_zrodla`: the candidate base files as texts, in the order that
/// operat.issued_extracts' `kandydaci` gives them (newest issue first).
/// `project_folder` may be null.  kal::ImportError when the module or its
/// function is missing.
std::vector<std::string> kandydaci_zrodla(const std::string& bg_path, const Value& metadata,
                                          const Value& project_folder);

/// `pliki_zrodla`: the files an answer names: the files of a per-register
/// answer in canonical register order, each once; the trimmed answer alone
/// for a plain answer; none for an empty answer or one that cannot be read.
std::vector<std::string> pliki_zrodla(const Value& answer);

/// `decyzja_zrodla`: the open PlanDecision "gml_zrodlo" of the step
/// "gml_roznicowy" with one option per candidate, labelled with its size in
/// kB, its modification time, its registers and the first option of equal
/// content, the per-register answers of the recommendation as further
/// options, the recommendation and the descriptions of newer issues in the
/// question, and `pliki`, the candidates as given.  Each candidate is read
/// once, in blocks; its registers are remembered as bazy_w_gml remembers
/// them.  kal::ImportError when operat.issued_extracts' `opis_raportu`
/// cannot be bound; the OS error of a candidate that cannot be read (no
/// decision is made then).
Value decyzja_zrodla(const std::vector<std::string>& candidates, const Value& zalecenie = Value());

} // namespace kal::operat::ledger_schema_outline
