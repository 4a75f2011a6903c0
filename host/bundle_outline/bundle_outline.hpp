#pragma once

// Stand-in of the host's module `operat.bundle_outline`: the plan of the
// assembled PDF of the operat.  The cadastral update planner hands it the
// answer to the question on the additional documents of the operat
// ("operat_dodatkowe") and stores what it returns.
//
// Rules of this stand-in (the host owns the real ones): the answer's text
// form (the empty text for an empty answer) without its surrounding white
// space is the value to store; an answer that leaves nothing is refused with
// kal::ValueError "Podaj dodatkowe dokumenty operatu albo 'brak'."

#include <memory>

#include "common/value/value.hpp"

namespace kal::host::bundle_outline {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "operat.bundle_outline";

/// `sprawdz_dodatkowe`: the value to store for `answer` to the decision
/// "operat_dodatkowe" (its trimmed text), or kal::ValueError with the
/// surveyor's message (see above); `decision` is not read.
Value sprawdz_dodatkowe(const Value& decision, const Value& answer);

/// The module's interface as the registry hands it out.
class Api {
public:
    virtual ~Api() = default;
    virtual Value sprawdz_dodatkowe(const Value& decision, const Value& answer) const = 0;
};

/// Registers (or replaces) the stand-in under MODULE_NAME.
void register_standin();

} // namespace kal::host::bundle_outline
