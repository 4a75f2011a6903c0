/*
 * Checks how child order and required child names are read from XSD files, and how entries are
 * sorted or inserted by such an order. A lookup goes from the element's namespace through the
 * schema service's map to a file in its folder, then to the declaration with the element's name.
 * The fixture points that service at a scratch folder with a small schema. Lookup results stay in
 * module state between calls, so the order of calls within a test matters. The last two tests need
 * no schema and work on plain name lists.
 */
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/plugin.hpp"
#include "common/xml/xml.hpp"
#include "host/schema_gate/schema_gate.hpp"
#include "sketchboard/legacy_transfer/detail/internal.hpp"
#include "sketchboard/legacy_transfer/tests/test_support.hpp"

namespace kal::sketchboard::legacy_transfer {
namespace {

using Names = std::vector<std::string>;
using testing::parse_root;

// An empty element is enough, since the lookups depend on its namespace and local name and not on
// its children.
xml::Element feature(const std::string& ns, const std::string& name) {
    return parse_root("<f:" + name + " xmlns:f=\"" + ns + "\"/>");
}

/// Edge cases of content models and extension chains, in namespace urn:test.
const char* TEST_XSD = R"(<?xml version="1.0" encoding="UTF-8"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:t="urn:test"
           xmlns:gml="http://www.opengis.net/gml/3.2" targetNamespace="urn:test">
  <xs:element name="Cycle" type="t:AType"/>
  <xs:complexType name="AType">
    <xs:complexContent><xs:extension base="t:BType">
      <xs:sequence><xs:element name="a1"/></xs:sequence>
    </xs:extension></xs:complexContent>
  </xs:complexType>
  <xs:complexType name="BType">
    <xs:complexContent><xs:extension base="t:AType">
      <xs:sequence><xs:element name="b1"/></xs:sequence>
    </xs:extension></xs:complexContent>
  </xs:complexType>
  <xs:element name="Mixed" type="t:MixedType"/>
  <xs:complexType name="MixedType">
    <!-- a comment among the declarations -->
    <xs:sequence>
      <xs:element name="must"/>
      <xs:element name="maybe" minOccurs="0"/>
      <xs:element name="zeros" minOccurs="00"/>
      <xs:sequence minOccurs="0"><xs:element name="inOptionalSequence"/></xs:sequence>
      <xs:choice><xs:element name="c1"/><xs:element name="c2"/></xs:choice>
      <xs:element ref="t:Cycle"/>
      <xs:any/>
      <o:element xmlns:o="urn:other" name="foreign"/>
      <xs:sequence><xs:all><xs:element name="deep"/></xs:all><xs:element name="must"/></xs:sequence>
    </xs:sequence>
    <xs:attribute name="at"/>
  </xs:complexType>
  <xs:element name="Empty" type="t:EmptyType"/>
  <xs:complexType name="EmptyType">
    <xs:complexContent><xs:extension base="gml:AbstractFeatureType"/></xs:complexContent>
  </xs:complexType>
  <xs:element name="Inline">
    <xs:complexType><xs:sequence><xs:element name="x"/></xs:sequence></xs:complexType>
  </xs:element>
  <xs:element name="Restricted" type="t:RestrictedType"/>
  <xs:complexType name="RestrictedType">
    <xs:complexContent><xs:restriction base="t:MixedType">
      <xs:sequence><xs:element name="must"/></xs:sequence>
    </xs:restriction></xs:complexContent>
  </xs:complexType>
</xs:schema>
)";

class schema_order : public testing::LegacyTransferTest {
protected:
    // The base class must run first: it clears the cached schemas and creates m_gate, which the
    // lines below change. The folder and the map entry belong together, as the map holds only the
    // file name.
    void SetUp() override {
        LegacyTransferTest::SetUp();
        m_dir.write("test.xsd", TEST_XSD);
        m_gate->DEFAULT_XSD_DIR = m_dir.path();
        m_gate->NAMESPACE_MAP->emplace("urn:test", "test.xsd");
    }

    // Googletest builds a new fixture object for each test, so files written by one test are gone
    // before the next. The folder outlives TearDown, because it is removed when the fixture is
    // destroyed.
    testing::ScratchDir m_dir;
};

TEST_F(schema_order, register_parcel_order_follows_its_extension_chain) {
    // Goes back to the bundled register schemas, because the fixture has just moved the folder
    // setting to the scratch folder.
    m_gate->DEFAULT_XSD_DIR = testing::registers_dir();
    const auto parcel = feature("ewidencjaGruntowIBudynkow:1.0", "EGB_DzialkaEwidencyjna");
    const Names expected = {"idIIP",
                            "startObiekt",
                            "startWersjaObiekt",
                            "koniecWersjaObiekt",
                            "koniecObiekt",
                            "dokument2",
                            "operatTechniczny2",
                            "podstawaUtworzeniaWersjiObiektu",
                            "podstawaUsunieciaObiektu",
                            "idDzialki",
                            "geometria",
                            "dokumentWlasnosci",
                            "numerKW",
                            "poleEwidencyjne",
                            "dokladnoscReprezentacjiPola",
                            "klasouzytek",
                            "dodatkoweInformacje",
                            "JRG2",
                            "adresDzialki",
                            "punktGranicyDzialki",
                            "lokalizacjaDzialki"};
    EXPECT_EQ(detail::xsd_child_order(parcel), expected);
    const std::set<std::string> required = {"JRG2",
                                            "dokladnoscReprezentacjiPola",
                                            "geometria",
                                            "idDzialki",
                                            "idIIP",
                                            "klasouzytek",
                                            "lokalizacjaDzialki",
                                            "poleEwidencyjne",
                                            "punktGranicyDzialki",
                                            "startObiekt",
                                            "startWersjaObiekt"};
    // Required names come back as a set, so they say nothing about order. For example, dokument2
    // and numerKW are in the order above but not required.
    EXPECT_EQ(detail::xsd_required_children(parcel), required);

    const auto device =
        feature("geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0", "GES_InneUrzadzeniaTowarzyszace");
    EXPECT_EQ(detail::xsd_required_children(device),
              (std::set<std::string>{"geometria", "idIIP", "rodzajUrzadzenia", "startObiekt",
                                     "startWersjaObiekt", "status", "zrodlo"}));
    // Each XSD is parsed once for all its classes.
    EXPECT_EQ(detail::module_state().xsd_trees.size(), 2U);
}

TEST_F(schema_order, content_models_give_order_and_required_names) {
    struct Case {
        const char* name;
        std::optional<Names> order;
        std::set<std::string> required;
    };
    // Mixed separates the two results. Names inside the nested sequences and the choice join the
    // order but are not required, while minOccurs 00 still counts as required. The ref, the
    // wildcard and the element of another namespace add nothing, and must appears twice because it
    // is declared twice. Empty adds no names to a base from another namespace, Inline has no named
    // type and Restricted does not extend its base: all three give no order at all rather than an
    // empty one.
    const std::vector<Case> cases = {
        // Each type of the cycle contributes once, the base first.
        {"Cycle", Names{"b1", "a1"}, {"a1", "b1"}},
        {"Mixed",
         Names{"must", "maybe", "zeros", "inOptionalSequence", "c1", "c2", "deep", "must"},
         {"must", "zeros"}},
        {"Empty", std::nullopt, {}},
        {"Inline", std::nullopt, {}},
        {"Restricted", std::nullopt, {}},
        {"Undeclared", std::nullopt, {}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        const auto element = feature("urn:test", item.name);
        EXPECT_EQ(detail::xsd_child_order(element), item.order);
        EXPECT_EQ(detail::xsd_required_children(element), item.required);
    }
}

TEST_F(schema_order, a_class_without_schema_is_cached_and_the_map_not_asked_again) {
    // One element has a namespace that is not in the map, the other has no namespace at all. Both
    // must end as a quiet, remembered miss.
    const auto element = feature("urn:unknown", "F");
    const auto bare = parse_root("<F/>");
    {
        console::ConsoleCapture capture;
        EXPECT_EQ(detail::xsd_child_order(element), std::nullopt);
        EXPECT_TRUE(detail::xsd_required_children(element).empty());
        EXPECT_EQ(detail::xsd_child_order(bare), std::nullopt);
        EXPECT_EQ(capture.text(), ""); // no schema is not a failure
    }
    // From here on a lookup could succeed, so the missing order below can only come from the
    // result stored for each class earlier.
    m_dir.write("unknown.xsd", TEST_XSD);
    m_gate->NAMESPACE_MAP->emplace("urn:unknown", "unknown.xsd");
    m_gate->NAMESPACE_MAP->emplace("", "unknown.xsd");
    EXPECT_EQ(detail::xsd_child_order(element), std::nullopt);
    EXPECT_EQ(detail::xsd_child_order(bare), std::nullopt);
    // A class looked up for the first time sees the new entry.
    EXPECT_EQ(detail::xsd_child_order(feature("urn:unknown", "Cycle")), (Names{"b1", "a1"}));
}

// Unlike a class without schema, a read failure must not be stored as a result, or a file that
// turns up later would stay unseen. Only the report is remembered, so that repeated lookups do not
// flood the console.
TEST_F(schema_order, an_unreadable_schema_is_reported_once_and_tried_again) {
    m_gate->NAMESPACE_MAP->emplace("urn:later", "later.xsd");
    const auto element = feature("urn:later", "Cycle");
    console::ConsoleCapture capture;
    EXPECT_EQ(detail::xsd_child_order(element), std::nullopt);
    EXPECT_TRUE(detail::xsd_required_children(element).empty());
    EXPECT_EQ(detail::xsd_child_order(element), std::nullopt);
    const std::string first_report = capture.text();
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    // The reason after the last colon is left open, since its wording comes from the system.
    EXPECT_EQ(first_report.rfind(std::string(detail::TAG) +
                                     "Nie mozna odczytac schematu XSD dla przestrzeni nazw "
                                     "'urn:later': ",
                                 0),
              0U)
        << first_report;
    // Three lookups have failed by now, and one line break means one report.
    EXPECT_EQ(std::count(first_report.begin(), first_report.end(), '\n'), 1);

    // Not well-formed: a new reason, reported once as well.
    m_dir.write("later.xsd", "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">");
    // The root element is never closed, so the file can be opened but not parsed. That differs
    // from the missing file before and counts as a new reason.
    EXPECT_EQ(detail::xsd_child_order(element), std::nullopt);
    EXPECT_EQ(detail::xsd_child_order(element), std::nullopt);
    EXPECT_EQ(std::count(capture.text().begin(), capture.text().end(), '\n'), 2);
    // A failed parse must leave no tree behind, otherwise the corrected file below would not be
    // read.
    EXPECT_TRUE(detail::module_state().xsd_trees.empty());

    // Overwrites the broken file. No cache is reset here, so the correct results below show that
    // the lookup itself tries again.
    m_dir.write("later.xsd", TEST_XSD);
    EXPECT_EQ(detail::xsd_child_order(element), (Names{"b1", "a1"}));
    EXPECT_EQ(detail::xsd_required_children(element), (std::set<std::string>{"a1", "b1"}));
    EXPECT_EQ(std::count(capture.text().begin(), capture.text().end(), '\n'), 2);
}

TEST_F(schema_order, a_missing_schema_service_is_reported_and_heard_once_it_is_there) {
    const auto element = feature("urn:test", "Cycle");
    console::ConsoleCapture capture;
    // Only the registry entry goes away. The fixture still holds m_gate, so the same module with
    // its settings can be registered again further down.
    plugin::Registry::instance().remove(host::schema_gate::MODULE_NAME);
    EXPECT_EQ(detail::xsd_child_order(element), std::nullopt);
    EXPECT_NE(capture.text().find("No module named 'conformance.schema_gate'"), std::string::npos);

    // A module without its folder setting fails the same way.
    auto partial = std::make_shared<host::schema_gate::Module>();
    // Taking over the map leaves the folder as the one setting that is absent, which ties the
    // message below to it.
    partial->NAMESPACE_MAP = m_gate->NAMESPACE_MAP;
    plugin::Registry::instance().provide<host::schema_gate::Module>(host::schema_gate::MODULE_NAME,
                                                                    partial);
    EXPECT_TRUE(detail::xsd_required_children(element).empty());
    EXPECT_NE(capture.text().find("cannot import name 'DEFAULT_XSD_DIR'"), std::string::npos);

    plugin::Registry::instance().provide<host::schema_gate::Module>(host::schema_gate::MODULE_NAME,
                                                                    m_gate);
    // The same element failed twice above, so an order here shows that neither failure was stored
    // for its class.
    EXPECT_EQ(detail::xsd_child_order(element), (Names{"b1", "a1"}));
    EXPECT_EQ(std::count(capture.text().begin(), capture.text().end(), '\n'), 2);
}

// An entry with an identity besides its name. The id tells apart entries that share a name, so a
// test can see which one moved and whether equal names kept their sequence.
struct Named {
    std::string name;
    int id;
    bool operator==(const Named& other) const { return name == other.name && id == other.id; }
};

// The size is read before the entry is added, so ids are the original positions: b, a, b becomes
// b0, a1, b2.
std::vector<Named> entries(const Names& names) {
    std::vector<Named> result;
    for (const auto& name : names) {
        result.push_back({name, static_cast<int>(result.size())});
    }
    return result;
}

// Joins name and id into one text, so that an expected order can be written as a plain list such
// as b1, a0.
Names names_of(const std::vector<Named>& items) {
    Names result;
    for (const auto& item : items) {
        result.push_back(item.name + std::to_string(item.id));
    }
    return result;
}

TEST(order_like_schema, places_unknown_names_with_the_entry_before_them) {
    struct Case {
        Names output;
        Names order;
        Names expected;
        const char* note;
    };
    // In the second case B has place 2 and A place 5. X is not in the order and takes the 5 of the
    // A before it, which gives B, A, X. In the third, both b entries share a place and stay in
    // sequence, b1 before b3. In the last, b counts at its final place 2, behind a at 1.
    const std::vector<Case> cases = {
        {{"b", "a", "c"}, {}, {"b0", "a1", "c2"}, "empty order keeps the output order"},
        {{"A", "X", "B"}, {"0", "1", "B", "3", "4", "A"}, {"B2", "A0", "X1"}, "X follows A"},
        {{"x", "b", "a", "b"}, {"a", "b"}, {"x0", "a2", "b1", "b3"}, "unplaced lead stays first"},
        {{"b", "a"}, {"b", "a", "b"}, {"a1", "b0"}, "a repeated name takes its last place"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.note);
        const auto output = entries(item.output);
        EXPECT_EQ(names_of(detail::order_like_schema(output, item.order)), item.expected);
        // The sorted entries come back as a new list, and the one passed in must stay as it was.
        EXPECT_EQ(output, entries(item.output));
    }
}

TEST(insert_positions, puts_a_new_group_behind_its_last_predecessor) {
    struct Case {
        Names output;
        std::string name;
        Names new_order;
        std::size_t expected;
        const char* note;
    };
    // The result is the index to insert at, one past the last entry whose name stands before the
    // new name in new_order. For d in the first case these names are a and b, the last b is at
    // index 3, so the result is 4. In the last case only a stands before the first b, so the c at
    // index 2 is ignored and the result is 2. Without a predecessor the index is 0, the front.
    const std::vector<Case> cases = {
        {{"a", "b", "c", "b"}, "d", {"a", "b", "d"}, 4, "behind the last b"},
        {{"a", "b"}, "a", {"a", "b"}, 0, "the first name of new_order"},
        {{"x", "y"}, "d", {"a", "d"}, 0, "no predecessor in the output yet"},
        {{"a", "b"}, "z", {"a", "b"}, 0, "a name outside new_order"},
        {{"c", "a", "c"}, "b", {"a", "b", "a", "c"}, 2, "only names before its first occurrence"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.note);
        EXPECT_EQ(detail::insert_positions(entries(item.output), item.name, item.new_order),
                  item.expected);
    }
}

} // namespace
} // namespace kal::sketchboard::legacy_transfer
