// The relations of elevation points: the owners a point names itself, then
// the utility objects naming the point, in list order, each once.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/value/value.hpp"
#include "host/height_links/height_links.hpp"

namespace hl = kal::host::height_links;
namespace si = kal::host::sheet_items;

namespace {

si::EntityPtr entity(const std::string& code, const std::string& space, const std::string& local,
                     const char* type = "LWPOLYLINE") {
    si::EntityPtr ent = si::make_entity();
    ent->entity_type = type;
    ent->gml_code = code;
    ent->gml_przestrzen_nazw = space;
    ent->gml_local_id = local;
    ent->gml_attributes = kal::Value::map();
    return ent;
}

si::EntityPtr with(si::EntityPtr ent, const char* key, kal::Value refs) {
    ent->gml_attributes.set(key, std::move(refs));
    return ent;
}

kal::Value pair(const char* space, const char* local) {
    return kal::Value::tuple({kal::Value(space), kal::Value(local)});
}

std::vector<const si::DxfEntity*> targets(const std::vector<hl::Relation>& relations) {
    std::vector<const si::DxfEntity*> out;
    for (const auto& relation : relations) {
        out.push_back(relation.target.get());
    }
    return out;
}

} // namespace

TEST(height_link_relations,
     a_point_s_own_references_come_first_then_the_objects_naming_it_in_list_order) {
    const auto point =
        with(entity(" SURZ ", " NS ", " p1 ", "POINT"), hl::REVERSE,
             kal::Value::list({kal::Value("missing"), pair("NS", "c1"), kal::Value(" c2 "),
                               kal::Value("#NS_c7_2024-01-01T00-00-00"), kal::Value("h9"),
                               kal::Value("c1")}));
    const auto c1 = entity("SUWP", "NS", "c1");
    // The same identity later in the list: the first one wins.
    const auto c1_again =
        with(entity("SUWP", "NS", "c1"), hl::FORWARD, kal::Value::list({kal::Value("p1")}));
    const auto c2 =
        with(entity("SUKP", "NS", "c2"), hl::FORWARD, kal::Value::list({kal::Value("p1")}));
    // Names the point, before c3 in the list: met before it.
    const auto c6 =
        with(entity("SUWP", "NS", "c6"), hl::FORWARD, kal::Value::list({pair("", "p1")}));
    const auto c3 = with(entity("SUWP", " NS", "c3 "), hl::FORWARD,
                         kal::Value::list({pair("NS", "p1"), kal::Value("p1")}));
    // A bare text is read in its owner's namespace: not the point.
    const auto c4 =
        with(entity("SUWP", "OTHER", "c4"), hl::FORWARD, kal::Value::list({kal::Value("p1")}));
    // A label and a decoration name nothing.
    const auto label =
        with(entity("SUWP", "NS", "c5", "TEXT"), hl::FORWARD, kal::Value::list({kal::Value("p1")}));
    auto decoration =
        with(entity("SUWP", "NS", "c8"), hl::FORWARD, kal::Value::list({kal::Value("p1")}));
    decoration->is_decoration = true;
    const auto c7 = entity("SUWP", "NS", "c7");
    // Another point is never an owner.
    const auto h9 = with(entity("GES_Rzedna", "NS", "h9", "POINT"), hl::FORWARD,
                         kal::Value::list({kal::Value("p1")}));
    const hl::EntityList entities = {nullptr,    c1, c1_again, c2, c6, label,
                                     decoration, c3, c4,       c7, h9, point};

    const std::vector<const si::DxfEntity*> expected = {
        nullptr,        c1.get(), c2.get(),
        c7.get(),       nullptr,            // own references, "c1" a repeat of ("NS", "c1")
        c1_again.get(), c6.get(), c3.get(), // the objects naming it, not met yet
    };
    EXPECT_EQ(targets(hl::relations(*point, entities)), expected);
    const hl::RelationIndex index(entities);
    EXPECT_EQ(targets(index.relations(*point)), expected);
    // One index answers every point of the list.
    const auto other = with(entity("SURZ", "NS", "p2", "POINT"), hl::REVERSE, kal::Value("c4"));
    c4->gml_attributes.set(hl::FORWARD, kal::Value::list({pair("NS", "p2")}));
    const hl::EntityList second = {c1, c4, other};
    const hl::RelationIndex second_index(second);
    // "c4" in the point's namespace is no object of the list; c4 names the point.
    EXPECT_EQ(targets(second_index.relations(*other)),
              (std::vector<const si::DxfEntity*>{nullptr, c4.get()}));
    EXPECT_EQ(targets(second_index.relations(*point)),
              (std::vector<const si::DxfEntity*>{nullptr, c1.get(), nullptr, nullptr, nullptr}));
}

TEST(height_link_relations, a_point_listed_as_its_own_owner_is_skipped) {
    // An entity that is no elevation point asked for its relations: never its own target.
    const auto conduit =
        with(entity("SUWP", "NS", "c1"), hl::REVERSE, kal::Value::list({kal::Value("c1")}));
    conduit->gml_attributes.set(hl::FORWARD, kal::Value::list({kal::Value("c1")}));
    const auto twin = entity("SUWP", "NS", "c1");
    const hl::EntityList entities = {conduit, twin};
    EXPECT_EQ(targets(hl::RelationIndex(entities).relations(*conduit)),
              (std::vector<const si::DxfEntity*>{twin.get()}));
}

TEST(height_link_relations, many_points_each_find_their_own_conduit) {
    // 2,000 conduits and as many points, each pair naming each other, ids
    // that share their digits ("c1", "c10", "c100"): every point answers with
    // its own conduit alone.  (The cost over a county is the benchmark's.)
    hl::EntityList entities;
    std::vector<si::EntityPtr> points;
    std::vector<si::EntityPtr> conduits;
    const int count = 2000;
    for (int i = 0; i < count; ++i) {
        const std::string id = std::to_string(i);
        conduits.push_back(with(entity("SUWP", "NS", "c" + id), hl::FORWARD,
                                kal::Value::list({kal::Value("p" + id)})));
        entities.push_back(conduits.back());
        points.push_back(
            with(entity("SURZ", "NS", "p" + id, "POINT"), hl::REVERSE, kal::Value("c" + id)));
        entities.push_back(points.back());
    }
    const auto links = std::make_shared<hl::RelationIndex>(entities);
    for (int i = 0; i < count; ++i) {
        const auto relations = links->relations(*points[static_cast<std::size_t>(i)]);
        ASSERT_EQ(relations.size(), 1u) << i;
        ASSERT_EQ(relations.front().target.get(), conduits[static_cast<std::size_t>(i)].get()) << i;
    }
}
