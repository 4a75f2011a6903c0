/*
 * Runs the land-use row helpers on small hand-built Value lists: cleaning raw rows, summing and
 * comparing them by class, totalling, fitting them to a parcel area and settling differences, then
 * reading the area step and rounding to a total. A class is identified by the three keys ofu, ozu
 * and ozk together, and areas are in hectares. Some helpers reach a host component through the
 * shared plugin registry, so two tests register a component of their own there to see what is
 * passed out and what is made of the answer.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "host/area_balance_window/area_balance_window.hpp"
#include "host/landuse_areas/landuse_areas.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"
#include "operat/ledger_change_outline/tests/fixture.hpp"

namespace kal::operat::ledger_change_outline {
namespace {

using ledger_change_outline_land_use = testing::PlannerTest;

// The area is a Value and not a double so that a test can also pass text such as "0.1" or "x". The
// key order set here is the one the checks on keys() expect.
Value row(const char* ofu, const char* ozu, const char* ozk, Value area) {
    return Value::map(
        {{"ofu", Value(ofu)}, {"ozu", Value(ozu)}, {"ozk", Value(ozk)}, {"powierzchnia_ha", area}});
}

TEST_F(ledger_change_outline_land_use,
       normalisation_reads_lower_case_keys_and_falls_back_on_null_only) {
    // Eight entries go in and five rows come out, because the text, the number 5 and the null are
    // no maps and are dropped. In the first row the null area gives way to powierzchnia, where
    // "0,25" is read with a decimal comma. In the second the empty text is not null, so the 0.25
    // beside it is ignored and the area becomes 0.0.
    const Value raw = Value::list({
        Value::map({{"ofu", Value(" R ")},
                    {"ozu", Value("R")},
                    {"ozk", Value("IVa")},
                    {"powierzchnia_ha", Value()},
                    {"powierzchnia", Value("0,25")}}),
        Value::map(
            {{"ofu", Value("B")}, {"powierzchnia_ha", Value("")}, {"powierzchnia", Value(0.25)}}),
        Value::map({{"OFU", Value("Ls")},
                    {"OZU", Value("Ls")},
                    {"OZK", Value("V")},
                    {"powierzchnia", Value(1)}}),
        Value("text"),
        Value(5),
        Value(),
        Value::map({{"ofu", Value("dr")}, {"powierzchnia_ha", Value(-0.1)}, {"extra", Value(1)}}),
        Value::map({{"ofu", Value("W")}, {"powierzchnia_ha", Value("abc")}}),
    });
    const Value rows = normalizuj_klasouzytki(raw);
    // The upper-case keys of the third entry are not read, which leaves its names empty while its
    // area of 1 survives. Names are trimmed (" R " becomes "R"), a negative area is kept as it is,
    // and the unreadable "abc" becomes 0.0 instead of raising an error.
    EXPECT_EQ(rows, Value::list({row("R", "R", "IVa", Value(0.25)), row("B", "", "", Value(0.0)),
                                 row("", "", "", Value(1.0)), row("dr", "", "", Value(-0.1)),
                                 row("W", "", "", Value(0.0))}));
    EXPECT_EQ(rows[0].keys(), (std::vector<std::string>{"ofu", "ozu", "ozk", "powierzchnia_ha"}));
    EXPECT_TRUE(rows[1]["powierzchnia_ha"].is_float());
    EXPECT_EQ(normalizuj_klasouzytki(Value()), Value::list());
    EXPECT_EQ(normalizuj_klasouzytki(Value::list()), Value::list());
}

TEST_F(ledger_change_outline_land_use, sums_join_one_class_at_its_first_place) {
    const LandUseSums sums =
        ku_sums(Value::list({row("R", "R", "IVa", Value(0.3)), row("B", "", "", Value("0.1")),
                             row("R", "R", "IVa", Value(0.2))}));
    // Three rows give two sums: 0.3 and 0.2 share one key and meet at index 0, where that key
    // first appeared.
    ASSERT_EQ(sums.size(), 2u);
    EXPECT_EQ(sums.entries()[0].first, (kal::host::landuse_areas::LandUseKey{"R", "R", "IVa"}));
    EXPECT_DOUBLE_EQ(sums.entries()[0].second, 0.5);
    // Unlike the normalisation, which turns bad areas into 0.0, summing raises an error: TypeError
    // for a row that is no map, KeyError for a missing key and ValueError for text that is no
    // number.
    EXPECT_THROW(ku_sums(Value::list({Value(5)})), kal::TypeError);
    EXPECT_THROW(ku_sums(Value::list({Value::map({{"ofu", Value("R")}})})), kal::KeyError);
    EXPECT_THROW(ku_sums(Value::list({row("R", "", "", Value("x"))})), kal::ValueError);
}

TEST_F(ledger_change_outline_land_use, equality_compares_class_totals_within_the_tolerance) {
    const Value one = Value::list({row("R", "R", "IVa", Value(0.5))});
    const Value split =
        Value::list({row("R", "R", "IVa", Value(0.3)), row("R", "R", "IVa", Value(0.2))});
    EXPECT_TRUE(klasouzytki_rowne(one, split));
    const Value with_zero =
        Value::list({row("R", "R", "IVa", Value(0.5)), row("B", "", "", Value(0.0))});
    // The class B has an area of zero but still counts as a class, so a key found on one side
    // alone makes the two sets unequal.
    EXPECT_FALSE(klasouzytki_rowne(with_zero, one));
    const Value a = Value::list({row("R", "", "", Value(1.0)), row("B", "", "", Value(0.5))});
    // Row order does not matter, and each class is off by 0.00004, which the default tolerance
    // accepts. The next check is off by 0.0001 on one class and fails.
    EXPECT_TRUE(klasouzytki_rowne(
        a, Value::list({row("B", "", "", Value(0.50004)), row("R", "", "", Value(0.99996))})));
    EXPECT_FALSE(klasouzytki_rowne(
        a, Value::list({row("R", "", "", Value(1.0001)), row("B", "", "", Value(0.5))})));
    // The bound is inclusive.
    EXPECT_TRUE(klasouzytki_rowne(Value::list({row("R", "", "", Value(0.0))}),
                                  Value::list({row("R", "", "", Value(0.25))}), 0.25));
    EXPECT_FALSE(klasouzytki_rowne(Value::list({row("R", "", "", Value(0.0))}),
                                   Value::list({row("R", "", "", Value(0.25))}), 0.2499));
    const Value nan =
        Value::list({row("R", "", "", Value(std::numeric_limits<double>::quiet_NaN()))});
    // A difference with NaN in it is NaN and compares false with any bound, so such a set is not
    // even equal to itself.
    EXPECT_FALSE(klasouzytki_rowne(nan, nan));
    EXPECT_TRUE(klasouzytki_rowne(Value::list(), Value::list()));
}

TEST_F(ledger_change_outline_land_use, the_total_is_a_compensated_sum) {
    EXPECT_EQ(suma_ha(Value::list()), 0.0);
    Value rows = Value::list();
    for (int i = 0; i < 10; ++i) {
        rows.push_back(row("R", "", "", Value(0.1)));
    }
    // The comparison is exact on purpose: adding 0.1 ten times with plain doubles ends at
    // 0.9999999999999999.
    EXPECT_EQ(suma_ha(rows), 1.0);
    // Plain addition would give 0.0 here, since 1.0 is lost next to 1e100 before the large values
    // cancel.
    EXPECT_EQ(suma_ha(Value::list({row("R", "", "", Value(1e100)), row("B", "", "", Value(1.0)),
                                   row("R", "", "", Value(-1e100))})),
              1.0);
}

TEST_F(ledger_change_outline_land_use, fitting_drops_the_raw_area_and_keeps_the_other_keys) {
    Value first = row("R", "R", "IVa", Value(0.3));
    first.set("zrodlo", Value("kontur"));
    const Value fitted = wyrownaj_do_pola(Value::list({first, row("B", "", "", Value(0.1))}), 0.5);
    ASSERT_EQ(fitted.size(), 2u);
    EXPECT_EQ(fitted[0].keys(),
              (std::vector<std::string>{"ofu", "ozu", "ozk", "powierzchnia_ha", "zrodlo"}));
    // The rows add up to 0.4 and the target is 0.5, so each is scaled by 1.25: 0.3 becomes 0.375
    // and 0.1 becomes 0.125.
    EXPECT_DOUBLE_EQ(fitted[0]["powierzchnia_ha"].as_float(), 0.375);
    EXPECT_DOUBLE_EQ(fitted[1]["powierzchnia_ha"].as_float(), 0.125);
    EXPECT_FALSE(fitted[1].contains("pow_raw_ha"));
}

TEST_F(ledger_change_outline_land_use, fitting_takes_the_rows_as_the_component_returns_them) {
    auto window = std::make_shared<kal::host::area_balance_window::Api>();
    // This replacement answers with a row that was never passed in and with the given row at area
    // 0.0. The caller must take rows and order from the answer, write the paired area into
    // powierzchnia_ha and drop pow_raw_ha.
    window->wyrownaj_klasouzytki = [](const std::vector<Value>& rows, double pole) {
        std::vector<std::pair<Value, double>> result;
        Value extra = Value::map({{"ofu", Value("N")}, {"pow_raw_ha", Value(1.0)}});
        result.emplace_back(extra, pole);
        result.emplace_back(rows.front(), 0.0);
        return result;
    };
    kal::plugin::Registry::instance().provide(kal::host::area_balance_window::MODULE_NAME, window);
    const Value fitted = wyrownaj_do_pola(Value::list({row("R", "", "", Value(1.0))}), 2.0);
    EXPECT_EQ(fitted,
              Value::list({Value::map({{"ofu", Value("N")}, {"powierzchnia_ha", Value(2.0)}}),
                           row("R", "", "", Value(0.0))}));
    kal::plugin::Registry::instance().remove(kal::host::area_balance_window::MODULE_NAME);
    // With the component gone the call fails even for an empty list, so the lookup does not depend
    // on there being rows to fit.
    EXPECT_THROW(wyrownaj_do_pola(Value::list(), 1.0), kal::ImportError);
}

TEST_F(ledger_change_outline_land_use, settlement_follows_the_order_of_the_component_map) {
    const Value registered =
        Value::list({row("R", "R", "IVa", Value(0.6)), row("B", "", "", Value(0.4))});
    const Value before =
        Value::list({row("R", "R", "IVa", Value(0.6)), row("B", "", "", Value(0.4))});
    const Value now =
        Value::list({row("B", "", "", Value(0.45)), row("R", "R", "IVa", Value(0.55))});
    // The registered rows equal those of the earlier state, so each class lands on its present
    // area. R comes first in the result although the present rows start with B.
    const Value settled = rozlicz_roznicowo(registered, before, now);
    EXPECT_EQ(settled,
              Value::list({row("R", "R", "IVa", Value(0.55)), row("B", "", "", Value(0.45))}));
    // No settlement without registered rows.
    EXPECT_EQ(rozlicz_roznicowo(Value::list(), before, now), Value::list());
}

TEST_F(ledger_change_outline_land_use, the_step_reads_the_precision_with_its_fallback) {
    // The accuracy code "2" is 0.01 ha, "1" is 0.0001 ha; without a code the
    // stand-in reads the decimals of the registered area.
    EXPECT_DOUBLE_EQ(krok(Value::map({{"dokladnosc_reprezentacji_pola", Value("2")}})), 0.01);
    // An empty text under the first key counts as no code, and the second spelling of the key is
    // tried.
    EXPECT_DOUBLE_EQ(krok(Value::map({{"dokladnosc_reprezentacji_pola", Value("")},
                                      {"dokladnoscReprezentacjiPola", Value("2")}})),
                     0.01);
    // Three decimals in "0.204" give a step of 0.001; with neither a code nor an area the step is
    // 0.0001.
    EXPECT_DOUBLE_EQ(krok(Value::map({{"pole_ewidencyjne", Value("0.204")}})), 0.001);
    EXPECT_DOUBLE_EQ(krok(Value::map()), 0.0001);
}

TEST_F(ledger_change_outline_land_use, rounding_to_a_total_reaches_the_component) {
    const LandUseSums values{
        {{"R", "", ""}, 0.33333}, {{"B", "", ""}, 0.33333}, {{"W", "", ""}, 0.33334}};
    const LandUseSums rounded = ledger_change_outline::zaokraglij_z_suma(values, 1.0);
    double sum = 0.0;
    for (const auto& [key, area] : rounded) {
        sum += area;
    }
    EXPECT_NEAR(sum, 1.0, 1e-12);
    // Rounded one by one to four decimals, the three values give 0.3333 each and 0.9999 together.
    // The missing 0.0001 goes to W, which has the largest part cut off.
    EXPECT_DOUBLE_EQ(rounded.entries()[2].second, 0.3334);
}

} // namespace
} // namespace kal::operat::ledger_change_outline

namespace kal::operat::ledger_change_outline {
namespace {

/// The land-use component with its step recorded.
class RecordingLanduseAreas final : public kal::host::landuse_areas::Api {
public:
    std::optional<int> miejsca_z_dokladnosci(const Value& precision,
                                             const std::optional<Value>& pole_raw) const override {
        return kal::host::landuse_areas::miejsca_z_dokladnosci(precision, pole_raw);
    }
    std::string formatuj_powierzchnie_ha(const kal::dec::Decimal& area, int places) const override {
        return kal::host::landuse_areas::formatuj_powierzchnie_ha(area, places);
    }
    double krok_z_dokladnosci(const Value& precision, const Value& pole_raw) const override {
        // The arguments are stored before a fixed 0.5 is returned, a step none of the earlier
        // expectations contains, so a result of 0.5 must have come from here.
        calls.emplace_back(precision, pole_raw);
        return 0.5;
    }
    // Mutable because the overridden method is const and still has to record its arguments.
    mutable std::vector<std::pair<Value, Value>> calls;
};

TEST_F(ledger_change_outline_land_use, the_step_passes_the_precision_and_the_area_as_given) {
    auto component = std::make_shared<RecordingLanduseAreas>();
    kal::plugin::Registry::instance().provide<kal::host::landuse_areas::Api>(
        kal::host::landuse_areas::MODULE_NAME, component);
    // The number 0 counts as no code, just as the empty text does, so "1" from the second key is
    // passed on. The area goes out as the text "0,2049", with its comma.
    EXPECT_EQ(krok(Value::map({{"dokladnosc_reprezentacji_pola", Value(0)},
                               {"dokladnoscReprezentacjiPola", Value("1")},
                               {"pole_ewidencyjne", Value("0,2049")}})),
              0.5);
    // With both values missing the component is still called, with two nulls; the fallback is left
    // to it.
    EXPECT_EQ(krok(Value::map()), 0.5);
    EXPECT_EQ(krok(Value::map({{"dokladnosc_reprezentacji_pola", Value("2")},
                               {"dokladnoscReprezentacjiPola", Value("1")}})),
              0.5);
    ASSERT_EQ(component->calls.size(), 3u);
    EXPECT_EQ(component->calls[0].first, Value("1"));
    EXPECT_EQ(component->calls[0].second, Value("0,2049"));
    EXPECT_TRUE(component->calls[1].first.is_none());
    EXPECT_TRUE(component->calls[1].second.is_none());
    EXPECT_EQ(component->calls[2].first, Value("2"));
}

} // namespace
} // namespace kal::operat::ledger_change_outline
