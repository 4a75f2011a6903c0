/*
 * Checks how swd::ensure_egib_address_objects derives an address object from the address texts of
 * a building and links the two. building() supplies one that qualifies, and expected_id() rebuilds
 * the identifier from its parts, so the tests compare it with a value computed outside the writer.
 * New objects are both appended to the vector passed in and returned, while the building receives
 * the new identifier as its reference. The later tests take the helpers behind this one by one:
 * the fallback key, the address point, the version date and the value getters.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/sys/clock.hpp"
#include "common/sys/hash.hpp"
#include "sketchboard/schema_writer/tests/source_support.hpp"

namespace {

using namespace schema_writer_test;

class generated_addresses : public SourceTest {};

// The locality and street go into the attributes but the number into a field, so a test using this
// building covers both places. The four corners of the square average to (5, 5), which is the
// address point expected when no explicit one is given.
std::shared_ptr<rf::GMLObject> building(const char* local_id) {
    auto obj = make("EGB_Budynek");
    obj->lokalny_id = local_id;
    obj->przestrzen_nazw = "PL.PZGiK.1004.EGiB";
    obj->wersja_id = "2024-01-01T10:00:00";
    obj->attributes.set("adres_miejscowosc", "Lublin");
    obj->attributes.set("nazwaUlicy", "Lipowa");
    obj->set_field("numer_porzadkowy", "7");
    obj->coordinates = coords({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    return obj;
}

std::string expected_id(const std::string& key, const char* m = "Lublin", const char* u = "Lipowa",
                        const char* n = "7") {
    // The building key is part of the hashed text, so two buildings with the same locality, street
    // and number still get different identifiers, while a repeated export arrives at the same one.
    return swd::to_dashed_uuid(
        kal::hash::md5_hex("EGB_AdresNieruchomosci|" + key + "|" + m + "|" + u + "|" + n));
}

} // namespace

TEST_F(generated_addresses, a_building_with_address_texts_gets_its_address_object) {
    auto b = building("B-1");
    std::vector<swd::GMLObjectPtr> objects = {b};
    const auto created = swd::ensure_egib_address_objects(objects);
    // Asserted, not just expected, because created[0] and objects[1] are read below and would be
    // out of range otherwise.
    ASSERT_EQ(created.size(), 1u);
    ASSERT_EQ(objects.size(), 2u);
    const auto& address = *created[0];
    EXPECT_EQ(objects[1], created[0]);
    EXPECT_EQ(address.object_type, "EGB_AdresNieruchomosci");
    EXPECT_EQ(address.lokalny_id, expected_id("B-1"));
    EXPECT_EQ(address.gml_id, "");
    EXPECT_EQ(address.przestrzen_nazw, "PL.PZGiK.1004.EGiB");
    EXPECT_EQ(address.wersja_id, "2024-01-01T10:00:00");
    EXPECT_EQ(address.start_obiekt, "2024-01-01T10:00:00");
    EXPECT_EQ(address.change_type, "new");
    EXPECT_TRUE(address.is_new);
    EXPECT_TRUE(address.is_modified);
    EXPECT_EQ(address.get_field("miejscowosc"), kal::Value("Lublin"));
    EXPECT_EQ(address.get_field("ulica"), kal::Value("Lipowa"));
    EXPECT_EQ(address.get_field("numer_porzadkowy"), kal::Value("7"));
    EXPECT_EQ(address.attributes["generated_from_building_local_id"], kal::Value("B-1"));
    ASSERT_EQ(address.coordinates.size(), 1u);
    EXPECT_EQ(address.coordinates[0], (rf::Coordinate{5.0, 5.0}));
    EXPECT_EQ(b->get_field("adres_budynku_ref"), kal::Value(address.lokalny_id));
    EXPECT_EQ(b->attributes["adres_budynku_ref"], kal::Value(address.lokalny_id));
    // A second export of the same objects makes nothing more.
    EXPECT_TRUE(swd::ensure_egib_address_objects(objects).empty());
    EXPECT_EQ(objects.size(), 2u);
}

TEST_F(generated_addresses, an_address_with_the_same_identifier_is_reused) {
    auto existing = make("EGB_AdresNieruchomosci");
    existing->lokalny_id = expected_id("B-1");
    auto first = building("B-1");
    auto twin = building("B-2");
    auto same_key = building("B-1");
    // The existing address has only its type and identifier in common with what B-1 would
    // generate; the match is made on the identifier, without comparing address texts.
    std::vector<swd::GMLObjectPtr> objects = {existing, first, twin, same_key};
    const auto created = swd::ensure_egib_address_objects(objects);
    ASSERT_EQ(created.size(), 1u); // only B-2 needs one; B-1 twice reuses the existing
    EXPECT_EQ(created[0]->lokalny_id, expected_id("B-2"));
    EXPECT_EQ(first->get_field("adres_budynku_ref"), kal::Value(expected_id("B-1")));
    EXPECT_EQ(same_key->get_field("adres_budynku_ref"), kal::Value(expected_id("B-1")));
}

TEST_F(generated_addresses, buildings_that_need_no_address_are_left_alone) {
    auto other_register = building("B-1");
    other_register->namespace_ = rf::GMLNamespace::BDOT500;
    // The address texts are still present here, so it is the passthrough marks that keep this
    // building from getting an address.
    auto raw = building("B-2");
    raw->attributes.set("_raw_passthrough", true);
    raw->attributes.set("_raw_feature_xml", "<x/>");
    auto referenced = building("B-3");
    referenced->attributes.set("adresBudynku", "#A");
    // A locality of spaces counts as no text, and the Lublin under nazwaMiejscowosci does not make
    // up for it.
    auto blank = make("EGB_Budynek");
    blank->attributes.set("adres_miejscowosc", "   ");
    blank->attributes.set("nazwaMiejscowosci", "Lublin");
    std::vector<swd::GMLObjectPtr> objects = {other_register, raw, referenced, blank};
    EXPECT_TRUE(swd::ensure_egib_address_objects(objects).empty());
    EXPECT_EQ(referenced->get_field("adres_budynku_ref"), kal::Value(""));
}

TEST_F(generated_addresses, a_street_alone_is_an_address_and_keys_fall_back_to_coordinates) {
    auto street_only = make("EGB_Budynek");
    street_only->attributes.set("ulica", "Polna");
    street_only->coordinates = coords({{1.5, 2.0}});
    // Without a lokalny_id the key is the coordinate list as text, here [(1.5, 2.0)]. With no
    // coordinates either, it is two single quotes, as the next check shows. Changing that text
    // format would change the identifiers.
    EXPECT_EQ(swd::generated_address_local_id(*street_only, "", "Polna", ""),
              expected_id("[(1.5, 2.0)]", "", "Polna", ""));
    auto nowhere = make("EGB_Budynek");
    EXPECT_EQ(swd::generated_address_local_id(*nowhere, "", "Polna", ""),
              expected_id("''", "", "Polna", ""));
    std::vector<swd::GMLObjectPtr> objects = {street_only};
    ASSERT_EQ(swd::ensure_egib_address_objects(objects).size(), 1u);
    EXPECT_EQ(objects[1]->get_field("miejscowosc"), kal::Value(""));
}

TEST_F(generated_addresses, the_address_point_comes_from_the_first_pair_that_converts) {
    auto b = building("B-1");
    // The first pair uses decimal commas and is passed over. The second converts, including the
    // exponent and the surrounding spaces, and wins over the centre (5, 5) of the square.
    b->attributes.set("adres_n", "5,5");
    b->attributes.set("adres_e", "6,5");
    b->attributes.set("adres_x", "7.5");
    b->attributes.set("adres_y", " 8e0 ");
    EXPECT_EQ(swd::address_point_from_building(*b), (std::vector<swd::Point>{{7.5, 8.0}}));
    // Two positions give no area to take a centre from, so the point is the first position (3, 4)
    // and not the midpoint (4, 5).
    auto line = make("EGB_Budynek");
    line->coordinates = coords({{3, 4}, {5, 6}});
    EXPECT_EQ(swd::address_point_from_building(*line), (std::vector<swd::Point>{{3, 4}}));
    EXPECT_TRUE(swd::address_point_from_building(*make("EGB_Budynek")).empty());
}

TEST_F(generated_addresses, a_building_without_versions_dates_its_address_now) {
    // The clock must be fixed before the export, since an empty wersja_id makes the writer read
    // the current time for the version and both start dates.
    kal::clock::ScopedFixedClock clock(kal::DateTime(2025, 6, 7, 8, 9, 10));
    auto b = building("B-1");
    b->wersja_id = "";
    std::vector<swd::GMLObjectPtr> objects = {b};
    const auto address = swd::ensure_egib_address_objects(objects).at(0);
    EXPECT_EQ(address->wersja_id, "2025-06-07T08:09:10");
    EXPECT_EQ(address->start_obiekt, "2025-06-07T08:09:10");
    EXPECT_EQ(address->start_wersja_obiekt, "2025-06-07T08:09:10");
}

TEST_F(generated_addresses, value_getters_read_the_field_then_the_attributes) {
    auto obj = make("EGB_Budynek");
    // Zero is a value, not a gap: a getter that tested for truth would fall through to its default
    // here.
    obj->set_field("liczba_kondygnacji", 0);
    EXPECT_EQ(swd::get_obj_attr_value(*obj, "liczba_kondygnacji"), kal::Value(0));
    obj->attributes.set("rodzaj_budynku", "110");
    EXPECT_EQ(swd::get_obj_attr_value(*obj, "rodzaj_budynku"), kal::Value("110"));
    EXPECT_EQ(swd::get_obj_attr_value(*obj, "zrodlo", kal::Value("")), kal::Value(""));
    obj->attributes.set("numerPorzadkowy", 12);
    // This getter tries the names in order and returns text, so the integer 12 comes back as "12"
    // and a miss as an empty string.
    EXPECT_EQ(swd::get_obj_any_attr_value(*obj, {"adres_numer", "numerPorzadkowy"}), "12");
    EXPECT_EQ(swd::get_obj_any_attr_value(*obj, {"missing"}), "");
}
