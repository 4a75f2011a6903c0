/*
 * Checks how imported entities get the record keys of their source objects. SourceTagging builds a
 * map from gml id to record key out of a store's records, and tag_owners uses it to write the keys
 * of an object's owners to the entity and its children. A point merged from several owners also
 * gets a group id and the keys of that group. tag_shared_text is static, needs no store and marks
 * text entities with a text profile. The first tests use small in-memory stores; the last goes
 * through a whole import, with and without a store.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "host/register_features/register_features.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "sketchboard/feature_bridge/detail/source_tagging.hpp"
#include "sketchboard/feature_bridge/tests/import_fixture.hpp"

namespace fb = kal::sketchboard::feature_bridge;
namespace rf = kal::host::register_features;
using fb::detail::SourceTagging;
using fb::testing::store_record;
using fb::testing::TestStore;
using kal::Value;

namespace {

// Passing std::nullopt as document_id gives a store without a document. The default suits the
// tests whose group id has to start with doc-1.
std::shared_ptr<TestStore> store_of(Value records,
                                    std::optional<std::string> document_id = "doc-1") {
    return std::make_shared<TestStore>("", std::move(records), std::move(document_id));
}

// No presentation owners are set here, so the object's own gml_id is what tag_owners looks up.
rf::GMLObjectPtr rzedna(const std::string& gml_id) {
    auto obj = rf::GMLObject::make("GES_Rzedna");
    obj->gml_id = gml_id;
    return obj;
}

/// An elevation point merged from a, b and c, whose top height only a supplies.
rf::GMLObjectPtr merged_point() {
    // The first list names the owners of the whole point and fixes their order; the map narrows
    // them down by value. It has no entry for single, which the test of the value labels relies
    // on.
    auto obj = rzedna("a");
    obj->attributes.set("presentation_owner_gml_ids",
                        Value::list({Value("a"), Value("b"), Value("c")}));
    obj->attributes.set("presentation_value_owner_gml_ids",
                        Value::map({{"top", Value::list({Value("a")})},
                                    {"bottom", Value::list({Value("b"), Value("c")})}}));
    return obj;
}

// Order counts in these expected lists, as they are compared element by element.
Value keys(std::initializer_list<const char*> texts) {
    kal::ValueList items;
    for (const char* text : texts) {
        items.emplace_back(text);
    }
    return Value::list(std::move(items));
}

// The order p7, p12, p3 is neither numeric nor alphabetical, so the tests can tell owner order
// from sorted order.
const Value kThreeRecords =
    Value::list({store_record("a", "doc-1/rec/p7"), store_record("b", "doc-1/rec/p12"),
                 store_record("c", "doc-1/rec/p3")});

} // namespace

TEST(source_tagging, one_owner_with_a_record_gets_its_key_and_no_group) {
    const SourceTagging tagging(store_of(Value::list({store_record("a", "k/a")})));
    kal::host::sheet_items::DxfEntity entity;
    tagging.tag_owners(entity, *rzedna("a"));
    EXPECT_EQ(entity.gml_attributes["source_owner_keys"], keys({"k/a"}));
    // One owner forms no group, and then the two group attributes must be absent, not just empty.
    EXPECT_FALSE(entity.gml_attributes.contains("source_presentation_group_id"));
    EXPECT_FALSE(entity.gml_attributes.contains("source_group_owner_keys"));
}

TEST(source_tagging, owners_without_a_usable_record_give_an_empty_list) {
    // The record of a has a key but is in conflict, so it stays out of the map and the object
    // counts as having no record.
    const SourceTagging tagging(
        store_of(Value::list({store_record("a", "k/a", "conflict"), store_record("", "k/empty"),
                              store_record("other", "k/other")})));
    EXPECT_EQ(tagging.source_keys(), (std::map<std::string, std::string>{{"other", "k/other"}}));
    kal::host::sheet_items::DxfEntity entity;
    // Tagging has to work on attributes that were reset to a default Value, and it still writes an
    // empty list for an owner without a key.
    entity.gml_attributes = Value();
    tagging.tag_owners(entity, *rzedna("a"));
    EXPECT_EQ(entity.gml_attributes["source_owner_keys"], Value::list());
}

TEST(source_tagging, a_later_record_of_the_same_gml_id_wins) {
    // Records are taken in list order and the second overwrites the first, so a duplicate gml id
    // is not an error.
    const SourceTagging tagging(
        store_of(Value::list({store_record("a", "k/first"), store_record("a", "k/second")})));
    EXPECT_EQ(tagging.source_keys().at("a"), "k/second");
}

TEST(source_tagging, a_merged_point_gets_the_group_in_text_order) {
    const SourceTagging tagging(store_of(kThreeRecords));
    kal::host::sheet_items::DxfEntity entity;
    tagging.tag_owners(entity, *merged_point());
    EXPECT_EQ(entity.gml_attributes["source_owner_keys"],
              keys({"doc-1/rec/p7", "doc-1/rec/p12", "doc-1/rec/p3"}));
    // The group id joins the last parts of the keys, sorted as text: p12 comes before p3 because 1
    // sorts before 3, where a numeric sort would give p3-p7-p12. The key lists themselves stay in
    // owner order.
    EXPECT_EQ(entity.gml_attributes["source_presentation_group_id"],
              Value("doc-1/height-group/p12-p3-p7"));
    EXPECT_EQ(entity.gml_attributes["source_group_owner_keys"],
              keys({"doc-1/rec/p7", "doc-1/rec/p12", "doc-1/rec/p3"}));
}

TEST(source_tagging, a_value_label_names_only_the_owners_of_its_height) {
    const SourceTagging tagging(store_of(kThreeRecords));
    // The kind picks an entry of presentation_value_owner_gml_ids: top leads to a and so to p7,
    // bottom to b and c and so to p12 and p3. Nothing is entered for single, so that label falls
    // back to the three owners of the point.
    const struct {
        const char* kind;
        Value owners;
    } cases[] = {
        {"top", keys({"doc-1/rec/p7"})},
        {"bottom", keys({"doc-1/rec/p12", "doc-1/rec/p3"})},
        {"single", keys({"doc-1/rec/p7", "doc-1/rec/p12", "doc-1/rec/p3"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        kal::host::sheet_items::DxfEntity label;
        label.entity_type = "TEXT";
        label.gml_attributes.set("_ges_rzedna_value_kind", Value(c.kind));
        tagging.tag_owners(label, *merged_point());
        EXPECT_EQ(label.gml_attributes["source_owner_keys"], c.owners);
        // The group remains that of the whole point. A top label with one owner key still carries
        // the group id and three group keys.
        EXPECT_EQ(label.gml_attributes["source_presentation_group_id"],
                  Value("doc-1/height-group/p12-p3-p7"));
        EXPECT_EQ(label.gml_attributes["source_group_owner_keys"].size(), 3u);
    }
}

TEST(source_tagging, a_merged_point_with_one_recorded_owner_gets_no_group) {
    // Owners a and c have no record and drop out. What counts for a group is the keys found, not
    // the owners listed, and one key is too few.
    const SourceTagging tagging(store_of(Value::list({store_record("b", "doc-1/rec/p12")})));
    kal::host::sheet_items::DxfEntity entity;
    tagging.tag_owners(entity, *merged_point());
    EXPECT_EQ(entity.gml_attributes["source_owner_keys"], keys({"doc-1/rec/p12"}));
    EXPECT_FALSE(entity.gml_attributes.contains("source_presentation_group_id"));
}

TEST(source_tagging, children_are_tagged_with_the_same_object) {
    const SourceTagging tagging(store_of(Value::list({store_record("a", "k/a")})));
    kal::host::sheet_items::DxfEntity entity;
    entity.entity_type = "INSERT";
    // child is a second handle to the entity in entity.children, so what the tagging writes
    // through the parent can be read here.
    auto child = kal::host::sheet_items::make_entity();
    child->entity_type = "TEXT";
    entity.children.push_back(child);
    tagging.tag_owners(entity, *rzedna("a"));
    SourceTagging::tag_shared_text(entity);
    EXPECT_EQ(child->gml_attributes["source_owner_keys"], keys({"k/a"}));
    EXPECT_EQ(child->gml_attributes["_cad_text_profile"], Value("liberation-sans-2.1.5-regular"));
    // The INSERT is passed through to reach its TEXT child but gets no profile itself.
    EXPECT_FALSE(entity.gml_attributes.contains("_cad_text_profile"));
}

TEST(source_tagging, text_profile_only_on_texts) {
    for (const char* type : {"TEXT", "MTEXT", "LWPOLYLINE", "INSERT"}) {
        SCOPED_TRACE(type);
        kal::host::sheet_items::DxfEntity entity;
        entity.entity_type = type;
        SourceTagging::tag_shared_text(entity);
        // The conversion to std::string is needed, since == on two const char* would compare
        // addresses.
        const bool text = std::string(type) == "TEXT" || std::string(type) == "MTEXT";
        EXPECT_EQ(entity.gml_attributes.contains("_cad_text_profile"), text);
    }
}

TEST(source_tagging, faulty_stores_fail) {
    // The first record lacks identity and the second lacks version. Either makes the constructor
    // throw, before an entity is touched.
    EXPECT_THROW(SourceTagging(store_of(Value::list({Value::map({{"version", Value::map()}})}))),
                 kal::KeyError);
    EXPECT_THROW(SourceTagging(store_of(Value::list({Value::map(
                     {{"identity", Value::map({{"gmlId", Value("a")}, {"key", Value("k")}})}})}))),
                 kal::KeyError);
    // The constructor accepts a store without a document id. The error comes from tag_owners, when
    // a merged point with three keys needs the id for its group.
    const SourceTagging without_document(store_of(kThreeRecords, std::nullopt));
    kal::host::sheet_items::DxfEntity entity;
    EXPECT_THROW(without_document.tag_owners(entity, *merged_point()), kal::AttributeError);
}

namespace {

using fb::testing::ImportTest;

} // namespace

TEST_F(ImportTest, TaggingThroughTheImport) {
    std::vector<fb::testing::PointSpec> fences = fb::testing::live_points(1);
    // Both lists come from live_points(1), so the fence gets an id of its own; otherwise its
    // entities could not be told from those of p0 by their keys.
    fences[0].gml_id = "f0";
    const std::string text = fb::testing::register_file(fb::testing::live_points(1), fences);
    const std::string path = fb::testing::write_temp_file("tagging.gml", text);
    for (const bool with_store : {false, true}) {
        SCOPED_TRACE(with_store);
        fb::GmlFileImporter importer;
        importer.bind_services({std::make_shared<fb::testing::FakeConversion>(),
                                std::make_shared<fb::testing::FakeLabels>(), nullptr});
        const auto store =
            with_store
                ? std::make_shared<TestStore>(
                      text, Value::list({store_record("p0", "k/p0"), store_record("f0", "k/f0")}))
                : nullptr;
        const auto entities = importer.import_gml(path, store);
        ASSERT_EQ(entities.size(), 4u);
        // The label of the EGiB point stays untagged, the fence's gets the profile.
        EXPECT_FALSE(entities[2]->gml_attributes.contains("_cad_text_profile"));
        EXPECT_EQ(entities[3]->gml_attributes["_cad_text_profile"],
                  Value("liberation-sans-2.1.5-regular"));
        // Owner keys depend on the store, while the text profile does not: the profile checks
        // above hold in both rounds.
        for (std::size_t i = 0; i < entities.size(); ++i) {
            EXPECT_EQ(entities[i]->gml_attributes.contains("source_owner_keys"), with_store);
        }
        if (with_store) {
            EXPECT_EQ(entities[0]->gml_attributes["source_owner_keys"], keys({"k/p0"}));
            EXPECT_EQ(entities[3]->gml_attributes["source_owner_keys"], keys({"k/f0"}));
        }
    }
}
