// The data half of the building change list for a base building, on small
// hand-written projects seeded through the database stand-in.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/sys/fs.hpp"
#include "common/value/json.hpp"
#include "common/value/value.hpp"
#include "dossier_core/buildings/buildings.hpp"
#include "dossier_core/change_lists/change_lists.hpp"
#include "dossier_core/tests/building_fixture.hpp"
#include "dossier_core/tests/host_fixture.hpp"
#include "dossier_core/tests/project_fixture.hpp"
#include "host/database/database.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace d = kal::dossier_core::detail;
namespace db = kal::host::database;
using building_fixture::location;
using building_fixture::outline;
using host_fixture::rect;
using kal::Value;
using Texts = std::vector<std::string>;

// Dumps a value to JSON text, the form in which the seeded fields ending in _json and the
// gml_stan_nowy fields are stored. Nested outlines, such as a parcel's geometria, go into the text
// as they are.
std::string json(const Value& value) { return kal::json::dumps(value); }

/// Three register parcels side by side: 811 (0..10), 812 without a full
/// identifier (10..20), 813 above 811.
Value register_parcels() {
    // Parcels 811 and 813 carry their outline in geometria_json, while 812 carries it in
    // punkty_graniczne_json, so a test that finds 812 by outline also covers the second key. Since
    // 812 has an empty full identifier, results drawn from the register name it by its bare
    // number, "812".
    return Value::list({Value::map({{"numer_dzialki", "811"},
                                    {"identyfikator_pelny", "146501_1.0005.811"},
                                    {"geometria_json", json(rect(0, 0, 10, 10))}}),
                        Value::map({{"numer_dzialki", "812"},
                                    {"identyfikator_pelny", ""},
                                    {"punkty_graniczne_json", json(rect(10, 0, 20, 10))}}),
                        Value::map({{"numer_dzialki", "813"},
                                    {"identyfikator_pelny", "146501_1.0005.813"},
                                    {"geometria_json", json(rect(0, 10, 10, 20))}})});
}

/// The project's GML parcels: 12 and its look-alikes 112 and 12/3, and 811
/// under two references.
Value gml_parcels() {
    // The look-alikes 112 and 12/3 stand before 12 on purpose: a lookup that matched part of a
    // reference would meet them first. All three lie at x 100 to 130, clear of the test buildings.
    // 811 and 812 have the same outlines as in the register, but here 812 has a full identifier
    // and 813 does not occur.
    return Value::list({Value::map({{"gml_id", "PL.D_146501_1.0005.112"},
                                    {"id_full", "146501_1.0005.112"},
                                    {"nr", "112"},
                                    {"geometria", rect(100, 0, 110, 10)}}),
                        Value::map({{"gml_id", "PL.D_146501_1.0005.12/3"},
                                    {"id_full", "146501_1.0005.12/3"},
                                    {"nr", "12/3"},
                                    {"geometria", rect(110, 0, 120, 10)}}),
                        Value::map({{"gml_id", "PL.D_146501_1.0005.12"},
                                    {"id_full", "146501_1.0005.12"},
                                    {"nr", "12"},
                                    {"geometria", rect(120, 0, 130, 10)}}),
                        Value::map({{"gml_id", "PL.D_146501_1.0005.811"},
                                    {"id_full", "146501_1.0005.811"},
                                    {"nr", "811"},
                                    {"geometria", rect(0, 0, 10, 10)}}),
                        Value::map({{"gml_id", "PL.D_146501_1.0005.812"},
                                    {"id_full", "146501_1.0005.812"},
                                    {"nr", "812"},
                                    {"geometria", rect(10, 0, 20, 10)}})});
}

// Googletest builds a new fixture object for each test, so every test starts with its own
// database. Most helpers work on the project in m_projekt, which has to be set by project() or by
// hand before building rows are added to it or baza() is called.
class BuildingData : public ::testing::Test {
protected:
    project_fixture::SeededDatabase database;

    /// A project with the register and GML parcels and the given new-state
    /// buildings; `other` is a second project with one parcel and building.
    std::int64_t project(const Value& state_buildings = Value::list(), Value extra = Value::map()) {
        // Both parcel fields are set after the caller's extras and replace entries under the same
        // keys. A test that needs other GML parcels therefore calls database.add_project() itself
        // and assigns m_projekt.
        extra.set("dzialki", register_parcels());
        extra.set("gml_cache_json", json(gml_parcels()));
        // An empty list leaves the field out altogether, which gives a project with no new-state
        // building list. That is a case of its own: every index is then out of range, and no
        // warning is raised about a building the list lacks.
        if (!state_buildings.empty()) {
            extra.set("gml_stan_nowy_buildings", json(state_buildings));
        }
        m_projekt = database.add_project(location(extra));
        return m_projekt;
    }

    // Returns the id and leaves m_projekt alone, so baza() goes on asking about the project under
    // test while the second one supplies foreign ids.
    std::int64_t other_project() {
        const std::int64_t other = database.add_project(location(Value::map(
            {{"dzialki",
              Value::list({Value::map({{"numer_dzialki", "999"},
                                       {"identyfikator_pelny", "146501_1.0009.999"},
                                       {"geometria_json", json(rect(0, 0, 10, 10))}})})}})));
        return other;
    }

    /// The id of the parcel row of the project with that number.
    std::int64_t parcel_id(std::int64_t projekt, const std::string& numer) const {
        // Both filters are needed, because project() seeds the same parcel numbers each time and
        // some tests call it repeatedly. The number has to exist in the given project, as the
        // first match is dereferenced directly.
        db::DbSession session(database.engine());
        return *session.query<db::Dzialka>()
                    .filter(db::col("projekt_id") == Value(projekt))
                    .filter(db::col("numer_dzialki") == Value(numer))
                    .first()
                    ->id();
    }

    // Inserts a building row whose columns are the keys of the given map. The commit keeps the row
    // beyond this session, so that a later baza() call can find it by the returned id.
    std::int64_t building(std::int64_t projekt, const Value& fields) const {
        db::DbSession session(database.engine());
        auto row = std::make_shared<db::Budynek>();
        row->set("projekt_id", Value(projekt));
        for (const std::string& key : fields.keys()) {
            row->set(key, fields[key]);
        }
        session.add(row);
        session.commit();
        return *row->id();
    }

    // Starts a new generation on each call, so rows added between two calls are taken into account
    // and nothing held by one generation reaches the next. The project is the one m_projekt names
    // at the moment of the call.
    dc::BuildingChangeData baza(const Value& spec) const {
        d::BuildingGeneration generation{Value(m_projekt)};
        return d::building_data_baza(generation, spec);
    }

    // Turns the outcome into text so that tests can compare the exact message. Just ValueError is
    // caught; another exception type escapes and fails the test. Without an exception the result
    // is "no error", which equals none of the expected messages.
    std::string failure(const Value& spec) const {
        try {
            static_cast<void>(baza(spec));
        } catch (const kal::ValueError& e) {
            return e.what();
        }
        return "no error";
    }

    // Stays 0 until a project is seeded. A second call of project() moves it to the newer project,
    // and the buildings of the earlier one are then out of reach for baza().
    std::int64_t m_projekt = 0;
};

// The type and id are set last and so override entries of the same name in the extra fields, which
// normally carry stan_nowy_idx.
Value spec(std::int64_t id, Value more = Value::map()) {
    more.set("typ", "baza");
    more.set("id", Value(id));
    return more;
}

Value record(const std::string& id, Value more = Value::map()) {
    more.set("id", id);
    return more;
}

// The foreign building does exist in the database, so the error shows that the lookup is tied to
// the project as well as to the id. A spec without an id ends in the same error, with the absent
// value printed as None.
TEST_F(BuildingData, a_building_of_another_project_is_not_found) {
    project();
    const std::int64_t foreign =
        building(other_project(), Value::map({{"identyfikator_budynku", "B9"}}));
    EXPECT_EQ(failure(spec(foreign)), "Nie znaleziono budynku o ID " + std::to_string(foreign));
    EXPECT_EQ(failure(Value::map({{"typ", "baza"}})), "Nie znaleziono budynku o ID None");
}

// The padded identifier " B1 " is reported with its spaces: trimming belongs to the matching of
// identifiers, not to the old state. The address text is split into its parts, with the "ul."
// prefix dropped from the street.
TEST_F(BuildingData, old_state_comes_from_the_row_with_its_defaults) {
    project();
    const std::int64_t full =
        building(m_projekt, Value::map({{"identyfikator_budynku", " B1 "},
                                        {"powierzchnia_zabudowy", 120.5},
                                        {"liczba_kondygnacji_nadziemnych", 2},
                                        {"liczba_kondygnacji_podziemnych", 1},
                                        {"rodzaj_budynku", "110"},
                                        {"adres_json", "ul. Polna 5, Wzorcowo"}}));
    const std::int64_t bare =
        building(m_projekt, Value::map({{"identyfikator_budynku", "B2"},
                                        {"powierzchnia_zabudowy", 0.0},
                                        {"liczba_kondygnacji_podziemnych", 0}}));
    const dc::BuildingChangeData a = baza(spec(full));
    EXPECT_EQ(a.kind, "baza");
    EXPECT_EQ(a.old_state["id"], Value(" B1 "));
    EXPECT_EQ(a.old_state["pow_zab"], Value(120.5));
    EXPECT_EQ(a.old_state["kond_nadz"], Value(2));
    EXPECT_EQ(a.old_state["kond_podz"], Value(1));
    EXPECT_EQ(a.old_state["rodzaj"], Value("110"));
    EXPECT_EQ(a.old_state["adres"]["ulica"], Value("Polna"));
    EXPECT_EQ(a.old_state["adres"]["numer"], Value("5"));
    // Without a new-state record the new state is the old one.
    EXPECT_EQ(a.new_state, a.old_state);
    EXPECT_TRUE(a.new_state_record.is_none());
    // A fatal assertion, because the next line dereferences the pointer.
    ASSERT_NE(a.base_building, nullptr);
    EXPECT_EQ(a.base_building->id(), full);

    // The defaults differ by field. An area of 0.0 counts as not given and becomes "-", as does
    // the unset number of storeys above ground, but a stored 0 for storeys below ground is a real
    // count and stays 0. An unset kind becomes "?", and an unset address still yields a map with
    // an empty street.
    const dc::BuildingChangeData b = baza(spec(bare));
    EXPECT_EQ(b.old_state["pow_zab"], Value("-"));
    EXPECT_EQ(b.old_state["kond_nadz"], Value("-"));
    EXPECT_EQ(b.old_state["kond_podz"], Value(0));
    EXPECT_EQ(b.old_state["rodzaj"], Value("?"));
    EXPECT_EQ(b.old_state["adres"]["ulica"], Value(""));
    EXPECT_FALSE(b.deleted_in_new_state);
}

TEST_F(BuildingData, the_new_state_index_is_checked_and_used) {
    // B1 and B7 each have a row with the same identifier and outline, so the pairing claims
    // positions 0 and 1. B1N matches neither row by identifier or outline, which leaves position 2
    // free to be picked by index; its area of 99 shows when it was used.
    const Value state = Value::list(
        {record("B1", Value::map({{"geometria", outline(0, 0, 4, 4)}})),
         record("B7", Value::map({{"geometria", outline(50, 50, 54, 54)}})),
         record("B1N", Value::map({{"powierzchnia", 99}, {"geometria", outline(0, 30, 1, 31)}}))});
    project(state);
    const std::int64_t b1 =
        building(m_projekt, Value::map({{"identyfikator_budynku", "B1"},
                                        {"geometria_json", json(outline(0, 0, 4, 4))}}));
    const std::int64_t b7 =
        building(m_projekt, Value::map({{"identyfikator_budynku", "B7"},
                                        {"geometria_json", json(outline(50, 50, 54, 54))}}));
    // The index may come as text or as a number with a fraction. "2" and 2.7 both select position
    // 2: the fraction is cut off, since rounding 2.7 up to 3 would leave the range of 0 to 2.
    EXPECT_EQ(baza(spec(b7, Value::map({{"stan_nowy_idx", "2"}}))).new_state["pow_zab"], Value(99));
    EXPECT_EQ(baza(spec(b7, Value::map({{"stan_nowy_idx", 2.7}}))).new_state["pow_zab"], Value(99));
    EXPECT_EQ(failure(spec(b7, Value::map({{"stan_nowy_idx", "x"}}))),
              "Niepoprawny indeks stanu nowego budynku: x");
    // A negative index is refused and does not count from the end of the list. With three records,
    // 3 is the first value too large.
    EXPECT_EQ(failure(spec(b7, Value::map({{"stan_nowy_idx", -1}}))),
              "Indeks stanu nowego budynku -1 poza zakresem.");
    EXPECT_EQ(failure(spec(b7, Value::map({{"stan_nowy_idx", 3}}))),
              "Indeks stanu nowego budynku 3 poza zakresem.");
    // Position 0 is paired with B1, not with B7.
    EXPECT_EQ(failure(spec(b7, Value::map({{"stan_nowy_idx", 0}}))),
              "Stan nowy GML wskazuje inny budynek bazowy niz wybrany.");
    // Without an index the pairing finds each building's own record.
    EXPECT_EQ(baza(spec(b1)).new_state_record, state[0]);
    EXPECT_EQ(baza(spec(b7)).new_state_record, state[1]);
}

// Asking for a position in a project that holds no new-state list is an error, even for 0. It does
// not quietly fall back to copying the old state, as a spec without an index would.
TEST_F(BuildingData, every_index_is_out_of_range_without_new_state_buildings) {
    project();
    const std::int64_t b1 = building(m_projekt, Value::map({{"identyfikator_budynku", "B1"}}));
    EXPECT_EQ(failure(spec(b1, Value::map({{"stan_nowy_idx", 0}}))),
              "Indeks stanu nowego budynku 0 poza zakresem.");
}

// The merge is decided field by field: a value counts as held or not by rules that differ between
// the area, the storeys and the kind, and what is not held comes from the base row.
TEST_F(BuildingData, the_new_state_takes_what_the_record_holds) {
    const Value state = Value::list(
        {record("B1", Value::map({{"powierzchnia", 0},
                                  {"kondygnacje_nadziemne", Value()},
                                  {"kondygnacje_podziemne", 0},
                                  {"rodzaj", ""},
                                  {"adres", Value::map({{"ulica", "Nowa"}, {"numer", "1"}})}})),
         record("", Value::map(
                        {{"powierzchnia", 210}, {"kondygnacje_nadziemne", 4}, {"rodzaj", "m"}}))});
    project(state);
    const std::int64_t b1 = building(m_projekt, Value::map({{"identyfikator_budynku", "B1"},
                                                            {"powierzchnia_zabudowy", 80.0},
                                                            {"liczba_kondygnacji_nadziemnych", 3},
                                                            {"liczba_kondygnacji_podziemnych", 2},
                                                            {"rodzaj_budynku", "110"}}));
    // From the first record, area 0, storeys above ground of null and an empty kind count as not
    // given, so 80.0, 3 and "110" come from the row. The 0 storeys below ground do count and
    // replace the row's 2, and the address map is taken over whole.
    const dc::BuildingChangeData a = baza(spec(b1));
    EXPECT_EQ(a.new_state["id"], Value("B1"));
    EXPECT_EQ(a.new_state["pow_zab"], Value(80.0));
    EXPECT_EQ(a.new_state["kond_nadz"], Value(3));
    EXPECT_EQ(a.new_state["kond_podz"], Value(0));
    EXPECT_EQ(a.new_state["rodzaj"], Value("110"));
    EXPECT_EQ(a.new_state["adres"], Value::map({{"ulica", "Nowa"}, {"numer", "1"}}));
    // A record chosen by index gives its values; an empty id keeps the old one.
    const dc::BuildingChangeData b = baza(spec(b1, Value::map({{"stan_nowy_idx", 1}})));
    EXPECT_EQ(b.new_state["id"], Value("B1"));
    EXPECT_EQ(b.new_state["pow_zab"], Value(210));
    EXPECT_EQ(b.new_state["kond_nadz"], Value(4));
    EXPECT_EQ(b.new_state["kond_podz"], Value(2));
    EXPECT_EQ(b.new_state["rodzaj"], Value("m"));
}

// Two kinds of ending are told apart here. koniec_obiekt ends the building itself, while
// koniec_wersja_obiekt ends one version of its record, which is no removal as long as another
// record of the building, here the second B2, is active.
TEST_F(BuildingData, removed_and_ended_records) {
    const Value state = Value::list(
        {record("B1", Value::map({{"koniec_obiekt", "2024-05-01"}, {"dzialki_ids", "X.1.1"}})),
         record("B2", Value::map({{"koniec_wersja_obiekt", "2024-05-01"},
                                  {"powierzchnia", 5},
                                  {"dzialki_ids", "X.1.2"}})),
         record("B2", Value::map({{"powierzchnia", 6}}))});
    project(state);
    const std::int64_t b1 = building(m_projekt, Value::map({{"identyfikator_budynku", "B1"}}));
    const std::int64_t b2 = building(
        m_projekt, Value::map({{"identyfikator_budynku", "B2"}, {"powierzchnia_zabudowy", 40.0}}));
    // Runs once without an index and once with the record picked by position, as both routes have
    // to report the removal alike. The record's own parcel "X.1.1" must not appear among the new
    // parcels, because a removed building stands on none.
    for (const Value& given : {Value::map(), Value::map({{"stan_nowy_idx", 0}})}) {
        const dc::BuildingChangeData removed = baza(spec(b1, given));
        EXPECT_TRUE(removed.deleted_in_new_state);
        EXPECT_EQ(removed.new_state, dc::empty_building_state());
        EXPECT_TRUE(removed.new_parcel_ids.empty());
        EXPECT_TRUE(removed.new_state_record.is_none());
    }
    // The ended version at 1 gives nothing: the new state is the old one.
    const dc::BuildingChangeData ended = baza(spec(b2, Value::map({{"stan_nowy_idx", 1}})));
    // The row's area of 40.0 stays although the chosen record says 5, and the record's parcel
    // "X.1.2" is not listed either.
    EXPECT_FALSE(ended.deleted_in_new_state);
    EXPECT_EQ(ended.new_state, ended.old_state);
    EXPECT_TRUE(ended.new_parcel_ids.empty());
    // By identifier, the active record is found.
    EXPECT_EQ(baza(spec(b2)).new_state["pow_zab"], Value(6));
}

// Found by identifier, a removed record of the building wins over an active
// one of the same identifier, whichever comes first: the building is gone.
// (Both records carry the local id of another row, which the pairing gives
// the first of them: the building itself has no paired position.)
TEST_F(BuildingData, a_removed_record_wins_over_an_active_one_of_its_identifier) {
    // Both list orders are tried, because an index that simply let the later or the earlier record
    // win would pass in one of them.
    for (const bool removed_first : {true, false}) {
        const Value gone = record("B6", Value::map({{"lokalny_id", "L1"},
                                                    {"koniec_obiekt", "2024-05-01"},
                                                    {"powierzchnia", 1}}));
        const Value active = record("B6", Value::map({{"lokalny_id", "L1"}, {"powierzchnia", 9}}));
        project(removed_first ? Value::list({gone, active}) : Value::list({active, gone}));
        static_cast<void>(building(
            m_projekt, Value::map({{"identyfikator_budynku", "X"}, {"lokalny_id", "L1"}})));
        const std::int64_t b6 = building(m_projekt, Value::map({{"identyfikator_budynku", "B6"},
                                                                {"powierzchnia_zabudowy", 70.0}}));
        const dc::BuildingChangeData data = baza(spec(b6));
        EXPECT_TRUE(data.deleted_in_new_state) << removed_first;
        EXPECT_EQ(data.new_state, dc::empty_building_state()) << removed_first;
        EXPECT_TRUE(data.new_state_record.is_none()) << removed_first;
        // Without the removed record the active one gives the new state.
        project(Value::list({active}));
        // project() has just moved m_projekt to a new project, so row X must be inserted again. It
        // takes the pairing through the local id L1, which leaves B6 to be found by its identifier
        // in this half of the test too.
        static_cast<void>(building(
            m_projekt, Value::map({{"identyfikator_budynku", "X"}, {"lokalny_id", "L1"}})));
        const std::int64_t alone = building(
            m_projekt,
            Value::map({{"identyfikator_budynku", "B6"}, {"powierzchnia_zabudowy", 70.0}}));
        EXPECT_EQ(baza(spec(alone)).new_state["pow_zab"], Value(9)) << removed_first;
    }
}

TEST_F(BuildingData, a_padded_identifier_finds_its_new_state) {
    // No outline: the pairing leaves the record alone, the identifier finds it.
    project(Value::list({record("B5", Value::map({{"powierzchnia", 77}}))}));
    const std::int64_t b5 =
        building(m_projekt,
                 Value::map({{"identyfikator_budynku", " B5 "}, {"powierzchnia_zabudowy", 70.0}}));
    const dc::BuildingChangeData data = baza(spec(b5));
    EXPECT_EQ(data.new_state["pow_zab"], Value(77));
    // The identifier comes from the record, so the row's spaces are gone. Had the state been
    // copied from the row, it would read " B5 " with an area of 70.
    EXPECT_EQ(data.new_state["id"], Value("B5"));
}

// Works on the index alone, without a database: a plain map wrapped in RecordRef takes the place
// of a project row. For each identifier the lookup answers with an active record, a removed one or
// neither.
TEST(building_index, a_padded_base_identifier_finds_its_records) {
    const Value state =
        Value::list({record("B5", Value::map({{"n", 1}})),
                     record("B6", Value::map({{"koniec_obiekt", "2024"}, {"n", 2}}))});
    const Value projekt = Value::map({{"gml_stan_nowy_buildings", json(state)}});
    const d::NewStateBuildingIndex index =
        d::build_new_state_building_index(dc::RecordRef(projekt));
    const d::NewStateByIdentifier b5 = d::new_state_by_identifier(index, Value(" B5 "));
    EXPECT_EQ(b5.matched, state[0]);
    EXPECT_TRUE(b5.removed.is_none());
    // Trimming covers the tab as well as the spaces. A removed record is reported separately in
    // removed and leaves matched empty, so a caller can tell "gone" from "not found".
    const d::NewStateByIdentifier b6 = d::new_state_by_identifier(index, Value("\tB6 "));
    EXPECT_TRUE(b6.matched.is_none());
    EXPECT_EQ(b6.removed, state[1]);
    EXPECT_TRUE(d::new_state_by_identifier(index, Value()).matched.is_none());
    // The lookup respects case: "b5" does not find B5, although two base identifiers that differ
    // in case alone do count as shared in the next test.
    EXPECT_TRUE(d::new_state_by_identifier(index, Value("b5")).matched.is_none());
}

TEST_F(BuildingData, a_shared_identifier_is_not_looked_up) {
    project(Value::list({record("B5", Value::map({{"powierzchnia", 77}}))}));
    const std::int64_t first = building(m_projekt, Value::map({{"identyfikator_budynku", "B5"}}));
    // This row differs from the first by a leading space and by case, and that is enough to make
    // the identifier shared. The record B5 could then belong to either building, so it is given to
    // neither by identifier, and the first building keeps its old state instead of taking the 77.
    building(m_projekt, Value::map({{"identyfikator_budynku", " b5"}}));
    const dc::BuildingChangeData data = baza(spec(first));
    EXPECT_EQ(data.new_state, data.old_state);
}

// The field n numbers the records, so each check shows which of several records with one
// identifier was kept.
TEST(building_index, versions_of_one_building_and_what_is_not_indexed) {
    const Value state = Value::list({
        record(" B1 ", Value::map({{"wersja_id", "2020"}, {"n", 1}})),
        record("B1", Value::map({{"wersja_id", "2020"}, {"n", 2}})),
        record("B2", Value::map({{"wersja_id", "2020"}, {"n", 3}})),
        record("B2", Value::map({{"wersja_id", "2021"}, {"n", 4}})),
        record("B3", Value::map({{"koniec_obiekt", "2024"}, {"n", 5}})),
        record("B3", Value::map({{"koniec_obiekt", "2024"}, {"n", 6}})),
        record("B4", Value::map({{"koniec_wersja_obiekt", "2024"}, {"n", 7}})),
        Value::map({{"n", 8}}),
    });
    const Value projekt = Value::map({{"gml_stan_nowy_buildings", json(state)}});
    const d::NewStateBuildingIndex index =
        d::build_new_state_building_index(dc::RecordRef(projekt));
    // The list keeps all eight records in their order, including the one without an id, so
    // positions in it agree with those of the given list even where a record is not indexed.
    EXPECT_EQ(index.buildings, state);
    // The sizes are checked fatally first, because at() throws on an absent key.
    ASSERT_EQ(index.active_by_id.size(), 2U);
    // The key is the trimmed identifier, so " B1 " and "B1" compete for one entry. With equal
    // versions, both 2020, the first record stays (n is 1); with different ones the higher version
    // wins, so 2021 gives n 4 for B2.
    EXPECT_EQ(index.active_by_id.at("B1")["n"], Value(1));
    EXPECT_EQ(index.active_by_id.at("B2")["n"], Value(4));
    // An ended version whose building has no active version is a removal.
    ASSERT_EQ(index.deleted_by_id.size(), 2U);
    // Among removed records of one building the last one is kept, unlike active ones of equal
    // version, where the first stays.
    EXPECT_EQ(index.deleted_by_id.at("B3")["n"], Value(6));
    EXPECT_EQ(index.deleted_by_id.at("B4")["n"], Value(7));

    // A record that cannot be indexed stops the indexing where it is.
    const Value broken = Value::list(
        {record("A", Value::map()), Value::map({{"id", 5}}), record("C", Value::map())});
    const Value projekt2 = Value::map({{"gml_stan_nowy_buildings", json(broken)}});
    const d::NewStateBuildingIndex partial =
        d::build_new_state_building_index(dc::RecordRef(projekt2));
    EXPECT_EQ(partial.buildings.size(), 3U);
    // A was indexed before the record with a number for an id was reached, while C behind it was
    // not. The list of buildings itself still holds all three.
    EXPECT_EQ(partial.active_by_id.size(), 1U);
    const Value projekt3 = Value::map({{"gml_stan_nowy_buildings", "[{"}});
    // Text that is not valid JSON is treated as an empty list and raises nothing.
    EXPECT_TRUE(d::build_new_state_building_index(dc::RecordRef(projekt3)).buildings.empty());
}

// --- a building the new state does not hold ------------------------------------

// A base building that the new-state building list neither pairs nor holds
// by its identifier: listed as removed when every parcel it stood on has
// left the new state for other parcels of the mapping (a merge), else its
// state copied, each with a warning for the host.
TEST_F(BuildingData, a_building_the_new_state_lacks_is_removed_only_with_its_parcels_merged_away) {
    // The list must not be empty, or the project would count as having no new-state building list.
    // B99 lies far off and has another identifier, so it neither pairs with B3 nor matches it.
    const Value other =
        Value::list({record("B99", Value::map({{"geometria", outline(500, 500, 504, 504)}}))});
    const Value merged =
        Value::list({Value::map({{"nr", "1259"}, {"id_full", "146501_1.0005.1259"}}),
                     Value::map({{"nr", "813"}, {"id_full", "146501_1.0005.813"}})});
    // Here 812 is given by its number alone, without a full identifier, and that is enough for it
    // to count as still standing.
    const Value with_812 =
        Value::list({Value::map({{"nr", "1259"}, {"id_full", "146501_1.0005.1259"}}),
                     Value::map({{"nr", "812"}})});
    // The message names the parcels by their numbers, although old_parcel_ids gives 811 with its
    // full identifier.
    const std::string removed =
        "budynek B3 nie występuje w stanie nowym, a działki 811, 812 już nie ma: wykazano go "
        "jako usunięty";
    const std::string copied =
        "budynek B3 nie występuje w stanie nowym: plik stanu nowego nie ma jego rekordu, więc "
        "jego stan nowy przepisano ze stanu dotychczasowego (plik obiektów zmienionych pomija "
        "budynki niezmienione)";
    struct Case {
        const char* what;
        Value buildings;
        Value stan_nowy;
        Value mapping;
        bool deleted;
        Texts warnings;
    };
    // A removal needs both conditions for each parcel: it is absent from the new state and its
    // mapping entry leads to another parcel. In the first case 811 and 812 are both absent and
    // both lead to 1259. The later cases each break one condition for 812 or take away the mapping
    // or the list, and one such gap is enough to keep the building.
    const std::vector<Case> cases = {
        {"both parcels merged into 1259",
         other,
         merged,
         Value::map({{"811", Value::list({"1259"})}, {"812", Value::list({"1259"})}}),
         true,
         {removed}},
        {"a mapping by full identifier",
         other,
         merged,
         Value::map({{"146501_1.0005.811", Value::list({"1259"})}, {"812", Value::list({"1259"})}}),
         true,
         {removed}},
        {"812 still stands",
         other,
         with_812,
         Value::map({{"811", Value::list({"1259"})}, {"812", Value::list({"1259"})}}),
         false,
         {copied}},
        {"no mapping entry for 812",
         other,
         merged,
         Value::map({{"811", Value::list({"1259"})}}),
         false,
         {copied}},
        {"an entry naming only the parcel itself",
         other,
         merged,
         Value::map({{"811", Value::list({"1259"})}, {"812", Value::list({"812"})}}),
         false,
         {copied}},
        {"no mapping", other, merged, Value(), false, {copied}},
        {"no new-state building list",
         Value::list(),
         merged,
         Value::map({{"811", Value::list({"1259"})}, {"812", Value::list({"1259"})}}),
         false,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Whether a parcel has left is judged by gml_stan_nowy_data. The GML cache that project()
        // adds still holds 811 and 812 in every case, and this does not prevent the removal.
        Value extra = Value::map({{"gml_stan_nowy_data", json(c.stan_nowy)}});
        if (!c.mapping.is_none()) {
            extra.set("mapowanie_dzialek_json", json(c.mapping));
        }
        project(c.buildings, extra);
        // Parcel ids are looked up inside the loop because each round seeds a new project with
        // parcel rows of its own; ids from an earlier round would belong to another project.
        const std::int64_t b3 = building(
            m_projekt,
            Value::map({{"identyfikator_budynku", "B3"},
                        {"powierzchnia_zabudowy", 24.0},
                        {"dzialki_ids_json", json(Value::list({parcel_id(m_projekt, "811"),
                                                               parcel_id(m_projekt, "812")}))}}));
        // Fetching the warnings also empties their store, so this call discards what earlier work
        // left behind. Without it the comparison below could include warnings that do not come
        // from this baza() call.
        static_cast<void>(dc::pobierz_ostrzezenia_wzde_budynku());
        const dc::BuildingChangeData data = baza(spec(b3));
        EXPECT_EQ(data.deleted_in_new_state, c.deleted);
        // A building that is kept has its old state copied, so the expected value is taken from
        // the same result; a removed one has the empty state.
        EXPECT_EQ(data.new_state, c.deleted ? dc::empty_building_state() : data.old_state);
        EXPECT_EQ(data.old_parcel_ids, (Texts{"146501_1.0005.811", "812"}));
        EXPECT_EQ(dc::pobierz_ostrzezenia_wzde_budynku(), c.warnings);
    }
}

// A standing building of a merged parcel has its record in the new state:
// it keeps its values and names the new parcel, without a warning.
TEST_F(BuildingData, a_standing_building_of_a_merged_parcel_follows_its_record) {
    // The new parcel spans x 0 to 20 and so covers the ground of both 811 and 812. The mapping
    // below has an entry for 811 alone, as that is the one parcel the building stands on.
    const Value stan_nowy = Value::list({Value::map(
        {{"nr", "1259"}, {"id_full", "146501_1.0005.1259"}, {"geometria", rect(0, 0, 20, 10)}})});
    project(Value::list({record(
                "B4", Value::map({{"powierzchnia", 31}, {"dzialki_ids", "146501_1.0005.1259"}}))}),
            Value::map(
                {{"gml_stan_nowy_data", json(stan_nowy)},
                 {"mapowanie_dzialek_json", json(Value::map({{"811", Value::list({"1259"})}}))}}));
    // The row has no area of its own, so the 31 checked below can come from nowhere but the
    // record.
    const std::int64_t b4 = building(
        m_projekt,
        Value::map({{"identyfikator_budynku", "B4"},
                    {"dzialki_ids_json", json(Value::list({parcel_id(m_projekt, "811")}))}}));
    static_cast<void>(dc::pobierz_ostrzezenia_wzde_budynku());
    const dc::BuildingChangeData data = baza(spec(b4));
    // The building's one parcel has left the new state for 1259, the same situation that counts as
    // a removal for a building without a record. Finding the record by its identifier rules the
    // removal out.
    EXPECT_FALSE(data.deleted_in_new_state);
    EXPECT_EQ(data.new_state["pow_zab"], Value(31));
    EXPECT_EQ(data.old_parcel_ids, Texts{"146501_1.0005.811"});
    EXPECT_EQ(data.new_parcel_ids, Texts{"146501_1.0005.1259"});
    EXPECT_TRUE(dc::pobierz_ostrzezenia_wzde_budynku().empty());
}

// --- register parcels ---------------------------------------------------------

TEST_F(BuildingData, register_parcels_from_the_building_s_list_of_ids) {
    project();
    const std::int64_t foreign = parcel_id(other_project(), "999");
    const std::int64_t p811 = parcel_id(m_projekt, "811");
    const std::int64_t p812 = parcel_id(m_projekt, "812");
    struct Case {
        const char* what;
        Value fields;
        Texts parcels;
    };
    // The sources form a chain: the list of ids, then the outline, then the older dzialka_id link.
    // The first that yields a parcel of this project decides. In the third case the outline lies
    // in 811 while the link names 812, and the result is 811. Within the list its own order is
    // kept, nulls are skipped and ids of foreign parcels are dropped.
    const std::vector<Case> cases = {
        {"ids, numbers where there is no full identifier",
         Value::map({{"dzialki_ids_json", json(Value::list({p812, Value(), p811}))},
                     {"geometria_json", json(rect(20.5, 0, 30, 10))}}),
         {"812", "146501_1.0005.811"}},
        {"only nulls: the outline is used",
         Value::map(
             {{"dzialki_ids_json", "[null, null]"}, {"geometria_json", json(rect(1, 11, 3, 13))}}),
         {"146501_1.0005.813"}},
        {"ids that name no parcel of the project: the outline is used",
         Value::map({{"dzialki_ids_json", json(Value::list({foreign, 123456}))},
                     {"geometria_json", json(rect(1, 1, 3, 3))},
                     {"dzialka_id", p812}}),
         {"146501_1.0005.811"}},
        {"ids that name nothing and no outline: the older link",
         Value::map({{"dzialki_ids_json", json(Value::list({foreign}))}, {"dzialka_id", p812}}),
         {"812"}},
        {"older link to another project's parcel", Value::map({{"dzialka_id", foreign}}), {}},
        {"a broken list: the outline is used",
         Value::map({{"dzialki_ids_json", "[1,"}, {"geometria_json", json(outline(1, 1, 3, 3))}}),
         {"146501_1.0005.811"}},
        {"an outline of two points adds nothing",
         Value::map(
             {{"geometria_json", json(Value::list({Value::list({1, 1}), Value::list({3, 3})}))}}),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::int64_t id = building(m_projekt, c.fields);
        EXPECT_EQ(baza(spec(id)).old_parcel_ids, c.parcels);
    }
}

// The outlines are 2 high, so the strip left of x 10 sets the overlap with 811: starting at 9.5 it
// is 0.5 by 2, exactly 1.0, and at 9.495 it is 0.505 by 2, or 1.01. The centre lies near x 12.5,
// inside 812. 811 is listed first although 812 has the far larger share, because register results
// are not sorted by area.
TEST_F(BuildingData,
       register_parcels_by_outline_take_the_centroid_and_overlaps_above_one_square_metre) {
    project();
    struct Case {
        const char* what;
        Value outline;
        Texts parcels;
    };
    // The outline lies mostly in 812 (centroid there) and reaches into 811.
    const std::vector<Case> cases = {
        {"overlap of exactly 1.0 is not enough", rect(9.5, 4, 15.5, 6), {"812"}},
        {"overlap of 1.01 counts, in database order",
         rect(9.495, 4, 15.5, 6),
         {"146501_1.0005.811", "812"}},
        {"touching along an edge is not an overlap", rect(10, 4, 16, 6), {"812"}},
        {"outline of maps", outline(9.495, 4, 15.5, 6), {"146501_1.0005.811", "812"}},
        {"outside every parcel", rect(40, 40, 45, 45), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::int64_t id =
            building(m_projekt, Value::map({{"geometria_json", json(c.outline)}}));
        EXPECT_EQ(baza(spec(id)).old_parcel_ids, c.parcels);
    }
}

// --- new-state parcels ----------------------------------------------------------

TEST_F(BuildingData, new_state_parcels_from_references_metadata_overlap_and_vertices) {
    // The outlines of B1 and B2 start at y 30, above all the GML parcels, so their expected
    // parcels can come from the references alone. The remaining records have no references and
    // test what the outline yields.
    const Value state = Value::list({
        // The reference 12 names parcel 12 only, not 112 or 12/3.
        record("B1", Value::map({{"dzialki_gml_ids", Value::list({"12"})},
                                 {"geometria", outline(0, 30, 4, 34)}})),
        // A reference naming two parcels adds both; an identifier already there is not repeated.
        record("B2", Value::map({{"dzialki_ids", Value::list({"146501_1.0005.811"})},
                                 {"dzialki_gml_ids",
                                  Value::list({"#146501_1.0005.811", "PL.D_146501_1.0005.812"})},
                                 {"geometria", outline(0, 30, 4, 34)}})),
        // Only the outline: the overlap, the largest first.
        record("B3", Value::map({{"geometria", outline(8, 2, 18, 4)}})),
        // A corner touching parcel 811 only: the vertex fallback.
        record("B4", Value::map({{"geometria", outline(10, 10, 12, 12)}})),
        // Nothing at all.
        record("B5", Value::map({{"geometria", outline(60, 60, 62, 62)}})),
    });
    project(state);
    struct Case {
        const char* id;
        Texts parcels;
    };
    // For B3 the outline covers 8 by 2, or 16, of parcel 812 and 2 by 2, or 4, of 811, hence the
    // order. B4 overlaps nothing, but its corner at (10, 10) lies on the border of both parcels,
    // so the vertex search returns both.
    const std::vector<Case> cases = {
        {"B1", {"146501_1.0005.12"}},
        {"B2", {"146501_1.0005.811", "146501_1.0005.812"}},
        {"B3", {"146501_1.0005.812", "146501_1.0005.811"}},
        {"B4", {"146501_1.0005.811", "146501_1.0005.812"}},
        {"B5", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The row holds just the identifier, which leads to the record; the parcels are then
        // worked out from the record's references and outline.
        const std::int64_t id = building(m_projekt, Value::map({{"identyfikator_budynku", c.id}}));
        EXPECT_EQ(baza(spec(id)).new_parcel_ids, c.parcels);
    }
}

TEST(building_template, is_looked_for_in_the_module_s_template_folder) {
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path root =
        (tmp != nullptr ? std::filesystem::path(tmp) : std::filesystem::temp_directory_path()) /
        "wzde_budynku_module";
    // Clears what an interrupted run may have left. An old template in this folder would make the
    // first lookup succeed, and the check of the error would fail.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "szablony" / "operat");
    // The module folder is a setting shared by the whole process, so it has to be cleared again at
    // the end of the test, before the scratch folder is deleted.
    kal::fs::set_module_dir(dc::MODULE_NAME, root);
    host_fixture::load_with_standard_hosts();
    try {
        static_cast<void>(d::building_template_path());
        // Reached just when nothing was thrown. It records a failure without leaving the test, and
        // the handler below compares the full message, including the path that was looked for.
        ADD_FAILURE() << "no error";
    } catch (const kal::FileNotFoundError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Brak szablonu: " +
                      (root / "szablony" / "operat" / "wzde_budynku_NOWY.docx").string());
    }
    // One byte is enough, since the lookup asks whether the file exists and does not read it as a
    // document. The second call succeeds after the first one failed, so the earlier failure is not
    // remembered.
    kal::fs::write_file_bytes(root / "szablony" / "operat" / "wzde_budynku_NOWY.docx", "x");
    EXPECT_EQ(d::building_template_path(), root / "szablony" / "operat" / "wzde_budynku_NOWY.docx");
    kal::fs::clear_module_dir(dc::MODULE_NAME);
    dc::unload_for_tests();
    std::filesystem::remove_all(root);
}

} // namespace

namespace {

// The plain scan over all parcels serves as the reference for the index. Comparing whole vectors
// checks the order of the results as well as their content. The grid has 6 columns and 5 rows of
// 10 by 10 parcels, so parcel 7 starts at (10, 10).
TEST(building_parcel_index, overlaps_through_the_index_equal_those_of_a_scan) {
    host_fixture::load_with_standard_hosts();
    Value parcels = Value::list();
    for (int i = 0; i < 30; ++i) {
        const double x = (i % 6) * 10.0;
        const double y = (i / 6) * 10.0;
        Value parcel =
            Value::map({{"nr", std::to_string(i)}, {"geometria", rect(x, y, x + 10, y + 10)}});
        // Every fourth parcel goes without a full identifier, so both searches have to fall back
        // to its number, such as "8".
        if (i % 4 != 0) {
            parcel.set("id_full", "P.1." + std::to_string(i));
        }
        parcels.push_back(parcel);
    }
    // An entry that is not a map and a parcel without geometry have to be passed over by both
    // searches without an error.
    parcels.push_back(Value("not a parcel"));
    parcels.push_back(Value::map({{"id_full", "P.1.none"}}));
    d::ProjectParcelIndex index(parcels);
    // Each outline aims at one risk: several cells at once, negative coordinates, a tiny square
    // around a grid corner, overlaps of exactly 1.0 on both sides of an edge, no parcel at all,
    // and the whole grid, where all overlaps are equal and the order of ties matters.
    for (const Value& outline :
         {rect(5, 5, 25, 17), rect(-5, -5, 1.1, 70), rect(9.95, 9.95, 10.05, 10.05),
          rect(9.5, 0, 10.5, 2), rect(100, 100, 110, 110), rect(0, 0, 60, 50)}) {
        SCOPED_TRACE(json(outline));
        EXPECT_EQ(index.ids_by_building_overlap(outline),
                  d::parcel_ids_by_building_overlap(outline, parcels));
    }
    // A parcel whose outline cannot be built is left out by both, first or
    // last in the list: the others are found as without it.
    const Value bad = Value::map(
        {{"id_full", "P.1.bad"}, {"geometria", Value::list({Value::map({{"x", 500}})})}});
    Value broken = Value::list({bad});
    for (const Value& parcel : parcels.elements()) {
        broken.push_back(parcel);
    }
    broken.push_back(bad);
    d::ProjectParcelIndex broken_index(broken);
    const Texts expected = d::parcel_ids_by_building_overlap(rect(5, 5, 25, 17), parcels);
    // The outline spans x 5 to 25 and y 5 to 17. It covers 70 of parcel 7, 50 of 1, 35 each of 6
    // and 8, and 25 each of 0 and 2. The largest comes first and ties keep the list order; 8 and 0
    // appear as bare numbers because they have no full identifier.
    ASSERT_EQ(expected, (Texts{"P.1.7", "P.1.1", "P.1.6", "8", "0", "P.1.2"}));
    EXPECT_EQ(d::parcel_ids_by_building_overlap(rect(5, 5, 25, 17), broken), expected);
    EXPECT_EQ(broken_index.ids_by_building_overlap(rect(5, 5, 25, 17)), expected);
    dc::unload_for_tests();
}

// After a division the new state of a building lists the parcels of the new
// state only: the parent 810/3, which the new state no longer holds, is not
// found by the outline nor by a reference; the old state of a removed
// building is still searched among all parcels.
TEST_F(BuildingData, the_new_state_search_keeps_to_the_parcels_of_the_new_state) {
    // The parent covers exactly the ground of its two children, so an outline inside either child
    // also lies inside the parent. A search that included the parent would show it at once.
    const Value parent = Value::map({{"gml_id", "PL.D_146501_1.0005.810/3"},
                                     {"id_full", "146501_1.0005.810/3"},
                                     {"nr", "810/3"},
                                     {"geometria", rect(0, 0, 20, 10)}});
    const Value children = Value::list({Value::map({{"gml_id", "PL.D_146501_1.0005.810/5"},
                                                    {"id_full", "146501_1.0005.810/5"},
                                                    {"nr", "810/5"},
                                                    {"geometria", rect(0, 0, 10, 10)}}),
                                        Value::map({{"gml_id", "PL.D_146501_1.0005.810/6"},
                                                    {"id_full", "146501_1.0005.810/6"},
                                                    {"nr", "810/6"},
                                                    {"geometria", rect(10, 0, 20, 10)}})});
    const Value state = Value::list(
        {record("B1", Value::map({{"geometria", outline(2, 2, 8, 8)}})),
         record("B2", Value::map({{"dzialki_gml_ids", Value::list({"PL.D_146501_1.0005.810/3"})},
                                  {"geometria", outline(12, 2, 18, 8)}})),
         record("B3", Value::map(
                          {{"koniec_obiekt", "2024-01-01"}, {"geometria", outline(2, 2, 8, 8)}}))});
    // Seeded directly because project() would overwrite gml_cache_json with its own parcels. The
    // parent sits in the cache alone and the children in gml_stan_nowy_data alone, which is how
    // the searches can tell the two states apart.
    const std::int64_t id =
        database.add_project(location(Value::map({{"dzialki", register_parcels()},
                                                  {"gml_cache_json", json(Value::list({parent}))},
                                                  {"gml_stan_nowy_data", json(children)},
                                                  {"gml_stan_nowy_buildings", json(state)}})));
    m_projekt = id;
    const std::int64_t b1 = building(id, Value::map({{"identyfikator_budynku", "B1"}}));
    EXPECT_EQ(baza(spec(b1)).new_parcel_ids, (Texts{"146501_1.0005.810/5"}));
    // One generation serves both of the following calls, and the positions 1 and 2 point at B2 and
    // B3 in the new-state list. Neither has a base row. B2's reference to the parent yields
    // nothing, and its outline at x 12 to 18 leads to 810/6.
    d::BuildingGeneration generation{Value(id)};
    EXPECT_EQ(
        d::building_data_nowy(generation, Value::map({{"typ", "nowy"}, {"idx", 1}})).new_parcel_ids,
        (Texts{"146501_1.0005.810/6"}));
    // The 6 by 6 outline lies wholly in both 810/3 and 810/5, so both overlap by 36. Register
    // parcel 811 covers the same ground and is not listed, as the search runs over the GML
    // parcels.
    EXPECT_EQ(d::building_data_usuniety(generation, Value::map({{"typ", "usuniety"}, {"idx", 2}}))
                  .old_parcel_ids,
              (Texts{"146501_1.0005.810/3", "146501_1.0005.810/5"}));
}

TEST_F(BuildingData, a_parcel_without_an_outline_does_not_stop_the_new_state_search) {
    Value parcels = gml_parcels();
    parcels.push_back(Value::map({{"gml_id", "PL.D_bad"},
                                  {"id_full", "146501_1.0005.900"},
                                  {"geometria", Value::list({Value::map({{"x", 500}})})}}));
    // No gml_stan_nowy_data is given, so the new-state search falls back to the parcels of the GML
    // cache, the broken one included. The reference names 811 while the outline lies in 812, which
    // separates what each of the two steps contributes.
    const std::int64_t id = database.add_project(location(Value::map(
        {{"dzialki", register_parcels()},
         {"gml_cache_json", json(parcels)},
         {"gml_stan_nowy_buildings",
          json(Value::list({record(
              "B1", Value::map({{"dzialki_gml_ids", Value::list({"PL.D_146501_1.0005.811"})},
                                {"geometria", outline(12, 2, 18, 8)}}))}))}})));
    m_projekt = id;
    const std::int64_t b1 = building(id, Value::map({{"identyfikator_budynku", "B1"}}));
    // The reference found 811; the overlap search leaves the broken parcel
    // out and adds 812 under the outline.
    EXPECT_EQ(baza(spec(b1)).new_parcel_ids, (Texts{"146501_1.0005.811", "146501_1.0005.812"}));
}

} // namespace
