// Entities made from the register samples against a reading of the
// coordinates straight from the files: each feature's geometry kind, its
// members (curves of a multicurve) and their coordinates, swapped from the
// register's northing-first order to drawing axes.

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/xml/xml.hpp"
#include "sketchboard/window_cutter/tests/sample_fixture.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

namespace wc = kal::sketchboard::window_cutter;
using namespace kal::sketchboard::delta_publisher::testing;

namespace {

// Only elements of this namespace count as geometry or positions. A feature whose geometry lies in
// another namespace keeps an empty kind and is left out of the map.
constexpr const char* k_gml = "http://www.opengis.net/gml/3.2";

// What the file says about one feature, built without the importer, so that an error in the
// importer cannot hide in both sides of a comparison.
struct FileGeometry {
    std::string feature; // the feature's class, e.g. "EGB_Budynek"
    std::string kind;    // "Polygon", "Curve", "MultiCurve", "Point" or "MultiPoint"
    // A Polygon has one part per ring in file order, a MultiCurve one per child element. A Curve
    // or Point has a single part, and a MultiPoint joins its points into one.
    std::vector<std::vector<kal::geom::Coord>> parts;
};

// Expects two ordinates per position, separated by white space. "10 20 30 40" gives (20, 10) and
// (40, 30). Empty text gives an empty list.
std::vector<kal::geom::Coord> drawing_coords(const std::string& text) {
    std::istringstream in(text);
    std::vector<double> numbers;
    // Reading ends at the first token that is not a number, and what follows it is dropped without
    // an error.
    for (double value = 0.0; in >> value;) {
        numbers.push_back(value);
    }
    std::vector<kal::geom::Coord> coords;
    // Testing i + 1 keeps the loop inside the list for an odd count: of three numbers, the last is
    // ignored.
    for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) {
        coords.push_back({numbers[i + 1], numbers[i]});
    }
    return coords;
}

// The coordinates of every position list or position under `element`, joined.
std::vector<kal::geom::Coord> coords_under(const kal::xml::Element& element) {
    std::vector<kal::geom::Coord> coords;
    for (const auto& node : element.iter_descendants()) {
        if (node.is(k_gml, "posList") || node.is(k_gml, "pos")) {
            for (const auto& c : drawing_coords(node.text_or_empty())) {
                // Consecutive curve segments repeat the point they share. Segments "1 2 3 4" and
                // "3 4 5 6" therefore give three points, not four. Only neighbours are compared,
                // so the closing point of a ring, equal to its first, stays.
                if (coords.empty() || !(coords.back() == c)) {
                    coords.push_back(c);
                }
            }
        }
    }
    return coords;
}

// Geometry by local id and version of every feature of a register file.
std::map<std::string, FileGeometry> read_file_geometry(const char* name) {
    const auto document =
        kal::xml::parse_file(std::string(KAL_SAMPLES_DIR) + "/" + name, kal::xml::ParserConfig{});
    std::map<std::string, FileGeometry> out;
    // Features are expected two levels below the root, each inside a member element.
    for (const auto& member : document.root().element_children()) {
        for (const auto& feature : member.element_children()) {
            std::string local_id;
            std::string version;
            FileGeometry geometry;
            geometry.feature = feature.local_name();
            for (const auto& node : feature.iter_descendants()) {
                // The first identifier met in the walk wins; further ones nested deeper in the
                // feature do not replace it.
                if (node.local_name() == "lokalnyId" && local_id.empty()) {
                    local_id = node.text_or_empty();
                }
                if (node.local_name() == "wersjaId" && version.empty()) {
                    version = node.text_or_empty();
                }
                // Once a geometry is taken, the elements within it, such as the Curve inside a
                // MultiCurve, must not be taken again. This relies on the walk reaching the outer
                // element first. The test stands after the identifier checks so that identifiers
                // following the geometry are still read.
                if (!geometry.kind.empty() || node.namespace_uri() != k_gml) {
                    continue;
                }
                const std::string kind = node.local_name();
                if (kind == "MultiPoint") {
                    geometry.kind = kind;
                    geometry.parts.push_back(coords_under(node));
                } else if (kind == "MultiCurve") {
                    geometry.kind = kind;
                    // One part per member keeps the count of members visible; the fence test
                    // asserts that it is one.
                    for (const auto& curve_member : node.element_children()) {
                        geometry.parts.push_back(coords_under(curve_member));
                    }
                } else if (kind == "Polygon" || kind == "Curve" || kind == "Point") {
                    geometry.kind = kind;
                    // Rings are stored in file order, and the polygon test takes the first as the
                    // outer one.
                    for (const auto& ring : node.element_children()) {
                        if (ring.is(k_gml, "exterior") || ring.is(k_gml, "interior")) {
                            geometry.parts.push_back(coords_under(ring));
                        }
                    }
                    // A Curve or Point has no ring children, so the loop above adds nothing and
                    // its positions are gathered here as a single part.
                    if (kind != "Polygon") {
                        geometry.parts.push_back(coords_under(node));
                    }
                }
            }
            // A feature without a local id or a known geometry is left out. A missing version is
            // accepted and gives a key ending in "|".
            if (!local_id.empty() && !geometry.kind.empty()) {
                // Versions of one object get separate entries; a repeated id and version replaces
                // the earlier entry.
                out[local_id + "|" + version] = geometry;
            }
        }
    }
    return out;
}

class window_cutter_sample_files : public wc::testing::SampleTest {
protected:
    // Must build the same "id|version" form as read_file_geometry, or no entity would find its
    // feature.
    static std::string key_of(const Entity& e) { return e.gml_local_id + "|" + e.gml_version_id; }
};

TEST_F(window_cutter_sample_files, parcels_and_buildings_equal_their_rings_in_the_file) {
    const auto file = read_file_geometry("dane-EGiB.gml");
    std::size_t compared = 0, surfaces = 0;
    for (const auto& e : read("dane-EGiB.gml")) {
        const auto it = file.find(key_of(*e));
        // The end check comes first because the iterator may be read only when the key was found.
        if (it == file.end() || (it->second.feature != "EGB_DzialkaEwidencyjna" &&
                                 it->second.feature != "EGB_Budynek")) {
            continue;
        }
        ++surfaces;
        SCOPED_TRACE(key_of(*e));
        const auto g = wc::entity_to_geometry(*e);
        // An assertion, not an expectation, since the lines below dereference the optional.
        ASSERT_TRUE(g);
        EXPECT_EQ(g->geom_type(), "Polygon");
        EXPECT_TRUE(g->is_valid());
        EXPECT_EQ(wc::flatten_geometry(&*g).size(), 1u);
        ASSERT_EQ(it->second.kind, "Polygon");
        // The first part is the outer ring and the rest are holes. The Polygon must have at least
        // one ring, as begin() + 1 and front() need an element.
        std::vector<std::vector<kal::geom::Coord>> holes(it->second.parts.begin() + 1,
                                                         it->second.parts.end());
        const auto ring = kal::geom::polygon(it->second.parts.front(), holes);
        // A ring that is invalid in the file cannot be compared for equality, but the entity made
        // from it must still be valid, as checked above.
        if (ring.is_valid()) {
            ++compared;
            EXPECT_TRUE(g->equals(ring));
        }
    }
    // The drawing holds the current version of each object.
    std::set<std::string> objects;
    for (const auto& [key, geometry] : file) {
        if (geometry.feature == "EGB_DzialkaEwidencyjna" || geometry.feature == "EGB_Budynek") {
            // Cutting the key at "|" merges the versions of an object, so "A|1" and "A|2" count
            // once. A missing or doubled entity then shows as a difference from surfaces.
            objects.insert(key.substr(0, key.find('|')));
        }
    }
    EXPECT_EQ(surfaces, objects.size());
    // Without these lower bounds the test would pass on a drawing where nothing matched.
    EXPECT_GT(surfaces, 50u);
    EXPECT_GT(compared, 0u);
}

TEST_F(window_cutter_sample_files, single_member_fences_are_the_lines_of_their_member) {
    const auto file = read_file_geometry("dane-BDOT500.gml");
    std::size_t fences = 0;
    for (const auto& e : read("dane-BDOT500.gml")) {
        const auto it = file.find(key_of(*e));
        if (it == file.end() || it->second.kind != "MultiCurve") {
            continue;
        }
        SCOPED_TRACE(key_of(*e));
        // Guards the use of front() below and the premise of the test: one part means one member.
        ASSERT_EQ(it->second.parts.size(), 1u);
        ++fences;
        // A multicurve of one member reports no separate lines; its geometry is a plain
        // LineString.
        EXPECT_TRUE(wc::gml_multicurve_lines(*e).empty());
        const auto g = wc::entity_to_geometry(*e);
        ASSERT_TRUE(g);
        EXPECT_EQ(g->geom_type(), "LineString");
        EXPECT_TRUE(g->equals(kal::geom::line_string(it->second.parts.front())));
        EXPECT_EQ(wc::flatten_geometry(&*g).size(), 1u);
    }
    // The exact count belongs to this sample file and has to change with it.
    EXPECT_EQ(fences, 53u);
}

TEST_F(window_cutter_sample_files, utility_lines_and_points_keep_their_coordinates) {
    const auto file = read_file_geometry("dane-GESUT.gml");
    std::map<std::string, std::set<std::string>> by_kind;
    for (const auto& e : read("dane-GESUT.gml")) {
        const auto it = file.find(key_of(*e));
        if (it == file.end()) {
            continue;
        }
        SCOPED_TRACE(key_of(*e));
        const auto g = wc::entity_to_geometry(*e);
        ASSERT_TRUE(g);
        // Exact zeros: the coordinates compared below are not approximations of curves.
        EXPECT_EQ(wc::curve_linearization_error(*e), 0.0);
        EXPECT_EQ(wc::gml_multicurve_linearization_error(*e), 0.0);
        // Read before the kind is known, so whatever kind the feature has, it needs at least one
        // part.
        const auto& coords = it->second.parts.front();
        if (it->second.kind == "Curve") {
            EXPECT_EQ(g->geom_type(), "LineString");
            EXPECT_TRUE(g->equals(kal::geom::line_string(coords)));
        } else if (it->second.kind == "Point") {
            EXPECT_EQ(g->geom_type(), "Point");
            EXPECT_TRUE(g->equals(kal::geom::point(coords.front().x, coords.front().y)));
        }
        EXPECT_EQ(wc::flatten_geometry(&*g).size(), 1u);
        // Sets of local ids let several versions of one object count once, as on the file's side
        // below.
        by_kind[it->second.kind].insert(e->gml_local_id);
    }
    std::map<std::string, std::set<std::string>> objects;
    for (const auto& [key, geometry] : file) {
        objects[geometry.kind].insert(key.substr(0, key.find('|')));
    }
    // Every utility line and point object of the file was compared.
    EXPECT_EQ(by_kind["Curve"], objects["Curve"]);
    EXPECT_EQ(by_kind["Point"], objects["Point"]);
    // Indexing a map by a missing kind yields an empty set, so two empty sets would compare equal
    // above. The bounds exclude that.
    EXPECT_GT(by_kind["Curve"].size(), 50u);
    EXPECT_GT(by_kind["Point"].size(), 50u);
}

} // namespace
