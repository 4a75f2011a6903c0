/*
 * Checks the two record lists made from point entities: changes of a point against its register
 * state, from analizuj_punkty, and designations shared between points, from
 * kolizje_oznaczen_punktow. Two small builders make the input, one for the entity and one for its
 * identifying attributes, and a test adds the register position or attributes where a comparison
 * needs them. The status of a point decides whether it is reported at all and on which side of a
 * collision it stands. Both calls take the whole list of points at once.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "operat/ledger_change_outline/ledger_change_outline.hpp"
#include "operat/ledger_change_outline/tests/fixture.hpp"

namespace kal::operat::ledger_change_outline {
namespace {

using testing::entity;
using ledger_change_outline_points = testing::PlannerTest;

// The type is set after entity() returns, so a point here has both the code EGPG and the type
// POINT.
EntityPtr point(const std::string& status, double x, double y, Value attributes,
                const std::string& local_id = "") {
    EntityPtr ent = entity("EGPG", status, {{x, y}}, std::move(attributes));
    ent->entity_type = "POINT";
    ent->gml_local_id = local_id;
    return ent;
}

Value id(const char* id_punktu, const char* source = nullptr) {
    Value a = Value::map({{"id_punktu", Value(id_punktu)}});
    // A null source leaves the key out, so an absent source designation and an empty or "-" one
    // are different inputs.
    if (source != nullptr) {
        a.set("ozn_w_materiale_zrodlowym", Value(source));
    }
    return a;
}

TEST_F(ledger_change_outline_points, short_point_ids) {
    // " P.0201.12 " is trimmed and cut to the text after its last dot, while "12.5" with its
    // single dot stays whole. A trailing dot leaves nothing, and None and the number 0 give an
    // empty text, not "None" or "0".
    const std::vector<std::pair<Value, std::string>> cases = {{Value(" P.0201.12 "), "12"},
                                                              {Value("12.5"), "12.5"},
                                                              {Value("a.b."), ""},
                                                              {Value(), ""},
                                                              {Value(0), ""},
                                                              {Value("7"), "7"}};
    for (const auto& [raw, expected] : cases) {
        SCOPED_TRACE(kal::py::py_repr(raw));
        EXPECT_EQ(krotkie_id_punktu(raw), expected);
    }
}

TEST_F(ledger_change_outline_points, a_move_counts_above_a_millimetre) {
    // The limit itself is not a move: 0.001 gives no reason and 0.0011 does. The text has three
    // decimals, so 0.0011 reads "0.001 m".
    const std::vector<std::pair<double, Value>> cases = {
        {0.001, Value::list()},
        {0.0011, Value::list({Value("przesuniecie 0.001 m")})},
        {0.5, Value::list({Value("przesuniecie 0.500 m")})},
    };
    for (const auto& [shift, reasons] : cases) {
        SCOPED_TRACE(shift);
        EntityPtr p = point("modified", shift, 0.0, id("P.1.5"), "P5");
        // Only the first register point is compared; the far second one would otherwise show up in
        // the distance.
        p->gml_original_points = {{0.0, 0.0}, {999.0, 999.0}};
        // Equal attributes on both sides leave the move as the one possible reason.
        p->gml_original_attributes = id("P.1.5");
        const Value records = analizuj_punkty({p});
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0]["powody"], reasons);
        EXPECT_EQ(records[0]["wzde"],
                  Value(reasons.empty() ? "brak_zmian_merytorycznych" : "proponowane"));
        EXPECT_EQ(records[0]["local_id"], Value("P5"));
        EXPECT_EQ(records[0]["id_punktu"], Value("P.1.5"));
    }
}

TEST_F(ledger_change_outline_points, new_and_deleted_points_lead_with_their_status) {
    EntityPtr added = point("new", 1, 1, id("9"));
    EntityPtr removed = point("deleted", 2, 2, id("8"));
    removed->gml_original_attributes = id("8");
    // The id now differs from the register's "8", so the deleted point has two reasons and their
    // order can be checked.
    removed->gml_attributes.set("id_punktu", Value("8b"));
    EntityPtr unchanged = point("", 3, 3, id("7"));
    EntityPtr other_case = point("new", 4, 4, id("6"));
    // The code is matched with its case, so this new point gets no record.
    other_case->gml_code = "egpg";
    const Value records = analizuj_punkty({added, removed, unchanged, other_case});
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["powody"], Value::list({Value("punkt nowy")}));
    EXPECT_EQ(records[1]["powody"],
              Value::list({Value("punkt usuniety"), Value("zmiana atrybutow: id_punktu")}));
    EXPECT_EQ(records[0].keys(),
              (std::vector<std::string>{"local_id", "id_punktu", "status", "wzde", "powody"}));
}

TEST_F(ledger_change_outline_points,
       a_new_point_collides_once_with_each_existing_point_sharing_a_designation) {
    // The short ids and source designations are crossed: this point has 12 and 7, the new one 7
    // and 12. Two shared designations still give one record, under "12".
    const EntityPtr existing = point("", 0, 0, id("P.0201.12", "7"), "E1");
    // An empty survey number falls back to the "operat" attribute; the next point has a number,
    // which is used as it is.
    existing->gml_attributes.set("numer_operatu_technicznego", Value(""));
    existing->gml_attributes.set("operat", Value("P.0613.2001.5"));
    const EntityPtr far = point("modified", 30, 40, id("X.1.12"), "E2");
    far->gml_attributes.set("numer_operatu_technicznego", Value("K-1/20"));
    // A deleted point shares 12 and the position, yet it is left out of the comparison.
    const EntityPtr removed = point("deleted", 0, 0, id("Z.1.12"), "E3");
    const EntityPtr fresh = point("new", 0, 0, id("N.1.7", "12"), "N1");
    const Value records = kolizje_oznaczen_punktow({existing, far, removed, fresh});
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], Value::map({{"oznaczenie", Value("12")},
                                      {"local_id", Value("N1")},
                                      {"punkt_zasobu", Value("P.0201.12")},
                                      {"operat", Value("P.0613.2001.5")},
                                      {"odleglosc_m", Value(0.0)}}));
    EXPECT_EQ(records[1]["oznaczenie"], Value("12"));
    EXPECT_EQ(records[1]["operat"], Value("K-1/20"));
    // The offsets 30 and 40 give a distance of 50.
    EXPECT_EQ(records[1]["odleglosc_m"], Value(50.0));
}

TEST_F(ledger_change_outline_points, new_points_are_never_compared_with_each_other) {
    const EntityPtr a = point("new", 0, 0, id("1.1.5"), "N1");
    const EntityPtr b = point("new", 1, 1, id("1.1.5"), "N2");
    EXPECT_EQ(kolizje_oznaczen_punktow({a, b}), Value::list());
    // A new point without a designation (empty or "-") has no record.
    const EntityPtr existing = point("", 0, 0, id("", "-"));
    const EntityPtr dash = point("new", 0, 0, id("", "-"));
    EXPECT_EQ(kolizje_oznaczen_punktow({existing, dash}), Value::list());
}

TEST_F(ledger_change_outline_points, the_distance_is_rounded_to_a_decimetre) {
    const EntityPtr existing = point("", 0, 0, id("5"), "E");
    const EntityPtr fresh = point("new", 0.25, 0, id("5"), "N");
    // 0.25 is an exact binary tie and goes to the even digit, 0.2. The double nearest 0.35 lies
    // just below it and goes to 0.3; multiplying by ten before rounding would give 0.4.
    EXPECT_EQ(kolizje_oznaczen_punktow({existing, fresh})[0]["odleglosc_m"], Value(0.2));
    const EntityPtr fresh2 = point("new", 0.35, 0, id("5"), "N");
    EXPECT_EQ(kolizje_oznaczen_punktow({existing, fresh2})[0]["odleglosc_m"], Value(0.3));
}

} // namespace
} // namespace kal::operat::ledger_change_outline
