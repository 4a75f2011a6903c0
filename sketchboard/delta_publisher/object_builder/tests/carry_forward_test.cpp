// Carry-forward of modified features on the register samples: unchanged
// objects are written as their source features, and a modified parcel keeps
// every child its edit did not touch byte for byte in canonical form; the
// reference resolver and the export state around the baseline build.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/xml/xml.hpp"
#include "host/graphic_annotations/graphic_annotations.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "host/height_links/height_links.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"
#include "sketchboard/delta_publisher/tests/export_state.hpp"
#include "sketchboard/delta_publisher/tests/fixture.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/schema_writer/schema_writer.hpp"
#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

namespace rf = kal::host::register_features;
namespace sw = kal::sketchboard::schema_writer;
namespace xml = kal::xml;

const std::string T = "2025-03-01T12:00:00";
const std::string SRS = "urn:ogc:def:crs:EPSG::2177";

class carry_forward : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        kal::host::graphic_annotations::register_standin();
        kal::host::height_links::register_standin();
    }

    // Reads a sample register from the samples folder into fresh entities, so a test may edit them
    // without touching another test's data.
    static EntityList read(const char* name) {
        kal::sketchboard::drawing_loader::RORIZUImporter importer;
        const auto objects = importer.import_file(std::string(KAL_SAMPLES_DIR) + "/" + name);
        return dp::entities_from_register_objects(objects);
    }

    // Converts in register order and leaves out deleted entities and those that give no object, so
    // positions in the result need not match those in the input. Tests find their object by id
    // instead.
    static std::vector<dpd::GMLObjectPtr> convert_all(const EntityList& entities) {
        std::vector<dpd::GMLObjectPtr> objects;
        EntityList labels;
        for (const auto& ent : entities) {
            if (ent->gml_status == "deleted") {
                continue;
            }
            if (auto obj = dpd::entity_to_gml_object(ent, labels, "", T)) {
                objects.push_back(obj);
            }
        }
        return objects;
    }
};

// The parsed document goes into a static list that lives to the end of the run, because the
// returned element must outlive this call.
xml::Element parse_root(const std::string& text) {
    static std::vector<xml::Document> keep;
    keep.push_back(xml::parse(text, kal::host::guarded_markup::safe_xml_parser()));
    return keep.back().root();
}

// Works for objects that carry the snapshot attribute as text; callers check for it or pick
// register objects that have it.
std::string snapshot_of(const dpd::GMLObject& obj) {
    return obj.attributes[rf::SOURCE_FEATURE_XML_ATTR].as_str();
}

/// The children of a feature by local name, each group in order, in the
/// canonical form the merge compares: nested gml:ids left out (they are
/// renewed from the source ones), exclusive canonical XML.
std::map<std::string, std::vector<std::string>> groups(const xml::Element& feature) {
    std::map<std::string, std::vector<std::string>> out;
    for (const auto& child : feature.element_children()) {
        // The ids are removed from a copy, so the feature under test keeps its own and can still
        // be checked for them afterwards.
        const xml::Element copy = xml::deep_copy(child);
        for (const auto& element : copy.iter()) {
            element.remove_attribute("{http://www.opengis.net/gml/3.2}id");
        }
        // Children of one name keep their order, so swapped siblings show as a difference. The
        // order between different names is not compared.
        out[child.local_name()].push_back(xml::c14n_exclusive(copy));
    }
    return out;
}

// Gives the first match in document order, and nothing when the feature has no such child.
std::optional<xml::Element> child_named(const xml::Element& feature, const std::string& name) {
    for (const auto& child : feature.element_children()) {
        if (child.local_name() == name) {
            return child;
        }
    }
    return std::nullopt;
}

/// My own reading of a register file: every feature under a featureMember,
/// by its gml:id, in canonical form.
std::map<std::string, std::string> source_features(const std::string& name) {
    const auto document = xml::parse_file(std::string(KAL_SAMPLES_DIR) + "/" + name,
                                          kal::host::guarded_markup::safe_xml_parser());
    std::map<std::string, std::string> out;
    for (const auto& member : document.root().element_children()) {
        for (const auto& feature : member.element_children()) {
            // A feature without a gml:id cannot be looked up later and is left out.
            if (const auto id = feature.get("{http://www.opengis.net/gml/3.2}id")) {
                out.emplace(*id, xml::c14n_exclusive(feature));
            }
        }
    }
    return out;
}

// Reads the sample twice, once with a plain XML parser as the expectation and once through the
// import and export, and compares the two feature by feature.
TEST_F(carry_forward, unchanged_sample_objects_are_written_as_their_source_features) {
    for (const char* name : {"dane-EGiB.gml", "dane-GESUT.gml"}) {
        SCOPED_TRACE(name);
        const auto file = source_features(name);
        const auto entities = read(name);
        // The scope has to be open before the conversion and stay open through the writing: its
        // constructor makes it the active one, and only readings made while it is active are
        // shared and counted.
        const dpd::SnapshotReadings readings;
        const auto objects = convert_all(entities);
        prepare_export_state(objects);
        std::size_t checked = 0;
        for (const auto& obj : objects) {
            // Objects without a snapshot have no source feature to compare with, and graphic
            // presentations are left out of this comparison.
            if (!obj->attributes.contains(rf::SOURCE_FEATURE_XML_ATTR) ||
                obj->object_type == "PrezentacjaGraficzna") {
                continue;
            }
            EXPECT_EQ(obj->change_type, "unchanged");
            // An unchanged object keeps its gml:id from the source, which is why the id serves as
            // the key here.
            const auto source = file.find(obj->gml_id);
            ASSERT_NE(source, file.end()) << obj->gml_id;
            const auto member =
                sw::shared::build_feature_element(*obj, sw::NS_PREFIX(*obj->namespace_), SRS);
            ASSERT_FALSE(member.element_children().empty());
            EXPECT_EQ(xml::c14n_exclusive(member.element_children().front()), source->second)
                << obj->gml_id;
            ++checked;
        }
        // Guards against a loop that skipped nearly everything and would pass without comparing.
        EXPECT_GT(checked, 100u);
        // Each snapshot was read once.
        EXPECT_EQ(readings.parse_count(), checked);
    }
}

// Takes the first unedited parcel of the sample and marks it modified. A test makes its edit on
// the parcel first and calls carry() afterwards, since the conversion happens there.
class carried_parcel : public carry_forward {
protected:
    void SetUp() override {
        carry_forward::SetUp();
        entities = read("dane-EGiB.gml");
        for (const auto& ent : entities) {
            if (ent->gml_code == "EGDE" && ent->gml_status == "from_gml") {
                parcel = ent;
                break;
            }
        }
        ASSERT_TRUE(parcel);
        parcel->gml_status = "modified";
    }

    /// The carried member of the parcel and its source feature.
    std::pair<xml::Element, xml::Element> carry() {
        // Conversion and export state cover the whole register, because the parcel refers to other
        // objects whose ids the state has to know.
        objects = convert_all(entities);
        for (const auto& obj : objects) {
            // The id alone would not be enough to single out the new version, so the change type
            // is checked too.
            if (obj->lokalny_id == parcel->gml_local_id && obj->change_type == "modified") {
                object = obj;
            }
        }
        // EXPECT is used because the fatal ASSERT macros work only in functions that return void.
        EXPECT_TRUE(object);
        prepare_export_state(objects);
        const auto member = dpd::carry_forward_member(*object, "egb", SRS);
        EXPECT_TRUE(member);
        // The member is a wrapper; its first child is the feature. The source comes from the
        // object's own snapshot.
        return {member->element_children().front(), parse_root(snapshot_of(*object))};
    }

    /// Every group but `changed` and the version data is the source's, byte for byte.
    static void expect_untouched_except(const xml::Element& merged, const xml::Element& source,
                                        const std::set<std::string>& changed) {
        // Goes through the groups of the source, so it proves that each of them is still there and
        // unaltered; additions in the merged feature are not its concern.
        const auto merged_groups = groups(merged);
        for (const auto& [name, children] : groups(source)) {
            // The identifier and the version dates belong to the new version. The boundary point
            // references may be rewritten to the points of this export and have a test of their
            // own.
            if (changed.count(name) != 0 || name == "idIIP" || name == "startWersjaObiekt" ||
                name == "koniecWersjaObiekt" || name == "koniecObiekt" ||
                name == "punktGranicyDzialki") {
                continue;
            }
            const auto it = merged_groups.find(name);
            ASSERT_NE(it, merged_groups.end()) << name;
            EXPECT_EQ(it->second, children) << name;
        }
    }

    EntityList entities;
    // Points to one of the entities above, so an edit made through it reaches the conversion of
    // the whole list.
    EntityPtr parcel;
    std::vector<dpd::GMLObjectPtr> objects;
    // Set by carry() or by the test itself, and empty before that.
    dpd::GMLObjectPtr object;
};

TEST_F(carried_parcel,
       an_edited_attribute_comes_from_the_new_version_and_the_rest_from_the_source) {
    // A missing or None value counts as empty text, so the choice below works for a parcel without
    // this attribute too.
    const std::string before =
        parcel->gml_attributes.get_or("dokladnosc_reprezentacji_pola").is_none()
            ? std::string()
            : kal::py::py_str(parcel->gml_attributes["dokladnosc_reprezentacji_pola"]);
    // The new value must differ from the old one or there would be no edit to carry: "2" becomes
    // "3", and anything else, empty text included, becomes "2".
    const std::string edited = before == "2" ? "3" : "2";
    parcel->gml_attributes.set("dokladnosc_reprezentacji_pola", Value(edited));
    const auto [merged, source] = carry();
    const auto accuracy = child_named(merged, "dokladnoscReprezentacjiPola");
    ASSERT_TRUE(accuracy);
    // Shows that the element was taken from the new version and not copied from the source.
    EXPECT_EQ(accuracy->text_or_empty(), edited);
    expect_untouched_except(merged, source, {"dokladnoscReprezentacjiPola"});
    // The feature's own gml:id is that of the new version, although most of its content comes from
    // the source.
    EXPECT_EQ(merged.get("{http://www.opengis.net/gml/3.2}id").value_or(""), object->gml_id);
}

TEST_F(carried_parcel, a_moved_vertex_renews_the_geometry_only) {
    // The shift has to be made before carry(), which converts the entities.
    parcel->points[0].first += 0.5;
    const auto [merged, source] = carry();
    EXPECT_NE(groups(merged)["geometria"], groups(source)["geometria"]);
    // The area element is exempt as well, as it may follow from the moved boundary.
    expect_untouched_except(merged, source, {"geometria", "poleEwidencyjne"});
}

// Parcels of the sample hold no optional mapped element; a building's
// land-register number is one.
TEST_F(carry_forward, a_removed_optional_element_is_left_out_and_the_rest_kept) {
    auto entities = read("dane-EGiB.gml");
    EntityPtr building;
    for (const auto& ent : entities) {
        // Looks in the snapshot text itself, so the chosen building is sure to have the element
        // that is to disappear.
        if (ent->gml_code == "EGBU" && ent->gml_status == "from_gml" &&
            ent->gml_attributes.get_or(rf::SOURCE_FEATURE_XML_ATTR).as_str().find("numerKW") !=
                std::string::npos) {
            building = ent;
            break;
        }
    }
    ASSERT_TRUE(building);
    // The import must have mapped the element to this key; otherwise setting it below would be no
    // edit of a source value.
    ASSERT_TRUE(building->gml_attributes.contains("numer_kw"));
    building->gml_status = "modified";
    // The editor clears the value; a key dropped altogether leaves the
    // baseline without it too, and the source element then stays.
    building->gml_attributes.set("numer_kw", Value(""));
    const auto objects = convert_all(entities);
    dpd::GMLObjectPtr object;
    for (const auto& obj : objects) {
        if (obj->lokalny_id == building->gml_local_id && obj->change_type == "modified") {
            object = obj;
        }
    }
    ASSERT_TRUE(object);
    prepare_export_state(objects);
    const auto member = dpd::carry_forward_member(*object, "egb", SRS);
    ASSERT_TRUE(member);
    const auto merged = member->element_children().front();
    const auto source = parse_root(snapshot_of(*object));
    EXPECT_FALSE(child_named(merged, "numerKW"));
    // Confirms that the element was in the source, so its absence above is the effect of the edit.
    ASSERT_TRUE(child_named(source, "numerKW"));
    // Repeats the comparison by group, as the helper for it belongs to the parcel fixture. The
    // boundary point exception is not needed for a building.
    const auto merged_groups = groups(merged);
    for (const auto& [name, children] : groups(source)) {
        if (name == "numerKW" || name == "idIIP" || name == "startWersjaObiekt" ||
            name == "koniecWersjaObiekt" || name == "koniecObiekt") {
            continue;
        }
        const auto it = merged_groups.find(name);
        ASSERT_NE(it, merged_groups.end()) << name;
        EXPECT_EQ(it->second, children) << name;
    }
}

TEST_F(carried_parcel, a_reference_to_a_point_written_in_a_new_version_is_rewritten) {
    // The first carry prepares the object and the export state; its merged feature is not used.
    const auto [first, source] = carry();
    const auto relation = child_named(source, "punktGranicyDzialki");
    ASSERT_TRUE(relation);
    const std::string href = relation->get("{http://www.w3.org/1999/xlink}href").value_or("");
    // The leading "#" is dropped before the local id is taken from the reference.
    const std::string local_id =
        dpd::extract_local_id_from_href(Value(href.substr(href.find_first_not_of('#'))));
    ASSERT_FALSE(local_id.empty());
    auto point = std::make_shared<rf::GMLObject>("EGB_PunktGraniczny", rf::GMLNamespace::EGIB,
                                                 rf::GeometryType::POINT,
                                                 rf::CoordinateList{{0, 0}}, "EGPG");
    // The change type matters: a reference is redirected to a point written in a new version,
    // while one to an unchanged point stays as the source has it.
    point->change_type = "modified";
    point->gml_id = "PL.PZGIK.TEST_" + local_id + "_NEW";
    auto& state = sw::shared::export_state();
    // The resolver goes from local id to gml:id and from there to the object, so both entries are
    // needed for it to see the new version.
    state.export_gml_id_by_local_id.set(local_id, point->gml_id);
    state.export_object_by_gml_id.set(point->gml_id, point);
    // The same object is carried again, now with the point registered in the state, so the
    // rewritten reference comes from that entry.
    const auto member = dpd::carry_forward_member(*object, "egb", SRS);
    ASSERT_TRUE(member);
    bool rewritten = false;
    for (const auto& child : member->element_children().front().element_children()) {
        // The reference keeps its form: a "#" in the source is expected in the rewritten one, and
        // none is added where there was none.
        if (child.local_name() == "punktGranicyDzialki" &&
            child.get("{http://www.w3.org/1999/xlink}href") ==
                (href.front() == '#' ? "#" : "") + point->gml_id) {
            rewritten = true;
        }
    }
    EXPECT_TRUE(rewritten);
}

TEST_F(carried_parcel, nested_source_identifiers_take_the_new_feature_id_and_stay_unique) {
    const auto [merged, source] = carry();
    // Gives the id of the first Polygon in document order, or empty text when the feature has
    // none.
    const auto polygon_id = [](const xml::Element& feature) {
        for (const auto& element : feature.iter()) {
            if (element.local_name() == "Polygon") {
                return element.get("{http://www.opengis.net/gml/3.2}id").value_or("");
            }
        }
        return std::string();
    };
    // A nested id is the source id, a dot and the id of the new feature, so a polygon S in feature
    // F becomes S.F.
    const std::string expected = polygon_id(source) + "." + object->gml_id;
    EXPECT_EQ(polygon_id(merged), expected);
    EXPECT_EQ(sw::shared::export_state().export_used_gml_ids.count(expected), 1u);
    // The state is not reset between the runs, so the id is already taken each time and a number
    // is added: S.F, then S.F_2, then S.F_3.
    for (const char* suffix : {"_2", "_3"}) {
        const auto again = dpd::carry_forward_member(*object, "egb", SRS);
        ASSERT_TRUE(again);
        EXPECT_EQ(polygon_id(again->element_children().front()), expected + suffix);
    }
}

TEST_F(carried_parcel, a_missing_baseline_or_an_unusable_snapshot_gives_nothing) {
    const auto [merged, source] = carry();
    // Each case alters its own deep clone, so one change cannot be the cause of the next result.
    auto without_baseline = object->clone_deep();
    without_baseline->set_field("_carry_baseline", Value());
    EXPECT_FALSE(dpd::carry_forward_member(*without_baseline, "egb", SRS));
    auto broken = object->clone_deep();
    // An unfinished tag makes the parser refuse the text. The reading of the snapshot turns that
    // error into an empty result, so the carry-forward returns nothing instead of throwing.
    broken->attributes.set(rf::SOURCE_FEATURE_XML_ATTR, Value("<egb:EGB_DzialkaEwidencyjna"));
    EXPECT_FALSE(dpd::carry_forward_member(*broken, "egb", SRS));
    auto other_class = object->clone_deep();
    // The snapshot's root is still a parcel, so it no longer fits the object's class and must not
    // be merged into it.
    other_class->object_type = "EGB_Budynek";
    EXPECT_FALSE(dpd::carry_forward_member(*other_class, "egb", SRS));
}

TEST_F(carried_parcel, the_baseline_build_leaves_the_export_state_as_it_was) {
    objects = convert_all(entities);
    for (const auto& obj : objects) {
        if (obj->lokalny_id == parcel->gml_local_id && obj->change_type == "modified") {
            object = obj;
        }
    }
    ASSERT_TRUE(object);
    prepare_export_state(objects);
    auto& state = sw::shared::export_state();
    // An entry from before the carry-forward has to survive it, and stands in both runs so that
    // the lists can be compared.
    state.export_source_defects.push_back("earlier defect");
    // A build without carry-forward supplies the expected counter, used ids and defects.
    const auto plain = sw::shared::build_feature_element(*object, "egb", SRS);
    const auto counter_after_plain = state.geom_counter;
    const auto used_after_plain = state.export_used_gml_ids;
    const auto defects_after_plain = state.export_source_defects;
    // Prepares the state anew, so the second run starts from the same point as the first.
    prepare_export_state(objects);
    state.export_source_defects.push_back("earlier defect");
    const auto* used_address = &state.export_used_gml_ids;
    const auto carried = dpd::carry_forward_member(*object, "egb", SRS);
    ASSERT_TRUE(carried);
    // The carry-forward builds a baseline besides the new version. Equal counters show that this
    // extra build leaves no trace of its own.
    EXPECT_EQ(state.geom_counter, counter_after_plain);
    EXPECT_EQ(state.export_source_defects, defects_after_plain);
    EXPECT_EQ(&state.export_used_gml_ids, used_address);
    // The carried feature may register further ids for its nested source elements, so the check
    // asks that the earlier ones are present and not that the sets are equal.
    for (const auto& id : used_after_plain) {
        EXPECT_EQ(state.export_used_gml_ids.count(id), 1u) << id;
    }
    (void)plain;
}

TEST_F(carry_forward, references_follow_the_versions_of_this_export) {
    auto& state = sw::shared::export_state();
    // Starts from a reset state, so the resolver knows P1 and P2 as registered below and nothing
    // of P3.
    sw::shared::reset_export_state(sw::shared::ExportReset::versioned_file);
    auto versioned = std::make_shared<rf::GMLObject>();
    versioned->change_type = "modified";
    auto kept = std::make_shared<rf::GMLObject>();
    kept->change_type = "unchanged";
    state.export_gml_id_by_local_id.set("P1", "NS_P1_NEW");
    state.export_object_by_gml_id.set("NS_P1_NEW", versioned);
    state.export_gml_id_by_local_id.set("P2", "NS_P2_OLD");
    state.export_object_by_gml_id.set("NS_P2_OLD", kept);
    const std::vector<std::pair<std::string, std::string>> source = {{"#NS_P2_SRC", "#NS_P2_SRC"}};
    // from_source tells whether the reference was taken from the source feature or written by the
    // new version; the two are resolved differently.
    struct Case {
        std::string href;
        bool from_source;
        std::string expected;
    };
    // "#NS_P1_OLD" from the source names P1, which has a new version, so it becomes "#NS_P1_NEW"
    // with its "#" kept. "#NS_P2_OLD" from the new version names the unchanged P2 and takes the
    // source's spelling "#NS_P2_SRC". P3 is unknown in both places and stays. The URN stays as it
    // is, leading blank included, although P1 occurs in it.
    const std::vector<Case> cases = {
        {" URN:PZGIK:id:x_P1_1", true, " URN:PZGIK:id:x_P1_1"},
        {"#NS_P1_OLD", true, "#NS_P1_NEW"},
        {"NS_P1_OLD", true, "NS_P1_NEW"},
        {"#NS_P2_X", true, "#NS_P2_X"},
        {"#NS_P1_NEW", false, "#NS_P1_NEW"},
        {"#NS_P2_OLD", false, "#NS_P2_SRC"},
        {"#NS_P3_OLD", false, "#NS_P3_OLD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.href);
        EXPECT_EQ(dpd::carry_href_resolver(c.href, c.from_source, source), c.expected);
    }
    // A source element that joins references: a lone reference takes the one
    // that names its lokalnyId, never the whole joined text.
    const std::vector<std::pair<std::string, std::string>> joined = {
        {"NS_P4_SRC|NS_P2_SRC4", "NS_P4_SRC|NS_P2_SRC4"}};
    // The joined text is split at "|" and the part naming P2 is chosen.
    EXPECT_EQ(dpd::carry_href_resolver("#NS_P2_OLD", false, joined), "NS_P2_SRC4");
    // P4 is not in the export state at all; the matching part of the source text is enough to
    // settle the reference.
    EXPECT_EQ(dpd::carry_href_resolver("#NS_P4_NEW", false, joined), "NS_P4_SRC");
    // A joined reference is resolved part by part: P2 takes the source's form, while P5 has no
    // counterpart and is kept with its "#".
    EXPECT_EQ(dpd::carry_href_resolver("NS_P2_OLD|#NS_P5_X", false, joined), "NS_P2_SRC4|#NS_P5_X");
}

} // namespace
