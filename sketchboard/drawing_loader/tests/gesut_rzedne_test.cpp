/*
 * Feeds small GES_Rzedna elements to import_rzedna_gesut and checks the record that comes out:
 * identity, dates, source, heights and position. Heights pass through the host's rounding policy,
 * which the tests also replace to see how its failures are handled. Most tests go through read(),
 * which wraps the inner markup in a feature and returns the single record read.
 */
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/drawing_loader/detail/bdot500_gesut_readers.hpp"
#include "sketchboard/drawing_loader/detail/bindings.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/drawing_loader/tests/fixtures.hpp"
#include "sketchboard/drawing_loader/tests/reader_test_support.hpp"

namespace kal::sketchboard::drawing_loader::detail {
namespace {

using testing::element;

class gesut_rzedne : public testing::ReaderTest {
protected:
    const GMLObject& read(std::string_view inner) {
        return read_single(&import_rzedna_gesut,
                           testing::feature_element("ges", "GES_Rzedna", "R", inner));
    }
};

// Expected heights go through the same policy, at two decimals, as the reader's own. A value such
// as 100.005 can then be tested without fixing here which way it rounds.
Value height(double value) {
    return Value(host::coordinate_rounding::quantize_coordinate(value, 2));
}

TEST_F(gesut_rzedne, identity_and_provenance_are_read_with_their_own_defaults) {
    const GMLObject& obj = read(R"(
        <ges:idIIP><ges:GES_IdentyfikatorIIP><ges:lokalnyId>r1</ges:lokalnyId>
          <ges:przestrzenNazw>PL.GESUT</ges:przestrzenNazw><ges:wersjaId>2021</ges:wersjaId>
        </ges:GES_IdentyfikatorIIP></ges:idIIP>
        <ges:startObiekt>2020</ges:startObiekt><ges:startWersjaObiekt>2021</ges:startWersjaObiekt>
        <ges:koniecObiekt>2023</ges:koniecObiekt><ges:koniecWersjaObiekt>2024</ges:koniecWersjaObiekt>
        <ges:dataPrzyjeciaDoZasobu>2020-02-02</ges:dataPrzyjeciaDoZasobu><ges:numerOperatu>P.1</ges:numerOperatu>
        <ges:informacjaDodatkowa>x</ges:informacjaDodatkowa><ges:status>e</ges:status>
        <ges:geometria><gml:Point><gml:pos>5723943.7751 8431146.1</gml:pos></gml:Point></ges:geometria>)");
    EXPECT_EQ(obj.gml_id, "R");
    EXPECT_EQ(obj.lokalny_id, "r1");
    EXPECT_EQ(obj.przestrzen_nazw, "PL.GESUT");
    EXPECT_EQ(obj.wersja_id, "2021");
    EXPECT_EQ(obj.start_obiekt, "2020");
    EXPECT_EQ(obj.start_wersja_obiekt, "2021");
    EXPECT_EQ(obj.koniec_obiekt, "2023");
    EXPECT_EQ(obj.koniec_wersja_obiekt, "2024");
    EXPECT_EQ(obj.get_field("zrodlo"), Value("O"));
    EXPECT_EQ(obj.get_field("data_przyjecia_do_zasobu"), Value("2020-02-02"));
    EXPECT_EQ(obj.get_field("numer_operatu"), Value("P.1"));
    EXPECT_EQ(obj.get_field("informacja_dodatkowa"), Value("x"));
    // The element does contain a status, but an elevation point takes no such field from it.
    EXPECT_FALSE(obj.has_field("status"));
    // The position keeps the file's digits; the geometry kind stays the class's.
    EXPECT_EQ(obj.coordinates, (CoordinateList{{5723943.7751, 8431146.1}}));
    EXPECT_EQ(obj.geometry_type, GMLObject::make("GES_Rzedna")->geometry_type);
    EXPECT_FALSE(obj.is_new);

    struct Case {
        const char* zrodlo;
        const char* expected;
    };
    // A missing or empty zrodlo gives the default O, but one holding just spaces counts as given
    // and is trimmed to empty text.
    const Case cases[] = {{"", "O"},
                          {"<ges:zrodlo/>", "O"},
                          {"<ges:zrodlo>  </ges:zrodlo>", ""},
                          {"<ges:zrodlo>W</ges:zrodlo>", "W"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zrodlo);
        EXPECT_EQ(read(c.zrodlo).get_field("zrodlo"), Value(c.expected));
    }
}

TEST_F(gesut_rzedne, heights_are_quantised_and_the_bottom_fills_both_bottom_fields) {
    struct Case {
        const char* inner;
        Value dolu;
        Value gory;
        Value rzedna;
    };
    // The bottom comes from rzednaDolu, or from rzednaDna when the first is missing or blank, and
    // with both present 101.2 wins over 99.5. A decimal comma or letters make no number, so the
    // height stays null, while 1e1 is read as 10. A null Value means that the field is there
    // without a height.
    const Case cases[] = {
        {"<ges:rzednaDolu>101.237</ges:rzednaDolu>", height(101.237), Value(), Value()},
        {"<ges:rzednaDna>99.5</ges:rzednaDna>", height(99.5), Value(), Value()},
        {"<ges:rzednaDolu>101.2</ges:rzednaDolu><ges:rzednaDna>99.5</ges:rzednaDna>", height(101.2),
         Value(), Value()},
        {"<ges:rzednaDolu>  </ges:rzednaDolu><ges:rzednaDna>99.5</ges:rzednaDna>", height(99.5),
         Value(), Value()},
        {"<ges:rzednaGory>12,50</ges:rzednaGory>", Value(), Value(), Value()},
        {"<ges:rzedna>100.005</ges:rzedna><ges:rzednaGory>102.1</"
         "ges:rzednaGory><ges:rzednaDolu>98</ges:rzednaDolu>",
         height(98), height(102.1), height(100.005)},
        {"<ges:rzednaGory>abc</ges:rzednaGory><ges:rzedna>1e1</ges:rzedna>", Value(), Value(),
         height(10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inner);
        const GMLObject& obj = read(c.inner);
        EXPECT_EQ(obj.get_field("rzedna_dolu"), c.dolu);
        EXPECT_EQ(obj.get_field("rzedna_dna"), c.dolu);
        EXPECT_EQ(obj.get_field("rzedna_gory"), c.gory);
        EXPECT_EQ(obj.get_field("rzedna"), c.rzedna);
    }
}

TEST_F(gesut_rzedne, a_height_the_policy_refuses_is_skipped_but_another_failure_drops_the_point) {
    // The stand-in policy refuses non-finite numbers with ValueError: only that
    // height is left out.
    const GMLObject& obj = read("<ges:rzednaGory>inf</ges:rzednaGory><ges:rzedna>5</ges:rzedna>");
    EXPECT_EQ(obj.get_field("rzedna_gory"), Value());
    EXPECT_EQ(obj.get_field("rzedna"), height(5));

    // This failure is not a ValueError, so it is not taken as one bad height: the whole point is
    // dropped and one error is recorded.
    m_rounding->quantize_coordinate = [](double, int) -> double {
        throw RuntimeError("polityka niedostepna");
    };
    // The record read above is still in the list and has to go, or the check for an empty list
    // would fail.
    importer.objects.clear();
    importer.errors.clear();
    import_rzedna_gesut(importer,
                        element("<ges:GES_Rzedna><ges:rzedna>5</ges:rzedna></ges:GES_Rzedna>"));
    EXPECT_TRUE(importer.objects.empty());
    ASSERT_EQ(importer.errors.size(), 1u);
    EXPECT_EQ(importer.errors[0], "Blad importu rzednej GESUT: polityka niedostepna");
}

// Neither a missing geometry nor a position with a single number yields coordinates. The record
// keeps those of a newly made object and is still added, so its other fields and its links are not
// lost.
TEST_F(gesut_rzedne, a_point_without_a_readable_position_is_still_appended) {
    const auto fresh = GMLObject::make("GES_Rzedna");
    EXPECT_EQ(read("").coordinates, fresh->coordinates);
    EXPECT_EQ(read("<ges:geometria><gml:Point><gml:pos>1</gml:pos></gml:Point></ges:geometria>")
                  .coordinates,
              fresh->coordinates);
}

} // namespace
} // namespace kal::sketchboard::drawing_loader::detail
