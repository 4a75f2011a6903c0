/*
 * Checks how source features and presentations of a small in-memory GML collection are attached to
 * importer records, kept as unmodelled or orphaned, or turned into passthrough objects. A test
 * fills importer.objects where it needs records, parses a body wrapped by testing::collection,
 * runs a capture function on the root and then reads the importer and the records it still holds
 * by pointer. Where append_unmodeled_feature_passthrough is tested too, it runs after
 * capture_modeled_source_snapshots on the same importer and root. The last two tests run the
 * contour precision capture alone, which needs no snapshots first.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/xml/xml.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/drawing_loader/detail/snapshots.hpp"
#include "sketchboard/drawing_loader/tests/fixtures.hpp"

namespace kal::sketchboard::drawing_loader::detail {
namespace {

using host::register_features::SOURCE_FEATURE_XML_ATTR;
using host::register_features::SOURCE_PRESENTATION_XMLS_ATTR;

// GoogleTest builds a new fixture object for each test, so no parsed document carries over from
// one to the next.
class snapshots : public testing::StandinTest {
protected:
    // The document is stored in the fixture, not in a local, so it outlives this call and the
    // returned root belongs to a document that lasts as long as the test. A second call in one
    // test would destroy the first document, so each test parses once.
    xml::Element parse(const std::string& body) {
        m_document.emplace(
            xml::parse(testing::collection(body), host::guarded_markup::safe_xml_parser()));
        return m_document->root();
    }

    // Omitted ids stay empty strings. The tests rely on that: a record made with a gml:id alone
    // has no lokalnyId by which it could claim a feature.
    static GMLObjectPtr record(const char* cls, const std::string& gml_id,
                               const std::string& local_id = {}, const std::string& version = {}) {
        auto obj = GMLObject::make(cls);
        obj->gml_id = gml_id;
        obj->lokalny_id = local_id;
        obj->wersja_id = version;
        return obj;
    }

    std::optional<xml::Document> m_document;
};

// The text always holds an egb:geometria, so these buildings are not candidates for passthrough.
// The extra markup becomes a direct child of the feature, which the version and document reference
// tests need. Buildings made without a local id all share "L", which no record here carries.
std::string building(const std::string& id, const std::string& local = "L",
                     const std::string& extra = {}) {
    return "<gml:featureMember><egb:EGB_Budynek gml:id=\"" + id +
           "\"><egb:idIIP><egb:EGB_IdentyfikatorIIP><egb:lokalnyId>" + local +
           "</egb:lokalnyId></egb:EGB_IdentyfikatorIIP></egb:idIIP>" + extra +
           "<egb:geometria/></egb:EGB_Budynek></gml:featureMember>\n";
}

// The reference is written unchanged into xlink:href and also into the presentation's own gml:id,
// so "#B1" gives the id "pg#B1". Tests can therefore vary the hash and blanks of the reference
// exactly.
std::string presentation(const std::string& ref, const char* prefix = "egb") {
    const std::string p(prefix);
    return "<gml:featureMember><" + p + ":PrezentacjaGraficzna gml:id=\"pg" + ref + "\"><" + p +
           ":obiektPrzedstawiany xlink:href=\"" + ref + "\"/></" + p +
           ":PrezentacjaGraficzna></gml:featureMember>\n";
}

TEST_F(snapshots, records_claim_features_by_gml_id_in_order) {
    RORIZUImporter importer;
    auto first = record("EGB_Budynek", "B1");
    auto second = record("EGB_Budynek", "B1");
    // The order matters here: both records carry B1, and the first one listed takes the first
    // feature with that id and, below, all the presentations.
    importer.objects = {first, second};
    // "#B1", "##B1" and "B1" all lead to B1, so leading hashes do not count, however many there
    // are. " #B1" starts with a blank and matches no feature. That gives three presentations for
    // the first record and one orphan.
    const auto root = parse(building("B1") + building("B1") + presentation("#B1") +
                            presentation("##B1") + presentation("B1") + presentation(" #B1"));
    capture_modeled_source_snapshots(importer, root);

    ASSERT_TRUE(first->attributes.contains(SOURCE_FEATURE_XML_ATTR));
    ASSERT_TRUE(second->attributes.contains(SOURCE_FEATURE_XML_ATTR));
    EXPECT_EQ(first->attributes[SOURCE_PRESENTATION_XMLS_ATTR].size(), 3u);
    EXPECT_FALSE(second->attributes.contains(SOURCE_PRESENTATION_XMLS_ATTR));
    ASSERT_EQ(importer.orphan_presentations.size(), 1u); // the blank before the hash
    // The orphan has no owner to take a register from; its own egb prefix is the only hint of one
    // in this input.
    EXPECT_EQ(importer.orphan_presentations[0].register_, GMLNamespace::EGIB);

    // A snapshot is one element that parses on its own.
    const std::string& text = first->attributes[SOURCE_FEATURE_XML_ATTR].as_str();
    // The building's markup declares no prefix itself, so the declaration must be carried over
    // from the enclosing collection; without it the snapshot could not be parsed alone.
    EXPECT_NE(text.find("xmlns:egb="), std::string::npos);
    EXPECT_NO_THROW(xml::parse(text, host::guarded_markup::safe_xml_parser()));
}

TEST_F(snapshots, presentations_keep_document_order_per_owner_and_among_orphans) {
    // Targets out of alphabetical order, an owner's presentations between
    // those of others, presentations without a target between the rest, a
    // feature no record claims with presentations of its own, and a record
    // sharing its gml:id with the next, which takes the second feature.
    RORIZUImporter importer;
    auto owner = record("EGB_Budynek", "M");
    auto twin = record("EGB_Budynek", "M");
    importer.objects = {owner, twin};
    // A reference of "-" stands for a presentation whose obiektPrzedstawiany has no xlink:href at
    // all, which differs from one that points to an absent feature.
    const auto shown = [](const std::string& id, const std::string& ref) {
        const std::string target = ref == "-"
                                       ? "<egb:obiektPrzedstawiany/>"
                                       : "<egb:obiektPrzedstawiany xlink:href=\"" + ref + "\"/>";
        return "<gml:featureMember><egb:PrezentacjaGraficzna gml:id=\"" + id + "\">" + target +
               "</egb:PrezentacjaGraficzna></gml:featureMember>\n";
    };
    // Z and A name no feature in the document. The presentation u1 comes before its building U and
    // u2 after it, so matching cannot depend on the feature having been met already.
    const auto root = parse(shown("z1", "#Z") + shown("n1", "-") + shown("m1", "#M") +
                            building("M") + shown("a1", "A") + shown("u1", "#U") +
                            shown("z2", "Z") + shown("m2", "M") + building("M") + shown("n2", "-") +
                            shown("a2", "#A") + building("U", "LU") + shown("u2", "U"));
    capture_modeled_source_snapshots(importer, root);

    const auto ids = [](const std::vector<std::string>& texts) {
        std::string out;
        for (const std::string& text : texts) {
            // The search text is 8 characters long and the two after it are taken, so every id in
            // this test must have exactly two characters. The first gml:id in a text is that of
            // the presentation itself.
            const auto at = text.find("gml:id=\"");
            out += (out.empty() ? "" : " ") + text.substr(at + 8, 2);
        }
        return out;
    };
    std::vector<std::string> orphans;
    for (const auto& orphan : importer.orphan_presentations) {
        orphans.push_back(orphan.xml);
    }
    // Orphans without a target come first, then the rest grouped by target, the groups in order of
    // first appearance. Z is met before A, so z1 z2 precede a1 a2, although a1 stands before z2 in
    // the document. "#Z" and "Z" fall into one group.
    EXPECT_EQ(ids(orphans), "n1 n2 z1 z2 a1 a2");
    std::vector<std::string> of_owner;
    for (const Value& text : owner->attributes[SOURCE_PRESENTATION_XMLS_ATTR].elements()) {
        of_owner.push_back(text.as_str());
    }
    EXPECT_EQ(ids(of_owner), "m1 m2");
    EXPECT_TRUE(twin->attributes.contains(SOURCE_FEATURE_XML_ATTR));
    EXPECT_FALSE(twin->attributes.contains(SOURCE_PRESENTATION_XMLS_ATTR));
    ASSERT_EQ(importer.unmodeled_source_features.size(), 1u);
    std::vector<std::string> of_unclaimed;
    for (const auto& [ns, text] : importer.unmodeled_source_features[0].presentations) {
        of_unclaimed.push_back(text);
    }
    EXPECT_EQ(ids(of_unclaimed), "u1 u2");
}

TEST_F(snapshots, local_id_claims_respect_class_version_and_uniqueness) {
    RORIZUImporter importer;
    // The gml:id "other" matches nothing, so this record can only claim through its lokalnyId.
    auto by_local = record("EGB_Budynek", "other", "L1", "V1");
    auto shared_a = record("EGB_Budynek", "x", "DUP");
    auto shared_b = record("EGB_Budynek", "y", "DUP");
    auto wrong_class = record("EGB_Budynek", "BB");
    importer.objects = {by_local, shared_a, shared_b, wrong_class};
    // n1 has no wersjaId and is still claimed by the record with version V1, while n2 states V2
    // and is left. n3 has a lokalnyId that two records share, so neither may take it. BB matches a
    // record's gml:id, but the class differs.
    const auto root =
        parse(building("n1", "L1") + building("n2", "L1", "<egb:wersjaId>V2</egb:wersjaId>") +
              building("n3", "DUP") +
              "<gml:featureMember><egb:EGB_BlokBudynku "
              "gml:id=\"BB\"><egb:geometria/></egb:EGB_BlokBudynku></gml:featureMember>");
    capture_modeled_source_snapshots(importer, root);

    EXPECT_TRUE(by_local->attributes.contains(SOURCE_FEATURE_XML_ATTR));
    EXPECT_FALSE(shared_a->attributes.contains(SOURCE_FEATURE_XML_ATTR));
    EXPECT_FALSE(wrong_class->attributes.contains(SOURCE_FEATURE_XML_ATTR));
    // Four features less the claimed n1 leave n2, n3 and BB, in document order. The count also
    // shows that shared_b, not checked above, did not take n3.
    ASSERT_EQ(importer.unmodeled_source_features.size(), 3u);
    EXPECT_EQ(importer.unmodeled_source_features[0].gml_id, "n2");
    EXPECT_EQ(importer.unmodeled_source_features[2].object_type, "EGB_BlokBudynku");
}

TEST_F(snapshots, documentation_references_come_from_direct_children_only) {
    RORIZUImporter importer;
    auto obj = record("EGB_Budynek", "B1");
    auto none = record("EGB_Budynek", "B2");
    importer.objects = {obj, none};
    // "deep" sits inside egb:x and must be skipped, while op1 and op2 on either side of it are
    // kept in order. B2 has the element but no xlink:href, which must leave the attribute unset,
    // not set to an empty list.
    const auto root = parse(
        building(
            "B1", "L",
            R"(<egb:operatTechniczny2 xlink:href="op1"/><egb:x><egb:operatTechniczny2 xlink:href="deep"/></egb:x><egb:operatTechniczny2 xlink:href="op2"/>)") +
        building("B2", "M", "<egb:operatTechniczny2/>"));
    capture_modeled_source_snapshots(importer, root);
    EXPECT_EQ(obj->get_field("operat_techniczny2_refs"), Value::list({Value("op1"), Value("op2")}));
    EXPECT_EQ(obj->attributes["operat_techniczny2_refs"],
              Value::list({Value("op1"), Value("op2")}));
    EXPECT_FALSE(none->attributes.contains("operat_techniczny2_refs"));
}

TEST_F(snapshots, unclaimed_features_are_remembered_and_geometry_free_ones_pass_through) {
    RORIZUImporter importer;
    // Remembered are both D1 features and G1. The planning feature P1 is in a foreign namespace,
    // and C1 follows a comment inside its featureMember; neither is remembered. The presentation
    // of D1 goes to the first feature with that id only.
    const auto root = parse(
        R"(<gml:featureMember><egb:EGB_Dokument gml:id="D1"><egb:idIIP><egb:EGB_IdentyfikatorIIP>)"
        R"(<egb:lokalnyId>DL</egb:lokalnyId><egb:przestrzenNazw>PL.X</egb:przestrzenNazw></egb:EGB_IdentyfikatorIIP></egb:idIIP>)"
        R"(<egb:koniecWersjaObiekt>2020</egb:koniecWersjaObiekt></egb:EGB_Dokument></gml:featureMember>)" +
        presentation("D1") + presentation("P1", "egb") +
        R"(<gml:featureMember><egb:EGB_Dokument gml:id="D1"/></gml:featureMember>)"
        R"(<gml:featureMember><egb:EGB_X gml:id="G1"><egb:a><egb:geometria/></egb:a></egb:EGB_X></gml:featureMember>)"
        R"(<gml:featureMember><mp:Strefa xmlns:mp="urn:plan" gml:id="P1"/></gml:featureMember>)"
        R"(<gml:featureMember><!-- c --><egb:EGB_Dokument gml:id="C1"/></gml:featureMember>)");
    capture_modeled_source_snapshots(importer, root);
    append_unmodeled_feature_passthrough(importer, root);

    ASSERT_EQ(importer.unmodeled_source_features.size(), 3u);
    const auto& doc = importer.unmodeled_source_features[0];
    EXPECT_EQ(doc.lokalny_id, "DL");
    // The koniecWersjaObiekt element marks the feature as ended, yet it still passes through
    // below.
    EXPECT_TRUE(doc.ended);
    EXPECT_EQ(doc.presentations.size(), 1u);
    EXPECT_TRUE(importer.unmodeled_source_features[1].presentations.empty());
    EXPECT_EQ(importer.unmodeled_source_features[2].gml_id, "G1");
    // The presentation of the planning feature is kept nowhere.
    EXPECT_TRUE(importer.orphan_presentations.empty());

    // Only the first D1 becomes an object. The second repeats its gml:id, and G1 has a geometria,
    // which counts even when nested inside another element.
    ASSERT_EQ(importer.objects.size(), 1u);
    const auto& passthrough = *importer.objects[0];
    EXPECT_EQ(passthrough.gml_id, "D1");
    EXPECT_EQ(passthrough.przestrzen_nazw, "PL.X");
    EXPECT_EQ(passthrough.change_type, "unchanged");
    EXPECT_FALSE(passthrough.is_new);
    EXPECT_EQ(passthrough.attributes["_raw_passthrough"], Value(true));
    EXPECT_EQ(passthrough.attributes["_raw_feature_xml"].as_str(), doc.xml);
}

TEST_F(snapshots, features_claimed_by_gml_id_or_local_id_never_pass_through) {
    // Geometry-free features: one claimed by its gml:id, one by its
    // lokalnyId, one by nobody, which alone passes through.
    RORIZUImporter importer;
    auto by_id = record("EGB_Budynek", "B1");
    auto by_local = record("EGB_Budynek", "other", "L2");
    importer.objects = {by_id, by_local};
    const auto root = parse(
        R"(<gml:featureMember><egb:EGB_Budynek gml:id="B1"/></gml:featureMember>)"
        R"(<gml:featureMember><egb:EGB_Budynek gml:id="B2"><egb:idIIP><egb:EGB_IdentyfikatorIIP>)"
        R"(<egb:lokalnyId>L2</egb:lokalnyId></egb:EGB_IdentyfikatorIIP></egb:idIIP></egb:EGB_Budynek></gml:featureMember>)"
        R"(<gml:featureMember><egb:EGB_Budynek gml:id="B3"/></gml:featureMember>)");
    capture_modeled_source_snapshots(importer, root);
    append_unmodeled_feature_passthrough(importer, root);

    // The quotes are part of the search, so the whole id must match. B2 is found although the
    // record's own gml:id is "other", since L2 made the claim.
    EXPECT_NE(by_id->attributes[SOURCE_FEATURE_XML_ATTR].as_str().find("\"B1\""),
              std::string::npos);
    EXPECT_NE(by_local->attributes[SOURCE_FEATURE_XML_ATTR].as_str().find("\"B2\""),
              std::string::npos);
    ASSERT_EQ(importer.unmodeled_source_features.size(), 1u);
    EXPECT_EQ(importer.unmodeled_source_features[0].gml_id, "B3");
    // Passthrough objects are appended after the existing records, so B3 lands at index 2.
    ASSERT_EQ(importer.objects.size(), 3u);
    EXPECT_EQ(importer.objects[2]->gml_id, "B3");
    EXPECT_EQ(importer.objects[2]->attributes["_raw_passthrough"], Value(true));
}

TEST_F(snapshots, features_in_the_plural_members_container_are_kept_too) {
    RORIZUImporter importer;
    auto obj = record("EGB_Budynek", "B1");
    importer.objects = {obj};
    // One container holds several features, so each child must be looked at, not just the first.
    // The comment between them is stepped over, and the presentation is attached although it has
    // no gml:id.
    const auto root = parse(R"(<gml:featureMembers>
        <egb:EGB_Budynek gml:id="B1"><egb:geometria/></egb:EGB_Budynek>
        <!-- a comment between features -->
        <egb:EGB_Dokument gml:id="D1"/>
        <egb:PrezentacjaGraficzna><egb:obiektPrzedstawiany xlink:href="#B1"/></egb:PrezentacjaGraficzna>
        </gml:featureMembers>)");
    capture_modeled_source_snapshots(importer, root);
    append_unmodeled_feature_passthrough(importer, root);

    EXPECT_TRUE(obj->attributes.contains(SOURCE_FEATURE_XML_ATTR));
    EXPECT_EQ(obj->attributes[SOURCE_PRESENTATION_XMLS_ATTR].size(), 1u);
    ASSERT_EQ(importer.unmodeled_source_features.size(), 1u);
    EXPECT_EQ(importer.unmodeled_source_features[0].gml_id, "D1");
    ASSERT_EQ(importer.objects.size(), 2u);
    EXPECT_EQ(importer.objects[1]->attributes["_raw_passthrough"], Value(true));
}

TEST_F(snapshots, contour_precision_counts_the_written_decimals) {
    RORIZUImporter importer;
    auto contour = record("EGB_KonturUzytkuGruntowego", "K1");
    auto by_local = record("EGB_KonturKlasyfikacyjny", "", "KL");
    auto untouched = record("EGB_KonturKlasyfikacyjny", "K3");
    auto parcel = record("EGB_Dzialka", "D1");
    importer.objects = {contour, by_local, untouched, parcel};
    // The number of decimals is the largest found inside egb:geometria: "1.12 2.123 3 4" gives 3.
    // The gml:pos with six decimals lies outside that element and must not count.
    const auto root = parse(
        R"(<gml:featureMember><egb:EGB_KonturUzytkuGruntowego gml:id="K1"><egb:geometria><gml:Polygon><gml:exterior><gml:LinearRing>)"
        R"(<gml:posList>1.12 2.123 3 4</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></egb:geometria>)"
        R"(<gml:pos>1.123456 1</gml:pos></egb:EGB_KonturUzytkuGruntowego></gml:featureMember>)"
        R"(<gml:featureMember><egb:EGB_KonturKlasyfikacyjny><egb:lokalnyId>KL</egb:lokalnyId><egb:geometria/></egb:EGB_KonturKlasyfikacyjny></gml:featureMember>)"
        R"(<gml:featureMember><egb:EGB_KonturKlasyfikacyjny gml:id="K3"/></gml:featureMember>)"
        R"(<gml:featureMember><egb:EGB_DzialkaEwidencyjna gml:id="D1"><egb:geometria><gml:pos>1.12345 1</gml:pos></egb:geometria></egb:EGB_DzialkaEwidencyjna></gml:featureMember>)");
    capture_egib_contour_lexical_precision(importer, root);
    EXPECT_EQ(contour->get_field("geometry_coordinate_decimals"), Value(3));
    EXPECT_EQ(contour->attributes["_source_geometry_decimals"], Value(3));
    // An empty geometria still records a value, and 2 is the least reported.
    EXPECT_EQ(by_local->get_field("geometry_coordinate_decimals"), Value(2));
    // K3 is matched by id but has no geometria at all, so nothing is recorded.
    EXPECT_FALSE(untouched->attributes.contains("_source_geometry_decimals"));
    // The parcel's coordinates have five decimals, but only contour classes are measured.
    EXPECT_FALSE(parcel->attributes.contains("_source_geometry_decimals"));
}

TEST_F(snapshots, contour_precision_is_recorded_for_contours_of_the_plural_container_too) {
    RORIZUImporter importer;
    auto in_plural = record("EGB_KonturUzytkuGruntowego", "K1");
    auto by_local = record("EGB_KonturKlasyfikacyjny", "", "KL");
    auto single = record("EGB_KonturKlasyfikacyjny", "K3");
    importer.objects = {in_plural, by_local, single};
    // Both container kinds stand in one document, and each contour has a different precision:
    // 1.1234 gives 4, 1.123 gives 3 and 1.12345 gives 5. A value taken from the wrong contour
    // would therefore show.
    const auto root = parse(
        R"(<gml:featureMembers>)"
        R"(<egb:EGB_KonturUzytkuGruntowego gml:id="K1"><egb:geometria><gml:Polygon><gml:exterior><gml:LinearRing>)"
        R"(<gml:posList>1.1234 2.1 3 4</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></egb:geometria>)"
        R"(</egb:EGB_KonturUzytkuGruntowego>)"
        R"(<egb:EGB_KonturKlasyfikacyjny><egb:lokalnyId>KL</egb:lokalnyId><egb:geometria><gml:pos>1.123 2</gml:pos></egb:geometria></egb:EGB_KonturKlasyfikacyjny>)"
        R"(</gml:featureMembers>)"
        R"(<gml:featureMember><egb:EGB_KonturKlasyfikacyjny gml:id="K3"><egb:geometria><gml:pos>1.12345 2</gml:pos></egb:geometria></egb:EGB_KonturKlasyfikacyjny></gml:featureMember>)");
    capture_egib_contour_lexical_precision(importer, root);
    EXPECT_EQ(in_plural->get_field("geometry_coordinate_decimals"), Value(4));
    EXPECT_EQ(in_plural->attributes["_source_geometry_decimals"], Value(4));
    EXPECT_EQ(by_local->get_field("geometry_coordinate_decimals"), Value(3));
    EXPECT_EQ(single->get_field("geometry_coordinate_decimals"), Value(5));
}

} // namespace
} // namespace kal::sketchboard::drawing_loader::detail
