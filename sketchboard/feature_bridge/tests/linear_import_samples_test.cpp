// The linear marks of the drawing import of the shared BDOT500 sample,
// checked against a reading of the file of its own: every fence, gate,
// wicket and the one OT_Komunikacja line of kind "z" gets its code's marks,
// and no other object any linear mark.

#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/xml/element.hpp"
#include "common/xml/xml.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "sketchboard/feature_bridge/tests/import_fixture.hpp"

namespace fb = kal::sketchboard::feature_bridge;
using fb::testing::ImportTest;

namespace {

constexpr const char* kGml = "http://www.opengis.net/gml/3.2";

/// One line of a dispatch code as the file has it: the code its kind
/// gives, and its vertices in drawing axes (easting, northing).
struct Line {
    std::string code;
    std::vector<fb::PointXY> points;
};

// Returns the first non-empty text found under this local name, whatever the prefix; empty matches
// are passed over. The callback returns true each time, so the `text.empty()` test is what keeps a
// later match from replacing the first.
std::string child_text(const kal::xml::Element& feature, std::string_view local) {
    std::string text;
    feature.walk([&](const kal::xml::Element& e) {
        if (text.empty() && e.local_name_view() == local) {
            text = e.text_or_empty();
        }
        return true;
    });
    return text;
}

/// The lines of the four dispatch codes, by gml:id.
std::map<std::string, Line> read_dispatch_lines(const std::string& path) {
    const std::map<std::string, std::string> fence_codes = {
        {"o", "OTOO"}, {"b", "OTOB"}, {"f", "OTOF"}};
    std::map<std::string, Line> lines;
    const auto document = kal::xml::parse_file(path, kal::host::guarded_markup::safe_xml_parser());
    for (const auto& member : document.root().element_children()) {
        for (const auto& feature : member.element_children()) {
            std::string code;
            if (feature.local_name() == "OT_Ogrodzenia") {
                const auto it = fence_codes.find(child_text(feature, "rodzajOgrodzenia"));
                code = it == fence_codes.end() ? "" : it->second;
            } else if (feature.local_name() == "OT_Komunikacja" &&
                       child_text(feature, "rodzajObiektu") == "z") {
                code = "OTKZ";
            }
            // A fence kind outside the table, or an OT_Komunikacja of another kind, arrives here
            // without a code and is left out. The test below then expects that object to carry no
            // linear mark.
            if (code.empty()) {
                continue;
            }
            Line line{code, {}};
            // The list holds northing before easting, so each pair is read in that order and
            // stored swapped. A failed read ends the loop, which also drops an unpaired last
            // number.
            std::istringstream numbers(child_text(feature, "posList"));
            double north = 0.0;
            double east = 0.0;
            while (numbers >> north >> east) {
                line.points.emplace_back(east, north);
            }
            // A second feature with the same gml:id, or a second one without any, would replace
            // the first and lower the counts asserted below.
            lines[feature.get(std::string("{") + kGml + "}id").value_or("")] = line;
        }
    }
    return lines;
}

double length_of(const std::vector<fb::PointXY>& points) {
    double total = 0.0;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        total += std::hypot(points[i + 1].first - points[i].first,
                            points[i + 1].second - points[i].second);
    }
    return total;
}

/// The linear marks among decorations, by kind: fence dots and barrier
/// circles, gate and wicket arcs, beaks, sleepers and cableway squares.
std::map<std::string, int> linear_marks(const std::vector<fb::EntityPtr>& decorations) {
    std::map<std::string, int> out;
    for (const fb::EntityPtr& e : decorations) {
        // The radius 0.175 holds at 1:500, so the function fits an importer of that scale. Dots
        // and barrier circles share it and differ by the opaque fill. A decoration that matches
        // none of the cases is not counted.
        if (e->entity_type == "CIRCLE" && std::abs(e->radius - 0.175) < 1e-12) {
            ++out[e->fill_opaque ? "barrier" : "dot"];
        } else if (e->entity_type == "LWPOLYLINE" && e->points.size() == 13 && !e->is_closed) {
            ++out["arc"];
        } else if (e->entity_type == "LINE" && e->lineweight == 35) {
            ++out["stroke"];
        } else if (e->entity_type == "LWPOLYLINE" && e->fill_opaque) {
            ++out["square"];
        }
    }
    return out;
}

} // namespace

TEST_F(ImportTest, BdotSampleDispatchLinesGetTheirMarksAndNothingElseAny) {
    const std::string path = std::string(KAL_SAMPLES_DIR) + "/dane-BDOT500.gml";
    const std::map<std::string, Line> lines = read_dispatch_lines(path);
    std::map<std::string, int> lines_by_code;
    for (const auto& [id, line] : lines) {
        ++lines_by_code[line.code];
    }
    // Stops the test when the reading of the sample itself goes wrong: with an empty or partial
    // map the loop below would compare against too few lines. The four counts add up to 54.
    ASSERT_EQ(lines_by_code,
              (std::map<std::string, int>{{"OTKZ", 1}, {"OTOB", 14}, {"OTOF", 10}, {"OTOO", 29}}));

    // The reading above does not leave out historical lines, so the import must keep them too, or
    // the two sides would cover different objects.
    fb::GmlFileImporter importer(500, fb::ImporterOptions{.include_historical = true});
    fb::EntityList entities;
    {
        kal::console::ConsoleCapture quiet;
        entities = importer.import_gml(path);
    }
    ASSERT_TRUE(importer.last_import_errors.empty());
    // The decorations of each main entity, found through their links.
    std::map<const fb::DxfEntity*, std::vector<fb::EntityPtr>> decorations;
    std::map<std::string, fb::EntityPtr> main_by_id;
    for (const fb::EntityPtr& entity : entities) {
        if (entity->is_decoration) {
            // The raw pointer is only a key; `entities` keeps the objects alive while the map is
            // in use. A decoration whose link had expired would land under the null key and be
            // missing from its owner's marks.
            decorations[entity->decoration_of.lock().get()].push_back(entity);
        } else if (!entity->layer.ends_with("_OPIS")) {
            main_by_id[entity->gml_attributes["_formal_gml_id"].as_str()] = entity;
        }
    }
    int dotted = 0;
    for (const auto& [id, entity] : main_by_id) {
        SCOPED_TRACE(id + " " + entity->gml_code);
        const std::map<std::string, int> marks = linear_marks(decorations[entity.get()]);
        const auto line = lines.find(id);
        if (line == lines.end()) {
            EXPECT_TRUE(marks.empty());
            continue;
        }
        const Line& expected = line->second;
        ASSERT_EQ(entity->gml_code, expected.code);
        ASSERT_EQ(entity->points.size(), expected.points.size());
        std::map<std::string, int> want;
        if (expected.code == "OTOB") {
            want["arc"] = 2;
        } else if (expected.code == "OTOF") {
            want["arc"] = 1;
        } else if (expected.code == "OTKZ") {
            want["stroke"] = 4;
        } else {
            // Dots at 3.75 + 7.5 k below the length.
            const double length = length_of(expected.points);
            if (length > 3.75) {
                // Counts the k from 0 up for which 3.75 + 7.5 k is strictly less than the length.
                // A length of 20 gives ceil(16.25 / 7.5) = 3, dots at 3.75, 11.25 and 18.75; a
                // length of 11.25 gives 1. A shorter fence gets no `dot` key at all, because a key
                // holding 0 would not equal the empty result.
                want["dot"] = static_cast<int>(std::ceil((length - 3.75) / 7.5));
                ++dotted;
            }
        }
        EXPECT_EQ(marks, want);
        for (const fb::EntityPtr& mark : decorations[entity.get()]) {
            EXPECT_EQ(mark->gml_code, expected.code);
        }
        if (expected.code == "OTOB") {
            // The arcs meet at the middle of the gate line.
            const fb::PointXY& a = expected.points.front();
            const fb::PointXY& b = expected.points.back();
            for (const fb::EntityPtr& mark : decorations[entity.get()]) {
                // One arc ends at the middle and the other starts there, so the nearer of an arc's
                // two ends is measured.
                if (mark->points.size() == 13) {
                    const double to_middle =
                        std::hypot(mark->points.back().first - (a.first + b.first) / 2,
                                   mark->points.back().second - (a.second + b.second) / 2);
                    const double from_middle =
                        std::hypot(mark->points.front().first - (a.first + b.first) / 2,
                                   mark->points.front().second - (a.second + b.second) / 2);
                    EXPECT_LT(std::min(to_middle, from_middle), 1e-9);
                }
            }
        }
    }
    // The loop above goes through the imported entities, so a line the importer dropped would pass
    // unnoticed without this check in the other direction.
    for (const auto& [id, line] : lines) {
        EXPECT_EQ(main_by_id.count(id), 1U) << id;
    }
    // Guards against a run in which hardly any fence is long enough to test the dot count.
    EXPECT_GT(dotted, 10);
}
