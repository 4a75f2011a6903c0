/*
 * Checks how exported objects get their gml:id and local id, and how the two stay in agreement.
 * Local ids are brought to a dashed 8-4-4-4-12 form, an invalid gml:id is rebuilt from namespace,
 * local id and version, and preparation records the ids in the shared export state before the map
 * from local id to gml:id is built. Objects written from a source snapshot follow another path and
 * keep their source id. Tests that use the export state reset it first, since ids recorded earlier
 * would count as repeats.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/sys/clock.hpp"
#include "common/sys/hash.hpp"
#include "sketchboard/schema_writer/tests/source_support.hpp"

namespace {

using namespace schema_writer_test;

class identifiers : public SourceTest {};

// The bare NS is not well-formed XML, so this text has to pass through with_ns before it can serve
// as a snapshot.
const char* const kParcelSnapshot =
    R"(<egb:EGB_DzialkaEwidencyjna NS gml:id="P1"><egb:idDzialki>1</egb:idDzialki></egb:EGB_DzialkaEwidencyjna>)";

} // namespace

// The cut is purely by position, 8-4-4-4-12, with no check for hex digits. Characters after the
// 32nd are dropped, and a short input still gets its four dashes, so "abcd" gives "abcd----".
TEST_F(identifiers, dashed_form_cuts_the_first_thirty_two_characters) {
    EXPECT_EQ(swd::to_dashed_uuid("0123456789abcdefGHIJKLMNOPQRSTUVxyz"),
              "01234567-89ab-cdef-GHIJ-KLMNOPQRSTUV");
    EXPECT_EQ(swd::to_dashed_uuid("abcd"), "abcd----");
    EXPECT_EQ(swd::to_dashed_uuid(""), "----");
}

TEST_F(identifiers, local_id_takes_the_first_rule_that_applies) {
    struct Case {
        const char* local_id;
        std::string expected;
    };
    // The rows follow the rules in turn. A dashed id is kept with its case, or the first one
    // inside a longer text is taken. Otherwise a run of at least 32 letters and digits is cut to
    // 32 and dashed. A text with none of these, such as "abc", is replaced by its MD5 in dashed
    // form.
    const Case cases[] = {
        {"ABCDEFGH-1234-abcd-WXYZ-0123456789ab", "ABCDEFGH-1234-abcd-WXYZ-0123456789ab"},
        {" pre_11111111-2222-3333-4444-555555555555_x_aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee",
         "11111111-2222-3333-4444-555555555555"},
        {"0123456789abcdefghijKLMNOPQRSTUV", "01234567-89ab-cdef-ghij-KLMNOPQRSTUV"},
        {"x.0123456789abcdefghijKLMNOPQRSTUVWXYZ01.y", "01234567-89ab-cdef-ghij-KLMNOPQRSTUV"},
        {"abc", swd::to_dashed_uuid(kal::hash::md5_hex("abc"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.local_id);
        auto obj = make("EGB_Budynek");
        obj->lokalny_id = c.local_id;
        EXPECT_EQ(swd::normalize_local_id_for_export(*obj, "egb"), c.expected);
    }
    // Without a local id the digest covers gml_id, class and version joined by bars. An empty
    // version still leaves its bar, hence the trailing one in "G1|EGB_Budynek|".
    auto bare = make("EGB_Budynek");
    bare->gml_id = "G1";
    bare->wersja_id = "";
    EXPECT_EQ(swd::normalize_local_id_for_export(*bare),
              swd::to_dashed_uuid(kal::hash::md5_hex("G1|EGB_Budynek|")));
}

TEST_F(identifiers, valid_gml_ids_are_kept_and_invalid_ones_are_built) {
    // The last row has no version or start date, so its identifier takes the current time. The
    // fixed clock makes that part predictable.
    kal::clock::ScopedFixedClock clock(kal::DateTime(2024, 3, 4, 5, 6, 7));
    struct Case {
        const char* gml_id;
        const char* wersja;
        const char* start_wersja;
        const char* start;
        std::string expected;
    };
    const std::string local = "11111111-2222-3333-4444-555555555555";
    // The version part comes from whichever of the three dates is filled, with colons turned into
    // dashes because a gml:id may not contain them. The namespace is trimmed before use.
    const Case cases[] = {
        {"  Good_id.1  ", "", "", "", "Good_id.1"},
        {"1abc", "2021-03-04T05:06:07", "", "", "PL.X_" + local + "_2021-03-04T05-06-07"},
        {"a:b", "", "2020-01-01T00:00:00", "", "PL.X_" + local + "_2020-01-01T00-00-00"},
        {"a b", "", "", "2019-02-02T02:02:02", "PL.X_" + local + "_2019-02-02T02-02-02"},
        {"", "", "", "", "PL.X_" + local + "_2024-03-04T05-06-07"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gml_id);
        auto obj = make("EGB_Budynek");
        obj->gml_id = c.gml_id;
        obj->lokalny_id = local;
        obj->przestrzen_nazw = " PL.X ";
        obj->wersja_id = c.wersja;
        obj->start_wersja_obiekt = c.start_wersja;
        obj->start_obiekt = c.start;
        EXPECT_EQ(swd::ensure_valid_feature_gml_id(*obj, "egb"), c.expected);
    }
    // The returned id is trimmed, but the object keeps its own text with the blanks. Callers that
    // need the clean form must use the return value.
    auto kept = make("EGB_Budynek");
    kept->gml_id = "  Good_id.1  ";
    swd::ensure_valid_feature_gml_id(*kept, "egb");
    EXPECT_EQ(kept->gml_id, "  Good_id.1  ");
}

TEST_F(identifiers, a_built_identifier_needs_przestrzen_nazw) {
    auto obj = make("EGB_Budynek");
    obj->gml_id = "1bad";
    EXPECT_THROW(
        try { swd::ensure_valid_feature_gml_id(*obj, "egb"); } catch (const kal::ValueError& e) {
            EXPECT_STREQ(
                e.what(),
                "egb: brak przestrzeniNazw IIP; eksporter nie utworzy identyfikatora zastepczego.");
            throw;
        },
        kal::ValueError);
    auto bare = rf::GMLObject::make("GMLObject");
    EXPECT_THROW(
        try { swd::ensure_valid_feature_gml_id(*bare, ""); } catch (const kal::ValueError& e) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. With an empty schema prefix the message starts with gml.
            EXPECT_EQ(std::string(e.what()).rfind("gml: brak przestrzeniNazw", 0), 0u);
            throw;
        },
        kal::ValueError);
    // A valid gml:id needs no namespace, because nothing has to be built.
    auto valid = make("EGB_Budynek");
    valid->gml_id = "ok";
    EXPECT_EQ(swd::ensure_valid_feature_gml_id(*valid, "egb"), "ok");
}

TEST_F(identifiers, an_object_without_identifiers_gets_one_identifier_for_gml_id_and_idiip) {
    auto obj = make("EGB_Budynek");
    obj->przestrzen_nazw = "PL.X";
    obj->wersja_id = "2024-01-01T00:00:00";
    // The text starts with a bar because gml_id is still empty when the digest is taken.
    const std::string digest =
        swd::to_dashed_uuid(kal::hash::md5_hex("|EGB_Budynek|2024-01-01T00:00:00"));

    // This call comes first on purpose. Hashing again with the new gml:id as input would give a
    // different local id, so the checks below show that the first digest stays in force and that
    // gml:id, idIIP and map name the same object.
    const std::string id = swd::ensure_valid_feature_gml_id(*obj, "egb");
    EXPECT_EQ(id, "PL.X_" + digest + "_2024-01-01T00-00-00");
    // The lokalnyId written into idIIP and the map keys agree with the gml:id.
    EXPECT_EQ(swd::normalize_local_id_for_export(*obj, "egb"), digest);
    const auto map = swd::build_local_id_export_map({obj});
    ASSERT_NE(map.find(digest), nullptr);
    EXPECT_EQ(*map.find(digest), id);
    // The stored and the dashed form coincide here, so there is one key and not two.
    EXPECT_EQ(map.size(), 1u);
}

TEST_F(identifiers, local_id_keys_hold_the_stored_and_the_dashed_form_once) {
    auto obj = make("EGB_Budynek");
    // The digest is taken from the trimmed "abc". Both forms become keys, so a reference can be
    // found by the id as stored or as exported.
    obj->lokalny_id = " abc ";
    EXPECT_EQ(swd::export_local_id_keys(*obj, "egb"),
              (std::vector<std::string>{"abc", swd::to_dashed_uuid(kal::hash::md5_hex("abc"))}));
    obj->lokalny_id = "11111111-2222-3333-4444-555555555555";
    EXPECT_EQ(swd::export_local_id_keys(*obj, "egb"),
              (std::vector<std::string>{"11111111-2222-3333-4444-555555555555"}));
}

TEST_F(identifiers, preparation_records_feature_ids_and_refuses_a_repeat) {
    auto first = make("EGB_Budynek");
    first->gml_id = "B1";
    auto second = make("EGB_Budynek");
    second->gml_id = "B1";
    swd::reset_export_state(swd::ExportReset::schema_writer_export);
    EXPECT_THROW(
        try {
            swd::prepare_objects_for_export({first, second});
        } catch (const kal::ValueError& e) {
            EXPECT_STREQ(e.what(),
                         "Powtorzony gml:id B1; eksport zatrzymano zamiast nadawac sztuczny "
                         "sufiks, ktory rozspojnilby idIIP.");
            throw;
        },
        kal::ValueError);
    // The first object was recorded before the second one failed, so the state is left partly
    // filled after the error. A new export has to reset it.
    EXPECT_EQ(swd::export_state().export_used_gml_ids.count("B1"), 1u);

    // Two objects whose built identifiers agree fail the same way.
    swd::reset_export_state(swd::ExportReset::schema_writer_export);
    auto a = make("EGB_Budynek");
    auto b = make("EGB_Budynek");
    // The three fields fully determine a built identifier, so both objects arrive at the same one.
    for (auto* o : {a.get(), b.get()}) {
        o->przestrzen_nazw = "PL";
        o->lokalny_id = "11111111-2222-3333-4444-555555555555";
        o->wersja_id = "v1";
    }
    EXPECT_THROW(swd::prepare_objects_for_export({a, b}), kal::ValueError);
}

TEST_F(identifiers, preparation_tests_snapshots_and_leaves_source_objects_alone) {
    swd::reset_export_state(swd::ExportReset::schema_writer_export);
    auto good = make("EGB_Dzialka");
    good->change_type = "unchanged";
    good->gml_id = "P1";
    good->attributes.set(rf::SOURCE_FEATURE_XML_ATTR, with_ns(kParcelSnapshot));
    auto raw = make("EGB_Budynek");
    raw->gml_id = "1 not valid";
    raw->attributes.set("_raw_passthrough", true);
    raw->attributes.set("_raw_feature_xml", "<x/>");
    auto unchanged_without_source = make("EGB_Budynek");
    unchanged_without_source->change_type = "unchanged";
    unchanged_without_source->gml_id = "B2";
    // One call takes three paths. The parcel with a snapshot is not recorded among the used ids,
    // the raw object keeps even an invalid id, and the unchanged object without a source is
    // recorded like a built feature.
    swd::prepare_objects_for_export({good, raw, unchanged_without_source});
    const auto& used = swd::export_state().export_used_gml_ids;
    EXPECT_EQ(used.count("P1"), 0u);
    EXPECT_EQ(used.count("B2"), 1u);
    EXPECT_EQ(raw->gml_id, "1 not valid");

    auto broken = make("EGB_Dzialka");
    broken->change_type = "historical";
    broken->lokalny_id = "L-9";
    // The snapshot breaks off inside its start tag. Preparation itself throws, before anything is
    // written, and names the object by class and local id.
    broken->attributes.set(rf::SOURCE_FEATURE_XML_ATTR, "<egb:EGB_Dzialka");
    EXPECT_THROW(
        try { swd::prepare_objects_for_export({broken}); } catch (const kal::ValueError& e) {
            EXPECT_STREQ(e.what(),
                         "Nieprawidlowa zrodlowa migawka GML dla EGB_DzialkaEwidencyjna L-9; "
                         "eksport zatrzymano zamiast odtwarzac historie z danych CAD.");
            throw;
        },
        kal::ValueError);
    // For this base-class object the message says "obiektu" in place of a class name. The snapshot
    // is well-formed here, but it describes parcel P1 and not G7.
    auto classless = rf::GMLObject::make("GMLObject");
    classless->change_type = "supporting";
    classless->gml_id = "G7";
    classless->attributes.set(rf::SOURCE_FEATURE_XML_ATTR, with_ns(kParcelSnapshot));
    EXPECT_THROW(
        try { swd::prepare_objects_for_export({classless}); } catch (const kal::ValueError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(
                          "Nieprawidlowa zrodlowa migawka GML dla obiektu G7;", 0),
                      0u);
            throw;
        },
        kal::ValueError);
}

TEST_F(identifiers, unique_variants_take_the_smallest_free_number) {
    swd::reset_export_state(swd::ExportReset::schema_writer_export);
    auto& used = swd::export_state().export_used_gml_ids;
    used.insert("X");
    used.insert("X_2");
    EXPECT_EQ(swd::make_unique_gml_id("X"), "X_3");
    // The same answer twice shows that the function does not reserve what it returns. Until a
    // caller inserts X_3 into the set, it stays free.
    EXPECT_EQ(swd::make_unique_gml_id("X"), "X_3");
    EXPECT_EQ(swd::make_unique_gml_id("Y"), "Y");
    EXPECT_EQ(swd::make_unique_gml_id(""), "");
}

TEST_F(identifiers, the_map_prefers_built_features_over_raw_passthrough) {
    auto raw = make("EGB_Budynek");
    raw->gml_id = "RAW";
    raw->lokalny_id = "11111111-2222-3333-4444-555555555555";
    raw->attributes.set("_raw_passthrough", true);
    raw->attributes.set("_raw_feature_xml", "<x/>");
    auto built = make("EGB_Budynek");
    built->gml_id = "BUILT";
    // Both objects share one local id, so they compete for the same key. The built feature wins in
    // either order, which the reversed list confirms.
    built->lokalny_id = raw->lokalny_id;
    auto orphan = make("EGB_Budynek");
    orphan->lokalny_id = "abc";
    orphan->attributes.set("_raw_passthrough", true);
    orphan->attributes.set("_raw_feature_xml", "<x/>");

    const auto map = swd::build_local_id_export_map({raw, built, orphan});
    EXPECT_EQ(*map.find("11111111-2222-3333-4444-555555555555"), "BUILT");
    // A raw object without a gml:id still gets an entry, with an empty target, so the key is
    // present but leads to no feature.
    EXPECT_EQ(*map.find("abc"), "");
    const auto reversed = swd::build_local_id_export_map({built, raw});
    EXPECT_EQ(*reversed.find("11111111-2222-3333-4444-555555555555"), "BUILT");
}

namespace {

// The id is pasted in without XML escaping, so callers must not pass quotes, ampersands or angle
// brackets.
std::string parcel_snapshot(const std::string& gml_id) {
    return with_ns(R"(<egb:EGB_DzialkaEwidencyjna NS gml:id=")" + gml_id +
                   R"("><egb:idDzialki>1</egb:idDzialki></egb:EGB_DzialkaEwidencyjna>)");
}

// Builds the expected warning word for word, so a change to the exported message must be repeated
// here.
std::string unusable_id_warning(const std::string& gml_id) {
    return "Obiekt EGB_DzialkaEwidencyjna z gml:id " + gml_id +
           " nie byl edytowany i wyeksportowano go bez zmian z pliku z zasobu, ale jego gml:id nie "
           "jest poprawnym identyfikatorem XML (musi zaczynac sie litera lub znakiem '_' i nie "
           "moze zawierac ':' ani spacji) - kontrola schematu odrzuci ten identyfikator. Zglos "
           "blad do PODGiK.";
}

} // namespace

TEST_F(identifiers, a_member_written_from_its_snapshot_keeps_its_source_id_whatever_its_form) {
    struct Case {
        std::string gml_id;
        bool can_stand; // an XML name without ":": the schema check takes it
    };
    const std::vector<Case> cases = {
        {"P_1", true},                 // XML ID form: as ever
        {"1abc", false},               // leading digit
        {"PL.PZGIK.1:2", false},       // ":"
        {"-x", false},                 // leading "-"
        {"a b", false},                // blank inside
        {"Dzia\u0142ka_\u00e9", true}, // letters of another script are XML name characters
        {"x\u00b7-1.2", true},         // middle dot, "-", "." and digits after the first character
        {"\u00b7x", false},            // ... but not at the start
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gml_id);
        swd::reset_export_state(swd::ExportReset::schema_writer_export);
        // Warnings collect in shared state and are emptied by reading them. Draining them first
        // leaves just those of the current row for the comparison below.
        sw::pop_source_defect_warnings();
        auto obj = make("EGB_Dzialka");
        obj->change_type = "unchanged";
        obj->gml_id = c.gml_id;
        obj->lokalny_id = "L-1";
        obj->przestrzen_nazw = "PL.PZGIK.1234.EGIB"; // a built replacement would be possible
        obj->attributes.set(rf::SOURCE_FEATURE_XML_ATTR, parcel_snapshot(c.gml_id));

        // Preparation, map and member run in export order on the same object. The id must come
        // through all three unchanged, and an unusable one must cause exactly one warning in
        // total, not one per step.
        swd::prepare_objects_for_export({obj});
        const auto map = swd::build_local_id_export_map({obj});
        EXPECT_EQ(obj->gml_id, c.gml_id);
        ASSERT_NE(map.find("L-1"), nullptr);
        EXPECT_EQ(*map.find("L-1"), c.gml_id);
        ASSERT_TRUE(swd::build_source_snapshot_member(*obj).has_value());
        const auto warnings = sw::pop_source_defect_warnings();
        if (c.can_stand) {
            EXPECT_TRUE(warnings.empty());
        } else {
            EXPECT_EQ(warnings, std::vector<std::string>{unusable_id_warning(c.gml_id)});
        }
    }

    // Without its own gml:id the object takes the snapshot's.
    swd::reset_export_state(swd::ExportReset::schema_writer_export);
    auto bare = make("EGB_Dzialka");
    bare->change_type = "supporting";
    bare->lokalny_id = "L-2";
    // The object has no gml:id, so preparation copies "2x" from the snapshot into it and the map
    // points there. The warning appears although no member is built in this part.
    bare->attributes.set(rf::SOURCE_FEATURE_XML_ATTR, parcel_snapshot("2x"));
    swd::prepare_objects_for_export({bare});
    const auto map = swd::build_local_id_export_map({bare});
    EXPECT_EQ(bare->gml_id, "2x");
    EXPECT_EQ(*map.find("L-2"), "2x");
    EXPECT_EQ(sw::pop_source_defect_warnings(),
              std::vector<std::string>{unusable_id_warning("2x")});

    // An object built anew still gets a built identifier.
    swd::reset_export_state(swd::ExportReset::schema_writer_export);
    auto edited = make("EGB_Dzialka");
    // The modified state turns the snapshot path off even though a snapshot is attached. The
    // invalid "1abc" is therefore replaced by an id that starts with the namespace, and no source
    // warning is due.
    edited->change_type = "modified";
    edited->gml_id = "1abc";
    edited->lokalny_id = "L-3";
    edited->przestrzen_nazw = "PL.PZGIK.1234.EGIB";
    edited->wersja_id = "2024-01-01T10:00:00";
    edited->attributes.set(rf::SOURCE_FEATURE_XML_ATTR, parcel_snapshot("1abc"));
    swd::prepare_objects_for_export({edited});
    EXPECT_EQ(edited->gml_id.rfind("PL.PZGIK.1234.EGIB_", 0), 0u);
    EXPECT_TRUE(sw::pop_source_defect_warnings().empty());
}
