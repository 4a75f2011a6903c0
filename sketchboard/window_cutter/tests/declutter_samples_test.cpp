// The label road on the register samples: the entities the drawing import
// makes, cut to an extent across the sheet, then the surface labels brought
// into their polygons and the colliding labels moved apart.  The results are
// checked against an own reading of the sample file.

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/text/text.hpp"
#include "common/xml/element.hpp"
#include "common/xml/xml.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "sketchboard/feature_bridge/tests/import_fixture.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/detail/internal.hpp"
#include "sketchboard/window_cutter/tables.hpp"
#include "sketchboard/window_cutter/tests/fixture.hpp"

namespace kal::sketchboard::window_cutter {
namespace {

namespace fb = kal::sketchboard::feature_bridge;
using kal::geom::Geometry;

// Attribute names are looked up as "{namespace}name", so these have to equal the namespaces of the
// sample file character for character.
constexpr const char* kGml = "http://www.opengis.net/gml/3.2";
constexpr const char* kXlink = "http://www.w3.org/1999/xlink";

class declutter_samples : public fb::testing::ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        testing::register_module_standins();
    }
    void TearDown() override {
        unload_for_tests();
        ImportTest::TearDown();
    }

    static std::string sample(const char* name) {
        return std::string(KAL_SAMPLES_DIR) + "/" + name;
    }

    static fb::EntityList import(const std::string& path) {
        fb::GmlFileImporter importer;
        // A named object, so the capture lasts until the import has returned.
        const kal::console::ConsoleCapture quiet;
        return importer.import_gml(path);
    }
};

/// The insertion points (x, y) of the file's presentations of parcels, read
/// from the GML: a presentation whose represented object is a parcel feature.
std::vector<std::pair<double, double>> parcel_presentations(const std::string& path) {
    const auto document = kal::xml::parse_file(path, kal::host::guarded_markup::safe_xml_parser());
    // Parcels and presentations are gathered separately and joined at the end, because a
    // presentation may stand in the file before the parcel it refers to.
    std::set<std::string> parcels;
    std::vector<std::pair<std::string, std::pair<double, double>>> presentations;
    for (const auto& member : document.root().element_children()) {
        for (const auto& feature : member.element_children()) {
            const std::string name = feature.local_name();
            if (name == "EGB_DzialkaEwidencyjna") {
                parcels.insert(feature.get(std::string("{") + kGml + "}id").value_or(""));
            } else if (name == "PrezentacjaGraficzna") {
                std::string href;
                std::optional<std::pair<double, double>> at;
                // Visits the descendants of the presentation; returning true keeps the walk going.
                // The first position is kept, and later ones are ignored through the check on at.
                feature.walk([&](const kal::xml::Element& e) {
                    if (e.local_name_view() == "obiektPrzedstawiany") {
                        href = e.get(std::string("{") + kXlink + "}href").value_or("");
                    } else if (e.local_name_view() == "pos" && !at) {
                        std::istringstream text(e.text_or_empty());
                        double northing = 0.0;
                        double easting = 0.0;
                        text >> northing >> easting;
                        // The file gives northing before easting, while the drawing uses x for
                        // easting, so the pair is swapped here.
                        at = std::pair{easting, northing};
                    }
                    return true;
                });
                if (at) {
                    presentations.emplace_back(href, *at);
                }
            }
        }
    }
    std::vector<std::pair<double, double>> points;
    for (const auto& [href, at] : presentations) {
        // The reference has to equal the parcel's id as written; no prefix is removed.
        if (parcels.contains(href)) {
            points.push_back(at);
        }
    }
    return points;
}

// Built from the current position and rotation, so calling it after decluttering gives the new
// place. The label needs at least one point.
Geometry footprint_of(const Entity& label) {
    return label_footprint(label.points[0].first, label.points[0].second, label.text_content,
                           label.text_height, {label.text_rotation});
}

bool is_label(const Entity& e) { return e.entity_type == "TEXT" || e.entity_type == "MTEXT"; }

TEST_F(declutter_samples, egib_sheet) {
    const std::string path = sample("dane-EGiB.gml");
    const auto entities = import(path);
    const Geometry extent = kal::geom::box(8430800, 5723950, 8431100, 5724120);
    const auto [kept, removed] = classify_and_clip(entities, extent);
    ASSERT_FALSE(kept.empty());

    const auto first = normalize_surface_labels_to_polygons(kept);
    // The index is filled from the normalised entities, since labels may have been moved into
    // their polygons by then; positions taken from kept could be out of date.
    LabelCollisionIndex index;
    index.add_from_entities(first.entities);
    // Keyed by address: decluttering moves the entities in place, so the old position has to be
    // copied before the call and can be found again through the same pointer.
    std::map<const Entity*, std::pair<std::pair<double, double>, double>> before;
    for (const auto& e : first.entities) {
        if (is_label(*e) && !e->points.empty()) {
            before[e.get()] = {e->points[0], e->text_rotation};
        }
    }
    // Without a collision at the start the checks on moved labels would have nothing to prove.
    ASSERT_GT(count_colliding_labels(first.entities), 0);
    const auto result = declutter_labels(first.entities, extent, index);
    EXPECT_GT(result.moved, 0);

    std::vector<EntityPtr> moved;
    std::vector<EntityPtr> moved_outside;
    for (const auto& e : first.entities) {
        const auto old = before.find(e.get());
        if (old == before.end() || old->second.first == e->points[0]) {
            continue;
        }
        // The fallback for point codes shifts a label by its text height along both axes: from
        // (100, 200) with height 2 to (102, 202). Such a label is left out of the overlap and
        // parent checks but can still be listed as outside.
        const auto [x0, y0] = old->second.first;
        const double h = e->text_height;
        // The point rule's fallback is taken although it may collide.
        const bool fallback =
            POINT_CODES().contains(e->gml_code) && e->points[0] == std::pair{x0 + h, y0 + h};
        if (!fallback) {
            moved.push_back(e);
        }
        if (!extent.contains(kal::geom::point(e->points[0].first, e->points[0].second))) {
            moved_outside.push_back(e);
        }
    }
    // No two moved labels overlap.
    for (std::size_t i = 0; i < moved.size(); ++i) {
        for (std::size_t j = i + 1; j < moved.size(); ++j) {
            EXPECT_FALSE(footprint_of(*moved[i]).intersects(footprint_of(*moved[j])))
                << moved[i]->text_content << " / " << moved[j]->text_content;
        }
    }
    // Each moved surface label not set outside lies in a piece of its parent object.
    for (const auto& label : moved) {
        // Labels set outside the extent are skipped, because they are tied to their object by a
        // leader or lie away from it and need not be in its polygon.
        const std::string& code = label->gml_code;
        if (!(EGIB_SURFACE_CODES().contains(code) || code == "OTBU") ||
            std::find(moved_outside.begin(), moved_outside.end(), label) != moved_outside.end()) {
            continue;
        }
        const kal::Value* parent = label->gml_attributes.find("label_parent_local_id");
        ASSERT_NE(parent, nullptr) << label->text_content;
        bool inside = false;
        // Clipping can leave several closed pieces with the same code and local id, so the search
        // runs over the whole list and one piece that holds the label is enough.
        for (const auto& e : first.entities) {
            if (e->gml_code == code && e->gml_local_id == parent->as_str() && e->is_closed &&
                !e->is_decoration) {
                const auto polygon = entity_to_geometry(*e);
                // The small buffer absorbs rounding where the footprint touches the outline. The
                // whole footprint has to be covered, not just the insertion point.
                inside = inside || (polygon && polygon->buffer(1e-6).covers(footprint_of(*label)));
            }
        }
        EXPECT_TRUE(inside) << code << " " << label->text_content;
    }
    // Each leader runs from under a parcel label outside the extent to the
    // centroid of the part of a parcel inside it.
    for (const auto& leader : result.leaders) {
        // The first two points are the ends of the line under the text, the last is the target in
        // the parcel.
        ASSERT_GE(leader->points.size(), 2U);
        bool under = false;
        for (const auto& label : moved_outside) {
            const auto [x, y] = label->points[0];
            // Width is counted in code points, not bytes: "12/3" with height 2 gives 4 * 2 * 0.6 =
            // 4.8. A byte count would make labels with letters outside ASCII too wide.
            const double w = static_cast<double>(kal::text::code_point_len(label->text_content)) *
                             label->text_height * 0.6;
            // A set, because the line may be drawn from either end. It sits 0.15 below the
            // insertion point.
            const std::set<double> ends{leader->points[0].first, leader->points[1].first};
            under = under || (label->gml_code == "EGDE" &&
                              std::abs(leader->points[0].second - (y - 0.15)) < 1e-9 &&
                              ends == std::set<double>{x, x + w});
        }
        EXPECT_TRUE(under);
        bool to_centroid = false;
        const auto target =
            kal::geom::point(leader->points.back().first, leader->points.back().second);
        for (const auto& e : first.entities) {
            if (e->gml_code == "EGDE" && e->is_closed && !e->is_decoration) {
                if (const auto polygon = entity_to_geometry(*e)) {
                    // The centroid is that of the part within the extent; for a parcel crossing
                    // the border the centroid of the whole could lie off the sheet.
                    to_centroid = to_centroid ||
                                  polygon->intersection(extent).centroid().distance(target) < 1e-6;
                }
            }
        }
        EXPECT_TRUE(to_centroid);
    }
    // The parcel labels are the file's parcel presentations on the sheet.
    std::size_t on_sheet = 0;
    // The expected number comes straight from the XML and not through the importer, so a label
    // lost or doubled on import, clipping or normalising makes the counts differ.
    for (const auto& [x, y] : parcel_presentations(path)) {
        on_sheet += extent.covers(kal::geom::point(x, y)) ? 1 : 0;
    }
    std::size_t parcel_labels = 0;
    for (const auto& e : first.entities) {
        parcel_labels +=
            is_label(*e) && e->gml_code == "EGDE" && is_active_for_cartography(e.get()) ? 1 : 0;
    }
    // Keeps the equality below from passing with two counts of zero.
    EXPECT_GT(on_sheet, 5U);
    EXPECT_EQ(parcel_labels, on_sheet);
}

TEST_F(declutter_samples, gesut_elevation_labels_stay) {
    const auto entities = import(sample("dane-GESUT.gml"));
    const Geometry extent = kal::geom::box(8430700, 5723900, 8431200, 5724200);
    const auto [kept, removed] = classify_and_clip(entities, extent);
    LabelCollisionIndex index;
    index.add_from_entities(kept);
    GeometryIndex linework;
    linework.add_from_entities(kept);
    // Position and rotation are copied because the label is shared with the lists passed on, and a
    // move in place would change both sides of the comparison.
    struct Elevation {
        EntityPtr label;
        std::pair<double, double> at;
        double rotation;
    };
    std::vector<Elevation> elevations;
    std::size_t colliding = 0;
    for (const auto& e : kept) {
        if (is_label(*e) && e->gml_code.starts_with("GES_Rzedna") && !e->points.empty()) {
            elevations.push_back({e, e->points[0], e->text_rotation});
            // Collisions are counted against other labels and against linework, before anything is
            // moved.
            colliding += has_any_collision(e->points[0].first, e->points[0].second, e->text_content,
                                           e->text_height, e->text_rotation, index, {&linework, e})
                             ? 1
                             : 0;
        }
    }
    ASSERT_GT(elevations.size(), 10U);
    // Some of them meet other labels or lines, so the rule is exercised.
    EXPECT_GT(colliding, 0U);
    // Runs normalising and decluttering in one call. At least one other label has to move, which
    // shows that the elevation labels stay by rule and not because nothing happened.
    const auto road = declutter_sheet_labels(kept, extent);
    EXPECT_GT(road.declutter.moved, 0);
    for (const auto& [label, at, rotation] : elevations) {
        EXPECT_EQ(label->points[0], at) << label->text_content;
        EXPECT_EQ(label->text_rotation, rotation) << label->text_content;
        // Unchanged values on the pointer do not show that the label survived, so its presence in
        // the resulting list is checked as well.
        EXPECT_NE(std::find(road.second.entities.begin(), road.second.entities.end(), label),
                  road.second.entities.end());
    }
}

} // namespace
} // namespace kal::sketchboard::window_cutter
