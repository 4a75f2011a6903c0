/*
 * Feeds small XML fragments and hand-filled objects to the attribute readers and checks the values
 * that come out. A fragment becomes an element, a parser copies its children into the fields of an
 * object made for the feature type, and the later tests derive codes from such fields or store
 * them as attributes. Much of what is checked concerns input that is blank, absent or repeated,
 * because none, an empty string and a missing key are different results here.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/control_points/tests/control_point_keys_cases.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/drawing_loader/detail/attributes.hpp"
#include "sketchboard/drawing_loader/tests/fixtures.hpp"

namespace kal::sketchboard::drawing_loader::detail {
namespace {

using testing::element;

// Adds nothing to its base; TEST_F needs a class of this name, which becomes the suite name in
// test filters.
class attributes : public testing::StandinTest {};

TEST_F(attributes, land_use_rows_keep_only_present_values_as_texts) {
    const auto parcel = element(R"(<egb:EGB_DzialkaEwidencyjna>
        <egb:klasouzytek><egb:EGB_Klasouzytek><egb:OFU>R</egb:OFU><egb:OZU>R</egb:OZU><egb:OZK>IIIa</egb:OZK><egb:powierzchnia>0.1234</egb:powierzchnia></egb:EGB_Klasouzytek></egb:klasouzytek>
        <egb:klasouzytek><egb:EGB_Klasouzytek><egb:OFU> </egb:OFU></egb:EGB_Klasouzytek></egb:klasouzytek>
        <egb:klasouzytek><egb:EGB_Klasouzytek><egb:powierzchnia>0.5</egb:powierzchnia></egb:EGB_Klasouzytek></egb:klasouzytek>
        </egb:EGB_DzialkaEwidencyjna>)");
    // Three entries go in and two rows come out: the second entry holds only a blank OFU, so it
    // leaves no row.
    const Value rows = parse_klasouzytki(parcel);
    // An assertion that stops the test, since the lines below index both rows.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["ozk"], Value("IIIa"));
    // The area stays the text that was read and is not turned into a number.
    EXPECT_EQ(rows[0]["powierzchnia"], Value("0.1234"));
    EXPECT_EQ(rows[1].keys(), (std::vector<std::string>{"powierzchnia"}));
}

TEST_F(attributes, common_gesut_fields_give_none_for_absent_status) {
    const auto feature =
        element(R"(<ges:GES_PrzewodGazowy gml:id="g1"><ges:idIIP><ges:GES_IdentyfikatorIIP>
        <ges:lokalnyId> L1 </ges:lokalnyId><ges:przestrzenNazw>NS</ges:przestrzenNazw><ges:wersjaId>V</ges:wersjaId>
        </ges:GES_IdentyfikatorIIP></ges:idIIP><ges:status>   </ges:status><ges:idBranzowy>B</ges:idBranzowy>
        </ges:GES_PrzewodGazowy>)");
    auto obj = GMLObject::make("GES_PrzewodGazowy");
    parse_common_gesut_attrs(feature, *obj);
    EXPECT_EQ(obj->gml_id, "g1");
    // The blanks around L1 in the fragment are trimmed.
    EXPECT_EQ(obj->lokalny_id, "L1");
    EXPECT_EQ(obj->przestrzen_nazw, "NS");
    // A blank status reads as none, like the absent eksploatacja, whereas the absent zrodlo below
    // reads as an empty string.
    EXPECT_EQ(obj->get_field("status"), Value());
    EXPECT_EQ(obj->get_field("eksploatacja"), Value());
    EXPECT_EQ(obj->get_field("idBranzowy"), Value("B"));
    EXPECT_EQ(obj->get_field("zrodlo"), Value(""));

    const auto bare =
        element(R"(<ot:OT_Budowle gml:id="b"><ot:zrodlo>  </ot:zrodlo></ot:OT_Budowle>)");
    auto topo = GMLObject::make("OT_Budowle");
    parse_common_bdot_attrs(bare, *topo);
    // With no identifier element at all, the id is an empty string.
    EXPECT_EQ(topo->lokalny_id, "");
    EXPECT_EQ(topo->get_field("zrodlo"), Value(""));
}

TEST_F(attributes, control_point_fields_read_by_local_name_sets) {
    const auto feature = element(R"(<os:OS_PunktOsnowyPoziomej gml:id="p1">
        <os:nazwa>Pierwsza</os:nazwa><os:nazwaPkt>Druga</os:nazwaPkt>
        <os:stanPkt>dobry</os:stanPkt><os:stanPkt>uszkodzony</os:stanPkt>
        <os:klasa> 2 </os:klasa></os:OS_PunktOsnowyPoziomej>)");
    auto obj = GMLObject::make("OS_PunktOsnowyPoziomej");
    parse_common_prpog_attrs(feature, *obj);
    // Both nazwa and nazwaPkt are present, and the field holds one value, that of the element
    // standing first.
    EXPECT_EQ(obj->get_field("nazwa_pkt"), Value("Pierwsza"));
    EXPECT_EQ(obj->get_field("stan_pkt"), Value("dobry"));
    // The field holds the first of the repeated states, while this list keeps both in document
    // order.
    EXPECT_EQ(obj->attributes["stan_pkt_values"],
              Value::list({Value("dobry"), Value("uszkodzony")}));
    // An absent number leaves no attribute key, though the field of the same meaning reads as an
    // empty string.
    EXPECT_FALSE(obj->attributes.contains("nr_pkt"));
    EXPECT_EQ(obj->get_field("numer_punktu"), Value(""));
    EXPECT_EQ(infer_prpog_code(obj->object_type, obj->get_field("klasa_osn")->as_str()), "OSPB");
}

TEST_F(attributes, control_point_values_are_stored_under_the_shared_keys) {
    // The cases the entity attributes run as well: they carry on what is
    // stored here.
    for (const auto& c : kal::control_points::testing::control_point_keys_cases()) {
        SCOPED_TRACE(c.what);
        auto obj = GMLObject::make("OS_PunktOsnowyPoziomej");
        for (const auto& [key, value] : c.fields.as_map()) {
            obj->set_field(key, value);
        }
        // Set before the call, so the comparison of keys shows that an unrelated attribute
        // survives and stays in front of the stored ones, with no extra key added.
        obj->attributes.set("inny", Value("zostaje"));
        store_control_point_attributes(*obj);
        std::vector<std::string> expected{"inny"};
        expected.insert(expected.end(), c.stored.begin(), c.stored.end());
        EXPECT_EQ(obj->attributes.keys(), expected);
        for (const std::string& key : c.stored) {
            EXPECT_EQ(obj->attributes[key], c.fields[key]) << key;
        }
    }
}

TEST_F(attributes, control_point_codes_and_network_codes_follow_their_tables) {
    struct Code {
        const char* type;
        const char* klasa;
        const char* expected;
    };
    // The code depends on type and class together: class 2 gives OSPB for one type and OSMB for
    // another. The rows also cover blanks around the class and a type written in lower case.
    const Code codes[] = {
        {"OS_PunktOsnowyPoziomej", " 2 ", "OSPB"},
        {"OS_PunktOsnowyPoziomej", "4", "OSPP"},
        {"OS_PunktOsnowyGrawimetrycznej", "3", "OSGF"},
        {"OS_OgolnyPunktOsnowy", "1", "OSPF"},
        {"os_punktosnowywysokosciowej", "1", "OSPF"},
        {"OS_PunktOsnowyWysokosciowej", "3", "OSHH"},
        {"OS_PunktOsnowyMagnetycznej", "2", "OSMB"},
    };
    for (const auto& c : codes) {
        SCOPED_TRACE(std::string(c.type) + "/" + c.klasa);
        EXPECT_EQ(infer_prpog_code(c.type, c.klasa), c.expected);
    }
    // An empty type falls to "i", the same code as the type for other devices.
    EXPECT_EQ(gesut_network_code_from_type(""), "i");
    EXPECT_EQ(gesut_network_code_from_type("GES_UrzadzenieNiezidentyfikowane"), "x");
    EXPECT_EQ(gesut_network_code_from_type("GES_InneUrzadzeniaTowarzyszace"), "i");

    // The three places a network kind may come from; a none value means that the place is left
    // unset.
    struct Attr {
        Value field;
        Value key;
        Value camel;
        const char* expected;
    };
    // The field wins over both attributes, and rodzaj_sieci wins over rodzajSieci: k, w and g
    // together give "k", t and g give "t". Blanks and letter case do not matter, so " Wodociągowa"
    // gives "w", while "inne" gives an empty code.
    const Attr attrs[] = {
        {Value(" Wodociągowa"), Value(), Value(), "w"}, {Value(), Value("E"), Value(), "e"},
        {Value(), Value("inne"), Value(), ""},          {Value(), Value(), Value(), ""},
        {Value("k"), Value("w"), Value("g"), "k"},      {Value(), Value("t"), Value("g"), "t"},
        {Value(), Value(), Value("gaz"), "g"},
    };
    for (const auto& a : attrs) {
        auto obj = GMLObject::make("GES_InneUrzadzeniaTowarzyszace");
        if (!a.field.is_none()) {
            obj->set_field("rodzaj_sieci", a.field);
        }
        if (!a.key.is_none()) {
            obj->attributes.set("rodzaj_sieci", a.key);
        }
        if (!a.camel.is_none()) {
            obj->attributes.set("rodzajSieci", a.camel);
        }
        EXPECT_EQ(gesut_network_code_from_attr(*obj), a.expected);
    }
}

} // namespace
} // namespace kal::sketchboard::drawing_loader::detail
