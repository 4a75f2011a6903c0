// Sketch enrichment of drawn and edited entities, and the regeneration of
// multi-part sources.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "host/feature_code_tables/feature_code_tables.hpp"
#include "host/map_ratio/map_ratio.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/detail/linear_marks.hpp"
#include "sketchboard/feature_bridge/detail/linear_regeneration.hpp"
#include "sketchboard/feature_bridge/detail/overhead_axis.hpp"
#include "sketchboard/feature_bridge/detail/sketch_services.hpp"
#include "sketchboard/feature_bridge/detail/sketched_areas.hpp"
#include "sketchboard/feature_bridge/tests/styles_fixture.hpp"

namespace kal::sketchboard::feature_bridge {
namespace {

using namespace testing;
using detail::Points;

// Builds a one-entity list whose technical_role tells which operation was called; roles() reads it
// back. The flag stays false for the gate and wicket arcs, so a test that finds it true knows the
// enrichment set it.
EntityList one(const std::string& role, bool decoration = false) {
    EntityPtr entity = kal::host::sheet_items::make_entity();
    entity->entity_type = "LWPOLYLINE";
    entity->technical_role = role;
    entity->is_decoration = decoration;
    return {entity};
}

/// Sketch operations that answer with one entity named after the operation.
class SketchMarkers : public detail::SketchDecorationServices {
public:
    // Tests switch this through the shared pointer kept in the fixture, so it takes effect on
    // services that are already installed.
    bool fail = false;
    EntityList regenerate_bdot_linear(GmlFileImporter&, DxfEntity&) const override {
        return one("linear", true);
    }
    EntityList regenerate_linear_profile(GmlFileImporter&, DxfEntity& entity) const override {
        // Changes the entity passed in as well as returning a new one, so the caller's entity has
        // lineweight 0 after this call.
        entity.lineweight = 0;
        EntityList made = one("profile", true);
        // Filled in on purpose: ProfilesAndOverheadLines checks that the source's status does not
        // replace it.
        made[0]->gml_status = "own";
        return made;
    }
    EntityList prepare_overhead_axis(GmlFileImporter&, DxfEntity&) const override {
        return one("overhead", true);
    }
    EntityList generate_gate_arcs(GmlFileImporter&, const Points&, const std::string&,
                                  int) const override {
        return one("gate");
    }
    EntityList generate_wicket_arc(GmlFileImporter&, const Points&, const std::string&,
                                   int) const override {
        return one("wicket");
    }
    EntityList generate_fill_symbols_by_code(GmlFileImporter&, const std::string&, const Points&,
                                             const std::string&, int) const override {
        // The one operation that can fail. Otherwise it returns an empty list, so fill symbols
        // never add to the entity counts that the tests expect.
        if (fail) {
            throw kal::ValueError("zły symbol");
        }
        return {};
    }
};

// Fixture that routes the sketch operations to SketchMarkers, so a test can see which branch
// enrich_sketched_entity took without depending on real geometry. Labels, inner outlines, stair
// treads and regenerated parts do not come from the markers, and the tests check those by content.
// The services are set through a free function and not on the importer, so they have to be
// installed before the call and removed afterwards.
class EnrichTest : public StylesTest {
protected:
    void SetUp() override {
        StylesTest::SetUp();
        kal::host::feature_code_tables::register_standin();
        markers = std::make_shared<SketchMarkers>();
        detail::set_sketch_decoration_services(markers);
    }
    void TearDown() override {
        // Removed before the base class tears down, so the markers do not stay installed for tests
        // that follow.
        detail::set_sketch_decoration_services(nullptr);
        StylesTest::TearDown();
    }
    // Makes a 10 by 10 square whose closing vertex is not repeated, which puts the mean of its
    // vertices at (5, 5). Colour 3 and lineweight 25 are the values that later checks use to tell
    // an untouched entity from a restyled one.
    static EntityPtr sketched(const std::string& code, bool closed,
                              kal::Value attrs = kal::Value::map()) {
        EntityPtr entity = kal::host::sheet_items::make_entity();
        entity->entity_type = "LWPOLYLINE";
        entity->gml_code = code;
        entity->layer = "SK";
        entity->color = 3;
        entity->lineweight = 25;
        entity->is_closed = closed;
        entity->points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
        entity->gml_attributes = std::move(attrs);
        return entity;
    }
    static std::vector<std::string> roles(const EntityList& list) {
        std::vector<std::string> out;
        for (const EntityPtr& e : list) {
            // Labels are identified by their text, everything else by its role: a label H appears
            // as "TEXT:H", a gate marker as "gate".
            out.push_back(e->entity_type == "TEXT" ? "TEXT:" + e->text_content : e->technical_role);
        }
        return out;
    }
    std::shared_ptr<SketchMarkers> markers;
    GmlFileImporter& imp() {
        if (!m_importer) {
            m_importer.emplace(500);
        }
        return *m_importer;
    }
    std::optional<GmlFileImporter> m_importer;
};

kal::Value attrs_of(std::initializer_list<std::pair<std::string, kal::Value>> items) {
    kal::Value map = kal::Value::map();
    for (const auto& [k, v] : items) {
        map.set(k, v);
    }
    return map;
}

TEST_F(EnrichTest, GuardAndCodesWithoutDecoration) {
    EntityPtr no_code = sketched("", true);
    EXPECT_TRUE(imp().enrich_sketched_entity(no_code).empty());
    // The code alone is not enough: EGBT is decorated as a polyline, but with these entity types
    // it gives nothing and the lineweight stays as it was.
    for (const char* type : {"TEXT", "CIRCLE", "HATCH", "INSERT"}) {
        EntityPtr other = sketched("EGBT", true);
        other->entity_type = type;
        EXPECT_TRUE(imp().enrich_sketched_entity(other).empty()) << type;
        EXPECT_EQ(other->lineweight, 25);
    }
    // A building has to be closed to get its inner outline.
    EXPECT_TRUE(imp().enrich_sketched_entity(sketched("EGBT", false)).empty());
    // These codes give no decoration whether the outline is closed or open.
    for (const char* code : {"OTRU", "OTRK", "OTWG", "OTWW"}) {
        EXPECT_TRUE(imp().enrich_sketched_entity(sketched(code, true)).empty()) << code;
        EXPECT_TRUE(imp().enrich_sketched_entity(sketched(code, false)).empty()) << code;
    }
}

TEST_F(EnrichTest, BuildingGetsItsInnerOutlineLinkedAndStamped) {
    EntityPtr building = sketched("EGBT", true);
    building->gml_status = "zmieniony";
    const EntityList made = imp().enrich_sketched_entity(building);
    // Just one entity, because the marker for fill symbols contributes none.
    ASSERT_EQ(made.size(), 1U);
    EXPECT_EQ(made[0]->gml_code, "EGBT");
    EXPECT_TRUE(made[0]->is_decoration);
    EXPECT_EQ(made[0]->decoration_of.lock(), building);
    // The status is copied from the building, as the new outline has none of its own.
    EXPECT_EQ(made[0]->gml_status, "zmieniony");
    EXPECT_TRUE(made[0]->is_closed);
    EXPECT_EQ(made[0]->linetype, "CONTINUOUS");
}

TEST_F(EnrichTest, LinearAndGateDispatch) {
    // Closing the outline does not turn this code into an area; it still goes to the linear
    // operation.
    EXPECT_EQ(roles(imp().enrich_sketched_entity(sketched("OTOO", true))),
              std::vector<std::string>{"linear"});
    EXPECT_EQ(roles(imp().enrich_sketched_entity(sketched("OTKR", false))),
              std::vector<std::string>{"linear"});
    // For OTOB the geometry kind decides. The outline is closed in both cases, yet "line" leads to
    // the linear operation and "polygon" to the gate arcs.
    EntityPtr as_line = sketched("OTOB", true);
    as_line->gml_geometry = "line";
    EXPECT_EQ(roles(imp().enrich_sketched_entity(as_line)), std::vector<std::string>{"linear"});
    EntityPtr gate = sketched("OTOB", true);
    gate->gml_geometry = "polygon";
    const EntityList arcs = imp().enrich_sketched_entity(gate);
    EXPECT_EQ(roles(arcs), std::vector<std::string>{"gate"});
    // The marker returned an entity without code, flag or link, so these three values were set by
    // the enrichment.
    EXPECT_EQ(arcs[0]->gml_code, "OTOB");
    EXPECT_TRUE(arcs[0]->is_decoration);
    EXPECT_EQ(arcs[0]->decoration_of.lock(), gate);
    EXPECT_EQ(roles(imp().enrich_sketched_entity(sketched("OTOF", true))),
              std::vector<std::string>{"wicket"});
}

TEST_F(EnrichTest, UtilityPolygonLabels) {
    const auto label_of = [&](const std::string& code, kal::Value attrs, bool closed = true) {
        return roles(imp().enrich_sketched_entity(sketched(code, closed, std::move(attrs))));
    };
    using V = std::vector<std::string>;
    // The label depends on code and status together. A planned SUWR gets none in either letter
    // case, while a planned SUKN gets "proj.k".
    EXPECT_EQ(label_of("SUWR", kal::Value::map()), V{"TEXT:H"});
    EXPECT_EQ(label_of("SUWR", attrs_of({{"status", "P"}})), V{});
    EXPECT_EQ(label_of("SUWR", attrs_of({{"status", "p"}})), V{});
    EXPECT_EQ(label_of("SUKN", attrs_of({{"status", "p"}})), V{"TEXT:proj.k"});
    EXPECT_EQ(label_of("SUGV", attrs_of({{"status", "p"}})), V{});
    EXPECT_EQ(label_of("SUTW", attrs_of({{"status", "p"}})), V{});
    EXPECT_EQ(label_of("SUGV", attrs_of({{"status", "e"}})), V{"TEXT:zg"});
    // An open outline gets no label, even for a code that has one.
    EXPECT_EQ(label_of("SUGV", kal::Value::map(), false), V{});
    // With this key set the label is taken to be handled elsewhere, so none is added.
    EXPECT_EQ(label_of("SUKN", attrs_of({{"_cad_polygon_label_managed", true}})), V{});

    EntityPtr tw = sketched("SUTW", true);
    const EntityList tw_label = imp().enrich_sketched_entity(tw);
    ASSERT_EQ(tw_label.size(), 1U);
    EXPECT_DOUBLE_EQ(tw_label[0]->text_height, 1.25);
    EXPECT_EQ(tw_label[0]->text_valign, "middle");
    // Mean of the four corners: (0 + 10 + 10 + 0) / 4 = 5 on both axes.
    EXPECT_EQ(tw_label[0]->points[0], PointXY(5, 5));
    // A repeated closing vertex counts twice in the mean.
    EntityPtr closed_twice = sketched("SUWR", true);
    // With the first corner repeated there are five vertices, so the mean becomes (0 + 10 + 10 + 0
    // + 0) / 5 = 4 on both axes and the label moves off the centre.
    closed_twice->points.push_back({0, 0});
    const EntityList h = imp().enrich_sketched_entity(closed_twice);
    ASSERT_EQ(h.size(), 1U);
    EXPECT_DOUBLE_EQ(h[0]->points[0].first, 4.0);
    EXPECT_DOUBLE_EQ(h[0]->points[0].second, 4.0);
    EXPECT_DOUBLE_EQ(h[0]->text_height, 0.75);
    EXPECT_EQ(h[0]->color, 3);
}

TEST_F(EnrichTest, SueaRestyledUnlessManaged) {
    // The managed key holds back the restyling as well as the label, so colour and lineweight are
    // checked too.
    EntityPtr managed = sketched("SUEA", true, attrs_of({{"_cad_polygon_label_managed", true}}));
    EXPECT_TRUE(imp().enrich_sketched_entity(managed).empty());
    EXPECT_EQ(managed->color, 3);
    EXPECT_EQ(managed->lineweight, 25);

    EntityPtr station = sketched("SUEA", true);
    const EntityList made = imp().enrich_sketched_entity(station);
    ASSERT_EQ(made.size(), 1U);
    // The station itself is restyled, and its label takes the new colour 7 and lineweight 18, not
    // the values it was sketched with.
    EXPECT_EQ(station->color, 7);
    EXPECT_EQ(station->lineweight, 18);
    EXPECT_EQ(made[0]->text_content, "T");
    // The label starts 0.3 * 0.75 = 0.225 below and to the left of the centre, at 4.775 on both
    // axes. It has no vertical alignment set, unlike the SUTW label, which sits at the centre
    // itself with "middle".
    EXPECT_DOUBLE_EQ(made[0]->points[0].first, 5 - 0.3 * 0.75);
    EXPECT_DOUBLE_EQ(made[0]->points[0].second, 5 - 0.3 * 0.75);
    EXPECT_EQ(made[0]->color, 7);
    EXPECT_EQ(made[0]->lineweight, 18);
    EXPECT_EQ(made[0]->text_valign, "");
    const EntityList planned =
        imp().enrich_sketched_entity(sketched("SUEA", true, attrs_of({{"status", "P"}})));
    // The upper-case status counts as planned here too, and the text changes from "T" to "proj.e".
    ASSERT_EQ(planned.size(), 1U);
    EXPECT_EQ(planned[0]->text_content, "proj.e");
}

TEST_F(EnrichTest, StairsNeedAWellFormedDirection) {
    const auto ne = [](std::initializer_list<kal::Value> items) {
        return kal::Value::list(kal::ValueList(items));
    };
    // Returns only the number of entities made, so zero means that the direction was rejected
    // without an exception.
    const auto treads = [&](kal::Value direction) {
        return imp()
            .enrich_sketched_entity(
                sketched("OTBS", true, attrs_of({{"polilinia_kierunkowa", direction}})))
            .size();
    };
    // Points may be tuples of numbers or lists of numeric text; both forms of the same line give
    // the same three treads.
    EXPECT_EQ(treads(ne({kal::Value::tuple({5.0, 0.0}), kal::Value::tuple({5.0, 2.0})})), 3U);
    EXPECT_EQ(treads(ne({kal::Value::list({"5", "0"}), kal::Value::list({"5", "2"})})), 3U);
    // A single point has no direction.
    EXPECT_EQ(treads(ne({kal::Value::tuple({5.0, 0.0})})), 0U);
    // One bad item rejects the whole line, although the first two points would be enough on their
    // own.
    EXPECT_EQ(treads(ne({kal::Value::tuple({5.0, 0.0}), kal::Value::tuple({5.0, 1.0}), 7})), 0U);
    // Text that is not a number is rejected quietly, as is a value that is not a list in the next
    // check.
    EXPECT_EQ(treads(ne({kal::Value::tuple({5.0, 0.0}), kal::Value::list({"a", "2"})})), 0U);
    EXPECT_EQ(treads(kal::Value("x")), 0U);
    const EntityList made = imp().enrich_sketched_entity(
        sketched("OTBS", true,
                 attrs_of({{"polilinia_kierunkowa",
                            ne({kal::Value::tuple({5.0, 0.0}), kal::Value::tuple({5.0, 2.0})})}})));
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(made[0]->gml_code, "OTBS");
}

TEST_F(EnrichTest, DimensionedPipeStoresTheSymbolFactor) {
    const GmlFileImporter at_1000(1000);
    EntityPtr pipe = sketched("SUWP", true, attrs_of({{"srednica", 200}}));
    // A second importer at the same ratio, so that the stored factor is compared with one from an
    // importer that has not enriched anything.
    GmlFileImporter importer_1000(1000);
    // The pipe gets no decoration; the result of this call is the factor written into its
    // attributes.
    EXPECT_TRUE(importer_1000.enrich_sketched_entity(pipe).empty());
    EXPECT_DOUBLE_EQ(
        pipe->gml_attributes.get_or(kal::host::map_ratio::NATIVE_MLINE_SCALE_FACTOR_KEY).as_float(),
        at_1000._symbol_factor());
    // Without a diameter the key must stay absent, not be stored with a default value.
    EntityPtr plain = sketched("SUWP", true);
    imp().enrich_sketched_entity(plain);
    EXPECT_FALSE(
        plain->gml_attributes.contains(kal::host::map_ratio::NATIVE_MLINE_SCALE_FACTOR_KEY));
}

TEST_F(EnrichTest, ProfilesAndOverheadLines) {
    using V = std::vector<std::string>;
    EntityPtr sukl = sketched("SUKL", false);
    sukl->gml_status = "istniejacy";
    const EntityList profile = imp().enrich_sketched_entity(sukl);
    EXPECT_EQ(roles(profile), V{"profile"});
    // A status of its own stays.
    EXPECT_EQ(profile[0]->gml_status, "own");
    EXPECT_EQ(profile[0]->decoration_of.lock(), sukl);

    // An open SUEP needs przebieg N to get an overhead axis; the last check of this test shows
    // that without it nothing is made.
    EntityPtr axis = sketched("SUEP", false, attrs_of({{"przebieg", "N"}}));
    EXPECT_EQ(roles(imp().enrich_sketched_entity(axis)), V{"overhead"});
    // Planned, in either case: no overhead axis, with or without a profile.
    EXPECT_EQ(roles(imp().enrich_sketched_entity(
                  sketched("SUEP", false, attrs_of({{"przebieg", "N"}, {"status", "P"}})))),
              V{});
    // The dimension lineweight brings in the profile independently of the status, so a planned
    // line keeps its profile and loses only the overhead axis.
    EXPECT_EQ(
        roles(imp().enrich_sketched_entity(sketched(
            "SUEP", false,
            attrs_of({{"przebieg", "N"}, {"status", "P"}, {"_cad_dimension_lineweight", 35}})))),
        V{"profile"});
    // The lower-case n works as well. When both apply, the profile comes before the overhead axis
    // in the list.
    EXPECT_EQ(
        roles(imp().enrich_sketched_entity(sketched(
            "SUEP", false, attrs_of({{"przebieg", "n"}, {"_cad_dimension_lineweight", 35}})))),
        (V{"profile", "overhead"}));
    EXPECT_EQ(roles(imp().enrich_sketched_entity(sketched("SUEP", false))), V{});
}

TEST_F(EnrichTest, FailureLeavesTheEntityAsItWas) {
    // Makes the fill symbol step throw. The checks then look for changes that a successful call
    // would have made before or around that step.
    markers->fail = true;
    EntityPtr station = sketched("SUEA", true, attrs_of({{"status", "e"}}));
    // A two-part dash pattern, so that a cleared or replaced pattern would show in the size check.
    station->linetype_components = kal::Value::list({1.0, -0.5});
    EXPECT_THROW(imp().enrich_sketched_entity(station), kal::ValueError);
    // SueaRestyledUnlessManaged gets 7 and 18 for this code, so 3 and 25 here mean that the failed
    // call left no restyling behind.
    EXPECT_EQ(station->color, 3);
    EXPECT_EQ(station->lineweight, 25);
    EXPECT_EQ(station->linetype_components.size(), 2U);

    EntityPtr pipe = sketched("SUWP", true, attrs_of({{"srednica", 200}}));
    EXPECT_THROW(imp().enrich_sketched_entity(pipe), kal::ValueError);
    // The same pipe attributes give a stored factor when nothing fails, as in
    // DimensionedPipeStoresTheSymbolFactor.
    EXPECT_FALSE(
        pipe->gml_attributes.contains(kal::host::map_ratio::NATIVE_MLINE_SCALE_FACTOR_KEY));

    EntityPtr wall = sketched("OTDK", true);
    EXPECT_THROW(imp().enrich_sketched_entity(wall), kal::ValueError);
    EXPECT_EQ(wall->lineweight, 25);

    // Control case: the same code ends at lineweight 35 when the symbols succeed, which proves
    // that the 25 above is not just a code without restyling.
    markers->fail = false;
    EntityPtr ok = sketched("OTDK", true);
    imp().enrich_sketched_entity(ok);
    EXPECT_EQ(ok->lineweight, 35);
}

// ---- multi-part sources ----

kal::Value ring_ne(std::initializer_list<std::pair<double, double>> xy) {
    // Takes corners as x, y and stores them as y, x, the order used in the part coordinates: the
    // corner (20, 0) is written as (0, 20) and expected back as (20, 0). The ring is not closed by
    // repeating its first point.
    kal::ValueList items;
    for (const auto& [x, y] : xy) {
        items.push_back(kal::Value::tuple({y, x}));
    }
    return kal::Value::list(std::move(items));
}

kal::Value part(kal::Value coordinates) {
    return attrs_of(
        {{"coordinates", std::move(coordinates)}, {"interior_rings", kal::Value::list()}});
}

TEST_F(EnrichTest, ThreePartsRegenerated) {
    // The parts lie apart along x, starting at 0, 20 and 40, so the first vertex of a made entity
    // shows which part it came from. The first part is 5 by 5, while the edited outline is 10 by
    // 10.
    kal::Value attrs = attrs_of(
        {{"_gml_surface_parts",
          kal::Value::list({part(ring_ne({{0, 0}, {5, 0}, {5, 5}, {0, 5}})),
                            part(ring_ne({{20, 0}, {30, 0}, {30, 10}, {20, 10}})),
                            part(ring_ne({{40, 0}, {50, 0}, {50, 10}, {40, 10}}))})},
         {"interior_rings", kal::Value::list({kal::Value::list({kal::Value::tuple({2.0, 2.0}),
                                                                kal::Value::tuple({3.0, 2.0}),
                                                                kal::Value::tuple({3.0, 3.0})})})},
         {"_private", "x"}});
    EntityPtr edited = sketched("OTBT", true, attrs);
    // Kept to compare the whole map after the call, including the hole and the private key.
    const kal::Value before = edited->gml_attributes;
    const EntityList made = imp().enrich_sketched_entity(edited);
    ASSERT_FALSE(made.empty());
    bool second = false;
    bool third = false;
    for (const EntityPtr& e : made) {
        // Entities of all parts have to look like the edited one, with its layer and colour, and
        // link back to it, not to an object built during the regeneration.
        EXPECT_TRUE(e->is_decoration);
        EXPECT_EQ(e->gml_code, "OTBT");
        EXPECT_EQ(e->layer, "SK");
        EXPECT_EQ(e->color, 3);
        EXPECT_EQ(e->decoration_of.lock(), edited);
        // The empty check comes first because front() must not be called on an entity without
        // points.
        if (!e->points.empty() && e->points.front() == PointXY(20, 0)) {
            second = true;
        }
        if (!e->points.empty() && e->points.front() == PointXY(40, 0)) {
            third = true;
        }
    }
    EXPECT_TRUE(second);
    EXPECT_TRUE(third);
    // The edited entity and its map are untouched.
    EXPECT_EQ(edited->gml_attributes, before);
    EXPECT_EQ(edited->points.size(), 4U);
}

TEST_F(EnrichTest, RegisterValuesBecomeFieldsUnderscoreKeysDoNot) {
    const auto two_parts = [] {
        return kal::Value::list({part(ring_ne({{0, 0}, {4, 0}, {4, 2}, {0, 2}})),
                                 part(ring_ne({{20, 0}, {24, 0}, {24, 2}, {20, 2}}))});
    };
    // Dots are drawn as circles, so their count shows whether the rebuilt object was treated as an
    // OTBJ.
    const auto circles = [](const EntityList& list) {
        std::size_t n = 0;
        for (const EntityPtr& e : list) {
            n += e->entity_type == "CIRCLE" ? 1U : 0U;
        }
        return n;
    };
    // The kind makes the rebuilt object an OTBJ, whose parts get dots.
    EntityPtr dotted = sketched(
        "OTBT", true, attrs_of({{"_gml_surface_parts", two_parts()}, {"rodzaj_obiektu", "j"}}));
    EXPECT_GT(circles(imp().enrich_sketched_entity(dotted)), 0U);
    // Same value under a key with a leading underscore: it is not taken over as a field, so the
    // object stays an OTBT and gets no dots.
    EntityPtr hidden = sketched(
        "OTBT", true, attrs_of({{"_gml_surface_parts", two_parts()}, {"_rodzaj_obiektu", "j"}}));
    EXPECT_EQ(circles(imp().enrich_sketched_entity(hidden)), 0U);
}

TEST_F(EnrichTest, MultipartOfAnUnknownCodeOrWithoutParts) {
    // The wrapper key marks the entity as multi-part although it holds no parts; with a code that
    // is not known the public call returns an empty list.
    kal::Value attrs = attrs_of({{"_cad_source_geometry_wrapper", "MultiPoint"}});
    EntityPtr unknown = sketched("OTXX", true, attrs);
    EXPECT_TRUE(imp().enrich_sketched_entity(unknown).empty());
    // Called directly, with a known code but an empty attribute map, the regeneration throws
    // instead of returning an empty list.
    EXPECT_THROW(imp()._regenerate_source_multipart(*sketched("OTBT", true)), kal::KeyError);
}

} // namespace
} // namespace kal::sketchboard::feature_bridge
