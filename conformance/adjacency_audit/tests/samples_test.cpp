// The building-collision check on the shared register samples: BDOT500 and
// GESUT objects against the buildings of the EGiB file.  Every reported pair
// is confirmed by a separate GEOS computation on coordinates read here
// straight from the files.

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "common/geom/geometry.hpp"
#include "common/xml/xml.hpp"
#include "conformance/adjacency_audit/adjacency_audit.hpp"
#include "host/guarded_markup/guarded_markup.hpp"

namespace aa = kal::conformance::adjacency_audit;

namespace {

const char* GML = "http://www.opengis.net/gml/3.2";

// KAL_SAMPLES_DIR is both an environment variable and a macro set at build time; the variable wins
// when it exists. One that is set but empty still wins and gives "/name", a path from the file
// system root.
std::string sample(const std::string& name) {
    const char* dir = std::getenv("KAL_SAMPLES_DIR");
    return std::string(dir != nullptr ? dir : KAL_SAMPLES_DIR) + "/" + name;
}

kal::xml::Document load(const std::string& name) {
    return kal::xml::parse_file(sample(name), kal::host::guarded_markup::safe_xml_parser());
}

// The feature of that gml:id, straight from the tree.
std::optional<kal::xml::Element> by_id(const kal::xml::Document& doc, const std::string& id) {
    // Stays empty when no element carries the id, so a caller has to test the result before using
    // it.
    std::optional<kal::xml::Element> found;
    doc.root().walk([&](const kal::xml::Element& e) {
        if (e.get(std::string("{") + GML + "}id") == id) {
            found = e;
            return false;
        }
        return true;
    });
    return found;
}

// Reads coordinates two at a time. Reading stops at the first token that is not a number, and a
// last number without a partner is dropped: "1 2 3" gives the single pair (1, 2). Blank text gives
// an empty vector.
std::vector<kal::geom::Coord> numbers(const std::string& text) {
    std::istringstream in(text);
    std::vector<kal::geom::Coord> out;
    double x = 0;
    double y = 0;
    while (in >> x >> y) {
        out.push_back({x, y});
    }
    return out;
}

// A plain reading: every posList of the feature as a ring when closed, else
// a line; every lone pos as a point.
kal::geom::Geometry plain_geometry(const kal::xml::Element& feature) {
    std::vector<kal::geom::Geometry> parts;
    feature.walk([&](const kal::xml::Element& e) {
        if (e.namespace_uri() != GML) {
            return true;
        }
        if (e.local_name() == "posList") {
            auto c = numbers(e.text_or_empty());
            // A ring needs at least four positions, the closing one included, and its ends must be
            // exactly equal. A closed list of three therefore falls through to the line branch,
            // and a single position adds nothing.
            if (c.size() >= 4 && c.front() == c.back()) {
                parts.push_back(kal::geom::polygon(c));
            } else if (c.size() >= 2) {
                parts.push_back(kal::geom::line_string(c));
            }
        } else if (e.local_name() == "pos") {
            auto c = numbers(e.text_or_empty());
            if (!c.empty()) {
                parts.push_back(kal::geom::point(c[0].x, c[0].y));
            }
        }
        return true;
    });
    // Merging the parts into one geometry lets a feature with several posLists or points be
    // compared by a single predicate call.
    return kal::geom::unary_union(parts);
}

} // namespace

TEST(BuildingCollisionSamples, CollisionsConfirmedByAPlainReading) {
    const auto egib = load("dane-EGiB.gml");
    const auto bdot = load("dane-BDOT500.gml");
    const auto gesut = load("dane-GESUT.gml");
    const auto results = aa::check_bdot500_gesut_under_buildings({{"dane-BDOT500.gml", bdot.root()},
                                                                  {"dane-GESUT.gml", gesut.root()},
                                                                  {"dane-EGiB.gml", egib.root()}});
    // The keys must match the paths passed to the check, because docs.at(path) below throws for a
    // path it does not hold. The map stores pointers, so the three documents have to outlive it.
    std::map<std::string, const kal::xml::Document*> docs = {
        {"dane-BDOT500.gml", &bdot}, {"dane-GESUT.gml", &gesut}, {"dane-EGiB.gml", &egib}};
    // Counts every reported error, while the set below folds equal pairs together. Comparing both
    // with the expected pairs at the end also catches a pair reported twice: the set would still
    // match, but the total would be 3 instead of 2.
    std::size_t total = 0;
    std::set<std::pair<std::string, std::string>> reported;
    for (const auto& [path, result] : results) {
        // A file that appears in the results must carry at least one error; an entry with an empty
        // list fails the test.
        ASSERT_FALSE(result.errors.empty());
        for (const auto& e : result.errors) {
            ++total;
            reported.insert({e.gml_id, e.gml_id_2});
            // The first id belongs to the object and is looked up in the file the error was
            // reported for; the second is the building's and is looked up in the EGiB file.
            const auto element = by_id(*docs.at(path), e.gml_id);
            const auto building = by_id(egib, e.gml_id_2);
            // Both optionals are dereferenced just below, so a failed lookup has to end the test
            // here.
            ASSERT_TRUE(element && building) << e.gml_id;
            const auto outline = plain_geometry(*building);
            const auto object = plain_geometry(*element);
            // Interiors meet after the outline is shrunk by 2 cm; they do
            // not merely touch the outline.
            EXPECT_TRUE(outline.buffer(-0.02).relate_pattern(object, "T********")) << e.gml_id;
            // touches() holds when two geometries share boundary points but no interior points, so
            // it must be false for a real collision.
            EXPECT_FALSE(outline.touches(object)) << e.gml_id;
        }
    }
    const std::set<std::pair<std::string, std::string>> expected = {
        {"PL.PZGIK.0000.GESUT_86337106-2540-2207-3322-277627428282_2022-05-10T11-49-36",
         "PL.PZGiK.1004.EGiB_43048625-0236-6268-1728-726164634813_2022-05-10T11-50-35"},
        {"PL.PZGIK.0000.GESUT_87105384-2340-7128-3787-374837833634_2022-05-10T11-49-36",
         "PL.PZGiK.1004.EGiB_23514373-4520-5366-3634-086588533530_2022-05-10T11-50-35"},
    };
    EXPECT_EQ(reported, expected);
    EXPECT_EQ(total, expected.size());

    // The whole scan, read plainly: active buildings against active BDOT500
    // and GESUT objects (not blocks nor fixtures of buildings).  Pairs that
    // only touch an outline are found too, and are not among the reported.
    auto active_features = [](const kal::xml::Document& doc, const std::string& prefix) {
        std::vector<kal::xml::Element> out;
        // Only features that are direct children of a featureMember directly under the root are
        // taken; nested elements are not features here.
        for (const auto& member : doc.root().element_children()) {
            if (member.local_name() != "featureMember") {
                continue;
            }
            for (const auto& f : member.element_children()) {
                const std::string name = f.local_name();
                // rfind with position 0 can match only at the start of the name, so this is a
                // "starts with" test. The two names after it would pass the "OT_" prefix and are
                // left out by hand.
                if (name.rfind(prefix, 0) != 0 || name == "OT_BlokBudynku" ||
                    name == "OT_ObiektTrwaleZwiazanyZBudynkami") {
                    continue;
                }
                // An end element counts only when it holds something other than white space, so an
                // empty koniecObiekt leaves the feature active. The end date itself is not
                // compared with today's date.
                bool ended = false;
                f.walk([&](const kal::xml::Element& e) {
                    const std::string l = e.local_name();
                    if ((l == "koniecObiekt" || l == "koniecWersjiObiektu" ||
                         l == "koniecWersjaObiekt") &&
                        e.text_or_empty().find_first_not_of(" \t\r\n") != std::string::npos) {
                        ended = true;
                    }
                    return true;
                });
                if (!ended) {
                    out.push_back(f);
                }
            }
        }
        return out;
    };
    std::set<std::pair<std::string, std::string>> scanned;
    std::size_t touching = 0;
    const auto buildings = active_features(egib, "EGB_Budynek");
    // Object geometries are built once here, because the loop below pairs each of them with every
    // building.
    std::vector<std::pair<std::string, kal::geom::Geometry>> objects;
    for (const auto* doc : {&bdot, &gesut}) {
        for (const auto& prefix : {"OT_", "GES_"}) {
            for (const auto& f : active_features(*doc, prefix)) {
                objects.emplace_back(f.get(std::string("{") + GML + "}id").value_or(""),
                                     plain_geometry(f));
            }
        }
    }
    for (const auto& b : buildings) {
        const auto outline = plain_geometry(b);
        // Shrunk once per building and reused for all objects.
        const auto inner = outline.buffer(-0.02);
        for (const auto& [id, object] : objects) {
            // intersects() is also true for a shared boundary, so this first filter keeps the
            // pairs that merely touch. An object that enters the outline by less than the 2 cm
            // margin also passes here and ends up in the touching count.
            if (!outline.intersects(object)) {
                continue;
            }
            if (inner.relate_pattern(object, "T********")) {
                scanned.insert({id, b.get(std::string("{") + GML + "}id").value_or("")});
            } else {
                ++touching;
            }
        }
    }
    EXPECT_EQ(scanned, expected);
    // Shows that the samples do contain pairs the check has to leave out; with none, the equality
    // above would say nothing about touching objects.
    EXPECT_GT(touching, 0U);
}
