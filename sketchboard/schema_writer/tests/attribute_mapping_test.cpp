#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/xml/xml.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "sketchboard/schema_writer/tests/test_support.hpp"

namespace {

using namespace schema_writer_test;
using kal::Value;

class attribute_mapping : public SchemaWriterTest {};

std::vector<std::string> elements_of(const rf::GMLObject& obj) {
    std::vector<std::string> out;
    for (const auto& mapped : swd::mapped_attribute_values(obj)) {
        out.push_back(mapped.element + "=" + kal::py::py_str(mapped.value));
    }
    return out;
}

using Entries = std::vector<std::pair<std::string, std::string>>;

/// The table's entries of a class; none when the table lacks it.
Entries entries_of(const std::string& class_name) {
    for (const auto& [name, entries] : sw::ATTRIBUTE_MAPPING()) {
        if (name == class_name) {
            return entries;
        }
    }
    return {};
}

// --- the register schemas, read independently of the writer ------------------

constexpr std::string_view XSD_NS = "http://www.w3.org/2001/XMLSchema";

/// One register schema: its global elements and its named complex types and
/// groups.  A feature type's elements are those of its xs:extension base (when
/// the base is a type of this schema; the GML bases end the chain), then its
/// own, with nested compositors and group references taken in place.
class RegisterSchema {
public:
    explicit RegisterSchema(const kal::xml::Element& root)
        : m_target(root.get("targetNamespace").value_or("")) {
        for (const auto& child : root.element_children()) {
            const std::string name = child.get("name").value_or("");
            if (child.is(XSD_NS, "element")) {
                m_element_types[name] = child.get("type").value_or("");
                m_element_nodes.emplace(name, child);
            } else if (child.is(XSD_NS, "complexType")) {
                m_types.emplace(name, child);
            } else if (child.is(XSD_NS, "group")) {
                m_groups.emplace(name, child);
            }
        }
    }

    const std::string& target_namespace() const { return m_target; }

    /// The local name of the global element's type; absent when the schema
    /// declares no such element.
    std::optional<std::string> type_of(const std::string& element) const {
        const auto found = m_element_types.find(element);
        if (found == m_element_types.end()) {
            return std::nullopt;
        }
        return own_name(m_element_nodes.at(element), found->second);
    }

    /// The elements the named complex type declares, in sequence order.
    /// Fails the test when the type or a base of this schema is missing.
    std::vector<std::string> declared_elements(const std::string& type) const {
        std::vector<std::string> out;
        collect_type(type, out, 0);
        return out;
    }

private:
    /// The local part of a QName written at `at` when it names this schema's
    /// namespace; absent for another namespace (a GML base type).
    std::optional<std::string> own_name(const kal::xml::Element& at,
                                        const std::string& qname) const {
        const auto colon = qname.find(':');
        const std::string prefix = colon == std::string::npos ? "" : qname.substr(0, colon);
        const std::string local = colon == std::string::npos ? qname : qname.substr(colon + 1);
        const auto scope = at.nsmap();
        const auto uri = scope.find(prefix);
        if (uri == scope.end() || uri->second != m_target) {
            return std::nullopt;
        }
        return local;
    }

    void collect_type(const std::string& type, std::vector<std::string>& out, int depth) const {
        const auto found = m_types.find(type);
        if (found == m_types.end() || depth > 16) {
            ADD_FAILURE() << "no complex type " << type << " in " << m_target;
            return;
        }
        for (const auto& part : found->second.element_children()) {
            if (part.is(XSD_NS, "complexContent")) {
                for (const auto& derivation : part.element_children()) {
                    if (!derivation.is(XSD_NS, "extension")) {
                        ADD_FAILURE() << type << ": derivation " << derivation.local_name();
                        continue;
                    }
                    if (const auto base =
                            own_name(derivation, derivation.get("base").value_or(""))) {
                        collect_type(*base, out, depth + 1);
                    }
                    collect_content(derivation, out, depth);
                }
            }
        }
        collect_content(found->second, out, depth);
    }

    /// The element declarations and references among `node`'s compositors.
    void collect_content(const kal::xml::Element& node, std::vector<std::string>& out,
                         int depth) const {
        for (const auto& child : node.element_children()) {
            if (child.is(XSD_NS, "element")) {
                if (const auto name = child.get("name")) {
                    out.push_back(*name);
                } else if (const auto ref = own_name(child, child.get("ref").value_or(""))) {
                    out.push_back(*ref);
                }
            } else if (child.is(XSD_NS, "sequence") || child.is(XSD_NS, "choice") ||
                       child.is(XSD_NS, "all")) {
                collect_content(child, out, depth);
            } else if (child.is(XSD_NS, "group")) {
                const auto ref = own_name(child, child.get("ref").value_or(""));
                const auto group = ref ? m_groups.find(*ref) : m_groups.end();
                if (group == m_groups.end() || depth > 16) {
                    ADD_FAILURE() << "no group " << child.get("ref").value_or("") << " in "
                                  << m_target;
                    continue;
                }
                collect_content(group->second, out, depth + 1);
            }
        }
    }

    std::string m_target;
    std::map<std::string, std::string> m_element_types;
    std::map<std::string, kal::xml::Element> m_element_nodes;
    std::map<std::string, kal::xml::Element> m_types;
    std::map<std::string, kal::xml::Element> m_groups;
};

RegisterSchema read_schema(std::string_view xsd_text) {
    const auto document =
        kal::xml::parse(xsd_text, kal::host::guarded_markup::safe_xml_parser(), "fixture.xsd");
    return RegisterSchema(document.root());
}

/// The three register schemas the exports are checked against.
const std::vector<RegisterSchema>& register_schemas() {
    static const std::vector<RegisterSchema> schemas = [] {
        std::vector<RegisterSchema> read;
        for (const char* file : {"EGIB.XSD", "BDOT500.XSD", "GESUT.XSD"}) {
            const auto document =
                kal::xml::parse_file(std::string(KAL_SCHEMAS_DIR) + "/registers/" + file,
                                     kal::host::guarded_markup::safe_xml_parser());
            read.emplace_back(document.root());
        }
        return read;
    }();
    return schemas;
}

/// The schema that declares the class as a global element, or null.
const RegisterSchema* schema_declaring(const std::string& class_name) {
    for (const auto& schema : register_schemas()) {
        if (schema.type_of(class_name)) {
            return &schema;
        }
    }
    return nullptr;
}

/// Mapped elements the class's register type lacks, each with the reason the
/// mapping keeps it.
struct Undeclared {
    const char* class_name;
    const char* element;
    const char* reason;
};
constexpr Undeclared KNOWN_UNDECLARED[] = {
    {"GES_UrzadzenieNiezidentyfikowane", "rodzajUrzadzenia",
     "kept from the device list all networks share; the register's type declares no kind"},
};

/// Mapped elements whose place in the list is not where they are written;
/// `class_prefix` selects the classes.
struct OrderException {
    const char* class_prefix;
    const char* element;
    const char* reason;
};
constexpr OrderException ORDER_EXCEPTIONS[] = {
    {"GES_", "wladajacy",
     "written ahead of the walk with status and eksploatacja (kGesutLeadKeys)"},
    {"GES_", "idBranzowy",
     "written ahead of the walk with status and eksploatacja (kGesutLeadKeys)"},
};

bool is_known_undeclared(const std::string& class_name, const std::string& element) {
    return std::any_of(
        std::begin(KNOWN_UNDECLARED), std::end(KNOWN_UNDECLARED),
        [&](const Undeclared& u) { return class_name == u.class_name && element == u.element; });
}

bool is_order_exception(const std::string& class_name, const std::string& element) {
    return std::any_of(std::begin(ORDER_EXCEPTIONS), std::end(ORDER_EXCEPTIONS),
                       [&](const OrderException& e) {
                           return class_name.rfind(e.class_prefix, 0) == 0 && element == e.element;
                       });
}

/// What is wrong with the mapped elements of a class against its schema type:
/// an element the type (with its bases) does not declare, or one listed after
/// an element that the schema's sequence puts behind it.  Empty when the
/// mapping follows the schema.
std::vector<std::string> schema_faults(const RegisterSchema& schema, const std::string& class_name,
                                       const std::vector<std::string>& elements) {
    std::vector<std::string> faults;
    const auto type = schema.type_of(class_name);
    if (!type) {
        return {class_name + ": not declared"};
    }
    const std::vector<std::string> declared = schema.declared_elements(*type);
    std::optional<std::size_t> last;
    std::string last_element;
    for (const auto& element : elements) {
        const auto at = std::find(declared.begin(), declared.end(), element);
        if (at == declared.end()) {
            if (!is_known_undeclared(class_name, element)) {
                faults.push_back(class_name + ": " + element + " is not declared by " + *type);
            }
            continue;
        }
        if (is_order_exception(class_name, element)) {
            continue;
        }
        const auto position = static_cast<std::size_t>(at - declared.begin());
        if (last && position <= *last) {
            faults.push_back(class_name + ": " + element + " comes after " + last_element +
                             ", which the schema puts after it");
        }
        last = position;
        last_element = element;
    }
    return faults;
}

/// The local names of the mapped elements, in the namespace the class's
/// elements are written in: every mapped key is given a value, so that each
/// entry yields its element.
std::pair<std::string, std::vector<std::string>> written_elements(const std::string& class_name) {
    // A bare record of the class's object type: no field hides the values.
    rf::GMLObject obj;
    obj.object_type = class_name;
    int n = 0;
    for (const auto& entry : swd::mapped_attributes(class_name)) {
        obj.attributes.set(entry.key, "v" + std::to_string(++n));
    }
    std::set<std::string> namespaces;
    std::vector<std::string> locals;
    for (const auto& mapped : swd::mapped_attribute_values(obj)) {
        const auto close = mapped.element.find('}');
        namespaces.insert(mapped.element.substr(1, close - 1));
        locals.push_back(mapped.element.substr(close + 1));
    }
    EXPECT_LE(namespaces.size(), 1u) << class_name;
    EXPECT_EQ(locals.size(), swd::mapped_attributes(class_name).size()) << class_name;
    return {namespaces.empty() ? std::string() : *namespaces.begin(), locals};
}

/// The classes of the table that no register schema declares.
const std::set<std::string> CLASSES_WITHOUT_SCHEMA = {"OS_PunktOsnowyPoziomej",
                                                      "OS_PunktOsnowyWysokosciowej",
                                                      "OS_PunktOsnowyGrawimetrycznej",
                                                      "OS_PunktOsnowyMagnetycznej",
                                                      "EGB_Budowle",
                                                      "GES_BudowlaPodziemna",
                                                      "GES_UrzadzeniaSiecSpecjalna"};

} // namespace

TEST_F(attribute_mapping, each_class_is_listed_once_and_looked_up_with_its_entries_in_order) {
    std::set<std::string> seen;
    for (const auto& [name, entries] : sw::ATTRIBUTE_MAPPING()) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(seen.insert(name).second) << "listed twice";
        EXPECT_FALSE(entries.empty());
        const auto& looked_up = swd::mapped_attributes(name);
        ASSERT_EQ(looked_up.size(), entries.size());
        std::set<std::string> keys;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(looked_up[i].key, entries[i].first);
            EXPECT_EQ(looked_up[i].element, entries[i].second);
            EXPECT_TRUE(keys.insert(entries[i].first).second) << entries[i].first << " twice";
        }
    }
    // A class the table lacks maps nothing: a presentation, and the
    // unidentified device under a spelling other than the register's.
    EXPECT_TRUE(swd::mapped_attributes("PrezentacjaGraficzna").empty());
    EXPECT_TRUE(swd::mapped_attributes("GES_UrzadzeniaSiecNiezidentyfikowana").empty());
    EXPECT_TRUE(swd::mapped_attribute_values(*make("PrezentacjaGraficzna")).empty());
}

TEST_F(attribute_mapping, mapped_elements_are_declared_for_their_class_in_schema_order) {
    std::set<std::string> without_schema;
    std::set<std::string> checked_namespaces;
    for (const auto& [name, entries] : sw::ATTRIBUTE_MAPPING()) {
        SCOPED_TRACE(name);
        const RegisterSchema* schema = schema_declaring(name);
        if (schema == nullptr) {
            without_schema.insert(name);
            continue;
        }
        const auto [uri, elements] = written_elements(name);
        EXPECT_EQ(uri, schema->target_namespace());
        checked_namespaces.insert(uri);
        for (const auto& fault : schema_faults(*schema, name, elements)) {
            ADD_FAILURE() << fault;
        }
    }
    EXPECT_EQ(without_schema, CLASSES_WITHOUT_SCHEMA);
    // Each of the three schemas checks classes of its own.
    EXPECT_EQ(checked_namespaces.size(), register_schemas().size());
    // Each exception still names a mapped element of a declared class, so
    // that none outlives its reason.
    for (const auto& known : KNOWN_UNDECLARED) {
        const auto elements = written_elements(known.class_name).second;
        EXPECT_NE(std::find(elements.begin(), elements.end(), known.element), elements.end())
            << known.class_name << " " << known.element << ": " << known.reason;
        ASSERT_NE(schema_declaring(known.class_name), nullptr) << known.class_name;
    }
    for (const auto& exception : ORDER_EXCEPTIONS) {
        bool used = false;
        for (const auto& [name, entries] : sw::ATTRIBUTE_MAPPING()) {
            for (const auto& entry : entries) {
                used = used || (name.rfind(exception.class_prefix, 0) == 0 &&
                                entry.second == exception.element && schema_declaring(name));
            }
        }
        EXPECT_TRUE(used) << exception.element << ": " << exception.reason;
    }
}

TEST(attribute_mapping_schema_check, finds_an_undeclared_element_and_a_swapped_pair) {
    // A base type in the schema's namespace, a derived one with a nested
    // sequence and a group, and a GML base that ends the chain.
    const RegisterSchema schema = read_schema(R"(<?xml version="1.0"?>
<schema xmlns="http://www.w3.org/2001/XMLSchema" xmlns:t="urn:t"
        xmlns:gml="http://www.opengis.net/gml/3.2" targetNamespace="urn:t">
  <element name="T_Pochodna" type="t:T_PochodnaType"/>
  <complexType name="T_BazaType">
    <complexContent>
      <extension base="gml:AbstractFeatureType">
        <sequence><element name="a" type="string"/><element name="b" type="string"/></sequence>
      </extension>
    </complexContent>
  </complexType>
  <group name="T_Grupa"><sequence><element name="d" type="string"/></sequence></group>
  <complexType name="T_PochodnaType">
    <complexContent>
      <extension base="t:T_BazaType">
        <sequence>
          <element name="c" type="string"/>
          <choice><element name="c1" type="string"/><element name="c2" type="string"/></choice>
          <group ref="t:T_Grupa"/>
        </sequence>
      </extension>
    </complexContent>
  </complexType>
</schema>)");
    EXPECT_EQ(schema.declared_elements("T_PochodnaType"),
              (std::vector<std::string>{"a", "b", "c", "c1", "c2", "d"}));
    using Names = std::vector<std::string>;
    EXPECT_TRUE(schema_faults(schema, "T_Pochodna", Names{"a", "c", "c2", "d"}).empty());
    EXPECT_EQ(schema_faults(schema, "T_Pochodna", Names{"a", "x", "d"}),
              Names{"T_Pochodna: x is not declared by T_PochodnaType"});
    EXPECT_EQ(schema_faults(schema, "T_Pochodna", Names{"b", "a", "d"}),
              Names{"T_Pochodna: a comes after b, which the schema puts after it"});
    EXPECT_EQ(schema_faults(schema, "T_Pochodna", Names{"a", "a"}),
              Names{"T_Pochodna: a comes after a, which the schema puts after it"});
    EXPECT_EQ(schema_faults(schema, "T_Brak", Names{"a"}), Names{"T_Brak: not declared"});
}

TEST_F(attribute_mapping, classes_the_register_schemas_lack_keep_their_elements) {
    // Control points: the horizontal and levelling ones carry the height of
    // the point, the gravimetric and magnetic ones the same list without it.
    const Entries with_height = {{"nr_pkt", "nrPkt"},
                                 {"nazwa_pkt", "nazwaPkt"},
                                 {"data_ostatniej_akt", "dataOstatniejAkt"},
                                 {"wazny_od", "waznyOd"},
                                 {"met_fi_la", "metFiLa"},
                                 {"stan_pkt", "stanPkt"},
                                 {"typ_pkt", "typPkt"},
                                 {"typ_stab", "typStab"},
                                 {"typ_zab", "typZab"},
                                 {"wys_pkt", "wysPkt"},
                                 {"rodzaj_pkt", "rodzajPkt"},
                                 {"klasa_osn", "klasaOsn"}};
    Entries without_height = with_height;
    without_height.erase(without_height.begin() + 9);
    EXPECT_EQ(entries_of("OS_PunktOsnowyPoziomej"), with_height);
    EXPECT_EQ(entries_of("OS_PunktOsnowyWysokosciowej"), with_height);
    EXPECT_EQ(entries_of("OS_PunktOsnowyGrawimetrycznej"), without_height);
    EXPECT_EQ(entries_of("OS_PunktOsnowyMagnetycznej"), without_height);

    // The EGiB structure carries what the topographic one does.
    EXPECT_EQ(entries_of("EGB_Budowle"), (Entries{{"rodzaj_budowli", "rodzajBudowli"}}));
    EXPECT_EQ(entries_of("EGB_Budowle"), entries_of("OT_Budowle"));

    // The special network's device carries what the devices of every other
    // network do, which the schema declares for them.
    EXPECT_EQ(entries_of("GES_UrzadzeniaSiecSpecjalna"),
              entries_of("GES_UrzadzeniaSiecWodociagowa"));
    EXPECT_EQ(entries_of("GES_UrzadzeniaSiecSpecjalna"),
              entries_of("GES_UrzadzeniaTechniczneSieciSpecjalnej"));

    // The underground structure: its kind, and the elements every GESUT
    // object declares in its base type.
    EXPECT_EQ(entries_of("GES_BudowlaPodziemna"), (Entries{{"status", "status"},
                                                           {"eksploatacja", "eksploatacja"},
                                                           {"rodzaj_budowli", "rodzajBudowli"},
                                                           {"wladajacy", "wladajacy"},
                                                           {"idBranzowy", "idBranzowy"}}));
    const RegisterSchema* gesut = schema_declaring("GES_PrzewodWodociagowy");
    ASSERT_NE(gesut, nullptr);
    const auto base = gesut->declared_elements("GES_ObiektGESUTType");
    for (const char* element : {"status", "eksploatacja", "wladajacy", "idBranzowy"}) {
        EXPECT_NE(std::find(base.begin(), base.end(), element), base.end()) << element;
    }
}

TEST_F(attribute_mapping, irregular_element_names_are_kept) {
    const std::string ot = "{bazaDanychObiektowTopograficznych500:1.0}";
    const std::string ges = "{geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0}";
    const std::string egb = "{ewidencjaGruntowIBudynkow:1.0}";
    struct Case {
        const char* class_name;
        std::vector<std::pair<std::string, Value>> fields;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"OT_Skarpa", {{"rodzaj_skarpy", "s"}}, {ot + "rodzajSkarpy=s"}},
        {"OT_SportIRekreacja", {{"rodzaj_obiektu", "b"}}, {ot + "RodzajObiektu=b"}},
        {"GES_PrzewodKanalizacyjny",
         {{"wymiar_poprzeczny", 300}, {"wymiar_pionowy", 200}},
         {ges + "wymiarPoziomy=300", ges + "wymiarPionowy=200"}},
        {"EGB_Budynek",
         {{"rodzaj_budynku", "m"}, {"liczba_kondygnacji", 3}},
         {egb + "rodzajWgKST=m", egb + "liczbaKondygnacjiNadziemnych=3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.class_name);
        auto obj = make(c.class_name);
        // Start from a bare attribute walk: no declared field holds a value.
        for (const auto& entry : swd::mapped_attributes(c.class_name)) {
            obj->set_field(entry.key, Value());
        }
        for (const auto& [key, value] : c.fields) {
            obj->set_field(key, value);
        }
        EXPECT_EQ(elements_of(*obj), c.expected);
    }
}

TEST_F(attribute_mapping, the_field_comes_first_and_attributes_second) {
    auto obj = make("OT_Skarpa");
    obj->set_field("rodzaj_skarpy", Value());
    obj->attributes.set("rodzaj_skarpy", "n");
    EXPECT_EQ(elements_of(*obj),
              std::vector<std::string>{"{bazaDanychObiektowTopograficznych500:1.0}rodzajSkarpy=n"});
    obj->set_field("rodzaj_skarpy", "s");
    EXPECT_EQ(elements_of(*obj),
              std::vector<std::string>{"{bazaDanychObiektowTopograficznych500:1.0}rodzajSkarpy=s"});
    obj->set_field("rodzaj_skarpy", ""); // an empty field is taken as the value
    EXPECT_EQ(elements_of(*obj),
              std::vector<std::string>{"{bazaDanychObiektowTopograficznych500:1.0}rodzajSkarpy="});
}

TEST_F(attribute_mapping, the_unidentified_device_of_the_gesut_reader_exports_its_kind) {
    // The register's class, which the GESUT reader builds.
    auto device = make("GES_UrzadzenieNiezidentyfikowane");
    ASSERT_EQ(device->object_type, "GES_UrzadzenieNiezidentyfikowane");
    device->set_field("rodzaj_urzadzenia", "x");
    device->set_field("status", "e");
    const auto values = swd::mapped_attribute_values(*device);
    std::vector<std::string> keys;
    for (const auto& v : values) {
        keys.push_back(v.key);
    }
    ASSERT_NE(std::find(keys.begin(), keys.end(), "rodzaj_urzadzenia"), keys.end());
    for (const auto& v : values) {
        if (v.key == "rodzaj_urzadzenia") {
            EXPECT_EQ(v.element, "{geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0}rodzajUrzadzenia");
            EXPECT_EQ(v.value, Value("x"));
        }
    }
    EXPECT_EQ(swd::mapped_attributes("GES_UrzadzenieNiezidentyfikowane").size(), 5u);
}
