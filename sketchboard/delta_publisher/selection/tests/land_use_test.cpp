// Land-use maps and texts, proposals from the contours, their application
// and the reports of hand-entered rows and sums.

#include <gtest/gtest.h>

#include "common/landuse/tests/sum_against_area_cases.hpp"
#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/tests/fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

// Stored land-use rows are read into maps of area per key and written back as rows or text,
// contours are cut by a parcel to propose new rows, and chosen proposals are written into the
// parcel. The helpers register an entity first, which fixes its register state; whatever a test
// assigns to points or attributes afterwards is the current state. Proposals and sum reports
// compare these two states, so the order of registering and editing decides what a test means. The
// last tests collect reports in one stats map, where the warnings add up in call order.
class land_use : public ModuleTest {};

// Open ring, counter-clockwise from the lower left corner, without a repeated closing point.
PointList rect(double x0, double y0, double w, double h) {
    return {{x0, y0}, {x0 + w, y0}, {x0 + w, y0 + h}, {x0, y0 + h}};
}

// An empty ozu or ozk leaves its key out instead of storing an empty text. Whole rows are compared
// below, so an extra empty key would make them unequal.
Value row(const char* ofu, const char* ozu, const char* ozk, Value area) {
    Value r = Value::map({{"ofu", Value(ofu)}});
    if (*ozu) {
        r.set("ozu", Value(ozu));
    }
    if (*ozk) {
        r.set("ozk", Value(ozk));
    }
    r.set("powierzchnia", std::move(area));
    return r;
}

/// A 1 ha parcel (100 m square) registered with the given rows.
EntityPtr parcel(Value rows, const char* status = "from_gml") {
    auto ent = register_entity("EGDE", rect(0, 0, 100, 100),
                               Value::map({{"identyfikator_dzialki", Value("061304_5.0001.12")},
                                           {"pole_ewidencyjne", Value("1.0000")},
                                           {"klasouzytki", std::move(rows)}}));
    // Set after the registration, so a parcel of any status still has its registered points and
    // attributes to compare with.
    ent->gml_status = status;
    // The two ids joined by a bar form the key "dz12|v1" by which the application tests choose a
    // parcel. Every parcel built here has that same key, so those tests pass one of them at a
    // time.
    ent->gml_local_id = "dz12";
    ent->gml_version_id = "v1";
    return ent;
}

EntityPtr contour(const char* code, PointList points, Value attrs,
                  const char* status = "from_gml") {
    auto ent = register_entity(code, std::move(points), std::move(attrs));
    ent->gml_status = status;
    // Counts over all codes and tests of the process, so contours get distinct ids, but no test
    // can rely on a particular number.
    static int serial = 0;
    ent->gml_local_id = std::string(code) + std::to_string(++serial);
    return ent;
}

const dpd::LandUseKey R{"R", "", ""};
const dpd::LandUseKey DR{"dr", "", ""};

} // namespace

TEST_F(land_use, rows_become_one_entry_per_key_in_first_order) {
    // Five items give three entries: the two equal keys merge, and the bare text is skipped. The
    // third item gets its key from "OFU" because its "ofu" is empty, and its area from
    // powierzchnia_ha because it has no powierzchnia.
    Value rows = Value::list(
        {row("R", "R", "IVa", Value("0,25")), Value("text"),
         Value::map({{"OFU", Value("B")}, {"ofu", Value("")}, {"powierzchnia_ha", Value(0.1)}}),
         row("R", "R", "IVa", Value(0.5)),
         Value::map(
             {{"ofu", Value("W")}, {"powierzchnia", Value("")}, {"powierzchnia_ha", Value(2)}})});
    const auto map = dpd::klasouzytki_attr_to_map(rows);
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map.entries()[0].first, (dpd::LandUseKey{"R", "R", "IVa"}));
    // 0,25 with a decimal comma plus the number 0.5; the sum stays at the place where the key
    // first appeared.
    EXPECT_DOUBLE_EQ(map.entries()[0].second, 0.75);
    EXPECT_EQ(map.entries()[1].first, (dpd::LandUseKey{"B", "", ""}));
    EXPECT_DOUBLE_EQ(map.entries()[1].second, 0.1);
    EXPECT_DOUBLE_EQ(map.entries()[2].second, 0.0); // an empty powierzchnia counts 0
    // Only a list of rows is read. A text that looks like a list and a single row outside a list
    // both give an empty map instead of an error.
    for (const Value& nothing :
         {Value(), Value::list(), Value("[{'ofu': 'R'}]"), Value::map({{"ofu", Value("R")}})}) {
        EXPECT_TRUE(dpd::klasouzytki_attr_to_map(nothing).empty());
    }
    EXPECT_EQ(dpd::format_klasouzytki_map({}), "brak");
    EXPECT_EQ(dpd::klasouzytki_map_to_attr({}), Value::list());
}

TEST_F(land_use, texts_of_maps_and_areas) {
    const dpd::LandUseAreaMap map{
        {{"Ls", "R", "V"}, 1.0}, {{"W", "", ""}, 0.05}, {{"B", "", "IV"}, 0.3}};
    // The last key has an ozk without an ozu: the text shows plain "B", while the rows below keep
    // the ozk, so the text alone can't restore a map.
    EXPECT_EQ(dpd::format_klasouzytki_map(map), "Ls-RV 1.0000, W 0.0500, B 0.3000");
    EXPECT_EQ(dpd::klasouzytki_map_to_attr(map),
              Value::list({row("Ls", "R", "V", Value("1")), row("W", "", "", Value("0.05")),
                           row("B", "", "IV", Value("0.3"))}));
    // Without a number of places the area is rounded to four decimals and loses its trailing
    // zeros; with one, as in the last two calls, the zeros stay.
    EXPECT_EQ(dpd::format_klasouzytek_area_ha(0.30000000000000004, std::nullopt), "0.3");
    EXPECT_EQ(dpd::format_klasouzytek_area_ha(12.0, std::nullopt), "12");
    EXPECT_EQ(dpd::format_klasouzytek_area_ha(0.0, std::nullopt), "0");
    EXPECT_EQ(dpd::format_klasouzytek_area_ha(1.23456, std::nullopt), "1.2346");
    // 0.125 is exact in binary, so this is a true tie, and it goes to the even digit: 0.12, not
    // 0.13.
    EXPECT_EQ(dpd::format_klasouzytek_area_ha(0.125, 2), "0.12");
    EXPECT_EQ(dpd::format_klasouzytek_area_ha(0.5, 4), "0.5000");
    auto ent = parcel(Value::list());
    EXPECT_EQ(dpd::miejsca_klasouzytkow_dzialki(*ent), 4);
    // A changed copy is assigned back as a whole. With the text "2" under this attribute the
    // number of places goes from 4 to 2.
    Value attrs = ent->gml_attributes;
    attrs.set("dokladnoscReprezentacjiPola", Value("2"));
    ent->gml_attributes = attrs;
    EXPECT_EQ(dpd::miejsca_klasouzytkow_dzialki(*ent), 2);
}

TEST_F(land_use, proposals_settle_against_the_register_or_take_the_geometry) {
    // Both contours moved their common side from x = 60 to x = 50.
    auto arable =
        contour("EGUG", rect(0, -10, 60, 120), Value::map({{"ofu", Value("R")}}), "modified");
    // Assigned after the registration, so the source state below still has the side at x = 60.
    arable->points = rect(0, -10, 50, 120);
    auto road =
        contour("EGUG", rect(60, -10, 60, 120), Value::map({{"ofu", Value("dr")}}), "modified");
    road->points = rect(50, -10, 70, 120);
    auto registered = parcel(Value::list({row("R", "", "", Value("1.0"))}));
    const EntityList all = {registered, arable, road};
    const auto now = dpd::active_egib_contours(all);
    const auto source = dpd::egib_contours_source_state(all);
    // Settling adds the change of each cut to the register row. Inside the parcel R goes from 0.6
    // to 0.5 ha, giving 1.0 - 0.1 = 0.9, and dr from 0.4 to 0.5 ha, giving 0 + 0.1 = 0.1.
    const auto settled = dpd::warianty_klasouzytkow_dzialki(*registered, now, source, false);
    ASSERT_TRUE(settled);
    EXPECT_EQ(settled->metoda, "roznicowo");
    EXPECT_EQ(settled->obecne_pole.entries(), (dpd::LandUseAreaMap{{R, 0.9}, {DR, 0.1}}).entries());
    // The second map holds the cuts themselves: 50 m by 100 m on each side, as the strips beyond
    // the parcel at y < 0 and y > 100 don't count.
    EXPECT_EQ(settled->nowe_pole.entries(), (dpd::LandUseAreaMap{{R, 0.5}, {DR, 0.5}}).entries());

    // With the last argument true the register rows are left aside and the current cuts become the
    // proposal.
    const auto reshaped = dpd::warianty_klasouzytkow_dzialki(*registered, now, source, true);
    EXPECT_EQ(reshaped->metoda, "z_geometrii");
    EXPECT_EQ(reshaped->obecne_pole.entries(),
              (dpd::LandUseAreaMap{{R, 0.5}, {DR, 0.5}}).entries());
    // No register rows means nothing to add the changes to.
    auto without_rows = parcel(Value::list());
    EXPECT_EQ(dpd::warianty_klasouzytkow_dzialki(*without_rows, now, source, false)->metoda,
              "z_geometrii");
    // A new parcel takes the geometry even though it carries rows.
    auto fresh = parcel(Value::list({row("R", "", "", Value("1.0"))}), "new");
    EXPECT_EQ(dpd::warianty_klasouzytkow_dzialki(*fresh, now, source, false)->metoda,
              "z_geometrii");
    // A settlement that would drive a row below zero gives none.
    auto tiny =
        parcel(Value::list({row("R", "", "", Value("0.05")), row("dr", "", "", Value("0.95"))}));
    // R would be 0.05 - 0.1 = -0.05 ha. The separate method name tells this case from a parcel
    // where no settlement was tried.
    EXPECT_EQ(dpd::warianty_klasouzytkow_dzialki(*tiny, now, source, false)->metoda,
              "z_geometrii_bez_roznicowego");
    // No contour under the parcel: no proposal.
    EXPECT_FALSE(dpd::warianty_klasouzytkow_dzialki(*registered, {}, {}, false));
}

TEST_F(land_use, application_writes_rows_of_the_chosen_parcels_only_when_they_change) {
    auto arable = contour("EGUG", rect(0, -10, 60, 120), Value::map({{"ofu", Value("R")}}));
    auto road = contour("EGUG", rect(60, -10, 60, 120), Value::map({{"ofu", Value("dr")}}));
    auto chosen = parcel(Value::list({row("R", "", "", Value("1.0000"))}));
    Value marked = chosen->gml_attributes;
    // Marks the rows as typed by hand; the application has to take the mark off again.
    marked.set(kal::host::landuse_areas::KLASOUZYTKI_RECZNE_ATTR, Value(true));
    chosen->gml_attributes = marked;
    // The register side has no klasouzytki, and the method expected below is the geometric one,
    // not the settlement.
    chosen->gml_original_attributes =
        Value::map({{"identyfikator_dzialki", Value("061304_5.0001.12")},
                    {"pole_ewidencyjne", Value("1.0000")}});
    // Kept from before the change, to show at the end that the application replaces the attributes
    // and doesn't write into a map that others may hold.
    const Value old_map = chosen->gml_attributes;
    const EntityList all = {chosen, arable, road};
    // Without a chosen key nothing is written, although a proposal exists.
    EXPECT_TRUE(dp::zastosuj_aktualizacje_klasouzytkow_egib(all, Value::list()).empty());
    const auto rows =
        dp::zastosuj_aktualizacje_klasouzytkow_egib(all, Value::list({Value("dz12|v1")}));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], Value::map({{"key", Value("dz12|v1")},
                                   {"id_dzialki", Value("061304_5.0001.12")},
                                   {"metoda", Value("z_geometrii")},
                                   {"przed", Value("R 1.0000")},
                                   {"po", Value("R 0.6000, dr 0.4000")}}));
    EXPECT_EQ(chosen->gml_attributes["klasouzytki"],
              Value::list({row("R", "", "", Value("0.6000")), row("dr", "", "", Value("0.4000"))}));
    // The rows now come from the contours, so a mark left behind would report them as typed by
    // hand.
    EXPECT_FALSE(
        chosen->gml_attributes.contains(kal::host::landuse_areas::KLASOUZYTKI_RECZNE_ATTR));
    EXPECT_EQ(chosen->gml_status, "modified");
    EXPECT_EQ(old_map["klasouzytki"], Value::list({row("R", "", "", Value("1.0000"))}));
    // Applied again: the rows equal the target, nothing changes.
    EXPECT_TRUE(
        dp::zastosuj_aktualizacje_klasouzytkow_egib(all, Value::list({Value("dz12|v1")})).empty());

    // An area key fits the rows to the geometric area.
    auto larger = parcel(Value::list({row("R", "", "", Value("1.0000"))}), "modified");
    // Now 1.1 ha. The contours reach exactly to y = 110 and still cover the whole parcel.
    larger->points = rect(0, 0, 100, 110);
    // The key stands in both lists, and the area list decides the method: 60 m by 110 m gives 0.66
    // ha and 40 m by 110 m gives 0.44 ha.
    const auto area_rows = dp::zastosuj_aktualizacje_klasouzytkow_egib(
        {larger, arable, road}, Value::list({Value("dz12|v1")}), Value::list({Value("dz12|v1")}));
    ASSERT_EQ(area_rows.size(), 1u);
    EXPECT_EQ(area_rows[0]["metoda"], Value("nowe_pole"));
    EXPECT_EQ(area_rows[0]["po"], Value("R 0.6600, dr 0.4400"));
    EXPECT_EQ(larger->gml_status, "modified");
}

TEST_F(land_use, reports_of_hand_entered_rows_and_of_sums_against_the_area) {
    const auto manual_key = kal::host::landuse_areas::KLASOUZYTKI_RECZNE_ATTR;
    auto typed = parcel(Value::list({row("R", "", "", Value("1.05"))}), "new");
    Value attrs = typed->gml_attributes;
    attrs.set(manual_key, Value(true));
    typed->gml_attributes = attrs;
    // No register attributes at all, hence "brak" as the state before in the report.
    typed->gml_original_attributes = Value();
    auto same = parcel(Value::list({row("R", "", "", Value("0.9"))}),
                       "modified"); // register rows do not add up
    // The same rows as the parcel above, but its registered area is changed as well, so the
    // difference is no longer the register's own and gets a warning.
    auto reareaed = parcel(Value::list({row("R", "", "", Value("0.9"))}), "modified");
    Value changed_area = reareaed->gml_attributes;
    changed_area.set("pole_ewidencyjne", Value("0.9123"));
    reareaed->gml_attributes = changed_area;
    // Rows of 0.5 ha against 1.0 ha stay silent because the parcel is as in the register; the bare
    // one has no rows to add up.
    auto unchanged = parcel(Value::list({row("R", "", "", Value("0.5"))}));
    auto bare = parcel(Value::list(), "new");
    const EntityList parcels = {typed, same, reareaed, unchanged, bare};
    Value stats = Value::map({{"ostrzezenia", Value::list()}});
    // The order of the two calls fixes the indexes below: the hand-entered report comes first,
    // then the sums in parcel order.
    dpd::raportuj_reczne_klasouzytki_dzialek(stats, parcels);
    dpd::ostrzez_suma_klasouzytkow_wobec_pola(stats, parcels);
    ASSERT_EQ(stats["reczne_klasouzytki_dzialek"].size(), 1u);
    EXPECT_EQ(stats["reczne_klasouzytki_dzialek"][0],
              Value::map({{"id_dzialki", Value("061304_5.0001.12")},
                          {"przed", Value("brak")},
                          {"po", Value("R 1.05 ha")}}));
    ASSERT_EQ(stats["klasouzytki_niezgodne_z_polem"].size(), 2u);
    EXPECT_EQ(stats["klasouzytki_niezgodne_z_polem"][0].as_map().keys(),
              (std::vector<std::string>{"id_dzialki", "suma", "pole", "roznica"}));
    const auto& warnings = stats["ostrzezenia"];
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0].as_str(),
              "EGIB: dzialka 061304_5.0001.12 - klasouzytki wpisane recznie brak -> R 1.05 ha "
              "(zapisane dokladnie jak w edytorze, bez przeliczenia).");
    // 1.05 - 1.0 = +0.05 ha, times 10 000 gives +500 m2. The sum is written with four decimals,
    // while the report above keeps the typed "1.05".
    EXPECT_EQ(warnings[1].as_str(), "EGIB: dzialka 061304_5.0001.12 - suma klasouzytkow 1.0500 ha "
                                    "rozni sie od pola ewidencyjnego 1.0000 ha o "
                                    "+0.0500 ha (+500 m2). Eksport nie zostal przerwany: "
                                    "klasouzytki poszly do pliku bez zmian i bez "
                                    "przeliczenia - sprawdz je przed oddaniem do PODGiK.");
    // 0.9 - 0.9123 = -0.0123 ha: the sign shows that the rows fall short of the area.
    EXPECT_NE(warnings[2].as_str().find("o -0.0123 ha (-123 m2)"), std::string::npos);

    // With nothing to report the keys stay absent, so a reader must test for the key and not
    // expect an empty list.
    Value quiet = Value::map({{"ostrzezenia", Value::list()}});
    dpd::raportuj_reczne_klasouzytki_dzialek(quiet, {});
    dpd::ostrzez_suma_klasouzytkow_wobec_pola(quiet, {});
    EXPECT_FALSE(quiet.contains("reczne_klasouzytki_dzialek"));
    EXPECT_FALSE(quiet.contains("klasouzytki_niezgodne_z_polem"));
}

// The cases the documents' tests run too
// (common/landuse/tests/data/sum_against_area.json), each on a new parcel
// that carries its code under "dokladnosc_reprezentacji_pola".
TEST_F(land_use, the_shared_sum_cases_give_their_verdict) {
    const auto cases = kal::landuse::testing::sum_against_area_cases();
    // An empty case list would let the loop pass without checking anything.
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Value attrs = Value::map({{"identyfikator_dzialki", Value("061304_5.0012.809/3")},
                                  {"klasouzytki", c.klasouzytki}});
        // A missing value is left out of the attributes, not stored as an empty one.
        if (!c.pole.is_none()) {
            attrs.set("pole_ewidencyjne", c.pole);
        }
        if (!c.kod.is_none()) {
            attrs.set("dokladnosc_reprezentacji_pola", c.kod);
        }
        EntityPtr ent = register_entity("EGDE", rect(0, 0, 40, 30), attrs);
        // With "from_gml" a wrong sum would stay silent, as the test above shows, and the warning
        // cases would fail.
        ent->gml_status = "new";
        Value stats = Value::map({{"ostrzezenia", Value::list()}});
        dpd::ostrzez_suma_klasouzytkow_wobec_pola(stats, {ent});
        EXPECT_EQ(stats.contains("klasouzytki_niezgodne_z_polem"), c.warns);
        EXPECT_EQ(stats["ostrzezenia"].size(), c.warns ? 1U : 0U);
    }
}
