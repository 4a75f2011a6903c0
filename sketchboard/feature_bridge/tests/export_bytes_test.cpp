// The files the versioned differential export writes for the register
// samples as the drawing import makes them, edited as a user edits them,
// byte for byte: at a fixed time every byte is known, so a change in how the
// export finds its objects (indexes, caches) cannot change what it writes.
// The digests are those of the files this export wrote before its lookups
// were indexed.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/sys/clock.hpp"
#include "common/sys/fs.hpp"
#include "common/sys/hash.hpp"
#include "host/height_caption_sharing/height_caption_sharing.hpp"
#include "host/height_links/height_links.hpp"
#include "host/older_schema_preview/older_schema_preview.hpp"
#include "host/register_field_rules/register_field_rules.hpp"
#include "host/register_palettes/register_palettes.hpp"
#include "host/zoning_plan_reader/zoning_plan_reader.hpp"
#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"
#include "sketchboard/delta_publisher/tests/export_fixture.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"
#include "sketchboard/feature_bridge/tests/fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

namespace fs = std::filesystem;

class export_bytes : public ExportTest {
protected:
    export_bytes() : ExportTest("diff-export-bytes") {}
    void SetUp() override {
        ExportTest::SetUp();
        kal::sketchboard::feature_bridge::testing::register_host();
        kal::host::register_field_rules::register_standin();
        kal::host::zoning_plan_reader::register_standin();
        kal::host::register_palettes::register_standin();
        kal::host::height_caption_sharing::register_standin();
        kal::host::older_schema_preview::register_standin();
    }

    static EntityList read(const std::string& name) {
        const kal::console::ConsoleMute mute;
        kal::sketchboard::feature_bridge::GmlFileImporter importer;
        return importer.import_gml(sample_file(name));
    }
};

/// Moves every `step`-th outline of each of the given object types (counted
/// per type, current register objects only) by 0.3 m along the first axis.
std::size_t move_outlines(const EntityList& entities, const std::vector<std::string>& object_types,
                          int step) {
    std::map<std::string, int> counters;
    std::size_t moved = 0;
    for (const auto& ent : entities) {
        const std::string type = dpd::entity_object_type(*ent);
        if (std::find(object_types.begin(), object_types.end(), type) == object_types.end() ||
            ent->gml_status != "from_gml" || ent->is_decoration || ent->points.size() < 2 ||
            ent->gml_local_id.empty()) {
            continue;
        }
        if (counters[type]++ % step != 0) {
            continue;
        }
        for (auto& point : ent->points) {
            point.first += 0.3;
        }
        ent->gml_status = "modified";
        ++moved;
    }
    return moved;
}

} // namespace

TEST_F(export_bytes, edited_samples_give_the_same_files_at_a_fixed_time) {
    namespace hl = kal::host::height_links;
    struct Case {
        const char* sample;
        const char* baza;
        std::vector<std::string> outlines;
        std::map<std::string, std::string> digests; // file name -> sha256
        long modified;                              // new versions written
    };
    const std::vector<Case> cases = {
        {"dane-EGiB.gml",
         "EGIB",
         {"EGB_Budynek"},
         {{"wynik-EGiB.gml", "342818671f5b5cd8f7ec38c5aaab26a9a64ae9677279042d424d73514014b791"}},
         10},
        {"dane-BDOT500.gml",
         "BDOT500",
         {"OT_Ogrodzenia"},
         {{"wynik-BDOT500.gml",
           "82d7376aa97bb23370142f2c6c75920cff0997944ab26874a83e634da92fca38"}},
         11},
        {"dane-GESUT.gml",
         "GESUT",
         {"GES_PrzewodWodociagowy"},
         {{"wynik-GESUT.gml", "9dac1740a36e19c871f16a35857229cb60731685eff83a7a67a0f8e78a158efb"}},
         8},
    };
    const kal::clock::ScopedFixedClock clock(kal::DateTime(2025, 6, 2, 10, 20, 30));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample);
        fs::remove_all(out);
        fs::create_directories(out);
        const auto entities = read(c.sample);
        EXPECT_GT(move_outlines(entities, c.outlines, 5), 1u);
        if (std::string(c.baza) == "GESUT") {
            // Two elevation points moved: their utility objects get new
            // versions linked to the points' new versions.
            int heights = 0;
            for (const auto& ent : entities) {
                if (hl::is_height(*ent) && ent->gml_status == "from_gml" && !ent->is_decoration &&
                    ent->points.size() == 1 && !ent->gml_local_id.empty()) {
                    if (heights == 2 || heights == 5) {
                        ent->points[0].second += 0.3;
                        ent->gml_status = "modified";
                    }
                    ++heights;
                }
            }
            EXPECT_GT(heights, 5);
        }
        dp::DiffExportOptions options;
        options.source_gml_path = sample_file(c.sample);
        const auto result = dp::eksportuj_gml_roznicowy(entities, "aktualizacja", {c.baza},
                                                        out.string(), "wynik", options);
        ASSERT_TRUE(result["bledy"].empty()) << kal::py::py_str(result["bledy"]);
        EXPECT_EQ(result["zmodyfikowane"].as_int(), c.modified);
        std::map<std::string, std::string> digests;
        for (const auto& entry : fs::directory_iterator(out)) {
            const std::string name = entry.path().filename().string();
            if (name.size() > 4 && name.substr(name.size() - 4) == ".gml") {
                digests[name] = kal::hash::sha256_file_hex(entry.path());
            }
        }
        EXPECT_EQ(digests, c.digests);
    }
}
