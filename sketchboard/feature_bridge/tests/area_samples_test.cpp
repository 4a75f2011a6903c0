// The area decorations and sketch enrichment on the shared register samples.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/xml/element.hpp"
#include "common/xml/xml.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "sketchboard/feature_bridge/detail/areas.hpp"
#include "sketchboard/feature_bridge/tests/import_fixture.hpp"

namespace fb = kal::sketchboard::feature_bridge;
using fb::testing::ImportTest;

namespace {

std::string sample(const char* name) { return std::string(KAL_SAMPLES_DIR) + "/" + name; }

// Parses the file apart from the importer, which gives the tests a number the import cannot
// influence. Matching on the local name makes the namespace prefix irrelevant.
std::size_t count_features(const std::string& path, std::string_view local) {
    std::size_t count = 0;
    const auto document = kal::xml::parse_file(path, kal::host::guarded_markup::safe_xml_parser());
    document.root().walk([&](const kal::xml::Element& e) {
        count += e.local_name_view() == local ? 1U : 0U;
        return true;
    });
    return count;
}

// Shortest distance from a point to a ring, found by projecting the point onto each edge. The
// distance has no sign, so a point inside and one outside can give the same value; an empty ring
// gives infinity.
double distance_to_outline(const fb::PointXY& p, const std::vector<fb::PointXY>& ring) {
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const fb::PointXY& a = ring[i];
        // The modulo adds the edge from the last vertex back to the first. If the ring already
        // repeats its first vertex, that edge has length zero.
        const fb::PointXY& b = ring[(i + 1) % ring.size()];
        const double dx = b.first - a.first;
        const double dy = b.second - a.second;
        const double len2 = dx * dx + dy * dy;
        // A zero-length edge would divide by zero, so t stays 0 and the distance is taken to its
        // start. For the edge (0,0)-(10,0) and the point (12,3), t is 1.2, clamped to 1, and the
        // distance runs to the end point: hypot(2, 3), about 3.61.
        double t = len2 > 0 ? ((p.first - a.first) * dx + (p.second - a.second) * dy) / len2 : 0.0;
        t = std::clamp(t, 0.0, 1.0);
        best = std::min(best,
                        std::hypot(p.first - (a.first + t * dx), p.second - (a.second + t * dy)));
    }
    return best;
}

fb::EntityList import_quietly(fb::GmlFileImporter& importer, const std::string& path) {
    // Has to be a named local: it must live until the import has returned, or the import would run
    // uncaptured.
    kal::console::ConsoleCapture quiet;
    return importer.import_gml(path);
}

} // namespace

TEST_F(ImportTest, SlopeOfTheSampleGetsItsTicks) {
    const std::string path = sample("dane-BDOT500.gml");
    ASSERT_EQ(count_features(path, "OT_Skarpa"), 1U);
    fb::GmlFileImporter importer(500);
    const fb::EntityList entities = import_quietly(importer, path);
    fb::EntityPtr slope;
    for (const fb::EntityPtr& e : entities) {
        if (!e->is_decoration && e->gml_code == "OTRK") {
            // A second match stops the test, because the ticks below are compared with one slope
            // only.
            ASSERT_EQ(slope, nullptr);
            slope = e;
        }
    }
    ASSERT_NE(slope, nullptr);
    std::size_t ticks = 0;
    for (const fb::EntityPtr& e : entities) {
        // The link back to the slope is weak; the entity list keeps the slope alive, so lock() can
        // be compared by pointer.
        if (e->entity_type != "LINE" || e->decoration_of.lock() != slope) {
            continue;
        }
        ++ticks;
        EXPECT_EQ(e->color, 7);
        EXPECT_EQ(e->linetype, "CONTINUOUS");
        EXPECT_TRUE(e->is_decoration);
        // Each tick starts on the slope's outline, drawn in the same axes.
        EXPECT_LT(distance_to_outline(e->points[0], slope->points), 1e-6);
    }
    // With no ticks at all, the checks in the loop would pass without having run.
    EXPECT_GT(ticks, 0U);
}

TEST_F(ImportTest, RecodedEgibBuildingGetsOneInnerOutline) {
    const std::string path = sample("dane-EGiB.gml");
    fb::GmlFileImporter importer(500);
    const fb::EntityList entities = import_quietly(importer, path);
    std::size_t checked = 0;
    for (const fb::EntityPtr& e : entities) {
        // The buildings themselves, not their labels (on the description layer).
        if (e->is_decoration || e->gml_code != "EGBU" || e->layer.ends_with("_OPIS")) {
            continue;
        }
        // Buildings get no inner outline of their own.
        const fb::EntityPtr sketched = e->clone();
        // The same clone goes through twice with only its code changed, so the code alone decides
        // whether an inner outline is made.
        EXPECT_TRUE(importer.enrich_sketched_entity(sketched).empty());
        sketched->gml_code = "EGBT";
        const fb::EntityList made = importer.enrich_sketched_entity(sketched);
        ASSERT_EQ(made.size(), 1U) << checked;
        const fb::DxfEntity& inner = *made[0];
        EXPECT_EQ(inner.gml_code, "EGBT");
        EXPECT_TRUE(inner.is_closed);
        EXPECT_EQ(inner.decoration_of.lock(), sketched);
        // No vertex comes nearer than 0.5 to the outline (corners at reflex
        // vertices and mitre-limited ones lie farther); the longest edge runs
        // 0.5 inside an edge of the outline.
        double longest = 0.0;
        fb::PointXY middle;
        for (std::size_t i = 0; i < inner.points.size(); ++i) {
            const fb::PointXY& p = inner.points[i];
            const fb::PointXY& q = inner.points[(i + 1) % inner.points.size()];
            EXPECT_GE(distance_to_outline(p, sketched->points), 0.5 - 1e-6);
            // Needed beside the distance check, which an outline offset outwards would pass as
            // well.
            EXPECT_TRUE(fb::detail::areas::point_in_polygon(p.first, p.second, sketched->points));
            const double length = std::hypot(q.first - p.first, q.second - p.second);
            if (length > longest) {
                longest = length;
                middle = {(p.first + q.first) / 2, (p.second + q.second) / 2};
            }
        }
        // The vertex checks set only a lower bound; this one fixes the offset at 0.5 and catches
        // an outline drawn too far in.
        EXPECT_NEAR(distance_to_outline(middle, sketched->points), 0.5, 1e-6);
        ++checked;
    }
    // Expects one non-label EGBU entity per building element in the file, so a building lost in
    // the import fails here.
    EXPECT_EQ(checked, count_features(path, "EGB_Budynek"));
}

TEST_F(ImportTest, EnrichmentDrawsWhatTheImportDrew) {
    fb::GmlFileImporter importer(500);
    // The returned entities are dropped: the run is needed for the _gml_objects it leaves in the
    // importer.
    import_quietly(importer, sample("dane-EGiB.gml"));
    std::size_t compared = 0;
    for (const fb::GMLObjectPtr& building : importer._gml_objects) {
        // Five buildings are enough; the rest are passed over.
        if (!building->is_a("EGB_Budynek") || compared == 5) {
            continue;
        }
        struct Recoding {
            const char* class_name;
            const char* kind;
            const char* code;
        };
        for (const Recoding& r : {Recoding{"EGB_ObiektTrwaleZwiazanyZBudynkiem", "", "EGBT"},
                                  Recoding{"EGB_ObiektTrwaleZwiazanyZBudynkiem", "j", "EGBJ"},
                                  Recoding{"OT_ObiektTrwaleZwiazanyZBudynkami", "i", "OTBI"}}) {
            SCOPED_TRACE(r.code);
            fb::GMLObjectPtr area = fb::GMLObject::make(r.class_name);
            area->geometry_type = kal::host::register_features::GeometryType::POLYGON;
            area->coordinates = building->coordinates;
            // An empty kind leaves the field unset, which is the case expected to give EGBT; "j"
            // on the same class gives EGBJ.
            if (*r.kind != '\0') {
                area->set_field("rodzaj_obiektu", r.kind);
            }
            const fb::EntityList imported = importer._convert_object(*area, {}, {}, {}, {});
            ASSERT_FALSE(imported.empty());
            // The first entity is the area itself and the others are its decorations, hence the i
            // + 1 when the lists are compared.
            ASSERT_EQ(imported[0]->gml_code, r.code);
            const fb::EntityPtr sketched = imported[0]->clone();
            const fb::EntityList enriched = importer.enrich_sketched_entity(sketched);
            // Must stop the test on a mismatch, since the loop below indexes both lists.
            ASSERT_EQ(enriched.size(), imported.size() - 1);
            EXPECT_FALSE(enriched.empty());
            for (std::size_t i = 0; i < enriched.size(); ++i) {
                EXPECT_EQ(enriched[i]->entity_type, imported[i + 1]->entity_type);
                // Exact equality with no tolerance: both routes must compute the same coordinates
                // from the same vertices.
                EXPECT_EQ(enriched[i]->points, imported[i + 1]->points);
                EXPECT_EQ(enriched[i]->linetype, imported[i + 1]->linetype);
                EXPECT_EQ(enriched[i]->gml_code, imported[i + 1]->gml_code);
            }
        }
        ++compared;
    }
    EXPECT_EQ(compared, 5U);
}
