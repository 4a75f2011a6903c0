// One parcel of the EGiB register sample split in two by a straight cut: the
// children are linked to it and take over what it offers, as the sample text
// itself says.

#include <cmath>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "common/sys/fs.hpp"
#include "common/text/re.hpp"
#include "host/graphic_annotations/graphic_annotations.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"
#include "sketchboard/delta_publisher/tests/egib_fixture.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

// Runs the split linking on imported register data instead of hand-made rectangles. The sample is
// read twice: the importer turns it into entities, and a plain text scan collects each parcel's
// namespace, version and filled relations, so expectations do not come from the importer. The two
// views meet through a key of local id and version id. The test looks for a parcel that can be cut
// cleanly, marks it deleted, adds two children, links them and checks the attributes as well as
// the built GML objects. Linking edits entities in place, so the later steps depend on the first
// run.
const std::string kSample = std::string(KAL_SAMPLES_DIR) + "/dane-EGiB.gml";

/// What the sample text says of one parcel.
struct ParcelText {
    std::string namespace_;
    std::string version;
    // True only when the parcel has the element with a link of at least one character. A missing
    // element or an empty link leaves it false.
    bool jrg2_filled = false;
    bool address_filled = false;
};

/// The parcels of the sample by lokalnyId|wersjaId (the file holds earlier
/// versions of some parcels too), read from the text.
std::map<std::string, ParcelText> read_parcels() {
    // Each pattern is searched only inside one parcel's block, so a match cannot come from a
    // neighbouring object.
    const std::string all = kal::fs::read_file_bytes(kSample);
    const kal::re::Regex local(R"(<egb:lokalnyId>([^<]+)</egb:lokalnyId>)");
    const kal::re::Regex ns(R"(<egb:przestrzenNazw>([^<]+)</egb:przestrzenNazw>)");
    const kal::re::Regex version(R"(<egb:wersjaId>([^<]+)</egb:wersjaId>)");
    // The part before the link cannot cross ">", so the link must belong to the opening tag of
    // this very element.
    const kal::re::Regex jrg2(R"re(<egb:JRG2\s[^>]*xlink:href="[^"]+")re");
    const kal::re::Regex address(R"re(<egb:adresDzialki\s[^>]*xlink:href="[^"]+")re");
    std::map<std::string, ParcelText> parcels;
    std::size_t at = 0;
    while ((at = all.find("<egb:EGB_DzialkaEwidencyjna", at)) != std::string::npos) {
        const std::size_t end = all.find("</egb:EGB_DzialkaEwidencyjna>", at);
        const std::string block = all.substr(at, end - at);
        // The next search starts at the closing tag, which begins with "</" and so cannot match
        // the opening text. If the closing tag were absent, the position would be npos and the
        // loop would end.
        at = end;
        const auto l = local.search(block);
        const auto n = ns.search(block);
        const auto v = version.search(block);
        // A block lacking any of the three identifiers is left out. A repeated key would overwrite
        // the earlier entry.
        if (l && n && v) {
            parcels[*l->group(1) + "|" + *v->group(1)] = {*n->group(1), *v->group(1),
                                                          jrg2.search(block).has_value(),
                                                          address.search(block).has_value()};
        }
    }
    return parcels;
}

// Must give the same text as the keys made in read_parcels, or no entity would find its parcel.
std::string key_of(const Entity& ent) { return ent.gml_local_id + "|" + ent.gml_version_id; }

class split_relations_samples : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        kal::host::graphic_annotations::register_standin();
        kal::sketchboard::drawing_loader::RORIZUImporter importer;
        entities = dp::entities_from_register_objects(importer.import_file(kSample));
        // A fatal failure here keeps the test body from running on a partial import.
        ASSERT_TRUE(importer.errors.empty());
        parcels = read_parcels();
    }
    EntityList entities;
    std::map<std::string, ParcelText> parcels;
};

} // namespace

TEST_F(split_relations_samples, a_parcel_cut_in_two_links_its_children_and_passes_on_what_it_has) {
    // Guards the text scan itself: patterns that stopped matching would otherwise look like a
    // sample without suitable parcels.
    ASSERT_GT(parcels.size(), 20u);
    EntityList working = dpd::clone_entities_for_diff_export(entities);
    EntityPtr parent;
    PointList first;
    PointList second;
    for (const auto& ent : working) {
        if (ent->gml_code != "EGDE" || ent->gml_status != "from_gml" ||
            parcels.count(key_of(*ent)) == 0) {
            continue;
        }
        const PointList ring = dpd::open_ring_points(ent->points);
        // The ring is counted without its repeated closing point, so triangles are skipped.
        if (ring.size() < 4) {
            continue;
        }
        auto [a, b] = straight_cut(ring);
        const auto whole = dpd::entity_to_shapely_polygon(*ent);
        const auto pa = dpd::points_to_shapely_polygon(a, Value::list());
        const auto pb = dpd::points_to_shapely_polygon(b, Value::list());
        // Both pieces must be valid, larger than 1 square metre, and together equal the whole
        // within 1e-6. A cut that leaves the outline or makes overlapping pieces is thus rejected
        // and the next parcel is tried.
        if (whole && pa && pb && pa->is_valid() && pb->is_valid() && pa->area() > 1.0 &&
            pb->area() > 1.0 && std::abs(pa->area() + pb->area() - whole->area()) < 1e-6) {
            parent = ent;
            // The points are moved only after acceptance, when the polygons have already been
            // built from them.
            first = std::move(a);
            second = std::move(b);
            break;
        }
    }
    ASSERT_TRUE(parent) << "no parcel of the sample can be cut in two";
    const ParcelText& text = parcels.at(key_of(*parent));
    // The sample's parcels name no JRG2 unit and no address; the number typed
    // on the parent stands in for the register's empty one.
    ASSERT_FALSE(text.jrg2_filled);
    ASSERT_FALSE(text.address_filled);
    // The deleted status is what lets the parcel be found as a parent by overlap.
    parent->gml_status = "deleted";
    parent->gml_attributes.set("numer_kw", Value("KZ1O/00000001/1"));
    const std::string parent_id = dpd::egib_parcel_public_id(*parent);

    EntityList children;
    for (const PointList* outline : {&first, &second}) {
        // The suffix is the number of children so far plus one, giving "/1" and then "/2".
        auto child = new_parcel_of(
            *parent, *outline,
            Value::map({{"identyfikator_dzialki",
                         Value(parent_id + "/" + std::to_string(children.size() + 1))}}));
        children.push_back(child);
        working.push_back(child);
    }
    EntityList egib_entities;
    const auto& code_to_baza = kal::host::feature_code_tables::CODE_TO_BAZA();
    for (const auto& ent : working) {
        const auto found = code_to_baza.find(ent->gml_code);
        // Codes missing from the table are dropped, as are decorations and texts, so linking sees
        // only EGIB features.
        if (found != code_to_baza.end() && found->second == "EGIB" && !ent->is_decoration &&
            ent->entity_type != "TEXT" && ent->entity_type != "MTEXT") {
            egib_entities.push_back(ent);
        }
    }

    // The first child without any choice, the second with no JRG2 and no address chosen.
    const std::string second_key = parent_id + "/2";
    std::vector<std::string> errors;
    // The choice maps come in the order addresses, JRG2 units, land-register numbers. An empty
    // list or empty text is a choice of nothing, while a missing key means no choice was made.
    const Value linked =
        dpd::infer_egib_split_relations(egib_entities, Value::map({{second_key, Value::list()}}),
                                        Value::map({{second_key, Value("")}}), Value(), &errors);
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front());
    ASSERT_EQ(linked.size(), 2u);
    for (const auto& child : children) {
        SCOPED_TRACE(child->gml_attributes["identyfikator_dzialki"].as_str());
        ASSERT_FALSE(child->gml_local_id.empty());
        EXPECT_EQ(linked[child->gml_local_id], Value(parent->gml_local_id));
        const Value& attrs = child->gml_attributes;
        EXPECT_EQ(attrs["dzialka_przed_podzialem_local_id"], Value(parent->gml_local_id));
        EXPECT_EQ(attrs["dzialki_przed_podzialem_local_ids"],
                  Value::list({Value(parent->gml_local_id)}));
        EXPECT_EQ(attrs["dzialka_przed_podzialem_przestrzen_nazw"], Value(text.namespace_));
        EXPECT_EQ(attrs["dzialka_przed_podzialem_wersja_id"], Value(text.version));
        EXPECT_EQ(attrs["numer_kw"], Value("KZ1O/00000001/1"));
        // Both children end with an empty list, the second by choice and the first because the
        // parent has no address to pass on.
        EXPECT_EQ(attrs["adres_dzialki_refs"], Value::list());
        // The link keys never reach the object, nor does a version link.
        EntityList labels;
        auto obj = dpd::entity_to_gml_object(child, labels, text.namespace_, "2030-01-01T00:00:00");
        ASSERT_TRUE(obj);
        dpd::apply_egib_version_link(*obj, *child, text.namespace_);
        EXPECT_EQ(obj->get_field("podstawa_utworzenia_wersji_obiektu_ref").value_or(Value()),
                  Value(""));
        for (const auto& key : dpd::tables().INTERNAL_EGIB_LINK_ATTRS) {
            EXPECT_FALSE(obj->attributes.contains(key)) << key;
        }
    }
    // Without a choice and without a unit on the parent the key is not written. A chosen "no unit"
    // writes an empty text and a flag that tells the two cases apart.
    EXPECT_FALSE(children[0]->gml_attributes.contains("jrg2_ref"));
    EXPECT_EQ(children[1]->gml_attributes["jrg2_ref"], Value(""));
    EXPECT_EQ(children[1]->gml_attributes["_egib_allow_empty_jrg2"], Value(true));
    EXPECT_EQ(parent->gml_attributes["dzialki_po_podziale_local_ids"],
              Value::list({Value(children[0]->gml_local_id), Value(children[1]->gml_local_id)}));
    // The neighbours sharing the cut parcel's edges are no parents of anyone.
    for (const auto& ent : egib_entities) {
        if (ent != parent) {
            EXPECT_FALSE(ent->gml_attributes.contains("dzialki_po_podziale_local_ids"))
                << ent->gml_local_id;
        }
    }

    // A choice the parent does not offer stops the export with the child's message.
    auto third = children[0]->clone();
    third->gml_local_id.clear();
    third->gml_attributes = Value::map({{"identyfikator_dzialki", Value(parent_id + "/3")}});
    errors.clear();
    dpd::infer_egib_split_relations({parent, third}, Value(),
                                    Value::map({{parent_id + "/3", Value("#JRG2-X")}}),
                                    Value::map({{parent_id + "/3", Value("KW/X")}}), &errors);
    // Both bad choices of one child are reported, the land-register number before the unit.
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "EGIB: dzialka " + parent_id +
                              "/3 ma numer KW spoza dzialek rodzicielskich i wartosci zapisanej na "
                              "dzialce wynikowej.",
                          "EGIB: dzialka " + parent_id +
                              "/3 ma przypisanie JRG2 spoza dzialek rodzicielskich."}));
}
