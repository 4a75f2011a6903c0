/*
 * Pins down what the BDOT500 reader pass does as a whole: which features it picks up, in what
 * order the records come out, and what remains when one feature fails. Each test builds a small
 * GML body from feature strings, sends it through run() and then inspects the importer, whose
 * objects and errors lists collect the results. Both lists keep growing until they are cleared, so
 * a test that runs the pass repeatedly has to empty them between rounds. Expected ids are compared
 * as ordered lists, which makes the sequence part of the contract.
 */
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "sketchboard/drawing_loader/detail/reader_passes.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/drawing_loader/tests/fixtures.hpp"
#include "sketchboard/drawing_loader/tests/reader_test_support.hpp"

namespace kal::sketchboard::drawing_loader::detail {
namespace {

class bdot500_dispatch : public testing::ReaderTest {
protected:
    void run(std::string_view body) {
        // The mute needs a name: an unnamed temporary would be destroyed at the end of its own
        // statement, before the pass starts printing.
        const console::ConsoleMute mute;
        testing::run_pass(importer, ReaderPass::bdot500, body);
    }

    // Follows the order of importer.objects, so comparing the result checks the sequence of the
    // records as well as their presence.
    std::vector<std::string> ids() const {
        std::vector<std::string> result;
        for (const auto& obj : importer.objects) {
            result.push_back(obj->gml_id);
        }
        return result;
    }
};

// Fixes the ot prefix, so features of other namespaces have to be written out by hand in the
// tests. Without inner content the feature has its class and id only.
std::string feature(std::string_view cls, std::string_view id, std::string_view inner = {}) {
    return testing::feature_member("ot", cls, id, inner);
}

// W1 is first in the document but comes out second to last, because records are grouped by class
// and the class order is fixed. Within OT_Wody the document order holds, so W1 precedes W2. O1
// sits two foreign elements deep inside its member and is still found. I1 has an ot class that no
// reader takes and B1 belongs to another namespace; both are passed over without an error.
TEST_F(bdot500_dispatch, records_come_class_by_class_and_each_class_in_document_order) {
    run(feature("OT_Wody", "W1") + feature("OT_Komunikacja", "K1") + feature("OT_Wody", "W2") +
        "<gml:featureMember><x:wrapper xmlns:x=\"urn:x\"><x:inner>" +
        "<ot:OT_Ogrodzenia gml:id=\"O1\"/></x:inner></x:wrapper></gml:featureMember>" +
        feature("OT_Inne", "I1") +
        "<gml:featureMember><egb:EGB_Budynek gml:id=\"B1\"/></gml:featureMember>" +
        feature("OT_SportIRekreacja", "S1") + feature("OT_BlokBudynku", "BB1") +
        feature("OT_ObiektTrwaleZwiazanyZBudynkami", "T1") + feature("OT_Budowle", "BU1") +
        feature("OT_ZagospodarowanieTerenu", "Z1") + feature("OT_BudynekNiewykazanyWEGIB", "N1") +
        feature("OT_Rzedna", "R1") + feature("OT_Skarpa", "SK1"));
    EXPECT_TRUE(importer.errors.empty());
    // This is the class order of the pass, one id for each class except water, which has two.
    // Reordering the readers changes this list.
    const std::vector<std::string> expected = {"K1", "SK1", "R1", "N1", "Z1", "BU1",
                                               "O1", "BB1", "T1", "S1", "W1", "W2"};
    EXPECT_EQ(ids(), expected);
    for (const auto& obj : importer.objects) {
        // Names the record in the failure output, since the checks below are the same for each
        // one.
        SCOPED_TRACE(obj->gml_id);
        EXPECT_FALSE(obj->is_new);
        EXPECT_EQ(obj->namespace_, GMLNamespace::BDOT500);
        EXPECT_TRUE(obj->object_type.starts_with("OT_"));
    }
}

// A document with nothing to read is a normal outcome: no record and no message.
TEST_F(bdot500_dispatch, a_document_without_topographic_features_adds_nothing) {
    run("<gml:featureMember><egb:EGB_Budynek gml:id=\"B1\"/></gml:featureMember>");
    EXPECT_TRUE(importer.objects.empty());
    EXPECT_TRUE(importer.errors.empty());
}

// Values are trimmed and kept as text, dates included, so " abc " becomes "abc". The first fence
// carries end dates for both the object and its version and still becomes a record, with the dates
// stored. The second has an empty gml:id and no content, and is not dropped either.
TEST_F(bdot500_dispatch, common_attributes_are_taken_as_text_and_life_cycle_is_no_filter) {
    run(feature("OT_Ogrodzenia", "PL.BDOT500_abc_2022", R"(
        <ot:idIIP><ot:OT_IdentyfikatorIIP>
          <ot:lokalnyId> abc </ot:lokalnyId><ot:przestrzenNazw>PL.BDOT500</ot:przestrzenNazw>
          <ot:wersjaId>2022-05-10T11:49:36</ot:wersjaId>
        </ot:OT_IdentyfikatorIIP></ot:idIIP>
        <ot:startObiekt>2022-05-04T14:44:30</ot:startObiekt>
        <ot:startWersjaObiekt>2022-05-04T14:44:31</ot:startWersjaObiekt>
        <ot:koniecObiekt>2023-01-01T00:00:00</ot:koniecObiekt>
        <ot:koniecWersjaObiekt>2023-01-01T00:00:01</ot:koniecWersjaObiekt>
        <ot:zrodlo>O</ot:zrodlo><ot:dataPrzyjeciaDoZasobu>2022-05-04</ot:dataPrzyjeciaDoZasobu>
        <ot:informacjaDodatkowa>   </ot:informacjaDodatkowa><ot:numerOperatu>P.1.2</ot:numerOperatu>)") +
        feature("OT_Ogrodzenia", "", ""));
    ASSERT_EQ(importer.objects.size(), 2u);
    const GMLObject& full = *importer.objects[0];
    EXPECT_EQ(full.gml_id, "PL.BDOT500_abc_2022");
    EXPECT_EQ(full.lokalny_id, "abc");
    EXPECT_EQ(full.przestrzen_nazw, "PL.BDOT500");
    EXPECT_EQ(full.wersja_id, "2022-05-10T11:49:36");
    EXPECT_EQ(full.start_obiekt, "2022-05-04T14:44:30");
    EXPECT_EQ(full.start_wersja_obiekt, "2022-05-04T14:44:31");
    EXPECT_EQ(full.koniec_obiekt, "2023-01-01T00:00:00");
    EXPECT_EQ(full.koniec_wersja_obiekt, "2023-01-01T00:00:01");
    EXPECT_EQ(full.get_field("zrodlo"), Value("O"));
    EXPECT_EQ(full.get_field("data_przyjecia_do_zasobu"), Value("2022-05-04"));
    // An element holding nothing but spaces reads as the empty string, not as null.
    EXPECT_EQ(full.get_field("informacja_dodatkowa"), Value(""));
    EXPECT_EQ(full.get_field("numer_operatu"), Value("P.1.2"));

    // Without identity or geometry the record keeps what a new record carries.
    const GMLObject& bare = *importer.objects[1];
    EXPECT_EQ(bare.lokalny_id, "");
    EXPECT_EQ(bare.wersja_id, "");
    EXPECT_TRUE(bare.coordinates.empty());
    // The expected type is taken from a freshly made record, so the check follows the default of
    // the class instead of repeating it.
    EXPECT_EQ(bare.geometry_type, GMLObject::make("OT_Ogrodzenia")->geometry_type);
}

TEST_F(bdot500_dispatch, a_failing_feature_leaves_one_message_with_its_readers_prefix) {
    // The host's precision routine fails on one token; every reader reads its
    // geometry through it, so every class can be made to fail.
    auto original = m_rounding->coordinate_decimal_places;
    // The replacement holds its own copy of the former routine. Calling through m_rounding inside
    // the lambda would reach the lambda itself and recurse without end.
    m_rounding->coordinate_decimal_places = [original](std::string_view token) {
        if (token == "9.999") {
            throw ValueError("zla dokladnosc");
        }
        return original(token);
    };
    // The token 9.999 triggers the exception; the point is otherwise readable, so the failure
    // comes from the precision routine alone.
    const std::string bad =
        "<ot:geometria><gml:Point><gml:pos>9.999 1.0</gml:pos></gml:Point></ot:geometria>";
    const std::string good =
        "<ot:geometria><gml:Point><gml:pos>1.0 2.0</gml:pos></gml:Point></ot:geometria>";
    struct Case {
        const char* cls;
        const char* prefix;
    };
    // Pairs each class with the text its reader puts before the exception message. The prefixes
    // are compared in full, up to the space after the colon.
    const Case cases[] = {
        {"OT_Komunikacja", "Blad importu komunikacji: "},
        {"OT_Skarpa", "Blad importu skarpy: "},
        {"OT_Rzedna", "Blad importu rzednej BDOT: "},
        {"OT_BudynekNiewykazanyWEGIB", "Blad importu budynku niewykazanego: "},
        {"OT_ZagospodarowanieTerenu", "Blad importu zagospodarowania terenu: "},
        {"OT_Budowle", "Blad importu budowli: "},
        {"OT_Ogrodzenia", "Blad importu ogrodzenia: "},
        {"OT_BlokBudynku", "Blad importu bloku budynku BDOT: "},
        {"OT_ObiektTrwaleZwiazanyZBudynkami", "Blad importu obiektu trwale zwiazanego BDOT: "},
        {"OT_SportIRekreacja", "Blad importu sportu i rekreacji: "},
        {"OT_Wody", "Blad importu wod: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cls);
        // The same importer serves all the cases, so leftovers from the previous class would spoil
        // the id list and the error count.
        importer.objects.clear();
        importer.errors.clear();
        run(feature(c.cls, "A", good) + feature(c.cls, "B", bad) + feature(c.cls, "C", good));
        // The failing feature sits between two good ones: A shows that earlier records survive, C
        // that the pass goes on after the error. B leaves no half-filled record behind.
        EXPECT_EQ(ids(), (std::vector<std::string>{"A", "C"}));
        ASSERT_EQ(importer.errors.size(), 1u);
        // For OT_Wody this is "Blad importu wod: zla dokladnosc".
        EXPECT_EQ(importer.errors[0], std::string(c.prefix) + "zla dokladnosc");
    }
}

// Coordinates are not rounded to the recorded precision. In the first point the tokens have three
// and one decimals, and the larger count, 3, is recorded.
TEST_F(bdot500_dispatch, positions_stay_as_written_and_the_source_precision_is_recorded) {
    run(feature("OT_Rzedna", "R3",
                "<ot:geometria><gml:Point><gml:pos>5723967.476 "
                "8431132.4</gml:pos></gml:Point></ot:geometria>") +
        feature("OT_Rzedna", "R1",
                "<ot:geometria><gml:Point><gml:pos>5723967.4 "
                "8431132.5</gml:pos></gml:Point></ot:geometria>"));
    ASSERT_EQ(importer.objects.size(), 2u);
    EXPECT_EQ(importer.objects[0]->coordinates, (CoordinateList{{5723967.476, 8431132.4}}));
    EXPECT_EQ(importer.objects[0]->get_field("geometry_coordinate_decimals"), Value(3));
    EXPECT_EQ(importer.objects[1]->coordinates, (CoordinateList{{5723967.4, 8431132.5}}));
    // Both tokens have a single decimal, yet 2 is recorded, so the field is not a plain digit
    // count.
    EXPECT_EQ(importer.objects[1]->get_field("geometry_coordinate_decimals"), Value(2));
}

} // namespace
} // namespace kal::sketchboard::drawing_loader::detail
