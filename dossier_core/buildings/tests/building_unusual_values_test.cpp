// The building data of a base building where a stored value is unusual: a
// reference list held as null, an outline corner that is no number, an index
// beyond every integer of the machine, an overlap list that is no list.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "common/value/value.hpp"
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

std::string json(const Value& value) { return kal::json::dumps(value); }

/// Two GML parcels side by side: 811 (0..10) and 812 (10..20).
Value gml_parcels() {
    return Value::list({Value::map({{"gml_id", "PL.D_146501_1.0005.811"},
                                    {"id_full", "146501_1.0005.811"},
                                    {"nr", "811"},
                                    {"geometria", rect(0, 0, 10, 10)}}),
                        Value::map({{"gml_id", "PL.D_146501_1.0005.812"},
                                    {"id_full", "146501_1.0005.812"},
                                    {"nr", "812"},
                                    {"geometria", rect(10, 0, 20, 10)}})});
}

class BuildingUnusualValues : public ::testing::Test {
protected:
    project_fixture::SeededDatabase database;

    /// A project with the GML parcels and the given new-state buildings,
    /// and one base building per new-state record, named by its "id".
    void project(const Value& state_buildings) {
        m_projekt = database.add_project(
            location(Value::map({{"gml_cache_json", json(gml_parcels())},
                                 {"gml_stan_nowy_buildings", json(state_buildings)}})));
    }

    std::int64_t building(const std::string& identifier) const {
        db::DbSession session(database.engine());
        auto row = std::make_shared<db::Budynek>();
        row->set("projekt_id", Value(m_projekt));
        row->set("identyfikator_budynku", Value(identifier));
        session.add(row);
        session.commit();
        return *row->id();
    }

    dc::BuildingChangeData baza(const Value& spec) const {
        d::BuildingGeneration generation{Value(m_projekt)};
        return d::building_data_baza(generation, spec);
    }

    std::int64_t m_projekt = 0;
};

Value spec(std::int64_t id, Value more = Value::map()) {
    more.set("typ", "baza");
    more.set("id", Value(id));
    return more;
}

TEST_F(BuildingUnusualValues, references_held_as_null_keep_the_parcels_the_record_names) {
    // The record names 811 itself; its reference list is stored as null, so
    // walking the references fails after the named parcels are taken, and
    // the outline over 812 is never searched.
    project(Value::list({Value::map({{"id", "B1"},
                                     {"dzialki_gml_ids", Value()},
                                     {"dzialki_ids", Value::list({"146501_1.0005.811"})},
                                     {"geometria", outline(12, 2, 18, 8)}})}));
    EXPECT_EQ(baza(spec(building("B1"))).new_parcel_ids, (Texts{"146501_1.0005.811"}));
}

TEST_F(BuildingUnusualValues, an_outline_with_a_corner_that_is_no_number_still_finds_its_parcels) {
    // The first corner is NaN: the outline gives no polygon, so no overlap,
    // and the vertex fallback runs; its mean point is NaN too, but the
    // corner (10, 10) still touches 811 and 812, as a test of every parcel
    // finds.
    Value geometry = Value::list(
        {Value::map({{"x", std::nan("")}, {"y", 10}}), Value::map({{"x", 10}, {"y", 10}}),
         Value::map({{"x", 12}, {"y", 12}}), Value::map({{"x", 10}, {"y", 12}})});
    project(Value::list({Value::map({{"id", "B1"}, {"geometria", geometry}})}));
    EXPECT_EQ(baza(spec(building("B1"))).new_parcel_ids,
              (Texts{"146501_1.0005.811", "146501_1.0005.812"}));
}

TEST_F(BuildingUnusualValues, an_index_beyond_every_machine_integer_is_out_of_range) {
    project(Value::list({Value::map({{"id", "B1"}})}));
    const std::int64_t id = building("B1");
    struct Case {
        Value given;
        std::string message;
    };
    const std::vector<Case> cases = {
        {Value("99999999999999999999"),
         "Indeks stanu nowego budynku 99999999999999999999 poza zakresem."},
        {Value("-99999999999999999999"),
         "Indeks stanu nowego budynku -99999999999999999999 poza zakresem."},
        {Value(1e20), "Indeks stanu nowego budynku 100000000000000000000 poza zakresem."},
        {Value("9223372036854775807"),
         "Indeks stanu nowego budynku 9223372036854775807 poza zakresem."},
        {Value(1), "Indeks stanu nowego budynku 1 poza zakresem."},
        {Value("1.5"), "Niepoprawny indeks stanu nowego budynku: 1.5"},
        {Value(std::nan("")), "Niepoprawny indeks stanu nowego budynku: nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            static_cast<void>(baza(spec(id, Value::map({{"stan_nowy_idx", c.given}}))));
            ADD_FAILURE() << "no error";
        } catch (const kal::ValueError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(building_refs_unusual_values, an_overlap_list_held_as_text_or_map_holds_no_parcel) {
    // Neither a text nor a map holds overlap entries: nothing is added from
    // them, and the identifiers of the record still come out preferred.
    for (const Value& overlaps :
         {Value("brak"), Value::map({{"146501_1.0005.9", Value::map({{"id_full", "X.1.9"}})}})}) {
        SCOPED_TRACE(json(overlaps));
        std::vector<std::string> target{" 5 "};
        d::append_building_parcel_metadata(target,
                                           Value::map({{"dzialki_ids", Value::list({"P.1.5"})},
                                                       {"dzialki_overlap_m2", overlaps}}));
        EXPECT_EQ(target, (Texts{"P.1.5"}));
    }
    // A number is no list at all: the caller's guard meets the error.
    std::vector<std::string> target;
    EXPECT_THROW(
        d::append_building_parcel_metadata(target, Value::map({{"dzialki_overlap_m2", Value(3)}})),
        kal::TypeError);
}

} // namespace
