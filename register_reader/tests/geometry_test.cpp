// Geometry structures, building records and their parcels, contours and the
// land use worked out from them, and the parse driver.

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/geom/availability.hpp"
#include "register_reader/detail/internal.hpp"
#include "register_reader/tests/fixtures.hpp"

namespace kal::register_reader {
namespace {

using namespace testing;

// Wraps the body in one root element that declares the gml prefix alone, so a body may use gml:
// names and unprefixed ones such as geometria, but no egb: names. A GeometryTextError from the
// extraction passes straight to the caller, which the test of bad lists needs.
Value structure_of(const std::string& body) {
    const auto document = xml::parse(
        "<f xmlns:gml=\"http://www.opengis.net/gml/3.2\">" + body + "</f>", xml::ParserConfig{});
    return GMLParserEngine::_extract_geometry_structure(document.root());
}

// Walks through the forms a ring can take and which one wins. A posList holding text is used even
// when it gives no full pair: "7" yields an empty exterior although a gml:pos stands beside it. A
// blank posList gives way to the gml:pos elements. Of several exteriors the first with text
// counts, so an empty one is passed over for "5 6" and "9 9" is ignored.
TEST(RegisterGeometry, StructuresFromEveryForm) {
    // The expected side is JSON text, so a case pins key order and value type too: coordinates
    // must come out as strings, not numbers.
    struct Case {
        std::string body;
        std::string expected;
    };
    // Values are paired in order and an unpaired last one is dropped: "1 2 3 4 5" gives (1, 2) and
    // (3, 4). List text is kept as written, while gml:pos values are rewritten as floats, 2e2
    // becoming "200.0" and 12.50 becoming "12.5", and a third value such as 15 is dropped. An
    // empty interior still holds its place as [], and a MultiSurface gives its first polygon.
    const std::vector<Case> cases = {
        {"<geometria><gml:Polygon><gml:exterior><gml:posList>1 2 3 4 "
         "5</gml:posList></gml:exterior></gml:Polygon></geometria>",
         R"({"exterior": [["1", "2"], ["3", "4"]], "interiors": []})"},
        {"<gml:exterior><gml:posList>7</gml:posList><gml:pos>1 2</gml:pos></gml:exterior>",
         R"({"exterior": [], "interiors": []})"},
        {"<gml:exterior><gml:coordinates>1.5,2 3,4.25</gml:coordinates></gml:exterior>",
         R"({"exterior": [["1.5", "2"], ["3", "4.25"]], "interiors": []})"},
        {"<gml:exterior><gml:posList> </gml:posList><gml:pos>100 200 15</gml:pos><gml:pos>2e2 "
         "1</gml:pos>"
         "<gml:pos>12.50 1</gml:pos></gml:exterior>",
         R"({"exterior": [["100.0", "200.0"], ["200.0", "1.0"], ["12.5", "1.0"]], "interiors": []})"},
        // In gml:coordinates the comma separates the values of a position.
        {"<gml:exterior><gml:coordinates>5724109.85,7512345.5 "
         "5724110,7512346</gml:coordinates></gml:exterior>",
         R"({"exterior": [["5724109.85", "7512345.5"], ["5724110", "7512346"]], "interiors": []})"},
        {"<gml:Polygon><gml:exterior><gml:posList/></gml:exterior><gml:exterior><gml:posList>5 "
         "6</gml:posList>"
         "</gml:exterior><gml:exterior><gml:posList>9 "
         "9</gml:posList></gml:exterior><gml:interior/></gml:Polygon>",
         R"({"exterior": [["5", "6"]], "interiors": [[]]})"},
        {"<gml:MultiSurface><gml:surfaceMember><gml:Polygon><gml:exterior><gml:posList>1 "
         "1</gml:posList></gml:exterior>"
         "</gml:Polygon><gml:Polygon><gml:exterior><gml:posList>2 "
         "2</gml:posList></gml:exterior></gml:Polygon>"
         "</gml:surfaceMember></gml:MultiSurface>",
         R"({"exterior": [["1", "1"]], "interiors": []})"},
    };
    // The body is streamed into the failure message because the cases have no names.
    for (const auto& c : cases) {
        EXPECT_EQ(dump(structure_of(c.body)), c.expected) << c.body;
    }
}

// The excerpt in each message is the bad value with up to two neighbours on either side, and "..."
// where the list goes on. For x in "1 2 3 4 5 6 7 x 9 10" that is "... 6 7 x 9 10", with no dots
// at the end because 10 is the last value. The hint about blanks and the decimal point comes with
// the values that hold a comma. "nan" is refused as well, and a bad hole fails the feature just as
// a bad exterior does.
TEST(RegisterGeometry, AListThatIsNotOfNumbersFailsItsFeature) {
    // A decimal comma in a posList is not a separator: read as one, the
    // values would shift by one and make a different ring.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<gml:exterior><gml:posList>5724109,85 7512345.5 5724110 7512346 5724111 "
         "7512345</gml:posList></gml:exterior>",
         "wspolrzedna '5724109,85' nie jest liczba (w posList wspolrzedne rozdziela tylko odstep, "
         "a separatorem "
         "dziesietnym jest kropka) (wspolrzedne: '5724109,85 7512345.5 5724110 ...')"},
        {"<gml:exterior><gml:posList>1 2 3 4 5 6 7 x 9 10</gml:posList></gml:exterior>",
         "wspolrzedna 'x' nie jest liczba (wspolrzedne: '... 6 7 x 9 10')"},
        {"<gml:exterior><gml:posList>1 2 nan 4</gml:posList></gml:exterior>",
         "wspolrzedna 'nan' nie jest liczba (wspolrzedne: '1 2 nan 4')"},
        {"<gml:exterior><gml:coordinates>1,2 abc,4</gml:coordinates></gml:exterior>",
         "wspolrzedna 'abc' nie jest liczba (wspolrzedne: '1 2 abc 4')"},
        {"<gml:exterior><gml:pos>1 2</gml:pos><gml:pos>2e2 abc</gml:pos></gml:exterior>",
         "wspolrzedna 'abc' nie jest liczba (wspolrzedne: '2e2 abc')"},
        {"<gml:Polygon><gml:exterior><gml:posList>0 0 1 0 1 1</gml:posList></gml:exterior>"
         "<gml:interior><gml:posList>0,5 0,5 0,6 0,5 0,6 "
         "0,6</gml:posList></gml:interior></gml:Polygon>",
         "wspolrzedna '0,5' nie jest liczba (w posList wspolrzedne rozdziela tylko odstep, a "
         "separatorem "
         "dziesietnym jest kropka) (wspolrzedne: '0,5 0,5 0,6 ...')"},
    };
    // Messages are compared whole, since they are what a user gets to find the bad value in a
    // large file.
    for (const auto& [body, message] : cases) {
        // Both ways of going wrong are caught: a body that is read without an exception reaches
        // ADD_FAILURE, and one that throws the right type with other words fails the comparison
        // below.
        try {
            structure_of(body);
            ADD_FAILURE() << "read: " << body;
        } catch (const GeometryTextError& error) {
            EXPECT_EQ(std::string(error.what()), message) << body;
        }
    }
}

// The body is pasted in as raw markup without escaping, so callers pass well-formed elements with
// the egb, gml and xlink prefixes that gml() declares.
std::string building(const std::string& gml_id, const std::string& body) {
    return member("<egb:EGB_Budynek gml:id=\"" + gml_id + "\">" + body + "</egb:EGB_Budynek>");
}

// Gives the same markup as polygon() in the fixtures. The text need not be a valid ring: tests
// pass two points, letters and decimal commas through it.
std::string outline(const std::string& pos_list) {
    return "<egb:geometria><gml:Polygon><gml:exterior><gml:LinearRing><gml:posList>" + pos_list +
           "</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></egb:geometria>";
}

// The two buildings are set against each other: BU1 has good values, a closed version and a square
// that lies in DZ_3, BU2 has values that cannot be read, an ended object and an outline of two
// points. The address member stands after both buildings, so links must resolve whatever the order
// in the file.
TEST(RegisterBuildings, AttributesOutlineAndLinks) {
    const std::string text = gml(
        parcel("DZ_3", "A.B.3", square(0, 0, 100)) + parcel("DZ_4", "A.B.4", square(100, 0, 100)) +
        building("BU1",
                 "<egb:idBudynku>B.1</egb:idBudynku><egb:rodzajWgKST>M</egb:rodzajWgKST>"
                 "<egb:liczbaKondygnacjiNadziemnych>3</egb:liczbaKondygnacjiNadziemnych>"
                 "<egb:liczbaKondygnacjiPodziemnych>-1</egb:liczbaKondygnacjiPodziemnych>"
                 "<egb:powZabudowy>123.45</egb:powZabudowy><egb:koniecWersjaObiekt>2020</"
                 "egb:koniecWersjaObiekt>"
                 "<egb:podstawaUtworzeniaWersjiObiektu xlink:href=\"##DOC\"/>"
                 "<egb:dzialkaZabudowana xlink:href=\"#DZ_1\"/><egb:dzialkaZabudowana "
                 "xlink:href=\"DZ_2\"/>"
                 "<egb:adresBudynku xlink:href=\"#AD\"/><egb:adresBudynku xlink:href=\"#NONE\"/>" +
                     outline(square(10, 10, 5 * 5))) +
        building("BU2", "<egb:idBudynku>B.2</egb:idBudynku><egb:rodzajWgKST>x</egb:rodzajWgKST>"
                        "<egb:liczbaKondygnacjiNadziemnych>3a</egb:liczbaKondygnacjiNadziemnych>"
                        "<egb:koniecObiekt>2021</egb:koniecObiekt>"
                        "<egb:dzialkaZabudowana xlink:href=\"#DZ_1\"/><egb:dzialkaZabudowana "
                        "xlink:href=\"DZ_2\"/>"
                        "<egb:adresBudynku xlink:href=\"#NONE\"/>"
                        "<egb:geometria><gml:posList>12.34 56.78 13.00 57.10 "
                        "12.34</gml:posList></egb:geometria>") +
        member("<egb:EGB_AdresPunktu "
               "gml:id=\"AD\"><egb:nazwaUlicy>Polna</egb:nazwaUlicy><egb:numerPorzadkowy>4</"
               "egb:numerPorzadkowy>"
               "<egb:miejscowosc>Wola</egb:miejscowosc></egb:EGB_AdresPunktu>"));
    // The references below point into this object's engine, so it has to live to the end of the
    // test.
    Parsed parsed(text);
    const Value& buildings = parsed.engine.buildings_data;
    // An ASSERT, because the indexing that follows needs both records.
    ASSERT_EQ(buildings.size(), 2U) << parsed.output;
    const Value& first = buildings[0];
    // The comparison is of ordered lists, so moving a key in the record fails here just as adding
    // or dropping one does.
    EXPECT_EQ(first.keys(), (std::vector<std::string>{"id",
                                                      "gml_id",
                                                      "_gml_id",
                                                      "lokalny_id",
                                                      "wersja_id",
                                                      "start_wersja_obiekt",
                                                      "koniec_wersja_obiekt",
                                                      "koniec_obiekt",
                                                      "status",
                                                      "podstawa_utworzenia_wersji_obiektu",
                                                      "rodzaj",
                                                      "rodzaj_kod",
                                                      "kondygnacje_nadziemne",
                                                      "kondygnacje_podziemne",
                                                      "powierzchnia",
                                                      "geometria",
                                                      "dzialka_gml_id",
                                                      "dzialki_gml_ids",
                                                      "adres",
                                                      "punkt_adresowy_x",
                                                      "punkt_adresowy_y",
                                                      "punkt_adresowy_angle"}));
    // A known code is turned into its word while rodzaj_kod keeps the code. BU2 shows the other
    // road: its code "x" has no word and is passed on as it is.
    EXPECT_EQ(first["rodzaj"], Value("Mieszkalny"));
    EXPECT_EQ(first["rodzaj_kod"], Value("M"));
    EXPECT_EQ(first["kondygnacje_nadziemne"], Value(std::int64_t{3}));
    // The file says -1 and the record holds 0: a negative storey count is raised to zero. Text
    // that is not a whole number, such as the "3a" of BU2, gives 0 too.
    EXPECT_EQ(first["kondygnacje_podziemne"], Value(std::int64_t{0}));
    // The area stays the text of the file. BU2 has no such element and gets none rather than an
    // empty string or zero.
    EXPECT_EQ(first["powierzchnia"], Value("123.45"));
    // BU1 has koniecWersjaObiekt but no koniecObiekt. The end of a version leaves the status
    // empty; it takes the end of the object, as in BU2, to make it "deleted".
    EXPECT_EQ(first["status"], Value(""));
    EXPECT_EQ(first["gml_id"], Value("BU1"));
    // Leading hash marks are taken off a reference however many there are: "##DOC" gives DOC, just
    // as "#DZ_1" and "DZ_2" are both accepted for parcels.
    EXPECT_EQ(first["podstawa_utworzenia_wersji_obiektu"], Value("DOC"));
    // the overlap with DZ_3 (625 m2) replaces the references; without the
    // geometry library the building's own references stay
    EXPECT_EQ(dump(first["dzialki_gml_ids"]),
              kGeometryBuilt ? R"(["DZ_3"])" : R"(["DZ_1", "DZ_2"])");
    // The single id is the first entry of the list above, so the two have to change together.
    EXPECT_EQ(first["dzialka_gml_id"], Value(kGeometryBuilt ? "DZ_3" : "DZ_1"));
    // Of the two address links, #AD finds its member and #NONE finds nothing; the dead link
    // neither fails the building nor hides the good one.
    EXPECT_EQ(dump(first["adres"]), R"({"ulica": "Polna", "numer": "4", "miejscowosc": "Wola"})");
    // The outline runs from 10 to 35 both ways. The point (22.5, 10.0) is the middle of the side
    // from (10, 10) to (35, 10), which runs at angle 0, and not the centre of the square, which is
    // (22.5, 22.5). The values hold with and without the geometry library.
    EXPECT_EQ(first["punkt_adresowy_x"], Value("22.5"));
    EXPECT_EQ(first["punkt_adresowy_y"], Value("10.0"));
    EXPECT_EQ(first["punkt_adresowy_angle"], Value("0.0"));
    // Comparing with kGeometryBuilt checks both builds: the line must be printed with the library
    // and must be absent without it. The area is 25 x 25 = 625 m2, and "3" is the last part of the
    // parcel id A.B.3.
    EXPECT_EQ(contains(parsed.output, "  [GEOMETRIA] Budynek B.1 -> dzialka 3 (625.00 m2)"),
              kGeometryBuilt);
    // This line reports the references as read from the building itself, before any overlap
    // replaces them, so it holds in both builds.
    EXPECT_TRUE(contains(parsed.output, "  - dzialki_ids po METODZIE 1: ['DZ_1', 'DZ_2']"));
    EXPECT_TRUE(contains(parsed.output,
                         "  [ADRES] {'ulica': 'Polna', 'numer': '4', 'miejscowosc': 'Wola'}"));

    // From here on come the values that cannot be read and what stands in for them.
    const Value& second = buildings[1];
    EXPECT_EQ(second["rodzaj"], Value("x"));
    EXPECT_EQ(second["kondygnacje_nadziemne"], Value(std::int64_t{0}));
    EXPECT_TRUE(second["powierzchnia"].is_none());
    EXPECT_EQ(second["status"], Value("deleted"));
    // Five values give two points and the fifth is dropped. The texts keep their trailing zeros,
    // "13.00" and "57.10", since the list is not converted to numbers here.
    EXPECT_EQ(dump(second["geometria"]),
              R"([{"x": "12.34", "y": "56.78"}, {"x": "13.00", "y": "57.10"}])");
    // Two points enclose no area, so no overlap replaces the references in either build. They are
    // kept as written: the file has no parcel DZ_1 or DZ_2.
    EXPECT_EQ(dump(second["dzialki_gml_ids"]), R"(["DZ_1", "DZ_2"])");
    // A building whose links find no address gets an empty map, not none, while its address point
    // is none.
    EXPECT_EQ(dump(second["adres"]), "{}");
    EXPECT_TRUE(second["punkt_adresowy_x"].is_none());
    EXPECT_TRUE(contains(parsed.output, "Znaleziono 2 budynków"));
}

// An outline written as gml:coordinates splits at the commas too.
TEST(RegisterBuildings, CoordinatesOutlineSplitsAtCommas) {
    // The ring repeats its first position at the end, and the record keeps that fourth point
    // instead of dropping it.
    Parsed parsed(gml(building(
        "BU1", "<egb:geometria><gml:Polygon><gml:exterior><gml:LinearRing><gml:coordinates>"
               "10,20 30,20 30,40 10,20</gml:coordinates></gml:LinearRing></gml:exterior>"
               "</gml:Polygon></egb:geometria>")));
    ASSERT_EQ(parsed.engine.buildings_data.size(), 1U) << parsed.output;
    EXPECT_EQ(
        dump(parsed.engine.buildings_data[0]["geometria"]),
        R"([{"x": "10", "y": "20"}, {"x": "30", "y": "20"}, {"x": "30", "y": "40"}, {"x": "10", "y": "20"}])");
}

// In a posList only blanks separate values: a decimal comma fails the
// building (named, left out) instead of shifting every later value; the
// buildings beside it are read.
TEST(RegisterBuildings, ADecimalCommaInThePosListFailsTheBuilding) {
    Parsed parsed(
        gml(building("BU1",
                     "<egb:idBudynku>B.1</egb:idBudynku>" +
                         outline("5724010,00 8430060.00 5724020 8430060 5724020 8430070 5724010,00 "
                                 "8430060.00")) +
            building("BU2", "<egb:idBudynku>B.2</egb:idBudynku>" +
                                outline("5724010.00 8430060.00 5724020 8430060 5724020 8430070"))));
    // The message gives both the building's own number and its gml:id, so that it can be found by
    // either. The excerpt starts at the bad value, with no dots in front, because that value is
    // the first of the list.
    EXPECT_TRUE(
        contains(parsed.output,
                 "[BŁĄD] Budynek B.1 (BU1) nie zostal wczytany: wspolrzedna '5724010,00' nie "
                 "jest liczba (w posList wspolrzedne rozdziela tylko odstep, a separatorem "
                 "dziesietnym jest kropka) (wspolrzedne: '5724010,00 8430060.00 5724020 ...')"))
        << parsed.output;
    const Value& buildings = parsed.engine.buildings_data;
    // The failed building leaves no partial record behind, so BU2 becomes index 0.
    ASSERT_EQ(buildings.size(), 1U) << parsed.output;
    EXPECT_EQ(buildings[0]["gml_id"], Value("BU2"));
    // The outline of BU2 is not closed in the file, and the record does not close it: three points
    // go in and three come out.
    EXPECT_EQ(dump(buildings[0]["geometria"]),
              R"([{"x": "5724010.00", "y": "8430060.00"}, {"x": "5724020", "y": "8430060"}, )"
              R"({"x": "5724020", "y": "8430070"}])");
    // The count printed is of the buildings kept, not of the building elements in the file.
    EXPECT_TRUE(contains(parsed.output, "Znaleziono 1 budynków"));
}

// For a building, a gml:pos that is not a number is kept as text, unlike in the geometry
// structures, where it raises GeometryTextError. What happens next depends on whether a polygon is
// then made from the points.
TEST(RegisterBuildings, PosOutlineAndEpsgFromBuildings) {
    Parsed parsed(
        gml(building(
            "BU1",
            "<gml:pos>10 20</gml:pos><gml:pos>abc def</gml:pos><gml:pos>10.50 21</gml:pos>")),
        /*use_kontury=*/false);
    // a point that is not a number ends the read when the outline is made a
    // polygon; without the geometry library no polygon is made
    EXPECT_EQ(contains(parsed.output, "Krytyczny błąd parsowania: "), kGeometryBuilt);
    // With the library the exception ends the whole read, so even the building that caused it is
    // absent. Without it the record stays.
    ASSERT_EQ(parsed.engine.buildings_data.size(), kGeometryBuilt ? 0U : 1U);

    // The reset makes the next parse_gml load its modules afresh. It has to come before the
    // library is forced away, or the reader could go on with what an earlier test bound.
    reset_module_for_tests();
    {
        // The library counts as absent until this block closes. The second reset stands after the
        // block, so that later tests load with the library available again.
        geom::ScopedForceUnavailable absent("register_reader");
        console::ConsoleCapture capture;
        const std::string path = write_file(gml(building(
            "BU1",
            "<gml:pos>10 20</gml:pos><gml:pos>abc def</gml:pos><gml:pos>10.50 21</gml:pos>")));
        const Value extract = parse_gml(path);
        // Points that are numbers are rewritten as floats, "10" to "10.0" and "10.50" to "10.5",
        // while the point that is not is carried through untouched in its place.
        EXPECT_EQ(
            dump(extract["buildings"][0]["geometria"]),
            R"([{"x": "10.0", "y": "20.0"}, {"x": "abc", "y": "def"}, {"x": "10.5", "y": "21.0"}])");
        const std::string zone7 = write_file(
            gml(building("BU1", outline("5500000 7500000 5500010 7500000 5500010 7500010"))));
        // There is no parcel in this file, so the code has to come from the building. The leading
        // 7 of 7500000 is the zone number of the national grid, and zone 7 is EPSG:2178.
        EXPECT_EQ(parse_gml(zone7)["epsg_kod"], Value("EPSG:2178"));
    }
    reset_module_for_tests();
}

// One version of a building object: its lokalnyId, wersjaId and the ends it records.
std::string building_version(const std::string& gml_id, const std::string& local_id,
                             const std::string& version, const std::string& ends) {
    // Versions of one object share lokalnyId and also the building number, "B." and that id, and
    // differ in gml:id. An empty version leaves the wersjaId element out altogether instead of
    // writing it empty.
    return building(gml_id, "<egb:idIIP><egb:EGB_IdentyfikatorIIP><egb:lokalnyId>" + local_id +
                                "</egb:lokalnyId><egb:przestrzenNazw>PL.X</egb:przestrzenNazw>" +
                                (version.empty() ? std::string()
                                                 : "<egb:wersjaId>" + version + "</egb:wersjaId>") +
                                "</egb:EGB_IdentyfikatorIIP></egb:idIIP><egb:idBudynku>B." +
                                local_id + "</egb:idBudynku>" + ends);
}

// A register that keeps history lists each building once: a closed version
// a later version of the same object replaces is left out, whatever the
// order in the file; the last version of an ended building stays, marked;
// a closed version nothing replaces, and versions of other objects, stay.
TEST(RegisterBuildings, EachBuildingOnceOfAFileWithHistory) {
    // The same end date is used for each closed version in the cases, so the end dates cannot
    // decide which of two versions is later; wersjaId or the open end has to.
    const std::string closed =
        "<egb:koniecWersjaObiekt>2024-01-01T00:00:00</egb:koniecWersjaObiekt>";
    // An ended building carries both ends, which is what turns the status of its last version to
    // "deleted".
    const std::string ended = closed + "<egb:koniecObiekt>2024-01-01T00:00:00</egb:koniecObiekt>";
    // kept and statuses run in parallel and in file order, one entry for each record that stays.
    struct Case {
        const char* name;
        std::string members;
        std::vector<std::string> kept;
        std::vector<std::string> statuses;
    };
    // The pairs mark where the rule turns. With 00:00:00 against 00:00:01 the first version goes,
    // though both are closed; with equal instants neither is later and both stay, in file order.
    // With no dates at all the open version wins. A version that is closed but not ended stays
    // with an empty status.
    const std::vector<Case> cases = {
        {"closed, then current",
         building_version("A1", "A", "2020-01-01T00:00:00", closed) +
             building_version("A2", "A", "2024-01-01T00:00:00", ""),
         {"A2"},
         {""}},
        {"current first",
         building_version("A2", "A", "2024-01-01T00:00:00", "") +
             building_version("A1", "A", "2020-01-01T00:00:00", closed),
         {"A2"},
         {""}},
        {"demolished after a re-versioning",
         building_version("A1", "A", "2020-01-01T00:00:00", closed) +
             building_version("A2", "A", "2022-01-01T00:00:00", ended),
         {"A2"},
         {"deleted"}},
        {"a closed version alone",
         building_version("A1", "A", "2020-01-01T00:00:00", closed),
         {"A1"},
         {""}},
        // one second later replaces; the same instant does not
        {"one second apart",
         building_version("A1", "A", "2020-01-01T00:00:00", closed) +
             building_version("A2", "A", "2020-01-01T00:00:01", closed),
         {"A2"},
         {""}},
        {"the same instant",
         building_version("A1", "A", "2020-01-01T00:00:00", closed) +
             building_version("A2", "A", "2020-01-01T00:00:00", closed),
         {"A1", "A2"},
         {"", ""}},
        {"no version dates: the open version replaces the closed one",
         building_version("A1", "A", "", closed) + building_version("A2", "A", "", ""),
         {"A2"},
         {""}},
        {"two objects",
         building_version("A1", "A", "2020-01-01T00:00:00", closed) +
             building_version("B1", "B", "2024-01-01T00:00:00", ""),
         {"A1", "B1"},
         {"", ""}},
    };
    for (const Case& c : cases) {
        // Each case is parsed by an engine of its own, so no version of one case can replace a
        // version of another, although they reuse the ids A1 and A2.
        Parsed parsed(gml(c.members));
        std::vector<std::string> kept;
        std::vector<std::string> statuses;
        for (const Value& record : parsed.engine.buildings_data.elements()) {
            kept.push_back(record["gml_id"].as_str());
            statuses.push_back(record["status"].as_str());
        }
        // Comparing whole lists checks the number, the choice and the order of the records at
        // once.
        EXPECT_EQ(kept, c.kept) << c.name;
        EXPECT_EQ(statuses, c.statuses) << c.name;
    }
    Parsed parsed(gml(building_version("A1", "A", "2020-01-01T00:00:00", closed) +
                      building_version("A2", "A", "2024-01-01T00:00:00", "")));
    // The line names both versions by gml:id and the building by its number, so a reader of the
    // output can see which record was dropped and for what.
    EXPECT_TRUE(contains(parsed.output, "[BUDYNEK] Pominięto wersję A1 budynku B.A: zastąpiła ją "
                                        "nowsza wersja A2"))
        << parsed.output;
    EXPECT_TRUE(contains(parsed.output, "Znaleziono 1 budynków"));
}

// B1 covers y from 1 to 3, DA ends at y = 2 and DB starts there, so each holds 2 x 1 = 2 m2 and
// both are listed. DC holds all of B1 but is ended, and the bare "x" as its end date is enough for
// that. B4 has two points and so no area, though both lie within DA.
TEST(RegisterBuildings, OverlapThresholdTiesAndEndedParcels) {
    // parcels DA and DB each hold 2 m2 of a building; DC is ended; the
    // building beside them touches DD by 1.0 m2 exactly and DE by 1.01 m2
    const std::string text =
        gml(parcel("DA", "A.B.1", square(0, 0, 2)) + parcel("DB", "A.B.2", "0 2 2 2 2 4 0 4 0 2") +
            parcel("DC", "A.B.3", square(0, 0, 10),
                   "<egb:koniecWersjaObiekt>x</egb:koniecWersjaObiekt>") +
            building("B1", outline("0 1 2 1 2 3 0 3 0 1")) +
            parcel("DD", "A.B.4", square(100, 100, 1)) +
            parcel("DE", "A.B.5", "200 200 201.01 200 201.01 201 200 201 200 200") +
            building("B2", outline("100 100 101 100 101 101 100 101 100 100")) +
            building("B3", outline("200 200 205 200 205 205 200 205 200 200")) +
            building("B4", outline("1 1 2 2")));
    Parsed parsed(text);
    const Value& buildings = parsed.engine.buildings_data;
    ASSERT_EQ(buildings.size(), 4U) << parsed.output;
    // without the geometry library there are no overlaps: the buildings keep
    // their own references, none here
    EXPECT_EQ(dump(buildings[0]["dzialki_gml_ids"]), kGeometryBuilt ? R"(["DA", "DB"])" : "[]");
    // B2 covers DD exactly, 1 x 1 = 1.0 m2, and gets no parcel: an overlap has to exceed 1 m2, not
    // just reach it. DE with 1.01 x 1 = 1.01 m2 is just over and is listed for B3.
    EXPECT_EQ(dump(buildings[1]["dzialki_gml_ids"]), "[]");
    EXPECT_EQ(dump(buildings[2]["dzialki_gml_ids"]), kGeometryBuilt ? R"(["DE"])" : "[]");
    EXPECT_EQ(dump(buildings[3]["dzialki_gml_ids"]), "[]");
    // Called directly with a single point, the overlap search returns an empty result instead of
    // throwing. This holds in both builds, so callers need not count the points first.
    EXPECT_TRUE(
        parsed.engine._building_parcel_overlaps(Value::list({Value::map({{"x", "0"}, {"y", "0"}})}))
            .empty());
}

std::string land_use_contour(const std::string& gml_id, const std::string& ofu,
                             const std::string& ring, const std::string& extra = "") {
    // The local id repeats the gml:id. An empty ofu leaves the OFU element out, which gives a
    // contour without a land use. The extra markup goes before the geometry and carries the end
    // dates.
    return member("<egb:EGB_KonturUzytkuGruntowego gml:id=\"" + gml_id + "\"><egb:lokalnyId>" +
                  gml_id + "</egb:lokalnyId>" +
                  (ofu.empty() ? "" : "<egb:OFU>" + ofu + "</egb:OFU>") + extra + polygon(ring) +
                  "</egb:EGB_KonturUzytkuGruntowego>");
}

// Takes the codes as ready markup rather than as values, so that a test can give OZU alone or OZU
// with OZK.
std::string class_contour(const std::string& gml_id, const std::string& codes,
                          const std::string& ring, const std::string& extra = "") {
    return member("<egb:EGB_KonturKlasyfikacyjny gml:id=\"" + gml_id + "\">" + codes + extra +
                  polygon(ring) + "</egb:EGB_KonturKlasyfikacyjny>");
}

TEST(RegisterGeometry, AFeatureWithADecimalCommaIsLeftOutAndNamed) {
    // KBAD's list has decimal commas; as a list of blanks and commas it
    // would make a ring that the file does not hold.
    const std::string text = gml(
        parcel("D1", "A.B.1", square(0, 0, 100), "<egb:poleEwidencyjne>1</egb:poleEwidencyjne>") +
        parcel("D2", "A.B.2", "200 0 300,5 0 300 100 200 100 200 0",
               "<egb:poleEwidencyjne>1</egb:poleEwidencyjne>") +
        land_use_contour("KGOOD", "B", square(0, 0, 100)) +
        land_use_contour("KBAD", "R", "0 0 50,25 0 50,25 100 0 100 0 0"));
    // Split at commas, KBAD's ten values would become twelve, an even number that pairs up without
    // complaint. No count could show the mistake, so it has to be caught at the value itself.
    Parsed parsed(text);
    // Leaving out single features does not make the read a failed one: the status stays ok and the
    // console lines are the sign that something was dropped.
    EXPECT_EQ(parsed.engine.read_status, std::string(kReadOk)) << parsed.output;
    ASSERT_EQ(parsed.parcels.size(), 1U) << parsed.output;
    EXPECT_EQ(parsed.parcels[0]["nr"], Value("1"));
    // The parcel is named by its number and its gml:id. A contour has no number of that kind and
    // is named by one id.
    EXPECT_TRUE(
        contains(parsed.output,
                 "[BŁĄD] Dzialka A.B.2 (D2) nie zostala wczytana: wspolrzedna '300,5' nie jest "
                 "liczba"))
        << parsed.output;
    EXPECT_TRUE(
        contains(parsed.output,
                 "[BŁĄD] Kontur KBAD nie zostal wczytany: wspolrzedna '50,25' nie jest liczba"))
        << parsed.output;
    ASSERT_EQ(parsed.engine.kontury_uzytkow_data.size(), 1U);
    EXPECT_EQ(parsed.engine.kontury_uzytkow_data[0]["gml_id"], Value("KGOOD"));
    if (kGeometryBuilt) {
        // KGOOD covers the whole parcel, 100 x 100 m2 = 1.0000 ha. With no class contour in the
        // file, ozu repeats the ofu and ozk stays empty.
        EXPECT_EQ(dump(parsed.parcels[0]["klasouzytki"]),
                  R"([{"ofu": "B", "ozu": "B", "ozk": "", "area": "1.0000"}])")
            << parsed.output;
    }
}

TEST(RegisterContours, LandUseFromContoursAcrossTheCoverageThreshold) {
    // parcel 100 x 100 (1 ha); contour KU1 covers the western 60 m under class R/IIIa, KU2 the
    // eastern 40 m with no class under its centroid
    auto file = [](const std::string& register_area, double west) {
        // The two contours meet at x = west and fill the parcel between them, whatever value is
        // passed. The class contour spans -10 to 60 both ways, so with west = 60 it holds the
        // centroid (30, 50) of KU1 but not (80, 50) of KU2. The parcel's own row uses a third
        // code, Z, so the rows show which source was taken.
        return gml(parcel("D1", "A.B.1", square(0, 0, 100),
                          "<egb:poleEwidencyjne>" + register_area + "</egb:poleEwidencyjne>" +
                              "<egb:klasouzytek><egb:EGB_Klasouzytek><egb:OFU>Z</"
                              "egb:OFU><egb:powierzchnia>1.0000"
                              "</egb:powierzchnia></egb:EGB_Klasouzytek></egb:klasouzytek>") +
                   land_use_contour("KU1", "R",
                                    "0 0 " + std::to_string(west) + " 0 " + std::to_string(west) +
                                        " 100 0 100 0 0") +
                   land_use_contour("KU2", "B",
                                    std::to_string(west) + " 0 100 0 100 100 " +
                                        std::to_string(west) + " 100 " + std::to_string(west) +
                                        " 0") +
                   class_contour("KK1", "<egb:OZU>R</egb:OZU><egb:OZK>IIIa</egb:OZK>",
                                 square(-10, -10, 70)));
    };
    // Register area, geometry and contours all come to 1 ha here, so the contours are accepted
    // without any notice.
    Parsed accepted(file("1.0000", 60));
    // The rest of the test concerns the overlay, so the build without it checks the fallback to
    // the description and returns.
    if (!kGeometryBuilt) {
        // no contour overlay without the geometry library: the parcel's own description
        EXPECT_EQ(dump(accepted.parcels[0]["klasouzytki"]),
                  R"([{"ofu": "Z", "ozu": "", "ozk": "", "area": "1.0000"}])");
        EXPECT_TRUE(contains(accepted.output, "Shapely niedostępne, użyto OPISU DZIAŁKI"))
            << accepted.output;
        EXPECT_FALSE(contains(accepted.output, "Z KONTURÓW"));
        return;
    }
    // KU1 gives 60 x 100 = 6000 m2 and KU2 40 x 100 = 4000 m2. The class contour ends at y = 60,
    // yet all 0.6000 ha of KU1 take IIIa: the class is picked at one point, not cut by area. B
    // comes before R although KU1 stands first in the file.
    EXPECT_EQ(
        dump(accepted.parcels[0]["klasouzytki"]),
        R"([{"ofu": "B", "ozu": "B", "ozk": "", "area": "0.4000"}, {"ofu": "R", "ozu": "R", "ozk": "IIIa", "area": "0.6000"}])");
    EXPECT_TRUE(
        contains(accepted.output,
                 "[PARSER] Działka 1: STAN NOWY - użyto klasoużytków Z KONTURÓW (2 klas.)"));
    EXPECT_TRUE(accepted.parcels[0]["powierzchnia_warning"].is_none());
    // Beside the contour rows, the rows the parcel's entry records, as written.
    EXPECT_EQ(dump(accepted.parcels[0]["klasouzytki_z_opisu"]),
              R"([{"ofu": "Z", "ozu": "", "ozk": "", "area": "1.0000"}])");
    // The register area is half the geometry here, and the recorded rows still come out as
    // written, not scaled to either area.
    Parsed other_area(file("0.5000", 60));
    EXPECT_EQ(dump(other_area.parcels[0]["klasouzytki_z_opisu"]),
              R"([{"ofu": "Z", "ozu": "", "ozk": "", "area": "1.0000"}])");

    // contours covering exactly half of the register area pass; 40 % does not
    Parsed half(gml(
        parcel("D1", "A.B.1", square(0, 0, 100), "<egb:poleEwidencyjne>2</egb:poleEwidencyjne>") +
        land_use_contour("KU1", "R", square(0, 0, 100))));
    // The share is taken against the register area, not the geometry: 1.0000 of 2 ha is 50 % and
    // passes, although the contour covers all of the drawn parcel.
    EXPECT_TRUE(contains(half.output, "Z KONTURÓW (1 klas.)")) << half.output;
    Parsed rejected(
        gml(parcel("D1", "A.B.1", square(0, 0, 100),
                   "<egb:poleEwidencyjne>1</egb:poleEwidencyjne>" +
                       std::string("<egb:klasouzytek><egb:EGB_Klasouzytek><egb:OFU>Z</egb:OFU>"
                                   "<egb:powierzchnia>1.0000</egb:powierzchnia></"
                                   "egb:EGB_Klasouzytek></egb:klasouzytek>")) +
            land_use_contour("KU1", "R", "0 0 40 0 40 100 0 100 0 0")));
    // The contour is 40 x 100 = 4000 m2, so 0.4000 of 1.0000 ha. The rejection is printed with
    // both figures because the contour rows are then dropped as a whole rather than mixed with the
    // description.
    EXPECT_TRUE(
        contains(rejected.output,
                 "[PARSER] Działka 1: kontury pokrywaja 0.4000/1.0000 ha (40.0%) - ODRZUCAM, "
                 "fallback do opisu"))
        << rejected.output;
    // Contours that were rejected end in the same fallback line as contours that are not there;
    // the line checked above is what tells the two apart.
    EXPECT_TRUE(contains(rejected.output, "STAN NOWY - brak konturów, użyto OPISU DZIAŁKI"));
    EXPECT_EQ(rejected.parcels[0]["klasouzytki"][0]["ofu"], Value("Z"));
    // No contour over the parcel at all: no overlay, so no disagreement of its
    // rows with its area, and the fallback names the rows taken.
    Parsed elsewhere(
        gml(parcel("D1", "A.B.1", square(0, 0, 100),
                   "<egb:poleEwidencyjne>1</egb:poleEwidencyjne>" +
                       std::string("<egb:klasouzytek><egb:EGB_Klasouzytek><egb:OFU>Z</egb:OFU>"
                                   "<egb:powierzchnia>1.0000</egb:powierzchnia></"
                                   "egb:EGB_Klasouzytek></egb:klasouzytek>")) +
            land_use_contour("KU1", "R", square(500, 500, 100))));
    EXPECT_FALSE(contains(elsewhere.output, "NIEZGODNOSC")) << elsewhere.output;
    // The description's 1.0000 ha agrees with both the geometry and the register, so the fallback
    // gives no warning either.
    EXPECT_TRUE(elsewhere.parcels[0]["powierzchnia_warning"].is_none());
    EXPECT_TRUE(contains(elsewhere.output,
                         "[PARSER] Działka 1: STAN NOWY - brak konturów, użyto OPISU DZIAŁKI (Z "
                         "1.0000 ha)"))
        << elsewhere.output;
    // the rows from the contours do not add up to the geometry: a warning with both notices
    Parsed short_rows(gml(
        parcel("D1", "A.B.1", square(0, 0, 100), "<egb:poleEwidencyjne>0.9</egb:poleEwidencyjne>") +
        land_use_contour("KU1", "R", "0 0 90 0 90 100 0 100 0 0")));
    // The contour covers 0.9 of the 0.9 ha in the register, so it passes the coverage check, while
    // the geometry is 1.0 ha. Accepting the contours and warning about the areas are therefore
    // separate decisions.
    const Value& warning = short_rows.parcels[0]["powierzchnia_warning"];
    // The field is either none or a map, so its kind is asserted before the keys are read.
    ASSERT_TRUE(warning.is_map()) << short_rows.output;
    EXPECT_EQ(warning.keys(),
              (std::vector<std::string>{"pow_rejestr", "pow_geometria", "pow_klasouzytki",
                                        "roznica", "komunikat"}));
    // Each notice compares the geometry with one other area: first the sum of the rows, then the
    // register. They share one string, parted by a line break, and their order is fixed.
    EXPECT_EQ(warning["komunikat"].as_str(), "UWAGA: NIEZGODNOSC: Powierzchnia dzialki z geometrii "
                                             "(1.0000 ha) != suma klasouzytkow (0.9000 ha), "
                                             "roznica: 0.1000 ha\nUWAGA: Powierzchnia z rejestru "
                                             "(0.9000 ha) != powierzchnia z geometrii dzialki "
                                             "(1.0000 ha), roznica: 0.1000 ha");
}

// Contours that the register ended (koniecWersjaObiekt, koniecObiekt) add no rows.
TEST(RegisterContours, EndedContoursStayOutOfTheIndexesButInTheRecords) {
    const std::string text = gml(
        parcel("D1", "A.B.1", square(0, 0, 100), "<egb:poleEwidencyjne>1</egb:poleEwidencyjne>") +
        land_use_contour("KU_1", "R", square(0, 0, 100)) +
        land_use_contour("KU_OLD", "S", square(0, 0, 100),
                         "<egb:koniecWersjaObiekt>2020</egb:koniecWersjaObiekt>") +
        land_use_contour("KX", "T", square(0, 0, 100),
                         "<egb:koniecObiekt>2020</egb:koniecObiekt>") +
        class_contour("KK1", "<egb:OZU>R</egb:OZU><egb:OZK>IV</egb:OZK>", square(0, 0, 100),
                      "<egb:koniecWersjaObiekt>2020</egb:koniecWersjaObiekt>") +
        class_contour("KK2", "<egb:OZU>R</egb:OZU><egb:OZK>V</egb:OZK>", square(0, 0, 100)));
    // Every contour here lies on the same square as the parcel, so an ended one let into the
    // overlay would show at once: S or T as a further land use, or class IV in place of V.
    Parsed parsed(text);
    // without the geometry library the rows come from the description, none here
    EXPECT_EQ(dump(parsed.parcels[0]["klasouzytki"]),
              kGeometryBuilt ? R"([{"ofu": "R", "ozu": "R", "ozk": "V", "area": "1.0000"}])" : "[]")
        << parsed.output;
    // The indexes hold what the overlay may use, and the ended contours are already out of them.
    // The sizes are the same without the geometry library, so the filter does not depend on it.
    EXPECT_EQ(parsed.engine._indeks_konturow_uzytkow().size(), 1U);
    EXPECT_EQ(parsed.engine._indeks_konturow_klasyfikacyjnych().size(), 1U);
    // The records keep the ended contours, in file order and with their end dates, so whoever uses
    // these lists has to check the dates. Index 2 is KX.
    ASSERT_EQ(parsed.engine.kontury_uzytkow_data.size(), 3U);
    EXPECT_EQ(parsed.engine.kontury_uzytkow_data[2]["koniec_obiekt"], Value("2020"));
    EXPECT_EQ(parsed.engine.kontury_klasyfikacyjne_data.size(), 2U);
}

TEST(RegisterContours, VersionsRecordsAndTouchingContours) {
    const std::string text = gml(
        parcel("D1", "A.B.1", square(0, 0, 100), "<egb:poleEwidencyjne>1</egb:poleEwidencyjne>") +
        land_use_contour("K_9", "R", square(0, 0, 100)) +
        land_use_contour("K_10", "S", square(0, 0, 100)) +
        land_use_contour("T", "Ls", "100 0 110 0 110 100 100 100 100 0") +
        land_use_contour("NOOFU", "", square(0, 0, 10)) + land_use_contour("TWO", "R", "0 0 1 1") +
        class_contour("KK", "<egb:OZU>Ps</egb:OZU>", square(500, 500, 10)) +
        member("<egb:EGB_KonturInny gml:id=\"KI\"><egb:OFU>R</egb:OFU>" + polygon(square(0, 0, 1)) +
               "</egb:EGB_KonturInny>"));
    Parsed parsed(text);
    // The ids are compared as text: in "K_9" and "K_10" the first difference is "9" against "1",
    // and "9" is greater, so K_9 stays even though 10 is the larger number.
    if (kGeometryBuilt) {
        // K_9 outranks K_10 by code points; the touching contour gives a row of 0.0000 that the
        // filter drops
        EXPECT_TRUE(contains(parsed.output, "  [FILTR] Pominięto starszy kontur K_10\n"))
            << parsed.output;
        // T shares the edge x = 100 with the parcel, so the two intersect but in a line with no
        // area. The row is printed before the filter takes it out.
        EXPECT_TRUE(contains(parsed.output, "  - Kontur T: Ls-Ls -> 0.0000 ha (przeciecie)"));
        EXPECT_EQ(dump(parsed.parcels[0]["klasouzytki"]),
                  R"([{"ofu": "R", "ozu": "R", "ozk": "", "area": "1.0000"}])");
    } else {
        // no overlay: the rows of the description, none here; the contour records all the same
        EXPECT_FALSE(contains(parsed.output, "[FILTR]")) << parsed.output;
        EXPECT_EQ(dump(parsed.parcels[0]["klasouzytki"]), "[]");
    }
    const Value& records = parsed.engine.kontury_uzytkow_data;
    // Three of the five land use contours are recorded: K_9, K_10 and T. NOOFU has no OFU and TWO
    // has two points, which make no ring. EGB_KonturInny is counted in neither list, although it
    // has an OFU and an outline.
    ASSERT_EQ(records.size(), 3U);
    EXPECT_EQ(records[0].keys(),
              (std::vector<std::string>{"gml_id", "lokalny_id", "start_wersja_obiekt",
                                        "koniec_wersja_obiekt", "koniec_obiekt", "ofu", "geometry",
                                        "interiors"}));
    // A contour without holes has an empty list here, not none, so the field can be looped over
    // without a check.
    EXPECT_EQ(dump(records[0]["interiors"]), "[]");
    ASSERT_EQ(parsed.engine.kontury_klasyfikacyjne_data.size(), 1U);
    // A class contour has no OFU element in this file; the record's ofu holds the text of its OZU.
    EXPECT_EQ(parsed.engine.kontury_klasyfikacyjne_data[0]["ofu"], Value("Ps"));
    EXPECT_TRUE(
        contains(parsed.output,
                 "[GML] Znaleziono 3 konturów użytków gruntowych\n[GML] Znaleziono 1 konturów "
                 "klasyfikacyjnych"));
}

// What fails is the outline of the building: its letters are kept as text and break when a polygon
// is made from them. The contour stands before the building in the file and is lost all the same,
// so the work goes by kind of object and not by position: boundary points and parcels first, then
// buildings, then contours.
TEST(RegisterParse, FailureInTheParcelPassKeepsEarlierPasses) {
    const std::string text = gml(
        member("<egb:EGB_PunktGraniczny gml:id=\"P\"><egb:idPunktu>A.1</egb:idPunktu><gml:pos>1 "
               "2</gml:pos></egb:EGB_PunktGraniczny>") +
        parcel("D1", "A.B.1", square(0, 0, 10)) + land_use_contour("K", "R", square(0, 0, 10)) +
        building("B", outline("a b c d e f")));
    ensure_standins();
    // A path with no file behind it does not throw. It gives an extract with empty lists, a status
    // of its own and no error text, which keeps it apart from a file that was found but could not
    // be read.
    const Value missing = parse_gml("/nonexistent/kal.gml");
    EXPECT_EQ(missing["parcels"].size(), 0U);
    EXPECT_EQ(missing["status_odczytu"], Value("brak_pliku"));
    EXPECT_TRUE(missing["blad_odczytu"].is_none());
    Parsed parsed(text);
    if (!kGeometryBuilt) {
        // the outline is never made a polygon without the geometry library: the read succeeds
        EXPECT_EQ(parsed.parcels.size(), 1U) << parsed.output;
        EXPECT_EQ(parsed.engine.read_status, "ok");
        EXPECT_EQ(parsed.engine.kontury_uzytkow_data.size(), 1U);
        return;
    }
    // The parse returns no parcels although the engine still holds the one it read, so parcel_data
    // must not be taken as a sign of success.
    EXPECT_EQ(parsed.parcels.size(), 0U);
    EXPECT_TRUE(contains(parsed.output, "Krytyczny błąd parsowania: "));
    EXPECT_EQ(parsed.engine.punkty_data.size(), 1U);
    EXPECT_EQ(parsed.engine.parcel_data.size(), 1U);
    EXPECT_EQ(parsed.engine.kontury_uzytkow_data.size(), 0U);
    // The same text goes through the public entry as well, to check that the points kept before
    // the failure also reach the extract.
    const Value extract = parse_gml(write_file(text));
    EXPECT_EQ(extract.keys(),
              (std::vector<std::string>{"parcels", "buildings", "punkty_graniczne",
                                        "kontury_uzytkow", "kontury_klasyfikacyjne", "epsg_kod",
                                        "status_odczytu", "blad_odczytu"}));
    EXPECT_EQ(extract["punkty_graniczne"].size(), 1U);
    // A code is given even for a failed read, and coordinates between 0 and 10 point to no zone,
    // so a code in the extract does not prove that one was recognised.
    EXPECT_EQ(extract["epsg_kod"], Value("EPSG:2177"));
    // a failed pass is a failed read, whatever the lists kept
    EXPECT_EQ(extract["status_odczytu"], Value("blad"));
    // The text of the exception is handed on unchanged and names the first value that could not be
    // converted.
    EXPECT_EQ(extract["blad_odczytu"], Value("could not convert string to float: 'a'"));
}

} // namespace
} // namespace kal::register_reader

namespace kal::register_reader {
namespace {

using namespace testing;

// The coordinates of D2 and of the building begin with 7500000, which would give EPSG:2178, as a
// file holding just such a building does. The answer EPSG:2177 shows that neither was looked at.
TEST(RegisterExtract, CoordinateSystemFromTheFirstParcelOnly) {
    // the first parcel (by number) has no outline: the buildings are not consulted
    const std::string text =
        gml(parcel("D1", "A.B.1", "") +
            parcel("D2", "A.B.2", "5500000 7500000 5500010 7500000 5500010 7500010") +
            member("<egb:EGB_Budynek gml:id=\"B\"><gml:posList></gml:posList><gml:posList>5500000 "
                   "7500000 5500010 "
                   "7500000 5500010 7500010</gml:posList></egb:EGB_Budynek>"));
    // The capture has to be in place before the read, since the line about the coordinate system
    // is printed during parse_gml.
    console::ConsoleCapture capture;
    ensure_standins();
    const Value extract = parse_gml(write_file(text));
    EXPECT_EQ(extract["epsg_kod"], Value("EPSG:2177"));
    EXPECT_TRUE(contains(capture.text(), "[GML] Wykryty układ współrzędnych projektu: EPSG:2177"));
    // the second posList of the building is its outline
    EXPECT_EQ(extract["buildings"][0]["geometria"].size(), 3U);
}

TEST(RegisterExtract, MissingHostModuleFailsTheLoad) {
    ensure_standins();
    // Without this reset the reader would keep the modules bound by earlier tests, and taking one
    // out of the registry would not show.
    reset_module_for_tests();
    plugin::Registry::instance().remove(host::shape_builders::MODULE_NAME);
    EXPECT_THROW(parse_gml(write_file(gml(""))), ImportError);
    // Registered directly, because ensure_standins does its work once per process and would do
    // nothing now. Tests that run later in the same process rely on this being put back.
    host::shape_builders::register_standin();
    // The failed load is cleared as well, so that the next call binds the module registered just
    // above. The file holds an empty collection, which must load without an error.
    reset_module_for_tests();
    EXPECT_NO_THROW(parse_gml(write_file(gml(""))));
}

} // namespace
} // namespace kal::register_reader
