// Utility objects that get a new version because one of their elevation
// points got one or was deleted.

#include <string>

#include <gtest/gtest.h>

#include "host/height_links/height_links.hpp"
#include "sketchboard/delta_publisher/tests/fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

namespace hl = kal::host::height_links;

// Checks how a version change or deletion of an elevation point spreads to the utility objects
// linked to it, on built entities and on a sample register file. The tests link objects by local
// id: a parent names its points under hl::FORWARD, a point names its owners under hl::REVERSE.
// derive_gesut_parent_versions takes an export list, which it extends in place, and the full
// entity list, and returns the parents it changed. Entities are held by pointer, so the tests read
// status and attribute changes through their own handles. SetUp calls hl::register_standin after
// the base set-up and before each test body.
class gesut_parent_versions : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        hl::register_standin();
    }
};

// Every entity gets the same single point (10, 20), so geometry cannot tell parents from
// non-parents; only code, namespace, status and link attributes differ.
EntityPtr utility(const char* code, const char* local, const char* status = "from_gml",
                  const char* space = "NS") {
    auto ent = kal::host::sheet_items::make_entity();
    // The std::string on the right makes == compare characters; two plain const char* operands
    // would compare addresses.
    ent->entity_type = code == std::string("SURZ") ? "POINT" : "LWPOLYLINE";
    ent->gml_code = code;
    ent->gml_local_id = local;
    ent->gml_przestrzen_nazw = space;
    ent->gml_status = status;
    ent->points = {{10.0, 20.0}};
    return ent;
}

// A missing attribute reads as an empty string, so a test can assert "no derived update" by
// comparing with "".
std::string update_of(const EntityPtr& ent) {
    const Value* found = ent->gml_attributes.find("_derived_reference_update");
    return found ? found->as_str() : std::string();
}

} // namespace

TEST_F(gesut_parent_versions,
       a_height_change_under_a_conduit_and_a_device_derives_both_and_nothing_else) {
    auto height = utility("SURZ", "r1", "modified");
    auto conduit = utility("SUGA", "p1");
    // r2 has no entity in this test; the link to it must still survive the derivation, as checked
    // below.
    conduit->gml_attributes.set(hl::FORWARD, Value::list({Value("r1"), Value("r2")}));
    auto device = utility("SUUG", "d1");
    // A single string with a leading # has to resolve to r1 just as a list entry does.
    device->gml_attributes.set(hl::FORWARD, Value("#r1"));
    // Named only through the point's own owner list.
    auto owner = utility("SUWO", "w1");
    height->gml_attributes.set(hl::REVERSE, Value::list({Value("w1")}));
    // Same local id r1 but another namespace, so this is a reference to a different point and must
    // not match.
    auto elsewhere = utility("SUGA", "p2", "from_gml", "OTHER");
    elsewhere->gml_attributes.set(hl::FORWARD, Value::list({Value("r1")}));
    auto unrelated = utility("SUGA", "p3");
    unrelated->gml_attributes.set(hl::FORWARD, Value::list({Value("r2")}));
    // A parent that is itself new is found as a parent but gets no derived version, which is why
    // the two expected lists below differ by this entity.
    auto fresh = utility("SUGA", "p4", "new");
    fresh->gml_attributes.set(hl::FORWARD, Value::list({Value("r1")}));
    // This one names r1 too, but its code OTRZ keeps it out of the parents.
    auto not_utility = utility("OTRZ", "b1");
    not_utility->gml_attributes.set(hl::FORWARD, Value::list({Value("r1")}));
    const EntityList entities = {height,    conduit,   device, owner,
                                 elsewhere, unrelated, fresh,  not_utility};
    // Copy taken before the derivation. The later check that it lacks the update key fails if the
    // derivation writes into attribute data shared with earlier copies.
    const Value conduit_attrs_before = conduit->gml_attributes;

    // The expected order is that of the entity list, not of the link lists: conduit, device,
    // owner, fresh.
    EXPECT_EQ(dpd::gesut_parents_of_height(*height, entities),
              (EntityList{conduit, device, owner, fresh}));
    EntityList export_gesut = {height};
    // The export list is both input and output: it starts with the height alone and ends with the
    // derived parents appended behind it.
    const auto derived = dpd::derive_gesut_parent_versions(export_gesut, entities);
    EXPECT_EQ(derived, (EntityList{conduit, device, owner}));
    EXPECT_EQ(export_gesut, (EntityList{height, conduit, device, owner}));
    for (const auto& parent : derived) {
        EXPECT_EQ(parent->gml_status, "modified");
        EXPECT_EQ(update_of(parent), "nowa wersja rzednej");
    }
    // A modified point still exists, so the references to it stay as they were.
    EXPECT_EQ(conduit->gml_attributes.get_or(hl::FORWARD), Value::list({Value("r1"), Value("r2")}));
    EXPECT_FALSE(conduit_attrs_before.contains("_derived_reference_update"));
    EXPECT_EQ(fresh->gml_status, "new");
    EXPECT_EQ(unrelated->gml_status, "from_gml");
    EXPECT_EQ(elsewhere->gml_status, "from_gml");
}

TEST_F(gesut_parent_versions,
       a_deleted_height_leaves_every_parent_relation_also_of_parents_in_the_export) {
    auto height = utility("SURZ", "r1", "deleted");
    auto conduit = utility("SUGA", "p1");
    conduit->gml_attributes.set(hl::FORWARD, Value::list({Value("r1"), Value("r2")}));
    // The identity list runs parallel to the local ids, so removing r1 has to drop the first entry
    // from both and leave r2 with ('NS', 'r2').
    conduit->gml_attributes.set(hl::IDENTITIES().at(hl::FORWARD),
                                Value::list({Value::tuple({Value("NS"), Value("r1")}),
                                             Value::tuple({Value("NS"), Value("r2")})}));
    // Already modified and in the export list: it must lose its reference, yet it is neither
    // returned as derived nor given the update text.
    auto edited = utility("SUGA", "p2", "modified");
    edited->gml_attributes.set(hl::FORWARD, Value("r1"));
    // A historical parent is left alone and keeps its reference to the deleted point.
    auto closed = utility("SUGA", "p3", "historical");
    closed->gml_attributes.set(hl::FORWARD, Value::list({Value("r1")}));
    const EntityList entities = {height, conduit, edited, closed};
    EntityList export_gesut = {height, edited};
    const auto derived = dpd::derive_gesut_parent_versions(export_gesut, entities);
    EXPECT_EQ(derived, (EntityList{conduit}));
    EXPECT_EQ(update_of(conduit), "usuniecie rzednej");
    EXPECT_EQ(conduit->gml_attributes.get_or(hl::FORWARD), Value::list({Value("r2")}));
    EXPECT_EQ(kal::py::py_repr(conduit->gml_attributes.get_or(hl::IDENTITIES().at(hl::FORWARD))),
              "[('NS', 'r2')]");
    // The single string "r1" turns into an empty list, not into an empty string or a missing key.
    EXPECT_EQ(edited->gml_attributes.get_or(hl::FORWARD), Value::list());
    EXPECT_EQ(update_of(edited), "");
    EXPECT_EQ(closed->gml_attributes.get_or(hl::FORWARD), Value::list({Value("r1")}));
}

TEST_F(gesut_parent_versions, only_new_versions_and_deletions_of_points_in_the_export_count) {
    auto unchanged = utility("SURZ", "r1", "from_gml");
    auto drawn = utility("SURZ", "r2", "new");
    auto later = utility("SURZ", "r3", "modified");
    auto parent = utility("SUGA", "p1");
    parent->gml_attributes.set(hl::FORWARD, Value::list({Value("r1"), Value("r2"), Value("r3")}));
    auto hidden = utility("SUGA", "p2");
    // Invisible entities do not count as parents, so the last check finds only the visible one
    // although both name r3.
    hidden->visible = false;
    hidden->gml_attributes.set(hl::FORWARD, Value::list({Value("r3")}));
    const EntityList entities = {unchanged, drawn, later, parent, hidden};
    // r3 is modified but withheld from the export list, while r1 and r2 are in it with statuses
    // that trigger nothing. Each of the three links of the parent therefore fails for its own
    // reason.
    EntityList export_gesut = {unchanged, drawn};
    EXPECT_TRUE(dpd::derive_gesut_parent_versions(export_gesut, entities).empty());
    EXPECT_EQ(parent->gml_status, "from_gml");
    // A point that is not in the export list derives nothing either.
    EXPECT_TRUE(dpd::gesut_parents_of_height(*later, entities) == EntityList{parent});
}

#include <map>
#include <set>

#include "common/xml/xml.hpp"
#include "host/graphic_annotations/graphic_annotations.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"

namespace {

/// My own reading of the sample: per feature its identity, whether the
/// register closed it, and the (namespace, lokalnyId) of each elevation point
/// its rzednaObiektu references name.
struct SampleFeature {
    std::string type;
    std::string space;
    std::string local;
    bool closed = false;
    // Being a set, it counts repeated references from one feature to the same point once.
    std::set<std::pair<std::string, std::string>> heights;
};

// Features sit two levels below the root: each child of the root is a wrapper whose children are
// the features.
std::vector<SampleFeature> read_sample_features(const std::string& path) {
    namespace xml = kal::xml;
    const auto doc = xml::parse_file(path, kal::host::guarded_markup::safe_xml_parser());
    std::vector<SampleFeature> features;
    for (const auto& member : doc.root().children()) {
        for (const auto& feature : member.children()) {
            SampleFeature record;
            record.type = std::string(feature.local_name_view());
            for (const auto& node : feature.iter_descendants()) {
                const auto name = node.local_name_view();
                // The first non-empty value in document order wins, so a later nested identifier
                // cannot overwrite the feature's own.
                if (name == "lokalnyId" && record.local.empty()) {
                    record.local = node.text().value_or("");
                } else if (name == "przestrzenNazw" && record.space.empty()) {
                    record.space = node.text().value_or("");
                } else if (name == "koniecObiekt" && !node.text().value_or("").empty()) {
                    record.closed = true;
                } else if (name == "rzednaObiektu") {
                    const std::string href =
                        node.get("{http://www.w3.org/1999/xlink}href").value_or("");
                    // The namespace ends at the first underscore and the local id at the last, so
                    // underscores inside the id survive: "NS_a_b_v" gives first 2 and last 6,
                    // hence ("NS", "a_b"). Links with fewer than two underscores are skipped.
                    const auto first = href.find('_');
                    const auto last = href.rfind('_');
                    if (first != std::string::npos && last > first) {
                        record.heights.insert(
                            {href.substr(0, first), href.substr(first + 1, last - first - 1)});
                    }
                }
            }
            features.push_back(std::move(record));
        }
    }
    return features;
}

} // namespace

// Compares the parents derived by the module with those found by a separate reading of the same
// file, so an error in the importer's links would show up as a difference.
TEST_F(gesut_parent_versions, raising_one_sample_height_derives_each_parent_the_file_links_to_it) {
    kal::host::graphic_annotations::register_standin();
    const std::string path = std::string(KAL_SAMPLES_DIR) + "/dane-GESUT.gml";
    const auto features = read_sample_features(path);
    // The open elevation point that the most open features refer to.
    std::map<std::pair<std::string, std::string>, std::set<std::string>> parents_by_height;
    for (const auto& feature : features) {
        for (const auto& height : feature.heights) {
            if (!feature.closed) {
                parents_by_height[height].insert(feature.local);
            }
        }
    }
    std::pair<std::string, std::string> chosen;
    for (const auto& feature : features) {
        const std::pair<std::string, std::string> key{feature.space, feature.local};
        // The count test comes first so that operator[] never adds an entry for an unreferenced
        // point. The strict comparison keeps the earliest point on a tie.
        if (feature.type == "GES_Rzedna" && !feature.closed && parents_by_height.count(key) != 0 &&
            (chosen.second.empty() ||
             parents_by_height[key].size() > parents_by_height[chosen].size())) {
            chosen = key;
        }
    }
    ASSERT_FALSE(chosen.second.empty());
    const auto& expected = parents_by_height[chosen];
    ASSERT_FALSE(expected.empty());

    kal::sketchboard::drawing_loader::RORIZUImporter importer;
    const auto entities = dp::entities_from_register_objects(importer.import_file(path));
    EntityPtr height;
    for (const auto& ent : entities) {
        if (ent->gml_code == "SURZ" && ent->gml_local_id == chosen.second &&
            ent->gml_status == "from_gml") {
            height = ent;
        }
    }
    ASSERT_TRUE(height);
    Value attrs = height->gml_attributes;
    // A missing or non-numeric height counts as 0.0, so the point still gets a changed value.
    const double before = kal::py::float_or_none(attrs.get_or("rzedna")).value_or(0.0);
    attrs.set("rzedna", Value(before + 0.10));
    height->gml_attributes = attrs;
    height->gml_status = "modified";
    EntityList export_gesut = {height};
    const auto derived = dpd::derive_gesut_parent_versions(export_gesut, entities);
    // The set ignores order but would also hide a parent returned twice; comparing derived.size()
    // as well catches that.
    std::set<std::string> got;
    for (const auto& parent : derived) {
        got.insert(parent->gml_local_id);
        EXPECT_EQ(parent->gml_status, "modified");
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(derived.size(), expected.size());
    // Counts over all entities, so one that was modified without being returned is noticed. The
    // extra 1 is the height itself.
    std::size_t modified = 0;
    for (const auto& ent : entities) {
        modified += ent->gml_status == "modified" ? 1 : 0;
    }
    EXPECT_EQ(modified, expected.size() + 1);
}

// R7 and N1 share the parent P1, so N1 is taken as the replacement of R7. The expected outcome
// drops N1 from the result, turns the conduit's link from N1 back to R7 and reports one warning.
TEST_F(gesut_parent_versions, the_module_reconciles_replaced_heights_by_the_host_rules) {
    auto old_point = utility("SURZ", "R7", "from_gml");
    old_point->gml_attributes.set(hl::REVERSE, Value::list({Value("P1")}));
    auto fresh = utility("SURZ", "N1", "new");
    fresh->gml_attributes.set(hl::REVERSE, Value::list({Value("P1")}));
    auto conduit = utility("SUGA", "P1");
    conduit->gml_attributes.set(hl::FORWARD, Value::list({Value("N1")}));
    const auto [result, warnings, errors] =
        dpd::reconcile_gesut_rzedna_replacements({old_point, fresh, conduit});
    EXPECT_EQ(result, (EntityList{old_point, conduit}));
    EXPECT_EQ(warnings.size(), 1U);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(conduit->gml_attributes.get_or(hl::FORWARD), Value::list({Value("R7")}));
}
