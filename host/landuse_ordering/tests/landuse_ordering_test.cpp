/*
 * Checks the labels, sort keys and old/new pairing of land-use rows on small hand-made rows. The
 * first test covers one row at a time. The second runs two unsorted lists through the pairing and
 * flattens the result into one string, so a single comparison covers both the order and the
 * partners.
 */
#include <string>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "host/landuse_ordering/landuse_ordering.hpp"

namespace kal::host::landuse_ordering {
namespace {

Value row(const char* ofu, const char* ozu, const char* ozk, const char* area) {
    return Value::map({{"ofu", ofu}, {"ozu", ozu}, {"ozk", ozk}, {"area", area}});
}

TEST(LanduseOrdering, LabelsAndKeysOfTheSameLandUseAgree) {
    EXPECT_EQ(label_of(row("R", "R", "IIIa", "1")), "RIIIa");
    EXPECT_EQ(label_of(row("R", "", "IVb", "1")), "RIVb");
    EXPECT_EQ(label_of(row("B", "", "", "1")), "B");
    // An empty lower-case value falls through to the upper-case key, so ofu "" yields W; OZU R
    // differs from it, which gives the W-R prefix before IVa.
    EXPECT_EQ(label_of(Value::map({{"ofu", ""}, {"OFU", "W"}, {"OZU", "R"}, {"ozk", "IVa"}})),
              "W-RIVa");
    // Neither the area nor blanks around a code may enter the key.
    EXPECT_EQ(klasouzytek_sort_key(row("R", "R", "IIIa", "1")),
              klasouzytek_sort_key(row(" R ", "R", "IIIa", "2")));
    EXPECT_NE(klasouzytek_sort_key(row("R", "R", "IIIa", "1")),
              klasouzytek_sort_key(row("R", "R", "IIIb", "1")));
    EXPECT_NO_THROW(py::py_hash(klasouzytek_sort_key(row("R", "R", "IIIa", "1"))));
    EXPECT_THROW(klasouzytek_sort_key(Value("R")), TypeError);
}

TEST(LanduseOrdering, RowsPairByLabelInTableOrder) {
    const Value old_rows =
        Value::list({row("B", "", "", "0.1"), row("R", "R", "IVa", "0.2"),
                     row("R", "R", "IIIa", "0.3"), row("R", "R", "IIIa", "0.05")});
    const Value new_rows = Value::list({row("dr", "", "", "0.01"), row("R", "R", "IIIa", "0.29"),
                                        row("B", "", "", "0.11"), row("Xy", "", "", "0.5")});
    // Areas are unique across both lists, so each one identifies its row; "-" marks an absent
    // partner.
    std::string shown;
    const Value aligned = align_klasouzytki_by_label(old_rows, new_rows);
    for (const Value& pair : aligned.elements()) {
        ASSERT_EQ(pair.size(), 2u);
        shown += (pair.at(0).is_none() ? std::string("-") : pair.at(0)["area"].as_str()) + "/" +
                 (pair.at(1).is_none() ? std::string("-") : pair.at(1)["area"].as_str()) + " ";
    }
    // RIIIa before RIVa (classes), R before B before dr (kinds), unknown codes last.
    EXPECT_EQ(shown, "0.3/0.29 0.05/- 0.2/- 0.1/0.11 -/0.01 -/0.5 ");
    EXPECT_EQ(align_klasouzytki_by_label(Value(), Value::list()), Value::list());
}

} // namespace
} // namespace kal::host::landuse_ordering
