/*
 * Feeds small building elements to import_budynek and compares the record, its outline, its
 * relations and the importer's error list with expected values. Most tests go through read, which
 * wraps a body in an EGB_Budynek element with a fixed id and hands back the record. The last test
 * uses read_into instead, so that two buildings pass through one importer. That importer is
 * inherited from the fixture's base, so a test that counts its objects or errors empties both
 * lists first. The same test also swaps the rounding function reached through m_rounding.
 */
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/drawing_loader/detail/egib_readers.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/drawing_loader/tests/fixtures.hpp"
#include "sketchboard/drawing_loader/tests/reader_test_support.hpp"

namespace kal::sketchboard::drawing_loader::detail {
namespace {

using testing::element;

using testing::field;
using testing::texts;

class egib_buildings : public testing::ReaderTest {
protected:
    // Objects and errors are emptied together, because the failure test counts both and a leftover
    // in either would spoil its numbers.
    void clear() {
        importer.objects.clear();
        importer.errors.clear();
    }

    // Appends to whatever the importer already holds and returns nothing, so the outcome is looked
    // up in importer.objects and importer.errors. Different ids let a test tell which of several
    // buildings was kept.
    void read_into(std::string_view body, std::string_view id = "B1") {
        import_budynek(importer, element(testing::feature_element("egb", "EGB_Budynek", id, body)));
    }

    // Reads one building element whose content is `body`.
    GMLObjectPtr read(std::string_view body) {
        return read_element(&import_budynek,
                            testing::feature_element("egb", "EGB_Budynek", "B1", body));
    }
};

// The body carries values with outer spaces, a decimal comma and three-decimal coordinates, so
// that trimming, number conversion and rounding are all checked on one record.
TEST_F(egib_buildings, a_building_is_read_with_its_values_and_a_rounded_outline) {
    const auto obj = read(R"(
        <egb:idIIP><egb:EGB_IdentyfikatorIIP><egb:lokalnyId>6463</egb:lokalnyId>
          <egb:przestrzenNazw>PL.PZGiK.1004.EGiB</egb:przestrzenNazw><egb:wersjaId>2022-05-10T11:50:34</egb:wersjaId>
        </egb:EGB_IdentyfikatorIIP></egb:idIIP>
        <egb:startObiekt>2022-04-29T13:21:07</egb:startObiekt>
        <egb:idBudynku> 061304_5.0012.0 </egb:idBudynku>
        <egb:geometria><gml:MultiSurface><gml:surfaceMember><gml:Polygon><gml:exterior><gml:LinearRing>
          <gml:posList>5724140.976 8430754.301 5724131.62 8430753.91 5724131.17 8430763.47 5724140.976 8430754.301</gml:posList>
        </gml:LinearRing></gml:exterior></gml:Polygon></gml:surfaceMember></gml:MultiSurface></egb:geometria>
        <egb:rodzajWgKST>m</egb:rodzajWgKST>
        <egb:liczbaKondygnacjiNadziemnych>3</egb:liczbaKondygnacjiNadziemnych>
        <egb:liczbaKondygnacjiPodziemnych> 1 </egb:liczbaKondygnacjiPodziemnych>
        <egb:powZabudowy uom="m2">80</egb:powZabudowy>
        <egb:dokumentWlasnosci>akt. not. 2211/2022</egb:dokumentWlasnosci>
        <egb:numerKW>KZ1O/00012345/6</egb:numerKW>
        <egb:dodatkoweInformacje>gzrgdrg</egb:dodatkoweInformacje>
        <egb:lacznaPowUzytkowaLokaliWyodrebnionych>120.5</egb:lacznaPowUzytkowaLokaliWyodrebnionych>
        <egb:lacznaPowUzytkowaLokaliNiewyodrebnionych>0</egb:lacznaPowUzytkowaLokaliNiewyodrebnionych>
        <egb:lacznaPowUzytkowaPomieszczenPrzynaleznych>12,5</egb:lacznaPowUzytkowaPomieszczenPrzynaleznych>
        <egb:dzialkaZabudowana xlink:href="P"/><egb:dzialkaZabudowana xlink:href="Q"/>
        <egb:adresBudynku xlink:href="ADR1"/>)");
    // A fatal check, since the lines below dereference the pointer.
    ASSERT_NE(obj, nullptr);
    EXPECT_TRUE(obj->is_a("EGB_Budynek"));
    EXPECT_EQ(obj->gml_id, "B1");
    EXPECT_EQ(obj->lokalny_id, "6463");
    EXPECT_EQ(obj->wersja_id, "2022-05-10T11:50:34");
    EXPECT_EQ(obj->start_obiekt, "2022-04-29T13:21:07");
    EXPECT_FALSE(obj->is_new);
    // Building outlines are rounded to two decimals: 5724140.976 becomes 5724140.98 and
    // 8430754.301 becomes 8430754.3. The first and last vertex are equal in the source and stay
    // equal after rounding, so the ring remains closed.
    EXPECT_EQ(obj->coordinates, (CoordinateList{{5724140.98, 8430754.3},
                                                {5724131.62, 8430753.91},
                                                {5724131.17, 8430763.47},
                                                {5724140.98, 8430754.3}}));
    EXPECT_EQ(field(*obj, "id_budynku"), Value("061304_5.0012.0"));
    EXPECT_EQ(field(*obj, "rodzaj_budynku"), Value("m"));
    EXPECT_EQ(field(*obj, "liczba_kondygnacji"), Value(3));
    EXPECT_EQ(field(*obj, "liczba_kondygnacji_podziemnych"), Value(1));
    EXPECT_EQ(field(*obj, "powierzchnia_zabudowy"), Value(80.0));
    EXPECT_EQ(field(*obj, "dokumenty_wlasnosci"), Value("akt. not. 2211/2022"));
    EXPECT_EQ(field(*obj, "numer_kw"), Value("KZ1O/00012345/6"));
    EXPECT_EQ(field(*obj, "dodatkowe_informacje"), Value("gzrgdrg"));
    EXPECT_EQ(field(*obj, "laczna_pow_lokali_wyodrebnionych"), Value(120.5));
    EXPECT_EQ(field(*obj, "laczna_pow_lokali_niewyodrebnionych"), Value(0.0));
    // A decimal comma does not convert.
    EXPECT_EQ(field(*obj, "laczna_pow_pomieszczen_przynaleznych"), Value());
    // Two parcel relations fill two fields: the single reference takes the first, P, while the
    // list keeps both in document order.
    EXPECT_EQ(field(*obj, "dzialka_zabudowana_ref"), Value("P"));
    EXPECT_EQ(field(*obj, "dzialki_zabudowane_refs"), texts({"P", "Q"}));
    EXPECT_EQ(obj->attributes.get_or("dzialki_zabudowane_refs"), texts({"P", "Q"}));
    EXPECT_EQ(field(*obj, "adres_budynku_ref"), Value("ADR1"));

    // The attribute list is a copy of its own.
    obj->attributes.find_mutable("dzialki_zabudowane_refs")->push_back(Value("R"));
    // R was pushed into the attribute's list only. If the field and the attribute shared one list,
    // R would show up here as well.
    EXPECT_EQ(field(*obj, "dzialki_zabudowane_refs"), texts({"P", "Q"}));
}

// Surrounding spaces and a sign are accepted, so " -1 " gives -1. A text with a fraction is
// rejected even when its value is whole: "3.0" leaves the field null instead of giving 3.
TEST_F(egib_buildings, storey_counts_must_be_whole_numbers) {
    struct Case {
        const char* text;
        Value expected;
    };
    const Case cases[] = {
        {"3", Value(3)},  {" -1 ", Value(-1)}, {"3.0", Value()},
        {"2,5", Value()}, {"", Value()},       {"III", Value()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto obj = read("<egb:liczbaKondygnacjiNadziemnych>" + std::string(c.text) +
                              "</egb:liczbaKondygnacjiNadziemnych>");
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(field(*obj, "liczba_kondygnacji"), c.expected);
    }
}

// Nested relations count only when the building has no direct dzialkaZabudowana child. A direct
// child without a usable href still blocks the nested ones: in the third case P is ignored, the
// list is empty and the empty count is 1. In the fourth case there is no direct child, so the
// nested P is taken. References are not trimmed, hence " P " with its spaces.
TEST_F(egib_buildings, parcel_relations_come_from_direct_children_first_and_keep_their_spaces) {
    struct Case {
        const char* body;
        Value first;
        Value all;
        Value empty_count; // null: no such attribute
    };
    const Case cases[] = {
        {R"(<egb:dzialkaZabudowana xlink:href=" P "/>)", Value(" P "), texts({" P "}), Value()},
        {R"(<egb:dzialkaZabudowana/><egb:dzialkaZabudowana xlink:href=""/>)", Value(""), texts({}),
         Value(2)},
        {R"(<egb:dzialkaZabudowana/><egb:x><egb:dzialkaZabudowana xlink:href="P"/></egb:x>)",
         Value(""), texts({}), Value(1)},
        {R"(<egb:x><egb:dzialkaZabudowana xlink:href="P"/></egb:x>)", Value("P"), texts({"P"}),
         Value()},
        {"", Value(""), texts({}), Value()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto obj = read(c.body);
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(field(*obj, "dzialka_zabudowana_ref"), c.first);
        EXPECT_EQ(field(*obj, "dzialki_zabudowane_refs"), c.all);
        // The count covers relations with a missing or an empty href, which is why the second case
        // gives 2. With none of them the attribute is absent, not zero.
        EXPECT_EQ(obj->attributes.get_or("_source_empty_building_parcel_ref_count"), c.empty_count);
        // The attribute exists only when at least one reference was found, while the field reads
        // as an empty list in that case.
        EXPECT_EQ(obj->attributes.contains("dzialki_zabudowane_refs"), !c.all.empty());
    }
}

// The first adresBudynku decides even when it has no href or an empty one: the result is then ""
// and A2 is not used as a substitute.
TEST_F(egib_buildings, only_the_first_address_relation_is_read) {
    struct Case {
        const char* body;
        Value expected;
    };
    const Case cases[] = {
        {R"(<egb:adresBudynku xlink:href="A1"/><egb:adresBudynku xlink:href="A2"/>)", Value("A1")},
        {R"(<egb:adresBudynku xlink:href=""/><egb:adresBudynku xlink:href="A2"/>)", Value("")},
        {R"(<egb:adresBudynku/><egb:adresBudynku xlink:href="A2"/>)", Value("")},
        {R"(<egb:adresBudynku xlink:href=" A1 "/>)", Value(" A1 ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const auto obj = read(c.body);
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(field(*obj, "adres_budynku_ref"), c.expected);
    }
}

TEST_F(egib_buildings, a_failure_inside_one_building_drops_only_that_building) {
    // The current function is copied before it is replaced, and the lambda captures that copy by
    // value. Calling through m_rounding inside the lambda would make it call itself without end.
    const auto quantize = m_rounding->quantize_coordinate;
    m_rounding->quantize_coordinate = [quantize](double value, int places) -> double {
        // Only the value 13 throws. The first body has it in its ring; the second building has no
        // geometry, so the replaced function cannot stop it.
        if (value == 13.0) {
            throw RuntimeError("polityka niedostepna");
        }
        return quantize(value, places);
    };
    clear();
    const std::string bad = R"(<egb:geometria><gml:Polygon><gml:exterior><gml:LinearRing>
        <gml:posList>0 0 0 13 13 13 0 0</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></egb:geometria>)";
    read_into(bad, "B1");
    read_into("<egb:idBudynku>2</egb:idBudynku>", "B2");
    // One message and one record: the exception ends B1 before it is added, its text follows the
    // building prefix, and the next call still delivers B2.
    ASSERT_EQ(importer.errors.size(), 1u);
    EXPECT_EQ(importer.errors[0], "Blad importu budynku: polityka niedostepna");
    ASSERT_EQ(importer.objects.size(), 1u);
    EXPECT_EQ(importer.objects[0]->gml_id, "B2");
}

} // namespace
} // namespace kal::sketchboard::drawing_loader::detail
