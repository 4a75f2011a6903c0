// The poles of a sketched overhead axis taken from the scene: the current
// poles for a current axis, the poles valid at its version start for a
// closed one, dated by the version data stored in the entities.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/plugin.hpp"
#include "sketchboard/feature_bridge/detail/overhead_axis.hpp"
#include "sketchboard/feature_bridge/tests/fixture.hpp"

namespace kal::sketchboard::feature_bridge {
namespace {

using testing::BridgeTest;

// SUPP becomes an INSERT and any other code an LWPOLYLINE. The attributes default to an empty map,
// which leaves the entity with no status and no dates.
EntityPtr scene_entity(const std::string& code, Value attributes = Value::map()) {
    EntityPtr e = kal::host::sheet_items::make_entity();
    e->entity_type = code == "SUPP" ? "INSERT" : "LWPOLYLINE";
    e->gml_code = code;
    e->gml_attributes = std::move(attributes);
    return e;
}

// Nests the dates under the key that holds the version context. An empty string stands for a date
// that is not set, so an entity with just a start counts as current, and a non-empty end_object
// closes an axis. The version id and object start stay blank, so that nothing but the version
// start can date the entity.
Value context(const char* start, const char* end_version = "", const char* end_object = "") {
    return Value::map(
        {{"_cad_source_version_context", Value::map({{"start_wersja_obiekt", start},
                                                     {"wersja_id", ""},
                                                     {"start_obiekt", ""},
                                                     {"koniec_wersja_obiekt", end_version},
                                                     {"koniec_obiekt", end_object}})}});
}

/// Registers the host before a fixture's importer is made (the fixture's
/// SetUp registers it afresh for the test itself).
struct HostFirst {
    // Registration comes last, after the registry is reset and the module unloaded, so that it
    // starts from an empty state.
    HostFirst() {
        kal::plugin::Registry::instance().reset_for_tests();
        unload_for_tests();
        testing::register_host();
    }
};

// The order of bases matters. C++ builds BridgeTest, then HostFirst, then the members, so the host
// is registered before the importer is constructed. SetUp would be too late, as GoogleTest calls
// it after the whole fixture exists.
class ScenePoles : public BridgeTest, private HostFirst {
protected:
    // The scene is not a parameter: it is read from the importer's _overhead_context_entities,
    // which each test fills before calling this.
    EntityList chosen(const DxfEntity& axis) {
        return detail::overhead_scene_poles(importer, axis);
    }
    GmlFileImporter importer{500};
};

TEST_F(ScenePoles, ACurrentAxisTakesTheCurrentPolesOnly) {
    // Each rejected entity below differs from an accepted pole in one respect, so a failure points
    // at a single rule.
    EntityPtr decoration = scene_entity("SUPP");
    decoration->is_decoration = true;
    EntityPtr planned = scene_entity("SUPP", Value::map({{"status", "p"}}));
    EntityPtr current = scene_entity("SUPP", Value::map({{"status", "i"}}));
    EntityPtr ended_object = scene_entity("SUPP");
    // An end can be stored in three places: this entity field, the version context, or a plain
    // attribute such as koniecWersjaObiekt. Any one of them rules the pole out for a current axis.
    ended_object->gml_koniec_obiekt = "2020-01-01T00:00:00";
    EntityPtr ended_version =
        scene_entity("SUPP", context("2019-01-01T00:00:00", "2020-01-01T00:00:00"));
    EntityPtr ended_by_key =
        scene_entity("SUPP", Value::map({{"koniecWersjaObiekt", "2020-01-01"}}));
    EntityPtr other = scene_entity("SUPN");
    EntityPtr current_too = scene_entity("SUPP", Value::list()); // no map: read as an empty one
    importer._overhead_context_entities = {decoration,   planned,       current,
                                           ended_object, ended_version, ended_by_key,
                                           other,        current_too,   nullptr};
    // The axis has no end date and is therefore current. The result keeps the scene's order, and
    // the null entry in the list is skipped.
    EXPECT_EQ(chosen(*scene_entity("SUEP")), (EntityList{current, current_too}));
    importer._overhead_context_entities.clear();
    EXPECT_TRUE(chosen(*scene_entity("SUEP")).empty());
}

TEST_F(ScenePoles, AClosedAxisTakesThePolesValidAtItsVersionStart) {
    const char* instant = "2020-06-01T00:00:00";
    // Validity includes its start and excludes its end. A pole starting exactly at the instant is
    // taken and one ending exactly then is not, while an end one second later keeps it.
    EntityPtr before = scene_entity("SUPP", context("2020-05-31T23:59:59"));
    EntityPtr after = scene_entity("SUPP", context("2020-06-01T00:00:01"));
    EntityPtr at = scene_entity("SUPP", context(instant));
    EntityPtr ended_at = scene_entity("SUPP", context("2020-01-01T00:00:00", instant));
    EntityPtr ended_after =
        scene_entity("SUPP", context("2020-01-01T00:00:00", "2020-06-01T00:00:01"));
    // A start that cannot be read as a date leaves the pole out.
    EntityPtr undated = scene_entity("SUPP", context("wczoraj"));
    EntityPtr planned = scene_entity("SUPP", context("2020-01-01T00:00:00"));
    // Its dates would qualify, so the status "p" alone must exclude it.
    planned->gml_attributes.set("status", "p");
    importer._overhead_context_entities = {before,      after,   at,     ended_at,
                                           ended_after, undated, planned};
    // The object's end closes the axis, and its version start is the instant at which the poles
    // are judged.
    EntityPtr axis = scene_entity("SUEP", context(instant, "", "2021-01-01T00:00:00"));
    EXPECT_EQ(chosen(*axis), (EntityList{before, at, ended_after}));

    // Without a readable version start nothing is chosen.
    axis = scene_entity("SUEP", context("", "", "2021-01-01T00:00:00"));
    // The axis is still closed by its object end, so it must not fall back to the current poles,
    // although the scene has some without an end.
    EXPECT_TRUE(chosen(*axis).empty());
}

TEST_F(ScenePoles, AnAxisWithoutItsContextIsDatedByItsAttributesThenItsVersionFields) {
    EntityPtr pole = scene_entity("SUPP", context("2020-01-01T00:00:00"));
    importer._overhead_context_entities = {pole};
    struct Case {
        const char* what;
        Value attributes;
        const char* version_id;
        const char* start_object;
        bool chosen;
    };
    // The pole is valid from 2020-01-01 with no end, so a 2021 axis takes it and a 2019 one does
    // not. In the first three rows the next source in line holds a date with the opposite answer,
    // which proves the precedence: attribute, then version id, then object start. The last row
    // leaves just the object start, one day too early.
    const Case cases[] = {
        {"start_wersja_obiekt", Value::map({{"start_wersja_obiekt", "2021-01-01T00:00:00"}}),
         "2019-01-01", "", true},
        {"startWersjaObiekt", Value::map({{"startWersjaObiekt", "2019-01-01T00:00:00"}}),
         "2021-01-01", "", false},
        {"gml_version_id", Value::map(), "2021-01-01T00:00:00", "2019-01-01", true},
        {"gml_start_obiekt", Value::map(), "", "2019-12-31T00:00:00", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EntityPtr axis = scene_entity("SUTP", c.attributes);
        // Closes the axis. Without an end it would be current and take the pole whatever its
        // start, and the rows expecting none would fail.
        axis->gml_koniec_obiekt = "2030-01-01T00:00:00";
        axis->gml_version_id = c.version_id;
        axis->gml_start_obiekt = c.start_object;
        EXPECT_EQ(chosen(*axis).size(), c.chosen ? 1u : 0u);
    }
}

// The context is a string on the pole and a list on the axis. Both are passed over, and the dates
// beside them are used: the pole starts in 2020, and the axis starts in 2021 and is closed in
// 2022, so the pole is valid at the axis's start.
TEST_F(ScenePoles, AContextThatIsNoMapIsReadAsEmpty) {
    EntityPtr pole =
        scene_entity("SUPP", Value::map({{"_cad_source_version_context", "2020"},
                                         {"start_wersja_obiekt", "2020-01-01T00:00:00"}}));
    importer._overhead_context_entities = {pole};
    EntityPtr axis =
        scene_entity("SUEP", Value::map({{"_cad_source_version_context", Value::list()},
                                         {"start_wersja_obiekt", "2021-01-01T00:00:00"},
                                         {"koniec_obiekt", "2022-01-01T00:00:00"}}));
    EXPECT_EQ(chosen(*axis), (EntityList{pole}));
}

} // namespace
} // namespace kal::sketchboard::feature_bridge
