// The table of register namespaces and the lookup of a URI in it.

#include "common/xml/register_namespaces.hpp"

#include <string>

#include "common/text/text.hpp"

namespace kal::xml {

namespace {

constexpr RegisterNamespace kRegisterNamespaces[] = {
    {"BDOT500", "ot", {"obiektowtopograficznych500", "bdot500"}},
    {"GESUT", "ges", {"sieciuzbrojeniaterenu", "gesut"}},
    {"EGIB", "egb", {"ewidencjagruntowibudynkow", "egib"}},
};

} // namespace

std::span<const RegisterNamespace> register_namespaces() { return kRegisterNamespaces; }

const RegisterNamespace* register_of_namespace(std::string_view uri) {
    const std::string lowered = text::lower(uri);
    for (const RegisterNamespace& row : register_namespaces()) {
        for (const std::string_view word : row.words) {
            if (lowered.find(word) != std::string::npos) {
                return &row;
            }
        }
    }
    return nullptr;
}

} // namespace kal::xml
