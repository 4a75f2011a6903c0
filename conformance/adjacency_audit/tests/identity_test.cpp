/*
 * Covers how a feature is recognised and told apart: its name without prefix, its first filled
 * descendant text, the walk over the features of a collection, its model, its identity, its life
 * cycle state and its object code. Most tests parse a lone element, since these functions take one
 * element; the walk takes a whole collection.
 */
#include <string>

#include <gtest/gtest.h>

#include "conformance/adjacency_audit/adjacency_audit.hpp"
#include "conformance/adjacency_audit/tests/gml_fixture.hpp"

namespace aa = kal::conformance::adjacency_audit;
using adjacency_fixture::collection;
using adjacency_fixture::element;

TEST(LocalName, ClarkPrefixedAndEmpty) {
    // Both the namespace in braces and the prefix are dropped, even when a name has both.
    EXPECT_EQ(aa::local_name("{urn:x}a:Budynek"), "Budynek");
    EXPECT_EQ(aa::local_name("gml:id"), "id");
    EXPECT_EQ(aa::local_name("{urn:x}Dzialka"), "Dzialka");
    EXPECT_EQ(aa::local_name(""), "");
}

TEST(DescendantText, SelfIncludedBlankPassedOver) {
    const auto doc = element("egb:lokalnyId", " L1 ");
    EXPECT_EQ(aa::descendant_text(doc.root(), {"lokalnyId"}), "L1");
    // The blank lokalnyId comes first, but the search goes on to the nested one and trims it to
    // B-7.
    const auto two =
        element("egb:EGB_Budynek", "<egb:lokalnyId> </egb:lokalnyId><egb:x><egb:lokalnyId>  B-7 "
                                   "</egb:lokalnyId></egb:x>");
    EXPECT_EQ(aa::descendant_text(two.root(), {"lokalnyId"}), "B-7");
    EXPECT_EQ(aa::descendant_text(two.root(), {"brak"}), "");
}

TEST(IterFeatureObjects, WrappersAtAnyDepthEachOnce) {
    // featureMember, featureMembers and member all serve as wrappers, and a comment beside a
    // feature is skipped. The object "no" sits in a member inside feature 4 and is not listed,
    // since it belongs to that feature.
    const auto doc =
        collection("<gml:featureMember><ot:A gml:id='1'/></gml:featureMember>"
                   "<gml:featureMember><ot:A gml:id='2'/><!-- c --></gml:featureMember>"
                   "<gml:featureMembers><ot:A gml:id='3'/><ot:A gml:id='4'><gml:member><ot:X "
                   "gml:id='no'/></gml:member>"
                   "</ot:A></gml:featureMembers>"
                   "<gml:featureMember><ot:A gml:id='5'/></gml:featureMember>"
                   "<gml:member><ot:A gml:id='6'/></gml:member>");
    std::vector<std::string> ids;
    for (const auto& f : aa::iter_feature_objects(doc.root())) {
        ids.push_back(f.get("{http://www.opengis.net/gml/3.2}id").value_or(""));
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
}

TEST(FeatureModel, CaseSensitivePrefixes) {
    EXPECT_EQ(aa::feature_model("OT_"), "BDOT500");
    EXPECT_EQ(aa::feature_model("GES_PrzewodWodociagowy"), "GESUT");
    EXPECT_EQ(aa::feature_model("EGB_Budynek"), "EGIB");
    // EGB_ alone is not enough for a model: the building has one, the parcel has none. OT_ by
    // itself does suffice.
    EXPECT_EQ(aa::feature_model("EGB_DzialkaEwidencyjna"), "");
    EXPECT_EQ(aa::feature_model("ot_Budynek"), "");
}

TEST(FeatureIdentity, ThreeTwoAndNoParts) {
    const auto full =
        element("ot:OT_Budowla", "<ot:idIIP><ot:przestrzenNazw>PL.X</ot:przestrzenNazw>"
                                 "<ot:lokalnyId>L1</ot:lokalnyId></ot:idIIP>");
    // The parts are namespace, class and local id. A missing namespace leaves an empty first part,
    // so the identity keeps its three places.
    EXPECT_EQ(aa::feature_state_identity(full.root()), (aa::Identity{"PL.X", "OT_Budowla", "L1"}));
    const auto no_ns = element("ot:OT_Budowla", "<ot:lokalnyId>L1</ot:lokalnyId>");
    EXPECT_EQ(aa::feature_state_identity(no_ns.root()), (aa::Identity{"", "OT_Budowla", "L1"}));
    const auto bare = element("ot:OT_Budowla", "");
    // Without a lokalnyId the identity falls back to gml:id. A missing attribute gives "unknown",
    // but an empty one gives an empty identity, so the two must not be merged.
    EXPECT_EQ(aa::feature_state_identity(bare.root()), (aa::Identity{"gml:id", "unknown"}));
    const auto empty_id = element("ot:OT_Budowla", "", " gml:id=''");
    EXPECT_TRUE(aa::feature_state_identity(empty_id.root()).empty());
}

TEST(FeatureLifecycle, Pairs) {
    // The first flag is true while no end date is filled, the second when koniecObiekt is. An
    // ended version thus gives false for both, and a blank date counts as none.
    const std::pair<std::string, std::pair<bool, bool>> cases[] = {
        {"", {true, false}},
        {"<ot:koniecWersjiObiektu>2024-01-01</ot:koniecWersjiObiektu>", {false, false}},
        {"<ot:koniecWersjaObiekt>2024-01-01</ot:koniecWersjaObiekt>", {false, false}},
        {"<ot:koniecObiekt>2024-01-01</ot:koniecObiekt>", {false, true}},
        {"<ot:koniecObiekt> </ot:koniecObiekt>", {true, false}},
    };
    for (const auto& [body, expected] : cases) {
        const auto doc = element("ot:OT_Budowla", body);
        EXPECT_EQ(aa::feature_lifecycle_state(doc.root()), expected) << body;
    }
}

TEST(FeatureObjectCode, OnlyTransportObjects) {
    const auto one = element("ot:OT_Komunikacja", "<ot:rodzajObiektu> j </ot:rodzajObiektu>");
    // The code is OTK and the first letter of the trimmed kind in upper case: " j " gives OTKJ and
    // ulica gives OTKU. Another class name or a missing kind gives an empty code.
    EXPECT_EQ(aa::feature_object_code(one.root(), "OT_Komunikacja"), "OTKJ");
    const auto longer = element("ot:OT_Komunikacja", "<ot:rodzajObiektu>ulica</ot:rodzajObiektu>");
    EXPECT_EQ(aa::feature_object_code(longer.root(), "OT_Komunikacja"), "OTKU");
    EXPECT_EQ(aa::feature_object_code(longer.root(), "OT_Budowla"), "");
    const auto none = element("ot:OT_Komunikacja", "");
    EXPECT_EQ(aa::feature_object_code(none.root(), "OT_Komunikacja"), "");
}
