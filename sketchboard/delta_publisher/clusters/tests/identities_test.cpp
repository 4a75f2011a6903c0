// Export status, register identities and references of EGiB entities, the
// parcel keys and the ring measures over an entity's vertices.

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sketchboard/delta_publisher/tests/egib_fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

using identities = ModuleTest;

// The token functions promise no order, so tests sort both sides before they compare.
std::vector<std::string> sorted(std::vector<std::string> tokens) {
    std::sort(tokens.begin(), tokens.end());
    return tokens;
}

} // namespace

TEST_F(identities, effective_status_suppresses_only_that_modified_object) {
    auto parcel = egib("EGDE", "d1", "modified");
    // The clone has the same lokalnyId, version and status but another serial. It shows that
    // suppression is tied to one object and not to its register identity.
    auto copy = parcel->clone();
    auto fresh = egib("EGDE", "d2", "new");
    auto gone = egib("EGDE", "d3", "deleted");
    auto untracked = egib("EGDE", "d4", "");
    // All four originals are in the set, although only the modified one may react: it falls back
    // to "from_gml". New and deleted objects keep their status, and an empty status reads
    // "missing_status" with or without suppression.
    const dpd::RuntimeIdSet suppressed = {parcel->serial(), fresh->serial(), gone->serial(),
                                          untracked->serial()};
    EXPECT_EQ(dpd::effective_entity_status_for_export(*parcel, &suppressed), "from_gml");
    EXPECT_EQ(dpd::effective_entity_status_for_export(*copy, &suppressed), "modified");
    EXPECT_EQ(dpd::effective_entity_status_for_export(*fresh, &suppressed), "new");
    EXPECT_EQ(dpd::effective_entity_status_for_export(*gone, &suppressed), "deleted");
    EXPECT_EQ(dpd::effective_entity_status_for_export(*untracked, &suppressed), "missing_status");
    EXPECT_EQ(dpd::effective_entity_status_for_export(*parcel), "modified");
    // An empty set has to behave like the default argument: nothing is suppressed.
    const dpd::RuntimeIdSet none;
    EXPECT_EQ(dpd::effective_entity_status_for_export(*parcel, &none), "modified");
}

TEST_F(identities, object_type_takes_the_code_as_stored) {
    // Codes are compared exactly as stored, without trimming or change of case. Both "egpg" and "
    // EGPG" give an empty type and do not count as boundary points.
    const struct {
        const char* code;
        const char* type;
        bool boundary_point;
    } cases[] = {
        {"EGBU", "EGB_Budynek", false},
        {"EGBL", "EGB_BlokBudynku", false},
        {"EGBO", "EGB_ObiektTrwaleZwiazanyZBudynkiem", false},
        {"EGPG", "EGB_PunktGraniczny", true},
        {"egpg", "", false},
        {" EGPG", "", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        auto ent = egib(c.code, "x");
        EXPECT_EQ(dpd::entity_object_type(*ent), c.type);
        EXPECT_EQ(dpd::entity_is_egib_boundary_point(*ent), c.boundary_point);
    }
}

TEST_F(identities, strip_href_removes_blanks_and_one_hash) {
    // Outer blanks go first, then a single hash, and there is no second trim. So "# b1" keeps its
    // inner blank as " b1", and "##b1" keeps one hash. Null gives an empty text, and a number is
    // read by its text form.
    const std::pair<Value, const char*> cases[] = {
        {Value("  #PL_b1_w1 "), "PL_b1_w1"},
        {Value("##b1"), "#b1"},
        {Value("# b1"), " b1"},
        {Value("#"), ""},
        {Value(" "), ""},
        {Value(), ""},
        {Value(7), "7"},
        {Value("b1#"), "b1#"},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(kal::py::py_repr(value));
        EXPECT_EQ(dpd::strip_href(value), expected);
    }
}

TEST_F(identities, fast_strip_agrees_with_python_strip) {
    // strip_text has to match strip on the awkward inputs: control characters that Python counts
    // as blanks, two- and three-byte Unicode spaces, letters of several bytes, and 0x7f, which is
    // no blank. Some literals are split because a hex escape would otherwise swallow the letters
    // a, b and c that follow it as further digits.
    for (const char* text : {"", " ", "abc", " abc", "abc ", "\tabc\n",
                             "\x1c"
                             "abc",
                             "abc\x1f",
                             "\xc2\xa0"
                             "abc",
                             "abc\xe2\x80\x83", "\xc5\xbc\xc3\xb3\xc5\x82w", "a b",
                             "\x7f"
                             "a"}) {
        SCOPED_TRACE(kal::py::py_repr_text(text));
        EXPECT_EQ(dpd::strip_text(text), dpd::strip(text));
    }
}

TEST_F(identities, source_gml_id_needs_the_entitys_own_namespace) {
    auto ent = building("b1");
    ent->gml_przestrzen_nazw = "PL.ABC.1.EGIB";
    ent->gml_version_id = "2021-05-04T10:20:30";
    // The id is namespace, lokalnyId and version joined by underscores, with the colons of the
    // version turned into dashes: 10:20:30 becomes 10-20-30.
    EXPECT_EQ(dpd::egib_entity_original_gml_id(*ent), "PL.ABC.1.EGIB_b1_2021-05-04T10-20-30");
    // The lokalnyId is trimmed, but its colon stays, as does the one in the namespace. Only the
    // version has its colons replaced.
    ent->gml_local_id = " a:b ";
    ent->gml_przestrzen_nazw = "PL:X";
    EXPECT_EQ(dpd::egib_entity_original_gml_id(*ent), "PL:X_a:b_2021-05-04T10-20-30");
    // The source id is not built from a default namespace: without the entity's own it is empty.
    // The export namespace is a separate question, and there the default does step in.
    ent->gml_przestrzen_nazw = "";
    EXPECT_EQ(dpd::egib_entity_original_gml_id(*ent), "");
    EXPECT_EQ(dpd::resolve_entity_export_przestrzen(*ent, "DEFAULT"), "DEFAULT");
    ent->gml_przestrzen_nazw = "OWN";
    EXPECT_EQ(dpd::resolve_entity_export_przestrzen(*ent, "DEFAULT"), "OWN");
    // A version of blanks only counts as missing, and so does an empty lokalnyId below; any one
    // missing piece makes the whole id empty.
    ent->gml_version_id = "  ";
    EXPECT_EQ(dpd::egib_entity_original_gml_id(*ent), "");
    ent->gml_version_id = "w";
    ent->gml_local_id = "";
    EXPECT_EQ(dpd::egib_entity_original_gml_id(*ent), "");
}

TEST_F(identities, reference_tokens_and_match_tokens) {
    // After trimming and dropping the hash, the gml_id attribute equals the id assembled from NS,
    // b1 and w1. The two sources give one token, so the result has two entries and not three.
    auto ent = building("b1", {}, Value::map({{"gml_id", Value(" #NS_b1_w1")}}));
    ent->gml_version_id = "w1";
    ent->gml_przestrzen_nazw = "NS";
    EXPECT_EQ(sorted(dpd::egib_entity_ref_tokens(*ent)),
              (std::vector<std::string>{"NS_b1_w1", "b1"}));
    // The two spellings id_iip and idIIP are read independently. Each adds its own token, and
    // neither hides the other.
    ent->gml_attributes.set("id_iip", Value("#iip-1"));
    ent->gml_attributes.set("idIIP", Value("iip-2"));
    EXPECT_EQ(sorted(dpd::egib_entity_ref_tokens(*ent)),
              (std::vector<std::string>{"NS_b1_w1", "b1", "iip-1", "iip-2"}));
    EXPECT_TRUE(dpd::egib_entity_ref_tokens(*egib("EGBU", "")).empty());

    // An href matches by its whole text and, when it has the three parts of a gml id, by the
    // middle one too: "NS_b1_w1" also yields "b1". "a_b" has two parts and yields only itself, and
    // an href left empty by stripping yields nothing.
    const std::pair<Value, std::vector<std::string>> cases[] = {
        {Value("NS_b1_w1"), {"NS_b1_w1", "b1"}},
        {Value("#NS_b1_w1"), {"NS_b1_w1", "b1"}},
        {Value("b1"), {"b1"}},
        {Value("a_b"), {"a_b"}},
        {Value("#"), {}},
        {Value("   "), {}},
        {Value(), {}},
    };
    for (const auto& [href, expected] : cases) {
        SCOPED_TRACE(kal::py::py_repr(href));
        EXPECT_EQ(sorted(dpd::egib_href_match_tokens(href)), sorted(expected));
    }
    // The lokalnyId of a text href is the one the shared href reader takes.
    for (const char* href : {"NS_b1_w1", "#NS_b1_w1", " ##NS_ b1 _w1", "a__b", "_ab", "a_", "__",
                             "_", "#", "b1", "a_b_c_d", " # x_y_z "}) {
        SCOPED_TRACE(href);
        EXPECT_EQ(dpd::local_id_of_href(href), dpd::extract_local_id_from_href(Value(href)));
    }
    // A reference that is no text is matched by its text form.
    auto part = block("k1", "");
    // Zero is a real value here and not an absent one: it is read as "0" and has to find the
    // building whose lokalnyId is the text "0".
    part->gml_attributes.set("budynek_ref", Value(0));
    auto zero = building("0");
    const auto context = dpd::egib_building_cluster_context({zero, part});
    EXPECT_EQ(dpd::egib_building_ref_value(*part), "0");
    EXPECT_EQ(dpd::egib_building_cluster_key_for_entity(*part, &context), "0");
}

TEST_F(identities, identity_triple_ignores_the_namespace_and_keys_blank_ids_by_object) {
    auto a = building("b1");
    // The blanks around the lokalnyId and the other namespace must make no difference; only type,
    // trimmed lokalnyId and version count. The building c below differs in version alone and is a
    // different identity.
    auto b = building(" b1 ");
    b->gml_przestrzen_nazw = "OTHER";
    EXPECT_EQ(dpd::egib_entity_identity(*a), dpd::egib_entity_identity(*b));
    EXPECT_EQ(dpd::egib_entity_identity(*a),
              (dpd::EgibIdentity{"EGB_Budynek", "b1", "2024-01-01T10:00:00"}));
    auto c = building("b1");
    c->gml_version_id = "other";
    EXPECT_NE(dpd::egib_entity_identity(*a), dpd::egib_entity_identity(*c));

    // A lokalnyId of blanks cannot identify anything, so the serial takes its place as "object:"
    // plus the number. Asking twice gives the same key, whereas a clone gets another; otherwise
    // all nameless objects would collapse into one.
    auto blank = building("  ");
    auto blank_copy = blank->clone();
    const auto identity = dpd::egib_entity_identity(*blank);
    EXPECT_EQ(identity.local_key, "object:" + std::to_string(blank->serial()));
    EXPECT_EQ(dpd::egib_entity_identity(*blank), identity);
    EXPECT_NE(dpd::egib_entity_identity(*blank_copy), identity);
}

TEST_F(identities, building_reference_reads_the_property_then_the_map_unstripped) {
    auto part = egib("EGBL", "k1");
    EXPECT_EQ(dpd::egib_building_ref_value(*part), "");
    // An empty property does not end the search, so the next line can still supply the reference
    // from the attribute map.
    part->extra.set("budynek_ref", Value(""));
    part->gml_attributes.set("budynekZBlokiemBud", Value("#B1"));
    EXPECT_EQ(dpd::egib_building_ref_value(*part), "#B1");
    // Each step from here adds a more preferred source while the weaker ones stay in place, so the
    // answer must change every time. The blanks in "  B2 " are returned untouched, which leaves
    // the trimming to the caller.
    part->gml_attributes.set("xlink_budynekZElementamiZwiazanymi", Value("  B2 "));
    EXPECT_EQ(dpd::egib_building_ref_value(*part), "  B2 ");
    part->gml_attributes.set("budynek_ref", Value("B3"));
    EXPECT_EQ(dpd::egib_building_ref_value(*part), "B3");
    // The entity's own property wins over the map even under the same key: B4 hides B3.
    part->extra.set("budynek_ref", Value("B4"));
    EXPECT_EQ(dpd::egib_building_ref_value(*part), "B4");

    auto house = building("b1");
    house->gml_attributes.set("adresBudynku", Value("A2"));
    EXPECT_EQ(dpd::egib_building_address_ref_value(*house), "A2");
    house->extra.set("adres_budynku_ref", Value(" A1"));
    EXPECT_EQ(dpd::egib_building_address_ref_value(*house), " A1");
}

TEST_F(identities, building_reference_takes_the_most_preferred_key_with_a_value) {
    // Preference belongs to the key and not to its place in the map: in the first case E is
    // written first, but D is returned. Null and empty text are passed over, while false is a
    // value and comes back as "False". Keys outside the known ones are ignored.
    const std::vector<std::pair<Value, std::string>> cases = {
        {Value::map(
             {{"budynekZElementamiZwiazanymi", Value("E")}, {"budynekZBlokiemBud", Value("D")}}),
         "D"},
        {Value::map({{"budynekZBlokiemBud", Value("D")}, {"budynek_ref", Value()}}), "D"},
        {Value::map(
             {{"budynek_ref", Value("")}, {"xlink_budynekZElementamiZwiazanymi", Value(" C ")}}),
         " C "},
        {Value::map(
             {{"xlink_budynekZBlokiemBud", Value(false)}, {"budynekZBlokiemBud", Value("D")}}),
         "False"},
        {Value::map({{"other", Value("X")}, {"budynek_ref", Value("")}}), ""},
    };
    for (const auto& [attrs, expected] : cases) {
        SCOPED_TRACE(kal::py::py_repr(attrs));
        auto part = egib("EGBL", "k1", "from_gml", {}, attrs);
        EXPECT_EQ(dpd::egib_building_ref_value(*part), expected);
        // The same answer when the entity carries own properties of other names.
        part->extra.set("kolor", Value(3));
        EXPECT_EQ(dpd::egib_building_ref_value(*part), expected);
    }
}

TEST_F(identities, building_identifier_is_stripped_and_a_blank_property_skips_its_key) {
    // Unlike the building reference, the identifier is trimmed. The blank id_budynku gives nothing
    // after trimming, so the search goes on to idBudynku and returns "12_BUD".
    auto house = building(
        "b1", {}, Value::map({{"id_budynku", Value("   ")}, {"idBudynku", Value(" 12_BUD ")}}));
    EXPECT_EQ(dpd::egib_building_identifier(*house), "12_BUD");
    // A property of blanks hides the map's value under the same key.
    house->gml_attributes.set("id_budynku", Value("MAP"));
    house->extra.set("id_budynku", Value("  "));
    EXPECT_EQ(dpd::egib_building_identifier(*house), "12_BUD");
    // An empty property behaves differently from one of blanks: it lets the map's value under the
    // same key through, so "MAP" appears.
    house->extra.set("id_budynku", Value(""));
    EXPECT_EQ(dpd::egib_building_identifier(*house), "MAP");
    // With the map emptied, only this property is left to answer, and the number is returned as
    // the text "5".
    house->extra.set("idBudynku", Value(5));
    house->gml_attributes = Value::map();
    EXPECT_EQ(dpd::egib_building_identifier(*house), "5");
    EXPECT_EQ(dpd::egib_building_identifier(*building("b2")), "");
}

TEST_F(identities, parcel_public_id_and_export_key) {
    auto parcel = egib("EGDE", " d1 ");
    // Both halves of the key are trimmed before they are joined, so " d1 " and " w1 " give
    // "d1|w1". One half is enough to keep this form: without lokalnyId the key is "|w1".
    parcel->gml_version_id = " w1 ";
    EXPECT_EQ(dpd::non_survey_parcel_export_key(*parcel), "d1|w1");
    parcel->gml_local_id = "";
    EXPECT_EQ(dpd::non_survey_parcel_export_key(*parcel), "|w1");
    // With neither lokalnyId nor version the key falls back to the public designation. This parcel
    // has none either, so the fixed text stands in for it.
    parcel->gml_version_id = "";
    EXPECT_EQ(dpd::non_survey_parcel_export_key(*parcel), "dzialka bez ID");
    // The current attributes come before the original ones. The blank id_dzialki is passed over
    // and numerDzialki is trimmed to "12/3"; "ORIG" shows only once the current map is emptied.
    parcel->gml_original_attributes = Value::map({{"identyfikator_dzialki", Value("ORIG")}});
    parcel->gml_attributes =
        Value::map({{"numerDzialki", Value(" 12/3 ")}, {"id_dzialki", Value(" ")}});
    EXPECT_EQ(dpd::non_survey_parcel_export_key(*parcel), "12/3");
    parcel->gml_attributes = Value::map();
    EXPECT_EQ(dpd::egib_parcel_public_id(*parcel), "ORIG");
    parcel->gml_original_attributes = Value();
    // The lokalnyId, trimmed, is the last resort for the public id, after both attribute maps.
    parcel->gml_local_id = " d9 ";
    EXPECT_EQ(dpd::egib_parcel_public_id(*parcel), "d9");
    // A number is a designation by its text form, zero included; only an
    // absent value is passed over.
    parcel->gml_attributes =
        Value::map({{"identyfikator_dzialki", Value()}, {"id_dzialki", Value(0)}});
    EXPECT_EQ(dpd::egib_parcel_public_id(*parcel), "0");
}

TEST_F(identities, ring_area_and_vertex_mean) {
    const PointList unit_closed = square(0, 0, 1);
    // square returns a closed ring that repeats its first vertex at the end. Dropping that vertex
    // gives the open form, and both forms must measure the same.
    const PointList unit_open(unit_closed.begin(), unit_closed.end() - 1);
    // The mean is the plain average of the vertices, without a repeated closing one, and not the
    // centre of the area. The signed halves of the bow-tie cancel to area 0, while its mean is
    // still (1, 1). In the last case all four vertices count, so x is (0 + 3 + 3 + 0.001) / 4 =
    // 6.001 / 4.
    const struct {
        const char* note;
        PointList points;
        double area;
        std::optional<std::pair<double, double>> mean;
    } cases[] = {
        {"empty", {}, 0.0, std::nullopt},
        {"one vertex", {{3, 4}}, 0.0, std::pair{3.0, 4.0}},
        {"two equal vertices", {{3, 4}, {3, 4}}, 0.0, std::pair{3.0, 4.0}},
        {"two vertices", {{0, 0}, {2, 4}}, 0.0, std::pair{1.0, 2.0}},
        {"closed square", unit_closed, 1.0, std::pair{0.5, 0.5}},
        {"open square", unit_open, 1.0, std::pair{0.5, 0.5}},
        {"doubled segment", {{0, 0}, {1, 0}, {0, 0}}, 0.0, std::pair{0.5, 0.0}},
        {"triangle", {{0, 0}, {4, 0}, {0, 4}}, 8.0, std::pair{4.0 / 3, 4.0 / 3}},
        {"triangle reversed", {{0, 4}, {4, 0}, {0, 0}}, 8.0, std::pair{4.0 / 3, 4.0 / 3}},
        {"bow-tie", {{0, 0}, {2, 2}, {2, 0}, {0, 2}}, 0.0, std::pair{1.0, 1.0}},
        // A last vertex 0.001 off the first stays a vertex of its own.
        {"near closing vertex",
         {{0, 0}, {3, 0}, {3, 3}, {0.001, 0}},
         4.4985,
         std::pair{6.001 / 4, 0.75}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_NEAR(dpd::entity_polygon_area(c.points), c.area, 1e-12);
        const auto mean = dpd::entity_centroid_xy(c.points);
        // The ASSERT ends the test on a mismatch, so inside the block below both optionals hold a
        // value.
        ASSERT_EQ(mean.has_value(), c.mean.has_value());
        if (mean) {
            EXPECT_NEAR(mean->first, c.mean->first, 1e-12);
            EXPECT_NEAR(mean->second, c.mean->second, 1e-12);
        }
    }
}

TEST_F(identities, ring_containment_on_edges_and_vertices) {
    const PointList unit = square(0, 0, 1);
    // The same ring in the opposite direction: containment may not depend on whether the vertices
    // run clockwise or not.
    PointList reversed(unit.rbegin(), unit.rend());
    // The left and bottom edges belong to the unit square, the right and top ones do not. A point
    // at x = 1.0 thus falls to a square adjoining on the right, and is not claimed by both.
    const struct {
        double x;
        double y;
        bool inside;
    } cases[] = {
        {0.5, 0.5, true},  {1.5, 0.5, false}, {0.0, 0.5, true},    {0.5, 0.0, true},
        {1.0, 0.5, false}, {0.5, 1.0, false}, {-1e-9, 0.5, false}, {0.5, -1e-9, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(dpd::point_in_polygon_xy({c.x, c.y}, unit), c.inside);
        EXPECT_EQ(dpd::point_in_polygon_xy({c.x, c.y}, reversed), c.inside);
    }
    // The point (0, 0.5) lies level with the two vertices (1, 0.5) and (-1, 0.5). A count of edge
    // crossings that took such a vertex twice, once for each edge meeting there, would put the
    // point outside.
    const PointList diamond = {{0, 0}, {1, 0.5}, {0, 1}, {-1, 0.5}};
    EXPECT_TRUE(dpd::point_in_polygon_xy({0, 0.5}, diamond));
    // A ring of fewer than three vertices encloses nothing, even when the point lies on the
    // segment between its two ends, as in the next line.
    EXPECT_FALSE(dpd::point_in_polygon_xy({0.5, 0.5}, {}));
    EXPECT_FALSE(dpd::point_in_polygon_xy({0.5, 0.5}, {{0, 0}, {1, 1}}));
    // Three vertices counted before the closing one goes: a doubled segment holds nothing.
    EXPECT_FALSE(dpd::point_in_polygon_xy({0.5, 0.0}, {{0, 0}, {1, 0}, {0, 0}}));
}
