// Overhead lines of the shared GESUT sample through the drawing import: each
// line whose course (`przebieg`) is "n" becomes a continuous axis with its
// overhead line type recorded and its marks as decorations; no other object
// gets any.

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/plugin.hpp"
#include "common/xml/element.hpp"
#include "common/xml/xml.hpp"
#include "host/aerial_line_arrangement/aerial_line_arrangement.hpp"
#include "host/aerial_line_stations/aerial_line_stations.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "sketchboard/feature_bridge/tests/import_fixture.hpp"

namespace fb = kal::sketchboard::feature_bridge;
using fb::testing::ImportTest;
using kal::Value;

namespace {

namespace ala = kal::host::aerial_line_arrangement;
namespace als = kal::host::aerial_line_stations;
constexpr const char* kGml = "http://www.opengis.net/gml/3.2";

/// The voltage class (`typPrzewodu`) of every line of the file whose course is "n", by gml:id.
std::map<std::string, std::string> overhead_lines(const std::string& path) {
    std::map<std::string, std::string> lines;
    const auto document = kal::xml::parse_file(path, kal::host::guarded_markup::safe_xml_parser());
    for (const auto& member : document.root().element_children()) {
        for (const auto& feature : member.element_children()) {
            // With start position 0, rfind can match at the very beginning alone, so this is a
            // prefix test: longer names that start with GES_Przewod count as lines too.
            if (feature.local_name().rfind("GES_Przewod", 0) != 0) {
                continue;
            }
            // Declared inside the loop so that no value carries over from the feature before. A
            // feature without a course keeps "" and is left out below.
            std::string course;
            std::string voltage;
            for (const auto& field : feature.element_children()) {
                if (field.local_name() == "przebieg") {
                    course = field.text_or_empty();
                } else if (field.local_name() == "typPrzewodu") {
                    voltage = field.text_or_empty();
                }
            }
            // Decided after all fields have been read, so the order of przebieg and typPrzewodu
            // within the feature does not matter.
            if (course == "n") {
                // The attribute is looked up by its namespace in braces followed by the local
                // name. Lines without a gml:id would share the key "" and overwrite one another.
                lines[feature.get(std::string("{") + kGml + "}id").value_or("")] = voltage;
            }
        }
    }
    return lines;
}

// What one import left behind, keyed by gml:id so that it can be compared with the file. The
// entity pointers keep the main objects alive after the full list goes out of scope at the end of
// import_sample.
struct Imported {
    std::map<std::string, fb::EntityPtr> main_by_id;
    std::map<std::string, int> overhead_decorations;
    // Marks whose owner is unset, expired or not a main object.
    int other_overhead_decorations = 0;
    // Keyed by code, a space and the gml:id, so a message repeated for the same line shows as a
    // count of 2.
    std::map<std::string, int> diagnostics;
};

Imported import_sample(const std::string& path) {
    fb::GmlFileImporter importer;
    fb::EntityList entities;
    {
        // The capture covers the import alone; its block ends before the expectations.
        kal::console::ConsoleCapture quiet;
        entities = importer.import_gml(path);
    }
    EXPECT_TRUE(importer.last_import_errors.empty());
    Imported out;
    // Raw pointers can serve as keys here because `entities` holds the objects until the function
    // returns.
    std::map<const fb::DxfEntity*, std::string> id_of;
    for (const fb::EntityPtr& e : entities) {
        // A main object is neither a decoration nor a label. Labels carry the same kind of layer
        // name with the suffix _OPIS and would otherwise take the place of their object under its
        // id.
        if (!e->is_decoration && !e->layer.ends_with("_OPIS")) {
            const std::string id = e->gml_attributes["_formal_gml_id"].as_str();
            out.main_by_id[id] = e;
            id_of[e.get()] = id;
        }
    }
    // A second pass, because the ids of all owners must be known before a mark is assigned,
    // wherever the mark stands in the list.
    for (const fb::EntityPtr& e : entities) {
        if (e->technical_role != "overhead_vector_v1") {
            continue;
        }
        // An expired or empty owner locks to null, which is no key of the map, so such a mark
        // falls to the other count.
        const auto owner = id_of.find(e->decoration_of.lock().get());
        EXPECT_TRUE(e->is_decoration);
        if (owner == id_of.end()) {
            ++out.other_overhead_decorations;
        } else {
            ++out.overhead_decorations[owner->second];
        }
    }
    for (const fb::PresentationDiagnostic& d : importer.last_presentation_diagnostics) {
        if (d.code.rfind("OVERHEAD_", 0) == 0) {
            ++out.diagnostics[d.code + " " + d.gmlId];
        }
    }
    return out;
}

} // namespace

// Reads the expected lines straight from the XML first, so the import is compared with the file
// and not with its own result.
TEST_F(ImportTest, OverheadLinesOfTheGesutSampleBecomeContinuousAxesWithTheirMarks) {
    const std::string path = std::string(KAL_SAMPLES_DIR) + "/dane-GESUT.gml";
    const std::map<std::string, std::string> lines = overhead_lines(path);
    const std::string prefix = "PL.PZGIK.0000.GESUT_";
    // Our reading of the four overhead lines: their class and the lines of
    // their compact marks (chevrons of two lines at 5, 15, ... from both ends
    // of every segment up to its middle; groups of two at 6, 18, ... for "s").
    const std::map<std::string, std::pair<std::string, int>> expected{
        {prefix + "87105384-2340-7128-3787-374837833634_2022-05-10T11-49-36", {"n", 52}},
        {prefix + "86337106-2540-2207-3322-277627428282_2022-05-10T11-49-36", {"n", 28}},
        {prefix + "82530573-7713-6882-2846-178056312334_2022-05-10T11-49-36", {"s", 72}},
        {prefix + "54125637-3716-4146-8833-212874864411_2022-05-10T11-49-36", {"n", 8}},
    };
    // Equal sizes here and every expected id found below together mean the two sets of ids are the
    // same.
    ASSERT_EQ(lines.size(), expected.size());
    for (const auto& [id, want] : expected) {
        ASSERT_EQ(lines.count(id), 1u) << id;
        EXPECT_EQ(lines.at(id), want.first) << id;
    }

    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "full span symbols" : "compact");
        // The setting lives in the registered module, not in the importer, so it has to be set
        // before each import and stays in force after it.
        kal::plugin::Registry::instance()
            .find<ala::Api>(ala::MODULE_NAME)
            ->settings.full_span_symbol = full;
        const Imported imported = import_sample(path);
        // Stays empty in the full mode, which therefore expects no OVERHEAD_ message.
        std::map<std::string, int> want_diagnostics;
        for (const auto& [id, want] : expected) {
            SCOPED_TRACE(id);
            ASSERT_EQ(imported.main_by_id.count(id), 1u);
            const fb::EntityPtr& axis = imported.main_by_id.at(id);
            EXPECT_EQ(axis->gml_code, "SUEP");
            EXPECT_EQ(axis->linetype, "CONTINUOUS");
            EXPECT_EQ(axis->lineweight, 18);
            // Only class "s" keeps the plain name; the three "n" lines get the one ending in _NN.
            EXPECT_EQ(axis->gml_attributes[als::OVERHEAD_SOURCE_LINETYPE_KEY],
                      Value(want.first == "s" ? "LINIA_NAPOWIETRZNA" : "LINIA_NAPOWIETRZNA_NN"));
            EXPECT_EQ(axis->gml_attributes["_cad_overhead_layout"],
                      Value(full ? "full_span_symbol" : "compact"));
            // No pole of the file stands within the tolerance on a line: one span each.
            EXPECT_EQ(imported.overhead_decorations.count(id) ? imported.overhead_decorations.at(id)
                                                              : 0,
                      full ? 2 : want.second);
            // The compact form reports itself once for each line.
            if (!full) {
                want_diagnostics["OVERHEAD_COMPACT_FALLBACK " + id] = 1;
            }
        }
        // With each expected id checked above, an equal size rules out marks on any further main
        // object.
        EXPECT_EQ(imported.overhead_decorations.size(), expected.size());
        EXPECT_EQ(imported.other_overhead_decorations, 0);
        EXPECT_EQ(imported.diagnostics, want_diagnostics);
        // The other direction: main objects outside the four lines must lack the key altogether,
        // not merely hold an empty value.
        for (const auto& [id, entity] : imported.main_by_id) {
            if (expected.count(id) == 0) {
                EXPECT_FALSE(entity->gml_attributes.contains(als::OVERHEAD_SOURCE_LINETYPE_KEY))
                    << id;
            }
        }
    }
}
