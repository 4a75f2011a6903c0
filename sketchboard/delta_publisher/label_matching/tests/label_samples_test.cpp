// Label matching on the register samples: the entities of dane-EGiB.gml and
// dane-GESUT.gml with the labels of their presentations.

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/sys/fs.hpp"
#include "host/graphic_annotations/graphic_annotations.hpp"
#include "sketchboard/delta_publisher/label_matching/detail/label_matching.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"
#include "sketchboard/delta_publisher/tests/fixture.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

class label_samples : public ModuleTest {
protected:
    // The base set-up runs first, and gtest repeats both steps before each test.
    void SetUp() override {
        ModuleTest::SetUp();
        kal::host::graphic_annotations::register_standin();
    }

    // Console output is muted for the import alone, and the objects are declared outside that
    // block to outlive it. Import errors are checked with EXPECT because gtest's ASSERT macros
    // cannot be used in a function that returns a value.
    static EntityList read(const std::string& name) {
        kal::sketchboard::drawing_loader::RORIZUImporter importer;
        kal::sketchboard::drawing_loader::ObjectList objects;
        {
            kal::console::ConsoleMute mute;
            objects = importer.import_file(path(name));
        }
        EXPECT_TRUE(importer.errors.empty());
        return dp::entities_from_register_objects(objects);
    }

    /// The current objects: closed ones and historical versions (an older
    /// version of a lokalnyId the file holds in a later one) left out, as the
    /// drawing import leaves them out by default.
    static EntityList current(const std::string& name) {
        const auto entities = dpd::without_source_closed_entities(read(name));
        // The newest version of each id must be known before anything is kept, since an older one
        // may come first in the file; hence two passes. Versions compare as text, which follows
        // time as long as the timestamps share one format. A new key starts as an empty string,
        // below any version.
        std::map<std::string, std::string> latest;
        for (const auto& ent : entities) {
            auto& version = latest[ent->gml_local_id];
            version = std::max(version, ent->gml_version_id);
        }
        EntityList out;
        for (const auto& ent : entities) {
            if (ent->gml_version_id == latest[ent->gml_local_id]) {
                out.push_back(ent);
            }
        }
        return out;
    }

    static std::string path(const std::string& name) {
        return std::string(KAL_SAMPLES_DIR) + "/" + name;
    }

    /// My own reading of the file: the objects that a presentation with a
    /// label points at (distinct hrefs).
    static std::set<std::string> labelled_hrefs(const std::string& name) {
        const std::string text = kal::fs::read_file_bytes(path(name));
        std::set<std::string> hrefs;
        // The trailing space limits the match to opening tags that carry attributes, and the
        // leading colon accepts any namespace prefix. The closing tag has ">" at that place, so it
        // is not taken for another start.
        const std::string open = ":PrezentacjaGraficzna ";
        for (std::size_t at = text.find(open); at != std::string::npos;
             at = text.find(open, at + 1)) {
            const std::size_t end = text.find(":PrezentacjaGraficzna>", at);
            const std::string part = text.substr(at, end - at);
            if (part.find(":Etykieta>") == std::string::npos) {
                continue;
            }
            const std::size_t href = part.find("xlink:href=\"");
            if (href == std::string::npos) {
                continue;
            }
            // Skips the 12 characters of the attribute name, the equals sign and the opening
            // quote.
            const std::size_t from = href + 12;
            std::string target = part.substr(from, part.find('"', from) - from);
            // A local reference such as "#abc" becomes "abc", the form in which the test compares
            // it with the object's id.
            if (!target.empty() && target.front() == '#') {
                target.erase(0, 1);
            }
            hrefs.insert(target);
        }
        return hrefs;
    }
};

} // namespace

TEST_F(label_samples, every_object_gets_the_label_its_presentation_names_and_nothing_is_marked) {
    for (const std::string name : {"dane-EGiB.gml", "dane-GESUT.gml"}) {
        SCOPED_TRACE(name);
        const auto entities = current(name);
        const auto labels = dp::presentation_label_entities(entities);
        const auto hrefs = labelled_hrefs(name);
        // Every label belongs to an object of the file that a presentation names.
        std::map<std::string, EntityPtr> label_of;
        for (const auto& lbl : labels) {
            label_of[lbl->gml_attributes.get_or("label_parent_local_id").as_str()] = lbl;
        }
        // Equal sizes prove that no two labels share a parent, because a second one would have
        // overwritten the first in the map.
        EXPECT_EQ(label_of.size(), labels.size());
        std::size_t named = 0;
        for (const auto& ent : entities) {
            const std::string id = dpd::entity_parent_gml_id_for_label(*ent);
            const bool has_label = label_of.contains(ent->gml_local_id);
            // Checks both directions: an object named by a presentation with a label must have
            // one, and an object not named must have none. The href is compared with the full
            // parent id, while the label is looked up by local id.
            EXPECT_EQ(has_label, hrefs.contains(id)) << id;
            named += has_label ? 1 : 0;
        }
        // Each label's parent must be among the current objects; a label of a dropped version
        // would make this count too small.
        EXPECT_EQ(named, labels.size());
        // Guards against passing on nothing: with no labels and no hrefs, the checks above would
        // all hold.
        EXPECT_GT(labels.size(), 50u);

        std::vector<dpd::LabelMatchItem> items;
        for (const auto& ent : entities) {
            items.push_back({ent, std::nullopt, std::nullopt});
        }
        // The result is keyed by the address of the entity, so the lookup below needs the same
        // objects that went into the items.
        const auto assigned = dpd::preassign_current_label_entities(items, labels);
        for (const auto& ent : entities) {
            const auto it = label_of.find(ent->gml_local_id);
            const auto got = assigned.find(ent.get());
            if (it == label_of.end()) {
                EXPECT_EQ(got, assigned.end()) << ent->gml_local_id;
            } else {
                ASSERT_NE(got, assigned.end()) << ent->gml_local_id;
                // Compares pointers: the very label made for this object is expected, not one that
                // merely looks alike.
                EXPECT_EQ(got->second, it->second) << ent->gml_local_id;
            }
        }

        // Every object marked modified, labels where the register put them:
        // no presentation change.
        auto working = dpd::clone_entities_for_diff_export(entities);
        for (const auto& ent : working) {
            ent->gml_status = "modified";
        }
        // Labels are derived again from the clones, so that they belong to the objects whose
        // status was just changed.
        const auto copies = dp::presentation_label_entities(working);
        EntityList all = working;
        all.insert(all.end(), copies.begin(), copies.end());
        const auto map = std::make_shared<dpd::LabelMap>(
            dpd::collect_label_entities_by_baza(all, {"EGIB", "GESUT", "BDOT500", "PRPOG"}));
        // Getting the same pointer back means that nothing had to be relinked; a rebuilt map with
        // equal content would fail here.
        EXPECT_EQ(dpd::relink_orphan_copied_labels(all, map), map);
        EXPECT_TRUE(
            dpd::apply_presentation_label_changes_for_export(all, {"EGIB", "GESUT"}, *map).empty());
    }
}

TEST_F(label_samples, a_parcel_label_moved_five_centimetres_by_an_edit_is_the_only_change) {
    auto working = dpd::clone_entities_for_diff_export(current("dane-EGiB.gml"));
    // With all objects modified, each one is a candidate for marking, so a single hit below shows
    // that the moved label made the difference.
    for (const auto& ent : working) {
        ent->gml_status = "modified";
    }
    const auto labels = dp::presentation_label_entities(working);
    EntityPtr parcel;
    for (const auto& ent : working) {
        // The stored position is required: without it there is nothing to compare with, and moving
        // the label would go unnoticed.
        if (dpd::entity_is_egib_parcel(*ent) && ent->gml_attributes.find("label_position")) {
            parcel = ent;
            break;
        }
    }
    ASSERT_TRUE(parcel);
    for (const auto& lbl : labels) {
        if (lbl->gml_attributes.get_or("label_parent_local_id") == Value(parcel->gml_local_id)) {
            // 0.05 is beyond the 0.02 tolerance, and the status on the next line supplies the
            // evidence of an edit. The move alone would not mark the parcel, since its attributes
            // are unchanged.
            lbl->points.front().first += 0.05;
            lbl->gml_status = "modified";
        }
    }
    EntityList all = working;
    all.insert(all.end(), labels.begin(), labels.end());
    const auto map = dpd::collect_label_entities_by_baza(all, {"EGIB"});
    const auto marked = dpd::apply_presentation_label_changes_for_export(all, {"EGIB"}, map);
    // An ASSERT, because front() on an empty list would be undefined behaviour.
    ASSERT_EQ(marked.size(), 1u);
    EXPECT_EQ(marked.front(), parcel);
    const auto changes = dpd::modified_entity_change_report(*parcel).changes;
    // The whole list is compared, so the report may not contain a further change caused by cloning
    // or by the status.
    EXPECT_EQ(changes, (std::vector<std::string>{"prezentacja graficzna: etykieta"}));
}
