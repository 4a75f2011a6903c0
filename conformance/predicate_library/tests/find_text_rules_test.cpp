// Which element gives the text of a property: the first direct child in
// the asked namespace, else the first element of that local name in
// document order (the element itself first), even when it has no text.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conformance/predicate_library/predicate_library.hpp"
#include "conformance/predicate_library/shared_with_conformance.hpp"
#include "conformance/predicate_library/tests/gml_fixture.hpp"

namespace pl = kal::conformance::predicate_library;
namespace d = kal::conformance::predicate_library::detail;
using predicate_fixture::collection;

namespace {

using Text = std::optional<std::string>;

// One row of the table. The expected value is an optional, so "no text" (nullopt) is a different
// answer from any string, even an empty one.
struct Case {
    const char* label;
    const char* feature; // one element, written with the x: and egb: prefixes
    const char* tag;
    const char* ns_uri;
    Text expected;
};

} // namespace

// Each case puts a decoy beside the right answer, so that a plausible but different search order
// fails. In the document order case, "gleboki" sits two levels below the feature's child list and
// "plytki" is a direct child. A breadth-first search would return "plytki", while a walk in
// document order meets "gleboki" first.
TEST(FindTextRules, QualifiedChildThenFirstInDocumentOrder) {
    const std::vector<Case> cases = {
        {"the qualified child wins over an earlier child of another namespace",
         "<egb:F><x:OFU>obcy</x:OFU><egb:OFU>wlasny</egb:OFU></egb:F>", "OFU", pl::NS_EGB,
         "wlasny"},
        {"the first of two qualified children",
         "<egb:F><egb:OFU>pierwszy</egb:OFU><egb:OFU>drugi</egb:OFU></egb:F>", "OFU", pl::NS_EGB,
         "pierwszy"},
        {"without a qualified child, the first of two deeper elements",
         "<egb:F><egb:w><x:OZK>pierwszy</x:OZK></egb:w><egb:v><x:OZK>drugi</x:OZK></egb:v></egb:F>",
         "OZK", pl::NS_EGB, "pierwszy"},
        {"document order, not depth: a deep element before a shallow one",
         "<egb:F><egb:w><egb:u><x:OZK>gleboki</x:OZK></egb:u></egb:w><x:OZK>plytki</x:OZK></egb:F>",
         "OZK", pl::NS_EGB, "gleboki"},
        {"the first match without text settles it, a later one with text is not taken",
         "<egb:F><egb:w><x:OZK/></egb:w><x:OZK>pozniejszy</x:OZK></egb:F>", "OZK", pl::NS_EGB,
         std::nullopt},
        {"the element itself comes before its descendants",
         "<x:OZK>sam<egb:w><x:OZK>wewnatrz</x:OZK></egb:w></x:OZK>", "OZK", pl::NS_EGB, "sam"},
        {"an empty namespace asks for a child of no namespace",
         "<egb:F><x:lokalnyId>obcy</x:lokalnyId><lokalnyId>bez</lokalnyId></egb:F>", "lokalnyId",
         "", "bez"},
        {"an empty namespace falls back to any namespace",
         "<egb:F><egb:w><egb:lokalnyId>w EGiB</egb:lokalnyId></egb:w></egb:F>", "lokalnyId", "",
         "w EGiB"},
        {"names are compared with their case",
         "<egb:F><x:ofu>male</x:ofu><egb:w><x:OFU>duze</x:OFU></egb:w></egb:F>", "OFU", pl::NS_EGB,
         "duze"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The inner w element exists to declare the x prefix, which collection does not bind.
        // Without it the features that use x: would not be namespace-well-formed.
        const auto doc = collection(std::string("<w xmlns:x=\"urn:inna\">") + c.feature + "</w>");
        // Two steps down are needed: the first child of the root is the w wrapper, and its first
        // child is the feature under test. Stopping at the wrapper would break the case in which
        // the element itself must match before its descendants.
        const auto holder = doc.root().element_children().front();
        const auto feature = holder.element_children().front();
        EXPECT_EQ(d::find_text(feature, c.tag, c.ns_uri), c.expected);
    }
}
