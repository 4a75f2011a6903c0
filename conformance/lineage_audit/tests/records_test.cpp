/*
 * Covers the step from XML to lifecycle records and the small helpers that later rules build on.
 * Inline members are wrapped in a collection, parsed, and turned into records whose fields,
 * payload and state are then checked. The payload is the part used to decide whether two versions
 * hold the same data, so several tests pin down what counts towards it. The remaining tests fix
 * the text of report lines, date keys, id patterns and the recognition of a centre extract.
 */
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "common/xml/xml.hpp"
#include "conformance/lineage_audit/lineage_audit.hpp"
#include "conformance/lineage_audit/shared_with_office_intake_audit.hpp"
#include "host/guarded_markup/guarded_markup.hpp"

namespace lineage = kal::conformance::lineage_audit;
namespace la = kal::conformance::lineage_audit::detail;

namespace {

kal::xml::Document parse(std::string_view text) {
    return kal::xml::parse(text, kal::host::guarded_markup::safe_xml_parser());
}

// Declares the gml, egb and x prefixes on the root, so members can use them freely. Other prefixes
// must be declared in the member itself. The opening tag adds no line break, which the source line
// check relies on.
std::string collection(const std::string& members) {
    return R"(<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:egb="urn:egb" xmlns:x="urn:x">)" +
           members + "</gml:FeatureCollection>";
}

// The document ends with this function, so the tests can use the returned records only because
// these do not depend on the tree.
std::vector<lineage::LifecycleFeature> records_of(const std::string& members) {
    const auto doc = parse(collection(members));
    return lineage::parse_lifecycle_features(doc.root());
}

lineage::LifecycleFeature one_record(const std::string& feature) {
    auto records = records_of("<gml:featureMember>" + feature + "</gml:featureMember>");
    // ASSERT_EQ cannot be used in a function that returns a value. The check therefore only
    // records the failure, and the empty record below avoids calling front() on an empty list.
    EXPECT_EQ(records.size(), 1u);
    return records.empty() ? lineage::LifecycleFeature{} : records.front();
}

} // namespace

TEST(records, parse_reads_identifiers_dates_and_source_line) {
    const auto records = records_of(R"(<gml:featureMember>
<egb:EGB_Budynek gml:id="G1"><egb:idIIP><egb:x><egb:lokalnyId> L1 </egb:lokalnyId>
<egb:przestrzenNazw>PL.PZGiK.1.EGiB</egb:przestrzenNazw><egb:wersjaId>2024-01-01T10:00:00</egb:wersjaId></egb:x></egb:idIIP>
<egb:startObiekt>2020-01-01T10:00:00</egb:startObiekt><egb:startWersjaObiekt>2024-01-01T10:00:00</egb:startWersjaObiekt>
<egb:koniecWersjaObiekt>2024-02-01T10:00:00</egb:koniecWersjaObiekt></egb:EGB_Budynek></gml:featureMember>
<gml:featureMember><egb:EGB_Budynek gml:id="G2"><egb:a>no id</egb:a></egb:EGB_Budynek></gml:featureMember>
<gml:featureMember><egb:EGB_Budynek><egb:deep><egb:deeper><egb:lokalnyId>L3</egb:lokalnyId></egb:deeper></egb:deep></egb:EGB_Budynek></gml:featureMember>)");
    // Three features go in and two come out: G2 has no lokalnyId and is left out. The third is
    // kept because the id is searched at any depth, so L3 counts although it is not inside idIIP.
    ASSERT_EQ(records.size(), 2u);
    const auto& first = records[0];
    EXPECT_EQ(first.feature_type, "EGB_Budynek");
    EXPECT_EQ(first.local_id, "L1");
    EXPECT_EQ(first.namespace_, "PL.PZGiK.1.EGiB");
    EXPECT_EQ(first.version_id, "2024-01-01T10:00:00");
    EXPECT_EQ(first.gml_id, "G1");
    EXPECT_EQ(first.start_object, "2020-01-01T10:00:00");
    EXPECT_EQ(first.end_version, "2024-02-01T10:00:00");
    EXPECT_EQ(first.line, 2);
    EXPECT_TRUE(first.historical());
    EXPECT_EQ(records[1].local_id, "L3");
    EXPECT_EQ(records[1].gml_id, "");
}

TEST(records, payload_ignores_bookkeeping_and_formatting) {
    // The two texts differ in prefix and namespace, gml:id, wersjaId, lifecycle dates, attribute
    // order, white space and a comment, and a date nested inside atr. None of this may reach the
    // payload, otherwise an unchanged object would look changed after a new export.
    const auto base = one_record(
        R"(<egb:EGB_Budynek gml:id="A"><egb:idIIP><egb:lokalnyId>L</egb:lokalnyId><egb:wersjaId>1</egb:wersjaId></egb:idIIP>
<egb:startObiekt>2020</egb:startObiekt><egb:podstawaUtworzeniaWersjiObiektu>x</egb:podstawaUtworzeniaWersjiObiektu>
<egb:geometria><gml:Polygon gml:id="P1" srsName="s" srsDimension="2"><gml:pos>1  2</gml:pos></gml:Polygon></egb:geometria>
<egb:atr>v<egb:startObiekt>nested date</egb:startObiekt></egb:atr></egb:EGB_Budynek>)");
    const auto same = one_record(
        R"(<x:EGB_Budynek xmlns:x="urn:other" gml:id="B"><x:idIIP><x:lokalnyId>L</x:lokalnyId><x:wersjaId>2</x:wersjaId></x:idIIP>
<!-- comment -->
<x:geometria>
   <gml:Polygon srsDimension="2" srsName="s" gml:id="P2"><gml:pos> 1 2 </gml:pos></gml:Polygon>
</x:geometria>
<x:atr>v</x:atr><x:koniecWersjaObiekt>2025</x:koniecWersjaObiekt></x:EGB_Budynek>)");
    EXPECT_EQ(base.payload, same.payload);
    // Equal values must also hash alike, or lookups by hash would miss matches that the comparison
    // finds.
    EXPECT_EQ(lineage::hash_value(base.payload.front()), lineage::hash_value(same.payload.front()));
    // Equality of whole records still covers the identifiers and dates that the payload leaves
    // out.
    EXPECT_NE(base, same);

    // Child order does count: atr before geometria gives another payload, although the values are
    // the same.
    const auto reordered =
        one_record(R"(<egb:EGB_Budynek><egb:idIIP><egb:lokalnyId>L</egb:lokalnyId></egb:idIIP>
<egb:atr>v</egb:atr><egb:geometria><gml:Polygon srsName="s" srsDimension="2"><gml:pos>1 2</gml:pos></gml:Polygon></egb:geometria></egb:EGB_Budynek>)");
    EXPECT_NE(base.payload, reordered.payload);
    // Here a single attribute value differs, srsName "t" instead of "s". Only gml:id is ignored on
    // the polygon, not its attributes in general.
    const auto other_value =
        one_record(R"(<egb:EGB_Budynek><egb:idIIP><egb:lokalnyId>L</egb:lokalnyId></egb:idIIP>
<egb:geometria><gml:Polygon srsName="t" srsDimension="2"><gml:pos>1 2</gml:pos></gml:Polygon></egb:geometria><egb:atr>v</egb:atr></egb:EGB_Budynek>)");
    EXPECT_NE(base.payload, other_value.payload);
}

TEST(records, direct_boundary_points_leave_only_the_parcel_payload_unchanged) {
    const std::string id = "<egb:idIIP><egb:lokalnyId>L</egb:lokalnyId></egb:idIIP>";
    const std::string point =
        R"(<egb:punktGranicyDzialki xlink:href="#P" xmlns:xlink="http://www.w3.org/1999/xlink"/>)";
    // Runs the same three variants for both classes. For the parcel, a direct punktGranicyDzialki
    // is left out of the payload, so adding one changes nothing, while for the building it counts.
    // Placed one level deeper, it counts for both.
    for (const std::string cls : {"EGB_DzialkaEwidencyjna", "EGB_Budynek"}) {
        SCOPED_TRACE(cls);
        const auto without =
            one_record("<egb:" + cls + ">" + id + "<egb:a>1</egb:a></egb:" + cls + ">");
        const auto with = one_record("<egb:" + cls + ">" + id + "<egb:a>1</egb:a>" + point +
                                     "</egb:" + cls + ">");
        const auto nested = one_record("<egb:" + cls + ">" + id + "<egb:a>1" + point +
                                       "</egb:a></egb:" + cls + ">");
        EXPECT_EQ(without.payload == with.payload, cls == "EGB_DzialkaEwidencyjna");
        EXPECT_NE(without.payload, nested.payload);
    }
}

TEST(records, states_are_exclusive) {
    // koniecObiekt decides first: once end_object is set the record is deleted, with or without
    // end_version. An end_version alone makes it historical, and with neither it is active.
    lineage::LifecycleFeature record;
    EXPECT_TRUE(record.active());
    record.end_version = "v";
    EXPECT_TRUE(record.historical());
    EXPECT_FALSE(record.deleted());
    record.end_object = "o";
    EXPECT_TRUE(record.deleted());
    EXPECT_FALSE(record.historical());
    record.end_version.clear();
    EXPECT_TRUE(record.deleted());
    EXPECT_FALSE(record.active());

    // Inserting the same record twice leaves one entry, which needs hash and equality to agree for
    // the whole record.
    std::unordered_set<lineage::LifecycleFeature> set{record, record};
    EXPECT_EQ(set.size(), 1u);
}

TEST(records, issue_lines_carry_role_class_identifiers_and_line) {
    // The third bracket is worked out, not passed in. A text starting with "Bazowy GML" names the
    // base file, even for a historical record. Otherwise a historical record gives WERSJA
    // HISTORYCZNA, and the active one here gives WYNIK EKSPORTU. An empty gml:id and an unset line
    // number leave their parts out.
    lineage::LifecycleFeature record;
    record.feature_type = "EGB_Budynek";
    record.local_id = "L1";
    EXPECT_EQ(la::issue("BLAD", &record, "tekst"),
              "[BLAD] [HISTORIA KALVIRON] [WYNIK EKSPORTU] EGB_Budynek | tekst | lokalnyId=\"L1\"");
    record.gml_id = "G1";
    record.line = 12;
    record.end_version = "2024";
    EXPECT_EQ(
        la::issue("UWAGA", &record, "tekst"),
        "[UWAGA] [HISTORIA KALVIRON] [WERSJA HISTORYCZNA] EGB_Budynek | tekst | gml:id=\"G1\" | "
        "lokalnyId=\"L1\" | [Linia 12]");
    EXPECT_EQ(
        la::issue("BLAD", &record, "Bazowy GML x"),
        "[BLAD] [HISTORIA KALVIRON] [PLIK BAZOWY] EGB_Budynek | Bazowy GML x | gml:id=\"G1\" | "
        "lokalnyId=\"L1\" | [Linia 12]");
    // Without a record there is no class and no identifiers, but the text still selects the
    // source.
    EXPECT_EQ(la::issue("BLAD", nullptr, "Bazowy GML y"),
              "[BLAD] [HISTORIA KALVIRON] [PLIK BAZOWY] Bazowy GML y");
    EXPECT_EQ(la::issue("UWAGA", nullptr, ""), "[UWAGA] [HISTORIA KALVIRON] [WYNIK EKSPORTU] ");
}

TEST(records, small_helpers_follow_their_tables) {
    // The identity holds namespace, class and id in that order, while the label puts the class
    // first and skips an empty namespace.
    EXPECT_EQ(la::identity_label({"PL.1", "EGB_Budynek", "L"}), "EGB_Budynek, PL.1, lokalnyId=L");
    EXPECT_EQ(la::identity_label({"", "EGB_Budynek", "L"}), "EGB_Budynek, lokalnyId=L");
    EXPECT_EQ(la::database_name("EGB_Budynek"), "EGIB");
    EXPECT_EQ(la::database_name("GES_Rzedna"), "GESUT");
    EXPECT_EQ(la::database_name("OT_Skarpa"), "BDOT500");
    EXPECT_EQ(la::database_name("PrezentacjaGraficzna"), "");

    // The key is the trimmed text with spaces turned into "T", cut to 19 characters, which removes
    // the fraction and the offset.
    EXPECT_EQ(la::date_key(" 2023-05-01 12:00:00.123+02:00 "), "2023-05-01T12:00:00");
    // Two spaces become two "T"s. The cut to 19 characters then drops the last digit of the
    // seconds, so this key does not equal that of the well-formed date.
    EXPECT_EQ(la::date_key("2023-05-01  12:00:00"), "2023-05-01TT12:00:0");
    EXPECT_EQ(la::date_key("2023-05-01"), "2023-05-01");

    // The first id mixes upper and lower case and is still hexadecimal. The second differs only in
    // its first group, which the schema pattern accepts and the stricter one rejects. Both
    // patterns need the dashes.
    const std::string hex = "0a1B2c3D-0000-1111-2222-abcdefABCDEF";
    const std::string letters = "zzzzzzzz-0000-1111-2222-abcdefABCDEF";
    EXPECT_TRUE(la::HEX_UUID().search(hex));
    EXPECT_FALSE(la::HEX_UUID().search(letters));
    EXPECT_TRUE(la::XSD_LOCAL_ID().search(letters));
    EXPECT_FALSE(la::XSD_LOCAL_ID().search("zzzzzzzz00001111"));
}

TEST(records, center_extract_is_recognised_by_its_header_comment) {
    // The marker stands before the root element, so the check has to look at the nodes ahead of
    // the root it is given.
    const auto before = parse("<?xml version=\"1.0\"?>\n<!-- STAN NA DZIEŃ 2024-01-01 -->\n<r/>");
    EXPECT_TRUE(la::is_center_extract(before.root()));

    std::string fifth = "<r>";
    // The marker is the fifth comment and lies inside the root, so neither the first comment nor
    // the part before the root is the limit.
    for (int i = 1; i <= 5; ++i) {
        fifth += i == 5 ? "<!-- Data wydania: dzis -->" : "<!-- c -->";
    }
    fifth += "</r>";
    EXPECT_TRUE(la::is_center_extract(parse(fifth).root()));

    std::string late = "<r>";
    // Twenty other comments precede the marker, which is then no longer found: a phrase deep in
    // the data does not turn a file into an extract.
    for (int i = 1; i <= 21; ++i) {
        late += i == 21 ? "<a><!-- Data wydania --></a>" : "<!-- c -->";
    }
    late += "</r>";
    EXPECT_FALSE(la::is_center_extract(parse(late).root()));
    // A comment after the root element is not part of the header and does not count. No root at
    // all gives false as well.
    EXPECT_FALSE(la::is_center_extract(parse("<r/><!-- Data wydania -->").root()));
    EXPECT_FALSE(la::is_center_extract(std::nullopt));
}
