/*
 * Checks both preparation functions on objects built in memory, without any registered module. The
 * first test runs one preparation over formal, other and unnamed classes. The second is a table of
 * classes and attributes with the expected answer, followed by one case that the table's shape
 * cannot hold.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "common/value/value.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/complete_output_review/complete_output_review.hpp"

namespace review = kal::sketchboard::complete_output_review;
namespace rf = kal::host::register_features;

namespace {

std::shared_ptr<rf::GMLObject> object(const std::string& object_type) {
    auto result = std::make_shared<rf::GMLObject>();
    result->object_type = object_type;
    return result;
}

} // namespace

TEST(preparation, formal_objects_lose_their_source_and_every_object_comes_from_the_project) {
    // Two classes carry the formal prefixes, one has another prefix and one is empty, so both
    // outcomes for the source are met.
    for (const std::string cls :
         {"GES_PrzewodWodociagowy", "OT_Skarpa", "EGB_DzialkaEwidencyjna", ""}) {
        SCOPED_TRACE(cls);
        auto obj = object(cls);
        // A value is set beforehand so that a blanked source can be told from one left alone.
        obj->set_field("zrodlo", "D");
        review::prepare_project_object_for_full_export(*obj);
        EXPECT_EQ(obj->get_field("_export_origin"), kal::Value("project"));
        const bool formal = cls.starts_with("GES_") || cls.starts_with("OT_");
        EXPECT_EQ(obj->get_field("zrodlo"), kal::Value(formal ? "" : "D"));
    }
}

TEST(preparation, inline_heights_need_a_link_to_an_elevation_point) {
    // Each row names the reason for its answer. The first three fail on the class although 1.5 is
    // a height, the next two hold no usable height, and the rows after them vary zero values and
    // links.
    const struct {
        const char* name;
        std::string cls;
        kal::Value attributes;
        bool expected;
    } cases[] = {
        {"topographic object", "OT_Skarpa", kal::Value::map({{"rzedna_gory", 1.5}}), false},
        {"elevation point", "GES_Rzedna", kal::Value::map({{"rzedna_gory", 1.5}}), false},
        {"no class", "", kal::Value::map({{"rzedna_gory", 1.5}}), false},
        {"empty text only", "GES_PrzewodWodociagowy", kal::Value::map({{"rzedna_gory", ""}}),
         false},
        {"none only", "GES_PrzewodWodociagowy", kal::Value::map({{"rzedna_dolu", nullptr}}), false},
        {"zero counts", "GES_PrzewodWodociagowy", kal::Value::map({{"rzedna_dna", 0}}), true},
        {"text zero counts", "GES_PrzewodWodociagowy", kal::Value::map({{"rzedna_gory", "0"}}),
         true},
        {"linked in attributes", "GES_PrzewodWodociagowy",
         kal::Value::map(
             {{"rzedna_dna", 0}, {"linked_rzedna_local_ids", kal::Value::list({"R1"})}}),
         false},
        {"empty link list", "GES_PrzewodWodociagowy",
         kal::Value::map({{"rzedna_dna", 0}, {"linked_rzedna_local_ids", kal::Value::list()}}),
         true},
        {"linked only by identities", "GES_PrzewodWodociagowy",
         kal::Value::map({{"rzedna_gory", 101.2},
                          {"_linked_rzedna_identities",
                           kal::Value::list({kal::Value::list({"PL.PZGiK.1.GESUT", "R1"})})}}),
         false},
        {"no map", "GES_PrzewodWodociagowy", kal::Value::list({"rzedna_gory"}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto obj = object(c.cls);
        // The attributes are replaced as a whole. In the last row they are a list that merely
        // contains the text of a key, which is read as no attributes at all.
        obj->attributes = c.attributes;
        EXPECT_EQ(review::has_unlinked_inline_gesut_height(*obj), c.expected);
    }
    // The rows put links in the attributes alone. Here the id list is a field of the object
    // itself, and it must cancel the height 0 just the same.
    auto linked_field = object("GES_PrzewodWodociagowy");
    linked_field->attributes = kal::Value::map({{"rzedna_dna", 0}});
    linked_field->set_field("linked_rzedna_local_ids", kal::Value::list({"R1"}));
    EXPECT_FALSE(review::has_unlinked_inline_gesut_height(*linked_field));
}
