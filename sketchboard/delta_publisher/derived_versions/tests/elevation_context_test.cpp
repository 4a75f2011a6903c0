// The index of the active utility elevation points by parent and identity.

#include <gtest/gtest.h>

#include "host/height_links/height_links.hpp"
#include "sketchboard/delta_publisher/tests/fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

namespace hl = kal::host::height_links;

// Feeds hand-made entities to build_existing_rzedna_context and checks its three lookups: by
// parent, by full identity and by local id alone. Links between a parent and its elevation points
// are read from both ends, the forward list on the parent and the reverse list on the point.
// Entities that are not active points must leave no trace, and two distinct active points with one
// identity must raise an error.
class elevation_context : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        hl::register_standin();
    }
};

// The defaults give a live register point, so each case below changes just what it tests.
EntityPtr make(const char* code, const char* local, const char* space = "NS",
               const char* type = "POINT") {
    auto ent = kal::host::sheet_items::make_entity();
    ent->entity_type = type;
    ent->gml_code = code;
    ent->gml_local_id = local;
    ent->gml_przestrzen_nazw = space;
    ent->gml_status = "from_gml";
    return ent;
}

using Key = dpd::RzednaKey;

} // namespace

TEST_F(elevation_context, points_are_indexed_by_parent_and_identity) {
    auto conduit = make("SUGA", "p1", "NS", "LWPOLYLINE");
    // r2 has no reverse list, so its place under p1 comes from this forward list alone.
    conduit->gml_attributes.set(hl::FORWARD, Value::list({Value("r1"), Value("r2")}));
    auto device = make("SUUG", "d1");
    auto r1 = make("SURZ", "r1");
    // d1 is named twice and p1 also lists r1 itself, yet each link is stored once.
    r1->gml_attributes.set(hl::REVERSE, Value::list({Value("d1"), Value("p1"), Value("d1")}));
    auto r2 = make("SURZ", "r2", "NS", "INSERT");
    auto orphan = make("SURZ", "r3", "NS", "CIRCLE");
    // The named parent is not among the entities, so no parent entry arises, but the point is
    // still found by identity.
    orphan->gml_attributes.set(hl::REVERSE, Value::list({Value("nobody")}));
    // One local id in two namespaces makes two valid identities, but the bare id is ambiguous and
    // is dropped from by_local_id.
    auto twin_a = make("SURZ", "r4", "NS");
    auto twin_b = make("SURZ", "r4", "OTHER");
    auto deleted = make("SURZ", "r5");
    deleted->gml_status = "deleted";
    auto hidden = make("SURZ", "r6");
    hidden->visible = false;
    auto drawn_as_text = make("SURZ", "r7", "NS", "TEXT");
    auto decoration = make("SURZ", "r8");
    decoration->is_decoration = true;
    auto no_id = make("SURZ", " ");
    // r1 appears twice as the same entity, which is no duplicate; the error needs two separate
    // entities.
    const EntityList entities = {conduit,    device, r1,      r2,     orphan,
                                 twin_a,     twin_b, deleted, hidden, drawn_as_text,
                                 decoration, no_id,  r1};
    const auto context = dpd::build_existing_rzedna_context(entities);
    EXPECT_EQ(context.by_parent.at(Key{"NS", "d1"}), (std::vector<Key>{{"NS", "r1"}}));
    EXPECT_EQ(context.by_parent.at(Key{"NS", "p1"}),
              (std::vector<Key>{{"NS", "r1"}, {"NS", "r2"}}));
    EXPECT_EQ(context.by_parent.size(), 2U);
    // These are r1, r2, r3 and both r4 points; without the r4 pair, three remain by local id.
    EXPECT_EQ(context.by_identity.size(), 5U);
    EXPECT_EQ(context.by_identity.at(Key{"NS", "r3"}), orphan);
    EXPECT_EQ(context.by_identity.at(Key{"OTHER", "r4"}), twin_b);
    EXPECT_EQ(context.by_local_id.count("r4"), 0U);
    EXPECT_EQ(context.by_local_id.at("r1"), r1);
    EXPECT_EQ(context.by_local_id.size(), 3U);
}

TEST_F(elevation_context, two_active_points_of_one_identity_stop_the_export) {
    // A list without elevation points gives an empty index, not an error.
    EXPECT_TRUE(dpd::build_existing_rzedna_context({make("SUGA", "p1")}).by_identity.empty());
    try {
        dpd::build_existing_rzedna_context({make("SURZ", "r1"), make("SURZ", "r1")});
        FAIL() << "no error";
    } catch (const kal::ValueError& error) {
        // The message is compared whole, so the format of the quoted key is fixed too.
        EXPECT_EQ(std::string(error.what()), "GES_RZEDNA_DUPLICATE_ACTIVE_IDENTITY: ('NS', 'r1')");
    }
}
