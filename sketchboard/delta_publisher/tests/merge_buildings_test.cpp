// The buildings that stand on parcels a merge ends, exported: each written
// once per version whether the user forced its cluster or not, its relation
// element read reference by reference, its change told in the change report;
// and the boundary points of the new parcel that lie off its vertices.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/sys/fs.hpp"
#include "common/text/text.hpp"
#include "common/xml/xml.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "host/schema_gate/schema_gate.hpp"
#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/tests/merge_fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

/// One member of the written file, read here on its own: its class, its
/// gml:id, its lokalnyId, whether it is closed, every gml:id it holds and the
/// hrefs of its dzialkaZabudowana elements as written.
struct Member {
    std::string type;
    std::string gml_id;
    std::string local_id;
    // Set by either end date, that of the version or that of the object, so a member that stays
    // false is a version in force.
    bool ended = false;
    std::vector<std::string> ids;
    std::vector<std::string> built_on;
};

// Parses the written file apart from the exporter's own readers, so that a mistake shared by its
// writing and reading would still show in the tests.
std::vector<Member> read_members(const std::string& path) {
    const auto document = kal::xml::parse(kal::fs::read_file_bytes(path),
                                          kal::host::guarded_markup::safe_xml_parser());
    std::vector<Member> members;
    // The children of the root are wrappers and the objects stand one level below, hence two
    // loops.
    for (const auto& member : document.root().element_children()) {
        for (const auto& element : member.element_children()) {
            Member read;
            read.type = element.local_name();
            read.gml_id = element.get(kGmlNs + "id").value_or("");
            for (const auto& part : element.iter()) {
                if (const auto id = part.get(kGmlNs + "id")) {
                    read.ids.push_back(*id);
                }
                const std::string name = part.local_name();
                // The first lokalnyId with text wins, so a later one deeper in the object cannot
                // replace it.
                if (name == "lokalnyId" && read.local_id.empty()) {
                    read.local_id = part.text_or_empty();
                } else if (name == "koniecWersjaObiekt" || name == "koniecObiekt") {
                    read.ended = true;
                } else if (name == "dzialkaZabudowana") {
                    // An element without an href adds an empty string rather than nothing, so the
                    // size of the list stays the number of relation elements.
                    read.built_on.push_back(part.get(kXlinkHref).value_or(""));
                }
            }
            members.push_back(std::move(read));
        }
    }
    return members;
}

class merge_buildings : public ExportTest {
protected:
    merge_buildings() : ExportTest("merge-buildings") {}

    // Starts from an empty folder on each call, because a test may export more than once and must
    // not read the file of an earlier run. The options are a copy, so setting the source path does
    // not touch the caller's.
    Value run_export(const EntityList& entities, dp::DiffExportOptions options = {}) {
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        options.source_gml_path = sample_file("dane-EGiB.gml");
        return dp::eksportuj_gml_roznicowy(entities, "aktualizacja", {"EGIB"}, out.string(),
                                           "wynik", options);
    }

    // The export adds the register's suffix to the base name "wynik" passed above.
    std::string written() const { return (out / "wynik-EGiB.gml").string(); }

    // Checks the written file against the EGiB schema through the gate registered in set-up, and
    // returns the messages as texts, so that a failed comparison with an empty list prints them.
    std::vector<std::string> schema_errors() const {
        const auto gate = kal::plugin::Registry::instance().require<kal::host::schema_gate::Module>(
            kal::host::schema_gate::MODULE_NAME);
        return texts(
            Value::list(gate->validate_xsd_function()(written(), "EGIB", std::nullopt).errors));
    }
};

/// The keys of the rows of the buildings on an ended parcel, which the
/// choice list shows checked and not changeable.
Value fixed_building_keys(const EntityList& entities) {
    Value keys = Value::list();
    const Value rows = dp::znajdz_budynki_egib_do_wyboru(entities);
    for (const auto& row : rows.elements()) {
        // All three must hold: the parcel is being ended, the row is checked by default, and the
        // user cannot change it.
        if (kal::py::truthy(row.get_or("na_zamykanej_dzialce")) &&
            row["default_checked"].as_bool() && !row["selectable"].as_bool()) {
            keys.push_back(row["key"]);
        }
    }
    return keys;
}

/// The building of the sample standing on 810/4 and 810/2 that names both in
/// one element, "<810/4>|<810/2>", with the parts of that element; null when none.
EntityPtr joined_building(const MergeFixture& f, std::vector<std::string>& source) {
    const std::string sample = kal::fs::read_file_bytes(sample_file("dane-EGiB.gml"));
    EntityPtr joined;
    for (const auto& standing : f.standing_buildings) {
        const auto hrefs =
            sample_relation_hrefs(sample, standing->gml_local_id, "dzialkaZabudowana");
        // Two separate elements naming one parcel each do not count; it must be a single href that
        // splits into two parts.
        if (hrefs.size() == 1 && joined_parts(hrefs.front()).size() == 2) {
            // The source parts are set together with the building, so they always belong to the
            // one returned; with no match the argument is left as it was.
            joined = standing;
            source = joined_parts(hrefs.front());
        }
    }
    return joined;
}

/// The merged parcel's new version among the written members, or null.
const Member* merged_child(const std::vector<Member>& members, const MergeFixture& f) {
    // Finds the child by exclusion: a parcel in force that is neither the neighbour nor one of the
    // two merged parcels. Its identifier is given during the export, so it cannot be looked up.
    // The pointer leads into the vector passed in and lasts no longer than that vector.
    const Member* child = nullptr;
    for (const auto& member : members) {
        if (member.type == "EGB_DzialkaEwidencyjna" && !member.ended &&
            member.local_id != f.neighbour->gml_local_id &&
            member.local_id != f.first->gml_local_id && member.local_id != f.second->gml_local_id) {
            child = &member;
        }
    }
    return child;
}

} // namespace

// Exports the same merge twice, without a choice and with the clusters of the affected buildings
// forced. In both runs each building must have one closed and one current version, and both runs
// must write the same members.
TEST_F(merge_buildings, a_forced_building_on_an_ended_parcel_is_written_once_per_version) {
    // Keyed by whether the clusters were forced. A multiset keeps repeated members, so a building
    // written twice would make the two runs differ, where a plain set would hide it.
    std::map<bool, std::multiset<std::pair<std::string, bool>>> members_of;
    for (const bool forced : {false, true}) {
        SCOPED_TRACE(forced ? "forced clusters" : "no choice");
        // Built anew for each pass, so that nothing the first export leaves on the entities
        // reaches the second.
        auto f = merge_fixture();
        ASSERT_FALSE(f.standing_buildings.empty());
        dp::DiffExportOptions options;
        if (forced) {
            options.force_egib_building_cluster_keys = fixed_building_keys(f.entities);
            // Guards the test itself: with fewer keys than buildings, the forced pass would leave
            // some of them unforced and prove less than it claims.
            ASSERT_EQ(options.force_egib_building_cluster_keys.size(), f.standing_buildings.size());
        }
        const auto result = run_export(f.entities, options);
        ASSERT_TRUE(result["bledy"].empty()) << kal::py::py_str(result["bledy"]);
        EXPECT_EQ(schema_errors(), std::vector<std::string>{});
        const auto members = read_members(written());
        std::map<std::string, int> id_count;
        for (const auto& member : members) {
            for (const auto& id : member.ids) {
                ++id_count[id];
            }
            // New objects get new identifiers in every run.
            const bool registered =
                std::any_of(f.entities.begin(), f.entities.end(), [&](const EntityPtr& e) {
                    return !member.local_id.empty() && e->gml_local_id == member.local_id;
                });
            // Members with an identifier unknown to the input are all recorded as "nowy", since
            // their random identifiers could not be compared between the passes; their class, end
            // state and number still are.
            members_of[forced].insert(
                {member.type + " " + (registered ? member.local_id : "nowy"), member.ended});
        }
        // A gml:id must be unique in the whole document, so nested ids are counted too, not just
        // those of the members.
        for (const auto& [id, count] : id_count) {
            EXPECT_EQ(count, 1) << id;
        }
        const auto defects = texts(result["wady_zrodla"]);
        // The export must also not report such defects on its own: repeated ids, problems with
        // identifiers or schema errors.
        EXPECT_FALSE(any_contains(defects, {"powtorzony gml:id"}))
            << kal::py::py_str(result["wady_zrodla"]);
        EXPECT_FALSE(any_contains(defects, {"identyfikatorow gml:id"}))
            << kal::py::py_str(result["wady_zrodla"]);
        EXPECT_FALSE(any_contains(defects, {"bledow XSD"}))
            << kal::py::py_str(result["wady_zrodla"]);
        for (const auto& standing : f.standing_buildings) {
            SCOPED_TRACE(standing->gml_local_id);
            std::size_t closed = 0;
            std::size_t current = 0;
            for (const auto& member : members) {
                if (member.type == "EGB_Budynek" && member.local_id == standing->gml_local_id) {
                    (member.ended ? closed : current) += 1;
                    // The version in force must have an id of its own, as the source id belongs to
                    // the version that is closed.
                    if (!member.ended) {
                        EXPECT_NE(member.gml_id,
                                  std::string(dpd::egib_entity_original_gml_id(*standing)));
                    }
                }
            }
            EXPECT_EQ(closed, 1u);
            EXPECT_EQ(current, 1u);
            // A real change: listed with its relation, not among the changes without effect.
            const auto reports = texts(result.get_or("raport_zmian", Value::list()));
            EXPECT_TRUE(any_contains(
                reports, {dpd::format_modified_report_label(*standing),
                          "relacja dzialkaZabudowana: ", " (dzialka zamykana w eksporcie)"}))
                << kal::py::py_str(result.get_or("raport_zmian"));
        }
        EXPECT_FALSE(any_contains(texts(result["ostrzezenia"]), {"Wykryto "}))
            << kal::py::py_str(result["ostrzezenia"]);
    }
    // Forcing a cluster that the merge already brings in must change nothing in what is written.
    EXPECT_EQ(members_of[true], members_of[false]);
}

// Works on the report functions alone, without an export: first a building with no real change,
// then the same one with ended parcels noted on it.
TEST_F(merge_buildings, the_change_report_of_a_building_on_an_ended_parcel_names_the_parcels) {
    auto f = merge_fixture();
    ASSERT_FALSE(f.standing_buildings.empty());
    auto& building = *f.standing_buildings.front();
    building.gml_status = "modified";
    // The status by itself is no change, so the report starts empty. This shows that the line
    // expected further down comes from the attribute set next.
    EXPECT_EQ(dpd::modified_entity_change_report(building).changes, std::vector<std::string>{});
    Value attrs = building.gml_attributes;
    attrs.set("_egib_ended_parcel_ids", Value::list({Value("a1"), Value("b2")}));
    building.gml_attributes = attrs;
    EXPECT_EQ(dpd::modified_entity_change_report(building).changes,
              std::vector<std::string>{
                  "relacja dzialkaZabudowana: a1, b2 (dzialka zamykana w eksporcie)"});
    // The noted parcels alone must be enough to keep the building from being treated as a
    // modification without effect.
    EXPECT_FALSE(dpd::is_noop_modified_entity(building));
}

TEST_F(merge_buildings, a_joined_relation_keeps_the_parcel_in_force_and_gets_the_new_one) {
    // The sample's building on 810/4 and 810/2 names both in one element,
    // "<810/4>|<810/2>"; the merge ends 810/4 and leaves 810/2 in force.
    auto f = merge_fixture();
    std::vector<std::string> source;
    const EntityPtr joined = joined_building(f, source);
    ASSERT_TRUE(joined);
    // Pins the order of the parts, on which the expected href below relies: the ended parcel
    // first, the one in force second.
    ASSERT_EQ(local_id_in_href(source[0]), f.first->gml_local_id);
    ASSERT_EQ(local_id_in_href(source[1]), f.neighbour->gml_local_id);
    const auto result = run_export(f.entities);
    ASSERT_TRUE(result["bledy"].empty()) << kal::py::py_str(result["bledy"]);
    EXPECT_EQ(schema_errors(), std::vector<std::string>{});
    const auto members = read_members(written());
    const Member* child = merged_child(members, f);
    ASSERT_TRUE(child != nullptr);
    const std::string child_id = child->gml_id;
    std::size_t versions = 0;
    for (const auto& member : members) {
        if (member.type == "EGB_Budynek" && member.local_id == joined->gml_local_id &&
            !member.ended) {
            ++versions;
            // One element must remain one element. The new parcel's id takes the place of the
            // ended parcel, and the second part stays exactly as the source wrote it.
            EXPECT_EQ(member.built_on, std::vector<std::string>{child_id + "|" + source[1]});
        }
    }
    EXPECT_EQ(versions, 1u);
}

TEST_F(merge_buildings, a_new_parcel_vertex_off_its_register_point_is_warned_past_the_tolerance) {
    // One corner of the new parcel drawn off the register point that stands
    // there: within the split tolerance without a word, past it warned with
    // the parcel, the point and the distance.
    const struct {
        double offset;
        bool warned;
        const char* distance;
    } cases[] = {
        {dp::EGIB_BOUNDARY_SPLIT_TOLERANCE_M - 0.001, false, ""},
        {dp::EGIB_BOUNDARY_SPLIT_TOLERANCE_M + 0.001, true, "0.05 m"},
        {0.10, true, "0.10 m"},
    };
    // Each case moves a corner by a known offset and runs a full export on a fixture of its own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        auto f = merge_fixture();
        EntityPtr point;
        for (auto& vertex : f.child->points) {
            const auto at = point_at(f.entities, vertex);
            // Takes the first vertex with a register point other than the fixture's moved point,
            // and after that just vertices on the same point. A closed outline holds its first
            // corner twice, so both copies move and the ring stays closed.
            if (at && at != f.moved_point && (!point || at == point)) {
                point = at;
                // The shift is along one axis, so the distance from the point equals the offset,
                // and 0.10 must be reported as "0.10 m".
                vertex.second += c.offset;
            }
        }
        ASSERT_TRUE(point);
        const auto result = run_export(f.entities);
        ASSERT_TRUE(result["bledy"].empty()) << kal::py::py_str(result["bledy"]);
        const auto warnings = texts(result["ostrzezenia"]);
        // In the case without a warning the distance text is empty, so the pattern would match a
        // warning for this point at any distance, and none may be found.
        EXPECT_EQ(any_contains(warnings, {"EGIB: działka " + std::string(kMergedChild),
                                          "punktGranicyDzialki do punktu " + point->gml_local_id,
                                          std::string("odległego o ") + c.distance}),
                  c.warned)
            << kal::py::py_str(result["ostrzezenia"]);
        if (!c.warned) {
            // Within the tolerance there must be no warning about this relation of the new parcel
            // for any other point either.
            EXPECT_FALSE(any_contains(
                warnings, {"działka " + std::string(kMergedChild), "punktGranicyDzialki"}))
                << kal::py::py_str(result["ostrzezenia"]);
        }
    }
}

TEST_F(merge_buildings, a_moved_building_names_exactly_the_parcels_its_new_outline_overlaps) {
    // The building on 810/4 and 810/2 moved wholly into the part of the merged
    // parcel that was 810/3, while the merge ends 810/4: 810/2, which it no
    // longer stands on, goes from its relations as it does without the merge.
    auto f = merge_fixture();
    std::vector<std::string> source;
    const EntityPtr joined = joined_building(f, source);
    ASSERT_TRUE(joined);
    double cx = 0;
    double cy = 0;
    // Leaves out the closing vertex, which would otherwise count twice and pull the mean towards
    // it: for a square from (0, 0) to (10, 10) the four corners give (5, 5), with the first one
    // repeated (4, 4).
    const PointList ring(f.second->points.begin(), f.second->points.end() - 1);
    for (const auto& [x, y] : ring) {
        cx += x / static_cast<double>(ring.size());
        cy += y / static_cast<double>(ring.size());
    }
    // A square of 4 by 4 around that mean, closed by its first vertex. It has to lie wholly within
    // the former second parcel, or the building would overlap others too.
    joined->points = {
        {cx - 2, cy - 2}, {cx + 2, cy - 2}, {cx + 2, cy + 2}, {cx - 2, cy + 2}, {cx - 2, cy - 2}};
    // Marks the new outline as an edit; the relations are then expected to follow the geometry
    // instead of the source element.
    joined->gml_status = "modified";
    const auto result = run_export(f.entities);
    ASSERT_TRUE(result["bledy"].empty()) << kal::py::py_str(result["bledy"]);
    EXPECT_EQ(schema_errors(), std::vector<std::string>{});
    const auto members = read_members(written());
    const Member* child = merged_child(members, f);
    ASSERT_TRUE(child != nullptr);
    const std::string child_local_id = child->local_id;
    std::size_t versions = 0;
    for (const auto& member : members) {
        if (member.type == "EGB_Budynek" && member.local_id == joined->gml_local_id &&
            !member.ended) {
            ++versions;
            // Joined hrefs are split and reduced to local identifiers, so the check looks at which
            // parcels are named and not at how they are spread over elements.
            std::vector<std::string> named;
            for (const auto& href : member.built_on) {
                for (const auto& part : joined_parts(href)) {
                    named.push_back(local_id_in_href(part));
                }
            }
            // The new parcel must be the single one named: neither the neighbour left behind nor a
            // repeated entry may appear.
            EXPECT_EQ(named, std::vector<std::string>{child_local_id});
        }
    }
    EXPECT_EQ(versions, 1u);
}
