/*
 * Small GML collections are built in memory, parsed, and handed to the record helpers in
 * intake::detail, whose results are compared with exact values. features() turns a parsed root
 * into records, and the other tests feed those records into issue() for report lines or into
 * changed_features() with the versions that base_context() read from a second document. Each
 * feature() call gives the class, gml:id, lokalnyId and przestrzenNazw, then optional extra XML
 * and a wersjaId. The parsed document stays in a local variable for as long as its records are
 * used.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conformance/office_intake_audit/detail/internal.hpp"
#include "conformance/office_intake_audit/tests/gml.hpp"

namespace intake = kal::conformance::office_intake_audit;
using intake_test::collection;
using intake_test::feature;
using intake_test::parse;

TEST(records, features_keep_register_classes_and_their_end_states) {
    // Six features go in and four records come out: PrezentacjaGraficzna and OS_Punkt are left
    // out, and the rest keep document order, so index 0 is EGB_Budynek and index 3 is EGB_Dzialka.
    const auto doc = parse(collection(
        feature("PrezentacjaGraficzna", "P", "p", "N") + feature("OS_Punkt", "O", "o", "N") +
        feature("EGB_Budynek", "B1", "b1", "PL.PZGiK.1.EGiB",
                "<g:koniecWersjaObiekt>2024-01-01T00:00:00</g:koniecWersjaObiekt>", "v1") +
        feature("GES_Rzedna", "", "r1", "", "<g:koniecObiekt> 2024 </g:koniecObiekt>") +
        feature("OT_Skarpa", "S1", "s1", "N", "<g:koniecObiekt>   </g:koniecObiekt>") +
        feature("EGB_Dzialka", "D", "d", "N",
                "<g:koniecWersjaObiekt/><g:koniecWersjiObiektu>2024</g:koniecWersjiObiektu>")));
    const auto records = intake::detail::features(doc.root());
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].database, "EGiB");
    EXPECT_EQ(records[0].identity,
              (intake::detail::Identity{"PL.PZGiK.1.EGiB", "EGB_Budynek", "b1"}));
    EXPECT_EQ(records[0].version_id, "v1");
    // An ended version is inactive but not deleted; an end on the object itself, as in the
    // GES_Rzedna record, marks it deleted.
    EXPECT_FALSE(records[0].active);
    EXPECT_FALSE(records[0].deleted);
    EXPECT_EQ(records[1].database, "GESUT");
    EXPECT_TRUE(records[1].deleted);
    EXPECT_EQ(records[2].database, "BDOT500");
    // A koniecObiekt holding nothing but spaces counts as no end at all.
    EXPECT_TRUE(records[2].active);
    // The empty koniecWersjaObiekt does not hide the filled koniecWersjiObiektu beside it, so the
    // record is still ended.
    EXPECT_FALSE(records[3].active);
}

TEST(records, issue_lines_end_after_the_parts_that_exist) {
    const auto doc = parse(collection(feature("EGB_Budynek", "B1", "b1", "N") +
                                      feature("EGB_Budynek", "", "b2", "N")));
    const auto records = intake::detail::features(doc.root());
    // The record pointer supplies the gml:id and line parts. An empty gml:id drops its own part
    // and keeps the line; no pointer drops both.
    EXPECT_EQ(intake::detail::issue("BLAD", "kod", "opis", &records[0]),
              "[BLAD] [GOTOWOSC PODGIK] kod | opis | gml:id=\"B1\" | [Linia 2]");
    EXPECT_EQ(intake::detail::issue("INFO", "kod", "opis", &records[1]),
              "[INFO] [GOTOWOSC PODGIK] kod | opis | [Linia 3]");
    EXPECT_EQ(intake::detail::issue("UWAGA", "kod", "opis"),
              "[UWAGA] [GOTOWOSC PODGIK] kod | opis");
}

TEST(records, changed_features_and_base_context_come_from_the_base_file) {
    // Against the base, R1 has the same identity and version and is unchanged, R2 has the same
    // identity but v2 instead of v1, and R3 has namespace M instead of N, so its equal version
    // does not help it.
    const auto result = parse(collection(feature("GES_Rzedna", "R1", "r1", "N", "", "v1") +
                                         feature("GES_Rzedna", "R2", "r2", "N", "", "v2") +
                                         feature("GES_Rzedna", "R3", "r3", "M", "", "v1")));
    const auto base =
        parse(collection(feature("GES_Rzedna", "B1", "r1", "N", "", "v1") +
                         feature("GES_Rzedna", "B2", "r2", "N", "", "v1") +
                         feature("GES_Rzedna", "B3", "r3", "N", "", "v1") +
                         feature("GES_PrzewodWodociagowy", "W", "w", "N",
                                 "<g:rzednaObiektu xlink:href=\"##B2\"/><g:rzednaObiektu "
                                 "xlink:href=\" #ext \"/><g:rzednaObiektu xlink:href=\"#\"/>"
                                 "<g:x><g:rzednaObiektu xlink:href=\"#B3\"/></g:x>")));
    const auto features = intake::detail::features(result.root());
    const auto context = intake::detail::base_context(base.root());
    ASSERT_TRUE(context.has_value());
    const auto changed = intake::detail::changed_features(features, &context->base_versions);
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[0].gml_id, "R2");
    EXPECT_EQ(changed[1].gml_id, "R3");
    // The link ##B2 yields both the gml:id B2 and the lokalnyId r2 of its target. The trimmed ext
    // is kept although no feature has that id, a bare # gives nothing, and the link to B3 is
    // ignored because it is nested inside g:x.
    EXPECT_EQ(context->base_referenced, (std::set<std::string>{"B2", "r2", "ext"}));
    EXPECT_EQ(context->base_identities.size(), 4u);
    EXPECT_FALSE(intake::detail::base_context(std::nullopt).has_value());
    // A null version map means there is no base, so all three features count as changed.
    EXPECT_EQ(intake::detail::changed_features(features, nullptr).size(), 3u);

    // A base without register features still yields a context, unlike a missing base, but its
    // empty version map leads to the same three changed features.
    const auto empty_base = parse(collection(feature("PrezentacjaGraficzna", "P", "p", "N")));
    const auto empty_context = intake::detail::base_context(empty_base.root());
    ASSERT_TRUE(empty_context.has_value());
    EXPECT_TRUE(empty_context->base_versions.empty());
    EXPECT_EQ(intake::detail::changed_features(features, &empty_context->base_versions).size(), 3u);
}
