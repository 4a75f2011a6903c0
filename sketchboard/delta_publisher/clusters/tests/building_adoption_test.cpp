// Adoption of an existing building's history by a new building that repeats
// its idBudynku.

#include <string>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "sketchboard/delta_publisher/tests/egib_fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

using building_adoption = ModuleTest;

// Shared tail of the expected message. The tests compare the whole text, so a change of wording in
// the adoption code has to be repeated here.
const std::string kStop =
    ". Eksport zatrzymano zamiast automatycznie zmieniac tozsamosc i historie budynku.";

// Builds the full expected text from the repeated identifier and the lokalnyId of the existing
// building that had to be confirmed, not the one the user gave.
std::string stop_message(const std::string& identifier, const std::string& local_id) {
    return "EGIB: nowy budynek ma idBudynku zgodne z istniejacym obiektem (" + identifier +
           "), ale brak jawnego potwierdzenia przejecia historii lokalnyId " + local_id + kStop;
}

/// A register building marked modified, with an identifier and its state at import.
EntityPtr existing(const std::string& local_id, const std::string& identifier) {
    // The current outline has side 10 and the imported one below side 9, so a test can tell which
    // of the two was copied. The identifier sits under "id_budynku", while drawn() uses
    // "idBudynku", so a match also has to work across the two spellings.
    auto ent =
        building(local_id, square(0, 0, 10),
                 Value::map({{"id_budynku", Value(identifier)}, {"kond", Value(2)}}), "modified");
    ent->gml_przestrzen_nazw = "PL.SRC.EGIB";
    ent->gml_start_obiekt = "2010-01-01T00:00:00";
    ent->gml_original_points = square(0, 0, 9);
    return ent;
}

// A new building without lokalnyId, version or namespace, so whatever identity the result shows
// must have come from the adoption. A null confirmation leaves the attribute out altogether, which
// differs from passing an empty text.
EntityPtr drawn(const std::string& identifier, const Value& confirmation = Value()) {
    auto ent = building("", square(1, 1, 8), Value::map({{"idBudynku", Value(identifier)}}), "new");
    ent->gml_version_id = "";
    ent->gml_przestrzen_nazw = "";
    if (!confirmation.is_none()) {
        ent->gml_attributes.set("_confirmed_existing_building_local_id", confirmation);
    }
    return ent;
}

// Returns the error text, or an empty string when the adoption went through. Only ValueError is
// caught; another exception type escapes and fails the test.
std::string adoption_error(const EntityList& export_list, const EntityList& all) {
    try {
        dpd::adopt_egib_existing_building_histories(export_list, all);
    } catch (const kal::ValueError& error) {
        return error.what();
    }
    return "";
}

} // namespace

// Covers the full takeover: identity, start date and original state come from the source, while
// the outline stays the drawn one. The result is a copy placed where the drawn building stood in
// the export list.
TEST_F(building_adoption, confirmed_repetition_takes_over_the_history) {
    auto source = existing("b1", "ID-1");
    // The blanks around b1 check that the confirmation is trimmed before it is compared with the
    // lokalnyId.
    auto fresh = drawn("ID-1", Value("  b1 "));
    // An empty text counts as no value, so the source's 2 is expected to survive; the 0 set next
    // is a real value and must be kept.
    fresh->gml_attributes.set("kond", Value(""));
    fresh->gml_attributes.set("zero", Value(0));
    // A block that refers to the adopted building but is no candidate itself. It comes first in
    // the list to show that the order holds and that it is returned as the same object.
    auto other = block("k1", "b1", {}, "new");
    const EntityList list = {other, fresh};
    const auto [result, count] =
        dpd::adopt_egib_existing_building_histories(list, {source, fresh, other});
    EXPECT_EQ(count, 1);
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0], other);
    const auto& copy = result[1];
    EXPECT_NE(copy.get(), fresh.get());
    EXPECT_EQ(copy->gml_status, "modified");
    EXPECT_EQ(copy->gml_local_id, "b1");
    EXPECT_EQ(copy->gml_version_id, source->gml_version_id);
    EXPECT_EQ(copy->gml_przestrzen_nazw, "PL.SRC.EGIB");
    EXPECT_EQ(copy->gml_start_obiekt, "2010-01-01T00:00:00");
    EXPECT_EQ(copy->gml_original_points, square(0, 0, 9));
    EXPECT_EQ(copy->points, square(1, 1, 8));
    EXPECT_TRUE(copy->visible);
    // The source's attributes are the source state; the drawn ones win where they have a value.
    EXPECT_EQ(copy->gml_original_attributes, source->gml_original_attributes);
    EXPECT_EQ(copy->gml_attributes["kond"], Value(2));
    EXPECT_EQ(copy->gml_attributes["zero"], Value(0));
    EXPECT_EQ(copy->gml_attributes["id_budynku"], Value("ID-1"));
    EXPECT_EQ(copy->gml_attributes["idBudynku"], Value("ID-1"));
    // Neither building was touched.
    EXPECT_EQ(fresh->gml_status, "new");
    EXPECT_EQ(fresh->gml_local_id, "");
    EXPECT_EQ(source->gml_status, "modified");
}

// Each part of the history missing from the source has a substitute: the version for the start
// date, the current outline for the original one, and the current attributes for the original
// attributes.
TEST_F(building_adoption, fallbacks_of_the_copied_history) {
    auto source = existing("b1", "ID-1");
    source->gml_start_obiekt = "";
    source->gml_original_points.clear();
    source->gml_original_attributes = Value();
    source->gml_attributes = Value::map({{"idBudynku", Value("ID-1")}, {"x", Value("s")}});
    auto fresh = drawn("ID-1", Value("b1"));
    // Replacing the whole map removes the identifier from the attributes, so it can only be found
    // in extra, where the next line puts it.
    fresh->gml_attributes = Value::map({{"_confirmed_existing_building_local_id", Value("b1")}});
    fresh->extra.set("id_budynku", Value("ID-1"));
    const auto [result, count] = dpd::adopt_egib_existing_building_histories({fresh}, {source});
    ASSERT_EQ(count, 1);
    EXPECT_EQ(result[0]->gml_start_obiekt, source->gml_version_id);
    EXPECT_EQ(result[0]->gml_original_points, source->points);
    EXPECT_EQ(result[0]->gml_original_attributes, source->gml_attributes);
    // The source holds only "idBudynku" and the drawn attributes hold neither spelling, so this
    // entry has to be written by the adoption itself.
    EXPECT_EQ(result[0]->gml_attributes["id_budynku"], Value("ID-1"));
    EXPECT_EQ(result[0]->gml_attributes["x"], Value("s"));
}

// A missing, empty, differently cased or wrong confirmation gives one and the same message. "B1"
// does not confirm "b1", so the comparison is case-sensitive.
TEST_F(building_adoption, an_unconfirmed_repetition_stops_the_export) {
    auto source = existing("b1", "ID-1");
    const std::string expected = stop_message("ID-1", "b1");
    EXPECT_EQ(adoption_error({drawn("ID-1")}, {source}), expected);
    EXPECT_EQ(adoption_error({drawn("ID-1", Value(""))}, {source}), expected);
    EXPECT_EQ(adoption_error({drawn("ID-1", Value("B1"))}, {source}), expected);
    EXPECT_EQ(adoption_error({drawn("ID-1", Value("b2"))}, {source}), expected);
    // The first unconfirmed repetition stops it even when a later one is confirmed.
    EXPECT_EQ(adoption_error({drawn("ID-1"), drawn("ID-1", Value("b1"))}, {source}), expected);
    // Of two existing buildings with one identifier, the first one must be named.
    auto second = existing("b2", "ID-1");
    EXPECT_EQ(adoption_error({drawn("ID-1", Value("b2"))}, {source, second}), expected);
    // With two buildings sharing ID-1, naming the first in list order is enough; the second raises
    // no error of its own.
    EXPECT_EQ(adoption_error({drawn("ID-1", Value("b1"))}, {source, second}), "");
}

TEST_F(building_adoption, who_counts_as_existing_and_who_as_candidate) {
    // Passing means that nothing was adopted and the returned list holds the same entities in the
    // same order.
    const auto passes = [](const EntityList& export_list, const EntityList& all) {
        const auto [result, count] = dpd::adopt_egib_existing_building_histories(export_list, all);
        EXPECT_EQ(result, export_list);
        return count == 0;
    };
    auto unchanged = existing("b1", "ID-1");
    unchanged->gml_status = "from_gml";
    auto gone = existing("b2", "ID-1");
    gone->gml_status = "deleted";
    auto no_version = existing("b3", "ID-1");
    no_version->gml_version_id = "";
    auto no_identifier = existing("b4", "");
    // Each of the four fails on a single point: status from_gml, status deleted, no version, no
    // identifier. None may stop the export, although the drawn building carries no confirmation.
    EXPECT_TRUE(passes({drawn("ID-1")}, {unchanged, gone, no_version, no_identifier}));
    EXPECT_TRUE(passes({}, {existing("b1", "ID-1")}));
    EXPECT_TRUE(passes({drawn("ID-1")}, {}));
    auto source = existing("b1", "ID-1");
    // A block or a modified building repeating the identifier is no candidate.
    auto repeated_block = egib("EGBL", "", "new", {}, Value::map({{"id_budynku", Value("ID-1")}}));
    auto modified = drawn("ID-1");
    modified->gml_status = "modified";
    // Four entries that must not match the source: a block, a building with status modified, one
    // with another identifier and one with an empty identifier.
    EXPECT_TRUE(passes({repeated_block, modified, drawn("ID-2"), drawn("")}, {source}));
    // The existing building itself is no repetition of itself.
    auto self = existing("b1", "ID-1");
    self->gml_status = "modified";
    EXPECT_TRUE(passes({self}, {self}));
    // An empty status reads "new".
    auto blank_status = drawn("ID-1");
    blank_status->gml_status = "";
    EXPECT_EQ(adoption_error({blank_status}, {source}), stop_message("ID-1", "b1"));
}

TEST_F(building_adoption, a_blank_lokalnyid_is_no_existing_building) {
    // Stored lokalnyId of blanks: nothing can confirm it, so the repetition
    // passes unchanged as it would beside a building without lokalnyId.
    auto blank = existing("   ", "ID-1");
    auto fresh = drawn("ID-1");
    const auto [result, count] = dpd::adopt_egib_existing_building_histories({fresh}, {blank});
    EXPECT_EQ(count, 0);
    ASSERT_EQ(result.size(), 1u);
    // Compares pointers, so the unconfirmed building has to come back as the very object passed
    // in, not as an equal copy.
    EXPECT_EQ(result[0], fresh);
    EXPECT_EQ(result[0]->gml_status, "new");
    EXPECT_EQ(result[0]->gml_local_id, "");
    // A blank building ahead of a real one leaves the identifier to the real one.
    auto real = existing("b1", "ID-1");
    EXPECT_EQ(adoption_error({drawn("ID-1")}, {blank, real}), stop_message("ID-1", "b1"));
}
