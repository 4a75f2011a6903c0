/*
 * Calls the planning helpers of the importer directly on small hand-made values, without a file or
 * a reader. One reader map goes through both identity helpers, which turn it into a flat attribute
 * map and into the identity fields of an entity. Null or absent input has to come out as empty
 * text or empty lists. The static helpers run as plain tests, while the others use the bridge
 * fixture, and the fill test needs its palette registered partway through.
 */
#include <string>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/value.hpp"
#include "host/zoning_plan_palette/zoning_plan_palette.hpp"
#include "sketchboard/feature_bridge/tests/fixture.hpp"

namespace fb = kal::sketchboard::feature_bridge;
using fb::testing::BridgeTest;
using Importer = fb::GmlFileImporter;
using kal::Value;

TEST_F(BridgeTest, ZoneFillFromThePaletteOrNone) {
    // With fill off the answer is -1 for known and unknown zones alike, and no palette is needed
    // for it.
    const Importer without_fill({.mpzp_area_fill = false});
    EXPECT_EQ(without_fill._mpzp_fill_aci("1MN", "MN"), -1);
    EXPECT_EQ(without_fill._mpzp_fill_aci("nieznane"), -1);

    const Importer with_fill;
    // Must run before the palette is registered: with fill on, a missing palette is an error and
    // not a silent "no fill".
    EXPECT_THROW(with_fill._mpzp_fill_aci("1MN"), kal::ImportError);
    // Registered after the importer was made, which shows that the palette is looked up at the
    // time of the call.
    auto palette = kal::host::zoning_plan_palette::register_standin();
    std::string seen;
    palette->get_strefa_fill_aci = [&seen](const std::string& oznaczenie,
                                           const std::string& symbol) {
        seen = oznaczenie + "|" + symbol;
        return 42;
    };
    // The palette's answer passes through unchanged, and `seen` proves the argument order:
    // designation first, symbol second.
    EXPECT_EQ(with_fill._mpzp_fill_aci("1MN", "MN"), 42);
    EXPECT_EQ(seen, "1MN|MN");
}

TEST(PlanningIdentity, ReferenceMaps) {
    // Null still gives all three keys, so readers of the map need not test for them.
    const Value empty = Importer::_mpzp_reference_dict(Value());
    EXPECT_EQ(empty, Value::map({{"href", ""}, {"title", ""}, {"text", ""}}));
    const Value reference = Importer::_mpzp_reference_dict(
        Value::map({{"href", "http://akt"}, {"title", Value()}, {"text", "uchwala"}}));
    EXPECT_EQ(reference, Value::map({{"href", "http://akt"}, {"title", ""}, {"text", "uchwala"}}));
    // Spells out the key order; the expected text ends in a comma because one follows each key.
    std::string keys;
    for (const auto& [key, value] : reference.as_map()) {
        keys += key + ",";
    }
    EXPECT_EQ(keys, "href,title,text,");
}

TEST_F(BridgeTest, IdentityAttributesAndEntityIdentity) {
    const Importer importer;
    // The version is the number 0 and the identifier is null; both are expected as "" below.
    const Value zone = Value::map(
        {{"gml_id", "PL.1"},
         {"app_namespace", "urn:app"},
         {"app_class", "StrefaPlanistyczna"},
         {"gml_identifier", Value()},
         {"identyfikator",
          Value::map({{"przestrzen_nazw", "PL.ZIPPZP"}, {"lokalny_id", "12"}, {"wersja_id", 0}})}});
    // The index is given as a number and the count as the text "3"; both come out as numbers.
    const Value attrs = importer._mpzp_identity_attrs(zone, Value(2), Value("3"));
    EXPECT_EQ(attrs, Value::map({{"app_gml_id", "PL.1"},
                                 {"app_namespace", "urn:app"},
                                 {"app_class", "StrefaPlanistyczna"},
                                 {"gml_identifier", ""},
                                 {"iip_przestrzen_nazw", "PL.ZIPPZP"},
                                 {"iip_lokalny_id", "12"},
                                 {"iip_wersja_id", ""},
                                 {"app_part_index", 2},
                                 {"app_part_count", 3}}));
    // Text that is no number is refused instead of being replaced by a default.
    EXPECT_THROW(importer._mpzp_identity_attrs(zone, Value("dwa"), Value(3)), kal::ValueError);

    fb::DxfEntity entity;
    importer._mpzp_entity_identity(entity, zone);
    EXPECT_EQ(entity.gml_local_id, "12");
    EXPECT_EQ(entity.gml_version_id, "");
    EXPECT_EQ(entity.gml_przestrzen_nazw, "PL.ZIPPZP");
    // A leftover value shows that absent identity clears the fields. The gml_id "PL.2" does not
    // step in for the missing local id.
    entity.gml_version_id = "stare";
    importer._mpzp_entity_identity(entity, Value::map({{"gml_id", "PL.2"}}));
    EXPECT_EQ(entity.gml_local_id, "");
    EXPECT_EQ(entity.gml_version_id, "");
    EXPECT_EQ(entity.gml_przestrzen_nazw, "");
    // Even an empty object gets the iip_ keys, since find has to return a value here.
    const Value bare = importer._mpzp_identity_attrs(Value::map(), Value(1), Value(1));
    EXPECT_EQ(bare.find("iip_lokalny_id")->as_str(), "");
}

// A part comes in two forms: a bare list of points, which is an outline without holes, or a map of
// exterior and interiors. Null holes mean none, and a null part gives an empty outline.
TEST(PlanningIdentity, PartRings) {
    const Value ring =
        Value::list({Value::tuple({0.0, 0.0}), Value::tuple({0.0, 1.0}), Value::tuple({1.0, 1.0})});
    const auto [outer, holes] = Importer::_mpzp_part_rings(ring);
    EXPECT_EQ(outer, ring.elements());
    EXPECT_TRUE(holes.empty());
    const auto [outer2, holes2] = Importer::_mpzp_part_rings(
        Value::map({{"exterior", ring}, {"interiors", Value::list({ring})}}));
    EXPECT_EQ(outer2, ring.elements());
    ASSERT_EQ(holes2.size(), 1u);
    EXPECT_EQ(holes2[0], ring);
    const auto [outer3, holes3] =
        Importer::_mpzp_part_rings(Value::map({{"exterior", ring}, {"interiors", Value()}}));
    EXPECT_EQ(outer3.size(), 3u);
    EXPECT_TRUE(holes3.empty());
    EXPECT_TRUE(Importer::_mpzp_part_rings(Value()).first.empty());
}
