/*
 * Checks the Polish report lines built for a changed register entity, the test for modified
 * entities that carry no change, and the labels that name an entity in a report. A report case
 * registers an entity through the fixture, which also keeps its points and attributes as the state
 * before the change, then edits the current fields and compares the whole list of lines. Wording
 * and order of the lines are therefore part of what is checked.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sketchboard/delta_publisher/tests/fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

using change_reports = ModuleTest;

namespace {
const PointList kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
std::vector<std::string> lines(const EntityPtr& ent) {
    return dpd::modified_entity_change_report(*ent).changes;
}
} // namespace

TEST_F(change_reports, geometry_lines) {
    auto turned = register_entity("OTBU", kSquare);
    // The same ring started at another corner, run the other way round and left without its
    // closing point is no change of geometry.
    turned->points = {{10, 10}, {10, 0}, {0, 0}, {0, 10}};
    EXPECT_TRUE(lines(turned).empty());
    auto gained = register_entity("OTBU", kSquare);
    // The counts leave out the repeated closing point: six points here make five vertices, against
    // four in kSquare. The added (5, 0) lies on a straight edge and is still reported.
    gained->points = {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    EXPECT_EQ(lines(gained), (std::vector<std::string>{"geometria: 4 -> 5 wierzch."}));
    auto line = register_entity("OTOG", {{0, 0}, {5, 0}}, Value::map(), false);
    // One end moves but the vertex count stays at two, so the line carries no numbers.
    line->points = {{0, 0}, {5, 1}};
    EXPECT_EQ(lines(line), (std::vector<std::string>{"geometria"}));
    auto unknown_source = register_entity("OTBU", kSquare);
    // Without source points there is nothing to compare with, so even a ring cut down to one point
    // gives no line.
    unknown_source->gml_original_points.clear();
    unknown_source->points = {{1, 1}};
    EXPECT_TRUE(lines(unknown_source).empty());
    auto single = register_entity(
        "OTBU", kSquare,
        Value::map({{"_gml_surface_parts", Value::list({Value(1), Value(2), Value(3)})}}));
    // This replaces the whole map, so the 3 in the report can come just from the original
    // attributes, and the 1 from the single-part flag. The moved corner below adds the plain
    // geometry line before it.
    single->gml_attributes = Value::map({{"_gml_single_part", Value(true)}});
    single->points[1] = {11, 0};
    EXPECT_EQ(lines(single), (std::vector<std::string>{"geometria", "geometria: 3 -> 1 czesc"}));
}

TEST_F(change_reports, attribute_lines) {
    Value before = Value::map();
    for (const char* key : {"a", "b", "c", "d", "e", "f", "g"}) {
        before.set(key, Value(1));
    }
    auto six = register_entity("OTBU", kSquare, before);
    for (const char* key : {"a", "b", "c", "d", "e", "f"}) {
        six->gml_attributes.set(key, Value(2));
    }
    EXPECT_EQ(lines(six), (std::vector<std::string>{"atrybuty: a, b, c, d, e, f"}));
    // Six changed names are listed in full; the seventh turns into an ellipsis.
    six->gml_attributes.set("g", Value(2));
    EXPECT_EQ(lines(six), (std::vector<std::string>{"atrybuty: a, b, c, d, e, f, ..."}));

    auto network = register_entity("SUWO", {{0, 0}, {1, 0}},
                                   Value::map({{"rodzaj_sieci", Value("w")}}), false);
    network->gml_attributes.set("rodzaj_sieci", Value("k"));
    // Neither the label position nor the key with a leading underscore reaches the report.
    network->gml_attributes.set("label_position", Value("x"));
    network->gml_attributes.set("_own", Value("x"));
    EXPECT_EQ(lines(network), (std::vector<std::string>{"atrybuty: rodzaj_sieci"}));

    const Value address = Value::map({{"adres_ulica", Value("Polna")}});
    auto building = register_entity("EGBU", kSquare, address);
    building->gml_attributes.set("adres_ulica", Value("Lesna"));
    building->gml_attributes.set("adres_numer", Value("5"));
    EXPECT_EQ(lines(building), (std::vector<std::string>{"atrybuty: adres_ulica"}));
    // With the same building reference on both sides the address line disappears, although
    // adres_ulica still differs from its original value.
    building->gml_attributes.set("adres_budynku_ref", Value("#PL_a_b"));
    building->gml_original_attributes.set("adres_budynku_ref", Value("#PL_a_b"));
    EXPECT_TRUE(lines(building).empty());
}

TEST_F(change_reports, presentation_and_derived_lines_and_no_ops) {
    auto labelled = register_entity("OTBU", kSquare);
    labelled->gml_attributes.set("_presentation_label_changed", Value(true));
    labelled->gml_attributes.set("_derived_reference_update", Value("nowa wersja rzednej"));
    EXPECT_EQ(lines(labelled),
              (std::vector<std::string>{
                  "prezentacja graficzna: etykieta",
                  "relacja rzednaObiektu: nowa wersja rzednej (pochodna zmiana wersji)"}));
    // Points and attributes proper are untouched here, yet a changed label or a derived update
    // keeps the entity from counting as a no-op.
    EXPECT_FALSE(dpd::is_noop_modified_entity(*labelled));

    struct Case {
        const char* code;
        const char* status;
        bool noop;
    };
    // Nothing but the code and status varies, so an untouched entity is a no-op for some codes and
    // not for others. An unknown code such as ZZZZ is kept as a real change, and so is any status
    // here other than modified.
    const Case cases[] = {
        {"OTBU", "modified", true},  {"SURZ", "modified", true},  {"EGBU", "modified", true},
        {"EGBL", "modified", true},  {"EGBO", "modified", true},  {"EGPG", "modified", true},
        {"EGUG", "modified", true},  {"EGKK", "modified", true},  {"EGDE", "modified", false},
        {"EGJE", "modified", false}, {"OSPO", "modified", false}, {"ZZZZ", "modified", false},
        {"OTBU", "new", false},      {"OTBU", "deleted", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.status);
        auto ent = register_entity(c.code, kSquare);
        ent->gml_status = c.status;
        EXPECT_EQ(dpd::is_noop_modified_entity(*ent), c.noop);
    }
}

TEST_F(change_reports, report_labels) {
    auto parcel = register_entity(
        "EGDE", kSquare, Value::map({{"identyfikator_dzialki", Value(" 061304_5.0012.7 ")}}));
    EXPECT_EQ(dpd::format_modified_report_label(*parcel), "EGB_DzialkaEwidencyjna 061304_5.0012.7");
    // With no parcel identifier to show, the label falls back to the local id.
    auto plain = register_entity("OTBU", kSquare);
    EXPECT_EQ(dpd::format_modified_report_label(*plain),
              "OT_BudynekNiewykazanyWEGIB lokalnyId=lok1");
    Entity nothing;
    EXPECT_EQ(dpd::format_modified_report_label(nothing), "GML");
}
