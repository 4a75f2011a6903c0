/*
 * Checks which relation elements are written for several register classes, in what order, and
 * whether a missing relation ends in an error, an empty element or no element. The tests give
 * objects their references, register an export where other objects matter, build the elements into
 * a scratch feature and compare its outline with a literal string. In an outline, brackets hold
 * attributes, quotes hold text and parentheses hold children. The registered export and the list
 * of source-defect warnings outlive a single build, so the order of registering, building and
 * popping warnings matters.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/register_features/register_features.hpp"
#include "sketchboard/schema_writer/tests/relations_support.hpp"

namespace schema_writer_test {
namespace {

using kal::Value;

// None of these helpers starts an export. They work on whatever was registered last, so a test
// whose result depends on other objects must call register_export before building.
class class_relations : public RelationsTest {
protected:
    /// A new parcel with one land-use row, a register unit, a precinct
    /// reference and `points` boundary-point references.
    ObjectPtr parcel(int points) {
        auto p = object("EGB_DzialkaEwidencyjna", "D1", "LD1", "new");
        p->coordinates = square(0, 0, 10);
        p->attributes.set("klasouzytki",
                          Value::list({Value::map({{"OFU", Value("R")},
                                                   {"OZU", Value("R")},
                                                   {"OZK", Value("IVa")},
                                                   {"powierzchnia", Value("0.0100")}})}));
        p->attributes.set("jrg2_ref", Value("JRG_1"));
        p->attributes.set("lokalizacja_dzialki_ref", Value("OBREB_1"));
        Value refs = Value::list();
        for (int i = 0; i < points; ++i) {
            // Numbering starts at 1, so parcel(3) refers to P1, P2 and P3. No point objects are
            // created here; the references are plain names.
            refs.push_back(Value("P" + std::to_string(i + 1)));
        }
        // The reader keeps the references in the declared field.
        p->set_field("punkt_granicy_dzialki_refs", refs);
        return p;
    }
    // One prefix goes to both the scratch feature and the builder, so the two cannot disagree.
    // Only the outline survives the call; tests that check href values build the feature
    // themselves. An exception from the builder passes straight through, which the refusal tests
    // rely on.
    std::string built(const rf::GMLObject& obj, const char* prefix = "egb") {
        const auto feature = scratch_feature(prefix);
        swd::build_special_elements(obj, feature, prefix, SRS);
        return outline(feature);
    }
    // The attribute is looked up by its namespace in braces followed by the local name. An element
    // without a link gives a dash, which equals none of the expected references and is easy to
    // spot in a failure message.
    std::string href_of(const kal::xml::Element& element) {
        return element.get(std::string("{") + XLINK_NS + "}href").value_or("-");
    }
};

// Every optional and required relation of the parcel is filled here, so the outline fixes the full
// sequence: land-use rows, additional information, register unit, addresses, boundary points,
// precinct.
TEST_F(class_relations, a_parcel_writes_its_relations_in_the_register_order) {
    auto p = parcel(3);
    // The surrounding blanks are deliberate: the outline expects the text without them.
    p->attributes.set("dodatkoweInformacje", Value(" uwaga "));
    p->set_field("adres_dzialki_refs", Value::list({Value("A1")}));
    register_export({p});
    const auto feature = scratch_feature();
    swd::build_special_elements(*p, feature, "egb", SRS);
    EXPECT_EQ(
        outline(feature),
        "Cecha(klasouzytek(EGB_Klasouzytek(OFU'R' OZU'R' OZK'IVa' powierzchnia[uom=ha]'0.0100')) "
        "dodatkoweInformacje'uwaga' JRG2[href,type] adresDzialki[href,type] "
        "punktGranicyDzialki[href,type] punktGranicyDzialki[href,type] "
        "punktGranicyDzialki[href,type] "
        "lokalizacjaDzialki[href,type])");
    const auto children = feature.element_children();
    // One land-use row, one text, one unit, one address, three points and one precinct make eight.
    // The assertion stops the test before the indexed reads below could run past the end.
    ASSERT_EQ(children.size(), 8u);
    EXPECT_EQ(href_of(children[2]), "#JRG_1");
    // The point reference comes out exactly as given, while the unit and the precinct gain a
    // leading hash sign, although the export holds none of the three.
    EXPECT_EQ(href_of(children[4]), "P1");
    EXPECT_EQ(href_of(children[7]), "#OBREB_1");
}

// Each block takes away one requirement from an otherwise complete parcel. Since elements are
// written as the checks proceed, what is left in the feature shows how far the builder got before
// it threw.
TEST_F(class_relations, a_parcel_is_refused_for_each_missing_requirement_in_row_order) {
    auto few = parcel(2);
    // The later parcels down to the precinct case are built against this same export, which holds
    // only the two-point parcel.
    register_export({few});
    const auto feature = scratch_feature();
    EXPECT_EQ(error_message<kal::ValueError>(
                  [&] { swd::build_special_elements(*few, feature, "egb", SRS); }),
              "EGIB: EGB_DzialkaEwidencyjna (D1) ma tylko 2 poprawne relacje punktGranicyDzialki; "
              "wymagane sa co najmniej 3.");
    // The rows before the failing check are already written.
    EXPECT_EQ(outline(feature), "Cecha(klasouzytek(EGB_Klasouzytek(OFU'R' OZU'R' OZK'IVa' "
                                "powierzchnia[uom=ha]'0.0100')) JRG2[href,type])");

    // Land-use rows come first in the order, so this failure leaves the feature without children,
    // unlike the two-point case above.
    auto no_rows = parcel(3);
    no_rows->attributes.erase("klasouzytki");
    const auto empty_feature = scratch_feature();
    EXPECT_EQ(error_message<kal::ValueError>(
                  [&] { swd::build_special_elements(*no_rows, empty_feature, "egb", SRS); }),
              "EGIB: EGB_DzialkaEwidencyjna (D1) nie ma wymaganego klasouzytku. Uzupelnij "
              "OFU/OZU/OZK albo "
              "wygeneruj klasouzytki przed eksportem.");
    EXPECT_EQ(outline(empty_feature), "Cecha");

    // With the unit missing, the parcel is first refused, and then accepted once the flag
    // attribute is set on the same object. The three points and the precinct stay in place, so the
    // flag is the only difference.
    auto no_jrg = parcel(3);
    no_jrg->attributes.erase("jrg2_ref");
    EXPECT_EQ(
        error_message<kal::ValueError>([&] { built(*no_jrg); }),
        "EGIB: EGB_DzialkaEwidencyjna (D1) nie ma wymaganej relacji JRG2. Uzupelnij jednostke "
        "rejestrowa przed eksportem.");
    // No unit chosen: the required element is written empty, without a defect.
    no_jrg->attributes.set("_egib_allow_empty_jrg2", Value(true));
    EXPECT_EQ(
        built(*no_jrg),
        "Cecha(klasouzytek(EGB_Klasouzytek(OFU'R' OZU'R' OZK'IVa' powierzchnia[uom=ha]'0.0100')) "
        "JRG2 punktGranicyDzialki[href,type] punktGranicyDzialki[href,type] "
        "punktGranicyDzialki[href,type] lokalizacjaDzialki[href,type])");
    // This also covers the failed builds above, because nothing has popped the list since the test
    // began.
    EXPECT_TRUE(sw::pop_source_defect_warnings().empty());

    auto nowhere = parcel(3);
    nowhere->attributes.erase("lokalizacja_dzialki_ref");
    // Both precincts are registered without an outline being set, so neither can be chosen by
    // position, and having candidates in the export does not satisfy the requirement.
    register_export(
        {nowhere, object("EGB_ObrebEwidencyjny", "O1"), object("EGB_ObrebEwidencyjny", "O2")});
    EXPECT_EQ(error_message<kal::ValueError>([&] { built(*nowhere); }),
              "EGIB: EGB_DzialkaEwidencyjna (D1) nie ma wymaganej relacji lokalizacjaDzialki.");
}

// A relation may be written empty when the parcel is marked as having inherited that emptiness,
// and then each such relation is reported as a source defect. The mark counts per relation: naming
// one of them does not excuse the other.
TEST_F(class_relations, a_new_parcel_inherits_the_empty_relations_of_its_parents) {
    // A case has either an outline or an error fragment. The bar in the outline marks where the
    // boundary points belong, since they are written between the two empty relations.
    struct Case {
        std::vector<std::string> inherited;
        const char* outline;
        const char* error;
    };
    const std::string rows =
        "Cecha(klasouzytek(EGB_Klasouzytek(OFU'R' OZU'R' OZK'IVa' powierzchnia[uom=ha]'0.0100')) ";
    const std::string points = "punktGranicyDzialki[href,type] punktGranicyDzialki[href,type] "
                               "punktGranicyDzialki[href,type] ";
    const Case cases[] = {
        {{"JRG2", "lokalizacjaDzialki"}, "JRG2 | lokalizacjaDzialki)", ""},
        {{"lokalizacjaDzialki"}, "", "nie ma wymaganej relacji JRG2"},
        {{"JRG2"}, "", "nie ma wymaganej relacji lokalizacjaDzialki"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inherited.size());
        auto p = parcel(3);
        p->change_type = "new";
        // Both references are removed in all cases, so only the inherited list decides whether the
        // parcel passes.
        p->attributes.erase("jrg2_ref");
        p->attributes.erase("lokalizacja_dzialki_ref");
        Value relations = Value::list();
        for (const auto& name : c.inherited) {
            relations.push_back(Value(name));
        }
        // The child and parent numbers are not written into the elements. They serve the warning
        // texts, which are checked for them at the end of the loop.
        p->attributes.set("_egib_inherited_empty",
                          Value::map({{"relations", relations},
                                      {"child", Value("061304_5.0012.9")},
                                      {"parents", Value::list({Value("061304_5.0012.1"),
                                                               Value("061304_5.0012.2")})}}));
        register_export({p});
        if (*c.error != '\0') {
            EXPECT_NE(error_message<kal::ValueError>([&] { built(*p); }).find(c.error),
                      std::string::npos);
            // A relation that was accepted before the throw may already have left a warning, as
            // JRG2 comes before lokalizacjaDzialki. Draining the list keeps it out of the next
            // case's count.
            sw::pop_source_defect_warnings();
            continue;
        }
        std::string expected = rows + c.outline;
        // Two characters are replaced, the bar and the blank after it, because the points string
        // brings its own trailing blank. The outline must contain a bar: without one, find gives
        // npos and replace throws std::out_of_range.
        expected.replace(expected.find('|'), 2, points);
        EXPECT_EQ(built(*p), expected);
        const auto defects = sw::pop_source_defect_warnings();
        // One warning per inherited relation. The loop below uses the same index for both lists,
        // so the warnings must also come in the order in which the relations are written.
        ASSERT_EQ(defects.size(), 2u);
        for (std::size_t i = 0; i < defects.size(); ++i) {
            EXPECT_NE(defects[i].find(c.inherited[i]), std::string::npos) << defects[i];
            EXPECT_NE(defects[i].find("(działka 061304_5.0012.9)"), std::string::npos)
                << defects[i];
            // Both parents appear in a single warning, joined by a comma and a blank.
            EXPECT_NE(defects[i].find("061304_5.0012.1, 061304_5.0012.2"), std::string::npos)
                << defects[i];
        }
    }
}

// Here the permission to write an empty JRG2 comes from the stored source feature, not from a flag
// or an inherited list.
TEST_F(class_relations, a_modified_parcel_keeps_the_empty_jrg2_of_its_register_feature) {
    auto p = parcel(3);
    p->change_type = "modified";
    p->attributes.erase("jrg2_ref");
    // The stored XML contains a JRG2 element with neither link nor content. That is what
    // distinguishes this parcel from the refused one without a unit.
    p->attributes.set(
        rf::SOURCE_FEATURE_XML_ATTR,
        Value(
            R"(<egb:EGB_DzialkaEwidencyjna xmlns:egb="ewidencjaGruntowIBudynkow:1.0"><egb:JRG2/></egb:EGB_DzialkaEwidencyjna>)"));
    register_export({p});
    EXPECT_EQ(
        built(*p),
        "Cecha(klasouzytek(EGB_Klasouzytek(OFU'R' OZU'R' OZK'IVa' powierzchnia[uom=ha]'0.0100')) "
        "JRG2 punktGranicyDzialki[href,type] punktGranicyDzialki[href,type] "
        "punktGranicyDzialki[href,type] lokalizacjaDzialki[href,type])");
    // The element looks the same as with the allow flag, but this time one source defect is
    // recorded, while the flag records none.
    EXPECT_EQ(sw::pop_source_defect_warnings().size(), 1u);
}

// An explicit parcel reference wins over geometry. Without one, a new building takes the parcels
// it overlaps, while an unchanged building infers nothing and is refused.
TEST_F(class_relations, a_building_takes_explicit_parcels_else_the_overlap_for_new_versions) {
    auto plot = object("EGB_DzialkaEwidencyjna", "D1");
    plot->coordinates = square(0, 0, 20);
    auto small = object("EGB_DzialkaEwidencyjna", "D2");
    // This parcel covers the house only from 9 to 10 along the first axis, a strip of 1 by 10, so
    // 10 square metres against the 100 shared with D1. That is why D1 is written first.
    small->coordinates = square(9, 0, 10);
    auto house = object("EGB_Budynek", "B1", "LB", "new");
    house->coordinates = square(0, 0, 10);
    house->attributes.set("adresBudynku", Value("ADR_1"));
    register_export({plot, small, house});
    const auto feature = scratch_feature();
    swd::build_special_elements(*house, feature, "egb", SRS);
    EXPECT_EQ(outline(feature), "Cecha(dzialkaZabudowana[href,type] dzialkaZabudowana[href,type] "
                                "adresBudynku[href,type])");
    const auto children = feature.element_children();
    EXPECT_EQ(href_of(children[0]), "#D1");
    EXPECT_EQ(href_of(children[1]), "#D2");
    EXPECT_EQ(href_of(children[2]), "ADR_1");

    // D1 still overlaps the house more than D2 does, yet only the named parcel is written; the two
    // sources are not combined.
    house->attributes.set("dzialka_zabudowana_ref", Value("D2"));
    EXPECT_EQ(built(*house), "Cecha(dzialkaZabudowana[href,type] adresBudynku[href,type])");

    auto unchanged = object("EGB_Budynek", "B2", "LB2", "unchanged");
    // The outline equals that of the new house and both parcels are still registered, so the
    // refusal follows from the change type and not from a lack of overlap.
    unchanged->coordinates = square(0, 0, 10);
    EXPECT_EQ(
        error_message<kal::ValueError>([&] { built(*unchanged); }),
        "EGIB: EGB_Budynek (B2) nie ma wymaganej relacji dzialkaZabudowana. Wskaz dzialke jawnie; "
        "eksporter nie zapisuje pustej relacji.");
    auto tiny = object("EGB_Budynek", "B3", "LB3", "new");
    // The outline measures 0.5 by 1, so at most 0.5 square metres can overlap. This is too little
    // for a parcel to be inferred, even for a new building.
    tiny->coordinates = {{0, 0}, {0.5, 0}, {0.5, 1}, {0, 1}};
    EXPECT_THROW(built(*tiny), kal::ValueError);
}

// Precincts and units have at least three boundary-point places. Those without a reference are
// written as empty elements instead of raising an error as a parcel does.
TEST_F(class_relations, precincts_units_and_contours_fill_their_fixed_slots) {
    auto precinct = object("EGB_ObrebEwidencyjny", "O1");
    // One reference fills the first place and two empty elements make up the three.
    precinct->set_field("punkt_granicy_obrebu_refs", Value::list({Value("P1")}));
    precinct->attributes.set("lokalizacja_obrebu_ref", Value("J1"));
    EXPECT_EQ(built(*precinct),
              "Cecha(punktGranicyObrebu[href,type] punktGranicyObrebu punktGranicyObrebu "
              "lokalizacjaObrebu[href,type])");
    Value five = Value::list();
    for (int i = 0; i < 5; ++i) {
        five.push_back(Value("P" + std::to_string(i)));
    }
    precinct->set_field("punkt_granicy_obrebu_refs", five);
    const std::string many = built(*precinct);
    // In an outline a linked element is followed by a bracket, so the name followed by a blank can
    // only be an empty one. With five references no padding is expected.
    EXPECT_EQ(many.find("punktGranicyObrebu "), std::string::npos);

    auto unit = object("EGB_JednostkaEwidencyjna", "J1");
    EXPECT_EQ(built(*unit),
              "Cecha(punktGranicyJednEwid punktGranicyJednEwid punktGranicyJednEwid)");

    auto contour = object("EGB_KonturKlasyfikacyjny", "K1");
    contour->coordinates = square(0, 0, 1);
    register_export(
        {contour, object("EGB_ObrebEwidencyjny", "O1"), object("EGB_ObrebEwidencyjny", "O2")});
    // The contour gets an empty location here, whereas a parcel between the same two precincts is
    // refused.
    EXPECT_EQ(built(*contour), "Cecha(lokalizacjaKonturu)");
}

// A modified block follows its building to the version being written, and a historical block stays
// with the version it names.
TEST_F(class_relations, blocks_point_at_the_building_version_their_change_asks_for) {
    auto current = object("EGB_Budynek", "B_new", "LB");
    auto older = object("EGB_Budynek", "B_old", "LX");
    register_export({current, older});
    // The table entry is set by hand after registration, so that the key B leads to B_new although
    // that object's own local id is LB.
    swd::export_state().export_gml_id_by_local_id.set("B", "B_new");
    auto block = object("EGB_BlokBudynku", "K1", "", "modified");
    // No registered object has this id. Its middle part is the key set above, and the expected
    // result is the id stored under that key.
    block->attributes.set("xlink_budynekZBlokiemBud", Value("PL_B_v1"));
    auto feature = scratch_feature();
    swd::build_special_elements(*block, feature, "egb", SRS);
    EXPECT_EQ(href_of(feature.element_children().at(0)), "B_new");
    block->change_type = "historical";
    block->attributes.set("xlink_budynekZBlokiemBud", Value("#B_old"));
    // A fresh feature is needed because the builder adds children; in the old one the first child
    // would still be the link from the modified block.
    feature = scratch_feature();
    swd::build_special_elements(*block, feature, "egb", SRS);
    EXPECT_EQ(href_of(feature.element_children().at(0)), "B_old");
    auto attached = object("EGB_ObiektTrwaleZwiazanyZBudynkiem", "T1");
    EXPECT_EQ(built(*attached), "Cecha(budynekZElementamiZwiazanymi)");
}

// These classes differ from the EGB ones in three ways: geometry stored in fields becomes nested
// elements, links carry no type attribute, and a missing building link gives an empty element.
TEST_F(class_relations, bdot500_classes_write_slope_tops_polylines_and_raw_links) {
    auto slope = object("OT_Skarpa", "S1", "LS");
    // Of the three numbers only the first two reach the position, written with two decimals; the
    // third is dropped.
    slope->set_field("koniec_gory_skarpy", Value::list({Value(10.0), Value(20.0), Value(3.0)}));
    const auto feature = scratch_feature("ot2021");
    swd::build_special_elements(*slope, feature, "ot2021", SRS);
    EXPECT_EQ(outline(feature), "Cecha(koniecGorySkarpy(Point[id,srsName](pos'10.00 20.00')))");

    auto block = object("OT_BlokBudynku", "BB1");
    EXPECT_EQ(built(*block, "ot2021"), "Cecha(blokZBudynkiem)");
    block->attributes.set("blok_z_budynkiem", Value("BUD_1"));
    const auto block_feature = scratch_feature("ot2021");
    swd::build_special_elements(*block, block_feature, "ot2021", SRS);
    const auto link = block_feature.element_children().at(0);
    EXPECT_EQ(href_of(link), "BUD_1");
    EXPECT_FALSE(link.get(std::string("{") + XLINK_NS + "}type").has_value());

    auto attached = object("OT_ObiektTrwaleZwiazanyZBudynkami", "OT1", "LO");
    // The two coordinate pairs are joined into one flat list of four numbers, which the dimension
    // attribute of 2 splits back into pairs.
    attached->set_field("polilinia_kierunkowa",
                        Value::list({Value::list({Value(1.0), Value(2.0)}),
                                     Value::list({Value(3.0), Value(4.0)})}));
    attached->attributes.set("budynek_z_obiektami", Value("B_L_v"));
    EXPECT_EQ(built(*attached, "ot2021"), "Cecha(poliliniaKierunkowa(Curve[id,srsName](segments("
                                          "LineStringSegment(posList[srsDimension=2]"
                                          "'1.00 2.00 3.00 4.00')))) budynekZObiektami[href])");
    // GESUT and control points, and EGiB classes met under another prefix, get nothing.
    EXPECT_EQ(built(*object("GES_PrzewodWodociagowy", "G1"), "ges2021"), "Cecha");
    // Under the egb prefix this same class gives three empty boundary points, so the prefix takes
    // part in the choice as well as the class.
    EXPECT_EQ(built(*object("EGB_JednostkaEwidencyjna", "J1"), "ot2021"), "Cecha");
}

} // namespace
} // namespace schema_writer_test
