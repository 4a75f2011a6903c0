/*
 * Feeds a small register document to the extractor and checks one full history and the two cases
 * that yield null.
 */
#include <gtest/gtest.h>

#include "common/value/json.hpp"
#include "common/xml/xml.hpp"
#include "host/ledger_timeline_reader/ledger_timeline_reader.hpp"

namespace kal::host::ledger_timeline_reader {
namespace {

TEST(LedgerTimelineReader, StatesOfOneParcelByLocalIdentifier) {
    // A_2 stands before A_1 in the file although its version starts later, so the expected output
    // proves the sort by start. Asking through A_2 must still return both states.
    const auto document = xml::parse(R"(<r>
      <EGB_DzialkaEwidencyjna id="A_2"><lokalnyId>L1</lokalnyId><startWersjaObiekt>2024</startWersjaObiekt></EGB_DzialkaEwidencyjna>
      <EGB_DzialkaEwidencyjna id="A_1"><lokalnyId>L1</lokalnyId><startWersjaObiekt>2020</startWersjaObiekt><koniecWersjaObiekt>2024</koniecWersjaObiekt></EGB_DzialkaEwidencyjna>
      <EGB_DzialkaEwidencyjna id="B"><lokalnyId>L2</lokalnyId></EGB_DzialkaEwidencyjna>
      <EGB_DzialkaEwidencyjna id="C"/>
    </r>)",
                                     xml::ParserConfig{});
    IdEntries ids;
    for (const auto& child : document.root().element_children()) {
        ids.emplace_back(*child.get("id"), child);
    }
    EgibHistoryExtractor extractor(document.root(), ids, {}, Value::map({{"path", "/x.gml"}}));
    EXPECT_EQ(
        json::dumps(extractor.extract_for_parcel(ids[0].second)),
        R"({"lokalny_id": "L1", "zrodlo": "/x.gml", "stany": [)"
        R"({"gml_id": "A_1", "start_wersja_obiekt": "2020", "koniec_wersja_obiekt": "2024"}, )"
        R"({"gml_id": "A_2", "start_wersja_obiekt": "2024", "koniec_wersja_obiekt": ""}]})");
    // B has a local identifier but no dates, so its single state is found and then rejected.
    EXPECT_TRUE(extractor.extract_for_parcel(ids[2].second).is_none());
    // C has no local identifier, so it was never indexed and the search for "" finds nothing.
    EXPECT_TRUE(extractor.extract_for_parcel(ids[3].second).is_none());
}

} // namespace
} // namespace kal::host::ledger_timeline_reader
