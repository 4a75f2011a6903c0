/*
 * Checks what loading the module promises and the tables and patterns it then offers. The fixture
 * registers the host modules, and a test then removes or damages a single piece before calling
 * dp::load() itself. A missing host module or name must stop the load with kal::ImportError, while
 * a missing half of the XML pair just turns a flag off. The remaining tests read the built key
 * sets and run the two patterns over short texts. Registration is state shared by the whole
 * process, so tests that damage it register the host again before the next check.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "sketchboard/delta_publisher/tests/fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

using module = ModuleTest;

// The last two checks show that the bound schema writer works: ns() puts the namespace URI in
// braces before the local name, and to_dashed_uuid() cuts 32 hex digits into groups of 8, 4, 4, 4
// and 12.
TEST_F(module, loads_with_every_host_module_and_the_xml_pair) {
    EXPECT_NO_THROW(dp::load());
    EXPECT_TRUE(dp::LXML_AVAILABLE());
    EXPECT_EQ(dpd::bound().schema_writer.ns("gml", "id"), "{http://www.opengis.net/gml/3.2}id");
    EXPECT_EQ(dpd::bound().schema_writer.to_dashed_uuid("0123456789abcdef0123456789abcdef"),
              "01234567-89ab-cdef-0123-456789abcdef");
}

TEST_F(module, a_missing_host_module_fails_loading) {
    for (const char* name :
         {"sketchboard.register_features", "sketchboard.feature_code_tables",
          "sketchboard.register_field_rules", "sketchboard.utility_height_merge",
          "sketchboard.polygon_holes", "sketchboard.coordinate_rounding", "sketchboard.map_ratio",
          "sketchboard.landuse_areas", "sketchboard.multipart_marks"}) {
        SCOPED_TRACE(name);
        // Puts back the module removed in the previous round, so that exactly one is absent and
        // the error can name no other.
        register_host();
        kal::plugin::Registry::instance().remove(name);
        try {
            dp::load();
            ADD_FAILURE() << "loaded without " << name;
        } catch (const kal::ImportError& error) {
            // The whole message is compared, so the wording and the quotes around the name are
            // part of the contract.
            EXPECT_EQ(std::string(error.what()), std::string("No module named '") + name + "'");
        }
        // Every entry point loads first, so none runs either.
        EXPECT_THROW(dp::LXML_AVAILABLE(), kal::ImportError);
    }
}

TEST_F(module, a_missing_name_fails_loading) {
    // The module stays registered but lacks one function, so the load gets past finding it and
    // reports the name and its module instead of "No module named".
    kal::host::coordinate_rounding::register_standin()->canonicalize_points_for_entity = nullptr;
    try {
        dp::load();
        ADD_FAILURE() << "loaded without canonicalize_points_for_entity";
    } catch (const kal::ImportError& error) {
        EXPECT_STREQ(error.what(), "cannot import name 'canonicalize_points_for_entity' from "
                                   "'sketchboard.coordinate_rounding'");
    }
    register_host();
    // Constants are checked as well as functions. Registering the host first undoes the damage of
    // the step before, otherwise that older gap could cause the exception.
    kal::host::register_features::register_standin()->names.erase("SOURCE_CLOSED_OBJECT_ATTR");
    EXPECT_THROW(dp::load(), kal::ImportError);
    register_host();
    // A key constant that is an empty string counts as a missing name.
    kal::host::map_ratio::register_standin()->NATIVE_MLINE_SCALE_FACTOR_KEY.clear();
    EXPECT_THROW(dp::load(), kal::ImportError);
}

TEST_F(module, a_missing_half_of_the_xml_pair_only_clears_the_flag) {
    for (const auto part : {dpd::XmlPart::etree, dpd::XmlPart::safe_xml_parser}) {
        // The flag belongs to a load, so the earlier load is dropped before one half is hidden.
        // The guard hides that half until the end of the round.
        dp::reset_for_tests();
        const dpd::ScopedXmlPartAbsent absent(part);
        EXPECT_NO_THROW(dp::load());
        EXPECT_FALSE(dp::LXML_AVAILABLE());
        // The module is usable all the same.
        EXPECT_EQ(dpd::code_baza("EGDE"), "EGIB");
    }
    // Both guards are gone by now, and a fresh load finds the pair again.
    dp::reset_for_tests();
    EXPECT_TRUE(dp::LXML_AVAILABLE());
}

TEST_F(module, key_sets_include_one_another_as_built) {
    const auto& t = dpd::tables();
    const auto in = [](const dpd::KeySet& set, const std::string& key) {
        return set.count(key) != 0;
    };
    // These six bookkeeping keys belong to all four sets. A key added to the common base has to
    // show up in each of them.
    for (const auto* set :
         {&t.INTERNAL_DIFF_ATTRS, &t.EGIB_PARCEL_DERIVED_ATTRS,
          &t.EGIB_CONTOUR_NON_PARCEL_AFFECTING_ATTRS, &t.MODIFIED_REPORT_IGNORED_ATTRS}) {
        EXPECT_TRUE(in(*set, "dzialki_po_podziale_refs"));
        EXPECT_TRUE(in(*set, kal::host::landuse_areas::KLASOUZYTKI_RECZNE_ATTR));
        EXPECT_TRUE(in(*set, kal::host::coordinate_rounding::ACTIVE_GEOMETRY_DECIMALS_ATTR));
        EXPECT_TRUE(in(*set, kal::host::multipart_marks::COMPOUND_SYMBOL_META_KEY));
        EXPECT_TRUE(in(*set, kal::host::map_ratio::NATIVE_MLINE_SCALE_FACTOR_KEY));
        EXPECT_TRUE(in(*set, kal::host::register_features::SOURCE_CLOSED_OBJECT_ATTR));
    }
    // The source snapshots are ignored when looking for parcel or contour effects, but they stay
    // out of INTERNAL_DIFF_ATTRS. copy_export_attrs drops what that set holds, so a copied map
    // still carries its source XML.
    for (const char* snapshot : {kal::host::register_features::SOURCE_FEATURE_XML_ATTR,
                                 kal::host::register_features::SOURCE_PRESENTATION_XMLS_ATTR}) {
        EXPECT_TRUE(in(t.EGIB_PARCEL_DERIVED_ATTRS, snapshot));
        EXPECT_TRUE(in(t.EGIB_CONTOUR_NON_PARCEL_AFFECTING_ATTRS, snapshot));
        EXPECT_FALSE(in(t.INTERNAL_DIFF_ATTRS, snapshot));
        EXPECT_FALSE(in(t.MODIFIED_REPORT_IGNORED_ATTRS, snapshot));
    }
    EXPECT_TRUE(in(t.EGIB_PARCEL_DERIVED_ATTRS, "klasouzytki"));
    // A change of "klasouzytki" is derived data for a parcel, yet it counts as parcel-affecting
    // when it comes from a contour.
    EXPECT_FALSE(in(t.EGIB_CONTOUR_NON_PARCEL_AFFECTING_ATTRS, "klasouzytki"));
    EXPECT_TRUE(in(t.MODIFIED_REPORT_IGNORED_ATTRS, "_history_on_canvas"));
    EXPECT_TRUE(in(t.LABEL_STYLE_ONLY_KEYS, "_history_on_canvas"));
    EXPECT_FALSE(in(t.INTERNAL_DIFF_ATTRS, "_history_on_canvas"));
    EXPECT_TRUE(in(t.MODIFIED_REPORT_IGNORED_ATTRS, "adres_poczta"));
    EXPECT_TRUE(in(t.EGIB_BUILDING_CLUSTER_TYPES, "EGB_Budynek"));
    EXPECT_FALSE(in(t.EGIB_BUILDING_CHILD_TYPES, "EGB_Budynek"));
    EXPECT_TRUE(in(t.EGIB_BUILDING_CHILD_TYPES, "EGB_BlokBudynku"));
    // The position is checked too, since the suffixes form an ordered list.
    EXPECT_EQ(t.DIFF_OUTPUT_SUFFIXES[2], (std::pair<std::string, std::string>{"EGIB", "EGiB"}));
    // The markers for a missing assignment are told apart by kind: one equals itself but not the
    // marker of another kind.
    EXPECT_FALSE(t.ADDRESS_ASSIGNMENT_MISSING == t.JRG2_ASSIGNMENT_MISSING);
    EXPECT_TRUE(t.KW_ASSIGNMENT_MISSING == t.KW_ASSIGNMENT_MISSING);
}

TEST_F(module, the_two_patterns_find_what_they_should) {
    struct Case {
        const char* text;
        const char* group; // nullptr: no match
    };
    // Case, repeated spaces and spaces around the colon do not matter, and both year-first and
    // day-first dates are found. A one-digit month or a missing space between the words gives no
    // match.
    const Case dates[] = {
        {"DATA POMIARU: 2023-05-12", "2023-05-12"},
        {"Data  pomiaru :12.05.2023", "12.05.2023"},
        {"Data pomiaru: 2023-5-12", nullptr},
        {"Datapomiaru: 2023-05-12", nullptr},
    };
    for (const auto& c : dates) {
        SCOPED_TRACE(c.text);
        const auto match = dpd::DATA_POMIARU_RE().search(c.text);
        // Stops the test on a mismatch, so the comparison below never meets a null expected text.
        ASSERT_EQ(match.has_value(), c.group != nullptr);
        if (match) {
            EXPECT_EQ(*match->group(1), c.group);
        }
    }
    // The prefix is optional, spaces may surround the equals sign and either quote will do. An
    // empty value is still a match, with an empty group, whereas "nohref" must not pass for
    // "href".
    const Case hrefs[] = {
        {R"(<a xlink:href="#PL.1_a_b"/>)", "#PL.1_a_b"},
        {R"(<a href = 'x' />)", "x"},
        {R"(<a href=""/>)", ""},
        {R"(<a nohref="x"/>)", nullptr},
    };
    for (const auto& c : hrefs) {
        SCOPED_TRACE(c.text);
        const auto match = dpd::SOURCE_HREF_RE().search(c.text);
        ASSERT_EQ(match.has_value(), c.group != nullptr);
        if (match) {
            EXPECT_EQ(*match->group(1), c.group);
        }
    }
}
