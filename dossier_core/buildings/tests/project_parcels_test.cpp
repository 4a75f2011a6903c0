#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/value/json.hpp"
#include "dossier_core/buildings/buildings.hpp"
#include "dossier_core/preparation/records.hpp"

namespace {

namespace dd = kal::dossier_core::detail;
using kal::Value;

Value project(const Value& base, const Value& nowy) {
    Value projekt = Value::map();
    if (!base.is_none()) {
        projekt.set("gml_cache_json", base);
    }
    if (!nowy.is_none()) {
        projekt.set("gml_stan_nowy_data", nowy);
    }
    return projekt;
}

std::vector<std::string> numbers(const Value& parcels) {
    std::vector<std::string> out;
    for (const Value& parcel : parcels.elements()) {
        out.push_back(kal::json::dumps(parcel.get_or("v")));
    }
    return out;
}

// The project's parcel list is read with the base list scanned instead of
// decoded: for every stored text it must be the list that decoding both
// columns whole gives.
TEST(project_parcels, scanning_the_base_list_gives_what_decoding_it_gives) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        // Later records replace earlier ones in their place, in and across lists.
        {R"([{"id_full": "A.1", "v": 1}, {"nr": "2", "v": 2}, {"id_full": "A.1", "v": 3}])",
         R"([{"nr": "2", "v": 4}, {"gml_id": " G ", "v": 5}])"},
        // Keys of every field, blanks around the fallbacks, falsy values.
        {R"([{"identyfikator_dzialki": "B.7", "v": 1}, {"identyfikator": "C", "nr": "9", "v": 2},
             {"id_full": "", "nr": null, "gml_id": false, "_gml_id": "  H  ", "v": 3},
             {"id_full": null, "v": 4}, {"v": 5}, {"gml_id": "   ", "v": 6}])",
         R"([{"_gml_id": "H", "v": 7}, {"identyfikator": "C", "v": 8}])"},
        // Numbers, escapes, nested values and repeated members: decoded to know.
        {R"([{"nr": 12, "v": 1}, {"id_full": "A\u002e1", "v": 2}, {"id_full": {"x": 1}, "v": 3},
             {"nr": "5", "nr": "6", "v": 4}, {"i\u0064_full": "Z", "v": 5}, {"nr": [], "gml_id": "q", "v": 6}])",
         R"([{"nr": "12", "v": 7}, {"id_full": "A.1", "v": 8}, {"nr": "6", "v": 9}])"},
        // Elements that are no records are passed over.
        {R"([1, "x", null, true, [{"nr": "1"}], {"nr": "1", "v": 1}, -2.5e3])",
         R"([{"nr": "1", "v": 2}, 7])"},
        // Texts of strings holding brackets and quotes.
        {R"([{"nr": "1", "opis": "a]}, {\"nr\": \"9\"", "v": 1}, {"nr": "2", "v": [1, {"a": "]"}]}])",
         R"([{"nr": "2", "v": 3}])"},
        // A broken base list is set aside whole; so is a broken new-state list.
        {R"([{"nr": "1", "v": 1}, {"nr": "2", "v": 2})", R"([{"nr": "3", "v": 3}])"},
        {R"([{"nr": "1", "v": 1},])", R"([{"nr": "3", "v": 3}])"},
        {R"([{"nr": "1", "v": 1}] x)", R"([{"nr": "3", "v": 3}])"},
        {R"([{"nr": "1", "v": 1}])", R"([{"nr": "3", "v": 3})"},
        // A kept base record that does not decode sets the base list aside.
        {R"([{"nr": "1", "v": tru}, {"nr": "2", "v": 2}])", R"([{"nr": "2", "v": 3}])"},
        // A replaced base record that does not decode sets the base list
        // aside too: its number, word, escape or control character.
        {R"([{"id_full": "A", "x": 01}, {"id_full": "B"}])", R"([{"id_full": "A", "v": 1}])"},
        {R"([{"nr": "1", "v": tru}, {"nr": "2", "v": 2}])", R"([{"nr": "1", "v": 3}])"},
        {R"([{"nr": "1", "opis": "a\q"}, {"nr": "2", "v": 2}])", R"([{"nr": "1", "v": 3}])"},
        {"[{\"nr\": \"1\", \"opis\": \"a\tb\"}, {\"nr\": \"2\", \"v\": 2}]",
         R"([{"nr": "1", "v": 3}])"},
        {"[{\"nr\": \"1\", \"opis\": \"\xff\"}, {\"nr\": \"2\", \"v\": 2}]",
         R"([{"nr": "1", "v": 3}])"},
        {R"([{"nr": "1", "v": {"a" 1}}, {"nr": "2", "v": 2}])", R"([{"nr": "1", "v": 3}])"},
        // The words the decoder takes (NaN) keep the base list.
        {R"([{"nr": "1", "v": NaN}, {"nr": "2", "v": 2}])", R"([{"nr": "1", "v": 3}])"},
        // No array, empty texts.
        {R"({"nr": "1"})", R"([{"nr": "3", "v": 3}])"},
        {"", R"([{"nr": "3", "v": 3}])"},
        {R"( [ ] )", R"([])"},
        {R"([{"nr": "1", "v": 1}])", ""},
    };
    for (const auto& [base, nowy] : cases) {
        const Value projekt =
            project(base.empty() ? Value() : Value(base), nowy.empty() ? Value() : Value(nowy));
        EXPECT_EQ(numbers(dd::load_project_parcels_for_overlap(projekt)),
                  numbers(dd::decoded_project_parcels(projekt)))
            << base << " | " << nowy;
        EXPECT_EQ(dd::load_project_parcels_for_overlap(projekt),
                  dd::decoded_project_parcels(projekt))
            << base;
    }
    // Our own reading of the first case: A.1 in its latest form, 2 replaced
    // by the new state, G added.
    const Value first = project(Value(cases[0].first), Value(cases[0].second));
    EXPECT_EQ(numbers(dd::load_project_parcels_for_overlap(first)),
              (std::vector<std::string>{"3", "4", "5"}));
    // A base list that does not decode gives no parcel, even one the new
    // state does not replace: only the new state's A stays.
    const Value invalid = project(Value(R"([{"id_full": "A", "x": 01}, {"id_full": "B"}])"),
                                  Value(R"([{"id_full": "A", "new": true}])"));
    EXPECT_EQ(dd::load_project_parcels_for_overlap(invalid),
              Value::list({Value::map({{"id_full", "A"}, {"new", true}})}));
}

// The new state of a building is searched among the parcels the stored new
// state holds: a parent parcel that a division removed is left out, in the
// order of the project's list; without a usable new state the list stays.
TEST(project_parcels, the_new_state_parcels_are_those_the_new_state_holds) {
    const std::string base = R"([{"id_full": "P.1.810/3", "v": 1}, {"id_full": "P.1.811", "v": 2},
                                 {"gml_id": "G", "v": 3}, {"nr": "9", "v": 4}])";
    const std::string divided =
        R"([{"id_full": "P.1.810/5", "v": 5}, {"id_full": "P.1.811", "v": 6},
                                    {"gml_id": " G ", "v": 7}, 3, {"v": 8}])";
    const Value projekt = project(Value(base), Value(divided));
    const Value all = dd::load_project_parcels_for_overlap(projekt);
    ASSERT_EQ(numbers(all), (std::vector<std::string>{"1", "6", "7", "4", "5"}));
    EXPECT_EQ(numbers(dd::new_state_project_parcels(projekt, all)),
              (std::vector<std::string>{"6", "7", "5"}));
    for (const char* unusable : {"", "[{", "[]", "[1, {\"v\": 2}]", "{\"nr\": \"1\"}"}) {
        const Value without = project(Value(base), *unusable ? Value(unusable) : Value());
        const Value list = dd::load_project_parcels_for_overlap(without);
        EXPECT_EQ(dd::new_state_project_parcels(without, list), list) << unusable;
    }
}

} // namespace
