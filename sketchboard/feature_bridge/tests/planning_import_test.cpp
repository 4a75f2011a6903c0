// The planning-zone GML import on hand-written reader results.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/geom/availability.hpp"
#include "common/value/json.hpp"
#include "host/polygon_holes/polygon_holes.hpp"
#include "sketchboard/feature_bridge/tests/planning_fixture.hpp"

namespace fb = kal::sketchboard::feature_bridge;
namespace zp = kal::host::zoning_plan_palette;
using fb::testing::PlanningTest;
using kal::Value;

namespace {

// Rings are (northing, easting) pairs.
constexpr const char* kSquare = R"([[0, 0], [0, 10], [10, 10], [10, 0], [0, 0]])";
// Too few points for an outline; used for parts that must be skipped while still being counted.
constexpr const char* kTwoPoints = R"([[0, 0], [5, 5]])";

// Builds the JSON text of one act. The extent and the links are inserted as raw JSON, but the
// title goes between quotes, so it must not contain a quote or backslash itself.
std::string act(const std::string& zasieg, const std::string& tytul = "Plan A",
                const std::string& refs = "[]") {
    return R"({"tytul": ")" + tytul +
           R"(", "typ_planu": "mpzp", "status": "obowiazujacy", "obowiazuje_od": "2024-01-01",
        "rysunek_refs": )" +
           refs + R"(, "dokument_refs": ["http://dok/1"], "zasieg": )" + zasieg +
           R"(, "gml_id": "AKT-1", "identyfikator": {"przestrzen_nazw": "PL.ZIPPZP", "lokalny_id": "A1", "wersja_id": "v1"}})";
}

// The designation is used twice, as the label text and in the id, so "1MN" gives "S-1MN". There is
// no identyfikator, which leaves the iip_ attributes empty. The indicators are raw JSON, so a test
// can pass a value of the wrong kind.
std::string zone(const std::string& oznaczenie, const std::string& geometria,
                 const std::string& wskazniki = "{}") {
    return R"({"oznaczenie": ")" + oznaczenie +
           R"(", "symbol": "MN", "profil_podstawowy": "MN", "profil_dodatkowy": "",
        "profile_podstawowe": [{"href": "http://p/MN", "title": "mieszkaniowa"}], "profile_dodatkowe": [],
        "nazwa": null, "status": {"text": "ok"}, "charakter_ustalenia": null, "akt_ref": {"href": "#AKT-1"},
        "poczatek_wersji_obiektu": "2024", "obowiazuje_od": "2024-02-01", "wskazniki": )" +
           wskazniki + R"(, "geometria": )" + geometria + R"(, "gml_id": "S-)" + oznaczenie +
           R"("})";
}

// One square and no identity at all; the type is what tells the regulations apart, as it decides
// layer and colour.
std::string regulation(const std::string& typ) {
    return R"({"typ": ")" + typ +
           R"(", "oznaczenie": "R1", "status": null, "charakter_ustalenia": null, "akt_ref": null,
        "poczatek_wersji_obiektu": "", "obowiazuje_od": "", "geometria": [)" +
           std::string(kSquare) + "]}";
}

// Returns the keys in the map's own order, so that the tests can check the order of attributes and
// not just their presence.
std::vector<std::string> keys_of(const Value& map) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : map.as_map()) {
        keys.push_back(key);
    }
    return keys;
}

} // namespace

TEST_F(PlanningTest, ActsZonesAndRegulationsInOrder) {
    // Three parts: a plain square, a line of two points that cannot be drawn, and a square with a
    // hole given in the map form.
    const std::string zasieg = std::string("[") + kSquare + ", " + kTwoPoints +
                               ", {\"exterior\": " + kSquare +
                               ", \"interiors\": [[[2, 2], [2, 4], [4, 4], [4, 2]]]}]";
    // One act, one zone and four regulations make the 6 objects of the summary. They draw 9
    // entities: two boundaries and a title, an outline and a label, and one outline for each
    // regulation.
    reader_answers(
        R"({"epsg_code": 2177, "schema_version": "1.0", "akty": [)" + act(zasieg) + R"(],
        "strefy": [)" +
            zone(
                "1MN", std::string("[") + kSquare + "]",
                R"({"maksWysokoscZabudowy": {"value": "12", "uom": "m"}, "minUdzial": {"value": "0.3", "uom": ""},
                                  "bezWartosci": {}, "symbol": {"value": "nadpisany"}})") +
            R"(],
        "regulacje": [)" +
            regulation("uzupelnienie") + ", " + regulation("standardy_dis") + ", " +
            regulation("zabudowa_srodmiejska") + ", " + regulation("inny") + "]}",
        {"uwaga czytnika"});
    fb::GmlFileImporter importer;
    const fb::EntityList entities = importer._import_mpzp("plan.gml");

    std::vector<std::string> layers;
    for (const auto& entity : entities) {
        layers.push_back(entity->layer);
        EXPECT_EQ(entity->gml_status, "from_gml");
    }
    // The title follows all parts of its act, and regulations get no label. The type "inny" has no
    // layer of its own and lands on MPZS, like zabudowa_srodmiejska.
    EXPECT_EQ(layers, (std::vector<std::string>{"MPGR", "MPGR", "MPGR_OPIS", "MPSP", "MPSP_OPIS",
                                                "MPUZ", "MPSD", "MPZS", "MPZS"}));
    // Boundaries: parts 1 and 3 of three, the second too short.
    const auto& first = *entities[0];
    EXPECT_EQ(first.entity_type, "LWPOLYLINE");
    EXPECT_EQ(first.color, zp::GRANICA_COLOR_ACI);
    EXPECT_EQ(first.lineweight, zp::GRANICA_LINEWEIGHT);
    EXPECT_EQ(first.linetype, "GM_MPZP_PLAN_BOUNDARY");
    EXPECT_TRUE(first.is_closed);
    EXPECT_EQ(first.fill_color, -1);
    EXPECT_EQ(first.gml_local_id, "A1");
    EXPECT_EQ(first.points[1], (fb::PointXY{10.0, 0.0})); // (northing 0, easting 10) swapped
    EXPECT_EQ(first.gml_attributes["app_part_index"], Value(1));
    // The index is the position among the given parts, counted from 1, and the skipped part keeps
    // its place: the second entity says 3 of 3, not 2 of 2.
    EXPECT_EQ(entities[1]->gml_attributes["app_part_index"], Value(3));
    EXPECT_EQ(entities[1]->gml_attributes["app_part_count"], Value(3));
    // Identity comes first, then the part numbers, then the act's own data.
    EXPECT_EQ(
        keys_of(first.gml_attributes),
        (std::vector<std::string>{"app_gml_id", "app_namespace", "app_class", "gml_identifier",
                                  "iip_przestrzen_nazw", "iip_lokalny_id", "iip_wersja_id",
                                  "app_part_index", "app_part_count", "tytul", "typ_planu",
                                  "status", "obowiazuje_od", "rysunek_refs", "dokument_refs"}));
    // Without holes the key is absent, not an empty list.
    EXPECT_EQ(first.gml_attributes.find("interior_rings"), nullptr);
    // Holes are swapped like the outline: the point [2, 4] of the reader, northing first, is
    // stored as [4.0, 2.0].
    EXPECT_EQ(entities[1]->gml_attributes["interior_rings"],
              kal::json::parse("[[[2.0, 2.0], [4.0, 2.0], [4.0, 4.0], [2.0, 4.0]]]"));
    // The holes stored straight under the key are what the hole getter reads.
    EXPECT_EQ(
        kal::host::polygon_holes::get_attr_interior_rings_xy(entities[1]->gml_attributes).size(),
        1u);

    const auto& title = *entities[2];
    EXPECT_EQ(title.entity_type, "TEXT");
    EXPECT_EQ(title.text_content, "Plan A");
    EXPECT_EQ(title.text_height, 5.0);
    EXPECT_EQ(title.points.size(), 1u);
    // The title counts the parts of the whole act, including the one that was not drawn.
    EXPECT_EQ(title.gml_attributes["app_part_count"], Value(3));
    // The title's attributes stop at tytul; the type, status, dates and links stay on the
    // boundaries.
    EXPECT_EQ(keys_of(title.gml_attributes).back(), "tytul");

    const auto& outline = *entities[3];
    EXPECT_EQ(outline.color, zp::STREFA_OUTLINE_COLOR_ACI);
    EXPECT_EQ(outline.lineweight, 70);
    EXPECT_EQ(outline.linetype, "GM_MPZP_AREA_DIVIDER");
    // Compared with the palette's own answer, so the test does not depend on a particular colour.
    EXPECT_EQ(outline.fill_color, zp::get_strefa_fill_aci("1MN", "MN"));
    const Value& attrs = outline.gml_attributes;
    // The palette keys stand after the zone's data and before the indicators. The empty unit of
    // minUdzial adds no _uom key, while bezWartosci, which has no value, keeps its key.
    EXPECT_EQ(keys_of(attrs), (std::vector<std::string>{"app_gml_id",
                                                        "app_namespace",
                                                        "app_class",
                                                        "gml_identifier",
                                                        "iip_przestrzen_nazw",
                                                        "iip_lokalny_id",
                                                        "iip_wersja_id",
                                                        "app_part_index",
                                                        "app_part_count",
                                                        "oznaczenie",
                                                        "symbol",
                                                        "profil_podstawowy",
                                                        "profil_dodatkowy",
                                                        "profile_podstawowe",
                                                        "profile_dodatkowe",
                                                        "nazwa",
                                                        "status_app",
                                                        "charakter_ustalenia",
                                                        "akt_ref",
                                                        "poczatek_wersji_obiektu",
                                                        "obowiazuje_od",
                                                        "wskazniki",
                                                        "pog_fill_rgb",
                                                        "pog_fill_aci",
                                                        "pog_palette_source",
                                                        "maksWysokoscZabudowy",
                                                        "maksWysokoscZabudowy_uom",
                                                        "minUdzial",
                                                        "bezWartosci"}));
    // An indicator named like a key replaces its value in place.
    EXPECT_EQ(attrs["symbol"], Value("nadpisany"));
    EXPECT_EQ(attrs["maksWysokoscZabudowy_uom"], Value("m"));
    EXPECT_EQ(attrs["bezWartosci"], Value(""));
    // The zone's status is a reference map stored as status_app, with the parts the reader left
    // out filled with "". The act's status above is plain text under status.
    EXPECT_EQ(attrs["status_app"], Value::map({{"href", ""}, {"title", ""}, {"text", "ok"}}));
    EXPECT_EQ(attrs["profile_podstawowe"].size(), 1u);
    EXPECT_EQ(attrs["pog_fill_rgb"].size(), 3u);
    EXPECT_EQ(entities[4]->text_content, "1MN");
    EXPECT_EQ(entities[4]->text_height, 3.0);
    // The label carries the same palette data as the outline, although it is text.
    EXPECT_EQ(entities[4]->gml_attributes["pog_fill_aci"], attrs["pog_fill_aci"]);

    // Positions in the entity list with the colour of each layer; the last two share MPZS and
    // therefore the colour.
    const struct {
        std::size_t index;
        int color;
    } regulations[] = {{5, 30}, {6, 5}, {7, 1}, {8, 1}};
    for (const auto& row : regulations) {
        const auto& entity = *entities[row.index];
        EXPECT_EQ(entity.color, row.color) << entity.layer;
        EXPECT_EQ(entity.gml_code, entity.layer);
        EXPECT_EQ(entity.linetype, "GM_DASH_04");
        EXPECT_EQ(entity.lineweight, zp::REGULACJA_LINEWEIGHT);
        EXPECT_EQ(keys_of(entity.gml_attributes).back(), "obowiazuje_od");
    }

    EXPECT_EQ(importer.imported_epsg, 2177);
    EXPECT_EQ(importer.last_source_program, "APP/MPZP");
    EXPECT_EQ(importer.last_source_version, "1.0");
    // Reader messages are kept after a successful import too; they do not make it fail.
    EXPECT_EQ(importer.last_import_errors, std::vector<std::string>{"uwaga czytnika"});
    // The layers are listed once each and in alphabetical order, not in drawing order: MPSD stands
    // before MPSP here.
    EXPECT_EQ(importer.last_import_summary,
              kal::json::parse(
                  R"({"objects": 6, "entities": 9, "schema_version": "1.0", "epsg_code": 2177,
                                   "layers": ["MPGR", "MPGR_OPIS", "MPSD", "MPSP", "MPSP_OPIS", "MPUZ", "MPZS"]})"));
}

// The reader may give a list of acts or a single one. The single act counts when the list is
// missing or empty; a filled list wins and the single act is then ignored, so the third case has 1
// object and not 2.
TEST_F(PlanningTest, ActListAndObjectCount) {
    const std::string one = act(std::string("[") + kSquare + "]", "Jeden");
    const std::string two = act(std::string("[") + kSquare + "]", "Dwa");
    const struct {
        std::string result;
        std::vector<std::string> titles;
        int objects;
    } cases[] = {
        {R"({"akt": )" + one + "}", {"Jeden"}, 1},
        {R"({"akty": [], "akt": )" + one + "}", {"Jeden"}, 1},
        {R"({"akty": [)" + two + R"(], "akt": )" + one + "}", {"Dwa"}, 1},
        {R"({"strefy": [)" + zone("", std::string("[") + kSquare + "]") + "]}", {}, 1},
        // An act without extent counts but draws nothing.
        {R"({"akty": [)" + act("[]", "Bez zasiegu") + "]}", {}, 1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.result.substr(0, 30));
        // Replaces the reader's answer for this row; the importer is new as well, so no summary
        // remains from the row before.
        reader_answers(row.result);
        fb::GmlFileImporter importer;
        std::vector<std::string> titles;
        for (const auto& entity : importer._import_mpzp("p.gml")) {
            // Titles are read from the act label layer, so the label of a zone cannot be mistaken
            // for one.
            if (entity->layer == "MPGR_OPIS") {
                titles.push_back(entity->text_content);
            }
        }
        EXPECT_EQ(titles, row.titles);
        EXPECT_EQ(importer.last_import_summary["objects"], Value(row.objects));
    }
}

// The drawing entries come first. The repeated 1.png there stays twice and the empty address is
// dropped. The act's links are then added if not yet present, so 1.png gains no third entry and
// 2.tif appears once. Links with appv.php or ending in .gml, in either case, go to the other list;
// plan.gml.zip does not end in .gml and counts as a drawing.
TEST_F(PlanningTest, LinksByKind) {
    reader_answers(
        R"({"rysunki": [{"lacze_url": "http://r/1.png"}, {"lacze_url": "http://r/1.png"}, {"lacze_url": ""}],
        "akty": [)" +
        act("[]", "A",
            R"(["http://r/1.png", "http://r/2.tif", "http://x/appv.php?id=3", "http://x/PLAN.GML",
                                         "http://x/plan.gml.zip", "http://r/2.tif"])") +
        "]}");
    fb::GmlFileImporter importer;
    // The act has no extent and draws nothing, yet its links are collected.
    EXPECT_TRUE(importer._import_mpzp("p.gml").empty());
    EXPECT_EQ(importer._mpzp_rysunek_urls,
              (std::vector<std::string>{"http://r/1.png", "http://r/1.png", "http://r/2.tif",
                                        "http://x/plan.gml.zip"}));
    EXPECT_EQ(importer._mpzp_gml_app_urls,
              (std::vector<std::string>{"http://x/appv.php?id=3", "http://x/PLAN.GML"}));
}

TEST_F(PlanningTest, FillOffAndShortFirstPart) {
    // The short part comes first and the drawable one second.
    reader_answers(R"({"strefy": [)" +
                   zone("2U", std::string("[") + kTwoPoints + ", " + kSquare + "]") + "]}");
    fb::GmlFileImporter importer({.mpzp_area_fill = false});
    const fb::EntityList entities = importer._import_mpzp("p.gml");
    ASSERT_EQ(entities.size(), 1u); // no label: the first part is too short
    // Switching the fill off affects the drawn colour alone; the palette's colour is still
    // recorded in the attributes.
    EXPECT_EQ(entities[0]->fill_color, -1);
    EXPECT_EQ(entities[0]->gml_attributes["pog_fill_aci"],
              Value(zp::get_strefa_fill_aci("2U", "MN")));
    EXPECT_EQ(entities[0]->gml_attributes["app_part_index"], Value(2));
}

TEST_F(PlanningTest, ReaderValueErrorLeavesTheFailureSummary) {
    // The message is set before the throw, the way a reader reports why it gave up.
    reader->import_file = [](const std::string&, std::vector<std::string>& errors) -> Value {
        errors = {"zly plik"};
        throw kal::ValueError("zly plik");
    };
    fb::GmlFileImporter importer;
    // The error reaches the caller, and the importer can still be asked for the messages and the
    // summary afterwards.
    EXPECT_THROW(importer._import_mpzp("p.gml"), kal::ValueError);
    EXPECT_EQ(importer.last_import_errors, std::vector<std::string>{"zly plik"});
    // The reader's message and the text of the error are the same, and the summary lists it once.
    EXPECT_EQ(importer.last_import_summary,
              kal::json::parse(R"({"objects": 0, "entities": 0, "errors": ["zly plik"]})"));
}

TEST_F(PlanningTest, ConversionFailureLeavesTheFailureSummary) {
    fb::GmlFileImporter importer;
    reader_answers(R"({"strefy": [)" + zone("1MN", std::string("[") + kSquare + "]") + "]}");
    // A good import first, so that the summary holds 2 entities, outline and label. The failure
    // below then has to replace these numbers and not just leave zeros in place.
    importer._import_mpzp("dobry.gml");
    ASSERT_EQ(importer.last_import_summary["entities"], Value(2));

    // The indicators are a list where a map is expected, so the reader succeeds and the error
    // arises while the zone is being converted.
    reader_answers(R"({"strefy": [)" + zone("1MN", std::string("[") + kSquare + "]", "[1, 2]") +
                       "]}",
                   {"uwaga"});
    try {
        importer._import_mpzp("zly.gml");
        // Reached only if nothing was thrown; FAIL records the failure and returns from the test
        // without throwing.
        FAIL() << "no error";
    } catch (const kal::TypeError& error) {
        // The reader's message comes first and the text of the conversion error is added after it.
        EXPECT_EQ(importer.last_import_summary,
                  Value::map({{"objects", Value(0)},
                              {"entities", Value(0)},
                              {"errors",
                               Value::list({Value("uwaga"), Value(std::string(error.what()))})}}));
    }
    EXPECT_EQ(importer.last_source_program, "APP/MPZP");
}

TEST_F(PlanningTest, LabelPointWithGeos) {
    const fb::GmlFileImporter importer;
    // A square with a hole around its middle.
    const Value part = kal::json::parse(R"({"exterior": [[0, 0], [0, 10], [10, 10], [10, 0]],
                                            "interiors": [[[2, 2], [2, 8], [8, 8], [8, 2]]]})");
    const auto [x, y] = importer._mpzp_centroid(part);
    // Both coordinates must exist before they are dereferenced below.
    ASSERT_TRUE(x && y);
    // These rings are in drawing axes, x first, while the part above is northing first.
    const kal::host::polygon_holes::Ring shell{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const kal::host::polygon_holes::Ring hole{{2, 2}, {8, 2}, {8, 8}, {2, 8}};
    // The exact point is left open; it has to lie inside the square and outside the hole.
    EXPECT_TRUE(kal::host::polygon_holes::point_in_polygon_xy({*x, *y}, shell));
    EXPECT_FALSE(kal::host::polygon_holes::point_in_polygon_xy({*x, *y}, hole));

    // No label point for an empty part, for two points, for a ring that closes after two distinct
    // points, or when a hole has just two points. In the last case the valid outline does not
    // help.
    for (
        const char* none :
        {"[]", "[[0, 0], [0, 20]]", "[[0, 0], [0, 20], [0, 0]]",
         R"({"exterior": [[0, 0], [0, 10], [10, 10], [10, 0]], "interiors": [[[2, 2], [3, 3]]]})"}) {
        const auto answer = importer._mpzp_centroid(kal::json::parse(none));
        EXPECT_FALSE(answer.first.has_value()) << none;
        EXPECT_FALSE(answer.second.has_value()) << none;
    }
}

TEST_F(PlanningTest, LabelPointWithoutGeos) {
    // Has to stand before the load, so that the module finds the geometry library unavailable. The
    // guard is a local object and lasts to the end of the test.
    const kal::geom::ScopedForceUnavailable no_geos(fb::MODULE_NAME);
    fb::load();
    ASSERT_FALSE(fb::geometry_available());
    const fb::GmlFileImporter importer;
    // Without the library the point is the mean of the vertices as given, closing point included.
    // The five eastings 0, 20, 20, 0, 0 give x = 40 / 5 = 8, and the northings 0, 0, 10, 10, 0
    // give y = 20 / 5 = 4. The open ring of the second case has four vertices, so its mean is (10,
    // 5). In the third case the hole spans eastings 7 to 9 and northings 3 to 5 and so contains
    // (8, 4).
    const char* closed = "[[0, 0], [0, 20], [10, 20], [10, 0], [0, 0]]";
    const struct {
        std::string part;
        double x;
        double y;
    } cases[] = {
        {closed, 8, 4},
        {"[[0, 0], [0, 20], [10, 20], [10, 0]]", 10, 5},
        // The mean in a hole: the first vertex in no hole.
        {std::string(R"({"exterior": )") + closed +
             R"(, "interiors": [[[3, 7], [3, 9], [5, 9], [5, 7]]]})",
         0, 0},
        // Every vertex in some hole: the mean.
        {std::string(R"({"exterior": )") + closed +
             R"(, "interiors": [[[-1, -1], [-1, 21], [11, 21], [11, -1]]]})",
         8, 4},
    };
    for (const auto& row : cases) {
        const auto [x, y] = importer._mpzp_centroid(kal::json::parse(row.part));
        ASSERT_TRUE(x && y) << row.part;
        EXPECT_DOUBLE_EQ(*x, row.x) << row.part;
        EXPECT_DOUBLE_EQ(*y, row.y) << row.part;
    }
    // Taking away the point test leaves no label point, even for this outline without holes.
    kal::host::polygon_holes::register_standin()->point_in_polygon_xy = nullptr;
    EXPECT_FALSE(importer._mpzp_centroid(kal::json::parse(closed)).first.has_value());
}

TEST_F(PlanningTest, HolesWrittenWithTheirClosingPointAreReadBack) {
    // The first hole repeats its starting point at the end, the second is left open.
    reader_answers(R"({"strefy": [)" +
                   zone("1MN", R"([{"exterior": [[0, 0], [0, 10], [10, 10], [10, 0]],
                                    "interiors": [[[2, 2], [2, 4], [4, 4], [4, 2], [2, 2]], [[6, 6], [6, 7], [7, 7]]]}])") +
                   "]}");
    fb::GmlFileImporter importer;
    const fb::EntityList entities = importer._import_mpzp("p.gml");
    ASSERT_FALSE(entities.empty());
    EXPECT_EQ(entities[0]->gml_attributes["interior_rings"].size(), 2u);
    // Read back through the host's getter: the closing point is gone, so five points become four,
    // while the open hole keeps its three.
    const auto rings =
        kal::host::polygon_holes::get_attr_interior_rings_xy(entities[0]->gml_attributes);
    ASSERT_EQ(rings.size(), 2u);
    EXPECT_EQ(rings[0],
              (kal::host::polygon_holes::Ring{{2, 2}, {4, 2}, {4, 4}, {2, 4}})); // drawing axes
    EXPECT_EQ(rings[1].size(), 3u);
}
