/*
 * Checks the numbering plan against one mixed list of contours: which entities get a row, which
 * number and label each row carries, and that the entities themselves stay unwritten. Two helpers
 * build the entities and their attribute maps. Everything sits in a single list because a number
 * depends on list order and on what the other contours carry.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/submission_repairs/submission_repairs.hpp"

namespace kal::host::submission_repairs {
namespace {

using kal::host::sheet_items::DxfEntity;
using kal::host::sheet_items::EntityPtr;

// Contours whose label is checked pass their own local id, so the default never shows in an
// expected value.
EntityPtr contour(const std::string& code, const std::string& status, const Value& attrs,
                  const std::string& local_id = "a1b2c3d4e5") {
    auto entity = std::make_shared<DxfEntity>();
    entity->gml_code = code;
    entity->gml_status = status;
    entity->gml_attributes = attrs;
    entity->gml_local_id = local_id;
    return entity;
}

Value uzytek(const std::string& id, const std::string& ofu = "R") {
    return Value::map({{"id_uzytku", Value(id)}, {"ofu", Value(ofu)}});
}

TEST(submission_repairs, new_contours_without_a_number_take_the_next_free_one_of_their_precinct) {
    // Both this label and the decoration below are new and unnumbered, so only the entity type or
    // the flag can keep them out of the plan.
    auto label = contour("EGUG", "new", uzytek(""));
    label->entity_type = "text";
    auto decoration = contour("EGUG", "new", uzytek(""));
    decoration->is_decoration = true;
    // Rows are expected for indexes 1, 2, 5 and 6; index 4 is new as well but already carries
    // number 9.
    const EntityList entities = {
        contour("EGUG", "unchanged", uzytek("061304_5.0012.UG.4")),
        contour("EGUG", "new", uzytek(""), "11112222x"),
        contour("EGUG", "new", uzytek("061304_5.0012.UG.0", "PsIV"), "33334444"),
        contour("EGUG", "modified", uzytek("")),
        contour("EGUG", "new", uzytek("061304_5.0012.UG.9")),
        contour("EGKK", "new", Value::map({{"id_konturu", Value("0")}, {"ozk", Value("IIIa")}}),
                "55556666"),
        contour("EGUG", "new", uzytek("061305_1.0001.UG.0"), "77778888"),
        label,
        decoration,
        contour("EGDE", "new", Value::map()),
    };
    const std::vector<ContourNumberRow> rows = plan_contour_numbers(entities);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].entity, entities[1]);
    EXPECT_EQ(rows[0].attr_key, "id_uzytku");
    // The 9 stands later in the list than this contour and still counts, so 9 + 1 = 10; the
    // precinct comes from index 0.
    EXPECT_EQ(rows[0].new_value, Value("061304_5.0012.UG.10"));
    EXPECT_EQ(rows[0].label, "EGUG R [11112222]");
    // The 10 just planned counts as taken, which gives 11.
    EXPECT_EQ(rows[1].new_value, Value("061304_5.0012.UG.11"));
    EXPECT_EQ(rows[1].label, "EGUG PsIV [33334444]");
    // Without any precinct of its kind the number stands alone.
    EXPECT_EQ(rows[2].attr_key, "id_konturu");
    // The precinct of the EGUG contours is not borrowed for the other kind.
    EXPECT_EQ(rows[2].new_value, Value("1"));
    EXPECT_EQ(rows[2].label, "EGKK IIIa [55556666]");
    // Another precinct counts on its own.
    EXPECT_EQ(rows[3].new_value, Value("061305_1.0001.UG.1"));
    // Nothing was written.
    EXPECT_EQ(entities[1]->gml_attributes["id_uzytku"], Value(""));
    EXPECT_TRUE(plan_contour_numbers({}).empty());
}

} // namespace
} // namespace kal::host::submission_repairs
