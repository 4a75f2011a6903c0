/*
 * Runs parcel mapping, contour loading and land-use recalculation on a real register extract, and
 * compares the results with figures worked out by hand. The extract is parsed once for the whole
 * suite and shared read-only, while the host modules are registered again before each test,
 * because one test removes a module. Parcels and contours come from the same file, so an unchanged
 * parcel has to map to itself, and its recalculated rows have to add up to its register area.
 * Other tests feed the loader unreadable or unsuitable files and check that the base contours
 * remain and that the printed line gives the reason.
 */
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/plugin.hpp"
#include "common/value/json.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "common/value/value.hpp"
#include "dossier_core/dossier_core.hpp"
#include "dossier_core/landuse/detail/internal.hpp"
#include "dossier_core/parcels/parcels.hpp"
#include "host/admin_boundary_checks/admin_boundary_checks.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/database/database.hpp"
#include "host/ellipsoid_area/ellipsoid_area.hpp"
#include "host/landuse_ordering/landuse_ordering.hpp"
#include "host/ledger_timeline_reader/ledger_timeline_reader.hpp"
#include "host/shape_builders/shape_builders.hpp"
#include "host/teryt/teryt.hpp"
#include "register_reader/register_reader.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace d = kal::dossier_core::detail;
using kal::Value;

const std::string kSample = std::string(KAL_SAMPLES_DIR) + "/dane-EGiB.gml";

// The tests read the shared extract but must not change it, since a change would reach the tests
// that run after.
class egib_sample : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Has to come before parsing: the register reader binds ledger_timeline_reader and fails
        // when that module is not registered.
        register_standins();
        kal::console::ConsoleMute mute;
        s_extract = new Value(kal::register_reader::parse_gml(kSample, true));
    }
    static void TearDownTestSuite() {
        delete s_extract;
        s_extract = nullptr;
    }
    static void register_standins() {
        kal::host::ledger_timeline_reader::register_standin();
        kal::host::landuse_ordering::register_standin();
        kal::host::coordinate_rounding::register_standin();
        kal::host::shape_builders::register_standin();
        kal::host::ellipsoid_area::register_standin();
        kal::host::database::register_standin();
        kal::host::teryt::register_standin();
        kal::host::admin_boundary_checks::register_standin();
    }
    void SetUp() override {
        // Restores the full set of modules whatever the previous test removed.
        register_standins();
        dc::unload_for_tests();
    }
    void TearDown() override { dc::unload_for_tests(); }

    // Valid only between SetUpTestSuite and TearDownTestSuite; outside them the pointer is null.
    static const Value& extract() { return *s_extract; }
    static const Value& parcels() { return (*s_extract)["parcels"]; }

    static Value* s_extract;
};

// A pointer, so that the file is parsed when the suite starts and not during static
// initialisation, before the modules are registered.
Value* egib_sample::s_extract = nullptr;

/// The parcels' records with a project whose base contours are the file's.
std::shared_ptr<kal::host::database::Projekt> project_of(const Value& extract) {
    auto projekt = std::make_shared<kal::host::database::Projekt>();
    // The project stores contours as JSON text, so the parsed lists are written back to text here.
    projekt->set("gml_kontury_uzytkow_json", Value(kal::json::dumps(extract["kontury_uzytkow"])));
    projekt->set("gml_kontury_klasyfikacyjne_json",
                 Value(kal::json::dumps(extract["kontury_klasyfikacyjne"])));
    return projekt;
}

// Turns ring coordinates into the list of x/y maps that a parcel record holds under "_points",
// keeping the order of the vertices.
Value ring_points(const std::vector<kal::geom::Coord>& ring) {
    Value points = Value::list();
    for (const auto& c : ring) {
        points.push_back(Value::map({{"x", c.x}, {"y", c.y}}));
    }
    return points;
}

TEST_F(egib_sample, each_current_parcel_maps_to_its_own_number) {
    // Fixes the size of the sample, so that the loop below cannot pass by checking nothing.
    ASSERT_EQ(parcels().size(), 29u);
    const Value mapping = dc::wykryj_mapowanie_dzialek_przestrzennie(parcels(), parcels());
    ASSERT_EQ(mapping.size(), parcels().size());
    for (const Value& parcel : parcels().elements()) {
        const std::string nr = parcel["nr"].as_str();
        EXPECT_EQ(mapping.get_or(nr), Value::list({nr})) << nr;
    }
}

// Parcel 812 is taken out of the new state and replaced by its two halves, while the other parcels
// stay the same on both sides.
TEST_F(egib_sample, a_parcel_cut_in_two_maps_to_both_halves) {
    Value new_parcels = Value::list();
    Value old_812;
    for (const Value& parcel : parcels().elements()) {
        if (parcel["nr"].as_str() == "812") {
            old_812 = parcel;
        } else {
            new_parcels.push_back(parcel);
        }
    }
    ASSERT_TRUE(old_812.is_map());
    // Cut by hand along the north-south line through the middle of its box.
    const auto polygon = d::parcel_polygon_for_mapping(old_812);
    ASSERT_TRUE(polygon);
    const kal::geom::Bounds box = polygon->bounds();
    const double middle = (box.minx + box.maxx) / 2.0;
    // The cutter reaches 1 unit past the box on its outer sides, so the line through the middle is
    // the only edge that cuts the parcel.
    const auto half = [&](double x0, double x1) {
        const auto cutter = d::polygon_from_points(ring_points(
            {{x0, box.miny - 1}, {x1, box.miny - 1}, {x1, box.maxy + 1}, {x0, box.maxy + 1}}));
        // Only the outer ring is kept: holes would be lost.
        return ring_points(polygon->intersection(*cutter).exterior_ring_coords());
    };
    // The half with the higher number is added first on purpose, so that the order of the result
    // can be told apart from sorting by number.
    new_parcels.push_back(Value::map({{"nr", "812/2"}, {"_points", half(middle, box.maxx + 1)}}));
    new_parcels.push_back(Value::map({{"nr", "812/1"}, {"_points", half(box.minx - 1, middle)}}));
    const Value mapping = dc::wykryj_mapowanie_dzialek_przestrzennie(parcels(), new_parcels);
    // The halves come in the order of the new parcels, 812/2 before 812/1.
    EXPECT_EQ(mapping.get_or("812"), Value::list({"812/2", "812/1"}));
    EXPECT_EQ(mapping.get_or("811"), Value::list({"811"}));
    // The mapping is keyed by the old parcels, so a split lengthens one list and adds no key.
    EXPECT_EQ(mapping.size(), parcels().size());
}

// The new-state file is read by the register reader when the contours are
// loaded: its contours overlay the project's (here none), ended versions and
// all; a reader that cannot be bound leaves the base contours with one line.
TEST_F(egib_sample, contours_of_the_new_state_file_are_read_at_loading) {
    d::ContourSources projekt;
    projekt.gml_stan_nowy_path = Value(kSample);
    kal::console::ConsoleMute mute;
    const auto [uzytki, klasy] = d::load_state_new_contours(projekt);
    // With no base contours the result is the file's contours alone; equal counts show that none
    // is lost or merged with another.
    EXPECT_EQ(uzytki.size(), extract()["kontury_uzytkow"].size());
    EXPECT_EQ(klasy.size(), extract()["kontury_klasyfikacyjne"].size());
    ASSERT_FALSE(uzytki.empty());
    EXPECT_EQ(uzytki.at(0)["lokalny_id"], Value("32500583-2081-4182-0473-737347214645"));
    EXPECT_EQ(uzytki.at(0)["ofu"], Value("R"));
}

TEST_F(egib_sample, a_register_reader_that_cannot_be_bound_leaves_the_base_contours) {
    // Without this module the reader cannot be bound, although the file itself is in order.
    kal::plugin::Registry::instance().remove(kal::host::ledger_timeline_reader::MODULE_NAME);
    // Makes the reader bind its modules anew; a binding left from the parsing of the extract would
    // hide the removal.
    kal::register_reader::reset_module_for_tests();
    d::ContourSources projekt;
    projekt.gml_kontury_uzytkow_json =
        Value(R"([{"lokalny_id": "A", "ofu": "B", "geometry": [[0, 0], [1, 0], [1, 1]]}])");
    kal::console::ConsoleCapture capture;
    const auto [uzytki, klasy] = d::load_state_new_contours(projekt, Value(kSample));
    // The whole output is compared, so a second line would fail the test too.
    EXPECT_EQ(capture.text(), "[WZDE DZIALKI] Nie udalo sie odczytac konturow stanu nowego: No "
                              "module named 'ledger_timeline_reader'\n");
    ASSERT_EQ(uzytki.size(), 1u);
    EXPECT_EQ(uzytki.at(0)["lokalny_id"], Value("A"));
    EXPECT_EQ(klasy, Value::list());
    kal::host::ledger_timeline_reader::register_standin();
    // SetUp registers the module again but does not reset the reader, so the reset belongs here.
    kal::register_reader::reset_module_for_tests();
}

// A new-state file that is not read whole, or holds no land-use contour,
// leaves the base contours with a line naming the file and the reason.
TEST_F(egib_sample, a_new_state_file_read_in_part_leaves_the_base_contours_named) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / "dossier_new_state_files";
    std::filesystem::create_directories(dir);
    std::string sample;
    {
        std::ifstream in(kSample, std::ios::binary);
        sample.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Makes sure that half of the sample is a real cut-off document and not a nearly empty one.
    ASSERT_GT(sample.size(), 1000u);
    struct Case {
        const char* name;
        std::string bytes;
        // The end of the expected line. A leading ")" closes the bracket that holds the read
        // error, and the check below uses it to tell an unreadable file from a readable one
        // without contours.
        std::string line_end;
    };
    // The first three files cannot be read whole. The last is well-formed XML with a feature that
    // is no land-use contour, so its line names a different reason.
    const std::vector<Case> cases = {
        {"truncated.gml", sample.substr(0, sample.size() / 2),
         ") - uzyto konturow stanu bazowego\n"},
        {"empty.gml", "", ") - uzyto konturow stanu bazowego\n"},
        {"text.gml", "to nie jest GML", ") - uzyto konturow stanu bazowego\n"},
        {"bdot500.gml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><gml:FeatureCollection "
         "xmlns:gml=\"http://www.opengis.net/gml/3.2\" xmlns:ot=\"urn:bdot500\" gml:id=\"FC\">"
         "<gml:featureMember><ot:OT_Budowla "
         "gml:id=\"B1\"/></gml:featureMember></gml:FeatureCollection>",
         " nie zawiera konturow uzytkow gruntowych - uzyto konturow stanu bazowego\n"},
    };
    d::ContourSources projekt;
    // One base contour, whose return shows that the overlay was given up and the base state kept.
    projekt.gml_kontury_uzytkow_json =
        Value(R"([{"lokalny_id": "A", "ofu": "B", "geometry": [[0, 0], [1, 0], [1, 1]]}])");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / c.name).string();
        std::ofstream(path, std::ios::binary) << c.bytes;
        kal::console::ConsoleCapture capture;
        const auto [uzytki, klasy] = d::load_state_new_contours(projekt, Value(path));
        ASSERT_EQ(uzytki.size(), 1u);
        EXPECT_EQ(uzytki.at(0)["lokalny_id"], Value("A"));
        EXPECT_EQ(klasy, Value::list());
        const std::string text = capture.text();
        // For an unreadable file the opening runs up to the bracket; the error text inside is left
        // unchecked, as it depends on the kind of damage.
        const std::string opening =
            "[WZDE DZIALKI] Plik GML stanu nowego " + path +
            (c.line_end.front() == ')' ? " nie zostal odczytany w calosci (" : "");
        const std::size_t at = text.find(opening);
        ASSERT_NE(at, std::string::npos) << text;
        // Searching from the opening ties the ending to the same message, not to something printed
        // earlier.
        EXPECT_NE(text.find(c.line_end, at), std::string::npos) << text;
    }
    // Neither state holds a contour: the line says no overlay is made, not
    // that the base contours stand in.
    {
        const std::string path = (dir / "bdot500.gml").string();
        kal::console::ConsoleCapture capture;
        // Reuses the file without contours written by the loop, so this block has to run before
        // the folder is removed. The empty sources mean that there is no base state to fall back
        // on.
        const auto [uzytki, klasy] = d::load_state_new_contours(d::ContourSources(), Value(path));
        EXPECT_EQ(uzytki, Value::list());
        const std::string text = capture.text();
        EXPECT_NE(text.find("[WZDE DZIALKI] Ani plik GML stanu nowego " + path +
                            ", ani stan bazowy nie zawieraja konturow uzytkow "
                            "gruntowych - klasouzytki bez nalozenia konturow\n"),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("uzyto konturow stanu bazowego"), std::string::npos) << text;
    }
    std::filesystem::remove_all(dir);
}

TEST_F(egib_sample, recalculated_rows_add_up_to_each_target_area) {
    kal::console::ConsoleCapture capture;
    // No area question and no base polygons are passed; the sums checked below are the register
    // areas.
    const Value result = dc::refresh_state_new_klasouzytki_from_project_contours(
        project_of(extract()), parcels(), dc::BasePolygons());
    ASSERT_EQ(result.size(), parcels().size());
    int recalculated = 0;
    std::map<std::string, std::string> triples;
    for (std::size_t i = 0; i < result.size(); ++i) {
        const Value& row = result.at(i);
        const std::string nr = row["nr"].as_str();
        // The key marks a recalculated parcel. A parcel without it must come back exactly as it
        // went in.
        if (!row.contains("_klasouzytki_z_przeciecia")) {
            EXPECT_EQ(row, parcels().at(i)) << nr;
            continue;
        }
        ++recalculated;
        // Register areas of the sample hold at most four decimals; the rows
        // add up to them to the last unit.
        long units = 0;
        std::string shown;
        for (const Value& r : row["klasouzytki"].elements()) {
            // Areas are text with four decimals, so they are summed as whole units of 0.0001 ha.
            // Rounding each one first keeps binary fractions out of the sum.
            units += std::lround(kal::py::py_float(r["area"].as_str()) * 10000.0);
            // Builds "ofu/ozu/ozk=area" for each row; a missing class leaves its place empty, as
            // in "dr//=0.7550".
            shown += r["ofu"].as_str() + "/" + r.get_or("ozu", Value("")).as_str() + "/" +
                     r.get_or("ozk", Value("")).as_str() + "=" + r["area"].as_str() + " ";
        }
        // For 809/1 the rows give 1176 + 1244 = 2420 units, which is its register area of 0.2420
        // ha.
        EXPECT_EQ(units, std::lround(d::float_ha(parcels().at(i)["pow"]) * 10000.0)) << nr;
        triples[nr] = shown;
    }
    // Two of the 29 parcels keep their old rows. One is 1060/1, where the coverage is 0.2992 /
    // 0.2500 = 1.197, printed as 119.7%.
    EXPECT_EQ(recalculated, 27);
    // The parcel whose register area (0.25 ha) falls short of its geometry
    // (0.2992 ha after the projection correction, which its contours fill)
    // stays, and the line says so.
    EXPECT_NE(capture.text().find(
                  "[WZDE DZIALKI] Pomijam przeliczenie klasouzytkow dla 1060/1: kontury pokrywaja "
                  "119.7% powierzchni dzialki (0.2500 ha w ewidencji, 0.2992 ha z geometrii: "
                  "powierzchnia ewidencyjna rozni sie od geometrii dzialki).\n"),
              std::string::npos)
        << capture.text();
    EXPECT_NE(
        capture.text().find("[WZDE DZIALKI] Przeliczono klasouzytki z konturow dla 27 dzialek.\n"),
        std::string::npos);
    // Read off the file by hand (points on a 0.25 m grid tested against the
    // outlines of the current parcel and contours): 809/1 lies under Br and
    // R, both on soil class R V, in the ratio 0.1186 : 0.1255 of its 0.2443 ha
    // of geometry; 816/2 under Lzr on R V and R IVb, 0.222 : 0.0378 of 0.2597;
    // 1258 under dr alone, which takes no soil class.  Scaled to the register
    // areas (0.242, 0.2552, 0.755) they give these rows.
    EXPECT_EQ(triples["809/1"], "Br/R/V=0.1176 R/R/V=0.1244 ");
    // The scale is 0.2552 / 0.2597 = 0.9827, so 0.0378 becomes 0.0371 and 0.222 becomes 0.2181,
    // together 0.2552.
    EXPECT_EQ(triples["816/2"], "Lzr/R/IVb=0.0371 Lzr/R/V=0.2181 ");
    // A single contour takes the whole register area, whatever the geometry measures.
    EXPECT_EQ(triples["1258"], "dr//=0.7550 ");
}

} // namespace
