// The answer check of the additional documents of the assembled operat.

#include "host/bundle_outline/bundle_outline.hpp"

#include <memory>
#include <string>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/py.hpp"

namespace kal::host::bundle_outline {

namespace {

// Passes the virtual call on to the free function. The namespace qualifier is needed: a bare
// sprawdz_dodatkowe would find this member and call itself without end.
class Standin final : public Api {
public:
    Value sprawdz_dodatkowe(const Value& decision, const Value& answer) const override {
        return bundle_outline::sprawdz_dodatkowe(decision, answer);
    }
};

} // namespace

// Trimming comes before the emptiness test, so an answer of blanks alone is refused just like an
// empty one.
Value sprawdz_dodatkowe(const Value& /*decision*/, const Value& answer) {
    std::string text = kal::py::trimmed_text(answer);
    if (text.empty()) {
        throw kal::ValueError("Podaj dodatkowe dokumenty operatu albo 'brak'.");
    }
    return Value(std::move(text));
}

void register_standin() {
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, std::make_shared<Standin>());
}

} // namespace kal::host::bundle_outline
