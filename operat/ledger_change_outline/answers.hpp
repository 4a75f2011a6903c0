#pragma once

// The check of an answer to a decision of the work plan: every answer the
// surveyor gives, and every answer carried from an older plan, passes
// through `sprawdz_odpowiedz` before it is stored in the decision.

#include "common/value/value.hpp"

namespace kal::operat::ledger_change_outline {

/// `sprawdz_odpowiedz`: the value to store for the answer to the decision,
/// often normalised (the recommended value for "zalecane", a canonical date,
/// an area rounded to 4 decimals, the option value as stored, a cleaned
/// path), or kal::ValueError with the surveyor's Polish message.  Dates,
/// export answers, base files per register and the operat's additional
/// documents are checked by operat.report_outline, operat.ledger_schema_outline
/// and the host's operat.bundle_outline, each bound when its rule is reached
/// (kal::ImportError when missing; their value errors pass through).
/// kal::KeyError when the decision lacks "kind" or "id", or "options" where
/// they are read.  Nothing is changed; only the scope and base map files are
/// looked up on disk, never opened.
Value sprawdz_odpowiedz(const Value& decision, const Value& answer);

} // namespace kal::operat::ledger_change_outline
