// Boundary points, parcels, land use, owners and addresses on small files.

#include <gtest/gtest.h>

#include "common/geom/availability.hpp"
#include "common/value/json.hpp"
#include "register_reader/detail/internal.hpp"
#include "register_reader/tests/fixtures.hpp"

namespace kal::register_reader {
namespace {

using namespace testing;

// Wraps one boundary point as a feature member. idPunktu is written even when id is empty, so ""
// tests an empty identifier, not a missing element. The extra markup goes between the identifier
// and the geometry, which puts added attributes ahead of the position the parser has to find.
std::string point(const std::string& gml_id, const std::string& id, const std::string& pos,
                  const std::string& extra = "") {
    return member("<egb:EGB_PunktGraniczny gml:id=\"" + gml_id + "\"><egb:idPunktu>" + id +
                  "</egb:idPunktu>" + extra + "<egb:geometria><gml:Point><gml:pos>" + pos +
                  "</gml:pos></gml:Point></egb:geometria>" + "</egb:EGB_PunktGraniczny>");
}

// Nine points go in, five are listed and five coordinate keys are indexed, but the two fives are
// different sets. The list drops repeats of one object, and the index drops repeats of one
// position. P4 (ended), P6 (no position) and P7 (a single coordinate) reach neither.
TEST(RegisterBoundaryPoints, RecordsListAndIndex) {
    const std::string text =
        gml(point("P1", "146501_1.0001.245", "512.12 634.34 10",
                  "<egb:startObiekt>2020</egb:startObiekt><egb:rodzajStabilizacji>  "
                  "</egb:rodzajStabilizacji>"
                  "<egb:sposobPozyskania>1</egb:sposobPozyskania><egb:oznWMaterialeZrodlowym>12</"
                  "egb:oznWMaterialeZrodlowym>"
                  "<egb:x><egb:spd>9</egb:spd></egb:x>") +
            point("P2", "146501_1.0001.245", "600 700") + // same id, another object
            point("P2", "146501_1.0001.245", "601 701") + // same id and gml:id
            point("P3", "Q7", "512.1204 634.3396") +      // same key as P1
            point("P4", "OLD", "1 2", "<egb:koniecWersjaObiekt>2021</egb:koniecWersjaObiekt>") +
            point("P5", "EMPTYEND", "3 4", "<egb:koniecObiekt> </egb:koniecObiekt>") +
            member("<egb:EGB_PunktGraniczny "
                   "gml:id=\"P6\"><egb:idPunktu>NOPOS</egb:idPunktu></egb:EGB_PunktGraniczny>") +
            point("P7", "ONE", "5") + point("P8", "", "8 9"));
    // Parsing happens once here, and the checks below read both the list and the index from this
    // one engine.
    Parsed parsed(text);
    const auto& points = parsed.engine.punkty_data;
    std::vector<std::string> ids;
    for (const auto& p : points.elements()) {
        // P5 stays in this list because its koniecObiekt holds a blank only, which does not count
        // as an end date. P8 has an empty idPunktu and appears under its gml:id.
        ids.push_back(p["full_id"].as_str());
    }
    // two objects sharing a point number are both listed, each once
    EXPECT_EQ(ids, (std::vector<std::string>{"146501_1.0001.245", "146501_1.0001.245", "Q7",
                                             "EMPTYEND", "P8"}));
    // The second entry is the P2 at 600 700. The later P2 repeats both the identifier and the
    // gml:id, so the first one read keeps the place in the list.
    EXPECT_EQ(points[1]["gml_id"], Value("P2"));
    EXPECT_EQ(points[1]["x"], Value("600"));
    // The dump pins field order as well as values. The id is the part after the last dot (245),
    // the coordinates keep their written text, and the third number of the position (10) is not
    // stored. A blank rodzajStabilizacji gives "-" just like an absent one, and the 9 in the
    // nested spd does not replace the 1 from sposobPozyskania.
    EXPECT_EQ(
        dump(points[0]),
        R"({"id": "245", "full_id": "146501_1.0001.245", "gml_id": "P1", "isd": "-", "zrd": "-", "bpp": "-", )"
        R"("w_gml": true, "spd": "1", "stb": "-", "operat": "-", "nr_w_operacie": "12", "x": "512.12", )"
        R"("y": "634.34", "data_utworzenia": "2020", "data_modyfikacji": ""})");
    // P3 carries no oznWMaterialeZrodlowym, so its own number fills the field; P1 above shows the
    // element winning with 12.
    EXPECT_EQ(points[2]["nr_w_operacie"], Value("Q7"));
    // the later point with the same key holds the index entry; points without an identifier are
    // indexed too
    EXPECT_EQ(parsed.engine.border_points_map.at("512.120|634.340")["full_id"], Value("Q7"));
    // The index keeps this P2 because its position differs from the others, and coordinates are
    // the only thing that makes two entries collide.
    EXPECT_EQ(parsed.engine.border_points_map.at("600.000|700.000")["gml_id"], Value("P2"));
    // This is the repeated P2 that the list left out. Its position is still indexed, so an outline
    // vertex at 601 701 has a key to match.
    EXPECT_TRUE(parsed.engine.border_points_map.count("601.000|701.000"));
    EXPECT_TRUE(parsed.engine.border_points_map.count("8.000|9.000"));
    EXPECT_FALSE(parsed.engine.border_points_map.count("1.000|2.000"));
    // The keys are those of P1 and P3 together, the two P2 positions, P5 and P8.
    EXPECT_EQ(parsed.engine.border_points_map.size(), 5U);
    EXPECT_TRUE(contains(parsed.output, "--- PARSOWANIE PUNKTÓW GRANICZNYCH ---"));
}

// A point without idPunktu is identified by its gml:id without the version:
// two versions of it, in two files, carry one name (and its number in the
// source material falls back to that name); an idPunktu stays as written.
TEST(RegisterBoundaryPoints, APointWithoutIdPunktuIsNamedWithoutItsVersion) {
    // One gml:id and idPunktu with the names expected from them. The expected id is the part of
    // full_id after its last dot, so PL.PZGiK.1004.EGiB_3474-71 gives EGiB_3474-71.
    struct Case {
        const char* gml_id;
        const char* id_punktu;
        const char* full_id;
        const char* id;
    };
    // The third row has a fraction of a second, and so a dot inside the version suffix. The suffix
    // has to go before the name is split at its last dot, or the id would come out as 25. The last
    // row has a full version suffix too, but its idPunktu takes precedence.
    const std::vector<Case> cases = {
        {"PL.PZGiK.1004.EGiB_3474-71_2022-04-29T12-51-50", "", "PL.PZGiK.1004.EGiB_3474-71",
         "EGiB_3474-71"},
        {"PL.PZGiK.1004.EGiB_3474-71_2024-12-02T09-15-00", "", "PL.PZGiK.1004.EGiB_3474-71",
         "EGiB_3474-71"},
        {"PL.PZGiK.1004.EGiB_3474-71_2024-12-02T09:15:00.25", "", "PL.PZGiK.1004.EGiB_3474-71",
         "EGiB_3474-71"},
        // no whole version suffix: the gml:id stays
        {"PL.PZGiK.1004.EGiB_3474-71_2024-12-02", "", "PL.PZGiK.1004.EGiB_3474-71_2024-12-02",
         "EGiB_3474-71_2024-12-02"},
        {"PL.PZGiK.1004.EGiB_3474-71_2024-12-02T09-15-00", "146501_1.0001.245", "146501_1.0001.245",
         "245"},
    };
    for (const Case& c : cases) {
        // Each case is parsed as a file of its own, so the rows that share a name cannot affect
        // one another's record.
        Parsed parsed(gml(point(c.gml_id, c.id_punktu, "10 20")));
        // The size is asserted before the record is read, because the lines below index element 0.
        ASSERT_EQ(parsed.engine.punkty_data.size(), 1U) << c.gml_id;
        const Value& record = parsed.engine.punkty_data[0];
        EXPECT_EQ(record["full_id"], Value(c.full_id)) << c.gml_id;
        EXPECT_EQ(record["id"], Value(c.id)) << c.gml_id;
        EXPECT_EQ(record["nr_w_operacie"], Value(c.id)) << c.gml_id;
        // Only the derived names lose the version; the stored gml_id keeps it, which leaves the
        // two versions distinguishable.
        EXPECT_EQ(record["gml_id"], Value(c.gml_id)) << c.gml_id;
    }
}

// An attribute whose name contains "pos" before the geometry no longer
// takes the place of the position.
TEST(RegisterBoundaryPoints, PositionIsThePosElementNotAnyNameWithPos) {
    const std::string text =
        gml(member("<egb:EGB_PunktGraniczny gml:id=\"P1\"><egb:idPunktu>A.1</egb:idPunktu>"
                   "<egb:sposobPozyskania>1</egb:sposobPozyskania>"
                   "<egb:geometria><gml:Point><gml:pos>10 "
                   "20</gml:pos></gml:Point></egb:geometria></egb:EGB_PunktGraniczny>"));
    Parsed parsed(text);
    ASSERT_EQ(parsed.engine.punkty_data.size(), 1U);
    EXPECT_EQ(parsed.engine.punkty_data[0]["x"], Value("10"));
    // The element before the geometry is still read as an attribute in its own right; it just no
    // longer supplies the coordinates.
    EXPECT_EQ(parsed.engine.punkty_data[0]["spd"], Value("1"));
}

// Keys are rounded to three decimals from the binary value of the number. 1.0005 is stored
// slightly below the half and gives 1.000, while 2.0005 is stored slightly above it and gives
// 2.001.
TEST(RegisterBoundaryPoints, CoordKeyRounding) {
    EXPECT_EQ(GMLParserEngine::_coord_key(Value("1.0005"), Value("2.0005")), "1.000|2.001");
    // One unreadable coordinate turns the whole key into "0|0". It has no decimals, so it stays
    // distinct from "0.000|0.000", the form a real point at the origin would take.
    EXPECT_EQ(GMLParserEngine::_coord_key(Value("abc"), Value("1")), "0|0");
    // Numbers and text are both accepted. A small negative value keeps its sign after rounding, so
    // "-0.000" and "0.000" are different keys.
    EXPECT_EQ(GMLParserEngine::_coord_key(Value(3.0), Value("-0.0004")), "3.000|-0.000");
}

// Land use rows are checked on the node parser alone, without a file. An explicit OFU comes first,
// then oznaczenie, and a lone OZU fills ofu as well as ozu.
TEST(RegisterLandUse, DesignationsAndReverseMap) {
    struct Case {
        std::string body;
        std::string expected;
    };
    // A trailing digit of oznaczenie is split off as the class for Ps6 and Łs4, but W7 stays
    // whole, and so do the Roman classes in RIVa and "R V". For the area, poleEwidencyjne (2)
    // beats powierzchnia (1), and 0.0000 is the default. A node with an area but no designation
    // gives no row.
    const std::vector<Case> cases = {
        {"<OFU>R</OFU><OZK>IIIa</OZK><powierzchnia>0.5</powierzchnia>",
         R"({"ofu": "R", "ozu": "", "ozk": "IIIa", "area": "0.5"})"},
        {"<oznaczenie>Ps6</oznaczenie>",
         R"({"ofu": "Ps", "ozu": "", "ozk": "6", "area": "0.0000"})"},
        {"<oznaczenie>RIVa</oznaczenie>",
         R"({"ofu": "RIVa", "ozu": "", "ozk": "", "area": "0.0000"})"},
        {"<OFU>R</OFU><oznaczenie>RIVa</oznaczenie>",
         R"({"ofu": "R", "ozu": "", "ozk": "", "area": "0.0000"})"},
        {"<oznaczenie>W7</oznaczenie>", R"({"ofu": "W7", "ozu": "", "ozk": "", "area": "0.0000"})"},
        {"<oznaczenie>R V</oznaczenie>",
         R"({"ofu": "R V", "ozu": "", "ozk": "", "area": "0.0000"})"},
        {"<oznaczenie>Łs4</oznaczenie>",
         R"({"ofu": "Łs", "ozu": "", "ozk": "4", "area": "0.0000"})"},
        {"<OZU>B</OZU>", R"({"ofu": "B", "ozu": "B", "ozk": "", "area": "0.0000"})"},
        {"<poleEwidencyjne>2</poleEwidencyjne><powierzchnia>1</powierzchnia><OFU>R</OFU>",
         R"({"ofu": "R", "ozu": "", "ozk": "", "area": "2"})"},
        {"<powierzchnia>1</powierzchnia>", "null"},
    };
    ensure_standins();
    // The path is never opened here, since the test calls the node parser directly and does not
    // run a parse.
    GMLParserEngine engine("unused");
    for (const auto& c : cases) {
        const auto document = xml::parse("<k>" + c.body + "</k>", xml::ParserConfig{});
        const auto row = engine._parse_land_use_node(document.root());
        // An absent row is turned into the text "null", so that it can be compared in the same
        // table as the dumped rows.
        EXPECT_EQ(row ? dump(*row) : std::string("null"), c.expected) << c.body;
    }
}

// Follows parcels from their identifiers to numbers, areas, order and outline points. Only B1 lies
// on the shared ring, so one corner can be matched with a boundary point and the other three
// cannot.
TEST(RegisterParcels, IdentifiersAreasOrderAndOutline) {
    const std::string ring = square(1000, 2000, 50); // 2500 m2
    const std::string text = gml(
        point("B1", "X.1", "1000 2000",
              "<egb:numerOperatuTechnicznego>P.1</egb:numerOperatuTechnicznego>") +
        parcel("D10", "141201_1.0005.10", ring,
               "<egb:poleEwidencyjne>0.2500</egb:poleEwidencyjne>") +
        parcel("D9", "141201_1.0005.9", ring, "<egb:poleEwidencyjne>0.0000</egb:poleEwidencyjne>") +
        parcel("D101", "141201_1.0005.10/1", ring,
               "<egb:poleEwidencyjne>0.000</egb:poleEwidencyjne><egb:numerKW>KW1</"
               "egb:numerKW><egb:numerKW>KW1</egb:numerKW>"
               "<egb:numerKW>KW2</egb:numerKW><egb:dokumentWlasnosci>A</egb:dokumentWlasnosci>") +
        parcel("DOLD", "141201_1.0005.11", ring, "<egb:koniecObiekt>2020</egb:koniecObiekt>") +
        parcel("DEMPTY", "141201_1.0005.", ring) + parcel("DNODOT", "123/4", ""));
    Parsed parsed(text, /*use_kontury=*/false);
    std::vector<std::string> numbers;
    for (const auto& p : parsed.parcels.elements()) {
        numbers.push_back(p["nr"].as_str());
    }
    // The file gives 10, 9 and 10/1, and the result is in natural order of the number. DOLD is
    // skipped as ended, and DEMPTY is dropped because nothing follows its last dot. DNODOT has no
    // dot, so its whole identifier is the number.
    EXPECT_EQ(numbers, (std::vector<std::string>{"9", "10", "10/1", "123/4"}));
    const Value& nine = parsed.parcels[0];
    // the area from the outline, which needs the geometry library
    EXPECT_EQ(nine["pow"], Value(kGeometryBuilt ? "0.2500" : "0.0000"));
    // With no district object to name it, the label is built from the middle part of
    // 141201_1.0005.9.
    EXPECT_EQ(nine["obreb"], Value("Obręb 0005"));
    EXPECT_EQ(nine["jrg_nr"], Value("---"));
    EXPECT_EQ(nine["gml_id"], Value("D9"));
    // The order of the keys is part of the expectation, so a field added to the parcel record has
    // to be added here at the same position.
    EXPECT_EQ(nine.keys(),
              (std::vector<std::string>{
                  "nr", "id_full", "gml_id", "pow", "dokladnosc_reprezentacji_pola", "kw",
                  "dokumenty_wlasnosci", "jrg_nr", "jrg_grupa", "obreb", "owners", "egib_details",
                  "klasouzytki", "klasouzytki_z_opisu", "powierzchnia_warning", "_points",
                  "geometry", "border_points", "sort_key"}));
    // Four corners plus the closing vertex. The assertion stops the test before the indexed reads
    // below if the outline is missing.
    ASSERT_EQ(nine["_points"].size(), 5U);
    // A vertex at the position of a boundary point takes over that point's data and its
    // coordinates as written. The operat comes from numerOperatuTechnicznego, and attributes the
    // point lacks show "-".
    EXPECT_EQ(
        dump(nine["_points"][0]),
        R"({"x": "1000", "y": "2000", "nr": "1", "id_punktu": "1", "full_id": "X.1", "operat": "P.1", )"
        R"("isd": "-", "zrd": "-", "bpp": "-", "w_gml": true, "spd": "-", "stb": "-"})");
    // An unmatched vertex still gets a record with the same kinds of fields, but w_gml is false,
    // the texts are empty rather than "-", and the coordinates are formatted with six decimals.
    EXPECT_EQ(
        dump(nine["_points"][1]),
        R"({"x": "1050.000000", "y": "2000.000000", "nr": "", "id_punktu": "", "full_id": "", "operat": "", )"
        R"("isd": "", "spd": "", "stb": "", "w_gml": false, "zrd": "", "bpp": ""})");
    EXPECT_EQ(nine["border_points"].size(), 1U); // the closing vertex repeats the first
    EXPECT_EQ(
        contains(parsed.output,
                 "[PARSER] Dzialka 9: poleEwidencyjne puste, obliczono z geometrii: 0.2500 ha"),
        kGeometryBuilt);
    EXPECT_TRUE(contains(parsed.output, "[PARSER] Pomijam stara wersje DzialkaEwidencyjna: DOLD"));
    EXPECT_TRUE(contains(parsed.output,
                         "[PARSER] Działka 9: STAN BAZOWY - użyto OPISU DZIAŁKI (wymóg usera)"));
    const Value& ten_one = parsed.parcels[2];
    // The text "0.000" is kept as written, although this parcel has the same outline as parcel 9,
    // whose "0.0000" was replaced by a computed area.
    EXPECT_EQ(ten_one["pow"], Value("0.000"));
    // Of the three numerKW values, two of them equal, the record keeps the first.
    EXPECT_EQ(ten_one["kw"], Value("KW1"));
    EXPECT_EQ(dump(ten_one["dokumenty_wlasnosci"]), R"(["A"])");
    // "123/4" has no dotted parts from which a district could be read, so the placeholder is used.
    EXPECT_EQ(parsed.parcels[3]["obreb"], Value("---"));
    // Sort keys alternate text and number, starting and ending with text that may be empty. Equal
    // positions therefore compare like with like, and 9 sorts before 10 as a number, where plain
    // text would put "10" first. Letters are lowered, so AB7 gives "ab".
    EXPECT_EQ(dump(parsed.parcels[1]["sort_key"]), R"(["", 10, ""])");
    EXPECT_EQ(dump(GMLParserEngine::_natural_sort_key("12/3")), R"(["", 12, "/", 3, ""])");
    EXPECT_EQ(dump(GMLParserEngine::_natural_sort_key("AB7")), R"(["ab", 7, ""])");
}

// With the library forced absent, the 50 m square cannot supply an area. The register's "0.00"
// then ends as "0.0000", where the same outline gives 0.2500 when the library is present.
TEST(RegisterParcels, WithoutGeometryLibraryAreaStaysZero) {
    // The module is reset before the forced absence and again after it, so an availability result
    // from one state is not carried into the other.
    reset_module_for_tests();
    {
        // The inner block limits how long the library counts as absent. It has to close before the
        // second reset, or the final check would still see the forced state.
        geom::ScopedForceUnavailable absent("register_reader");
        console::ConsoleCapture capture;
        Parsed parsed(gml(parcel("D9", "A.B.9", square(0, 0, 50),
                                 "<egb:poleEwidencyjne>0.00</egb:poleEwidencyjne>")));
        EXPECT_EQ(parsed.parcels[0]["pow"], Value("0.0000"));
        EXPECT_TRUE(contains(parsed.output, "Shapely niedostępne, użyto OPISU DZIAŁKI"));
        // The expected text runs on into the start of the next warning, which also pins that a
        // second warning line follows directly.
        EXPECT_TRUE(contains(parsed.output,
                             "[OSTRZEŻENIE] Shapely nie jest zainstalowane - klasoużytki będą "
                             "parsowane z opisu działki!\n[OSTRZEŻENIE] "));
        EXPECT_FALSE(SHAPELY_AVAILABLE());
    }
    reset_module_for_tests();
    EXPECT_EQ(SHAPELY_AVAILABLE(), kGeometryBuilt);
}

// Builds one land use row as a property with the object nested in it. Empty arguments still
// produce their elements, so the parser sees an empty OZU or OZK and not a missing one.
std::string row(const std::string& ofu, const std::string& ozu, const std::string& ozk,
                const std::string& area) {
    return "<egb:klasouzytek><egb:EGB_Klasouzytek><egb:OFU>" + ofu + "</egb:OFU><egb:OZU>" + ozu +
           "</egb:OZU><egb:OZK>" + ozk + "</egb:OZK><egb:powierzchnia>" + area +
           "</egb:powierzchnia></egb:EGB_Klasouzytek></egb:klasouzytek>";
}

// Covers the steps in order: drop repeats, drop rows that are too small, then scale the rest to
// the register area so that the four-decimal areas add up to it.
TEST(RegisterParcels, DescriptionRowsDeduplicatedFilteredAndReproportioned) {
    // 100 m x 100 m = 1 ha, register 1.0000, three rows of 0.3 (each given twice through the
    // property and the nested object), a row of 0.00009 and a repeat that differs only in OZU.
    const std::string extra = "<egb:poleEwidencyjne>1.0000</egb:poleEwidencyjne>" +
                              row("R", "R", "IV", "0.3000") + row("Ps", "Ps", "III", "0.3000") +
                              row("Ł", "Ł", "", "0.3000") + row("R", "X", "IV", "0.3000") +
                              row("B", "B", "", "0.00009") + row("N", "N", "", "0.0001");
    Parsed parsed(gml(parcel("D1", "A.B.1", "", extra)));
    const Value& rows = parsed.parcels[0]["klasouzytki"];
    // The kept rows sum to 0.9001, so the ratio is 1 / 0.9001 = 1.110988. 0.3 becomes 0.3333 and
    // 0.0001 stays 0.0001, which adds up to exactly 1.0000 with no remainder to place. The second
    // R row counts as a repeat although its OZU is X, and 0.00009 is under the smallest area kept,
    // while 0.0001 is just enough.
    EXPECT_EQ(dump(rows), R"([{"ofu": "R", "ozu": "R", "ozk": "IV", "area": "0.3333"}, )"
                          R"({"ofu": "Ps", "ozu": "Ps", "ozk": "III", "area": "0.3333"}, )"
                          R"({"ofu": "Ł", "ozu": "Ł", "ozk": "", "area": "0.3333"}, )"
                          R"({"ofu": "N", "ozu": "N", "ozk": "", "area": "0.0001"}])");
    EXPECT_TRUE(contains(parsed.output,
                         "  [NORMALIZACJA] Przeproporcjonowano klasouzytki: suma 0.9001 -> 1.0000 "
                         "(ratio 1.110988)"))
        << parsed.output;
    // The rows the entry records stay beside them as written, each once.
    EXPECT_EQ(dump(parsed.parcels[0]["klasouzytki_z_opisu"]),
              R"([{"ofu": "R", "ozu": "R", "ozk": "IV", "area": "0.3000"}, )"
              R"({"ofu": "Ps", "ozu": "Ps", "ozk": "III", "area": "0.3000"}, )"
              R"({"ofu": "Ł", "ozu": "Ł", "ozk": "", "area": "0.3000"}, )"
              R"({"ofu": "N", "ozu": "N", "ozk": "", "area": "0.0001"}])");

    // Three rows of 0.3 for 1.0000: the rounding remainder goes to the first largest row.
    Parsed three(gml(parcel("D1", "A.B.1", "",
                            "<egb:poleEwidencyjne>1.0000</egb:poleEwidencyjne>" +
                                row("R", "", "", "0.3000") + row("S", "", "", "0.3000") +
                                row("T", "", "", "0.3000"))));
    std::vector<std::string> areas;
    for (const auto& r : three.parcels[0]["klasouzytki"].elements()) {
        areas.push_back(r["area"].as_str());
    }
    // Each row rounds to 0.3333, the sum is 0.9999, and the missing 0.0001 makes the first row
    // 0.3334.
    EXPECT_EQ(areas, (std::vector<std::string>{"0.3334", "0.3333", "0.3333"}));
    EXPECT_TRUE(contains(three.output, "suma 0.9000 -> 1.0000 (ratio 1.111111)")) << three.output;

    // Rows of different sizes: 0.1, 0.3, 0.1 and 0.1 for 1.0000 round to a sum
    // of 1.0001; the remainder goes to the largest row, neither the first nor the last.
    Parsed sizes(gml(parcel("D1", "A.B.1", "",
                            "<egb:poleEwidencyjne>1.0000</egb:poleEwidencyjne>" +
                                row("R", "", "", "0.1000") + row("S", "", "", "0.3000") +
                                row("T", "", "", "0.1000") + row("U", "", "", "0.1000"))));
    // The vector is reused from the previous check, so it has to be emptied first.
    areas.clear();
    for (const auto& r : sizes.parcels[0]["klasouzytki"].elements()) {
        areas.push_back(r["area"].as_str());
    }
    // The ratio is 1 / 0.6. Three rows become 0.1667 and the large one 0.5000, which is 0.0001 too
    // much, so the large one drops to 0.4999. The remainder can therefore be negative.
    EXPECT_EQ(areas, (std::vector<std::string>{"0.1667", "0.4999", "0.1667", "0.1667"}))
        << sizes.output;

    // The same rows without contours are not scaled: the first keeps its 0.3000 although the sum
    // is 0.9001 against a register area of 1.0000.
    Parsed base(gml(parcel("D1", "A.B.1", "", extra)), /*use_kontury=*/false);
    EXPECT_EQ(base.parcels[0]["klasouzytki"][0]["area"], Value("0.3000"));
    EXPECT_TRUE(base.parcels[0]["powierzchnia_warning"].is_none());

    // A decimal comma keeps the row but switches the rescaling off; sums within 0.00001 stay.
    Parsed comma(gml(parcel("D1", "A.B.1", "",
                            "<egb:poleEwidencyjne>1</egb:poleEwidencyjne>" +
                                row("R", "", "", "0,5") + row("S", "", "", "0.2"))));
    // If only the unreadable "0,5" were left out of the sum, this row would be scaled up to the
    // full hectare. It keeps its 0.2, so a single such area stops the scaling for the whole
    // parcel.
    EXPECT_EQ(comma.parcels[0]["klasouzytki"][1]["area"], Value("0.2"));
    Parsed close(
        gml(parcel("D1", "A.B.1", "",
                   "<egb:poleEwidencyjne>1</egb:poleEwidencyjne>" + row("R", "", "", "0.99999"))));
    // The five-decimal text shows that the row was not touched, since a scaled area would have
    // been rewritten with four decimals.
    EXPECT_EQ(close.parcels[0]["klasouzytki"][0]["area"], Value("0.99999"));
}

// Compares the register area with the area of the outline. The single land use row gets the same
// area as the register, so the rows already agree with it and only the outline can differ.
TEST(RegisterParcels, RegisterAreaAgainstGeometry) {
    struct Case {
        std::string area;
        bool warned;
    };
    // 100 m x 100 m = 1.0000 ha; the tolerance is 0.0001 ha, strictly exceeded
    const std::vector<Case> cases = {
        {"1.0000", false}, {"1.0001", false}, {"1.00011", true}, {"0.9998", true}};
    for (const auto& c : cases) {
        Parsed parsed(gml(parcel("D1", "A.B.1", square(0, 0, 100),
                                 "<egb:poleEwidencyjne>" + c.area + "</egb:poleEwidencyjne>" +
                                     row("R", "", "", c.area))));
        const Value& warning = parsed.parcels[0]["powierzchnia_warning"];
        EXPECT_EQ(warning.is_map(), c.warned) << c.area << parsed.output;
        if (warning.is_map()) {
            // The message shows four decimals while the comparison uses the full value. For
            // 1.00011 it therefore reads 1.0001 against 1.0000, the same figures as the case that
            // gives no warning.
            EXPECT_EQ(warning.keys(), (std::vector<std::string>{"pow_rejestr", "pow_geometria",
                                                                "roznica", "komunikat"}));
            EXPECT_TRUE(contains(warning["komunikat"].as_str(),
                                 "UWAGA: Powierzchnia z rejestru (" +
                                     detail::fixed(std::stod(c.area), 4) +
                                     " ha) != powierzchnia z geometrii dzialki (1.0000 ha)"));
        }
    }
}

// Builds the fixed part of an ownership file: parcel D1 refers to register unit JRG1 and district
// OB1, and the caller adds subjects and shares. The parcel names no owner itself, so shares have
// to point at JRG1 to reach it.
std::string shares_file(const std::string& subjects, const std::string& shares) {
    return gml(
        parcel("D1", "A.B.1", "",
               "<egb:JRG xlink:href=\"#JRG1\"/><egb:lokalizacjaDzialki xlink:href=\"#OB1\"/>") +
        member(
            "<egb:EGB_JednostkaRejestrowaGruntow "
            "gml:id=\"JRG1\"><egb:idJednostkiRejestrowej>G.1</egb:idJednostkiRejestrowej>"
            "<egb:grupaRejestrowa> 4 </egb:grupaRejestrowa></egb:EGB_JednostkaRejestrowaGruntow>") +
        member("<egb:EGB_ObrebEwidencyjny "
               "gml:id=\"OB1\"><egb:nazwaWlasna>Wola</egb:nazwaWlasna><egb:idObrebu>0012</"
               "egb:idObrebu></egb:EGB_ObrebEwidencyjny>") +
        subjects + shares);
}

// Traces owners from parcel to register unit, then to its shares, then to their subjects. The
// couple M1 also refers to itself and to the register unit, and neither reference may produce an
// owner or an endless walk.
TEST(RegisterOwners, EveryKindWithSharesAndAddresses) {
    const std::string subjects =
        member("<egb:EGB_OsobaFizyczna "
               "gml:id=\"OS1\"><egb:pierwszyCzlonNazwiska>Kowalski</egb:pierwszyCzlonNazwiska>"
               "<egb:pierwszeImie>Jan</egb:pierwszeImie><egb:imieOjca>Adam</egb:imieOjca>"
               "<egb:adresZameldowania xlink:href=\"#AD1\"/><egb:adresKorespondencyjny "
               "xlink:href=\"#AD2\"/>"
               "</egb:EGB_OsobaFizyczna>") +
        member("<egb:EGB_OsobaFizyczna "
               "gml:id=\"OS2\"><egb:imieMatki>ewa</egb:imieMatki></egb:EGB_OsobaFizyczna>") +
        member("<egb:EGB_Malzenstwo gml:id=\"M1\"><egb:osobaFizyczna2 xlink:href=\"#OS1\"/>"
               "<egb:osobaFizyczna3 xlink:href=\"#OS2\"/><egb:self xlink:href=\"#M1\"/><egb:j "
               "xlink:href=\"#JRG1\"/></egb:EGB_Malzenstwo>") +
        member("<egb:EGB_Instytucja gml:id=\"IN1\"><egb:nazwaPelna>Gmina Wola</egb:nazwaPelna>"
               "<egb:adresSiedziby><egb:EGB_AdresPodmiotu><egb:miejscowosc>Wola</"
               "egb:miejscowosc><egb:ulica>Długa</egb:ulica>"
               "<egb:numerPorzadkowy>5</egb:numerPorzadkowy><egb:kodPocztowy>00-001</"
               "egb:kodPocztowy></egb:EGB_AdresPodmiotu></egb:adresSiedziby>"
               "<egb:adres xlink:href=\"#AD3\"/></egb:EGB_Instytucja>") +
        member("<egb:EGB_Instytucja gml:id=\"IN2\"/>") +
        member(
            "<egb:EGB_AdresZameldowania "
            "gml:id=\"AD1\"><egb:miejscowosc>Kraków</egb:miejscowosc><egb:ulica>Al. Róż</egb:ulica>"
            "<egb:numerPorzadkowy>7</egb:numerPorzadkowy></egb:EGB_AdresZameldowania>") +
        member("<egb:EGB_Adres "
               "gml:id=\"AD2\"><egb:miejscowosc>Wólka</egb:miejscowosc><egb:numerPorzadkowy>12</"
               "egb:numerPorzadkowy>"
               "<egb:kodPocztowy>21-100</egb:kodPocztowy></egb:EGB_Adres>") +
        member(
            "<egb:EGB_AdresZameldowania "
            "gml:id=\"AD3\"><egb:miejscowosc>Lipa</egb:miejscowosc></egb:EGB_AdresZameldowania>");
    // U1 has both rodzajPrawa and rodzajWladania, U2 has a numerator only and a reference without
    // "#", U3 names two subjects and no fraction, and U4 has ended.
    const std::string shares =
        member("<egb:EGB_UdzialWlasnosci "
               "gml:id=\"U1\"><egb:rodzajPrawa>1</egb:rodzajPrawa><egb:rodzajWladania>2</"
               "egb:rodzajWladania>"
               "<egb:licznikUlamkaOkreslajacegoWartoscUdzialu>2</"
               "egb:licznikUlamkaOkreslajacegoWartoscUdzialu>"
               "<egb:mianownikUlamkaOkreslajacegoWartoscUdzialu>4</"
               "egb:mianownikUlamkaOkreslajacegoWartoscUdzialu>"
               "<egb:przedmiotUdzialuWlasnosci xlink:href=\"#JRG1\"/><egb:podmiot "
               "xlink:href=\"#M1\"/></egb:EGB_UdzialWlasnosci>") +
        member("<egb:EGB_UdzialWeWladaniu gml:id=\"U2\"><egb:rodzajWladania> 12 "
               "</egb:rodzajWladania><egb:licznik>1</egb:licznik>"
               "<egb:jrg xlink:href=\"JRG1\"/><egb:podmiot "
               "xlink:href=\"#IN1\"/></egb:EGB_UdzialWeWladaniu>") +
        member("<egb:EGB_UdzialWlasnosci gml:id=\"U3\"><egb:jrg xlink:href=\"#JRG1\"/><egb:podmiot "
               "xlink:href=\"#IN2\"/>"
               "<egb:podmiot xlink:href=\"#OS2\"/></egb:EGB_UdzialWlasnosci>") +
        member("<egb:EGB_UdzialWlasnosci "
               "gml:id=\"U4\"><egb:koniecWersjaObiekt>2020</egb:koniecWersjaObiekt>"
               "<egb:jrg xlink:href=\"#JRG1\"/><egb:podmiot "
               "xlink:href=\"#IN1\"/></egb:EGB_UdzialWlasnosci>");
    Parsed parsed(shares_file(subjects, shares), false);
    const Value& parcel_record = parsed.parcels[0];
    EXPECT_EQ(parcel_record["jrg_nr"], Value("G.1"));
    // The group is written as " 4 " in the file, so the surrounding blanks are trimmed.
    EXPECT_EQ(parcel_record["jrg_grupa"], Value("4"));
    EXPECT_EQ(parcel_record["obreb"], Value("Wola [0012]"));
    const Value& owners = parcel_record["owners"];
    // U1 gives the two members of the couple, U2 one institution and U3 two subjects; the ended U4
    // adds none. The owners stay in the order of the shares.
    ASSERT_EQ(owners.size(), 5U) << dump(owners);
    // The correspondence address is classed as stalego_pobytu and becomes the main address, even
    // though the zameldowania reference is written first. In U1 the code from rodzajPrawa wins
    // over rodzajWladania, and "(Wspólność)" marks an owner reached through the couple.
    EXPECT_EQ(
        dump(owners[0]),
        R"j({"name": "KOWALSKI JAN (ADAM)", "address": "Wólka 12, 21-100 Wólka", )j"
        R"j("right": "Własność (Wspólność)", "share": "2/4", "right_kind": "PRAWO", "right_code": "1", )j"
        R"j("address_type": "ADRES STAŁEGO POBYTU", )j"
        R"j("address_desc": "ADRES STAŁEGO POBYTU: Wólka 12, 21-100 Wólka; ADRES ZAMELDOWANIA: Al. Róż 7, Kraków", )j"
        R"j("addresses": [{"type": "stalego_pobytu", "label": "ADRES STAŁEGO POBYTU", "address": "Wólka 12, 21-100 Wólka"}, )j"
        R"j({"type": "zameldowania", "label": "ADRES ZAMELDOWANIA", "address": "Al. Róż 7, Kraków"}], )j"
        R"j("address_zameldowania": "Al. Róż 7, Kraków", "address_stalego_pobytu": "Wólka 12, 21-100 Wólka"})j")
        << dump(owners[0]);
    // Only the mother's first name is known, so the name is empty before the bracket and keeps the
    // leading space. An owner without addresses gets an empty address and none of the address_
    // fields.
    EXPECT_EQ(dump(owners[1]),
              R"j({"name": " (EWA)", "address": "", "right": "Własność (Wspólność)", )j"
              R"j("share": "2/4", "right_kind": "PRAWO", "right_code": "1"})j");
    EXPECT_EQ(owners[2]["name"], Value("Gmina Wola"));
    // Code 12 has no text of its own here, so the trimmed code is shown as the right. The kind
    // comes from rodzajWladania, the only one of the two elements in U2.
    EXPECT_EQ(owners[2]["right"], Value("12"));
    EXPECT_EQ(owners[2]["right_code"], Value("12"));
    EXPECT_EQ(owners[2]["right_kind"], Value("WLADANIE"));
    // A numerator without a denominator gives the whole share, as a missing fraction does in U3.
    EXPECT_EQ(owners[2]["share"], Value("1/1"));
    EXPECT_EQ(owners[2]["address"], Value("ul. Długa 5, 00-001 Wola"));
    EXPECT_EQ(owners[2]["address_type"], Value("ADRES SIEDZIBY"));
    // The nested address is listed twice, once under the label of its property and once as plain
    // ADRES. The referenced one has only a place name, which also fills the street position and
    // gives "Lipa, Lipa".
    EXPECT_EQ(owners[2]["address_desc"].as_str(),
              "ADRES SIEDZIBY: ul. Długa 5, 00-001 Wola; ADRES ZAMELDOWANIA: Lipa, Lipa; ADRES: "
              "ul. Długa 5, 00-001 Wola");
    // A subject without a name is shown by its kind. With no code of right the general text is
    // used, and right_kind and right_code are left out.
    EXPECT_EQ(
        dump(owners[3]),
        R"({"name": "Instytucja", "address": "", "right": "Własność/Władanie", "share": "1/1"})");
    // The same person already appears as owners[1] through the couple; a separate share lists them
    // again.
    EXPECT_EQ(owners[4]["name"], Value(" (EWA)"));
}

// The share sits inside the register unit and has no reference back to it, so it is found by
// nesting alone. The person uses nazwisko and imie, the other spelling of the name elements.
TEST(RegisterOwners, NestedSharesAndClassification) {
    const std::string text =
        gml(parcel("D1", "A.B.1", "", "<egb:JRG xlink:href=\"#J\"/>") +
            member("<egb:EGB_JednostkaRejestrowaGruntow gml:id=\"J\"><egb:udzialy><egb:EGB_Udzial>"
                   "<egb:podmiot "
                   "xlink:href=\"#P\"/></egb:EGB_Udzial></egb:udzialy></"
                   "egb:EGB_JednostkaRejestrowaGruntow>") +
            member("<egb:EGB_OsobaFizyczna "
                   "gml:id=\"P\"><egb:nazwisko>ab</egb:nazwisko><egb:imie>cd</egb:imie></"
                   "egb:EGB_OsobaFizyczna>"));
    Parsed parsed(text, false);
    const Value& owners = parsed.parcels[0]["owners"];
    ASSERT_EQ(owners.size(), 2U); // the wrapper and the share each name the subject
    EXPECT_EQ(owners[0]["name"], Value("AB CD"));
    EXPECT_EQ(owners[0]["right"], Value("Własność/Władanie"));
    // The classification returns a type and a label. It accepts a capital first letter as well,
    // and an empty name falls back to the plain label ADRES.
    EXPECT_EQ(GMLParserEngine::_classify_owner_address("adresKorespondencyjny").first,
              "stalego_pobytu");
    EXPECT_EQ(GMLParserEngine::_classify_owner_address("AdresOsobyFizycznej").first,
              "zameldowania");
    EXPECT_EQ(GMLParserEngine::_classify_owner_address("adresPodmiotuGrupowego").first, "podmiotu");
    EXPECT_EQ(GMLParserEngine::_classify_owner_address("").second, "ADRES");
}

TEST(RegisterAddresses, LinesStreetsAndAddressPoint) {
    struct Case {
        std::string body;
        std::string line;
    };
    // A street without a type word gets "ul.", while "Al. Róż" keeps its own. With no street, the
    // place name takes its position before the number, as in "Wólka 12, 21-100 Wólka". Missing
    // parts leave no stray comma or space, down to an empty node that gives an empty line.
    const std::vector<Case> cases = {
        {"<ulica>Długa</ulica><numerPorzadkowy>5</numerPorzadkowy><numerLokalu>3</"
         "numerLokalu><kodPocztowy>00-001</kodPocztowy><miejscowosc>Warszawa</miejscowosc>",
         "ul. Długa 5/3, 00-001 Warszawa"},
        {"<ulica>Al. "
         "Róż</ulica><numerPorzadkowy>7</numerPorzadkowy><miejscowosc>Kraków</miejscowosc>",
         "Al. Róż 7, Kraków"},
        {"<numerPorzadkowy>12</numerPorzadkowy><kodPocztowy>21-100</"
         "kodPocztowy><miejscowosc>Wólka</miejscowosc>",
         "Wólka 12, 21-100 Wólka"},
        {"<numerLokalu>3</numerLokalu>", "/3"},
        {"<kodPocztowy>21-100</kodPocztowy>", "21-100"},
        {"<numerPorzadkowy>4</numerPorzadkowy>", "4"},
        {"<ulica>Polna</ulica>", "ul. Polna"},
        {"", ""},
    };
    ensure_standins();
    GMLParserEngine engine("unused");
    for (const auto& c : cases) {
        const auto document = xml::parse("<a>" + c.body + "</a>", xml::ParserConfig{});
        EXPECT_EQ(engine._parse_address_node(document.root()), c.line) << c.body;
    }
    // A type word counts when it ends at a blank, a punctuation mark or the end of the text, in
    // either letter case. "pl:Wolności" and a bare "SKWER" therefore match.
    for (const char* street :
         {"Al. Róż", "ulica Polna", "Rynek", "pl.Wolności", "os. Słoneczne", "Skwer Ofiar",
          "ul.Długa", "pl:Wolności", "os - Słoneczne", "SKWER", "UL Ulańska"}) {
        EXPECT_TRUE(detail::street_type_prefix_matches(street)) << street;
    }
    // These begin with the letters of a type word but go on as a longer word, or have the word
    // later in the name. Treating "Plantowa" as "pl" would leave it without its "ul.".
    for (const char* street :
         {"Aleje Jerozolimskie", "Plantowa", "Osiedlowa", "Ulicowa", "Ulańska", "Stary Plac"}) {
        EXPECT_FALSE(detail::street_type_prefix_matches(street)) << street;
    }
    // Stray punctuation and blanks after the type word are reduced to one separator. The
    // abbreviation keeps its dot, and the full word gets none and keeps its letter case.
    EXPECT_EQ(GMLParserEngine::_normalize_street_name("ul.,  Długa"), "ul. Długa");
    EXPECT_EQ(GMLParserEngine::_normalize_street_name("ULICA: Polna"), "ULICA Polna");
    // "Aleje" is not among the recognised prefixes, so "ul." is put in front. Blanks in the number
    // are trimmed at the ends and collapsed inside.
    EXPECT_EQ(GMLParserEngine::_format_street_part("Aleje Jerozolimskie", " 1  a "),
              "ul. Aleje Jerozolimskie 1 a");

    // Makes an outline from coordinate texts, the form in which point records hold them. The rings
    // are passed without a repeated closing vertex.
    auto outline = [](std::vector<std::pair<const char*, const char*>> points) {
        Value list = Value::list();
        for (const auto& [x, y] : points) {
            list.push_back(Value::map({{"x", x}, {"y", y}}));
        }
        return list;
    };
    // Puts the three results, x, y and angle, into one list, so a single dump compares them and
    // shows missing ones as null.
    auto text = [](const std::tuple<Value, Value, Value>& r) {
        return dump(Value::list({std::get<0>(r), std::get<1>(r), std::get<2>(r)}));
    };
    // The result is the middle of the edge from 0,0 to 10,0 with its angle, 0.0. All four edges of
    // this square are equally long, and the first one is used.
    EXPECT_EQ(text(GMLParserEngine::calculate_address_point(
                  outline({{"0", "0"}, {"10", "0"}, {"10", "10"}, {"0", "10"}}))),
              R"(["5.0", "0.0", "0.0"])");
    // Three identical vertices have no edge with a direction. The point itself is returned, with
    // the angle as "0" and not "0.0".
    EXPECT_EQ(text(GMLParserEngine::calculate_address_point(
                  outline({{"2", "3"}, {"2", "3"}, {"2", "3"}}))),
              R"(["2.0", "3.0", "0"])");
    // Along this edge x stays 0 and y runs from 0 to 241, which gives the middle 120.5 and an
    // angle of 90. The facing edge is just as long, and again the earlier one is used.
    EXPECT_EQ(text(GMLParserEngine::calculate_address_point(
                  outline({{"0", "0"}, {"0", "241"}, {"-10", "241"}, {"-10", "0"}}))),
              R"(["0.0", "120.5", "90.0"])");
    // Two vertices do not make an outline, so all three values are null, not only the angle.
    EXPECT_EQ(text(GMLParserEngine::calculate_address_point(outline({{"0", "0"}, {"1", "1"}}))),
              "[null, null, null]");
    // One unreadable coordinate voids the whole result, although the other two vertices could be
    // read.
    EXPECT_EQ(text(GMLParserEngine::calculate_address_point(
                  outline({{"0", "0"}, {"1", "x"}, {"2", "2"}}))),
              "[null, null, null]");
}

} // namespace
} // namespace kal::register_reader
