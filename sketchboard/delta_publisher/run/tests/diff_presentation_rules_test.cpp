// The register file writer of the versioned export never generates a
// presentation beside an object written from, or carried forward from, its
// source snapshot; a newly built object with the same label gets one.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/sys/fs.hpp"
#include "common/xml/xml.hpp"
#include "host/arc_vertices/arc_vertices.hpp"
#include "host/graphic_annotations/graphic_annotations.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "host/height_links/height_links.hpp"
#include "host/scatter_set_rules/scatter_set_rules.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"
#include "sketchboard/delta_publisher/tests/fixture.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

namespace fs = std::filesystem;
namespace rf = kal::host::register_features;

class diff_presentation_rules : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        kal::host::scatter_set_rules::register_standin();
        kal::host::arc_vertices::register_standin();
        kal::host::graphic_annotations::register_standin();
        kal::host::height_links::register_standin();
        m_dir.emplace(kal::fs::make_temp_dir_beside(fs::path(::testing::TempDir()) / "x", "pres"));
    }

    /// The local names of the features the writer puts in the file of `objects`.
    std::vector<std::string> written(const std::vector<dpd::GMLObjectPtr>& objects) {
        const std::string path =
            (m_dir->path() / ("f" + std::to_string(m_files++) + ".gml")).string();
        dpd::write_diff_gml(objects, path, rf::GMLNamespace::BDOT500, "urn:ogc:def:crs:EPSG::2178",
                            "roznicowy");
        const auto document = kal::xml::parse(kal::fs::read_file_bytes(path),
                                              kal::host::guarded_markup::safe_xml_parser());
        std::vector<std::string> names;
        for (const auto& member : document.root().element_children()) {
            if (member.local_name() != "featureMember") {
                continue;
            }
            for (const auto& feature : member.element_children()) {
                names.push_back(feature.local_name());
            }
        }
        return names;
    }

    std::optional<kal::fs::TempDir> m_dir;
    int m_files = 0;
};

bool map_or_empty_has(const Value& map, const char* key) {
    return map.is_map() && map.find(key) != nullptr;
}

/// The first BDOT500 fence of the sample shown by no presentation of its own,
/// converted with the given status; its label asks for a presentation.
dpd::GMLObjectPtr labelled_fence(const std::string& status, bool keep_snapshot) {
    kal::sketchboard::drawing_loader::RORIZUImporter importer;
    const auto entities = dp::entities_from_register_objects(
        importer.import_file(std::string(KAL_SAMPLES_DIR) + "/dane-BDOT500.gml"));
    EntityList labels;
    for (const auto& ent : entities) {
        if (ent->gml_code != "OTOG" || ent->gml_status != "from_gml" ||
            map_or_empty_has(ent->gml_original_attributes, rf::SOURCE_PRESENTATION_XMLS_ATTR)) {
            continue;
        }
        ent->gml_status = status;
        if (status == "modified") {
            ent->points.front().first += 0.5;
        }
        auto obj = dpd::entity_to_gml_object(ent, labels, "", "2025-03-01T12:00:00");
        if (!obj) {
            continue;
        }
        Value attrs = obj->attributes;
        attrs.set("_cad_explicit_presentation", Value(true));
        if (!keep_snapshot) {
            attrs.erase(rf::SOURCE_FEATURE_XML_ATTR);
        }
        obj->attributes = attrs;
        return obj;
    }
    return nullptr;
}

} // namespace

TEST_F(diff_presentation_rules, no_presentation_is_generated_beside_a_source_snapshot) {
    dp::load();
    struct Case {
        const char* note;
        const char* status;
        bool snapshot;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"unchanged, from its snapshot", "from_gml", true, {"OT_Ogrodzenia"}},
        {"modified, carried forward from its snapshot", "modified", true, {"OT_Ogrodzenia"}},
        // The same label without a snapshot: the presentation is generated.
        {"modified, built anew", "modified", false, {"OT_Ogrodzenia", "PrezentacjaGraficzna"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        const auto fence = labelled_fence(c.status, c.snapshot);
        ASSERT_TRUE(fence);
        EXPECT_EQ(written({fence}), c.expected);
    }
}
