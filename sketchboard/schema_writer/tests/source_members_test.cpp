/*
 * Checks the two ways a source feature becomes a featureMember again: raw passthrough, which keeps
 * the feature as it is and throws on a bad text, and the source snapshot, which returns nothing
 * when the text cannot be used. Snapshots start from the stored text and are then patched:
 * historical objects get their end values, unchanged and supporting parcels get their boundary
 * point references. The patch functions change the element they are given, so some tests call them
 * directly on a parsed feature. Results are compared by child order, by references or in canonical
 * XML.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "sketchboard/schema_writer/tests/source_support.hpp"

namespace {

using namespace schema_writer_test;

class source_members : public SourceTest {};

// Holds two koniecWersjaObiekt elements and an outdated koniecObiekt, to show that old end values
// are all removed before a new one is written.
const char* const kHistoricalBuilding = R"(<egb:EGB_Budynek NS gml:id="B1">
  <egb:startObiekt>2001-01-01T00:00:00</egb:startObiekt>
  <egb:startWersjaObiekt>2001-01-01T00:00:00</egb:startWersjaObiekt>
  <egb:koniecWersjaObiekt>1</egb:koniecWersjaObiekt>
  <egb:koniecWersjaObiekt>2</egb:koniecWersjaObiekt>
  <egb:koniecObiekt>old</egb:koniecObiekt>
  <egb:rodzajWgKST>110</egb:rodzajWgKST>
</egb:EGB_Budynek>)";

// Three boundary points have a reference and the fourth has none. Only the three count when the
// number of references is compared, so a list of three is replaced in place and other lengths
// cause a rebuild.
const char* const kParcel = R"(<egb:EGB_DzialkaEwidencyjna NS gml:id="P1">
  <egb:idDzialki>1</egb:idDzialki>
  <egb:punktGranicyDzialki xlink:href="#A"/>
  <egb:punktGranicyDzialki xlink:href="#B"/>
  <egb:punktGranicyDzialki xlink:href="#C"/>
  <egb:punktGranicyDzialki/>
  <egb:lokalizacjaDzialki xlink:href="#O"/>
</egb:EGB_DzialkaEwidencyjna>)";

// The object type EGB_Dzialka differs from the element name EGB_DzialkaEwidencyjna, and the
// snapshot's class check must accept the pair. None for refs leaves the attribute absent, which
// keeps the source's points; an empty list is a real value and removes them.
std::shared_ptr<rf::GMLObject> parcel(const char* change_type, const kal::Value& refs) {
    auto obj = rf::GMLObject::make("EGB_Dzialka");
    obj->change_type = change_type;
    obj->gml_id = "P1";
    obj->attributes.set(rf::SOURCE_FEATURE_XML_ATTR, with_ns(kParcel));
    if (!refs.is_none()) {
        obj->attributes.set("punkt_granicy_dzialki_refs", refs);
    }
    return obj;
}

// Returns one entry per boundary point in document order. An element without a reference gives an
// empty string, so it still shows up in the comparisons.
std::vector<std::string> point_hrefs(const kal::xml::Element& feature) {
    std::vector<std::string> out;
    for (const auto& child : feature.element_children()) {
        if (child.local_name() == "punktGranicyDzialki") {
            out.push_back(href(child));
        }
    }
    return out;
}

} // namespace

// Changes one condition at a time: the flag alone, the flag with an empty text and a text with the
// flag off must all fail. Only the flag together with a non-empty text passes.
TEST_F(source_members, raw_passthrough_needs_the_flag_and_a_text) {
    auto obj = make("EGB_Budynek");
    EXPECT_FALSE(swd::is_raw_passthrough(*obj));
    obj->attributes.set("_raw_passthrough", true);
    EXPECT_FALSE(swd::is_raw_passthrough(*obj));
    obj->attributes.set("_raw_feature_xml", "");
    EXPECT_FALSE(swd::is_raw_passthrough(*obj));
    obj->attributes.set("_raw_feature_xml", "<x/>");
    EXPECT_TRUE(swd::is_raw_passthrough(*obj));
    obj->attributes.set("_raw_passthrough", false);
    EXPECT_FALSE(swd::is_raw_passthrough(*obj));
}

TEST_F(source_members, raw_passthrough_member_carries_the_feature_unchanged) {
    const std::string text = with_ns(
        R"(<egb:EGB_Inny NS gml:id="R1"><egb:a>x</egb:a><!-- c --><egb:b xlink:href="#q"/></egb:EGB_Inny>)");
    // The object's class differs from the class in the text, and passthrough does not mind.
    auto obj = make("EGB_Budynek");
    obj->attributes.set("_raw_passthrough", true);
    obj->attributes.set("_raw_feature_xml", text);
    const auto member = swd::build_raw_passthrough_member(*obj);
    EXPECT_EQ(member.tag(), std::string("{") + GML + "}featureMember");
    ASSERT_EQ(member.element_children().size(), 1u);
    // Exclusive canonical form ignores where namespace declarations stand, so wrapping the feature
    // in a member does not make it differ.
    EXPECT_EQ(kal::xml::c14n_exclusive(feature_of(member)),
              kal::xml::c14n_exclusive(parse_root(text)));
}

TEST_F(source_members, raw_passthrough_refuses_malformed_and_foreign_texts) {
    auto obj = make("EGB_Budynek");
    obj->attributes.set("_raw_passthrough", true);
    obj->attributes.set("_raw_feature_xml", "<egb:EGB_Inny");
    // A malformed text stops the export here, whereas the snapshot builder returns nothing for
    // one.
    EXPECT_THROW(swd::build_raw_passthrough_member(*obj), kal::XmlSyntaxError);
    // The identifier is set because the error message names the object by it.
    obj->gml_id = "R2";
    obj->attributes.set("_raw_feature_xml", "<foreign xmlns=\"urn:other\"/>");
    EXPECT_THROW(
        try { swd::build_raw_passthrough_member(*obj); } catch (const kal::ValueError& e) {
            EXPECT_EQ(
                std::string(e.what()),
                "Obiekt R2 przekazywany bez zmian z pliku zrodlowego nie jest obiektem rejestru "
                "(element {urn:other}foreign); eksport zatrzymano.");
            // Rethrown so that the outer EXPECT_THROW still sees the exception after its message
            // has been checked.
            throw;
        },
        kal::ValueError);
    // An entity declaration is not expanded by the hardened parser.
    obj->attributes.set(
        "_raw_feature_xml",
        "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
        "<egb:EGB_Inny xmlns:egb=\"ewidencjaGruntowIBudynkow:1.0\">&e;</egb:EGB_Inny>");
    // The member is still built, but the contents of the external file named by the entity must
    // not turn up in its text.
    const auto member = swd::build_raw_passthrough_member(*obj);
    EXPECT_EQ(feature_of(member).full_text().find("root:"), std::string::npos);
}

TEST_F(source_members, snapshot_member_serves_only_unchanged_supporting_and_historical) {
    // The match is exact and case-sensitive, so "Unchanged" and an empty type are refused along
    // with the edited states.
    for (const char* type : {"modified", "new", "deleted", "", "Unchanged"}) {
        SCOPED_TRACE(type);
        EXPECT_FALSE(swd::build_source_snapshot_member(*parcel(type, kal::Value())));
    }
    for (const char* type : {"unchanged", "supporting", "historical"}) {
        SCOPED_TRACE(type);
        EXPECT_TRUE(swd::build_source_snapshot_member(*parcel(type, kal::Value())));
    }
}

TEST_F(source_members, snapshot_member_checks_class_and_identifier) {
    auto obj = parcel("unchanged", kal::Value());
    // The text still holds a parcel, so a building type no longer fits it and no member is made.
    obj->object_type = "EGB_Budynek";
    EXPECT_FALSE(swd::build_source_snapshot_member(*obj));
    obj = parcel("unchanged", kal::Value());
    obj->gml_id = "OTHER";
    EXPECT_FALSE(swd::build_source_snapshot_member(*obj));
    // An empty identifier on the object switches the identifier comparison off, and the P1 in the
    // text is accepted. It stays empty for the steps that follow.
    obj->gml_id = "";
    EXPECT_TRUE(swd::build_source_snapshot_member(*obj));
    obj->attributes.set(rf::SOURCE_FEATURE_XML_ATTR,
                        "<x:EGB_DzialkaEwidencyjna xmlns:x=\"urn:elsewhere\"/>");
    EXPECT_TRUE(swd::build_source_snapshot_member(*obj)); // the namespace is not compared
    // A broken text yields no member and no exception.
    obj->attributes.set(rf::SOURCE_FEATURE_XML_ATTR, "<broken");
    EXPECT_FALSE(swd::build_source_snapshot_member(*obj));
}

TEST_F(source_members, snapshot_member_is_the_source_feature_verbatim) {
    // No reference list is given, so the boundary points are not patched and the result must equal
    // the source exactly.
    auto obj = parcel("supporting", kal::Value());
    const auto member = swd::build_source_snapshot_member(*obj);
    ASSERT_TRUE(member);
    EXPECT_EQ(kal::xml::c14n_exclusive(feature_of(*member)),
              kal::xml::c14n_exclusive(parse_root(with_ns(kParcel))));
}

// Both old koniecWersjaObiekt elements give way to one with the object's value, placed after
// startWersjaObiekt. The source's koniecObiekt disappears because the object has no value for it.
TEST_F(source_members, historical_member_gets_its_end_values_in_schema_order) {
    auto obj = make("EGB_Budynek");
    obj->change_type = "historical";
    obj->gml_id = "B1";
    obj->koniec_wersja_obiekt = "2024-05-06T07:08:09";
    obj->attributes.set(rf::SOURCE_FEATURE_XML_ATTR, with_ns(kHistoricalBuilding));
    const auto member = swd::build_source_snapshot_member(*obj);
    ASSERT_TRUE(member);
    const auto feature = feature_of(*member);
    EXPECT_EQ(child_names(feature), "startObiekt startWersjaObiekt koniecWersjaObiekt rodzajWgKST");
    EXPECT_EQ(feature.element_children()[2].text_or_empty(), "2024-05-06T07:08:09");
    // The new element must take the feature's namespace; matching on the local name alone would
    // hide a mistake.
    EXPECT_EQ(feature.element_children()[2].namespace_uri(), EGB);

    obj->koniec_obiekt = "2024-05-06T07:08:10";
    // The member is built anew from the stored text, so the first result has no effect on it.
    // koniecObiekt now has a value and follows koniecWersjaObiekt.
    const auto closed = feature_of(*swd::build_source_snapshot_member(*obj));
    EXPECT_EQ(child_names(closed),
              "startObiekt startWersjaObiekt koniecWersjaObiekt koniecObiekt rodzajWgKST");
}

TEST_F(source_members, lifecycle_value_without_predecessor_goes_first) {
    const auto feature = parse_root(with_ns(R"(<egb:X NS><egb:a/><egb:koniecObiekt/></egb:X>)"));
    // The old element stood after "a", but none of the elements that should precede koniecObiekt
    // is present, so the new one goes to the front.
    swd::replace_source_lifecycle_value(feature, "koniecObiekt", "v");
    EXPECT_EQ(child_names(feature), "koniecObiekt a");
    // An empty value removes the element and writes nothing in its place.
    swd::replace_source_lifecycle_value(feature, "koniecObiekt", "");
    EXPECT_EQ(child_names(feature), "a");
    // In a feature without a namespace the old element is removed but no new one is written, so
    // nothing remains.
    const auto bare = parse_root("<X><koniecObiekt/></X>");
    swd::replace_source_lifecycle_value(bare, "koniecObiekt", "v");
    EXPECT_EQ(child_names(bare), "");
}

// Three references meet three referenced elements, so each is rewritten where it stands. The
// fourth element, which never had a reference, stays. A leading "#" makes no difference: "#N1"
// reads back as N1.
TEST_F(source_members, boundary_point_references_are_replaced_in_place_when_counts_agree) {
    auto obj = parcel("supporting", kal::Value::list({"#N1", "N2", "N3"}));
    const auto feature = feature_of(*swd::build_source_snapshot_member(*obj));
    EXPECT_EQ(point_hrefs(feature), (std::vector<std::string>{"N1", "N2", "N3", ""}));
    EXPECT_EQ(child_names(feature),
              "idDzialki punktGranicyDzialki punktGranicyDzialki punktGranicyDzialki "
              "punktGranicyDzialki lokalizacjaDzialki");
}

TEST_F(source_members, an_unset_boundary_point_reference_writes_no_relation) {
    // In place: the third reference is unset, its element goes.
    auto same_count = parcel("unchanged", kal::Value::list({"N1", "N2", kal::Value()}));
    auto feature = feature_of(*swd::build_source_snapshot_member(*same_count));
    EXPECT_EQ(point_hrefs(feature), (std::vector<std::string>{"N1", "N2", ""}));
    // Rebuilt: unset and "#"-only references give no element, none has an empty href.
    auto rebuilt = parcel("unchanged", kal::Value::list({"N1", "", "#", "N4", kal::Value()}));
    feature = feature_of(*swd::build_source_snapshot_member(*rebuilt));
    EXPECT_EQ(point_hrefs(feature), (std::vector<std::string>{"N1", "N4"}));
}

TEST_F(source_members, boundary_points_are_rebuilt_before_the_location_when_counts_differ) {
    // Four references against three referenced elements cause a rebuild. The names alone look
    // unchanged, because four new elements replace three referenced ones and one bare one; the
    // references below show the difference.
    auto obj = parcel("unchanged", kal::Value::list({"A1", "A2", "A3", "A4"}));
    const auto feature = feature_of(*swd::build_source_snapshot_member(*obj));
    EXPECT_EQ(child_names(feature),
              "idDzialki punktGranicyDzialki punktGranicyDzialki punktGranicyDzialki "
              "punktGranicyDzialki lokalizacjaDzialki");
    EXPECT_EQ(point_hrefs(feature), (std::vector<std::string>{"A1", "A2", "A3", "A4"}));

    // An empty list differs in length from three, so the rebuild removes all four elements and
    // adds none.
    auto none = parcel("unchanged", kal::Value::list());
    EXPECT_EQ(child_names(feature_of(*swd::build_source_snapshot_member(*none))),
              "idDzialki lokalizacjaDzialki");

    // Without a lokalizacjaDzialki to insert before, the rebuilt points are appended at the end,
    // here after "z".
    const auto without_location = parse_root(with_ns(
        R"(<egb:EGB_DzialkaEwidencyjna NS><egb:punktGranicyDzialki xlink:href="x"/><egb:z/></egb:EGB_DzialkaEwidencyjna>)"));
    auto refs = make("EGB_Dzialka");
    refs->attributes.set("punkt_granicy_dzialki_refs", kal::Value::list({"m", "n"}));
    swd::patch_supporting_parcel_point_refs(without_location, *refs);
    EXPECT_EQ(child_names(without_location), "z punktGranicyDzialki punktGranicyDzialki");
}

TEST_F(source_members, boundary_points_stay_for_historical_parcels_other_classes_and_no_refs) {
    // An empty list would strip the points from an unchanged parcel, but a historical one keeps
    // all four.
    auto historical = parcel("historical", kal::Value::list());
    EXPECT_EQ(point_hrefs(feature_of(*swd::build_source_snapshot_member(*historical))).size(), 4u);
    auto building = make("EGB_Budynek");
    building->change_type = "unchanged";
    building->attributes.set(
        rf::SOURCE_FEATURE_XML_ATTR,
        with_ns(
            R"(<egb:EGB_Budynek NS><egb:punktGranicyDzialki xlink:href="a"/></egb:EGB_Budynek>)"));
    // The attribute is set on a building, where it must have no effect, as references are patched
    // on parcels only.
    building->attributes.set("punkt_granicy_dzialki_refs", kal::Value::list());
    EXPECT_EQ(point_hrefs(feature_of(*swd::build_source_snapshot_member(*building))),
              (std::vector<std::string>{"a"}));
    auto no_entry = parcel("unchanged", kal::Value());
    EXPECT_EQ(point_hrefs(feature_of(*swd::build_source_snapshot_member(*no_entry))).size(), 4u);

    // There are no referenced elements and no references, so 0 equals 0 and nothing is rebuilt.
    // The bare element therefore stays, unlike in the rebuild from three to none.
    const auto unreferenced = parse_root(with_ns(
        R"(<egb:EGB_DzialkaEwidencyjna NS><egb:punktGranicyDzialki/></egb:EGB_DzialkaEwidencyjna>)"));
    auto empty_refs = make("EGB_Dzialka");
    empty_refs->attributes.set("punkt_granicy_dzialki_refs", kal::Value::list());
    swd::patch_supporting_parcel_point_refs(unreferenced, *empty_refs);
    EXPECT_EQ(child_names(unreferenced), "punktGranicyDzialki");
}
