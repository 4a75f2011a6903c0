/*
 * Checks the plain records used in label generation: a key of six texts, the groups and reports
 * built around it, default options and the cancel check. A key can be written to a dictionary,
 * rebuilt from it and used to find its group again, so equality and hash have to agree on the same
 * texts. The remaining tests pin down starting values and how a cancel request leaves the running
 * code.
 */
#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include <gtest/gtest.h>

#include "sketchboard/window_cutter/records.hpp"
#include "sketchboard/window_cutter/tests/fixture.hpp"

namespace kal::sketchboard::window_cutter {
namespace {

class records : public kal::sketchboard::window_cutter::testing::ModuleTest {};

// Varies the first and the last field of the key and fixes the rest, so the order tests can tell
// which field decides.
KlasouzytekKey key(std::string parcel, std::string ozk = "IV") {
    return KlasouzytekKey{std::move(parcel), "ug1", "kk1", "R", "R", std::move(ozk)};
}

TEST_F(records, key_rebuilt_from_as_dict_is_equal_hashes_alike_and_finds_the_group) {
    const KlasouzytekKey a = key("12/3");
    const std::optional<KlasouzytekKey> b = key_from_metadata(kal::Value(a.as_dict()));
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(a, *b);
    // Equal keys with different hashes would miss each other in an unordered map, and the lookup
    // below would throw.
    EXPECT_EQ(KlasouzytekKeyHash{}(a), KlasouzytekKeyHash{}(*b));
    std::unordered_map<KlasouzytekKey, int, KlasouzytekKeyHash> groups{{a, 7}};
    EXPECT_EQ(groups.at(*b), 7);
    // The order of the names is checked too, not just their presence.
    EXPECT_EQ(a.as_dict().keys(), (std::vector<std::string>{"parcel_local_id", "egug_local_id",
                                                            "egkk_local_id", "ofu", "ozu", "ozk"}));
    EXPECT_NE(a, key("12/4"));
}

TEST_F(records, keys_order_by_text_field_by_field) {
    // Compared as text, "10" comes before "9" because "1" sorts before "9"; the numeric value
    // plays no part.
    EXPECT_LT(key("10"), key("9"));
    EXPECT_LT(key("1", "IV"), key("1", "V"));
    // The last field counts only between equal parcels: parcel 1 with "Z" still precedes parcel 2
    // with "A".
    EXPECT_LT(key("1", "Z"), key("2", "A"));
    // Code point order: "Ł" (U+0141) after "Z".
    EXPECT_LT(key("Z"), key("\xC5\x81"));
    std::vector<KlasouzytekKey> keys{key("9"), key("10"), key("1", "V"), key("1", "IV")};
    // The sorted order is 1/IV, 1/V, 10, 9.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys[0], key("1", "IV"));
    EXPECT_EQ(keys[3], key("9"));
}

TEST_F(records, key_from_metadata_takes_text_forms_and_empty_for_missing_or_false) {
    // False and null both turn into empty text, as does "ozk", which is absent from the map.
    // Numbers take their text form: 5 gives "5" and 1.5 gives "1.5".
    kal::ValueMap map{{"parcel_local_id", kal::Value("p")},
                      {"egug_local_id", kal::Value(false)},
                      {"egkk_local_id", kal::Value()},
                      {"ofu", kal::Value(5)},
                      {"ozu", kal::Value(1.5)}};
    const std::optional<KlasouzytekKey> rebuilt = key_from_metadata(kal::Value(map));
    ASSERT_TRUE(rebuilt.has_value());
    EXPECT_EQ(*rebuilt, (KlasouzytekKey{"p", "", "", "5", "1.5", ""}));
    // Text, null and a list give no key at all, whereas an empty map gives a key of six empty
    // texts. Callers can thus tell unusable metadata from blank metadata.
    EXPECT_FALSE(key_from_metadata(kal::Value("p")).has_value());
    EXPECT_FALSE(key_from_metadata(kal::Value()).has_value());
    EXPECT_FALSE(key_from_metadata(kal::Value::list({kal::Value("p")})).has_value());
    const std::optional<KlasouzytekKey> empty = key_from_metadata(kal::Value::map());
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(*empty, (KlasouzytekKey{}));
}

TEST_F(records, groups_and_reports_start_with_their_own_empty_collections) {
    KlasouzytekGroup first{key("1"), "R IV"};
    KlasouzytekGroup second{key("2"), "R V"};
    // Filling the first group must leave the second one empty; the null label is there just to
    // make the list non-empty.
    first.parcel_local_ids.insert("1");
    first.egug_labels.push_back(nullptr);
    first.fragments.push_back(kal::geom::from_wkt("POLYGON((0 0,1 0,1 1,0 0))"));
    EXPECT_TRUE(second.parcel_local_ids.empty());
    EXPECT_TRUE(second.egug_labels.empty());
    EXPECT_TRUE(second.fragments.empty());
    EXPECT_FALSE(second.visible_geometry.has_value());
    EXPECT_EQ(second.full_relation_area, 0.0);

    // A default result has no counters, while new_generation_report enters each named one at zero,
    // so looking them up with at() does not throw.
    const KlasouzytkiGenerationResult fresh;
    EXPECT_TRUE(fresh.labels.empty() && fresh.source_labels_to_remove.empty() &&
                fresh.stale_labels_to_remove.empty() && fresh.stats.empty());
    const KlasouzytkiGenerationResult report = new_generation_report();
    EXPECT_EQ(report.stats.size(), 7u);
    for (const char* name : KLASOUZYTKI_STAT_NAMES)
        EXPECT_EQ(report.stats.at(name), 0) << name;
}

TEST_F(records, contour_defaults_and_tolerance_defaults) {
    // The last two texts are left out of the initialiser, and both must start empty.
    ContourRef contour{nullptr, kal::geom::from_wkt("POLYGON((0 0,1 0,1 1,0 0))"), "id"};
    EXPECT_EQ(contour.ofu, "");
    EXPECT_EQ(contour.ozk, "");
    EXPECT_TRUE(FindFreeInPolygonOptions{}.exhaustive);
    EXPECT_EQ(FindFreeInPolygonOptions{}.rotation, 0.0);
    EXPECT_TRUE(GeometryIndexAddOptions{}.skip_decoration);
    EXPECT_EQ(RegisterOptions{}.owner, nullptr);
    EXPECT_EQ(HasCollisionOptions{}.ignore_owner, nullptr);
}

TEST_F(records, check_cancel_raises_only_when_asked) {
    // An empty function means that nobody can cancel, and it must not be called.
    EXPECT_NO_THROW(check_cancel({}));
    EXPECT_NO_THROW(check_cancel([] { return false; }));
    try {
        check_cancel([] { return true; });
        // Reached only if nothing was thrown, because FAIL leaves the test at once.
        FAIL() << "no ClipCancelled";
    } catch (const ClipCancelled& error) {
        EXPECT_STREQ(error.what(), "Anulowano przycinanie do zakresu.");
        // Handlers for kal::RuntimeError catch a cancellation as well, so code that treats it
        // separately has to catch ClipCancelled first.
        EXPECT_NE(dynamic_cast<const kal::RuntimeError*>(&error), nullptr);
    }
    // An exception from the callback itself passes through unchanged and is not turned into a
    // cancellation.
    EXPECT_THROW(check_cancel([]() -> bool { throw std::logic_error("callback"); }),
                 std::logic_error);
}

} // namespace
} // namespace kal::sketchboard::window_cutter
