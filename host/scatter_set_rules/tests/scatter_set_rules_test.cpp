/*
 * Runs the multipoint check on small GML texts parsed in memory. One document must pass; the other
 * two must raise a ValueError whose whole text is compared, which fixes both the ids reported and
 * their order.
 */
#include <string>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/xml/xml.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "host/scatter_set_rules/scatter_set_rules.hpp"

namespace ssr = kal::host::scatter_set_rules;

namespace {

kal::xml::Document parse(const std::string& text) {
    return kal::xml::parse(text, kal::host::guarded_markup::safe_xml_parser());
}

} // namespace

TEST(scatter_set_rules, complete_multipoints_pass) {
    const auto doc =
        parse(R"(<r xmlns:gml="http://www.opengis.net/gml/3.2"><gml:MultiPoint gml:id="M1">
<gml:pointMember><gml:Point gml:id="P1"><gml:pos>1.00 2.00</gml:pos></gml:Point></gml:pointMember>
</gml:MultiPoint></r>)");
    EXPECT_NO_THROW(ssr::validate_multipoint_export(doc.root()));
}

// M1 has no member at all and M2 has a position with a single coordinate, so both are named. M3
// has two coordinates and must stay out of the list.
TEST(scatter_set_rules, a_multipoint_without_a_positioned_point_fails_by_its_id) {
    const auto doc = parse(R"(<r xmlns:gml="http://www.opengis.net/gml/3.2">
<gml:MultiPoint gml:id="M1"/>
<gml:MultiPoint gml:id="M2"><gml:pointMember><gml:Point gml:id="P2"><gml:pos>5</gml:pos></gml:Point></gml:pointMember></gml:MultiPoint>
<gml:MultiPoint gml:id="M3"><gml:pointMember><gml:Point gml:id="P3"><gml:pos>1 2</gml:pos></gml:Point></gml:pointMember></gml:MultiPoint>
</r>)");
    try {
        ssr::validate_multipoint_export(doc.root());
        // Reached only when nothing was thrown; without it the test would pass silently in that
        // case.
        ADD_FAILURE() << "no error";
    } catch (const kal::ValueError& error) {
        EXPECT_STREQ(error.what(),
                     "Niekompletne multipunkty w eksporcie GML (brak punktow): M1, M2");
    }
}

// R is the root itself and has no point member, N lies two elements deep, and the last one has no
// id and shows as "?". The element O is in another namespace and C stands inside an XML comment,
// so neither is reported.
TEST(scatter_set_rules, the_root_and_nested_multipoints_count_in_document_order_others_not) {
    const auto doc = parse(
        R"(<gml:MultiPoint xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:o="urn:o" gml:id="R">
<o:MultiPoint gml:id="O"/><!-- <gml:MultiPoint gml:id="C"/> -->
<o:w><o:v><gml:MultiPoint gml:id="N"/></o:v></o:w><gml:MultiPoint/></gml:MultiPoint>)");
    try {
        ssr::validate_multipoint_export(doc.root());
        ADD_FAILURE() << "no error";
    } catch (const kal::ValueError& error) {
        EXPECT_STREQ(error.what(),
                     "Niekompletne multipunkty w eksporcie GML (brak punktow): R, N, ?");
    }
}
