/*
 * Checks the wording of labels alone, with no position, scale or entity involved. A large table
 * pairs an object's class, fields and code with the text expected from generate_label_text and
 * with whether a fallback notice is recorded; one loop runs all rows on a shared importer, cleared
 * before each row. The tests after the table cover what a row cannot express: a geometry type,
 * identifiers set on the object itself, an exception, and texts whose expected value is itself
 * looked up in the code tables.
 */
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/py.hpp"
#include "sketchboard/feature_bridge/detail/labels.hpp"
#include "sketchboard/feature_bridge/tests/labels_fixture.hpp"

namespace kal::sketchboard::feature_bridge::testing {
namespace {

using Fields = std::vector<std::pair<std::string, Value>>;

// One row of the table. The last two members have defaults, so a row may stop after the expected
// text; such a row also claims that no fallback notice is recorded. Member order matters, because
// the rows are filled in by position.
struct TextCase {
    const char* name;
    std::string type;
    // Values keep their kind, which can show in the text: a storey count of 3 gives "m3", while
    // 3.0 gives "m3.0".
    Fields fields;
    // A missing value demands None from the generator, which is a different result from a string
    // without characters; the loop tests the two cases separately.
    std::optional<std::string> expected; // nothing: None
    // Passed to record beside the class. It can decide the rule by itself: the source text " * "
    // is dropped for OT_Komunikacja under "OTSP" but kept, blanks included, under "OTKJ".
    std::string code = "";
    // Does not depend on whether a text was found: a topographic structure of unknown kind has
    // none and still records the notice.
    bool fallback = false; // "PG_TEXT_FALLBACK" recorded
};

class LabelTexts : public LabelTest {};

// Walks through the order of the rules. A source label wins for utility and topographic objects,
// provided its flag is set; cadastral objects ignore it, so a parcel with label_text "X" still
// shows "12/3". Otherwise the text is put together from the fields of the class. The GES_ and OT_
// rows that do so expect the fallback notice, while cadastral objects, control points and the
// unknown class expect none. A planned device gets "proj." in front, but a planned height point
// shows just its height, "1.50".
TEST_F(LabelTexts, RulesByClass) {
    const Value none;
    // Rounding differs between the height rules. The upper utility height rounds a decimal half
    // up: 2.675 gives "2.68", although the double lies just below the half, and 99.995 carries
    // over to "100.00". The lower one, used when the upper is unreadable or not finite, turns
    // 101.125 into "101.12". Topographic heights get one decimal, with a half going to the even
    // digit: 123.45 gives "123.4" and 0.15 gives "0.2"; kind "w" gets two decimals. Identifiers
    // are cut after their last dot, so "146501_1.0001.123/4" gives "123/4".
    const TextCase cases[] = {
        // Source label of utility and topographic objects.
        {"source wins",
         "GES_PrzewodKanalizacyjny",
         {{"label_text", "Ks1"}, {"source_pg_has_etykieta", true}},
         "Ks1"},
        {"source without flag",
         "GES_PrzewodKanalizacyjny",
         {{"label_text", "Ks1"}, {"source_pg_has_etykieta", false}, {"typ_przewodu", "sanitarny"}},
         "ks",
         "",
         true},
        {"egib ignores source",
         "EGB_DzialkaEwidencyjna",
         {{"label_text", "X"}, {"source_pg_has_etykieta", true}, {"numer_dzialki", "12/3"}},
         "12/3"},
        {"otsp star",
         "OT_Komunikacja",
         {{"label_text", " * "}, {"source_pg_has_etykieta", true}},
         std::nullopt,
         "OTSP"},
        {"star kept elsewhere",
         "OT_Komunikacja",
         {{"label_text", " * "}, {"source_pg_has_etykieta", true}},
         " * ",
         "OTKJ"},
        {"otbb", "OT_BudynekNiewykazanyWEGIB", {}, std::nullopt, "OTBB", true},
        // Planned utility objects and polygons.
        {"planned device",
         "GES_UrzadzenieKanalizacyjne",
         {{"status", "p"}, {"rodzaj_sieci", "k"}},
         "proj.k",
         "",
         true},
        {"planned height point",
         "GES_Rzedna",
         {{"status", "p"}, {"rzedna_gory", 1.5}},
         "1.50",
         "",
         true},
        // A: control points.
        {"control point",
         "OS_PunktOsnowyPoziomej",
         {{"nr_pkt", ""}, {"numer_punktu", " 12 "}},
         "12"},
        {"control point by code", "X", {{"nazwa_pkt", "N1"}}, "N1", "OSPO"},
        {"control point none", "OS_PunktOsnowyPoziomej", {}, std::nullopt},
        // B, C.
        {"unit", "EGB_JednostkaEwidencyjna", {{"id_jednostki_ewid", "146501_1"}}, "146501_1"},
        {"unit with name",
         "EGB_JednostkaEwidencyjna",
         {{"id_jednostki_ewid", "1"}, {"nazwa_wlasna", "Gmina"}},
         "1 Gmina"},
        {"district",
         "EGB_ObrebEwidencyjny",
         {{"numer_obrebu", "0001"}, {"nazwa_obrebu", "Centrum"}},
         "0001 Centrum"},
        // D: parcels.
        {"parcel full id",
         "EGB_DzialkaEwidencyjna",
         {{"numer_dzialki", "146501_1.0001.123/4"}},
         "123/4"},
        {"parcel trailing dot", "EGB_DzialkaEwidencyjna", {{"numer_dzialki", "1."}}, ""},
        {"parcel from identifier", "EGB_DzialkaEwidencyjna", {{"identyfikator_dzialki", "5"}}, "5"},
        // E: EGiB buildings.
        {"building kind count",
         "EGB_Budynek",
         {{"rodzaj_budynku", "m"}, {"liczba_kondygnacji", Value(3)}},
         "m3"},
        {"building kind real count",
         "EGB_Budynek",
         {{"rodzaj_budynku", "m"}, {"liczba_kondygnacji", Value(3.0)}},
         "m3.0"},
        {"building count zero",
         "EGB_Budynek",
         {{"rodzaj_budynku", "m"}, {"liczba_kondygnacji", Value(0)}},
         "m"},
        {"building count only", "EGB_Budynek", {{"liczba_kondygnacji_nadziemnych", "2"}}, "2"},
        {"building nothing", "EGB_Budynek", {}, std::nullopt},
        // F: blocks.
        {"block l",
         "EGB_BlokBudynku",
         {{"rodzaj_bloku", "l"},
          {"numer_najnizszej_kondygnacji", "1"},
          {"numer_najwyzszej_kondygnacji", "4"}},
         "1/4"},
        {"block l top",
         "EGB_BlokBudynku",
         {{"rodzaj_bloku", "l"}, {"numer_najwyzszej_kondygnacji", "4"}},
         "4"},
        {"block y bottom",
         "OT_BlokBudynku",
         {{"rodzaj_bloku", "y"}, {"numer_najnizszej_kondygnacji", "2"}},
         "2",
         "",
         true},
        {"block n",
         "EGB_BlokBudynku",
         {{"rodzaj_bloku", "n"}, {"numer_najwyzszej_kondygnacji", "3"}},
         "3"},
        {"block p",
         "EGB_BlokBudynku",
         {{"rodzaj_bloku", "p"}, {"numer_najnizszej_kondygnacji", "1"}},
         "-1"},
        {"block other",
         "EGB_BlokBudynku",
         {{"rodzaj_bloku", "x"}, {"numer_najwyzszej_kondygnacji", "3"}},
         std::nullopt},
        // Permanent objects, structures, addresses.
        {"egib ramp", "EGB_ObiektTrwaleZwiazanyZBudynkiem", {{"rodzaj_obiektu", "r"}}, "rmp."},
        {"egib structure", "EGB_Budowle", {{"rodzaj_budowli", "w"}}, "w"},
        {"egib structure empty", "EGB_Budowle", {}, std::nullopt},
        {"address", "EGB_AdresNieruchomosci", {{"numer_porzadkowy", "7a"}}, "7a"},
        // G, H.
        {"boundary point", "EGB_PunktGraniczny", {{"id_punktu", "146501_1.0001.55"}}, "55"},
        {"boundary point none", "EGB_PunktGraniczny", {}, std::nullopt},
        {"contour pair", "EGB_KonturKlasyfikacyjny", {{"ozu", "R"}, {"ozk", "IIIa"}}, "R-IIIa"},
        {"contour form", "EGB_KonturUzytkuGruntowego", {{"OZK", "IV"}, {"ofu", "B"}}, "B"},
        // I: utility lines.
        {"sewer",
         "GES_PrzewodKanalizacyjny",
         {{"typ_przewodu", "sanitarny"}, {"srednica", "200 mm"}},
         "ks200",
         "",
         true},
        {"water out of service",
         "GES_PrzewodWodociagowy",
         {{"srednica", Value(110)}, {"eksploatacja", "n"}},
         "w110-niecz.",
         "",
         true},
        {"route n",
         "GES_PrzewodWodociagowy",
         {{"przebieg", "n"}, {"srednica", Value(110)}},
         std::nullopt,
         "",
         true},
        {"source o", "GES_PrzewodGazowy", {{"zrodlo", "o"}}, "g", "", true},
        {"source z", "GES_PrzewodGazowy", {{"zrodlo", "z"}}, "gZ", "", true},
        {"power very high",
         "GES_PrzewodElektroenergetyczny",
         {{"typ_przewodu", "bardzo wysokie"}},
         "eW",
         "",
         true},
        {"power highest",
         "GES_PrzewodElektroenergetyczny",
         {{"typ_przewodu", "najwyzsze napiecie"}},
         "eNN",
         "",
         true},
        {"power SN", "GES_PrzewodElektroenergetyczny", {{"typ_przewodu", "SN"}}, "eS", "", true},
        {"power nn", "GES_PrzewodElektroenergetyczny", {{"typ_przewodu", "nn"}}, "eN", "", true},
        {"telecom i", "GES_PrzewodTelekomunikacyjny", {{"typ_przewodu", "inny"}}, "t", "", true},
        {"unicode lower", "GES_PrzewodCieplowniczy", {{"typ_przewodu", "Ściek"}}, "cś", "", true},
        {"unidentified", "GES_PrzewodNiezidentyfikowany", {{"typ_przewodu", "abc"}}, "x", "", true},
        // J: devices.
        {"supk",
         "GES_UrzadzenieTowarzyszaceInne",
         {{"rodzaj_urzadzenia", "k"}},
         std::nullopt,
         "",
         true},
        {"sunu", "GES_UrzadzenieNiezidentyfikowane", {}, "x", "", true},
        {"sull",
         "GES_UrzadzenieTowarzyszczaceLiniowe",
         {{"rodzaj_urzadzenia", "l"}},
         "KT",
         "",
         true},
        {"kind u no network",
         "GES_UrzadzenieTowarzyszaceX",
         {{"rodzaj_urzadzenia", "u"}},
         "",
         "",
         true},
        {"kind r water", "GES_UrzadzenieWodociagowe", {{"rodzaj_urzadzenia", "r"}}, "H", "", true},
        {"kind m sewer",
         "GES_UrzadzenieKanalizacyjne",
         {{"rodzaj_urzadzenia", "m"}},
         "kl",
         "",
         true},
        {"kind n gas", "GES_UrzadzenieGazowe", {{"rodzaj_urzadzenia", "n"}}, "zg", "", true},
        // K: utility heights.
        {"top rounded on text", "GES_Rzedna", {{"rzedna_gory", 2.675}}, "2.68", "", true},
        {"top carries", "GES_Rzedna", {{"rzedna_gory", 99.995}}, "100.00", "", true},
        {"bad top then bottom",
         "GES_Rzedna",
         {{"rzedna_gory", "abc"}, {"rzedna_dna", 101.125}},
         "101.12",
         "",
         true},
        {"no heights", "GES_Rzedna", {}, std::nullopt, "", true},
        {"infinite top then bottom",
         "GES_Rzedna",
         {{"rzedna_gory", "inf"}, {"rzedna_dna", 1.0}},
         "1.00",
         "",
         true},
        {"nan top only", "GES_Rzedna", {{"rzedna_gory", "nan"}}, std::nullopt, "", true},
        // L: BDOT500.
        {"height n", "OT_Rzedna", {{"rzedna", 123.45}}, "123.4", "", true},
        {"height 0.05", "OT_Rzedna", {{"rzedna", 0.05}}, "0.0", "", true},
        {"height 0.15", "OT_Rzedna", {{"rzedna", 0.15}}, "0.2", "", true},
        {"height w",
         "OT_Rzedna",
         {{"rzedna", 12.3456}, {"rodzaj_rzednej", "w"}},
         "12.35",
         "",
         true},
        {"height text", "OT_Rzedna", {{"rzedna", "abc"}}, "abc", "", true},
        {"height empty text", "OT_Rzedna", {{"rzedna", ""}}, "", "", true},
        {"height infinite", "OT_Rzedna", {{"rzedna", "inf"}}, std::nullopt, "", true},
        {"height nan",
         "OT_Rzedna",
         {{"rzedna", Value(std::numeric_limits<double>::quiet_NaN())}},
         std::nullopt,
         "",
         true},
        {"unlisted building",
         "OT_BudynekNiewykazanyWEGIB",
         {{"rodzaj_kst", "m"}, {"liczba_kondygnacji_nadziemnych", 2}},
         "m2",
         "OTBU",
         true},
        {"unlisted below",
         "OT_BudynekNiewykazanyWEGIB",
         {{"rodzaj_kst", "m"}, {"liczba_kondygnacji_podziemnych", 1}},
         "m-1",
         "OTBU",
         true},
        {"unlisted status b", "OT_BudynekNiewykazanyWEGIB", {{"status", "b"}}, "b", "OTBU", true},
        {"structure", "OT_Budowle", {{"rodzaj_budowli", "m"}}, "sm", "", true},
        {"structure unknown", "OT_Budowle", {{"rodzaj_budowli", "q"}}, std::nullopt, "", true},
        {"transport g", "OT_Komunikacja", {{"rodzaj_obiektu", "g"}}, "r", "", true},
        {"permanent d",
         "OT_ObiektTrwaleZwiazanyZBudynkami",
         {{"rodzaj_obiektu", "d"}},
         "n",
         "",
         true},
        {"land it", "OT_ZagospodarowanieTerenu", {{"rodzaj_obiektu", "i"}}, "it.", "", true},
        {"water info",
         "OT_Wody",
         {{"rodzaj_obiektu", "i"}, {"informacja_dodatkowa", "staw"}},
         "staw",
         "",
         true},
        {"water l", "OT_Wody", {{"rodzaj_obiektu", "l"}}, "śl", "", true},
        {"water p name",
         "OT_Wody",
         {{"rodzaj_obiektu", "p"}, {"nazwa_wlasna", "Wisła"}},
         "Wisła",
         "",
         true},
        {"water p", "OT_Wody", {{"rodzaj_obiektu", "p"}}, "w.", "", true},
        {"water o", "OT_Wody", {{"rodzaj_obiektu", "o"}}, "molo", "", true},
        {"sport", "OT_SportIRekreacja", {{"rodzaj_obiektu", "b"}}, "bas.", "", true},
        {"other register", "XYZ", {}, std::nullopt},
    };
    for (const TextCase& c : cases) {
        // Adds the row's name to any failure below; without it a failed check would not tell which
        // of the many rows was at fault.
        SCOPED_TRACE(c.name);
        // The rows share one importer, so notices from the row before must be gone or codes()
        // would report them for this one as well.
        importer->last_presentation_diagnostics.clear();
        importer->reset_presentation_diagnostics();
        const auto obj = record(c.type, c.fields, c.code);
        // Called directly and not through generate_labels, so the rows need no coordinates, and a
        // missing text can be seen as None instead of as an absent entity.
        const Value text = detail::generate_label_text(*importer, *obj);
        if (c.expected) {
            // Must hold before as_str is read. Being an assertion, it also ends the whole test on
            // failure, so the rows after a wrong None are not run.
            ASSERT_TRUE(text.is_str()) << kal::py::py_repr(text);
            EXPECT_EQ(text.as_str(), *c.expected);
        } else {
            EXPECT_TRUE(text.is_none()) << kal::py::py_repr(text);
        }
        // Compares the complete list, so an unexpected further notice fails a row just as a
        // missing one does.
        EXPECT_EQ(codes(), c.fallback ? std::vector<std::string>{"PG_TEXT_FALLBACK"}
                                      : std::vector<std::string>{});
    }
}

TEST_F(LabelTexts, UtilityPolygonTakesTheTableText) {
    auto polygon = record("GES_UrzadzenieKanalizacyjne", {{"rodzaj_urzadzenia", "m"}}, "SUKN");
    // Only the geometry type changes between the two checks; fields and code stay the same. As a
    // polygon the object yields "P", and as a point it goes back to the device rule, where kind
    // "m" of a sewer device gives "kl".
    polygon->geometry_type = rf::GeometryType::POLYGON;
    EXPECT_EQ(detail::generate_label_text(*importer, *polygon), Value("P"));
    polygon->geometry_type = rf::GeometryType::POINT;
    EXPECT_EQ(detail::generate_label_text(*importer, *polygon), Value("kl"));
}

TEST_F(LabelTexts, ParcelFallsBackOnTheIdentifiers) {
    auto parcel = record("EGB_DzialkaEwidencyjna");
    // Without a parcel number field the text comes from the object's identifiers, again cut after
    // the last dot: "x.77" gives "77". The last part of the gml_id, "b", is not taken.
    parcel->lokalny_id = "x.77";
    parcel->gml_id = "a.b";
    EXPECT_EQ(detail::generate_label_text(*importer, *parcel), Value("77"));
    // Both identifiers now end in something usable, and the gml_id wins: the result is "123/4" and
    // no longer "77".
    parcel->gml_id = "a.b.123/4";
    EXPECT_EQ(detail::generate_label_text(*importer, *parcel), Value("123/4"));
}

TEST_F(LabelTexts, StoreyCountWithoutWholeNumberFails) {
    const auto building =
        record("EGB_Budynek", {{"rodzaj_budynku", "m"}, {"liczba_kondygnacji", "2.5"}});
    // A storey count given as text has to be a whole number. "2.5" is neither rounded nor left
    // out: the error reaches the caller, who gets no label text for this building. Counts given as
    // numbers behave differently, since 3.0 is accepted in the table above.
    EXPECT_THROW(detail::generate_label_text(*importer, *building), kal::ValueError);
}

TEST_F(LabelTexts, SurfaceLabelComesFromTheCodeTables) {
    const auto road =
        record("OT_Komunikacja", {{"rodzaj_obiektu", "j"}, {"rodzaj_nawierzchni", "b"}});
    // The expected text is asked of the code table and not written out, so the check covers what
    // is passed on: kind "j" supplies the prefix "j." and the surface code "b" goes through
    // unchanged.
    EXPECT_EQ(detail::generate_label_text(*importer, *road),
              Value(kal::host::feature_code_tables::bdot500_nawierzchnia_label("j.", "b")));
    const auto street = record("OT_Komunikacja", {{"rodzaj_obiektu", "u"}});
    const std::string unnamed = kal::host::feature_code_tables::bdot500_nawierzchnia_label("", "");
    // Whatever the table returns for a street without surface or name is passed on, except that an
    // empty result must become None. Both outcomes are allowed for, so the check holds whichever
    // one the table gives.
    EXPECT_EQ(detail::generate_label_text(*importer, *street),
              unnamed.empty() ? Value() : Value(unnamed));
}

} // namespace
} // namespace kal::sketchboard::feature_bridge::testing
