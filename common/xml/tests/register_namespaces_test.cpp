// Which register a namespace URI names: the register's own URIs, any letter
// case, the words alone, a URI carrying the words of two registers and URIs
// of no register.

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "common/xml/register_namespaces.hpp"

namespace {

using kal::xml::register_of_namespace;

std::string register_of(std::string_view uri) {
    const kal::xml::RegisterNamespace* found = register_of_namespace(uri);
    return found != nullptr ? std::string(found->register_type) + "/" + std::string(found->prefix)
                            : std::string();
}

TEST(RegisterNamespaces, EachRegisterByEitherOfItsWordsInAnyCase) {
    const struct {
        const char* uri;
        const char* expected;
    } cases[] = {
        {"urn:gugik:specyfikacje:gmlas:bazaDanychObiektowTopograficznych500:1.0", "BDOT500/ot"},
        {"bazaDanychObiektowTopograficznych500:1.0", "BDOT500/ot"},
        {"http://example.org/BDOT500", "BDOT500/ot"},
        {"urn:gugik:specyfikacje:gmlas:geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0", "GESUT/ges"},
        {"urn:x:GESUT:2", "GESUT/ges"},
        {"urn:gugik:specyfikacje:gmlas:ewidencjaGruntowIBudynkow:1.0", "EGIB/egb"},
        {"urn:x:EgiB", "EGIB/egb"},
        // The words of two registers: the first register in the table's order.
        {"urn:egib:gesut", "GESUT/ges"},
        {"urn:egib:bdot500", "BDOT500/ot"},
        // A word lower-cased as text::lower does: the Kelvin sign is a "k".
        {"urn:bazaDanychObie\u212atowTopograficznych500", "BDOT500/ot"},
        {"http://www.opengis.net/gml/3.2", ""},
        {"urn:x:bdot50", ""},
        {"urn:x:ge sut", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(register_of(c.uri), c.expected) << c.uri;
    }
}

} // namespace
