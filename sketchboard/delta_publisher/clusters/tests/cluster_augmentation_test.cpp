// A changed member takes its building cluster and the building's address
// into the export as supporting copies.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sketchboard/delta_publisher/tests/egib_fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

using cluster_augmentation = ModuleTest;

// The status defaults to "from_gml", that is, unchanged, so a test passes a status only when the
// address itself must count as closed. The one vertex merely gives the address a position; the
// tests here reach addresses by reference.
EntityPtr address(const std::string& local_id, const std::string& status = "from_gml") {
    return egib("EGAD", local_id, status, {{5, 5}});
}

// The reference goes into the attribute map exactly as given. Callers pass either a bare lokalnyId
// such as "A1" or "#" plus the full gml id, and both forms have to lead to the same address.
EntityPtr addressed_building(const std::string& local_id, const std::string& ref,
                             const std::string& status = "from_gml", PointList points = {}) {
    return building(local_id, std::move(points), Value::map({{"adres_budynku_ref", Value(ref)}}),
                    status);
}

/// The local ids of the entries added after the export list, each checked to be a visible
/// supporting copy.
std::vector<std::string> added_ids(const EntityList& result, const EntityList& export_list) {
    // EXPECT_GE does not stop the function, so the loop below carries a second bound on
    // result.size() and a result that is too short gives failures instead of reads past its end.
    EXPECT_GE(result.size(), export_list.size());
    for (std::size_t i = 0; i < export_list.size() && i < result.size(); ++i) {
        // Entries are compared as pointers: the export list has to come back as the very same
        // objects in the same order, with additions only behind it.
        EXPECT_EQ(result[i], export_list[i]);
    }
    std::vector<std::string> ids;
    // The ids are kept in result order, so the callers pin the order of the additions as well as
    // their content.
    for (std::size_t i = export_list.size(); i < result.size(); ++i) {
        EXPECT_EQ(result[i]->gml_status, "supporting");
        EXPECT_TRUE(result[i]->visible);
        ids.push_back(result[i]->gml_local_id);
    }
    return ids;
}

} // namespace

TEST_F(cluster_augmentation, nothing_to_add_returns_the_export_list) {
    auto changed = block("k1", "B1", {}, "modified");
    auto house = building("B1");
    // An empty export list triggers nothing, even though a modified block and its building stand
    // among all entities.
    EXPECT_TRUE(dpd::augment_egib_building_clusters({}, {house, changed}).empty());
    EXPECT_EQ(dpd::augment_egib_building_clusters({changed}, {}), (EntityList{changed}));
    // No building with lokalnyId among all entities.
    EXPECT_EQ(dpd::augment_egib_building_clusters({changed}, {building(""), changed}),
              (EntityList{changed}));
    // No changed building, block or attached object in the export list.
    auto unchanged = block("k2", "B1");
    auto parcel = egib("EGDE", "d1", "modified");
    auto supporting = block("k3", "B1", {}, "supporting");
    // The house with key "B1" is present and both blocks point to it, but neither "from_gml" nor
    // "supporting" counts as a change, and a modified parcel (EGDE) is not a cluster object. The
    // list therefore comes back as it was.
    EXPECT_EQ(dpd::augment_egib_building_clusters({unchanged, parcel, supporting},
                                                  {house, unchanged, parcel, supporting}),
              (EntityList{unchanged, parcel, supporting}));
}

TEST_F(cluster_augmentation, a_modified_block_brings_its_cluster_and_the_address) {
    auto house = addressed_building("B1", "#" + gml_id_of("A1"));
    auto changed = block("k1", "B1", {}, "modified");
    // The members name their building in different ways: k1 by bare lokalnyId, k2 by "#" plus the
    // gml id, and o1 below under another attribute key. All three must land in the cluster of B1.
    auto second = block("k2", "#" + gml_id_of("B1"));
    auto attached = egib("EGBO", "o1", "from_gml", {},
                         Value::map({{"budynekZElementamiZwiazanymi", Value("B1")}}));
    auto stranger = block("k9", "B2");
    auto other_house = building("B2");
    auto home = address("A1");
    // The order of this list decides the order of the cluster additions: k2, B1, o1. The address
    // stands first here yet is added last, after the members. k1 is skipped because it is already
    // exported, and k9 and B2 belong to another cluster.
    const EntityList all = {home, second, house, stranger, changed, attached, other_house};
    const EntityList export_list = {changed};
    const auto result = dpd::augment_egib_building_clusters(export_list, all);
    EXPECT_EQ(added_ids(result, export_list), (std::vector<std::string>{"k2", "B1", "o1", "A1"}));
    // The added entry is a copy. Setting "supporting" on the source itself would change the status
    // of an entity that other steps still read as "from_gml".
    EXPECT_NE(result[1].get(), second.get());
    EXPECT_EQ(second->gml_status, "from_gml");
}

TEST_F(cluster_augmentation, a_deleted_building_skips_closed_members) {
    // A deleted building still counts as changed and brings its cluster, but members that are
    // themselves "deleted" or "historical" stay out, so of k1, k2 and k3 only k3 is added.
    auto house = addressed_building("B1", "A1", "deleted");
    auto gone = block("k1", "B1", {}, "deleted");
    auto old = block("k2", "B1", {}, "historical");
    auto kept = block("k3", "B1");
    auto home = address("A1");
    const EntityList export_list = {house};
    const auto result =
        dpd::augment_egib_building_clusters(export_list, {house, gone, old, kept, home});
    EXPECT_EQ(added_ids(result, export_list), (std::vector<std::string>{"k3", "A1"}));
    // The rule for closed objects covers the address too: the reference still resolves by
    // lokalnyId, yet a deleted address is not added.
    auto closed_home = address("A1", "deleted");
    const auto without =
        dpd::augment_egib_building_clusters(export_list, {house, kept, closed_home});
    EXPECT_EQ(added_ids(without, export_list), (std::vector<std::string>{"k3"}));
}

TEST_F(cluster_augmentation, new_buildings_and_parts_found_by_position) {
    // The blocks in this test carry no building reference, so only geometry can link them. The
    // square of k1 runs from (2, 2) to (4, 4), inside the new building's square from (0, 0) to
    // (10, 10).
    auto fresh = building("N1", square(0, 0, 10), Value(), "new");
    auto inside = block("k1", "", square(2, 2, 2));
    auto nameless = building("", square(100, 0, 10), Value(), "new");
    auto near_nameless = block("k2", "", square(101, 1, 2));
    const EntityList all = {fresh, inside, nameless, near_nameless};
    EXPECT_EQ(added_ids(dpd::augment_egib_building_clusters({fresh}, all), {fresh}),
              (std::vector<std::string>{"k1"}));
    // k2 lies inside the nameless building, from (101, 1) to (103, 3), but a building without
    // lokalnyId has no key for a cluster, so nothing is added.
    EXPECT_EQ(dpd::augment_egib_building_clusters({nameless}, all), (EntityList{nameless}));
}

TEST_F(cluster_augmentation, an_address_is_added_once_and_never_when_taken) {
    auto first = addressed_building("B1", "A1", "modified");
    // The second building names the same address by its gml id while the first uses the bare
    // lokalnyId. Both resolve to A1, and one copy has to serve both.
    auto second = addressed_building("B2", "#" + gml_id_of("A1"), "modified");
    auto home = address("A1");
    const EntityList both = {first, second};
    EXPECT_EQ(added_ids(dpd::augment_egib_building_clusters(both, {first, second, home}), both),
              (std::vector<std::string>{"A1"}));
    // Already in the export list, as itself or as an object with its triple.
    const EntityList with_home = {first, home};
    EXPECT_EQ(dpd::augment_egib_building_clusters(with_home, {first, home}), with_home);
    // The clone is another object with the same type, lokalnyId and wersjaId. A check by pointer
    // alone would miss it and export the address twice.
    const EntityList with_copy = {first, home->clone()};
    EXPECT_EQ(dpd::augment_egib_building_clusters(with_copy, {first, home}), with_copy);
}

TEST_F(cluster_augmentation, addresses_sharing_a_token_give_the_earlier_one) {
    auto house = addressed_building("B1", "SHARED", "modified");
    // Both addresses answer to the token SHARED, one through gml_id and the other through id_iip,
    // whose leading hash is dropped. The tie goes to whichever comes first in the entity list, so
    // swapping them changes the answer from A2 to A1.
    auto earlier = egib("EGAD", "A1", "from_gml", {}, Value::map({{"gml_id", Value("SHARED")}}));
    auto later = egib("EGAD", "A2", "from_gml", {}, Value::map({{"id_iip", Value("#SHARED")}}));
    const EntityList export_list = {house};
    EXPECT_EQ(added_ids(dpd::augment_egib_building_clusters(export_list, {later, house, earlier}),
                        export_list),
              (std::vector<std::string>{"A2"}));
    EXPECT_EQ(added_ids(dpd::augment_egib_building_clusters(export_list, {earlier, house, later}),
                        export_list),
              (std::vector<std::string>{"A1"}));
}

TEST_F(cluster_augmentation, a_member_with_a_taken_triple_is_not_added) {
    // The adopted copy carries the existing building's lokalnyId and wersjaId.
    auto source = building("B1", {}, Value(), "modified");
    // Only this object is in the export list, and it is absent from the entity list passed below.
    // Its key "B1" still opens the cluster; source is then left out because its triple is taken,
    // and part_twin because part has just taken the triple of k1.
    auto adopted = building("B1", {}, Value(), "modified");
    auto part = block("k1", "B1");
    auto part_twin = block("k1", "B1");
    const EntityList export_list = {adopted};
    EXPECT_EQ(added_ids(dpd::augment_egib_building_clusters(export_list, {source, part, part_twin}),
                        export_list),
              (std::vector<std::string>{"k1"}));
}
