/*
 * Exercises the detail routines that read namespaces, text, gml:id values and lifecycle ends out
 * of GML trees. Each test parses a small document, mostly glued together from parcel(), the end
 * constants and the fixture's wrappers, and compares what one routine returns. The closure tests
 * depend on where an end element sits relative to a feature's wrapper, so the nesting of the
 * strings is the real input. Searches are reduced to identifiers by ids(). No test here opens a
 * SharedIndexScope, so find_objects_by_class() is exercised through its tree walk.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conformance/predicate_library/shared_with_conformance.hpp"
#include "conformance/predicate_library/tests/gml_fixture.hpp"

namespace pl = kal::conformance::predicate_library;
namespace d = kal::conformance::predicate_library::detail;
using predicate_fixture::collection;
using predicate_fixture::member;
using predicate_fixture::members;

namespace {

// The declarations are pasted straight after the tag name, so a non-empty string must begin with a
// space.
kal::xml::Document root_with(const std::string& declarations) {
    return kal::xml::parse("<r" + declarations + "/>",
                           kal::host::guarded_markup::safe_xml_parser());
}

// Order is kept, so comparing with a literal list checks document order as well as membership. An
// element without the GML 3.2 identifier would show up as "unknown".
std::vector<std::string> ids(const std::vector<kal::xml::Element>& elements) {
    std::vector<std::string> out;
    for (const auto& element : elements) {
        out.push_back(d::get_gml_id(element));
    }
    return out;
}

const std::string CLOSED_END = "<egb:koniecObiekt>2024-05-01T10:00:00</egb:koniecObiekt>";
// The name is a lifecycle end, but the text is blank after stripping, so it must not close
// anything.
const std::string BLANK_END = "<egb:koniecWersjaObiekt>  </egb:koniecWersjaObiekt>";

// The inner string goes in as raw markup, not escaped text, which lets a test nest end elements
// inside the parcel.
std::string parcel(const std::string& id, const std::string& inner = "") {
    return R"(<egb:EGB_DzialkaEwidencyjna gml:id=")" + id + R"(">)" + inner +
           "</egb:EGB_DzialkaEwidencyjna>";
}

} // namespace

TEST(BuildNs, RecognisesRegistersByWordsInTheUri) {
    struct Case {
        std::string declarations;
        d::NamespaceMap expected;
    };
    // Keys are the register's own prefixes, not the document's: x becomes egb, while xlink is
    // dropped because it names no register. Values keep the URI as declared. Letter case does not
    // matter for BDOT500, and a URI holding both bdot500 and gesut is expected under ot alone.
    const std::vector<Case> cases = {
        {R"( xmlns:gml="http://www.opengis.net/gml" xmlns:xlink="http://www.w3.org/1999/xlink")",
         {{"gml", pl::NS_GML}}},
        {R"( xmlns:x="urn:gugik:specyfikacje:gmlas:ewidencjaGruntowIBudynkow:1.0")",
         {{"gml", pl::NS_GML}, {"egb", pl::NS_EGB}}},
        {R"( xmlns:a="urn:BDOT500:x")", {{"gml", pl::NS_GML}, {"ot", "urn:BDOT500:x"}}},
        {R"( xmlns:a="urn:bdot500-gesut")", {{"gml", pl::NS_GML}, {"ot", "urn:bdot500-gesut"}}},
        {R"( xmlns:g="geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0" xmlns:e="urn:EGiB")",
         {{"gml", pl::NS_GML},
          {"ges", "geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0"},
          {"egb", "urn:EGiB"}}},
    };
    for (const auto& c : cases) {
        const auto doc = root_with(c.declarations);
        EXPECT_EQ(d::build_ns(doc.root()), c.expected) << c.declarations;
    }
}

TEST(FindText, QualifiedChildFirstThenLocalNameAnywhere) {
    const auto doc =
        collection(R"(<egb:A><egb:OFU/><x:OFU xmlns:x="urn:x">deep</x:OFU></egb:A>)"
                   R"(<egb:B><x:OZU xmlns:x="urn:x">obcy</x:OZU></egb:B>)"
                   R"(<egb:C><egb:w><egb:OZK> IIIa</egb:OZK></egb:w></egb:C><OZK>self</OZK>)");
    // The search path spells the namespace out in braces, so no prefix map is needed. The
    // dereference relies on the document above holding the element.
    const auto a = *doc.root().find(".//{" + std::string(pl::NS_EGB) + "}A");
    const auto b = *doc.root().find(".//{" + std::string(pl::NS_EGB) + "}B");
    const auto c = *doc.root().find(".//{" + std::string(pl::NS_EGB) + "}C");
    // An empty qualified child settles it, even with text deeper down.
    EXPECT_EQ(d::find_text(a, "OFU", pl::NS_EGB), std::nullopt);
    // B has no OZU in the egb namespace, so the fallback walk accepts the one from urn:x by local
    // name alone.
    EXPECT_EQ(d::find_text(b, "OZU", pl::NS_EGB), std::optional<std::string>("obcy"));
    // OZK is a grandchild here, so only the walk reaches it. The leading space shows that text is
    // returned unstripped.
    EXPECT_EQ(d::find_text(c, "OZK", pl::NS_EGB), std::optional<std::string>(" IIIa"));
    EXPECT_EQ(d::find_text(c, "brak", pl::NS_EGB), std::nullopt);
    // The walk visits the starting element too, so an element that bears the wanted name yields
    // its own text.
    const auto self = *doc.root().find("OZK");
    EXPECT_EQ(d::find_text(self, "OZK", pl::NS_EGB), std::optional<std::string>("self"));
}

TEST(GetGmlId, OnlyTheGml32Identifier) {
    const auto doc = collection(
        R"(<a gml:id="A1"/><b xmlns:g31="http://www.opengis.net/gml" g31:id="B1"/><c gml:id=""/>)");
    EXPECT_EQ(d::get_gml_id(*doc.root().find("a")), "A1");
    // The attribute's local name is id, but its namespace is the older GML one, so it counts as
    // absent.
    EXPECT_EQ(d::get_gml_id(*doc.root().find("b")), "unknown");
    // An identifier that is present but empty is returned as it is; "unknown" stands only for a
    // missing attribute.
    EXPECT_EQ(d::get_gml_id(*doc.root().find("c")), "");
}

TEST(ObjectIsClosed, LifecycleEndInsideTheMemberWrapper) {
    const auto doc =
        collection(member(parcel("OPEN", BLANK_END)) + member(parcel("DATED", CLOSED_END)) +
                   member(parcel("BESIDE") + "<egb:koniecObiekt>2024</egb:koniecObiekt>") +
                   member(parcel("NESTED", "<egb:a><egb:geometria/></egb:a>" + CLOSED_END)));
    // Throws when no element has the identifier, so a mistyped one fails the test instead of
    // testing some other element.
    const auto by_id = [&](const std::string& id) {
        for (const auto& e : doc.root().iter()) {
            if (e.get("{http://www.opengis.net/gml/3.2}id") == id) {
                return e;
            }
        }
        throw std::runtime_error("no " + id);
    };
    // The climb stops at the member wrapper, so the dated end in the neighbouring wrapper does not
    // count.
    EXPECT_FALSE(d::object_is_closed(by_id("OPEN")));
    EXPECT_TRUE(d::object_is_closed(by_id("DATED")));
    // The end is a sibling of the parcel, found only when the climb reaches their common wrapper.
    EXPECT_TRUE(d::object_is_closed(by_id("BESIDE")));
    // Every element inside a closed feature is closed too.
    EXPECT_TRUE(d::object_is_closed(
        *by_id("NESTED").find(".//{" + std::string(pl::NS_EGB) + "}geometria")));
    EXPECT_FALSE(d::object_is_closed(std::nullopt));
}

TEST(ObjectIsClosed, FeatureInPluralContainerIsItsOwnWrapper) {
    // One closed feature among bare features of a featureMembers container
    // closes only itself.
    const auto doc = collection(members(parcel("P1") + parcel("P2", CLOSED_END) + parcel("P3")));
    const auto features =
        doc.root().find("gml:featureMembers", {{"gml", pl::NS_GML}})->element_children();
    // Must be fatal, because the lines below index three elements.
    ASSERT_EQ(features.size(), 3u);
    EXPECT_FALSE(d::object_is_closed(features[0]));
    EXPECT_TRUE(d::object_is_closed(features[1]));
    EXPECT_FALSE(d::object_is_closed(features[2]));
    EXPECT_EQ(ids(d::find_objects_by_class(doc.root(), "EGB_DzialkaEwidencyjna",
                                           d::build_ns(doc.root()))),
              (std::vector<std::string>{"P1", "P3"}));
}

TEST(ObjectIsClosed, ElementOutsideAnyWrapperSeesTheWholeDocument) {
    // With no wrapper to stop it, the climb from LOOSE reaches the root, whose subtree includes
    // the end inside egb:x.
    const auto doc = collection(parcel("LOOSE") + "<egb:x>" + CLOSED_END + "</egb:x>");
    EXPECT_TRUE(d::object_is_closed(doc.root().element_children().front()));
}

TEST(FindObjectsByClass, WrappersAndNamespaces) {
    const auto doc = collection(member(parcel("A")) + predicate_fixture::gml32_member(parcel("B")) +
                                members(parcel("C") + parcel("D", CLOSED_END)) +
                                member(parcel("E", CLOSED_END)) +
                                member("<egb:PrezentacjaGraficzna gml:id=\"PG\"/>"));
    const auto ns = d::build_ns(doc.root());
    // D and E carry a dated end and drop out; A, B and C come from three kinds of wrapper and stay
    // in document order.
    EXPECT_EQ(ids(d::find_objects_by_class(doc.root(), "EGB_DzialkaEwidencyjna", ns)),
              (std::vector<std::string>{"A", "B", "C"}));
    // This class has none of the OT_, GES_ or EGB_ prefixes, so no namespace is required and the
    // local name decides.
    EXPECT_EQ(ids(d::find_objects_by_class(doc.root(), "PrezentacjaGraficzna", ns)),
              (std::vector<std::string>{"PG"}));
    // Wrapper names are compared without regard to case, but class names must match exactly.
    EXPECT_TRUE(d::find_objects_by_class(doc.root(), "egb_dzialkaewidencyjna", ns).empty());
}

TEST(FindObjectsByClass, LocalNameWhenNoRegisterNamespaceIsDeclared) {
    const auto doc =
        collection(member(R"(<e:EGB_DzialkaEwidencyjna xmlns:e="urn:inny" gml:id="X"/>)"), false);
    const auto ns = d::build_ns(doc.root());
    // Guards the premise: without an egb entry the search has no URI to require and falls back to
    // local names.
    EXPECT_EQ(ns.count("egb"), 0u);
    EXPECT_EQ(ids(d::find_objects_by_class(doc.root(), "EGB_DzialkaEwidencyjna", ns)),
              (std::vector<std::string>{"X"}));
}

TEST(FindObjectsByClass, QualifiedMatchesWinOverOtherNamespaces) {
    const auto doc =
        collection(member(parcel("Q")) +
                   member(R"(<e:EGB_DzialkaEwidencyjna xmlns:e="urn:inny" gml:id="L"/>)"));
    // L has the right local name, but one qualified match is enough to discard the local-name
    // list.
    EXPECT_EQ(ids(d::find_objects_by_class(doc.root(), "EGB_DzialkaEwidencyjna",
                                           d::build_ns(doc.root()))),
              (std::vector<std::string>{"Q"}));
}

TEST(FindObjectsByClass, SubtreeRootSeesEndsAboveIt) {
    // Handed a subtree, the closure test still looks up to the document root.
    const auto doc = collection("<egb:blok>" + parcel("S") + "</egb:blok>" + CLOSED_END);
    // The dated end lies beside this block, not in it, so walking the block alone would miss it.
    const auto block = doc.root().element_children().front();
    EXPECT_TRUE(
        d::find_objects_by_class(block, "EGB_DzialkaEwidencyjna", d::build_ns(doc.root())).empty());
    // The same tree without the end does return S, which shows that the empty result above comes
    // from closure and not from searching a subtree.
    const auto open = collection("<egb:blok>" + parcel("S") + "</egb:blok>");
    EXPECT_EQ(ids(d::find_objects_by_class(open.root().element_children().front(),
                                           "EGB_DzialkaEwidencyjna", d::build_ns(open.root()))),
              (std::vector<std::string>{"S"}));
}

TEST(GetObjNs, MapEntryElseConstant) {
    const d::NamespaceMap ns{{"gml", pl::NS_GML}, {"ot", "urn:ot"}};
    EXPECT_EQ(d::get_obj_ns("OT_Wody", ns), "urn:ot");
    // The map has no ges entry, so the built-in constant is returned, whereas ot above came from
    // the map.
    EXPECT_EQ(d::get_obj_ns("GES_Rzedna", ns), pl::NS_GES);
    EXPECT_EQ(d::get_obj_ns("EGB_DzialkaEwidencyjna", ns), pl::NS_EGB);
    EXPECT_EQ(d::get_obj_ns("PrezentacjaGraficzna", ns), "");
}
