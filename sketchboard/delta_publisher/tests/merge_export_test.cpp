// A merge of two register parcels drawn and exported: what the written file
// holds for the new parcel, for the buildings and the neighbour of the merged
// parcels, and what the export warns of.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/sys/fs.hpp"
#include "common/xml/xml.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "host/schema_gate/schema_gate.hpp"
#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/tests/merge_fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

/// One feature of the written file: its class, gml:id, lokalnyId and its
/// relation elements by name (an empty text for an element without href).
struct Feature {
    std::string type;
    std::string gml_id;
    std::string local_id;
    // Set by either of two closing elements, one for the whole object and one for a version;
    // current() drops a feature with this flag.
    bool ended = false;
    // A vector per name, since one relation may occur several times; the texts keep their document
    // order.
    std::map<std::string, std::vector<std::string>> relations;
    // One text per name, so a repeated element leaves only its last text here.
    std::map<std::string, std::string> values;

    // An absent element gives an empty vector, while an element without an href gives a vector
    // with one empty string. The tests on JRG2 and lokalizacjaDzialki rely on that difference.
    std::vector<std::string> relation(const std::string& name) const {
        const auto found = relations.find(name);
        return found == relations.end() ? std::vector<std::string>{} : found->second;
    }
    // An empty result means the element is absent or has no text: read_features files an element
    // with neither text nor href under relations, so no empty text is stored in values.
    std::string value(const std::string& name) const {
        const auto found = values.find(name);
        return found == values.end() ? std::string() : found->second;
    }
};

// Walks exactly two levels, the children of the root and then the features inside them. The direct
// children of a feature are sorted into its fields, and a nested structure other than idIIP is
// left out.
std::vector<Feature> read_features(const std::string& path) {
    const auto document = kal::xml::parse(kal::fs::read_file_bytes(path),
                                          kal::host::guarded_markup::safe_xml_parser());
    std::vector<Feature> features;
    for (const auto& member : document.root().element_children()) {
        for (const auto& element : member.element_children()) {
            Feature feature;
            feature.type = element.local_name();
            feature.gml_id = element.get(kGmlNs + "id").value_or("");
            for (const auto& child : element.element_children()) {
                const std::string name = child.local_name();
                if (name == "idIIP") {
                    // The identifier sits below idIIP and not directly under the feature, so the
                    // whole subtree is searched. This branch comes first because idIIP has child
                    // elements and would otherwise match none of the later ones.
                    for (const auto& part : child.iter()) {
                        if (part.local_name() == "lokalnyId") {
                            feature.local_id = part.text_or_empty();
                        }
                    }
                } else if (name == "koniecObiekt" || name == "koniecWersjaObiekt") {
                    // Presence alone counts and the content is not kept. The test stands before
                    // the relation branch, so that an empty closing element also marks the feature
                    // as ended instead of becoming a relation.
                    feature.ended = true;
                } else if (child.get(kXlinkHref) ||
                           (child.element_children().empty() && child.text_or_empty().empty())) {
                    // The href is kept as written, with any "#". The tests compare it directly
                    // with a gml:id, so they also require the export to write these references
                    // without that sign.
                    feature.relations[name].push_back(child.get(kXlinkHref).value_or(""));
                } else if (child.element_children().empty()) {
                    feature.values[name] = child.text_or_empty();
                }
            }
            features.push_back(std::move(feature));
        }
    }
    return features;
}

/// The gml:id an href names, without its "#".
std::string bare(std::string href) {
    // At most one leading sign goes: "#a" and "a" both give "a", and an empty text stays empty.
    if (!href.empty() && href.front() == '#') {
        href.erase(0, 1);
    }
    return href;
}

// Each test builds its own merge_fixture, changes entities where the case needs it, calls
// run_export and then reads the file back from disk. The helpers that read the file need an export
// that has succeeded.
class merge_export : public ExportTest {
protected:
    merge_export() : ExportTest("merge-export") {}

    Value run_export(const MergeFixture& f, dp::DiffExportOptions options = {}) {
        // The options arrive by value and the source path is set here, over whatever the caller
        // gave. It is the same sample from which merge_fixture imports its entities, so the
        // identifiers of both agree.
        options.source_gml_path = sample_file("dane-EGiB.gml");
        return dp::eksportuj_gml_roznicowy(f.entities, "aktualizacja", {"EGIB"}, out.string(),
                                           "wynik", options);
    }

    // The stem "wynik" has to match the name run_export passes to the exporter.
    std::string written() const { return (out / "wynik-EGiB.gml").string(); }

    void expect_schema_accepts() const {
        const auto gate = kal::plugin::Registry::instance().require<kal::host::schema_gate::Module>(
            kal::host::schema_gate::MODULE_NAME);
        // The validator reads the file from disk, so the export must have run before. A rejected
        // file is a non-fatal failure: the test goes on to its own checks and the schema errors
        // are printed.
        const auto checked = gate->validate_xsd_function()(written(), "EGIB", std::nullopt);
        EXPECT_TRUE(checked.valid) << kal::py::py_str(Value::list(checked.errors));
    }

    /// The current (not ended) features of the class.
    std::vector<Feature> current(const std::string& type) const {
        // The file is parsed again at each call, so a test that searches the features several
        // times keeps the returned vector.
        std::vector<Feature> found;
        for (auto& feature : read_features(written())) {
            if (feature.type == type && !feature.ended) {
                found.push_back(feature);
            }
        }
        return found;
    }

    // The search goes by idDzialki, the parcel number set by the fixture. It stops at the first
    // match, so a duplicate would not show here; the number label test counts the matches itself.
    Feature new_parcel() const {
        for (const auto& feature : current("EGB_DzialkaEwidencyjna")) {
            if (feature.value("idDzialki") == kMergedChild) {
                return feature;
            }
        }
        // A fatal assertion needs a function returning void, so the failure is only recorded and
        // an empty feature returned. The caller continues with an empty gml_id, and its later
        // comparisons may fail as a consequence.
        ADD_FAILURE() << "no new parcel " << kMergedChild;
        return {};
    }
};

} // namespace

// --- the registration unit and the location of the new parcel ------------------------------

TEST_F(merge_export, a_new_parcel_of_parents_with_empty_relations_inherits_them_empty) {
    // No choice, and an empty JRG2 choice: both give one empty JRG2 and one
    // empty location, a file the schema accepts, and the defect named.
    for (const bool empty_choice : {false, true}) {
        SCOPED_TRACE(empty_choice ? "empty JRG2 choice" : "no choice");
        // Both rounds write to the same path. Without clearing the directory, the second round
        // could read the file of the first and pass on old content.
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        auto f = merge_fixture();
        dp::DiffExportOptions options;
        if (empty_choice) {
            // The key is computed from the child of this round's fixture, so the assignment can be
            // made only after merge_fixture. An entry with an empty text is a choice that was
            // made, unlike a map without the entry.
            options.egib_jrg2_assignments =
                Value::map({{dpd::non_survey_parcel_export_key(*f.child), Value("")}});
        }
        const auto result = run_export(f, options);
        // Fatal, because the checks below read the written file, and an export that reports errors
        // may leave none.
        ASSERT_TRUE(result["bledy"].empty()) << kal::py::py_str(result["bledy"]);
        expect_schema_accepts();
        const Feature child = new_parcel();
        // One empty string means the element is present once without an href. A missing element
        // would give an empty vector and fail, as would an element written twice.
        EXPECT_EQ(child.relation("JRG2"), std::vector<std::string>{""});
        EXPECT_EQ(child.relation("lokalizacjaDzialki"), std::vector<std::string>{""});
        const auto defects = texts(result["wady_zrodla"]);
        EXPECT_TRUE(any_contains(defects,
                                 {kMergedChild, "lokalizacjaDzialki", kMergedFirst, kMergedSecond}))
            << kal::py::py_str(result["wady_zrodla"]);
        // The JRG2 defect is expected only in the round without a choice, since an explicit empty
        // choice settles that relation. The choice does not cover the location, so its defect is
        // expected in both rounds.
        EXPECT_EQ(any_contains(defects, {kMergedChild, "JRG2", kMergedFirst, kMergedSecond}),
                  !empty_choice)
            << kal::py::py_str(result["wady_zrodla"]);
    }
}

// --- the buildings standing on the merged parcels ----------------------------------------------

TEST_F(merge_export, the_standing_buildings_get_a_new_version_naming_the_new_parcel) {
    auto f = merge_fixture();
    // With no standing building the loop below would check nothing and still pass.
    ASSERT_FALSE(f.standing_buildings.empty());
    const auto result = run_export(f);
    ASSERT_TRUE(result["bledy"].empty()) << kal::py::py_str(result["bledy"]);
    expect_schema_accepts();
    const Feature child = new_parcel();
    // Local ids are used because an href also carries a namespace and a version, which
    // local_id_in_href cuts off before the lookup.
    const std::set<std::string> ended = {f.first->gml_local_id, f.second->gml_local_id};
    // The expected references come from the raw text of the sample and not from the imported
    // entities, so a reference lost by the importer would show as a difference.
    const std::string sample = kal::fs::read_file_bytes(sample_file("dane-EGiB.gml"));
    const auto buildings = current("EGB_Budynek");
    const auto warnings = texts(result["ostrzezenia"]);
    for (const auto& standing : f.standing_buildings) {
        SCOPED_TRACE(standing->gml_local_id);
        // The source's references to parcels in force stay as they are; each
        // to an ended parcel becomes the new parcel, named once; an element
        // that joins references by "|" stays one element.
        std::vector<std::string> expected;
        // Shared by all elements of one building, so a parcel is named once across them. Take
        // elements "x_A_1" and "x_B_1|x_C_1" with A and B ended: A becomes the new parcel, B is
        // skipped as a repeat and C stays, which gives two elements, the new parcel's id and
        // "x_C_1".
        std::set<std::string> named;
        for (const auto& element :
             sample_relation_hrefs(sample, standing->gml_local_id, "dzialkaZabudowana")) {
            std::string joined;
            for (const auto& part : joined_parts(element)) {
                const bool to_ended = ended.count(local_id_in_href(part)) != 0;
                const std::string href = to_ended ? child.gml_id : bare(part);
                // Both ended parcels share the key "#nowa", so the second one met counts as a
                // repeat. Parcels in force are keyed by local id, from which a leading "#" has
                // been removed, which keeps the two kinds of key apart.
                if (named.insert(to_ended ? std::string("#nowa") : local_id_in_href(part)).second) {
                    joined += (joined.empty() ? "" : "|") + href;
                }
            }
            // An element whose parts were all named before is expected to disappear, not to stay
            // as an empty one.
            if (!joined.empty()) {
                expected.push_back(joined);
            }
        }
        // The local id stays the same from version to version, so it finds the building, while the
        // gml:id checked below must differ from the register's.
        const auto written_building =
            std::find_if(buildings.begin(), buildings.end(),
                         [&](const Feature& b) { return b.local_id == standing->gml_local_id; });
        ASSERT_NE(written_building, buildings.end());
        EXPECT_NE(written_building->gml_id, bare(dpd::egib_entity_original_gml_id(*standing)));
        // The vectors are compared in order, so the export must also keep the sequence of the
        // source elements.
        EXPECT_EQ(written_building->relation("dzialkaZabudowana"), expected);
        EXPECT_TRUE(
            any_contains(warnings, {"budynek", standing->gml_local_id, "dzialkaZabudowana"}));
    }
    // The new building names the new parcel; the deleted one is ended.
    const auto fresh = std::find_if(buildings.begin(), buildings.end(), [&](const Feature& b) {
        // A standing building that named only merged parcels now also refers to the new parcel
        // alone. The exclusion by local id keeps it from being taken for the new building.
        return b.relation("dzialkaZabudowana") == std::vector<std::string>{child.gml_id} &&
               std::none_of(f.standing_buildings.begin(), f.standing_buildings.end(),
                            [&](const EntityPtr& s) { return s->gml_local_id == b.local_id; });
    });
    EXPECT_NE(fresh, buildings.end());
    // The standing buildings and the one new building, with nothing else: a building carried
    // without need, or the demolished one left in force, would change the count.
    EXPECT_EQ(buildings.size(), f.standing_buildings.size() + 1);
}

TEST_F(merge_export, a_building_on_an_ended_parcel_with_no_new_parcel_under_it_stops_the_export) {
    auto f = merge_fixture();
    // The merged parcels stay in the list as deleted, so the standing buildings refer to ended
    // parcels with no successor. The new building goes too, leaving the standing ones as the case
    // under test.
    f.entities.erase(
        std::remove_if(f.entities.begin(), f.entities.end(),
                       [&](const EntityPtr& e) { return e == f.child || e == f.new_building; }),
        f.entities.end());
    const auto result = run_export(f);
    const auto errors = texts(result["bledy"]);
    EXPECT_TRUE(
        any_contains(errors, {"EGIB: EGB_Budynek (", f.standing_buildings.front()->gml_local_id,
                              ") nie ma wymaganej relacji dzialkaZabudowana."}))
        << kal::py::py_str(result["bledy"]);
    // An error has to stop the writing itself; a partial file beside the error list would fail
    // here.
    EXPECT_FALSE(std::filesystem::exists(written()));
}

TEST_F(merge_export, the_choice_lists_show_the_objects_that_follow_an_ended_one) {
    auto f = merge_fixture();
    // The lists are computed from the entities alone, so no export is run in this test.
    const auto rows = dp::znajdz_budynki_egib_do_wyboru(f.entities);
    std::size_t following = 0;
    for (const auto& row : rows.elements()) {
        if (kal::py::truthy(row.get_or("na_zamykanej_dzialce"))) {
            ++following;
            EXPECT_TRUE(row["default_checked"].as_bool());
            EXPECT_NE(row["status"].as_str().find("nowa wersja"), std::string::npos);
        }
    }
    // Compared by count: a flag on the demolished or the new building as well would make the
    // number too high.
    EXPECT_EQ(following, f.standing_buildings.size());
    bool neighbour_carried = false;
    for (const auto& row : dp::znajdz_dzialki_egib_do_wyboru(f.entities)) {
        const bool carried = kal::py::truthy(row.get_or("dla_punktu_granicznego"));
        // Checked for each row in both directions: the neighbour must carry the flag and every
        // other parcel must not.
        EXPECT_EQ(carried, row["id_dzialki"].as_str() == kMergeNeighbour)
            << row["id_dzialki"].as_str();
        if (carried) {
            neighbour_carried = true;
            EXPECT_NE(row["status"].as_str().find(f.moved_point->gml_local_id), std::string::npos);
        }
    }
    // The loop alone would also pass if the neighbour had no row, so its presence is checked
    // separately.
    EXPECT_TRUE(neighbour_carried);
}

// --- the neighbour of the moved point ------------------------------------------------------------

TEST_F(merge_export, the_neighbour_of_the_moved_point_is_carried_naming_its_new_version) {
    auto f = merge_fixture();
    // The fixture leaves this pointer null when no corner is shared by the neighbour and the
    // merged outline alone.
    ASSERT_TRUE(f.moved_point);
    const auto result = run_export(f);
    ASSERT_TRUE(result["bledy"].empty()) << kal::py::py_str(result["bledy"]);
    expect_schema_accepts();
    std::string point_now;
    for (const auto& point : current("EGB_PunktGraniczny")) {
        // Only the current version is searched, so this is the gml:id that references to the point
        // should now use.
        if (point.local_id == f.moved_point->gml_local_id) {
            point_now = point.gml_id;
        }
    }
    const std::string point_before = bare(dpd::egib_entity_original_gml_id(*f.moved_point));
    ASSERT_FALSE(point_now.empty());
    // If both ids were equal, the two searches in the references below would contradict each
    // other.
    ASSERT_NE(point_now, point_before);
    const auto parcels = current("EGB_DzialkaEwidencyjna");
    const auto neighbour = std::find_if(parcels.begin(), parcels.end(), [&](const Feature& p) {
        return p.local_id == f.neighbour->gml_local_id;
    });
    ASSERT_NE(neighbour, parcels.end());
    // A supporting parcel: its version stays, the reference follows the point.
    EXPECT_EQ(neighbour->gml_id, bare(dpd::egib_entity_original_gml_id(*f.neighbour)));
    const auto refs = neighbour->relation("punktGranicyDzialki");
    EXPECT_NE(std::find(refs.begin(), refs.end(), point_now), refs.end());
    EXPECT_EQ(std::find(refs.begin(), refs.end(), point_before), refs.end());
    // The size must match the source, so the new version replaces the old reference and is not
    // added beside it.
    EXPECT_EQ(refs.size(), dpd::parcel_source_point_refs(*f.neighbour).size());
    // The moved point keeps the register's report number: said once, with the number.
    EXPECT_TRUE(any_contains(texts(result["ostrzezenia"]),
                             {"punkt graniczny " + f.moved_point->gml_local_id, "P.3218.2022.22"}))
        << kal::py::py_str(result["ostrzezenia"]);
}

TEST_F(merge_export, a_parcel_naming_a_deleted_point_is_not_carried_and_is_named) {
    auto f = merge_fixture();
    const auto lonely = parcel_by_id(f.entities, "061304_5.0012.811");
    ASSERT_TRUE(lonely);
    // The point is found by exact equality of its coordinates with the parcel's first vertex.
    const auto gone = point_at(f.entities, dpd::open_ring_points(lonely->points).front());
    ASSERT_TRUE(gone);
    // Only the point is changed. The parcel keeps its outline and status, so it still names a
    // point that is now ended.
    gone->gml_status = "deleted";
    const auto result = run_export(f);
    EXPECT_TRUE(
        any_contains(texts(result["ostrzezenia"]), {"061304_5.0012.811", gone->gml_local_id}))
        << kal::py::py_str(result["ostrzezenia"]);
    // The outcome of the export is left open: with no file there is nothing to check, and with a
    // file the parcel must not be among its current features.
    if (std::filesystem::exists(written())) {
        for (const auto& parcel : current("EGB_DzialkaEwidencyjna")) {
            EXPECT_NE(parcel.local_id, lonely->gml_local_id);
        }
    }
}

TEST_F(merge_export, a_relation_to_a_point_off_the_vertex_that_the_register_never_had_is_warned) {
    auto f = merge_fixture();
    // The neighbour's corner moves with the point: the neighbour gets a new
    // version and its relations are matched afresh.
    const dpd::Point before = {f.moved_point->points.front().first - 0.01,
                               f.moved_point->points.front().second};
    // The fixture moved the point and the merged outline but not this parcel, so the old corner is
    // the point's position less 0.01 m. The loop does not stop at the first match, so a ring that
    // repeats its first vertex at the end stays closed.
    for (auto& vertex : f.neighbour->points) {
        if (vertex == before) {
            vertex.first += 0.01;
        }
    }
    // The status makes the difference from the test of the carried neighbour, where the parcel is
    // untouched and its gml:id stays.
    f.neighbour->gml_status = "modified";
    const auto result = run_export(f);
    ASSERT_TRUE(result["bledy"].empty()) << kal::py::py_str(result["bledy"]);
    const auto warnings = texts(result["ostrzezenia"]);
    EXPECT_TRUE(
        any_contains(warnings, {kMergeNeighbour, "58807158-8036-8872-2457-607774315610", "0.19 m"}))
        << kal::py::py_str(result["ostrzezenia"]);
    // The points within the quiet distance, or named before, are not warned of.
    std::size_t relation_warnings = 0;
    // Counted by the wording of the warning, since the list also holds warnings on other matters.
    // The single match is the point at 0.19 m checked above.
    for (const auto& warning : warnings) {
        relation_warnings +=
            warning.find("dostaje relację punktGranicyDzialki") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(relation_warnings, 1u);
}

TEST_F(merge_export,
       the_quiet_distance_of_a_new_boundary_point_relation_ends_at_the_split_tolerance) {
    // The point 0.19 m off the neighbour's corner placed just inside and just
    // outside the split tolerance from that corner, as the register holds it.
    const std::string point_id = "58807158-8036-8872-2457-607774315610";
    // One millimetre on each side of the tolerance, so the two rounds fix where the limit lies and
    // not merely that there is one.
    for (const double offset : {dp::EGIB_BOUNDARY_SPLIT_TOLERANCE_M - 0.001,
                                dp::EGIB_BOUNDARY_SPLIT_TOLERANCE_M + 0.001}) {
        SCOPED_TRACE(offset);
        auto f = merge_fixture();
        const dpd::Point before = {f.moved_point->points.front().first - 0.01,
                                   f.moved_point->points.front().second};
        for (auto& vertex : f.neighbour->points) {
            if (vertex == before) {
                vertex.first += 0.01;
            }
        }
        f.neighbour->gml_status = "modified";
        EntityPtr point;
        for (const auto& ent : f.entities) {
            if (ent->gml_local_id == point_id) {
                point = ent;
            }
        }
        ASSERT_TRUE(point);
        const dpd::Point at = point->points.front();
        dpd::Point corner = f.neighbour->points.front();
        // Finds the vertex of the neighbour nearest to the point, after the corner has been moved,
        // so the distance is measured against the outline that is exported.
        for (const auto& vertex : f.neighbour->points) {
            if (std::hypot(vertex.first - at.first, vertex.second - at.second) <
                std::hypot(corner.first - at.first, corner.second - at.second)) {
                corner = vertex;
            }
        }
        const double away = std::hypot(at.first - corner.first, at.second - corner.second);
        // Keeps the division by the distance below away from zero and confirms that the point
        // starts clearly off the corner.
        ASSERT_GT(away, 0.1);
        // Scales the vector from the corner to the point, so the direction stays and the length
        // becomes the offset. With a distance of 0.19 m, an offset of 0.095 m would give the
        // factor 0.5 and place the point halfway.
        const dpd::Point placed = {corner.first + (at.first - corner.first) * offset / away,
                                   corner.second + (at.second - corner.second) * offset / away};
        point->points = {placed};
        // The original position is set along with the current one, so the point does not look
        // moved in this work and the register appears to have held it there.
        point->gml_original_points = {placed};
        const auto result = run_export(f);
        ASSERT_TRUE(result["bledy"].empty()) << kal::py::py_str(result["bledy"]);
        const bool warned = any_contains(texts(result["ostrzezenia"]), {kMergeNeighbour, point_id});
        // Expects no warning in the first round, just inside the tolerance, and a warning in the
        // second, just outside it.
        EXPECT_EQ(warned, offset > dp::EGIB_BOUNDARY_SPLIT_TOLERANCE_M)
            << kal::py::py_str(result["ostrzezenia"]);
    }
}

// --- the number label of the new parcel --------------------------------------------------------

TEST_F(merge_export, a_number_drawn_inside_the_new_parcel_is_its_presentation) {
    auto f = merge_fixture();
    // A text with the new number, drawn in this work inside the part of the
    // new parcel that came from the notch, on the layer of the register's
    // parcel labels and without any link.
    auto label = kal::host::sheet_items::make_entity();
    label->entity_type = "TEXT";
    // The same code as a parcel's, so only the entity type and the content tell this text from a
    // real parcel.
    label->gml_code = "EGDE";
    label->gml_status = "new";
    label->layer = "EGB_DZIALKA_OPIS";
    label->text_content = "810/5";
    // The label text the test converter of the drawing import gives the parcel.
    f.child->gml_attributes.set("identyfikator", Value("810/5"));
    const auto& corner = f.new_building->points.front();
    // Two metres on both axes from a corner of the new building, which the fixture sets around the
    // mean of the notch's vertices.
    label->points = {{corner.first - 2.0, corner.second - 2.0}};
    // Added last, because the check below takes the final verdict of classify_entities as the one
    // for this text.
    f.entities.push_back(label);

    // The drawing's verdict calls the text a label.
    EXPECT_TRUE(dp::classify_entities(f.entities).back().label);
    const auto result = run_export(f);
    ASSERT_TRUE(result["bledy"].empty()) << kal::py::py_str(result["bledy"]);
    expect_schema_accepts();
    const Feature child = new_parcel();
    std::size_t presentations = 0;
    for (const auto& feature : read_features(written())) {
        // The relation must hold the new parcel's id and nothing else; a presentation that also
        // named another object would not count.
        if (feature.type == "PrezentacjaGraficzna" &&
            feature.relation("obiektPrzedstawiany") == std::vector<std::string>{child.gml_id}) {
            ++presentations;
        }
    }
    EXPECT_EQ(presentations, 1u);
    // The text carries a parcel code and the new number, so this count makes sure it is not also
    // written as a second parcel.
    std::size_t new_parcels = 0;
    for (const auto& feature : current("EGB_DzialkaEwidencyjna")) {
        new_parcels += feature.value("idDzialki") == kMergedChild ? 1 : 0;
    }
    EXPECT_EQ(new_parcels, 1u);
}
