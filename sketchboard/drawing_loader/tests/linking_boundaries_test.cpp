// The elevation and manhole links at the edges of their rules: the nearest
// parent centre at an exact tie and just either side of it, and references
// that resolve only without a source store (case, bare local ids, other
// versions), so that a reader with a store links by exact gml:id alone.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/register_features/register_features.hpp"
#include "sketchboard/drawing_loader/detail/geometry.hpp"
#include "sketchboard/drawing_loader/detail/gesut_links.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/drawing_loader/tests/fixtures.hpp"

namespace kal::sketchboard::drawing_loader::detail {
namespace {

// Each test builds a few objects by hand, puts them in a fresh importer, runs one link function
// and reads the outcome from the objects' fields and attributes. No file is parsed, so the ids and
// references below are the whole input.
class linking_boundaries : public testing::StandinTest {};

constexpr const char* kNs = "PL.PZGiK.101.GESUT";

// The gml:id is joined as namespace, local id and version, so elevation("R1") gets
// "PL.PZGiK.101.GESUT_R1_V1", the id the reference table below spells out. Coordinates stay unset,
// and a test that compares distances must add them.
GMLObjectPtr elevation(const std::string& local_id, const std::string& version = "V1") {
    auto point = GMLObject::make("GES_Rzedna");
    point->lokalny_id = local_id;
    point->przestrzen_nazw = kNs;
    point->wersja_id = version;
    point->gml_id = std::string(kNs) + "_" + local_id + "_" + version;
    return point;
}

// The references are stored exactly as given, with any "#", blanks or odd case, so the link
// function has to cope with them itself. The single coordinate makes the parent's centre equal to
// `at`.
GMLObjectPtr device(const std::string& local_id, Point at, const std::vector<std::string>& refs) {
    auto parent = GMLObject::make("GES_UrzadzeniaSiecWodociagowa");
    parent->lokalny_id = local_id;
    parent->przestrzen_nazw = kNs;
    parent->gml_id = std::string(kNs) + "_" + local_id + "_V1";
    parent->coordinates = {at};
    ValueList items;
    for (const auto& ref : refs) {
        items.emplace_back(ref);
    }
    parent->attributes.set("_rzedna_refs", Value::list(std::move(items)));
    return parent;
}

// Holds no bytes and only a bare root element, so it offers nothing to resolve a reference with.
// What changes the results below is that the importer has a store at all.
struct EmptyStore : SourceStore {
    std::string original_bytes() const override { return {}; }
    xml::Element interpretation_root() const override { return testing::element("<gml:x/>"); }
};

TEST_F(linking_boundaries, the_nearest_parent_centre_keeps_the_first_at_an_exact_tie) {
    // The point stands at the origin; the first parent's centre is 3 away
    // (squared 9), the second's just nearer, exactly as near, or just farther.
    struct Case {
        const char* name;
        Point second;
        Point expected;
    };
    // A shift of 0.0000001 moves the squared distance from 9 to about 8.9999994 or 9.0000006.
    // Single precision would round both distances to 3 and turn the first row into a tie, so the
    // coordinates need double precision.
    const Case cases[] = {
        {"second just nearer", {0, -2.9999999}, {0, -2.9999999}},
        {"exact tie: the first parent met", {3, 0}, {0, 3}},
        {"exact tie on the other side", {0, -3}, {0, 3}},
        {"second just farther", {0, -3.0000001}, {0, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RORIZUImporter importer;
        auto point = elevation("R1");
        point->coordinates = {{0, 0}};
        // Device A comes before B, and that order decides a tie. The bare "R1" references resolve
        // because this importer has no source store.
        importer.objects = {point, device("A", {0, 3}, {"R1"}), device("B", c.second, {"R1"})};
        link_gesut_rzedne(importer);
        // Both parents must be linked before the choice between them means anything; otherwise a
        // lost link to B could pass for A winning.
        ASSERT_EQ(point->attributes["linked_parent_centers"].size(), 2u);
        EXPECT_EQ(point->get_field("linked_parent_center"), point_to_value(c.expected));
        EXPECT_EQ(point->attributes["linked_parent_center"], point_to_value(c.expected));
    }
}

TEST_F(linking_boundaries,
       a_reader_with_a_source_store_links_elevation_points_by_exact_gml_id_only) {
    struct Case {
        const char* ref;
        bool plain;
        bool with_store;
    };
    // The first two rows still match exactly once the "#" and outer blanks are dropped. The next
    // four differ in case, lack the namespace and version, or name V9 where the point has V1. R2
    // names no object here, so it must fail even under the looser matching.
    const Case cases[] = {
        {"#PL.PZGiK.101.GESUT_R1_V1", true, true},
        {" #PL.PZGiK.101.GESUT_R1_V1 ", true, true},
        {"#pl.pzgik.101.gesut_r1_v1", true, false},
        {"R1", true, false},
        {"r1", true, false},
        {"PL.PZGiK.101.GESUT_R1_V9", true, false},
        {"#PL.PZGiK.101.GESUT_R2_V1", false, false},
    };
    for (const bool store : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.ref) + (store ? " with a store" : " without a store"));
            // Linking writes into the objects, so each case needs its own importer and objects.
            RORIZUImporter importer;
            if (store) {
                importer.source_store = std::make_shared<EmptyStore>();
            }
            auto point = elevation("R1");
            auto parent = device("D1", {0, 0}, {c.ref});
            importer.objects = {point, parent};
            link_gesut_rzedne(importer);
            const bool linked = store ? c.with_store : c.plain;
            // The link is checked from both ends, and an unresolved reference must read as an
            // empty list on each.
            EXPECT_EQ(parent->get_field("linked_rzedna_local_ids"),
                      linked ? Value::list({Value("R1")}) : Value::list());
            EXPECT_EQ(point->get_field("linked_parent_local_ids"),
                      linked ? Value::list({Value("D1")}) : Value::list());
        }
    }
}

TEST_F(linking_boundaries, a_reader_with_a_source_store_links_manholes_by_exact_gml_id_only) {
    struct Case {
        const char* ref;
        bool plain;
        bool with_store;
    };
    const Case cases[] = {
        {"#NS_K1_V1", true, true}, {"#ns_k1_v1", true, false},  {"K1", true, false},
        {"NS_K1_V9", true, false}, {"#NS_K2_V1", false, false},
    };
    for (const bool store : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.ref) + (store ? " with a store" : " without a store"));
            RORIZUImporter importer;
            if (store) {
                importer.source_store = std::make_shared<EmptyStore>();
            }
            // Both objects have the same class, so only the two attributes set on the manhole mark
            // it as the one seeking a parent.
            auto chamber = GMLObject::make("GES_UrzadzeniaSiecKanalizacyjna");
            chamber->lokalny_id = "K1";
            chamber->gml_id = "NS_K1_V1";
            auto manhole = GMLObject::make("GES_UrzadzeniaSiecKanalizacyjna");
            manhole->attributes.set("linked_wlaz_parent_ref", Value(c.ref));
            manhole->attributes.set("linked_wlaz_parent_relation", Value("wlazKomora"));
            importer.objects = {chamber, manhole};
            link_gesut_wlaz_parents(importer);
            const bool linked = store ? c.with_store : c.plain;
            // Unlike the elevation lists, an unresolved manhole link must leave the attribute
            // absent altogether.
            EXPECT_EQ(manhole->attributes.contains("wlaz_komora_local_id"), linked);
            if (linked) {
                EXPECT_EQ(manhole->attributes["wlaz_komora_local_id"], Value("K1"));
            }
        }
    }
}

} // namespace
} // namespace kal::sketchboard::drawing_loader::detail
