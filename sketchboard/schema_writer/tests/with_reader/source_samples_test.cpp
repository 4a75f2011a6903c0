// Register objects read from the sample register files keep their
// identifiers, versions and source presentations through the writers of
// identifiers and source members: what the writers keep verbatim equals the
// source feature in exclusive canonical form.  A test executable of its own,
// built when the register reader (drawing_loader) is part of the build.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/xml/xml.hpp"
#include "host/graphic_annotations/graphic_annotations.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "host/landuse_areas/landuse_areas.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/schema_writer/tests/test_support.hpp"

namespace {

using namespace schema_writer_test;
namespace dl = kal::sketchboard::drawing_loader;

// Fixture run once per sample file. The base class is already a test fixture, so only the
// parameter interface is added to it, and GetParam gives the file name. The base set-up is called
// explicitly, since the override replaces it, and the two host modules are registered before any
// file is read.
class source_samples : public SchemaWriterTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        SchemaWriterTest::SetUp();
        kal::host::graphic_annotations::register_standin();
        kal::host::landuse_areas::register_standin();
    }
};

std::string sample_path(const char* name) { return std::string(KAL_SAMPLES_DIR) + "/" + name; }

/// The source file's features (presentations included) by gml:id, in c14n.
std::map<std::string, std::string> source_features(const std::string& path) {
    // Only two levels are walked: the children of the root are members and their children are
    // features. An element nested deeper is not indexed, even if it has an identifier.
    const auto document = kal::xml::parse_file(path, kal::host::guarded_markup::safe_xml_parser());
    std::map<std::string, std::string> features;
    for (const auto& member : document.root().element_children()) {
        for (const auto& feature : member.element_children()) {
            const auto id = feature.get(std::string("{") + GML + "}id");
            if (id) {
                // The first feature with an identifier wins, as emplace leaves an existing entry
                // alone. Features without one are skipped.
                features.emplace(*id, kal::xml::c14n_exclusive(feature));
            }
        }
    }
    return features;
}

// A missing identifier becomes an empty string, so the lookup that follows reports it as not
// found.
std::string id_of(const kal::xml::Element& element) {
    return element.get(std::string("{") + GML + "}id").value_or("");
}

std::vector<swd::GMLObjectPtr>
read_sample(const std::string& path, std::vector<dl::UnmodeledSourceFeature>* unmodeled = nullptr) {
    dl::RORIZUImporter importer;
    auto objects = importer.import_file(path);
    // A non-fatal check, because the ASSERT macros return without a value and cannot be used in a
    // function that returns one. The objects are handed back even after an import error.
    EXPECT_TRUE(importer.errors.empty())
        << (importer.errors.empty() ? "" : importer.errors.front());
    // Copied out here because the importer, which holds the list, ends with this function. Callers
    // that pass nothing skip the copy.
    if (unmodeled) {
        *unmodeled = importer.unmodeled_source_features;
    }
    return objects;
}

} // namespace

TEST_P(source_samples, unchanged_objects_are_written_back_as_the_register_wrote_them) {
    const std::string path = sample_path(GetParam());
    const auto source = source_features(path);
    auto objects = read_sample(path);
    ASSERT_FALSE(objects.empty());

    // Keyed by object address, so the check below relies on preparation keeping the same objects.
    // For an object not seen here, operator[] would insert a pair of empty strings and the
    // comparison would fail.
    std::map<const rf::GMLObject*, std::pair<std::string, std::string>> before;
    for (const auto& obj : objects) {
        obj->change_type = "unchanged";
        before[obj.get()] = {obj->gml_id, obj->wersja_id};
    }
    // The reset comes first: the identifiers reserved below live in the export state, which the
    // last loop of this test reads, and a later reset could drop them.
    swd::reset_export_state(swd::ExportReset::schema_writer_export);
    swd::prepare_objects_for_export(objects);
    swd::reserve_source_snapshot_ids(objects);
    const auto map = swd::build_local_id_export_map(objects);

    // A lokalnyId that several versions share names the last of them.
    std::map<std::string, std::string> last_version;
    for (const auto& obj : objects) {
        if (!obj->lokalny_id.empty()) {
            // Later objects overwrite earlier ones. If two versions share a lokalnyId and have the
            // identifiers v1 and v2 in that order, the entry ends as v2, and the export map must
            // give v2 for both.
            last_version[obj->lokalny_id] = obj->gml_id;
        }
    }
    std::size_t features = 0;
    std::size_t presentations = 0;
    for (const auto& obj : objects) {
        SCOPED_TRACE(obj->object_type + " " + obj->gml_id);
        EXPECT_EQ(obj->gml_id, before[obj.get()].first);
        EXPECT_EQ(obj->wersja_id, before[obj.get()].second);
        if (!obj->lokalny_id.empty()) {
            ASSERT_NE(map.find(obj->lokalny_id), nullptr);
            EXPECT_EQ(*map.find(obj->lokalny_id), last_version.at(obj->lokalny_id));
        }
        const auto member = swd::build_source_snapshot_member(*obj);
        ASSERT_TRUE(member);
        const auto feature = member->element_children().at(0);
        // Checked before the lookup below, since at() throws on a missing key and would hide which
        // object failed.
        ASSERT_EQ(source.count(id_of(feature)), 1u);
        EXPECT_EQ(kal::xml::c14n_exclusive(feature), source.at(id_of(feature)));
        ++features;
        for (const auto& presentation_member : swd::build_source_presentation_members(*obj)) {
            const auto presentation = presentation_member.element_children().at(0);
            ASSERT_EQ(source.count(id_of(presentation)), 1u);
            EXPECT_EQ(kal::xml::c14n_exclusive(presentation), source.at(id_of(presentation)));
            ++presentations;
        }
    }
    EXPECT_GT(features, 0u);
    // Every verbatim feature keeps its identifier in the used set, so the
    // geometry identifiers drawn next never repeat one of them.
    for (const auto& obj : objects) {
        EXPECT_EQ(swd::export_state().export_used_gml_ids.count(obj->gml_id), 1u);
    }
    // Recorded in the test report only; a sample without presentations still passes.
    RecordProperty("presentations", static_cast<int>(presentations));
}

TEST_P(source_samples, modified_objects_keep_their_source_presentations) {
    const std::string path = sample_path(GetParam());
    const auto source = source_features(path);
    auto objects = read_sample(path);
    swd::reset_export_state(swd::ExportReset::versioned_file);
    std::size_t kept = 0;
    std::size_t stored = 0;
    for (const auto& obj : objects) {
        obj->change_type = "modified";
        stored += swd::stored_xml_texts(*obj, rf::SOURCE_PRESENTATION_XMLS_ATTR).size();
        // An object with no namespace is written with the EGiB prefix.
        const auto members = swd::build_preserved_current_presentation_members(
            *obj, sw::NS_PREFIX(obj->namespace_.value_or(rf::GMLNamespace::EGIB)), SRS);
        for (const auto& member : members) {
            const auto presentation = member.element_children().at(0);
            SCOPED_TRACE(id_of(presentation));
            ASSERT_EQ(source.count(id_of(presentation)), 1u);
            // Without change flags only the references are pointed at the
            // object, which the source already does.
            EXPECT_EQ(kal::xml::c14n_exclusive(presentation), source.at(id_of(presentation)));
            ++kept;
        }
    }
    // The loop above checks only the members it is given, so a presentation that was silently
    // dropped would show here alone.
    EXPECT_EQ(kept, stored); // every stored presentation points at its object
}

TEST_P(source_samples, features_of_unmodelled_classes_pass_through_verbatim) {
    const std::string path = sample_path(GetParam());
    const auto source = source_features(path);
    std::vector<dl::UnmodeledSourceFeature> unmodeled;
    // The returned objects are ignored; only the list filled through the pointer is used.
    read_sample(path, &unmodeled);
    for (const auto& feature : unmodeled) {
        SCOPED_TRACE(feature.object_type + " " + feature.gml_id);
        auto obj = rf::GMLObject::make("GMLObject");
        obj->change_type = "unchanged";
        obj->gml_id = feature.gml_id;
        // Both attributes are set by hand: the flag and the feature's XML. The assertion below
        // confirms that the object counts as a pass-through before its member is built.
        obj->attributes.set("_raw_passthrough", true);
        obj->attributes.set("_raw_feature_xml", feature.xml);
        ASSERT_TRUE(swd::is_raw_passthrough(*obj));
        const auto written = swd::build_raw_passthrough_member(*obj).element_children().at(0);
        ASSERT_EQ(source.count(feature.gml_id), 1u);
        EXPECT_EQ(kal::xml::c14n_exclusive(written), source.at(feature.gml_id));
    }
    // A sample with no such feature passes with a count of 0.
    RecordProperty("unmodelled", static_cast<int>(unmodeled.size()));
}

// Three files for each of the three tests above give nine runs. The names are relative to the
// samples folder.
INSTANTIATE_TEST_SUITE_P(samples, source_samples,
                         ::testing::Values("dane-EGiB.gml", "dane-BDOT500.gml", "dane-GESUT.gml"));
