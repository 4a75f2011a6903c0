// The inheritance and contour-effect lists on a large register file, for the
// differential-export benchmark: reads the file with drawing_loader (timed),
// makes the drawing entities and one land-use contour over every parcel (the
// generated file holds none), then splits every hundredth parcel (the parcel
// deleted, its two halves new), moves a vertex of every hundredth contour
// (over other parcels) and every hundredth building 0.5 m inwards, and times
// the four choice lists, the supporting contours and the land-use rows of the
// new parcels, and the building relations.
//
//   bench_delta_publisher_effects <file>
//
// Prints the times and their ratio to the read; exits 1 when they take more
// than the read.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "bench/delta_publisher_standins.hpp"
#include "bench/timed_read.hpp"
#include "common/core/console.hpp"
#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/detail/all_stages.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"

namespace {

/// Moves the second vertex 0.5 m towards the centre of the outline.
void move_inward(kal::host::sheet_items::PointList& points) {
    // The mean runs over the points as stored, so a closing point that repeats the first corner
    // counts twice. The outline must hold at least two points, because the mean divides by the
    // size and points[1] is the vertex moved; main passes only outlines of four or more.
    double cx = 0.0;
    double cy = 0.0;
    for (const auto& [x, y] : points) {
        cx += x;
        cy += y;
    }
    cx /= static_cast<double>(points.size());
    cy /= static_cast<double>(points.size());
    auto& [x, y] = points[1];
    // The length is taken before x changes, so both steps use the same divisor and the move is 0.5
    // m along the line to the centre. With the vertex at (0, 0) and the centre at (3, 4) the
    // length is 5, and the vertex goes to (0.3, 0.4). A vertex already on the centre stays, which
    // avoids a division by zero.
    const double length = std::hypot(cx - x, cy - y);
    if (length > 0.0) {
        x += 0.5 * (cx - x) / length;
        y += 0.5 * (cy - y) / length;
    }
}

} // namespace

int main(int argc, char** argv) {
    // Wrong usage exits 2, which keeps it apart from the 1 that reports a ratio over the limit.
    if (argc != 2) {
        std::cerr << "uzycie: bench_delta_publisher_effects <plik>\n";
        return 2;
    }
    namespace dp = kal::sketchboard::delta_publisher;
    namespace dpd = kal::sketchboard::delta_publisher::detail;
    kal::bench::load_delta_publisher();

    using clock = std::chrono::steady_clock;
    const auto seconds = [](clock::time_point since) {
        return std::chrono::duration<double>(clock::now() - since).count();
    };
    // read_s is the yardstick: the total of the timed steps is divided by it at the end.
    auto [records, read_s] = kal::bench::timed_register_read(argv[1]);

    auto entities = dp::entities_from_register_objects(records);
    // New entities gather here and join the main list only after the loop, since growing that list
    // while iterating over it could invalidate the iterators. The halves of split parcels go into
    // both added and children as the same pointers, so what a later step writes to a child is also
    // seen through entities.
    dp::EntityList added;
    dp::EntityList children;
    dp::EntityList buildings;
    std::size_t parcels = 0;
    std::size_t contours = 0;
    std::size_t building_count = 0;
    for (const auto& ent : entities) {
        // Four stored points are the least accepted, which keeps points[1] in move_inward valid
        // for contours and buildings alike.
        if (ent->gml_status != "from_gml" || ent->points.size() < 4) {
            continue;
        }
        if (dpd::entity_is_egib_parcel(*ent)) {
            auto contour = kal::host::sheet_items::make_entity();
            contour->entity_type = "LWPOLYLINE";
            contour->gml_code = "EGUG";
            contour->gml_status = "from_gml";
            contour->gml_local_id = "u-" + ent->gml_local_id;
            contour->gml_version_id = ent->gml_version_id;
            contour->gml_przestrzen_nazw = ent->gml_przestrzen_nazw;
            contour->is_closed = true;
            contour->points = ent->points;
            // The original outline keeps the unmoved points, so a contour moved below differs from
            // its original in one vertex.
            contour->gml_original_points = ent->points;
            // contours is still the index of this contour here, as it grows only in the test
            // below: contours 0, 3, 6 get "R" and the others "B".
            contour->gml_attributes =
                kal::Value::map({{"ofu", kal::Value(contours % 3 == 0 ? "R" : "B")}});
            contour->gml_original_attributes = contour->gml_attributes;
            // Contours and parcels are counted in step, one contour for each parcel that gets this
            // far. Contours 50, 150, 250 are moved while parcels 0, 100, 200 are split, so a moved
            // contour never has the outline of a split parcel.
            if (contours++ % 100 == 50) {
                contour->gml_status = "modified";
                move_inward(contour->points);
            }
            added.push_back(contour);
            // The contour is already stored at this point, so parcels that are not split still get
            // theirs.
            if (parcels++ % 100 != 0) {
                continue;
            }
            // A split along the line between the middles of the first and the middle edge.
            const auto ring = dpd::open_ring_points(ent->points);
            // For a ring A B C D, k is 2: m0 is the middle of AB and mk the middle of CD. The
            // first half becomes m0 B C mk and the second mk D A m0. Both keep the direction of
            // the ring and share the edge between m0 and mk.
            const std::size_t k = ring.size() / 2;
            const auto mid = [](const dpd::Point& a, const dpd::Point& b) {
                return dpd::Point{(a.first + b.first) / 2, (a.second + b.second) / 2};
            };
            const dpd::Point m0 = mid(ring[0], ring[1]);
            // The remainder wraps only for a ring of two corners; from three corners up, k + 1 is
            // below the size.
            const dpd::Point mk = mid(ring[k], ring[(k + 1) % ring.size()]);
            dpd::PointList first = {m0};
            first.insert(first.end(), ring.begin() + 1, ring.begin() + static_cast<long>(k) + 1);
            first.push_back(mk);
            dpd::PointList second = {mk};
            second.insert(second.end(), ring.begin() + static_cast<long>(k) + 1, ring.end());
            second.push_back(ring[0]);
            second.push_back(m0);
            // The parent stays in entities with its outline, so the steps below meet the deleted
            // parcel together with its two new halves.
            ent->gml_status = "deleted";
            for (auto* outline : {&first, &second}) {
                auto child = kal::host::sheet_items::make_entity();
                child->entity_type = "LWPOLYLINE";
                child->gml_code = ent->gml_code;
                child->gml_status = "new";
                child->gml_przestrzen_nazw = ent->gml_przestrzen_nazw;
                child->is_closed = true;
                child->points = *outline;
                children.push_back(child);
                added.push_back(child);
            }
        } else if (dpd::entity_is_egib_building(*ent)) {
            buildings.push_back(ent);
            if (building_count++ % 100 == 0) {
                ent->gml_status = "modified";
                move_inward(ent->points);
            }
        }
    }
    entities.insert(entities.end(), added.begin(), added.end());

    // The step runs to its end before the clock is read again. Steps that return the size of a
    // temporary list also destroy that list inside the timed span.
    const auto timed = [&](auto&& step) {
        const auto start = clock::now();
        const auto size = step();
        return std::make_pair(seconds(start), size);
    };
    // These two calls run outside timed, so their cost does not enter total_s. Setting the
    // variable is enough, whatever its value.
    if (std::getenv("KAL_BENCH_DEBUG") != nullptr) {
        std::printf("efekty: %zu, dzialki w mocy: %zu\n",
                    dpd::changed_egib_contour_effects(entities).size(),
                    dpd::active_egib_parcels(entities).size());
    }
    const auto [addresses_s, addresses] = timed([&] {
        return dp::znajdz_niejednoznaczne_dziedziczenie_adresow_egib(entities, "", true).size();
    });
    const auto [jrg2_s, jrg2] = timed([&] {
        return dp::znajdz_niejednoznaczne_dziedziczenie_jrg2_egib(entities, "", true).size();
    });
    const auto [kw_s, kw] =
        timed([&] { return dp::znajdz_przypisania_kw_egib(entities, "", true).size(); });
    const auto [contour_s, affected] =
        timed([&] { return dp::znajdz_dzialki_dla_zmienionych_konturow_egib(entities).size(); });
    const auto [supporting_s, supporting] =
        timed([&] { return dpd::egib_supporting_contours_for_parcels(entities, children).size(); });
    // The figure returned is the number of halves handed in, not the number of rows that changed;
    // the building step below reports its size in the same way.
    const auto [landuse_s, refreshed] = timed([&] {
        dpd::refresh_egib_parcel_klasouzytki_from_spatial(children, entities);
        return children.size();
    });
    const auto [buildings_s, related] = timed([&] {
        dpd::refresh_egib_spatial_relations(buildings, entities, "PL.BENCH", "2030-01-01T00:00:00");
        return buildings.size();
    });
    const double total_s =
        addresses_s + jrg2_s + kw_s + contour_s + supporting_s + landuse_s + buildings_s;
    // A read time of zero gives ratio 0, which passes the limit instead of dividing by zero.
    const double ratio = read_s > 0 ? total_s / read_s : 0.0;
    std::printf("obiekty: %zu, dzialki: %zu (podzielone %zu), kontury: %zu, budynki: %zu\n",
                records.size(), parcels, children.size() / 2, contours, building_count);
    std::printf(
        "adresy: %zu w %.3f s, JRG2: %zu w %.3f s, KW: %zu w %.3f s, pod konturami: %zu w %.3f s, "
        "kontury wspierajace: %zu w %.3f s, klasouzytki: %zu w %.3f s, budynki: %zu w %.3f s\n",
        addresses, addresses_s, jrg2, jrg2_s, kw, kw_s, affected, contour_s, supporting,
        supporting_s, refreshed, landuse_s, related, buildings_s);
    std::printf(
        "odczyt drawing_loader: %.3f s, listy i relacje: %.3f s, stosunek: %.3f (limit 1)\n",
        read_s, total_s, ratio);
    return ratio <= 1.0 ? 0 : 1;
}
