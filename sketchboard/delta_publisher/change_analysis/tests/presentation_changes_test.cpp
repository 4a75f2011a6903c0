/*
 * Checks how the graphic presentations stored with an object's source data are weighed against its
 * present state. The helpers build small XML snapshots and put them among the original attributes
 * of a registered entity; a test then edits the current attributes or points and reads the
 * resulting flags. Either a whole map of flags comes back or none at all, which is the case for a
 * wrong status, an empty list or a snapshot that cannot be read. Further cases cover the
 * replacement of label texts, the inputs of derived drawing and the shift of an object moved as a
 * whole.
 */
#include <string>

#include <gtest/gtest.h>

#include "host/register_features/register_features.hpp"
#include "sketchboard/delta_publisher/tests/fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

using presentation_changes = ModuleTest;

namespace {

const char* const kSnapshotKey = kal::host::register_features::SOURCE_PRESENTATION_XMLS_ATTR;

// Builds one presentation with the given names and, unless the code is empty, a label holding the
// object code. The texts go in unescaped, so a name or code with markup characters would make the
// snapshot malformed.
std::string snapshot(const std::string& code, std::initializer_list<const char*> names) {
    std::string xml =
        R"(<ot:PrezentacjaGraficzna xmlns:ot="urn:ot" xmlns:gml="http://www.opengis.net/gml/3.2">)";
    for (const char* name : names) {
        xml += std::string("<gml:name>") + name + "</gml:name>";
    }
    if (!code.empty()) {
        xml += "<ot:etykieta><ot:kodObiektu>" + code + "</ot:kodObiektu></ot:etykieta>";
    }
    return xml + "</ot:PrezentacjaGraficzna>";
}

// The attributes are given to register_entity, while the snapshots are added to the original side
// only. A test makes a difference by editing gml_attributes or the points afterwards; until then
// name and geometry rules have nothing to report.
EntityPtr with_snapshots(const char* code, Value snapshots, Value attrs = Value::map()) {
    auto ent = register_entity(code, {{0, 0}, {10, 0}, {10, 10}}, attrs);
    ent->gml_original_attributes.set(kSnapshotKey, std::move(snapshots));
    return ent;
}

} // namespace

TEST_F(presentation_changes, only_modified_entities_with_readable_snapshots_get_flags) {
    // The snapshot itself is readable and matches, so the status alone is what withholds the
    // flags.
    for (const char* status : {"new", "from_gml", "deleted"}) {
        auto ent = with_snapshots("OTBS", Value(snapshot("OTBS", {})));
        ent->gml_status = status;
        EXPECT_FALSE(dpd::source_presentation_change_flags(*ent).has_value()) << status;
    }
    EXPECT_FALSE(
        dpd::source_presentation_change_flags(*with_snapshots("OTBS", Value::list())).has_value());
    // The variant in brackets does not count as another code: OTBS(B) in the snapshot agrees with
    // OTBS on the entity.
    const auto one = dpd::source_presentation_change_flags(
        *with_snapshots("OTBS", Value(snapshot("OTBS(B)", {}))));
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ((*one)["code"], Value(false));
    EXPECT_EQ((*one)["geometry"], Value(false));
    // The exact list of keys, in order, for an object that did not move. The key object_shift is
    // absent here and joins only when a shift was found.
    EXPECT_EQ((*one).keys(),
              (std::vector<std::string>{"geometry", "label", "symbol_rotation", "code",
                                        "name_replacements", "derived_inputs"}));
    EXPECT_EQ((*dpd::source_presentation_change_flags(
                  *with_snapshots("OTKS", Value(snapshot("OTBS(B)", {})))))["code"],
              Value(true));
    // A snapshot that names no code gives nothing to contradict the entity, so the code flag stays
    // false.
    EXPECT_EQ((*dpd::source_presentation_change_flags(
                  *with_snapshots("OTKS", Value(snapshot("", {})))))["code"],
              Value(false));
    // The second snapshot broken: no flags at all.
    EXPECT_FALSE(
        dpd::source_presentation_change_flags(
            *with_snapshots("OTBS", Value::list({Value(snapshot("OTBS", {})), Value("<broken")})))
            .has_value());
}

TEST_F(presentation_changes, snapshots_are_read_with_the_hardened_parser) {
    // Entities of a snapshot are never expanded, neither an internal one nor
    // an external file: the name stays unread and nothing is replaced.
    const std::string internal =
        R"(<?xml version="1.0"?><!DOCTYPE p [<!ENTITY x "12">]>)"
        R"(<p xmlns:gml="http://www.opengis.net/gml/3.2"><gml:name>&x;</gml:name></p>)";
    const std::string external =
        R"(<?xml version="1.0"?><!DOCTYPE p [<!ENTITY x SYSTEM "file:///etc/hostname">]>)"
        R"(<p xmlns:gml="http://www.opengis.net/gml/3.2"><gml:name>&x;</gml:name></p>)";
    for (const auto& xml : {internal, external}) {
        auto ent = with_snapshots("OTBU", Value(xml), Value::map({{"numer", Value(12)}}));
        // The edit from 12 to 13 gives the check its force: had the reference been expanded to 12,
        // a replacement of "12" by "13" would appear.
        ent->gml_attributes.set("numer", Value(13));
        const auto flags = dpd::source_presentation_change_flags(*ent);
        // An unexpanded reference costs only the name; the document still parses, so the flags
        // themselves are present.
        ASSERT_TRUE(flags.has_value());
        EXPECT_TRUE((*flags)["name_replacements"].empty());
    }
    // Text that is not well-formed gives no flags.
    EXPECT_FALSE(dpd::source_presentation_change_flags(*with_snapshots("OTBU", Value("<p><q></p>")))
                     .has_value());
    // Without the XML pair no snapshot can be read.
    dp::reset_for_tests();
    // The part is missing for as long as this object lives, to the end of the test. It therefore
    // comes after the checks that need a working parser.
    const dpd::ScopedXmlPartAbsent absent(dpd::XmlPart::safe_xml_parser);
    EXPECT_FALSE(
        dpd::source_presentation_change_flags(*with_snapshots("OTBU", Value(snapshot("OTBU", {}))))
            .has_value());
}

TEST_F(presentation_changes, name_replacements) {
    auto numbered =
        with_snapshots("OTBU", Value(snapshot("OTBU", {"12"})), Value::map({{"numer", Value(12)}}));
    numbered->gml_attributes.set("numer", Value(13));
    EXPECT_EQ((*dpd::source_presentation_change_flags(*numbered))["name_replacements"],
              Value::map({{"12", Value("13")}}));
    // An emptied number gives no replacement, so the old label is not mapped to an empty text.
    numbered->gml_attributes.set("numer", Value(""));
    EXPECT_TRUE((*dpd::source_presentation_change_flags(*numbered))["name_replacements"].empty());

    // The first two names both reduce to DN100 once spaces and the final dot are gone, which
    // matches the old diameter. Both get the same newly composed text, "DN 150", whatever their
    // own spelling was; the third name matches nothing.
    auto pipe = with_snapshots("SUWO", Value(snapshot("SUWO", {"DN 100.", "DN100", "inne"})),
                               Value::map({{"srednica", Value("100")}}));
    pipe->gml_attributes.set("srednica", Value("150"));
    const Value replaced = (*dpd::source_presentation_change_flags(*pipe))["name_replacements"];
    EXPECT_EQ(replaced["DN 100."], Value("DN 150"));
    EXPECT_EQ(replaced["DN100"], Value("DN 150"));
    EXPECT_FALSE(replaced.contains("inne"));
    // The compact forms lose every white space of the host language, the
    // no-break and the em space included; a zero-width space is no white space.
    auto spaced = with_snapshots(
        "SUWO", Value(snapshot("SUWO", {"DN\u00a0100", "DN\u2003100.", "DN\u200b100"})),
        Value::map({{"srednica", Value("100")}}));
    spaced->gml_attributes.set("srednica", Value("150"));
    const Value respaced = (*dpd::source_presentation_change_flags(*spaced))["name_replacements"];
    // Comparing the whole map also proves that the name with the zero-width space was left out.
    EXPECT_EQ(respaced,
              Value::map({{"DN\u00a0100", Value("DN 150")}, {"DN\u2003100.", Value("DN 150")}}));
    // Two snapshots with different codes switch the label rule off.
    auto mixed = with_snapshots(
        "SUWO", Value::list({Value(snapshot("SUWO", {"DN100"})), Value(snapshot("SUKA", {}))}),
        Value::map({{"srednica", Value("100")}}));
    // The name DN100 would be replaced if its snapshot stood alone, as the pipe case shows; the
    // differing code of the second snapshot prevents it.
    mixed->gml_attributes.set("srednica", Value("150"));
    EXPECT_TRUE((*dpd::source_presentation_change_flags(*mixed))["name_replacements"].empty());

    auto height = with_snapshots(
        "GES_Rzedna", Value(snapshot("SURZ", {"12.30|10.00", "12.30", "10.00", "12.30|9.00"})),
        Value::map({{"rzedna_gory", Value("12.30")}, {"rzedna_dolu", Value("10.00")}}));
    // Only the upper height changes. A label showing both heights, the upper or the lower one
    // alone is still replaced by the full new pair, 12.35|10.00.
    height->gml_attributes.set("rzedna_gory", Value("12.35"));
    const Value heights = (*dpd::source_presentation_change_flags(*height))["name_replacements"];
    for (const char* name : {"12.30|10.00", "12.30", "10.00"}) {
        EXPECT_EQ(heights[name], Value("12.35|10.00")) << name;
    }
    // Half a match is not enough: the upper height agrees with the old one, but 9.00 is not the
    // old lower height.
    EXPECT_FALSE(heights.contains("12.30|9.00"));
}

TEST_F(presentation_changes, label_geometry_and_derived_inputs) {
    auto marked = with_snapshots("OTBU", Value(snapshot("OTBU", {})));
    // The marker alone raises the label flag; no other attribute differs.
    marked->gml_attributes.set("_presentation_label_changed", Value(true));
    EXPECT_EQ((*dpd::source_presentation_change_flags(*marked))["label"], Value(true));
    auto no_source_points = with_snapshots("OTBU", Value(snapshot("OTBU", {})));
    // Missing source points count as changed geometry here, the opposite of what
    // parcel_geometry_changed answers.
    no_source_points->gml_original_points.clear();
    EXPECT_EQ((*dpd::source_presentation_change_flags(*no_source_points))["geometry"], Value(true));

    const auto top = [](double x) {
        return Value::map({{"poczatek_gory_skarpy", Value::list({Value(x), Value(0.0)})}});
    };
    // A difference of 0.005 is still equal and 0.006 is not. An input present on one side only
    // counts as changed, even when its value is zero.
    EXPECT_FALSE(dpd::presentation_derived_inputs_changed("OTRK", top(0.005), top(0.0)));
    EXPECT_TRUE(dpd::presentation_derived_inputs_changed("OTRK", top(0.006), top(0.0)));
    EXPECT_TRUE(dpd::presentation_derived_inputs_changed("OTRK", top(0.0), Value::map()));
    const Value two = Value::map({{"polilinia_kierunkowa", pts({{0, 0}, {1, 0}})}});
    // The added vertex lies halfway along the same straight line. The course is the same, but the
    // differing number of points is enough to count as a change.
    const Value three = Value::map({{"polilinia_kierunkowa", pts({{0, 0}, {0.5, 0}, {1, 0}})}});
    EXPECT_TRUE(dpd::presentation_derived_inputs_changed("OTBS(B)", three, two));
    EXPECT_FALSE(dpd::presentation_derived_inputs_changed("OTBS", two, two));
    // The same pair of lines that differs for OTBS(B) is ignored for this code, so which inputs
    // are looked at depends on the code.
    EXPECT_FALSE(dpd::presentation_derived_inputs_changed("OTBU", three, two));
}

TEST_F(presentation_changes, an_object_moved_as_a_whole_gives_its_shift_northing_first) {
    // The first vertex is at the origin, so the first vertex of each moved outline is at the same
    // time the expected shift. Points are held as easting and northing.
    const PointList before = {{0, 0}, {0, 8}, {8, 8}};
    struct Case {
        const char* what;
        PointList after;
        bool shifted;
    };
    // Two limits are met from both sides. Each vertex may stray up to 5 mm from the common move,
    // and the move itself must exceed 2 cm. A changed number of vertices rules a shift out.
    const Case cases[] = {
        {"moved 1 m north", {{0, 1}, {0, 9}, {8, 9}}, true},
        {"one vertex 5 mm off the move", {{0, 1}, {0.005, 9}, {8, 9}}, true},
        {"one vertex more than 5 mm off the move", {{0, 1}, {0.0051, 9}, {8, 9}}, false},
        {"moved 2 cm", {{0, 0.02}, {0, 8.02}, {8, 8.02}}, false},
        {"moved a little more than 2 cm", {{0, 0.0201}, {0, 8.0201}, {8, 8.0201}}, true},
        {"a vertex added", {{0, 1}, {0, 9}, {8, 9}, {8, 1}}, false},
    };
    for (const auto& c : cases) {
        auto ent = with_snapshots("OTBS", Value(snapshot("OTBS", {})));
        ent->gml_original_points = before;
        ent->points = c.after;
        const auto flags = dpd::source_presentation_change_flags(*ent);
        ASSERT_TRUE(flags.has_value()) << c.what;
        // The geometry flag is set in every case, also where the move is too small or too uneven
        // to be given as a shift.
        EXPECT_EQ((*flags)["geometry"], Value(true)) << c.what;
        EXPECT_EQ(flags->contains("object_shift"), c.shifted) << c.what;
        // A failed expectation does not stop the test, so the key is checked again before it is
        // read.
        if (c.shifted && flags->contains("object_shift")) {
            const Value& shift = (*flags)["object_shift"];
            // The order is swapped against the points: a move of 1 m north gives 1 and then 0.
            // With one vertex 5 mm off, the second number is still 0, so the stray vertex must not
            // leak into the shift as it would through an average.
            EXPECT_NEAR(shift.at(0).as_float(), c.after.front().second, 1e-9) << c.what;
            EXPECT_NEAR(shift.at(1).as_float(), c.after.front().first, 1e-9) << c.what;
        }
    }
}
