// The categories of the EGiB boundary-point list: from a whole point
// mapping, from the new points of the result parcels, from the newest
// change lists of the parcels and parcel by parcel, over small hand-made
// projects in a seeded database.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/coordinate_lists/egib_categories.hpp"
#include "dossier_core/sources/mapping_signature.hpp"
#include "dossier_core/tests/project_fixture.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace db = kal::host::database;
using kal::Value;
using kal::json::parse;

/// A MappingPoint of the new or the base state: coordinates as texts.
Value pt(const std::string& nr, double x, double y, bool w_gml = true, const char* operat = "P.1") {
    // With w_gml false the point keeps id and number but has empty full_id and id_punktu. A listed
    // point that still shows "PL.D" must therefore have taken it from its base point. Coordinates
    // go through the JSON writer, so 0 is stored as "0.0".
    return Value::map({{"full_id", Value(w_gml ? "PL." + nr : std::string())},
                       {"id", Value(nr)},
                       {"id_punktu", Value(w_gml ? nr : std::string())},
                       {"nr_w_operacie", Value(nr)},
                       {"x", Value(kal::json::dumps(Value(x)))},
                       {"y", Value(kal::json::dumps(Value(y)))},
                       {"spd", Value("1")},
                       {"isd", Value("1")},
                       {"stb", Value("2")},
                       {"operat", Value(operat)},
                       {"w_gml", Value(w_gml)}});
}

// An event pairs a base point with a new point by their positions in the two lists: ev("match", 3,
// 3) joins base point 3 to new point 3. A missing side leaves its key out instead of storing null,
// as for "deleted" or "new".
Value ev(const char* typ, std::optional<std::int64_t> idx_baz,
         std::optional<std::int64_t> idx_now) {
    Value out = Value::map({{"typ", Value(typ)}});
    if (idx_baz) {
        out.set("idx_baz", Value(*idx_baz));
    }
    if (idx_now) {
        out.set("idx_now", Value(*idx_now));
    }
    return out;
}

/// The `nr_w_operacie` of each point of a list.
std::vector<std::string> numbers(const Value& points) {
    // Comparing the whole result checks order and count as well as membership, so a point listed
    // twice fails the test.
    std::vector<std::string> out;
    for (const Value& pkt : points.elements()) {
        out.push_back(kal::py::py_str(pkt.get_or("nr_w_operacie")));
    }
    return out;
}

using Names = std::vector<std::string>;

/// A stored parcel boundary of [x, y] corners, each point with its number.
std::string stored_boundary(const std::vector<std::pair<double, double>>& corners) {
    Value points = Value::list();
    // Numbers run on through the corners, so a closed ring names its repeated corner anew: the
    // square of parcel 12 has S0 and S4 at the same place.
    int n = 0;
    for (const auto& [x, y] : corners) {
        points.push_back(Value::map(
            {{"nr", Value("S" + std::to_string(n++))}, {"x", Value(x)}, {"y", Value(y)}}));
    }
    return kal::json::dumps(points);
}

// Gives each test its own database. m_ids maps a parcel number to its row id and is filled when a
// project is made; a second project with the same numbers overwrites the entries, so id() then
// speaks of the newer one.
class egib_categories : public ::testing::Test {
protected:
    void SetUp() override { m_db = std::make_unique<project_fixture::SeededDatabase>(); }
    void TearDown() override { m_db.reset(); }

    /// A project with parcel 12, the square (0,0)-(10,10) stored as a closed
    /// ring, and parcel 13, the square east of it; the given fields added.
    std::int64_t two_parcels(Value fields = Value::map()) {
        // Name and parcels are set over the caller's fields, while others, such as
        // mapowanie_dzialek_json, stay as given.
        fields.set("nazwa", Value("P"));
        // The squares share the edge x = 10, so (10, 0) and (10, 10) are corners of both parcels.
        // Tests use them for points met twice and (20, 0) for one that lies on 13 alone.
        fields.set(
            "dzialki",
            Value::list(
                {Value::map(
                     {{"numer_dzialki", Value("12")},
                      {"punkty_graniczne_json",
                       Value(stored_boundary({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}))}}),
                 Value::map({{"numer_dzialki", Value("13")},
                             {"punkty_graniczne_json",
                              Value(stored_boundary({{10, 0}, {20, 0}, {20, 10}, {10, 10}}))}})}));
        const std::int64_t projekt = m_db->add_project(fields);
        db::DbSession session(m_db->engine());
        // add_project() returns the project id alone, so the parcel ids are read back from the
        // stored rows.
        for (const auto& row :
             session.query<db::Dzialka>().filter(db::col("projekt_id") == Value(projekt)).all()) {
            m_ids[kal::py::py_str(row->get_or("numer_dzialki"))] = *row->id();
        }
        return projekt;
    }

    // Works after a project has been made; a number that was not stored throws rather than giving
    // an id that matches nothing.
    Value id(const char* numer) const { return Value(m_ids.at(numer)); }

    // The metadata text is stored unparsed, which lets a test put in broken JSON. The default type
    // is the one the change-list search reads; a document of another type is passed over.
    void add_document(std::int64_t projekt, const char* nazwa, const kal::DateTime& utworzono,
                      const std::string& metadane, const char* typ = "wzde_punkt") {
        db::DbSession session(m_db->engine());
        auto dokument = std::make_shared<db::OperatDokument>();
        dokument->set("projekt_id", Value(projekt));
        dokument->set("typ_dokumentu", Value(typ));
        dokument->set("nazwa", Value(nazwa));
        dokument->set("data_utworzenia", Value(utworzono));
        dokument->set("metadane_json", Value(metadane));
        session.add(dokument);
        session.commit();
    }

    /// The record signed for the project's present sources.
    Value signed_record(std::int64_t projekt, Value record) const {
        // Needs lista_id_dzialek in the record already, since the signature is computed over that
        // list and the project row. Changing either the project's sources or the list afterwards
        // makes the signature outdated.
        db::DbSession session(m_db->engine());
        const auto row = session.query<db::Projekt>().filter_by({{"id", Value(projekt)}}).first();
        record.set("wersja_mapowania", Value(2));
        // The row is passed by reference, so the session and the row are kept in locals until the
        // signature is computed.
        record.set("source_signature", Value(dc::detail::mapowanie_punktow_signature(
                                           dc::RecordRef(*row), record.get_or("lista_id_dzialek"),
                                           Value("gml"), Value(false))));
        return record;
    }

    std::unique_ptr<project_fixture::SeededDatabase> m_db;
    std::map<std::string, std::int64_t> m_ids;
};

// --- the whole mapping ------------------------------------------------------

TEST_F(egib_categories,
       whole_mapping_without_filters_lists_each_new_point_once_by_its_first_event) {
    const std::int64_t projekt = two_parcels();
    Value record = Value::map();
    // The base and new lists need not agree in order or length; the events alone connect them.
    record.set("unique_base_points",
               Value::list({pt("A", 0, 0), pt("B", 10, 0), pt("C", 10, 10), pt("D", 0, 10)}));
    record.set("all_new_points",
               Value::list({pt("A", 0, 0), pt("B", 10, 0), pt("C", 10.3, 10.3),
                            pt("D2", 0.2, 10, false), pt("N", 5, 0), pt("P", 5, 10)}));
    // Traced by new index: 0 and 3 are matched, 2 is modified, 4 is new, and 5 is taken by
    // new_podzialowy, which lists nothing. Index 6 lies past the six new points and is ignored, as
    // is the deleted base point 1.
    record.set("wydarzenia",
               Value::list({ev("match", 0, 0), ev("deleted", 1, std::nullopt), ev("modified", 2, 2),
                            ev("match", 3, 3), ev("new", std::nullopt, 4),
                            ev("new_podzialowy", std::nullopt, 5), ev("new", std::nullopt, 6),
                            ev("modified", 0, 4), ev("new", std::nullopt, 5)}));
    kal::console::ConsoleCapture console;
    const dc::EgibListCategories out = dc::zbierz_punkty_do_wykazu_egib(Value(projekt), record);
    // D2 is outside the GML, so it appears under the number of its base point D.
    EXPECT_EQ(numbers(out.punkty_a), (Names{"A", "D"}));
    EXPECT_EQ(numbers(out.punkty_b), (Names{"C"}));
    // The later "modified" of point 4 and the "new" of point 5 (taken by its
    // new_podzialowy event) are not looked at.
    EXPECT_EQ(numbers(out.punkty_c), (Names{"N"}));
    // A point in the GML is listed as its own record; one outside it as its
    // base point carrying the new coordinates.
    EXPECT_EQ(out.punkty_a.at(0).payload_address(),
              record["all_new_points"].at(0).payload_address());
    EXPECT_EQ(out.punkty_a.at(1)["x"], Value("0.2"));
    EXPECT_EQ(out.punkty_a.at(1)["full_id"], Value("PL.D"));
    // base_coords is 0 because the record lists no parcels, which also leaves the parcel filters
    // off. The two allowed numbers come from the project itself.
    EXPECT_EQ(console.text(),
              "[WYKAZ EGIB] dozwolone_dzialki={'12', '13'}, base_coords=0, unique_base=4\n"
              "[WYKAZ EGIB] Kategorie: a=2, b=1, c=1\n");
}

// Listing parcel 12 in the record switches the filters on. Each new point is built to pass or fail
// one of them, and the console text tells which drops are reported singly.
TEST_F(egib_categories, whole_mapping_drops_points_outside_the_parcels_of_the_work) {
    const std::int64_t projekt =
        two_parcels(Value::map({{"mapowanie_dzialek_json", Value(R"({"12": ["12/1"]})")}}));
    Value record = Value::map();
    record.set("lista_id_dzialek", Value::list({id("12")}));
    record.set("unique_base_points", Value::list({pt("A", 0, 0), pt("B", 10, 0), pt("C", 10, 10),
                                                  pt("D", 0, 10), pt("E", 20, 0)}));
    record.set("all_new_points",
               Value::list({pt("N0", 0, 0), pt("N1", 10, 0), pt("N2", 10, 10), pt("N3", 0, 10),
                            pt("N4", 20, 0), pt("N5", 20, 0), pt("N6", 20.004, 0),
                            pt("N7", 20.006, 0), pt("N8", 0, 10.004)}));
    // The keys are positions in all_new_points written as text. Position 3 is left out on purpose,
    // so N3 has no parcel at all.
    record.set("new_point_parcel_nrs",
               parse(R"({"0": ["12"], "1": ["12/1"], "2": ["99"], "4": ["12"],
        "5": ["12"], "6": ["12"], "7": ["12"], "8": ["12"]})"));
    // The last event offers N2 a second time. The point was already settled, and dropped, by its
    // first event, so it neither returns to list b nor counts twice among the five filtered
    // points.
    record.set("wydarzenia",
               Value::list({ev("match", 0, 0), ev("modified", 1, 1), ev("match", 2, 2),
                            ev("match", 3, 3), ev("match", 4, 4), ev("new", std::nullopt, 5),
                            ev("new", std::nullopt, 6), ev("new", std::nullopt, 7),
                            ev("new", std::nullopt, 8), ev("modified", 1, 2)}));
    kal::console::ConsoleCapture console;
    const dc::EgibListCategories out = dc::zbierz_punkty_do_wykazu_egib(Value(projekt), record);
    // N1's parcel is only a new number of the parcel mapping; N2's parcel is
    // foreign and N3 has none; N4's base point lies on parcel 13 alone; N5
    // lies on that register point and N6 within its hundredth; N7 does not.
    // N8 lies on a register point that is a vertex of the subject parcel
    // itself: it stays.
    EXPECT_EQ(numbers(out.punkty_a), (Names{"N0"}));
    EXPECT_EQ(numbers(out.punkty_b), (Names{"N1"}));
    // At (20.004, 0) a point counts as lying on the register point (20, 0); at (20.006, 0) it does
    // not, so N7 stays as a new point.
    EXPECT_EQ(numbers(out.punkty_c), (Names{"N7", "N8"}));
    // base_coords is 4 although parcel 12 stores five corners, because the closing one repeats the
    // first. N2 to N6 make up the five dropped points; N2 and N3, which fail on their parcel
    // numbers, are counted without a line of their own.
    EXPECT_EQ(
        console.text(),
        "[WYKAZ EGIB] dozwolone_dzialki={'12', '13', '12/1'}, base_coords=4, unique_base=5\n"
        "[WYKAZ EGIB] Odfiltrowano punkt idx=4 nr=N4: bazowy nie nalezy do dzialek przedmiotowych\n"
        "[WYKAZ EGIB] Odfiltrowano punkt idx=5 nr=N5: istniejacy punkt z obcej dzialki\n"
        "[WYKAZ EGIB] Odfiltrowano punkt idx=6 nr=N6: istniejacy punkt z obcej dzialki\n"
        "[WYKAZ EGIB] Odfiltrowano 5 punktow\n"
        "[WYKAZ EGIB] Kategorie: a=1, b=1, c=2\n");
}

// A mapping keyed by full identifiers (one number in several precincts):
// the points know their parcels by number, so a listed full identifier
// allows the number it ends in.
TEST_F(egib_categories, a_mapping_by_full_identifiers_allows_the_numbers_they_name) {
    // The mapping names "P.1.12/1" while the points say "12/1". N1 can pass only if the full
    // identifier is reduced to its ending number.
    const std::int64_t projekt =
        two_parcels(Value::map({{"mapowanie_dzialek_json", Value(R"({"P.1.12": ["P.1.12/1"]})")}}));
    Value record = Value::map();
    record.set("lista_id_dzialek", Value::list({id("12")}));
    record.set("unique_base_points", Value::list({pt("A", 0, 0), pt("B", 10, 0)}));
    record.set("all_new_points", Value::list({pt("N0", 0, 0), pt("N1", 10, 0), pt("N2", 10, 10)}));
    record.set("new_point_parcel_nrs", parse(R"({"0": ["12"], "1": ["12/1"], "2": ["99"]})"));
    record.set("wydarzenia",
               Value::list({ev("match", 0, 0), ev("modified", 1, 1), ev("new", std::nullopt, 2)}));
    kal::console::ConsoleMute mute;
    const dc::EgibListCategories out = dc::zbierz_punkty_do_wykazu_egib(Value(projekt), record);
    EXPECT_EQ(numbers(out.punkty_a), (Names{"N0"}));
    EXPECT_EQ(numbers(out.punkty_b), (Names{"N1"}));
    EXPECT_EQ(numbers(out.punkty_c), (Names{}));
}

// The flag has to be the boolean itself: 1 and the text "true" are not taken for it, although both
// are truthy. When it is set, the call is refused unless the option allows such a mapping, and
// both entry points follow the same rule.
TEST_F(egib_categories, only_the_value_true_marks_a_mapping_made_before_the_division) {
    const std::int64_t projekt = two_parcels();
    struct Case {
        Value flag;
        bool allowed;
        bool refused;
    };
    // The first two rows differ in the permission alone; the others withhold it and must still
    // pass, because their flag is not the boolean true.
    const std::vector<Case> cases = {{Value(true), false, true},   {Value(true), true, false},
                                     {Value(1), false, false},     {Value("true"), false, false},
                                     {Value(false), false, false}, {Value(), false, false}};
    for (const Case& c : cases) {
        // The record holds the flag and nothing else, so a call that is let through ends with
        // empty lists rather than some other error.
        Value record = Value::map({{"tylko_gml_przed_podzialem", c.flag}});
        kal::console::ConsoleMute quiet;
        dc::ZbierzPunktyDoWykazuEgibOptions whole;
        whole.zezwol_na_mapowanie_tylko_przed_podzialem = c.allowed;
        dc::ZbierzPunktyDoWykazuEgibPerDzialkaOptions per_parcel;
        per_parcel.zezwol_na_mapowanie_tylko_przed_podzialem = c.allowed;
        if (c.refused) {
            try {
                dc::zbierz_punkty_do_wykazu_egib(Value(projekt), record, whole);
                // A non-fatal failure, so the remaining cases still run; the flag's repr tells
                // which one went wrong.
                ADD_FAILURE() << kal::py::py_repr(c.flag);
            } catch (const kal::ValueError& e) {
                EXPECT_STREQ(e.what(), dc::MAPOWANIE_TYLKO_PRZED_PODZIALEM);
            }
            // The per-parcel call is made with the same record and permission, to show that the
            // refusal is not limited to the whole-mapping path.
            EXPECT_THROW(
                dc::zbierz_punkty_do_wykazu_egib_per_dzialka(Value(projekt), record, per_parcel),
                kal::ValueError);
        } else {
            EXPECT_TRUE(
                dc::zbierz_punkty_do_wykazu_egib(Value(projekt), record, whole).punkty_a.empty())
                << kal::py::py_repr(c.flag);
            EXPECT_TRUE(
                dc::zbierz_punkty_do_wykazu_egib_per_dzialka(Value(projekt), record, per_parcel)
                    .punkty_a.empty())
                << kal::py::py_repr(c.flag);
        }
    }
}

TEST_F(egib_categories, whole_mapping_fails_in_polish_for_a_missing_project) {
    try {
        kal::console::ConsoleMute quiet;
        // The mapping is empty, so the unknown project id is the sole cause of the refusal.
        dc::zbierz_punkty_do_wykazu_egib(Value(987), Value::map());
        FAIL();
    } catch (const kal::ValueError& e) {
        EXPECT_STREQ(e.what(), "Nie znaleziono projektu o ID 987");
    }
}

// With one base point, index 1 is the first past the end and -1 the first before the start. Both
// must be reported by value instead of being read from the list.
TEST_F(egib_categories, whole_mapping_refuses_a_base_index_outside_the_base_points_in_polish) {
    const std::int64_t projekt = two_parcels();
    // With the subject parcel the register-point filter reads the base point;
    // without it the match itself does.  -1 must not wrap to the last point.
    for (const bool with_parcel : {false, true}) {
        for (const std::int64_t idx_baz : {std::int64_t{1}, std::int64_t{-1}}) {
            Value record = Value::map();
            if (with_parcel) {
                record.set("lista_id_dzialek", Value::list({id("12")}));
            }
            record.set("unique_base_points", Value::list({pt("A", 0, 0)}));
            // The point is outside the GML on purpose: listing it needs its base point, so the bad
            // index has to be looked up even when no parcel filter runs.
            record.set("all_new_points", Value::list({pt("A", 0, 0, false)}));
            record.set("wydarzenia", Value::list({ev("match", idx_baz, 0)}));
            kal::console::ConsoleMute quiet;
            try {
                dc::zbierz_punkty_do_wykazu_egib(Value(projekt), record);
                ADD_FAILURE() << idx_baz << " " << with_parcel;
            } catch (const kal::IndexError& e) {
                // The message carries both the offending index and the length of the list, so the
                // broken event can be found in the mapping.
                EXPECT_EQ(std::string(e.what()),
                          "Indeks punktu bazowego " + std::to_string(idx_baz) +
                              " poza lista punktow bazowych mapowania (1 punktow)")
                    << with_parcel;
            }
        }
    }
}

// --- the new points of the result parcels -----------------------------------

class result_parcels : public egib_categories {
protected:
    /// Parcel 12 divided into 12/1 and 12/2 (parcel 14 keeps its number).
    std::int64_t divided(const Value& numer_zgloszenia) {
        Value fields = Value::map(
            {{"mapowanie_dzialek_json", Value(R"({"12": ["12/1", "12/2"], "14": ["14"]})")}});
        // Leaving the field out, rather than storing none, gives a project with no notification
        // number, for which the operat test is skipped.
        if (!numer_zgloszenia.is_none()) {
            fields.set("numer_zgloszenia", numer_zgloszenia);
        }
        fields.set("nazwa", Value("P"));
        // Parcel 14 maps to its own number and has no boundary order in mapping(), so selecting it
        // must add nothing.
        fields.set("dzialki", Value::list({Value::map({{"numer_dzialki", Value("12")}}),
                                           Value::map({{"numer_dzialki", Value("14")}}),
                                           Value::map({{"numer_dzialki", Value("")}})}));
        const std::int64_t projekt = m_db->add_project(fields);
        db::DbSession session(m_db->engine());
        for (const auto& row :
             session.query<db::Dzialka>().filter(db::col("projekt_id") == Value(projekt)).all()) {
            m_ids[kal::py::py_str(row->get_or("numer_dzialki"))] = *row->id();
        }
        return projekt;
    }

    // Ten new points around the result parcels 12/1 and 12/2. N1, N2, N3, N4 and N7 are meant to
    // be listed; each of the others fails for a reason of its own, explained at the tests that use
    // them.
    static Value mapping() {
        // The same number that the project carries inside its notification text; N8 alone has
        // another one.
        const char* op = "GN.6640.15.2021";
        Value record = Value::map();
        record.set(
            "all_new_points",
            Value::list({pt("M0", 0, 0, true, op), pt("N1", 5, 0, true, op),
                         pt("N2", 5, 10, true, op), pt("N3", 10, 5, true, op),
                         pt("N4", 5000, 6000, true, op), pt("N5", 7, 7, true, op),
                         pt("M6", 7, 7, true, op), pt("N7", 8, 0, true, op),
                         pt("N8", 9, 9, true, "GN.6640.16.2021"), pt("N9", 6000, 6000, true, op)}));
        // M6 is a match at the same coordinates as the new point N5, which keeps N5 off the list.
        // The last event points at index 10, one past the ten points, and is ignored.
        record.set(
            "wydarzenia",
            Value::list({ev("match", 0, 0), ev("new", std::nullopt, 1),
                         ev("new_podzialowy", std::nullopt, 2), ev("new", std::nullopt, 3),
                         ev("new", std::nullopt, 4), ev("new", std::nullopt, 5), ev("match", 1, 6),
                         ev("new", std::nullopt, 7), ev("new", std::nullopt, 8),
                         ev("new", std::nullopt, 9), ev("new", std::nullopt, 10)}));
        // Decides on which parcel's walk a point may be taken: N7 lies on both boundaries but
        // belongs to 12/2, so 12/1 passes it by. N2 belongs to both and is taken on the first.
        record.set("new_point_parcel_nrs",
                   parse(R"({"1": ["12/1"], "2": ["12/1", "12/2"], "3": ["12/2"],
            "4": ["12/2"], "5": ["12/1"], "7": ["12/2"], "8": ["12/2"], "9": ["12/1"]})"));
        // The order of vertices here is the order of the result. Vertices that are not a pair of
        // numbers, [1] and ["a", "b"], are skipped. An offset of 4 mm at N4 still matches; 6 mm at
        // N9 does not.
        record.set(
            "new_parcel_boundary_order",
            parse(R"({"12/1": [[0, 0], [5, 0], [8, 0], [5, 10], [6000.006, 6000.0], [7, 7], [1]],
                             "12/2": [[5, 10], [10, 5], [8, 0], [5000.004, 6000.0], [9, 9], [5, 0], ["a", "b"]]})"));
        return record;
    }

    // Each call replaces m_console, so the text checked afterwards belongs to the latest run.
    Value run(std::int64_t projekt, const Value& ids, const Value& record) {
        kal::console::ConsoleCapture console;
        Value out =
            dc::zbierz_nowe_punkty_do_wykazu_z_dzialek_wynikowych(Value(projekt), ids, record);
        m_console = console.text();
        return out;
    }

    std::string m_console;
};

TEST_F(result_parcels, walk_the_result_parcels_in_boundary_order_each_point_once) {
    // The notification number is stored with a word before it, yet the points of that operat are
    // accepted: it is found within the text, not compared as a whole.
    const std::int64_t projekt = divided(Value("Zgłoszenie GN.6640.15.2021"));
    // An id unknown to the project adds nothing and is no error, and the repeated parcel 12 does
    // not list its points again.
    const Value ids = Value::list({id("12"), Value(999), id("14"), id(""), id("12")});
    const Value record = mapping();
    const Value out = run(projekt, ids, record);
    // N1 and N2 on 12/1; N7 skipped there (its parcel is 12/2) and taken on
    // 12/2 with N3 and N4 (its vertex 4 mm off); N5 shares its key with the
    // later "match" of M6; N8 belongs to another operat; N9's vertex is 6 mm off.
    EXPECT_EQ(numbers(out), (Names{"N1", "N2", "N3", "N7", "N4"}));
    // Equal payload addresses mean the listed point is the mapping's own record, not a rebuilt
    // one.
    EXPECT_EQ(out.at(0).payload_address(), record["all_new_points"].at(1).payload_address());
    EXPECT_EQ(m_console,
              "[WYKAZ EGIB] Punkty C z dzialek wynikowych: ['N1', 'N2', 'N3', 'N7', 'N4']\n");
}

// Parcel 12 of precinct P.1 beside a namesake of P.2: its result parcels
// come from the entry of its full identifier, listed numbers or full
// identifiers alike.
TEST_F(result_parcels, the_entry_of_the_parcels_full_identifier_names_the_result_parcels) {
    // Just 12/1 and 12/2 have a boundary in mapping(). Had the entry "12" or that of P.2 been
    // used, 12/9 or 12/7 would have led to an empty list.
    Value fields = Value::map(
        {{"mapowanie_dzialek_json",
          Value(R"({"12": ["12/9"], "P.1.12": ["12/1", "P.1.12/2"], "P.2.12": ["12/7"]})")},
         {"numer_zgloszenia", Value("Zgłoszenie GN.6640.15.2021")},
         {"nazwa", Value("P")},
         {"dzialki", Value::list({Value::map({{"numer_dzialki", Value("12")},
                                              {"identyfikator_pelny", Value("P.1.12")}})})}});
    const std::int64_t projekt = m_db->add_project(fields);
    db::DbSession session(m_db->engine());
    const auto row =
        session.query<db::Dzialka>().filter(db::col("projekt_id") == Value(projekt)).first();
    // One listed result parcel is a bare number and the other a full identifier; both must reach
    // their boundaries for all five points to appear.
    const Value out = run(projekt, Value::list({Value(*row->id())}), mapping());
    EXPECT_EQ(numbers(out), (Names{"N1", "N2", "N3", "N7", "N4"}));
}

// N8 now joins the list. It comes last because its vertex (9, 9) follows that of N4 on the
// boundary of 12/2.
TEST_F(result_parcels, without_a_notification_number_no_operat_test_is_made) {
    const std::int64_t projekt = divided(Value());
    const Value out = run(projekt, Value::list({id("12")}), mapping());
    EXPECT_EQ(numbers(out), (Names{"N1", "N2", "N3", "N7", "N4", "N8"}));
}

// Each absent input gives an empty list with no message and no exception, so a caller can ask for
// these points without checking the mapping first.
TEST_F(result_parcels, missing_pieces_give_an_empty_list_silently) {
    const std::int64_t projekt = divided(Value());
    struct Case {
        const char* what;
        Value ids;
        const char* drop;
    };
    const std::vector<Case> cases = {
        {"bez dzialek", Value::list(), nullptr},
        {"dzialki null", Value(), nullptr},
        {"bez zdarzen", Value::list({id("12")}), "wydarzenia"},
        {"bez punktow", Value::list({id("12")}), "all_new_points"},
        {"bez granic", Value::list({id("12")}), "new_parcel_boundary_order"},
        {"bez przypisan", Value::list({id("12")}), "new_point_parcel_nrs"},
        {"obca dzialka", Value::list({Value(999)}), nullptr}};
    for (const Case& c : cases) {
        // A fresh mapping for each case, because the erase below changes it.
        Value record = mapping();
        if (c.drop != nullptr) {
            record.erase(c.drop);
        }
        // Opened after the project is stored and right before the call, so the statements it holds
        // are those of the call itself.
        db::StatementLog log;
        EXPECT_TRUE(run(projekt, c.ids, record).empty()) << c.what;
        EXPECT_EQ(m_console, "") << c.what;
        // Without events, points or boundaries the function returns before it touches the
        // database. Missing parcel assignments are left out of this check; there just the empty
        // result matters.
        if (c.drop != nullptr && std::string(c.drop) != "new_point_parcel_nrs") {
            EXPECT_TRUE(log.statements().empty()) << c.what;
        }
        if (!kal::py::truthy(c.ids)) {
            EXPECT_TRUE(log.statements().empty()) << c.what;
        }
    }
    // A relation text that is not JSON, or that holds a list where a mapping is expected, names no
    // result parcels and raises nothing.
    for (const char* relacje : {"", "{nie json", "[]"}) {
        const std::int64_t other = m_db->add_project(
            Value::map({{"nazwa", Value("Q")},
                        {"mapowanie_dzialek_json", Value(relacje)},
                        {"dzialki", Value::list({Value::map({{"numer_dzialki", Value("12")}})})}}));
        db::DbSession session(m_db->engine());
        const auto row =
            session.query<db::Dzialka>().filter(db::col("projekt_id") == Value(other)).first();
        EXPECT_TRUE(run(other, Value::list({Value(*row->id())}), mapping()).empty()) << relacje;
    }
}

// A malformed key is refused, unlike a missing table: the assignment of points to parcels cannot
// be trusted in part. The valid key beside it does not save the call.
TEST_F(result_parcels, a_point_index_that_is_no_whole_number_is_refused) {
    const std::int64_t projekt = divided(Value());
    Value record = mapping();
    // The first key is a proper position and the second a word, so the error must come from
    // converting the second.
    record.set("new_point_parcel_nrs", parse(R"({"1": ["12/1"], "jeden": ["12/1"]})"));
    EXPECT_THROW(run(projekt, Value::list({id("12")}), record), kal::ValueError);
}

// --- the change lists of the parcels -----------------------------------------

std::string metadata(const Value& dzialka_id, const Value& punkty_nowe, const Value& wydarzenia,
                     const Value& punkty_bazowe = Value::list(),
                     const Value& extra = Value::map()) {
    // The shape of the metadata a change-list document stores: its events index into the base and
    // new points held in the same document, not into the project's mapping.
    Value out = Value::map({{"mapowanie_punktow", wydarzenia},
                            {"punkty_bazowe", punkty_bazowe},
                            {"punkty_nowe", punkty_nowe},
                            {"dzialka_id", dzialka_id}});
    // Applied last, so an extra key can add a signature or parcel number and would also replace
    // one of the four standard entries.
    for (const std::string& key : extra.keys()) {
        out.set(key, extra[key]);
    }
    return kal::json::dumps(out);
}

// run() passes on the optional as it is: empty tells the caller to fall back to the project's
// mapping, which is not the same as three empty lists. With no record given, documents are not
// matched by signature.
class change_lists : public egib_categories {
protected:
    std::optional<dc::EgibListCategories> run(std::int64_t projekt, const Value& ids,
                                              const Value& record = Value()) {
        kal::console::ConsoleCapture console;
        std::optional<dc::EgibListCategories> out =
            dc::zbierz_punkty_do_wykazu_egib_z_wzde(Value(projekt), ids, record);
        m_console = console.text();
        return out;
    }
    std::string m_console;
};

// Points are the same when their coordinates are, across documents. Of the kinds met at one place,
// modified outranks match and match outranks new: (10, 0) is matched in document 3 and modified in
// document 5, so B5 is listed under b.
TEST_F(change_lists, a_point_of_several_documents_is_listed_once_under_its_strongest_kind) {
    const std::int64_t projekt = two_parcels();
    Value bare = Value::map({{"nr_w_operacie", Value("Z")}});
    // A match without a base index is accepted here, as A3 shows. The last event points at index 4
    // of a list of four and adds nothing.
    add_document(
        projekt, "wzde 3", kal::DateTime(2024, 1, 1),
        metadata(Value(3),
                 Value::list(
                     {pt("A3", 0, 0), pt("B3", 10, 0), pt("X3", 5, 5),
                      Value::map(
                          {{"nr_w_operacie", Value("E3")}, {"x", Value("")}, {"y", Value("1")}})}),
                 Value::list({ev("match", std::nullopt, 0), ev("match", 0, 1),
                              ev("new_podzialowy", std::nullopt, 2), ev("deleted", 0, std::nullopt),
                              ev("new", std::nullopt, 3), ev("new", std::nullopt, 4)}),
                 Value::list({pt("B", 10, 0)}), Value::map({{"dzialka_numer", Value("12")}})));
    add_document(projekt, "wzde 5", kal::DateTime(2024, 2, 1),
                 metadata(Value(5),
                          Value::list({pt("B5", 10, 0), pt("X5", 5, 5), pt("N5", 7, 7), bare, bare,
                                       pt("A5", 0, 0)}),
                          Value::list({ev("modified", 0, 0), ev("match", std::nullopt, 1),
                                       ev("new", std::nullopt, 2), ev("new", std::nullopt, 3),
                                       ev("new", std::nullopt, 4), ev("match", std::nullopt, 5)}),
                          Value::list({pt("B", 10, 0)})));
    const std::optional<dc::EgibListCategories> out =
        run(projekt, Value::list({Value(3), Value(5)}));
    ASSERT_TRUE(out);
    // (0, 0) is met first as A3 ("match"); the bare records key as (0, 0)
    // too and so does A5, weaker or as strong, and the first of a kind stays.
    EXPECT_EQ(numbers(out->punkty_a), (Names{"A3", "X5"}));
    EXPECT_EQ(numbers(out->punkty_b), (Names{"B5"}));
    EXPECT_EQ(numbers(out->punkty_c), (Names{"N5"}));
    // The line names the parcel by dzialka_numer when the document has one, here 12, and otherwise
    // by its id, as for document 5.
    EXPECT_NE(m_console.find(") dla dzialki 12\n"), std::string::npos) << m_console;
    EXPECT_NE(m_console.find("(wzde 5) dla dzialki 5\n"), std::string::npos) << m_console;
    EXPECT_NE(m_console.find("[WYKAZ EGIB] Kategorie z WZDE: a=2, b=1, c=1\n"), std::string::npos)
        << m_console;
}

// Absent coordinates are read as zeros for the key, so the second point counts as a repeat of the
// first, although their numbers differ.
TEST_F(change_lists, points_without_coordinates_share_the_key_of_the_origin) {
    const std::int64_t projekt = two_parcels();
    const Value bare1 = Value::map({{"nr_w_operacie", Value("Z1")}});
    const Value bare2 = Value::map({{"nr_w_operacie", Value("Z2")}});
    add_document(projekt, "wzde 7", kal::DateTime(2024, 1, 1),
                 metadata(Value(7), Value::list({bare1, bare2}),
                          Value::list({ev("new", std::nullopt, 0), ev("new", std::nullopt, 1)})));
    const std::optional<dc::EgibListCategories> out = run(projekt, Value::list({Value(7)}));
    ASSERT_TRUE(out);
    EXPECT_EQ(numbers(out->punkty_c), (Names{"Z1"}));
}

// Documents are sorted out by type, then by signature if the record has one, and the newest left
// for each parcel is used. If even one requested parcel has none, the whole result is empty.
TEST_F(change_lists, the_newest_document_of_the_mapping_is_used_or_the_caller_falls_back) {
    const std::int64_t projekt = two_parcels();
    const Value signed_s1 = Value::map({{"source_signature", Value("S1")}});
    add_document(projekt, "stary 3", kal::DateTime(2024, 1, 1),
                 metadata(Value(3), Value::list({pt("Q1", 1, 1)}),
                          Value::list({ev("new", std::nullopt, 0)}), Value::list(), signed_s1));
    add_document(projekt, "nowy 3", kal::DateTime(2024, 2, 1),
                 metadata(Value(3), Value::list({pt("Q2", 2, 2)}),
                          Value::list({ev("new", std::nullopt, 0)})));
    add_document(projekt, "wzde 5", kal::DateTime(2024, 1, 15),
                 metadata(Value(5), Value::list({pt("Q5", 5, 5)}),
                          Value::list({ev("new", std::nullopt, 0)}), Value::list(), signed_s1));
    // Newer than the others but of another type; its point T must not turn up in the results.
    add_document(
        projekt, "inny typ", kal::DateTime(2024, 3, 1),
        metadata(Value(3), Value::list({pt("T", 9, 9)}), Value::list({ev("new", std::nullopt, 0)})),
        "wzde_dzialki");
    struct Case {
        const char* what;
        Value ids;
        Value record;
        std::optional<Names> c;
        const char* line;
    };
    const Value s1 = Value::map({{"source_signature", Value("S1")}});
    const Value s2 = Value::map({{"source_signature", Value("S2")}});
    // For parcel 3 the unsigned document of February wins when no signature is asked for; under S1
    // it is out and the January one serves. With no ids given, parcels follow the age of their
    // documents, newest first: February's Q2 before mid-January's Q5.
    const std::vector<Case> cases = {
        {"bez podpisu", Value::list({Value(3)}), Value(), Names{"Q2"},
         "[WYKAZ EGIB] Kategorie z WZDE: a=0, b=0, c=1\n"},
        {"podpis S1", Value::list({Value(3)}), s1, Names{"Q1"}, "(stary 3) dla dzialki 3\n"},
        {"podpis S1, dwie", Value::list({Value(5), Value(3)}), s1, Names{"Q5", "Q1"},
         "(wzde 5) dla dzialki 5\n"},
        {"pusty podpis", Value::list({Value(3)}), Value::map({{"source_signature", Value("")}}),
         Names{"Q2"}, "(nowy 3)"},
        {"wszystkie, od najnowszej", Value::list(), Value(), Names{"Q2", "Q5"}, "c=2\n"},
        {"wszystkie S1", Value(), s1, Names{"Q5", "Q1"}, "c=2\n"},
        {"podpis S2", Value::list({Value(3)}), s2, std::nullopt,
         "[WYKAZ EGIB] Brak kompletu WZDE dla dzialek [3] - fallback do mapowania projektu\n"},
        {"brak dwoch", Value::list({Value(8), Value(3), Value(6)}), Value(), std::nullopt,
         "[WYKAZ EGIB] Brak kompletu WZDE dla dzialek [6, 8] - fallback do mapowania projektu\n"},
        {"S2 wszystkie", Value::list(), s2, std::nullopt,
         "[WYKAZ EGIB] Nie znaleziono pasujacych WZDE - fallback do mapowania projektu\n"}};
    for (const Case& c : cases) {
        const std::optional<dc::EgibListCategories> out = run(projekt, c.ids, c.record);
        // Fatal on a mismatch, so the dereferences below are reached just when both sides agree on
        // having a value.
        ASSERT_EQ(out.has_value(), c.c.has_value()) << c.what;
        if (out) {
            EXPECT_EQ(numbers(out->punkty_c), *c.c) << c.what;
        }
        EXPECT_NE(m_console.find(c.line), std::string::npos) << c.what << "\n" << m_console;
    }
    // A second project with no documents: those stored for the first one must not be found for it,
    // and the message differs from that of an incomplete set.
    const std::int64_t empty = two_parcels();
    EXPECT_FALSE(run(empty, Value::list({Value(3)})));
    EXPECT_EQ(m_console, "[WYKAZ EGIB] Brak WZDE punktow - fallback do mapowania projektu\n");
}

// A document without dzialka_id still counts if dzialki_id names exactly one parcel. With two
// parcels named it belongs to neither, so the newer "dwie" does not displace "jedna" for parcel 7.
TEST_F(change_lists, a_document_names_its_parcel_by_dzialka_id_or_one_dzialki_id) {
    const std::int64_t projekt = two_parcels();
    const Value one = Value::map({{"dzialki_id", Value::list({Value(7)})}});
    const Value two = Value::map({{"dzialki_id", Value::list({Value(7), Value(8)})}});
    add_document(projekt, "jedna", kal::DateTime(2024, 1, 1),
                 metadata(Value(), Value::list({pt("J", 1, 1)}),
                          Value::list({ev("new", std::nullopt, 0)}), Value::list(), one));
    add_document(projekt, "dwie", kal::DateTime(2024, 2, 1),
                 metadata(Value(), Value::list({pt("D", 2, 2)}),
                          Value::list({ev("new", std::nullopt, 0)}), Value::list(), two));
    // The newest document of all has unreadable metadata; it is passed over and does not stop the
    // search.
    add_document(projekt, "zepsuta", kal::DateTime(2024, 3, 1), "{nie json");
    const std::optional<dc::EgibListCategories> out = run(projekt, Value::list({Value(7)}));
    ASSERT_TRUE(out);
    EXPECT_EQ(numbers(out->punkty_c), (Names{"J"}));
    // Without a parcel number the parcel id is printed; a repeated id walks
    // the document again and changes nothing.
    const std::optional<dc::EgibListCategories> twice =
        run(projekt, Value::list({Value(7), Value(7)}));
    ASSERT_TRUE(twice);
    EXPECT_EQ(numbers(twice->punkty_c), (Names{"J"}));
    // The text runs from the end of one line into the start of the next, which shows that the
    // document was used twice in a row.
    EXPECT_NE(m_console.find("(jedna) dla dzialki 7\n[WYKAZ EGIB] Uzywam WZDE "), std::string::npos)
        << m_console;
}

// --- parcel by parcel ----------------------------------------------------------

class per_parcel : public egib_categories {
protected:
    Value base_record() const {
        Value record = Value::map();
        // The id 999 belongs to no parcel; as long as others are found it is dropped without an
        // error.
        record.set("lista_id_dzialek", Value::list({id("12"), Value(999), id("13")}));
        record.set("unique_base_points",
                   Value::list({pt("A", 0, 0), pt("B", 10, 0), pt("C", 10, 10), pt("D", 0, 10),
                                pt("E", 20, 0), pt("F", 20, 10)}));
        // C has moved from (10, 10) to (10.3, 10.3), and D2 is D moved by 0.2 and outside the GML.
        // The two new points lie at (5, 0) and (15, 0).
        record.set("all_new_points",
                   Value::list({pt("A", 0, 0), pt("B", 10, 0), pt("C", 10.3, 10.3),
                                pt("D2", 0.2, 10, false), pt("E", 20, 0), pt("F", 20, 10),
                                pt("N6", 5, 0), pt("N7", 15, 0)}));
        record.set("wydarzenia",
                   Value::list({ev("match", 0, 0), ev("match", 1, 1), ev("modified", 2, 2),
                                ev("match", 3, 3), ev("match", 4, 4), ev("match", 5, 5),
                                ev("new", std::nullopt, 6), ev("new", std::nullopt, 7)}));
        // Gives N6 to parcel 12 and says nothing of N7, which keeps N7 off the list even though
        // the boundary below passes through it.
        record.set("new_point_parcel_nrs", parse(R"({"6": ["12"]})"));
        // Parcel 13 has no boundary order: its stored boundary is walked.
        record.set(
            "new_parcel_boundary_order",
            parse(
                R"({"12": [[0.0, 0.0], [5.0, 0.0], [10.0, 0.0], [10.3, 10.3], [0.2, 10.0], [15.0, 0.0]]})"));
        return record;
    }

    dc::EgibListCategories run(std::int64_t projekt, const Value& record) {
        kal::console::ConsoleCapture console;
        // The console text is saved on both ways out, and the exception goes on unchanged, so a
        // test can also check what was printed before a refusal.
        try {
            dc::EgibListCategories out =
                dc::zbierz_punkty_do_wykazu_egib_per_dzialka(Value(projekt), record);
            m_console = console.text();
            return out;
        } catch (...) {
            m_console = console.text();
            throw;
        }
    }

    // Turns a refusal into its message. The fixed text for a call that passes makes a wrong
    // expectation readable in the test output.
    std::string error_of(std::int64_t projekt, const Value& record) {
        try {
            run(projekt, record);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(bez bledu)";
    }

    std::string m_console;
};

// Parcel 12 follows its boundary order and parcel 13 its stored corners, found through the base
// points. The corners they share, B and C, were listed on 12 and are not repeated on 13.
TEST_F(per_parcel, parcels_are_walked_along_their_boundaries_each_point_once) {
    const std::int64_t projekt = two_parcels();
    const dc::EgibListCategories out = run(projekt, base_record());
    // 12 along its new boundary: A, N6 (its parcel), B, C moved, D2; N7 has
    // no parcel recorded.  13 along its stored boundary adds E and F.
    EXPECT_EQ(numbers(out.punkty_a), (Names{"A", "B", "D", "E", "F"}));
    EXPECT_EQ(numbers(out.punkty_b), (Names{"C"}));
    EXPECT_EQ(numbers(out.punkty_c), (Names{"N6"}));
    // Position 2 is D2, outside the GML: it is shown as its base point D with the moved x, as in
    // the whole-mapping path.
    EXPECT_EQ(out.punkty_a.at(2)["x"], Value("0.2"));
    EXPECT_EQ(out.punkty_a.at(2)["full_id"], Value("PL.D"));
    // The change lists are tried first and the boundary walk starts when there are none; the first
    // line records that fallback.
    EXPECT_EQ(m_console, "[WYKAZ EGIB] Brak WZDE punktow - fallback do mapowania projektu\n"
                         "[WYKAZ EGIB] Kategorie po filtrze per-dzialka: a=5, b=1, c=1\n");
}

// Neither parcel has a boundary order, so base points are looked up at the stored corners. (10,
// 10) on parcel 12 leads to the match of C, and (20, 10) on parcel 13 to its modification, which
// is stronger and moves C to list b.
TEST_F(per_parcel, a_point_classified_on_two_parcels_takes_the_stronger_kind_at_its_first_place) {
    const std::int64_t projekt = two_parcels();
    Value record = Value::map();
    record.set("lista_id_dzialek", Value::list({id("12"), id("13")}));
    // Two base points of one new point: on 12 it is matched, on 13 modified.
    record.set("unique_base_points",
               Value::list({pt("A", 0, 0), pt("C", 10, 10), pt("C13", 20, 10)}));
    // New point 1 is the target of two events, one from base point 1 and one from base point 2.
    record.set("all_new_points", Value::list({pt("A", 0, 0), pt("C", 10, 10)}));
    record.set("wydarzenia",
               Value::list({ev("match", 1, 1), ev("modified", 2, 1), ev("match", 0, 0)}));
    const dc::EgibListCategories out = run(projekt, record);
    EXPECT_EQ(numbers(out.punkty_a), (Names{"A"}));
    EXPECT_EQ(numbers(out.punkty_b), (Names{"C"}));
    EXPECT_TRUE(out.punkty_c.empty());
}

// The vertex (20, 0) finds the matched point E, but E's base point is no corner of parcel 12. A
// boundary order alone is not enough for a paired point.
TEST_F(per_parcel,
       a_paired_point_adds_nothing_for_a_parcel_whose_own_boundary_lacks_its_base_point) {
    const std::int64_t projekt = two_parcels();
    Value record = base_record();
    // 12's boundary order also passes through E, whose base point lies on 13 only.
    record.set("lista_id_dzialek", Value::list({id("12")}));
    record.set("new_parcel_boundary_order", parse(R"({"12": [[20.0, 0.0], [0.0, 0.0]]})"));
    const dc::EgibListCategories out = run(projekt, record);
    EXPECT_EQ(numbers(out.punkty_a), (Names{"A"}));
}

// 20.0 and 20.004 fall on the same position when compared to the hundredth, so both events sit
// under one key and the later replaces the earlier. E is therefore absent from both lists.
TEST_F(per_parcel, of_two_events_at_one_base_position_the_later_is_reached) {
    const std::int64_t projekt = two_parcels();
    Value record = Value::map();
    record.set("lista_id_dzialek", Value::list({id("13")}));
    record.set("unique_base_points", Value::list({pt("E", 20, 0), pt("E2", 20.004, 0)}));
    record.set("all_new_points", Value::list({pt("E", 20, 0), pt("E2", 20.3, 0)}));
    record.set("wydarzenia", Value::list({ev("match", 0, 0), ev("modified", 1, 1)}));
    const dc::EgibListCategories out = run(projekt, record);
    EXPECT_TRUE(out.punkty_a.empty());
    EXPECT_EQ(numbers(out.punkty_b), (Names{"E2"}));
}

TEST_F(per_parcel, a_matched_point_shows_the_base_point_of_its_first_paired_event) {
    const std::int64_t projekt = two_parcels();
    // Varies the base index of the first event alone. The second event stays valid, so a refusal
    // must come from building the listed point, not from the walk.
    auto record_of = [&](std::int64_t first_idx_baz) {
        Value record = Value::map();
        record.set("lista_id_dzialek", Value::list({id("12")}));
        record.set("unique_base_points", Value::list({pt("A", 0, 0), pt("B", 10, 0)}));
        // Outside the GML, so it cannot be listed as its own record and needs a base point to be
        // shown.
        record.set("all_new_points", Value::list({pt("N", 0, 0, false)}));
        record.set("new_parcel_boundary_order", parse(R"({"12": [[0.0, 0.0]]})"));
        // The walk reaches the later event (its base point A lies on 12); the
        // record listed is built from the first event's base point.
        record.set("wydarzenia", Value::list({ev("match", first_idx_baz, 0), ev("match", 0, 0)}));
        return record;
    };
    const dc::EgibListCategories out = run(projekt, record_of(1));
    ASSERT_EQ(out.punkty_a.size(), 1U);
    // The identity is that of B, while x is "0.0" from the new point; B's own x would have been
    // "10.0".
    EXPECT_EQ(out.punkty_a.at(0)["full_id"], Value("PL.B"));
    EXPECT_EQ(out.punkty_a.at(0)["x"], Value("0.0"));
    // With two base points, 2 is just past the end and -1 just before the start.
    for (const std::int64_t outside : {std::int64_t{2}, std::int64_t{-1}}) {
        EXPECT_EQ(error_of(projekt, record_of(outside)),
                  "Indeks punktu bazowego " + std::to_string(outside) +
                      " poza lista punktow bazowych mapowania (2 punktow)");
    }
}

// Once every listed parcel has a change list, the mapping's boundary walk is not used: b stays
// empty although the mapping holds the modified point C. The new points of the result parcels are
// placed at the head of c.
TEST_F(per_parcel, the_change_lists_serve_first_and_the_result_parcels_complete_c) {
    const std::int64_t projekt = two_parcels(
        Value::map({{"mapowanie_dzialek_json", Value(R"({"12": ["12/1"], "13": ["13"]})")}}));
    Value record = base_record();
    record.set("lista_id_dzialek", Value::list({id("12"), id("13")}));
    record.set("new_point_parcel_nrs", parse(R"({"6": ["12/1"], "7": ["12/1"]})"));
    // The boundary passes (15, 0) before (5, 0), which puts N7 ahead of N6, against their order in
    // the mapping.
    record.set("new_parcel_boundary_order", parse(R"({"12/1": [[15.0, 0.0], [5.0, 0.0]]})"));
    // Both parcels get a document with the same three points, so each point is met twice and has
    // to come out once.
    for (const char* numer : {"12", "13"}) {
        add_document(projekt, numer, kal::DateTime(2024, 1, 1),
                     metadata(id(numer),
                              Value::list({pt("W", 1, 1), pt("N6bis", 5, 0), pt("V", 2, 2)}),
                              Value::list({ev("match", std::nullopt, 0), ev("new", std::nullopt, 1),
                                           ev("new", std::nullopt, 2)})));
    }
    const dc::EgibListCategories out = run(projekt, record);
    EXPECT_EQ(numbers(out.punkty_a), (Names{"W"}));
    EXPECT_TRUE(out.punkty_b.empty());
    // N7 and N6 of the result parcel first; N6bis shares N6's place.
    EXPECT_EQ(numbers(out.punkty_c), (Names{"N7", "N6", "V"}));
    EXPECT_NE(m_console.find("[WYKAZ EGIB] Punkty C z dzialek wynikowych: ['N7', 'N6']\n"),
              std::string::npos);
    // The 3 is the length of the completed list c: N7 and N6 from the result parcel plus V.
    EXPECT_NE(
        m_console.find("[WYKAZ EGIB] Uzupelniono sekcje C punktami z dzialek wynikowych: 3\n"),
        std::string::npos);
    EXPECT_EQ(m_console.find("po filtrze per-dzialka"), std::string::npos) << m_console;
    // Comparing positions in the text checks the order of work: the points of the result parcels
    // are collected before the first change list is used.
    EXPECT_LT(m_console.find("Punkty C z dzialek wynikowych"), m_console.find("Uzywam WZDE"));
}

// The warning does not remove the point: it stays in the list, and the user is told to number it.
// One warning is given for each such point, even when two parcels share it.
TEST_F(per_parcel, a_point_without_number_or_mark_is_warned_of_with_its_parcels_and_coordinates) {
    const std::int64_t projekt = two_parcels();
    // A vertex without a boundary-point record: no identifier, no number.
    auto vertex = [](double x, double y) {
        Value pkt = pt("", x, y, false);
        pkt.set("id", Value(""));
        return pkt;
    };
    // Has no identifier but does have a number, and that is enough to stay without a warning.
    Value marked = vertex(10, 10);
    marked.set("nr_w_operacie", Value("7"));
    const Value points =
        Value::list({pt("A", 0, 0), vertex(10, 0), marked, vertex(0, 10), vertex(20, 0)});
    Value record = Value::map();
    record.set("lista_id_dzialek", Value::list({id("12"), id("13")}));
    // The same list serves as base and new state, so each event pairs a point with itself and the
    // whole set lands in list a.
    record.set("unique_base_points", points);
    record.set("all_new_points", points);
    record.set("wydarzenia", Value::list({ev("match", 0, 0), ev("match", 1, 1), ev("match", 2, 2),
                                          ev("match", 3, 3), ev("match", 4, 4)}));
    // The point at (20, 0) has no parcel recorded.
    record.set("new_point_parcel_nrs",
               parse(R"({"0": ["12"], "1": ["12", "13"], "2": ["12", "13"], "3": ["12"]})"));
    const dc::EgibListCategories out = run(projekt, record);
    EXPECT_EQ(out.punkty_a.size(), 5U);
    const std::string tail =
        " nie ma w wykazie EGiB numeru ani oznaczenia (wierzchołek bez rekordu punktu "
        "granicznego); nadaj mu numer przed oddaniem wykazu\n";
    std::string warnings;
    for (const std::string& line : kal::text::py_splitlines(m_console)) {
        // rfind with position 0 tests for the prefix, so other console lines are left out and the
        // comparison covers the warnings alone.
        if (line.rfind("[OPERAT] UWAGA:", 0) == 0) {
            warnings += line + "\n";
        }
    }
    // Two recorded parcels give the plural with both numbers, one gives the singular, and none
    // gives a wording for an undetermined parcel. Coordinates are printed with two decimals.
    EXPECT_EQ(warnings, "[OPERAT] UWAGA: działki 12, 13: punkt X 10.00, Y 0.00" + tail +
                            "[OPERAT] UWAGA: działka 12: punkt X 0.00, Y 10.00" + tail +
                            "[OPERAT] UWAGA: działka nieustalona: punkt X 20.00, Y 0.00" + tail);
    // Points that carry a number or a mark give no warning.
    record.set("all_new_points", Value::list({pt("A", 0, 0), pt("B", 10, 0), marked, pt("D", 0, 10),
                                              pt("E", 20, 0)}));
    // run() replaces m_console, so the warnings of the first call cannot reach this check.
    run(projekt, record);
    EXPECT_EQ(m_console.find("UWAGA"), std::string::npos) << m_console;
}

// With no parcels to walk, the call gives the same categories as the whole-mapping function, field
// by field.
TEST_F(per_parcel, a_mapping_without_parcels_goes_whole) {
    const std::int64_t projekt = two_parcels();
    Value record = base_record();
    record.set("lista_id_dzialek", Value::list());
    record.set("new_point_parcel_nrs", Value::map());
    const dc::EgibListCategories out = run(projekt, record);
    // Keeps the comparison call quiet; m_console still holds the text of run(), which is checked
    // last.
    kal::console::ConsoleMute quiet;
    const dc::EgibListCategories whole = dc::zbierz_punkty_do_wykazu_egib(Value(projekt), record);
    EXPECT_EQ(out.punkty_a, whole.punkty_a);
    EXPECT_EQ(out.punkty_b, whole.punkty_b);
    EXPECT_EQ(out.punkty_c, whole.punkty_c);
    // N7 appears here but not in the per-parcel result of the same points, because no test of
    // recorded parcels is made.
    EXPECT_EQ(numbers(out.punkty_c), (Names{"N6", "N7"}));
    EXPECT_NE(m_console.find("[WYKAZ EGIB] Kategorie: a=5, b=1, c=2\n"), std::string::npos)
        << m_console;
}

TEST_F(per_parcel, refusals_come_with_their_messages) {
    const std::int64_t projekt = two_parcels();
    // Unlike a single unknown id among known ones, a list with no known parcel at all is refused.
    Value unknown = base_record();
    unknown.set("lista_id_dzialek", Value::list({Value(999), Value(998)}));
    EXPECT_EQ(error_of(projekt, unknown), "Brak dzialek z zapisanym mapowaniem punktow");

    // A mapping signed for the present sources passes; once it is changed it
    // is stale, even with a change list for every parcel.
    const Value fresh = signed_record(projekt, base_record());
    EXPECT_NO_THROW(run(projekt, fresh));
    Value stale = fresh;
    stale.set("source_signature", Value(std::string(64, '0')));
    // Complete change lists are stored on purpose: without them the refusal might be put down to
    // the fallback to the mapping.
    for (const char* numer : {"12", "13"}) {
        add_document(projekt, numer, kal::DateTime(2024, 1, 1),
                     metadata(id(numer), Value::list({pt("W", 1, 1)}),
                              Value::list({ev("new", std::nullopt, 0)})));
    }
    EXPECT_EQ(error_of(projekt, stale), dc::MAPOWANIE_NIEAKTUALNE_WYKAZ);
    // The refusal comes before the first console line, so the change lists were not reported as
    // used.
    EXPECT_EQ(m_console, "");
    // For a signed record, a project that does not exist is reported as an outdated mapping and
    // not as a missing project: there are no sources its signature could agree with.
    EXPECT_EQ(error_of(987, fresh), dc::MAPOWANIE_NIEAKTUALNE_WYKAZ);
}

} // namespace
