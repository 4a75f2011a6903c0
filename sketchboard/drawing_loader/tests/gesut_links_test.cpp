/*
 * Checks how elevation points and manhole devices get tied to the features that name them.
 * References are taken out of a feature element, resolved through indexes by gml_id or by
 * namespace and local id, and then written onto the records in importer.objects by
 * link_gesut_rzedne and link_gesut_wlaz_parents. The records are built by hand, mostly with
 * rzedna() and conduit(), so no GML file is read here.
 */
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "host/register_features/register_features.hpp"
#include "sketchboard/drawing_loader/detail/element_access.hpp"
#include "sketchboard/drawing_loader/detail/geometry.hpp"
#include "sketchboard/drawing_loader/detail/gesut_links.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"
#include "sketchboard/drawing_loader/tests/fixtures.hpp"

namespace kal::sketchboard::drawing_loader::detail {
namespace {

using testing::element;

class gesut_links : public testing::StandinTest {};

constexpr const char* kNs = "PL.PZGiK.101.GESUT";

// The gml_id joins namespace, local id and version, so point R1 becomes PL.PZGiK.101.GESUT_R1_V1.
// The resolver test depends on this shape, because it looks the same point up by full id, by local
// part and by an id with another version.
GMLObjectPtr rzedna(const std::string& local_id, const std::string& version = "V1",
                    const std::string& ns = kNs) {
    auto point = GMLObject::make("GES_Rzedna");
    point->lokalny_id = local_id;
    point->przestrzen_nazw = ns;
    point->wersja_id = version;
    point->gml_id = ns + "_" + local_id + "_" + version;
    return point;
}

// The references go in as given under _rzedna_refs, the working attribute that link_gesut_rzedne
// uses up and removes. No wersja_id is set, although the gml_id ends in _V1.
GMLObjectPtr conduit(const std::string& local_id, std::vector<std::string> refs,
                     const std::string& cls = "GES_PrzewodWodociagowy") {
    auto parent = GMLObject::make(cls);
    parent->lokalny_id = local_id;
    parent->przestrzen_nazw = kNs;
    parent->gml_id = std::string(kNs) + "_" + local_id + "_V1";
    ValueList items;
    for (const auto& ref : refs) {
        items.emplace_back(ref);
    }
    parent->attributes.set("_rzedna_refs", Value::list(std::move(items)));
    return parent;
}

TEST_F(gesut_links, relation_elements_give_their_references) {
    // Five relations give two references: #R1 and its copy padded with spaces both come down to
    // R1, listed once; the href without the xlink prefix is passed over; the nested point counts
    // through its gml:id; the empty relation adds nothing.
    const auto feature = element(R"(<ges:GES_PrzewodWodociagowy>
        <ges:rzednaObiektu xlink:href="#R1"/><ges:rzednaObiektu xlink:href=" #R1 "/>
        <ges:rzednaObiektu href="#plain"/>
        <ges:rzednaObiektu><ges:GES_Rzedna gml:id="inline"/></ges:rzednaObiektu>
        <ges:rzednaObiektu/></ges:GES_PrzewodWodociagowy>)");
    EXPECT_EQ(extract_gesut_rzedna_refs(feature), (std::vector<std::string>{"R1", "inline"}));

    // A plain href is accepted for this relation, unlike the one above. The wlazStudnia without a
    // link does not end the search, so the pair comes from the wlazKomora after it.
    const auto device = element(R"(<ges:GES_UrzadzeniaSiecKanalizacyjna>
        <ges:wlazStudnia/><ges:wlazKomora href="#K1"/></ges:GES_UrzadzeniaSiecKanalizacyjna>)");
    EXPECT_EQ(extract_gesut_wlaz_parent_ref(device),
              (std::pair<std::string, std::string>{"K1", "wlazKomora"}));
    EXPECT_EQ(extract_gesut_wlaz_parent_ref(element("<ges:x/>")),
              (std::pair<std::string, std::string>{}));
}

TEST_F(gesut_links, elevation_references_resolve_through_the_prebuilt_indexes) {
    RORIZUImporter importer;
    auto r1 = rzedna("R1");
    auto other = rzedna("R1", "V1", "PL.PZGiK.202.GESUT");
    auto ended = rzedna("E1");
    ended->koniec_obiekt = "2020-01-01T00:00:00";
    RzednaIndexes indexes;
    // Ended points enter the index by gml_id but stay out of the local one, which is why E1 alone
    // finds nothing below while its full id still does.
    for (const auto& point : {r1, other, ended}) {
        indexes.by_gml_id[relation_id_key(importer, point->gml_id)] = point;
        if (point->koniec_obiekt.empty()) {
            indexes.add_local(point->przestrzen_nazw, norm_id_key(point->lokalny_id), point);
        }
    }
    struct Case {
        const char* ref;
        const char* ns;
        GMLObjectPtr expected;
    };
    // The full id matches whatever its letter case or leading #. With an unknown version, as in
    // R1_V9, the search falls back to the local id within the namespace passed in, so the 202 id
    // gives null under 101 although an R1 exists there. A bare local id needs a namespace; a full
    // id does not.
    const Case cases[] = {
        {"#PL.PZGiK.101.GESUT_R1_V1", kNs, r1},
        {"#pl.pzgik.101.gesut_r1_v1", kNs, r1},
        {"R1", kNs, r1},
        {" r1 ", kNs, r1},
        {"PL.PZGiK.101.GESUT_R1_V9", kNs, r1},
        {"PL.PZGiK.202.GESUT_R1_V9", kNs, nullptr},
        {"E1", kNs, nullptr},
        {"PL.PZGiK.101.GESUT_E1_V1", kNs, ended},
        {"R1", "", nullptr},
        {"PL.PZGiK.101.GESUT_R1_V1", "", r1},
        {"", kNs, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ref) + " in " + c.ns);
        EXPECT_EQ(resolve_rzedna_ref(importer, c.ref, indexes, c.ns), c.expected);
    }

    // A second current point with the same local key makes that key ambiguous.
    indexes.add_local(kNs, "r1", rzedna("R1", "V2"));
    EXPECT_EQ(resolve_rzedna_ref(importer, "R1", indexes, kNs), nullptr);
    EXPECT_EQ(resolve_rzedna_ref(importer, "PL.PZGiK.101.GESUT_R1_V9", indexes, kNs), nullptr);
    EXPECT_EQ(resolve_rzedna_ref(importer, "#PL.PZGiK.101.GESUT_R1_V1", indexes, kNs), r1);
}

// The pair holds a rank and then a version text. A point with no end date ranks 2, one with object
// and version both ended ranks 1, and one with just its version ended ranks 0. The text is
// wersja_id, or start_wersja_obiekt when that is empty.
TEST_F(gesut_links, version_preference_ranks_current_over_ended) {
    auto point = rzedna("R", "V1");
    EXPECT_EQ(rzedna_version_preference(*point), (std::pair<int, std::string>{2, "V1"}));
    point->koniec_wersja_obiekt = "x";
    EXPECT_EQ(rzedna_version_preference(*point).first, 0);
    point->koniec_obiekt = "y";
    EXPECT_EQ(rzedna_version_preference(*point).first, 1);
    point->wersja_id = "";
    point->start_wersja_obiekt = "S";
    EXPECT_EQ(rzedna_version_preference(*point).second, "S");
}

TEST_F(gesut_links, centres_and_label_anchors_follow_the_line) {
    GMLObject ring;
    ring.coordinates = {{0, 0}, {0, 2}, {2, 2}, {2, 0}, {0, 0}};
    // The centre is the mean of the listed vertices with the closing one counted again: (0 + 0 + 2
    // + 2 + 0) / 5 = 0.8, not the 1.0 of the square's middle.
    EXPECT_EQ(estimate_object_center_ne(ring), (Point{0.8, 0.8}));

    struct Case {
        Point point;
        CoordinateList line;
        double distance;
        Point nearest;
        double angle;
    };
    // Reversing the line leaves the angle at 0, so the drawing direction does not turn a label
    // round. In the last case the perpendicular would meet the line past its end, so the nearest
    // point is held at (0, 10).
    const Case cases[] = {
        {{1, 1}, {{0, 0}, {0, 10}}, 1, {0, 1}, 0},
        {{1, 1}, {{0, 10}, {0, 0}}, 1, {0, 1}, 0},
        {{1, 1}, {{0, 0}, {10, 0}}, 1, {1, 0}, 90},
        {{1, 12}, {{0, 0}, {0, 10}}, std::hypot(1, 2), {0, 10}, 0},
    };
    for (const auto& c : cases) {
        const auto anchor = nearest_segment_label_anchor(c.point, c.line);
        ASSERT_TRUE(anchor);
        EXPECT_DOUBLE_EQ(anchor->distance, c.distance);
        EXPECT_EQ(anchor->point, c.nearest);
        EXPECT_DOUBLE_EQ(anchor->angle, c.angle);
    }
    // A segment of 0.0000001 counts as having no length, hence no direction, and one vertex makes
    // no segment; both give no anchor.
    EXPECT_FALSE(nearest_segment_label_anchor(Point{1, 1}, {{0, 0}, {0, 0.0000001}}));
    EXPECT_FALSE(nearest_segment_label_anchor(Point{1, 1}, {{0, 0}}));

    auto point = rzedna("R");
    point->coordinates = {{0.75, 5}};
    GMLObject line;
    line.coordinates = {{0, 0}, {0, 10}};
    inherit_rzedna_label_from_parent(*point, line);
    EXPECT_EQ(point->attributes["rzedna_label_on_parent"], Value(true));
    auto far = rzedna("F");
    far->coordinates = {{0.76, 5}};
    inherit_rzedna_label_from_parent(*far, line);
    EXPECT_FALSE(far->attributes.contains("rzedna_label_on_parent"));
    // At 0.1 the point is well within the limit that 0.75 meets and 0.76 misses, but a
    // label_position of its own keeps the parent's line from taking over.
    auto labelled = rzedna("L");
    labelled->coordinates = {{0.1, 5}};
    labelled->set_field("label_position", point_to_value({1, 1}));
    inherit_rzedna_label_from_parent(*labelled, line);
    EXPECT_FALSE(labelled->attributes.contains("rzedna_label_on_parent"));
}

TEST_F(gesut_links, linking_writes_both_sides_and_carries_heights_to_devices) {
    RORIZUImporter importer;
    auto top = rzedna("R1");
    top->coordinates = {{0.5, 5}};
    top->set_field("rzedna_gory", Value(101.23));
    top->set_field("rzedna_dolu", Value(99.1));
    auto second = rzedna("R2");
    second->coordinates = {{0.3, 5}};
    second->set_field("rzedna_gory", Value(101.5));
    second->set_field("rzedna_dna", Value(98.75));
    second->set_field("rzedna", Value(12.0));
    auto device = conduit("D1", {"R1", "#missing", "R2"}, "GES_UrzadzeniaSiecWodociagowa");
    device->coordinates = {{0, 0}, {0, 10}};
    device->set_field("rzedna", Value(0.0));
    auto pipe = conduit("P1", {"PL.PZGiK.101.GESUT_R1_V1"}, "GES_PrzewodKanalizacyjny");
    pipe->coordinates = {{0.4, 0}, {0.4, 10}};
    importer.objects = {top, second, device, pipe};

    link_gesut_rzedne(importer);

    EXPECT_FALSE(device->attributes.contains("_rzedna_refs"));
    // Identities follow the order of the references and keep the raw text of the unresolved one,
    // while the list of local ids leaves it out.
    EXPECT_EQ(device->attributes["_linked_rzedna_identities"],
              Value::list({Value::list({Value(kNs), Value("R1")}), Value("#missing"),
                           Value::list({Value(kNs), Value("R2")})}));
    EXPECT_EQ(device->get_field("linked_rzedna_local_ids"),
              Value::list({Value("R1"), Value("R2")}));
    // The device ends with the higher top, 101.5 over 101.23, and the lower bottom: R2's
    // rzedna_dna of 98.75 wins over R1's rzedna_dolu of 99.1. Its own rzedna of 0.0 gives way to
    // 12.0. The conduit gets no top height.
    EXPECT_EQ(device->get_field("rzedna_gory"), Value(101.5));
    EXPECT_EQ(device->get_field("rzedna_dolu"), Value(98.75));
    EXPECT_EQ(device->get_field("rzedna"), Value(12.0));
    EXPECT_FALSE(pipe->attributes.contains("rzedna_gory"));

    EXPECT_EQ(top->get_field("linked_parent_local_ids"), Value::list({Value("D1"), Value("P1")}));
    EXPECT_EQ(top->attributes["_presentation_parent_keys"].size(), 2u);
    EXPECT_EQ(top->attributes["_presentation_parent_keys"][0],
              Value(R"(["GESUT","PL.PZGiK.101.GESUT","D1","","PL.PZGiK.101.GESUT_D1_V1"])"));
    EXPECT_EQ(top->get_field("linked_parent_network_codes"), Value::list({Value("w"), Value("k")}));
    // The conduit's centre (0.4, 5) is nearer than the device's (0, 5).
    EXPECT_EQ(top->get_field("linked_parent_center"), point_to_value({0.4, 5}));
    // The label follows the nearest line: the conduit at 0.1.
    EXPECT_EQ(top->attributes["rzedna_label_position_on_parent"], point_to_value({0.4, 5}));
}

TEST_F(gesut_links, network_code_of_a_link_follows_the_companion_rules) {
    struct Case {
        const char* cls;
        const char* network;
        const char* kind;
        const char* expected;
    };
    // A companion device without a network has no code, whereas GES_Rzedna ends at i, also for the
    // unknown kind z. The kind is trimmed and lower-cased, so a space and K give k.
    const Case cases[] = {
        {"GES_InneUrzadzeniaTowarzyszace", "", "", ""},
        {"GES_InneUrzadzeniaTowarzyszace", "Woda", "", "w"},
        {"GES_UrzadzeniaSiecGazowa", "", "", "g"},
        {"GES_Rzedna", "", " K", "k"},
        {"GES_Rzedna", "", "", "i"},
        {"GES_Rzedna", "", "z", "i"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cls);
        GMLObject parent(*host::register_features::find_class(c.cls));
        if (*c.network) {
            parent.attributes.set("rodzaj_sieci", Value(c.network));
        }
        if (*c.kind) {
            parent.set_field("rodzaj_urzadzenia", Value(c.kind));
        }
        EXPECT_EQ(link_network_code(parent), c.expected);
    }
}

TEST_F(gesut_links, manhole_parents_match_whole_identifier_segments_only) {
    RORIZUImporter importer;
    auto k1 = GMLObject::make("GES_UrzadzeniaSiecKanalizacyjna");
    k1->lokalny_id = "k1";
    k1->gml_id = "NS_k1_V1";
    k1->set_field("gml_pg_code", Value(" suks "));
    auto k12 = GMLObject::make("GES_UrzadzeniaSiecKanalizacyjna");
    k12->lokalny_id = "k12";
    k12->gml_id = "NS_k12_V1";
    auto manhole = GMLObject::make("GES_UrzadzeniaSiecKanalizacyjna");
    // The reference leaves out the version, so it equals no gml_id and must be matched by segment.
    // In k123 both local ids are mere beginnings, so lost must stay unlinked.
    manhole->attributes.set("linked_wlaz_parent_ref", Value("#NS_k12"));
    manhole->attributes.set("linked_wlaz_parent_relation", Value("wlazKomora"));
    auto well = GMLObject::make("GES_UrzadzeniaSiecKanalizacyjna");
    well->attributes.set("linked_wlaz_parent_ref", Value("#ns_K1_V1"));
    well->attributes.set("linked_wlaz_parent_relation", Value("wlazStudnia"));
    auto lost = GMLObject::make("GES_UrzadzeniaSiecKanalizacyjna");
    lost->attributes.set("linked_wlaz_parent_ref", Value("#k123"));
    importer.objects = {k1, k12, manhole, well, lost};

    link_gesut_wlaz_parents(importer);

    // "ns_k12" names k12; k1 lies inside it only as part of a segment.
    EXPECT_EQ(manhole->attributes["linked_wlaz_parent_local_id"], Value("k12"));
    EXPECT_EQ(manhole->attributes["wlaz_komora_local_id"], Value("k12"));
    EXPECT_EQ(well->attributes["linked_wlaz_parent_local_id"], Value("k1"));
    EXPECT_FALSE(well->attributes.contains("wlaz_komora_local_id"));
    EXPECT_EQ(well->attributes["linked_wlaz_parent_code"], Value("SUKS"));
    EXPECT_FALSE(lost->attributes.contains("linked_wlaz_parent_local_id"));

    ObjectRefMaps maps;
    maps.add(k1, importer);
    maps.add(k12, importer);
    // Colon, slash and # bound a segment too, but a letter does not, so k12x names nothing.
    EXPECT_EQ(resolve_object_ref(importer, "x:k12:y", maps), k12);
    EXPECT_EQ(resolve_object_ref(importer, "zz/k1#q", maps), k1);
    EXPECT_EQ(resolve_object_ref(importer, "k12x", maps), nullptr);
}

TEST_F(gesut_links, manhole_codes_come_from_codes_or_the_kind_table) {
    GMLObject companion(*host::register_features::find_class("GES_InneUrzadzeniaTowarzyszace"));
    companion.set_field("rodzaj_urzadzenia", Value(" W "));
    EXPECT_EQ(gesut_code_from_obj(companion), "SUPW");
    // A gml_code takes precedence over the kind, which gave SUPW above, and is returned in
    // capitals.
    companion.gml_code = "sukl";
    EXPECT_EQ(gesut_code_from_obj(companion), "SUKL");
    GMLObject other(*host::register_features::find_class("GES_UrzadzeniaSiecGazowa"));
    EXPECT_EQ(gesut_code_from_obj(other), "");
}

} // namespace
} // namespace kal::sketchboard::drawing_loader::detail
