// The import on the shared register samples, checked against a reading of
// the files of its own: the features of each register, which of them the
// register has closed (an end of object) and which are superseded versions
// (an end of version without an end of object).

#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/xml/element.hpp"
#include "common/xml/xml.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "sketchboard/feature_bridge/tests/import_fixture.hpp"

namespace fb = kal::sketchboard::feature_bridge;
using fb::testing::ImportTest;
using kal::Value;

namespace {

// Attribute lookup uses the namespace in braces before the local name, so gml:id is found whatever
// prefix the file binds.
constexpr const char* kGml = "http://www.opengis.net/gml/3.2";

// The ids in closed and superseded are always in features too, and no feature is put in both.
// Being sets, they count a repeated id once.
struct Reading {
    std::set<std::string> features;
    std::set<std::string> closed;
    std::set<std::string> superseded;
};

// Compares local names only, so one call serves the different namespaces of the three registers.
// An end element that is empty or holds only white space does not count as an end.
bool has_text_below(const kal::xml::Element& feature, std::string_view local) {
    bool found = false;
    feature.walk([&](const kal::xml::Element& e) {
        if (e.local_name_view() == local &&
            e.text_or_empty().find_first_not_of(" \t\r\n") != std::string::npos) {
            found = true;
        }
        return true;
    });
    return found;
}

Reading read_sample(const std::string& path, const std::string& prefix) {
    Reading reading;
    const auto document = kal::xml::parse_file(path, kal::host::guarded_markup::safe_xml_parser());
    for (const auto& member : document.root().element_children()) {
        for (const auto& feature : member.element_children()) {
            // A prefix match at position 0; features of other registers in the same file are left
            // out of the reading.
            if (feature.local_name().rfind(prefix, 0) != 0) {
                continue;
            }
            const std::string id = feature.get(std::string("{") + kGml + "}id").value_or("");
            reading.features.insert(id);
            // The end of object is tested first because a closed feature may carry an end of
            // version as well; it must then count as closed, not superseded.
            if (has_text_below(feature, "koniecObiekt")) {
                reading.closed.insert(id);
            } else if (has_text_below(feature, "koniecWersjaObiekt")) {
                reading.superseded.insert(id);
            }
        }
    }
    return reading;
}

struct Sample {
    const char* file;
    const char* prefix;
    const char* group;
    // Expected counts for the test's own reading, not for the import's result.
    std::size_t closed;
    std::size_t superseded;
    /// Whether the register reader hands superseded versions over (it leaves
    /// out those of EGiB, so they never reach the import).
    bool reader_keeps_superseded;
};

} // namespace

TEST_F(ImportTest, SharedSamplesEndToEnd) {
    const Sample samples[] = {
        {"dane-EGiB.gml", "EGB_", "EGIB", 2, 18, false},
        {"dane-BDOT500.gml", "OT_", "BDOT", 3, 1, true},
        {"dane-GESUT.gml", "GES_", "GESUT", 5, 7, true},
    };
    for (const Sample& sample : samples) {
        const std::string path = std::string(KAL_SAMPLES_DIR) + "/" + sample.file;
        const Reading reading = read_sample(path, sample.prefix);
        // Checked before any import, so a changed sample file or a fault in the reading stops the
        // test here and is not mistaken for an import error.
        ASSERT_EQ(reading.closed.size(), sample.closed) << sample.file;
        ASSERT_EQ(reading.superseded.size(), sample.superseded) << sample.file;
        for (const bool historical : {false, true}) {
            SCOPED_TRACE(std::string(sample.file) + (historical ? " historical" : ""));
            fb::GmlFileImporter importer(fb::ImporterOptions{.include_historical = historical});
            fb::EntityList entities;
            {
                // The capture lasts only for the import; the inner block ends it before the
                // checks.
                kal::console::ConsoleCapture quiet;
                entities = importer.import_gml(path);
            }
            EXPECT_TRUE(importer.last_import_errors.empty());
            EXPECT_EQ(importer.imported_epsg, 2179);
            const bool with_superseded = historical && sample.reader_keeps_superseded;
            // Superseded versions count only when history is asked for and the reader passes them
            // on. For GESUT the 7 are subtracted in the normal run and kept in the historical one;
            // for EGiB the 18 are subtracted in both.
            const std::size_t converted =
                reading.features.size() - (with_superseded ? 0 : reading.superseded.size());
            const Value& groups = importer.last_import_summary["groups"];
            // The groups the sample does not belong to must be there with a zero.
            for (const char* group : {"EGIB", "BDOT", "GESUT", "OS"}) {
                EXPECT_EQ(groups[group], Value(static_cast<std::int64_t>(
                                             std::string(group) == sample.group ? converted : 0)))
                    << group;
            }
            EXPECT_EQ(importer.last_import_summary["objects"],
                      Value(static_cast<std::int64_t>(converted)));
            // One main entity per object; decorations follow their owners and
            // the label entities (on the description layers) the drawn ones.
            std::map<std::string, fb::EntityPtr> by_id;
            std::size_t main_entities = 0;
            for (const auto& entity : entities) {
                if (!entity->is_decoration && !entity->layer.ends_with("_OPIS")) {
                    // Counted apart from the map: two main entities with one id would share a map
                    // entry, but the count would still come out too high.
                    ++main_entities;
                    by_id[entity->gml_attributes["_formal_gml_id"].as_str()] = entity;
                }
            }
            ASSERT_EQ(main_entities, converted);
            for (const std::string& id : reading.closed) {
                // Must stop the test on a missing id, because the subscript below would insert a
                // null pointer and then follow it. Closed objects are expected in both runs,
                // hidden in the normal one and visible in the historical one.
                ASSERT_EQ(by_id.count(id), 1u) << id;
                EXPECT_EQ(by_id[id]->gml_status, "deleted") << id;
                EXPECT_EQ(by_id[id]->visible, historical) << id;
                EXPECT_FALSE(by_id[id]->gml_attributes["_source_closed_object"].as_str().empty());
            }
            for (const std::string& id : reading.superseded) {
                EXPECT_EQ(by_id.count(id), with_superseded ? 1u : 0u) << id;
            }
            for (const auto& [id, entity] : by_id) {
                // Covers live objects and, in a historical run, the superseded versions, which are
                // expected to look like live ones.
                if (reading.closed.count(id) == 0) {
                    EXPECT_EQ(entity->gml_status, "from_gml") << id;
                    EXPECT_TRUE(entity->visible) << id;
                }
                EXPECT_FALSE(entity->gml_attributes.contains("_source_feature_xml")) << id;
            }
        }
    }
}
