// A refusal of a value of the wrong kind names the kind in Polish, never
// the runtime's English type name.

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/py.hpp"
#include "dossier_core/change_lists/change_lists.hpp"
#include "dossier_core/coordinate_lists/detail/internal.hpp"
#include "dossier_core/preparation/records.hpp"

namespace {

namespace d = kal::dossier_core::detail;
using kal::Value;

// `polish` is the wording expected inside the brackets of a refusal; `name` only labels the case
// and is matched against the accepted kind.
struct Kind {
    const char* name;
    Value value;
    std::string polish;
};

// Texts and numbers are quoted with their value, the other kinds by name alone. The bool is listed
// apart from the numbers because true must not come out as "liczba".
std::vector<Kind> kinds() {
    return {
        {"null", Value(), "brak wartości (null)"},     {"text", Value("P.1.7"), "tekst 'P.1.7'"},
        {"object", Value::map({{"nr", 7}}), "obiekt"}, {"whole number", Value(7), "liczba 7"},
        {"fraction", Value(0.5), "liczba 0.5"},        {"list", Value::list({Value(1)}), "lista"},
        {"bool", Value(true), "wartość logiczna"},
    };
}

TEST(value_kind_messages, the_refusals_name_the_kind_in_polish) {
    struct Refusal {
        const char* name;
        const char* accepted; // the kind the refusal takes, fed no further
        std::string prefix;
        std::function<void(const Value&)> call;
    };
    // Each prefix ends in front of the kind, so the check can add the kind and the closing
    // bracket.
    const std::vector<Refusal> refusals = {
        {"parcel of a building", "object",
         "Rekord działki nie jest obiektem (jest: ", [](const Value& v) { d::parcel_full_id(v); }},
        {"list of an EGiB category mapping", "list", "Pole nowe mapowania punktow nie jest lista (",
         [](const Value& v) {
             // The tested value is the field's content, not the record, so the refusal concerns
             // what stands under "nowe".
             d::record_list(Value::map({{"nowe", v}}), "nowe");
         }},
        {"map of an EGiB category mapping", "object", "Mapowanie punktow nie jest slownikiem (",
         [](const Value& v) { d::check_mapping_record(v, true); }},
    };
    // Whole words: the Polish "lista" holds the English "list".
    const std::regex english("\\b(NoneType|dict|str|list|int|float|bool)\\b");
    for (const Refusal& r : refusals) {
        for (const Kind& k : kinds()) {
            // The accepted kind would not raise this refusal, and feeding it would end in the
            // failure below.
            if (std::string(k.name) == r.accepted) {
                continue;
            }
            SCOPED_TRACE(std::string(r.name) + ", " + k.name);
            try {
                r.call(k.value);
                // Reached only when the call returns. The failure is not fatal, so the remaining
                // kinds still run; an exception of another type is not caught here and fails the
                // test.
                ADD_FAILURE() << "accepted";
            } catch (const kal::TypeError& e) {
                const std::string what = e.what();
                // For the list refusal and 7 the whole message is "Pole nowe mapowania punktow nie
                // jest lista (liczba 7)".
                EXPECT_EQ(what, r.prefix + k.polish + ")");
                EXPECT_FALSE(std::regex_search(what, english)) << what;
            }
        }
    }
}

TEST(value_kind_messages, the_shared_naming_and_the_dossiers_agree) {
    // Two functions in different namespaces name the kinds, and both must give the same wording
    // for each sample.
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(kal::py::rodzaj_wartosci(k.value), k.polish);
        EXPECT_EQ(kal::dossier_core::rodzaj_wartosci(k.value), k.polish);
    }
}

} // namespace
