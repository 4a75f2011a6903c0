// The validity periods read once answer as the plain historical look-up over
// the same candidates: every tie at a start or an end, the two kinds of time,
// undatable candidates, and many candidates at once.

#include <cstddef>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sketchboard/feature_bridge/detail/historical_validity.hpp"
#include "sketchboard/feature_bridge/tests/styles_fixture.hpp"

namespace kal::sketchboard::feature_bridge {
namespace {

using namespace testing;

class HistoricalValidityTest : public StylesTest {
protected:
    void SetUp() override {
        StylesTest::SetUp();
        importer = std::make_unique<GmlFileImporter>();
    }
    /// A pole object (code "SUPP") with its version start and ends.
    static GMLObjectPtr pole(const std::string& start, const std::string& end_version = "",
                             const std::string& end = "") {
        GMLObjectPtr obj =
            make_object("GES_InneUrzadzeniaTowarzyszace", {{"rodzaj_urzadzenia", "p"}});
        obj->start_wersja_obiekt = start;
        obj->koniec_wersja_obiekt = end_version;
        obj->koniec_obiekt = end;
        return obj;
    }
    static GMLObjectPtr moment(const std::string& start) {
        GMLObjectPtr obj = make_object("GES_PrzewodElektroenergetyczny");
        obj->start_wersja_obiekt = start;
        obj->koniec_obiekt = "2030-01-01T00:00:00";
        return obj;
    }

    /// Both answers for the moment, the plain one as positions in the list.
    void expect_same(const std::vector<GMLObjectPtr>& candidates,
                     const detail::HistoricalValidity& index, const std::string& start) {
        SCOPED_TRACE("moment " + start);
        const GMLObjectPtr obj = moment(start);
        const auto [objects, plain_partial] =
            importer->_historical_edge_objects(*obj, {"SUPP"}, &candidates);
        std::vector<std::size_t> plain;
        std::size_t next = 0;
        for (const GMLObjectPtr& found : objects) {
            while (next < candidates.size() && candidates[next] != found) {
                ++next;
            }
            plain.push_back(next++);
        }
        const auto [fast, fast_partial] = index.valid_at(*obj);
        EXPECT_EQ(fast, plain);
        EXPECT_EQ(fast_partial, plain_partial);
    }

    std::unique_ptr<GmlFileImporter> importer; // made once the host is there
};

TEST_F(HistoricalValidityTest, EveryTieAndEveryUndatableCandidateAnswersAsThePlainLookUp) {
    const std::vector<GMLObjectPtr> candidates = {
        pole("2020-05-01T00:00:00"),                                    // 0 starts at the moment
        pole("2020-05-01T00:00:00.000001"),                             // 1 starts just after
        pole("2020-04-30T23:59:59.999999"),                             // 2 starts just before
        pole("2020-04-01", "2020-05-01T00:00:00"),                      // 3 ends at the moment
        pole("2020-04-01", "2020-05-01T00:00:00.000001"),               // 4 ends just after
        pole("2020-04-01", "2020-04-30T23:59:59.999999"),               // 5 ends just before
        pole("2020-04-01", "2021-01-01", "2020-05-01T00:00:00"),        // 6 the earlier end rules
        pole("2020-04-01", "2020-05-01T00:00:00", "2021-01-01"),        // 7 either way round
        pole("2020-04-01", "2021-01-01", "2020-05-01T00:00:00.000001"), // 8 both ends after
        pole("2020-04-01", "2020-04-01"),                               // 9 end at start: undatable
        pole("2020-04-01", "", "2020-03-31"),                           // 10 end before start
        pole("2020-04-01", "", "jutro"),                                // 11 unreadable end
        pole("wczoraj"),                                                // 12 unreadable start
        pole(""),                                                       // 13 no start
        pole("2020-04-01", "2020-06-01T00:00:00Z"),                     // 14 ends of the other kind
        pole("2020-05-01T00:00:00Z"),                                   // 15 aware start
        pole("2020-05-01T02:00:00+02:00", "2020-05-02T00:00:00+00:00"), // 16 the same instant
        nullptr,                                                        // 17 no object at all
        pole("2019-01-01"),                                             // 18 after all of them
    };
    const detail::HistoricalValidity index(candidates);
    for (const char* start :
         {"2020-05-01T00:00:00", "2020-05-01", "2020-04-30T23:59:59.999999",
          "2020-05-01T00:00:00.000001", "2020-05-01T00:00:00Z", "2020-05-01T01:59:59.999999+02:00",
          "2020-05-01T00:00:00+00:00", "1999-01-01", "2025-01-01T00:00:00", "nie-data", ""}) {
        expect_same(candidates, index, start);
    }
}

TEST_F(HistoricalValidityTest, ManyCandidatesOnAFewInstantsAnswerAsThePlainLookUp) {
    // Starts and ends drawn from a handful of instants, so that many
    // candidates tie with each other and with the moments asked for.
    const std::vector<std::string> instants = {"2020-01-01T00:00:00",
                                               "2020-01-01T00:00:00.000001",
                                               "2020-06-01",
                                               "2020-06-01T00:00:00Z",
                                               "2021-01-01T00:00:00+01:00",
                                               "2021-01-01",
                                               "2022-01-01",
                                               "",
                                               "zly"};
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<std::size_t> pick(0, instants.size() - 1);
    std::uniform_int_distribution<int> ends(0, 3);
    std::vector<GMLObjectPtr> candidates;
    for (int i = 0; i < 600; ++i) {
        const int kind = ends(rng);
        candidates.push_back(pole(instants[pick(rng)], kind & 1 ? instants[pick(rng)] : "",
                                  kind & 2 ? instants[pick(rng)] : ""));
    }
    const detail::HistoricalValidity index(candidates);
    for (const std::string& start : instants) {
        expect_same(candidates, index, start);
    }
    // A list of datable candidates alone answers complete where the plain one does.
    std::vector<GMLObjectPtr> dated;
    for (int i = 0; i < 300; ++i) {
        dated.push_back(pole(i % 2 ? "2020-01-01" : "2020-06-01", i % 3 ? "" : "2021-01-01"));
    }
    const detail::HistoricalValidity dated_index(dated);
    for (const char* start : {"2020-01-01", "2020-06-01", "2021-01-01", "2019-12-31"}) {
        expect_same(dated, dated_index, start);
        EXPECT_FALSE(dated_index.valid_at(*moment(start)).second);
    }
    EXPECT_EQ(dated_index.valid_at(*moment("2020-01-01")).first.size(), 150u);
    EXPECT_EQ(dated_index.valid_at(*moment("2020-06-01")).first.size(), 300u);
}

} // namespace
} // namespace kal::sketchboard::feature_bridge
