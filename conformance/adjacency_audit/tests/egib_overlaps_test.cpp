// Contour overlaps (with the base file's memory of them), shared boundaries
// of like-labelled changed neighbours, gaps after historical parcels, a
// geometry failure on one pair, and the envelope index of the pair loops
// against the full scan.

#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "common/value/numbers.hpp"
#include "conformance/adjacency_audit/detail/egib_internal.hpp"
#include "conformance/adjacency_audit/tests/egib_fixture.hpp"

namespace aa = kal::conformance::adjacency_audit;
using namespace egib_fixture;

namespace {

aa::TopoCheckResult check(const std::string& body,
                          const std::optional<std::string>& base = std::nullopt) {
    return run(aa::check_egib_turboewid_relations, body, base);
}

std::vector<aa::TopoError> kind(const aa::TopoCheckResult& result,
                                const std::string& kind_or_prefix) {
    std::vector<aa::TopoError> out;
    for (const auto& e : result.errors) {
        if (e.area_kind == kind_or_prefix || e.message.rfind(kind_or_prefix, 0) == 0) {
            out.push_back(e);
        }
    }
    return out;
}

// Two land-use contours overlapping in the rectangle (0, 0)-(1, h), whose
// area w * h the library computes exactly for these coordinates.
std::string overlapping(double h, const std::string& extra_a = "", const std::string& extra_b = "",
                        const std::string& id_a = "A", const std::string& id_b = "B") {
    return land_use(id_a, rect(-10, -10, 1, h), "R", "5", extra_a) +
           land_use(id_b, rect(0, 0, 10, 10), "Ps", "6", extra_b);
}

} // namespace

TEST(EgibOverlaps, AreaThresholds) {
    struct Case {
        double h;
        const char* severity; // nullptr: no finding
        const char* shown;
    };
    const std::vector<Case> cases = {
        {0.0001, nullptr, ""},        {0.00010001, "warning", "0.0001"},
        {0.005, "warning", "0.0050"}, {0.01, "warning", "0.0100"},
        {0.0101, "error", "0.0101"},  {0.02, "error", "0.0200"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.h);
        const auto found = kind(check(overlapping(c.h)), aa::AREA_KIND_OVERLAP);
        ASSERT_EQ(found.size(), c.severity ? 1u : 0u);
        if (!c.severity) {
            continue;
        }
        const auto& e = found[0];
        EXPECT_EQ(e.severity, c.severity);
        const std::string first = std::string(c.severity) == "warning"
                                      ? "Mikro-nakladka / mozliwy was konturow "
                                      : "Nakladka konturow ";
        EXPECT_EQ(e.message, first + "EGB_KonturUzytkuGruntowego " + c.shown + " m2: R / Ps");
        EXPECT_EQ(e.gml_id, "A");
        EXPECT_EQ(e.gml_id_2, "B");
        ASSERT_NE(e.area, nullptr);
        EXPECT_DOUBLE_EQ(e.area->area(), c.h);
        ASSERT_TRUE(e.location.has_value());
        EXPECT_DOUBLE_EQ(e.location->first, 0.5);
        EXPECT_DOUBLE_EQ(e.location->second, c.h / 2);
    }
}

TEST(EgibOverlaps, ClassesNeverMixAndLinesAreNotSurfaces) {
    EXPECT_TRUE(kind(check(land_use("A", rect(0, 0, 10, 10), "R") +
                           soil_class("B", rect(5, 5, 15, 15), "R", "IV")),
                     aa::AREA_KIND_OVERLAP)
                    .empty());
    EXPECT_TRUE(kind(check(land_use("A", line({{0, 0}, {10, 10}, {0, 10}}), "R") +
                           land_use("B", rect(0, 0, 10, 10), "Ps")),
                     aa::AREA_KIND_OVERLAP)
                    .empty());
}

TEST(EgibOverlaps, BaseFileNotes) {
    const std::string current = overlapping(0.02, lid("LA"), lid("LB"));
    const auto note_of = [&](const std::optional<std::string>& base) {
        const auto found = kind(check(current, base), aa::AREA_KIND_OVERLAP);
        EXPECT_EQ(found.size(), 1u);
        if (found.empty()) {
            return std::string();
        }
        EXPECT_EQ(found[0].severity, "error"); // set by the present area only
        return found[0].message.substr(found[0].message.find("R / Ps") + 6);
    };
    EXPECT_EQ(note_of(std::nullopt), "");
    // The same two contours (by local id) overlapped by 0.5 m2.
    const std::string same_pair = land_use("X", rect(-10, -10, 1, 0.5), "R", "5", lid("LB")) +
                                  land_use("Y", rect(0, 0, 10, 10), "Ps", "6", lid("LA"));
    EXPECT_EQ(note_of(same_pair), " (odziedziczone z bazowego GML: 0.5000 m2)");
    // No base overlap at all.
    const std::string apart = land_use("X", rect(-10, -10, -1, -1), "R", "5", lid("LA")) +
                              land_use("Y", rect(0, 0, 10, 10), "Ps", "6", lid("LB"));
    EXPECT_EQ(note_of(apart), " (NOWA wzgledem bazowego GML)");
    // A base overlap of other contours lying 0.05 from the present one, or 0.06.
    const auto near_base = [](double gap) {
        return land_use("X", rect(-10, -10, 1, -gap), "R", "5", lid("N1")) +
               land_use("Y", rect(0, -gap - 0.3, 10, 10), "Ps", "6", lid("N2"));
    };
    EXPECT_EQ(note_of(near_base(0.05)), " (odziedziczone z bazowego GML: 0.3000 m2)");
    EXPECT_EQ(note_of(near_base(0.0625)), " (NOWA wzgledem bazowego GML)");
    // A base overlap of the other class does not count.
    const std::string other_class =
        soil_class("X", rect(-10, -10, 1, 0.02), "R", "IV", "5", lid("N1")) +
        soil_class("Y", rect(0, 0, 10, 10), "Ps", "", "6", lid("N2"));
    EXPECT_EQ(note_of(other_class), " (NOWA wzgledem bazowego GML)");
}

TEST(EgibSharedBoundaries, ChangedNeighboursWithOneIdentity) {
    // A is modified (its closed version is in the file), B unchanged; both 5.R.
    const auto pair = [](double height, bool changed) {
        return (changed ? land_use("A0", rect(0, 0, 10, height), "R", "5", lid("LA") + CLOSED)
                        : "") +
               land_use("A", rect(0, 0, 10, height), "R", "5", lid("LA")) +
               land_use("B", rect(10, 0, 20, height), "R", "5", lid("LB"));
    };
    const char* SHARED = "Sasiednie zmienione kontury ";
    auto found = kind(check(pair(3.456, true)), SHARED);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(
        found[0].message,
        "Sasiednie zmienione kontury EGB_KonturUzytkuGruntowego maja to samo oznaczenie 5.R i "
        "wspolna granice 3.46 m - sprawdz czy nie zostal was albo fragment do scalenia");
    EXPECT_EQ(found[0].severity, "warning");
    EXPECT_EQ(found[0].gml_id, "A");
    EXPECT_EQ(found[0].gml_id_2, "B");
    ASSERT_TRUE(found[0].location.has_value());
    EXPECT_DOUBLE_EQ(found[0].location->first, 5.0);
    EXPECT_DOUBLE_EQ(found[0].location->second, 3.456 / 2);
    EXPECT_TRUE(kind(check(pair(0.01, true)), SHARED).empty());
    EXPECT_EQ(kind(check(pair(0.0101, true)), SHARED).size(), 1u);
    EXPECT_TRUE(kind(check(pair(3.456, false)), SHARED).empty());
    // Identifier "0": changed, but no identity.
    EXPECT_TRUE(
        kind(check(land_use("A", rect(0, 0, 10, 3), "R") + land_use("B", rect(10, 0, 20, 3), "R")),
             SHARED)
            .empty());
}

namespace {

std::string historical(const std::string& id, const std::string& geometry) {
    return parcel(id, geometry, std::string(CLOSED));
}

} // namespace

TEST(EgibGaps, HistoricalParcelsAndTheirSuccessors) {
    const std::string split = parcel("N1", rect(0, 0, 5, 2)) + parcel("N2", rect(5, 0, 10, 2));
    EXPECT_TRUE(kind(check(historical("H", rect(0, 0, 10, 2)) + split), aa::AREA_KIND_GAP).empty());
    // A strip of 1 m by 2 m along the successors' edge left uncovered.
    const auto found =
        kind(check(historical("H", rect(0, 0, 10, 2)) + parcel("N1", rect(0, 0, 9, 2))),
             aa::AREA_KIND_GAP);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_NE(found[0].area, nullptr);
    const double gap = found[0].area->area();
    EXPECT_GT(gap, 1.85);
    EXPECT_LT(gap, 2.0);
    EXPECT_EQ(found[0].message, "Brak wypelnienia dzialka po wersji historycznej; luka ok. " +
                                    kal::py::fixed(gap, 3) + " m2");
    EXPECT_EQ(found[0].severity, "error");
    EXPECT_EQ(found[0].gml_id, "H");
    EXPECT_EQ(found[0].location, (aa::Location{5.0, 1.0}));
    // No successor overlapping by more than 0.01 m2: a parcel closed without successors.
    EXPECT_TRUE(
        kind(check(historical("H", rect(0, 0, 10, 2)) + parcel("N1", rect(9.996, 0, 20, 2))),
             aa::AREA_KIND_GAP)
            .empty());
    // A gap of 0.25 m2 beyond the 0.05 band is not reported; one just over it is.
    EXPECT_TRUE(kind(check(historical("H", rect(0, 0, 10, 1)) + parcel("N1", rect(0, 0, 9.7, 1))),
                     aa::AREA_KIND_GAP)
                    .empty());
    EXPECT_EQ(kind(check(historical("H", rect(0, 0, 10, 1)) + parcel("N1", rect(0, 0, 9.6, 1))),
                   aa::AREA_KIND_GAP)
                  .size(),
              1u);
}

TEST(EgibGaps, SelfCrossingSuccessorIsOneWarningAndTheCheckGoesOn) {
    // The bow-tie successor cannot be intersected; the gap left by the other
    // historical parcel is still reported, with the findings before it.
    const std::string bowtie = parcel("BT", polygon({{0, 0}, {10, 2}, {10, 0}, {0, 2}}));
    const auto result =
        check(parcel("D1", "", refs({"#X"})) + historical("H1", rect(0, 0, 10, 2)) + bowtie +
              historical("H2", rect(100, 0, 110, 2)) + parcel("N2", rect(100, 0, 109, 2)));
    const auto failures = kind(result, "Blad biblioteki geometrii dla pary obiektow H1 i BT");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].severity, "warning");
    EXPECT_EQ(failures[0].gml_id, "H1");
    EXPECT_EQ(failures[0].gml_id_2, "BT");
    const auto gaps = kind(result, aa::AREA_KIND_GAP);
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_EQ(gaps[0].gml_id, "H2");
    EXPECT_EQ(result.errors.front().message,
              "Dzialka ma mniej niz 3 referencje punktGranicyDzialki");
}

namespace {

// A random set of contours of both classes, areas and lines, with labels,
// identifiers and local ids drawn from small sets so that every kind of
// finding turns up.
std::string random_contours(std::mt19937& rng, int count, const std::string& prefix) {
    std::uniform_real_distribution<double> where(0.0, 60.0);
    std::uniform_real_distribution<double> size(0.2, 12.0);
    std::uniform_int_distribution<int> pick(0, 5);
    const char* labels[] = {"R", "Ps", "Bi", "Ls", "R", "W"};
    const char* idents[] = {"0", "1", "2", "0", "3", "1"};
    std::string body;
    for (int i = 0; i < count; ++i) {
        const std::string id = prefix + std::to_string(i);
        // Snap to a coarse grid so that edges meet, touch and share vertices.
        const double x = std::round(where(rng) * 4) / 4;
        const double y = std::round(where(rng) * 4) / 4;
        const double w = std::round(size(rng) * 4) / 4 + 0.25;
        const double h = std::round(size(rng) * 4) / 4 + 0.25;
        std::string geometry;
        switch (pick(rng) % 3) {
        case 0:
            geometry = rect(x, y, x + w, y + h);
            break;
        case 1:
            geometry = polygon({{x, y},
                                {x + w, y},
                                {x + w, y + 0.3},
                                {x + w, y + h},
                                {x + w / 2, y + h},
                                {x, y + h}});
            break;
        default:
            geometry = line({{x, y}, {x + w, y + h}, {x + w, y}});
        }
        const std::string extra = lid("L" + std::to_string(pick(rng) * 7 + i % 3));
        if (pick(rng) < 4) {
            body += land_use(id, geometry, labels[pick(rng)], idents[pick(rng)], extra);
        } else {
            body += soil_class(id, geometry, labels[pick(rng)], "IV", idents[pick(rng)], extra);
        }
    }
    return body;
}

} // namespace

TEST(EgibPairIndex, IndexedPairLoopsFindWhatTheFullScanFinds) {
    std::mt19937 rng(20261227);
    std::size_t total = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        std::string body = random_contours(rng, 40, "K");
        // Parcels: historical ones with successors, and points on their edges.
        std::uniform_real_distribution<double> where(0.0, 60.0);
        for (int i = 0; i < 8; ++i) {
            const double x = std::round(where(rng));
            const double y = std::round(where(rng));
            body += parcel("H" + std::to_string(i), rect(x, y, x + 6, y + 4), std::string(CLOSED)) +
                    parcel("N" + std::to_string(i), rect(x + (i % 3) * 0.5, y, x + 5, y + 4)) +
                    point("Q" + std::to_string(i), x + 2, y);
        }
        const std::string base = random_contours(rng, 30, "B");
        const auto doc = adjacency_fixture::collection(body);
        const auto base_doc = adjacency_fixture::collection(base);
        const auto root = doc.root();
        const auto base_root = base_doc.root();
        const aa::EgibCheckContext ctx{&root, nullptr, &base_root};
        const auto indexed = aa::detail::run_egib_relation_check(ctx, true);
        const auto full = aa::detail::run_egib_relation_check(ctx, false);
        ASSERT_EQ(indexed.errors.size(), full.errors.size());
        for (std::size_t i = 0; i < full.errors.size(); ++i) {
            EXPECT_EQ(indexed.errors[i], full.errors[i]) << full.errors[i].message;
        }
        total += full.errors.size();
    }
    EXPECT_GT(total, 200u);
}
