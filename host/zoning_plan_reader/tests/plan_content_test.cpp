// import_file on small hand-written planning files.

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "host/zoning_plan_reader/zoning_plan_reader.hpp"

namespace zpr = kal::host::zoning_plan_reader;
using kal::Value;

namespace {

// Writes small planning files to a temporary directory, imports them with a fresh reader and
// compares both the returned Value and the reader's `errors`. One plan with every kind of feature
// covers the plain reading; the other tests take unreadable files, entities, the dimension of
// positions and coordinates that must be refused. The tables of the last two go through zone_file,
// which wraps a ring in a one-zone collection. Rows of a table write to the same file name in
// turn, which works because each write replaces the earlier content and is closed before the
// import starts.
std::string write_file(const std::string& name, const std::string& bytes) {
    const auto dir = std::filesystem::temp_directory_path() / "kal_zoning_plan_content_tests";
    std::filesystem::create_directories(dir);
    const auto path = dir / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

// The srsName stands on the gml:MultiSurface and not on the polygon, so the code is found only by
// climbing from the polygon. The act gives its drawing by xlink:href, while the drawing feature
// gives its link as text, so both ways of reading a link are used.
const std::string kPlan = R"(<?xml version="1.0" encoding="UTF-8"?>
<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:xlink="http://www.w3.org/1999/xlink"
    xmlns:app="https://www.gov.pl/static/zagospodarowanieprzestrzenne/schemas/app/1.0" gml:id="FC">
  <gml:featureMember>
    <app:AktPlanowaniaPrzestrzennego gml:id="AKT-1">
      <gml:identifier codeSpace="x">PL.ZIPPZP.1/AKT-1</gml:identifier>
      <app:identyfikator><app:Identyfikator><app:przestrzenNazw>PL.ZIPPZP.1</app:przestrzenNazw>
        <app:lokalnyId>AKT-1</app:lokalnyId><app:wersjaId>2024</app:wersjaId></app:Identyfikator></app:identyfikator>
      <app:tytul>Plan Centrum</app:tytul>
      <app:typPlanu>miejscowy plan</app:typPlanu>
      <app:status>obowiazujacy</app:status>
      <app:obowiazujeOd>2024-03-01</app:obowiazujeOd>
      <app:zasiegPrzestrzenny><gml:MultiSurface srsName="http://www.opengis.net/def/crs/EPSG/0/2177"><gml:surfaceMember>
        <gml:Polygon gml:id="P1"><gml:exterior><gml:LinearRing><gml:posList>5500000 6500000 5500000 6500100 5500100 6500100 5500000 6500000</gml:posList></gml:LinearRing></gml:exterior>
        <gml:interior><gml:LinearRing><gml:posList>5500010 6500050 5500010 6500060 5500020 6500060 5500010 6500050</gml:posList></gml:LinearRing></gml:interior>
        </gml:Polygon></gml:surfaceMember></gml:MultiSurface></app:zasiegPrzestrzenny>
      <app:rysunek xlink:href="http://mpzp.example/rysunek.png"/>
      <app:dokument xlink:href="http://mpzp.example/uchwala.pdf"/>
    </app:AktPlanowaniaPrzestrzennego>
  </gml:featureMember>
  <gml:featureMember>
    <app:RysunekAktuPlanowaniaPrzestrzennego gml:id="R-1"><app:lacze>http://mpzp.example/r1.tif</app:lacze></app:RysunekAktuPlanowaniaPrzestrzennego>
  </gml:featureMember>
  <gml:featureMember>
    <app:StrefaPlanistyczna gml:id="S-1">
      <app:oznaczenie>1MN</app:oznaczenie>
      <app:symbol>MN</app:symbol>
      <app:profilPodstawowy xlink:href="http://profil/MN" xlink:title="mieszkaniowa">MN</app:profilPodstawowy>
      <app:maksWysokoscZabudowy uom="m">12</app:maksWysokoscZabudowy>
      <app:maksUdzialPowierzchniZabudowy>0.4</app:maksUdzialPowierzchniZabudowy>
      <app:plan xlink:href="#AKT-1"/>
      <app:geometria><gml:Polygon gml:id="P2"><gml:exterior><gml:LinearRing><gml:posList>5500000 6500000 5500000 6500010 5500010 6500010 5500000 6500000</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></app:geometria>
    </app:StrefaPlanistyczna>
  </gml:featureMember>
  <gml:featureMember>
    <app:ObszarUzupelnieniaZabudowy gml:id="OU-1">
      <app:geometria><gml:Polygon gml:id="P3"><gml:exterior><gml:LinearRing><gml:posList>1 2 3 4 5 6 1 2</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></app:geometria>
    </app:ObszarUzupelnieniaZabudowy>
  </gml:featureMember>
</gml:FeatureCollection>
)";

} // namespace

TEST(zoning_plan_content, ReadsActsDrawingsZonesAndRegulations) {
    zpr::MPZPRegisterReader reader;
    const Value result = reader.import_file(write_file("plan.gml", kPlan));
    // Every posList in the plan has an even count of numbers and every geometry element holds a
    // polygon, so not a single note may appear.
    EXPECT_TRUE(reader.errors.empty());
    EXPECT_EQ(result["epsg_code"], Value(2177));
    // Comes from the tail of the app namespace, not from any element of the plan.
    EXPECT_EQ(result["schema_version"], Value("1.0"));
    EXPECT_EQ(result["rysunki"],
              kal::json::parse(R"([{"lacze_url": "http://mpzp.example/r1.tif"}])"));
    ASSERT_EQ(result["akty"].size(), 1u);
    const Value& act = result["akty"][0];
    EXPECT_EQ(act["tytul"], Value("Plan Centrum"));
    EXPECT_EQ(act["rysunek_refs"], kal::json::parse(R"(["http://mpzp.example/rysunek.png"])"));
    EXPECT_EQ(act["dokument_refs"], kal::json::parse(R"(["http://mpzp.example/uchwala.pdf"])"));
    EXPECT_EQ(act["identyfikator"]["lokalny_id"], Value("AKT-1"));
    EXPECT_EQ(act["gml_identifier"], Value("PL.ZIPPZP.1/AKT-1"));
    ASSERT_EQ(act["zasieg"].size(), 1u);
    // The second pair is made of the third and fourth numbers of the posList, in the order of the
    // file: the axes are not swapped.
    EXPECT_EQ(act["zasieg"][0]["exterior"][1], kal::json::parse("[5500000.0, 6500100.0]"));
    EXPECT_EQ(act["zasieg"][0]["interiors"].size(), 1u);

    ASSERT_EQ(result["strefy"].size(), 1u);
    const Value& zone = result["strefy"][0];
    EXPECT_EQ(zone["oznaczenie"], Value("1MN"));
    // The zone has one profile, yet the plural key still holds a list, with href, title and text
    // side by side.
    EXPECT_EQ(zone["profile_podstawowe"],
              kal::json::parse(
                  R"([{"href": "http://profil/MN", "title": "mieszkaniowa", "text": "MN"}])"));
    // The numbers stay strings, `uom` is there only for the height, and the three indicators the
    // zone lacks have no key at all.
    EXPECT_EQ(zone["wskazniki"],
              kal::json::parse(R"({"maksUdzialPowierzchniZabudowy": {"value": "0.4"},
                                                      "maksWysokoscZabudowy": {"value": "12", "uom": "m"}})"));
    // The reference to the act is kept as written, with its "#", and is not resolved to the act
    // record.
    EXPECT_EQ(zone["akt_ref"]["href"], Value("#AKT-1"));
    // The zone has no `nazwa` element, which must give null and not a map of empty strings.
    EXPECT_TRUE(zone["nazwa"].is_none());
    EXPECT_EQ(zone["geometria"].size(), 1u);

    ASSERT_EQ(result["regulacje"].size(), 1u);
    // The stored kind is the word from the table of regulation kinds, not the element name.
    EXPECT_EQ(result["regulacje"][0]["typ"], Value("uzupelnienie"));
}

TEST(zoning_plan_content, UnreadableFilesAreValueErrors) {
    // An empty text stands for a file that does not exist: that row is never written, and the path
    // below points at a name nobody creates. The other row is cut off after its start tag, so the
    // parser meets the end of the file inside an open element.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"brak.gml", ""},
        {"urwany.gml", "<app:StrefaPlanistyczna xmlns:app=\"x/zagospodarowanieprzestrzenne/app\">"},
    };
    for (const auto& row : cases) {
        const std::string path =
            row.text.empty()
                ? (std::filesystem::temp_directory_path() / "kal_nie_ma_takiego.gml").string()
                : write_file(row.name, row.text);
        zpr::MPZPRegisterReader reader;
        EXPECT_THROW(reader.import_file(path), kal::ValueError) << row.name;
        // Exactly one note: the failed parse ends the import before any feature could add another.
        ASSERT_EQ(reader.errors.size(), 1u) << row.name;
        EXPECT_NE(reader.errors[0].find("Nie mozna odczytac pliku planistycznego GML"),
                  std::string::npos);
    }
}

// Two outcomes are accepted, since the parser may either refuse the document or leave the entity
// unresolved. What must not happen is that its replacement text turns up in the result.
TEST(zoning_plan_content, EntitiesAreNeverExpanded) {
    const std::string text = R"(<?xml version="1.0"?>
<!DOCTYPE x [<!ENTITY secret "ROZWINIETE">]>
<app:AktPlanowaniaPrzestrzennego xmlns:app="https://www.gov.pl/static/zagospodarowanieprzestrzenne/schemas/app/1.0"
    xmlns:gml="http://www.opengis.net/gml/3.2" gml:id="A"><app:tytul>&secret;</app:tytul></app:AktPlanowaniaPrzestrzennego>)";
    zpr::MPZPRegisterReader reader;
    try {
        const Value result = reader.import_file(write_file("encja.gml", text));
        // Searching the dumped JSON covers every field at once, not just the title that holds the
        // reference.
        EXPECT_EQ(kal::json::dumps(result).find("ROZWINIETE"), std::string::npos);
    } catch (const kal::ValueError&) {
        SUCCEED(); // refused outright
    }
}

namespace {

/// A planning file of one zone whose exterior ring is `ring` (the content of
/// gml:exterior), under a polygon with the attributes `polygon_attributes`.
std::string zone_file(const std::string& polygon_attributes, const std::string& ring) {
    // Both arguments are pasted in as raw XML, so a row can add attributes to the polygon and
    // choose between posList and pos. The polygon always carries an srsName, and the gml:id "S-1"
    // is the name the expected messages quote.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2"
    xmlns:app="https://www.gov.pl/static/zagospodarowanieprzestrzenne/schemas/app/1.0" gml:id="FC">
  <gml:featureMember><app:StrefaPlanistyczna gml:id="S-1"><app:oznaczenie>1MN</app:oznaczenie>
    <app:geometria><gml:Polygon gml:id="P" srsName="EPSG:2177" )" +
           polygon_attributes + "><gml:exterior><gml:LinearRing>" + ring +
           "</gml:LinearRing></gml:exterior></gml:Polygon></app:geometria></"
           "app:StrefaPlanistyczna></gml:featureMember>\n"
           "</gml:FeatureCollection>\n";
}

} // namespace

TEST(zoning_plan_content, PositionsAreReadByTheirDimension) {
    // All rows describe the same three points and differ in how they are written, so one expected
    // ring serves them all. Heights and left-over numbers must leave no trace in it.
    const std::string expected =
        "[[5500000.0, 6500000.0], [5500000.0, 6500010.0], [5500010.0, 6500010.0]]";
    // The rows take the dimension from the posList, from the polygon around it, from the posList
    // against the polygon, and from the default of 2. The last two rows have one number too many:
    // 10 numbers at dimension 3 are three positions and one left over, 7 numbers at dimension 2
    // are three pairs and one left over. The dimension " 3 " also shows that blanks around the
    // number are trimmed.
    const struct {
        const char* polygon_attributes;
        const char* ring;
        const char* note;
    } cases[] = {
        {"",
         "<gml:posList srsDimension=\"3\">5500000 6500000 101.5 5500000 6500010 102 5500010 "
         "6500010 103</gml:posList>",
         ""},
        {"srsDimension=\"3\"",
         "<gml:pos>5500000 6500000 1</gml:pos><gml:pos>5500000 6500010 2</gml:pos><gml:pos>5500010 "
         "6500010 3</gml:pos>",
         ""},
        // The position's own dimension holds over the polygon's.
        {"srsDimension=\"3\"",
         "<gml:posList srsDimension=\"2\">5500000 6500000 5500000 6500010 5500010 "
         "6500010</gml:posList>",
         ""},
        {"", "<gml:posList>5500000 6500000 5500000 6500010 5500010 6500010</gml:posList>", ""},
        {"srsDimension=\" 3 \"",
         "<gml:posList>5500000 6500000 0 5500000 6500010 0 5500010 6500010 0 1</gml:posList>",
         "Liczba wspolrzednych nie jest wielokrotnoscia wymiaru 3 w geometrii obiektu "
         "StrefaPlanistyczna 'S-1'"},
        {"", "<gml:posList>5500000 6500000 5500000 6500010 5500010 6500010 7</gml:posList>",
         "Nieparzysta liczba wspolrzednych w geometrii obiektu StrefaPlanistyczna 'S-1'"},
    };
    for (const auto& row : cases) {
        // Names the row in a failure message, since all rows share the same assertions.
        SCOPED_TRACE(row.ring);
        zpr::MPZPRegisterReader reader;
        const Value result = reader.import_file(
            write_file("wymiar.gml", zone_file(row.polygon_attributes, row.ring)));
        EXPECT_EQ(result["strefy"][0]["geometria"][0]["exterior"], kal::json::parse(expected));
        // The whole list is compared, so a row without a note fails on any note, and the uneven
        // rows fail if theirs is repeated.
        EXPECT_EQ(reader.errors, std::string(row.note).empty()
                                     ? std::vector<std::string>{}
                                     : std::vector<std::string>{row.note});
    }
}

TEST(zoning_plan_content, NonFiniteCoordinatesAndBadDimensionsAreRefusedNamingTheFeature) {
    // The first three rows parse as numbers and are stopped by the check for finite values.
    // "1e400" is out of range for a double, so the conversion itself throws. Of the dimensions,
    // "x" is no number, while "1" is one but lies below the least allowed value of 2.
    const struct {
        const char* polygon_attributes;
        const char* ring;
        const char* message;
    } cases[] = {
        {"", "<gml:posList>5500000 6500000 nan 6500010 5500010 6500010</gml:posList>",
         "Niepoprawna wspolrzedna 'nan' w geometrii obiektu StrefaPlanistyczna 'S-1'"},
        {"", "<gml:posList>5500000 inf 5500000 6500010 5500010 6500010</gml:posList>",
         "Niepoprawna wspolrzedna 'inf' w geometrii obiektu StrefaPlanistyczna 'S-1'"},
        {"", "<gml:pos>5500000 -Infinity</gml:pos>",
         "Niepoprawna wspolrzedna '-Infinity' w geometrii obiektu StrefaPlanistyczna 'S-1'"},
        {"", "<gml:posList>5500000 1e400 5500000 6500010 5500010 6500010</gml:posList>",
         "Niepoprawna wspolrzedna '1e400' w geometrii obiektu StrefaPlanistyczna 'S-1'"},
        {"srsDimension=\"x\"",
         "<gml:posList>5500000 6500000 5500000 6500010 5500010 6500010</gml:posList>",
         "Niepoprawny wymiar wspolrzednych srsDimension=\"x\" w geometrii obiektu "
         "StrefaPlanistyczna 'S-1'"},
        {"",
         "<gml:posList srsDimension=\"1\">5500000 6500000 5500000 6500010 5500010 "
         "6500010</gml:posList>",
         "Niepoprawny wymiar wspolrzednych srsDimension=\"1\" w geometrii obiektu "
         "StrefaPlanistyczna 'S-1'"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.ring);
        zpr::MPZPRegisterReader reader;
        try {
            reader.import_file(write_file("zla.gml", zone_file(row.polygon_attributes, row.ring)));
            // Reached only when the import returns. The failure does not end the test, so the
            // remaining rows still run.
            ADD_FAILURE() << "read";
        } catch (const kal::ValueError& error) {
            // The message names the offending token and the feature, so a user can find the place
            // in a large file.
            EXPECT_EQ(std::string(error.what()), row.message);
        }
        // The refusal must stand in `errors` too, once and word for word, for callers that look at
        // the notes after the exception.
        EXPECT_EQ(reader.errors, std::vector<std::string>{row.message});
    }
}
