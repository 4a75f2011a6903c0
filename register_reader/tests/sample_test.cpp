// The register sample read by parse_gml, checked against this test's own
// reading of the same file.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "common/sys/fs.hpp"
#include "common/text/text.hpp"
#include "register_reader/tests/fixtures.hpp"

namespace kal::register_reader {
namespace {

using namespace testing;

// The KAL_SAMPLES_DIR environment variable is looked up at run time and wins over the build-time
// constant of the same name, so one binary can be pointed at another sample directory without a
// rebuild.
std::string sample_path() {
    const char* shared = std::getenv("KAL_SAMPLES_DIR");
    return (std::filesystem::path(shared != nullptr ? shared : KAL_SAMPLES_DIR) / "dane-EGiB.gml")
        .string();
}

// Attributes are looked up by namespace URI and local name, so the prefix a file binds to that
// namespace does not matter.
const std::string kGml = "{http://www.opengis.net/gml/3.2}id";

// Walks the element for a node of this local name whose text is not blank and returns that text
// stripped. An empty result means either that there is no such node or that it holds only
// whitespace; callers cannot tell the two apart.
std::string child_text(const xml::Element& element, const std::string& local) {
    std::string found;
    element.walk([&](const xml::Element& node) {
        if (node.local_name() == local && !text::py_strip(node.full_text()).empty()) {
            found = text::py_strip(node.full_text());
            return false;
        }
        return true;
    });
    return found;
}

// An object version counts as current only while both end markers are missing or blank. One filled
// marker is enough to exclude it.
bool current(const xml::Element& element) {
    return child_text(element, "koniecWersjaObiekt").empty() &&
           child_text(element, "koniecObiekt").empty();
}

// Holds one raw XML tree and two parse_gml results, all built once for the suite. The tests walk
// the tree with named(), child_text() and current() to work out what the parser should have
// returned, then compare. "extract" is the default read and "base" the read with the contours
// switched off.
struct Sample : ::testing::Test {
    static void SetUpTestSuite() {
        ensure_standins();
        document = std::make_unique<xml::Document>(
            xml::parse(fs::read_file_bytes(sample_path()), xml::ParserConfig{}));
        console::ConsoleCapture capture;
        extract = parse_gml(sample_path());
        // The first capture is still alive here, so the two nest; they end in reverse order when
        // the function returns.
        console::ConsoleCapture quiet;
        base = parse_gml(sample_path(), /*use_kontury=*/false);
    }
    static void TearDownTestSuite() { document.reset(); }

    // Matches come back in walk order, which the building comparison relies on. The callback
    // returns true even after a match, so the search goes on to further ones.
    static std::vector<xml::Element> named(const std::string& local) {
        std::vector<xml::Element> found;
        document->root().walk([&](const xml::Element& node) {
            if (node.local_name() == local) {
                found.push_back(node);
            }
            return true;
        });
        return found;
    }

    // Throws when the number is absent, so a missing parcel fails the test by its number instead
    // of yielding an empty value.
    static const Value& parcel(const Value& from, const std::string& nr) {
        for (const auto& p : from["parcels"].elements()) {
            if (p["nr"].as_str() == nr) {
                return p;
            }
        }
        throw std::runtime_error("no parcel " + nr);
    }

    // Static because GoogleTest constructs a new fixture object for each test, while these results
    // must outlive them.
    static inline std::unique_ptr<xml::Document> document;
    static inline Value extract;
    static inline Value base;
};

TEST_F(Sample, CurrentParcelsPointsBuildingsAndContours) {
    EXPECT_EQ(extract["epsg_kod"], Value("EPSG:2179"));
    EXPECT_EQ(extract["status_odczytu"], Value("ok"));
    EXPECT_TRUE(extract["blad_odczytu"].is_none());
    std::set<std::string> parcels;
    for (const auto& element : named("EGB_DzialkaEwidencyjna")) {
        if (current(element)) {
            parcels.insert(*element.get(kGml));
        }
    }
    std::set<std::string> read;
    for (const auto& p : extract["parcels"].elements()) {
        read.insert(p["gml_id"].as_str());
    }
    EXPECT_EQ(read, parcels);
    // Two empty sets would also compare equal, so this makes sure the sample really holds current
    // parcels.
    EXPECT_GT(parcels.size(), 0U);

    // Every current point once, by identifier and gml:id: the file has two
    // points numbered D.061304_5.0012.0, both listed.
    std::set<std::pair<std::string, std::string>> points;
    for (const auto& element : named("EGB_PunktGraniczny")) {
        if (current(element)) {
            // the file leaves most idPunktu empty: the point is then named by
            // its gml:id less the "_<date>T<time>" of its version
            const std::string id = child_text(element, "idPunktu");
            const std::string gml_id = *element.get(kGml);
            // For a prefix "P1" the underscore is at index 2, ten date characters follow, "T" sits
            // at 2 + 11 = 13, and eight time characters end the string at size 22; 22 - 2 gives
            // the 20 checked below. The assertions run in this order so that neither the
            // subtraction nor the index is reached without an underscore.
            const std::size_t version = gml_id.rfind('_');
            ASSERT_NE(version, std::string::npos) << gml_id;
            ASSERT_EQ(gml_id.size() - version, 20U) << gml_id;
            ASSERT_EQ(gml_id[version + 11], 'T') << gml_id;
            points.emplace(id.empty() ? gml_id.substr(0, version) : id, gml_id);
        }
    }
    // A multiset keeps repeats: a point the parser listed twice would appear twice here but once
    // in the expected side, and the comparison would fail.
    std::multiset<std::pair<std::string, std::string>> listed;
    for (const auto& p : extract["punkty_graniczne"].elements()) {
        listed.emplace(p["full_id"].as_str(), p["gml_id"].as_str());
    }
    EXPECT_EQ(listed,
              (std::multiset<std::pair<std::string, std::string>>(points.begin(), points.end())));

    // Vectors make the order part of the check. There is no current() filter, so buildings with an
    // end marker are expected too.
    std::vector<std::string> buildings;
    for (const auto& element : named("EGB_Budynek")) {
        buildings.push_back(*element.get(kGml));
    }
    std::vector<std::string> read_buildings;
    for (const auto& b : extract["buildings"].elements()) {
        read_buildings.push_back(b["gml_id"].as_str());
        if (kGeometryBuilt) { // without the library a building has only the references it carries
            EXPECT_FALSE(b["dzialki_gml_ids"].empty()) << b["id"].as_str();
        }
    }
    EXPECT_EQ(read_buildings, buildings);

    // Only contours with a filled OFU are expected in the extract, whereas the classification
    // contours below are counted without a condition.
    std::size_t land_use = 0;
    for (const auto& element : named("EGB_KonturUzytkuGruntowego")) {
        land_use += child_text(element, "OFU").empty() ? 0 : 1;
    }
    EXPECT_EQ(extract["kontury_uzytkow"].size(), land_use);
    EXPECT_EQ(extract["kontury_klasyfikacyjne"].size(), named("EGB_KonturKlasyfikacyjny").size());
}

TEST_F(Sample, OneParcelInFull) {
    std::optional<xml::Element> element;
    for (const auto& candidate : named("EGB_DzialkaEwidencyjna")) {
        if (child_text(candidate, "idDzialki") == "061304_5.0012.809/1" && current(candidate)) {
            element = candidate;
        }
    }
    ASSERT_TRUE(element);
    const auto tokens = text::py_split(child_text(*element, "posList"));
    const Value& p = parcel(extract, "809/1");
    EXPECT_EQ(p["id_full"], Value("061304_5.0012.809/1"));
    EXPECT_EQ(p["gml_id"], Value(*element->get(kGml)));
    EXPECT_EQ(p["pow"], Value(child_text(*element, "poleEwidencyjne")));
    EXPECT_EQ(p["obreb"], Value("Obręb 0012"));
    EXPECT_EQ(p["dokladnosc_reprezentacji_pola"],
              Value(child_text(*element, "dokladnoscReprezentacjiPola")));
    // The list alternates x and y, so 10 tokens make 5 vertices and, with the closing one dropped,
    // 4 border points. This is fatal on mismatch because the loop indexes by the token count.
    // Coordinates are compared as text, so their written digits must survive.
    ASSERT_EQ(p["_points"].size(), tokens.size() / 2);
    for (std::size_t i = 0; i < tokens.size() / 2; ++i) {
        EXPECT_EQ(p["_points"][i]["x"], Value(tokens[2 * i]));
        EXPECT_EQ(p["_points"][i]["y"], Value(tokens[2 * i + 1]));
        EXPECT_EQ(p["_points"][i]["w_gml"], Value(true)) << i;
    }
    // the ring closes on its first vertex: one boundary point fewer than vertices
    EXPECT_EQ(p["border_points"].size(), tokens.size() / 2 - 1);

    // From the description: the parcel's own land-use element as written.
    const Value& described = parcel(base, "809/1");
    if (kGeometryBuilt) {
        // From the contours the rows are rescaled to the register area.
        EXPECT_EQ(dump(p["klasouzytki"]),
                  R"([{"ofu": "Br", "ozu": "R", "ozk": "V", "area": "0.1176"}, )"
                  R"({"ofu": "R", "ozu": "R", "ozk": "V", "area": "0.1244"}])");
        ASSERT_TRUE(p["powierzchnia_warning"].is_map());
        EXPECT_EQ(p["powierzchnia_warning"]["pow_rejestr"], Value(0.242));
    } else {
        // no contour overlay without the geometry library: the description's
        // row, rescaled to the register area
        ASSERT_EQ(p["klasouzytki"].size(), 1U);
        for (const char* key : {"ofu", "ozu", "ozk"}) {
            EXPECT_EQ(p["klasouzytki"][0][key], described["klasouzytki"][0][key]) << key;
        }
        char area[32];
        // Four decimals are always written, so 0.242 becomes "0.2420".
        std::snprintf(area, sizeof area, "%.4f",
                      std::stod(child_text(*element, "poleEwidencyjne")));
        EXPECT_EQ(p["klasouzytki"][0]["area"], Value(std::string(area)));
    }
    // Here the area is the element's own "powierzchnia", not rescaled, and no warning is expected.
    EXPECT_EQ(dump(described["klasouzytki"]),
              "[{\"ofu\": \"" + child_text(*element, "OFU") + "\", \"ozu\": \"" +
                  child_text(*element, "OZU") + "\", \"ozk\": \"" + child_text(*element, "OZK") +
                  "\", \"area\": \"" + child_text(*element, "powierzchnia") + "\"}]");
    EXPECT_TRUE(described["powierzchnia_warning"].is_none());
    // Switching the contours off changes how parcels get their land use, but the contour list
    // itself is still read.
    EXPECT_EQ(base["kontury_uzytkow"].size(), extract["kontury_uzytkow"].size());
}

} // namespace
} // namespace kal::register_reader

namespace kal::register_reader {
namespace {

using namespace testing;

// The sample cut in half: the parser finds it unfinished on the last line of
// the cut, one past its end.  None of the records of the first half is
// passed on, and the extract says the read failed.
TEST(SampleCut, HalfOfTheFileIsAFailedReadWithNoRecords) {
    const std::string bytes = fs::read_file_bytes(sample_path());
    const std::string half = bytes.substr(0, bytes.size() / 2);
    // Both kinds of record must occur before the cut; otherwise the empty lists checked below
    // would prove nothing.
    ASSERT_NE(half.find("EGB_DzialkaEwidencyjna"), std::string::npos);
    ASSERT_NE(half.find("EGB_Budynek"), std::string::npos);
    const long line = 1 + static_cast<long>(std::count(half.begin(), half.end(), '\n'));
    const std::string last_line = half.substr(half.rfind('\n') + 1);
    const std::string path = write_file(half);
    ensure_standins();
    // The capture has to exist before parse_gml runs, since the message is checked in its text.
    console::ConsoleCapture capture;
    const Value extract = parse_gml(path);
    const std::string output = capture.text();
    // The expected text stops at the semicolon; what follows it is left open, hence the substring
    // search.
    const std::string expected = "Krytyczny błąd parsowania: plik „" + path +
                                 "” nie jest poprawnym dokumentem XML: błąd w wierszu " +
                                 std::to_string(line) + ", kolumnie " +
                                 std::to_string(last_line.size() + 1) + "; ";
    EXPECT_NE(output.find(expected), std::string::npos) << output;
    for (const char* list : {"parcels", "buildings", "punkty_graniczne", "kontury_uzytkow",
                             "kontury_klasyfikacyjne"}) {
        EXPECT_EQ(extract[list].size(), 0U) << list;
    }
    EXPECT_EQ(extract["status_odczytu"], Value("blad"));
    ASSERT_TRUE(extract["blad_odczytu"].is_str());
    // The reason stored in the extract must be the same one printed to the console.
    EXPECT_NE(output.find("Krytyczny błąd parsowania: " + extract["blad_odczytu"].as_str()),
              std::string::npos);
}

} // namespace
} // namespace kal::register_reader
