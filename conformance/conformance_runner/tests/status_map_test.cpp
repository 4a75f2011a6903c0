/*
 * Feeds small documents to the status map and compares the complete list of pairs, so the order of
 * objects is checked along with their statuses. A table of cases supplies the members and the
 * expected pairs, and a helper wraps the members in a root element before parsing.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/xml/xml.hpp"
#include "conformance/conformance_runner/conformance_runner.hpp"
#include "host/guarded_markup/guarded_markup.hpp"

namespace kal::conformance::conformance_runner {
namespace {

using StatusMap = std::vector<std::pair<std::string, std::string>>;

// The root declares the prefixes that the cases use, so each case can be written as bare members.
// An empty string gives a root without children.
StatusMap statuses(const std::string& members) {
    const auto document = kal::xml::parse(
        R"(<c xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:e="urn:e" xmlns:o="urn:o">)" +
            members + "</c>",
        host::guarded_markup::safe_xml_parser());
    return build_object_status_map(document.root());
}

TEST(status_map, cases) {
    // A case has a name for failure messages, the members to parse and the pairs expected in
    // document order.
    struct Case {
        const char* name;
        std::string members;
        StatusMap expected;
    };
    // In the differential case, v1 has a version end and is modified; v2 has none but shares local
    // id x, and so is modified too. The object end makes d deleted, and n, tied to nothing, is new
    // because the file contains ends. Without any end, as in the first case, such objects are
    // existing.
    const Case cases[] = {
        {"no ends: all existing, even sharing a local id",
         "<m><e:A gml:id='a'><e:lokalnyId>x</e:lokalnyId></e:A></m><m><e:A "
         "gml:id='b'><e:lokalnyId>x</e:lokalnyId>"
         "<e:koniecWersjaObiekt/></e:A></m>",
         {{"a", "istniejacy"}, {"b", "istniejacy"}}},
        {"differential file",
         "<m><e:A "
         "gml:id='v1'><e:i><e:lokalnyId>x</e:lokalnyId></e:i><e:koniecWersjaObiekt>2024</"
         "e:koniecWersjaObiekt>"
         "</e:A></m><m><e:A gml:id='v2'><e:i><e:lokalnyId>x</e:lokalnyId></e:i></e:A></m>"
         "<m><e:A gml:id='d'><e:koniecObiekt>2024</e:koniecObiekt></e:A></m><m><e:A "
         "gml:id='n'/></m>",
         {{"v1", "zmodyfikowany"}, {"v2", "zmodyfikowany"}, {"d", "usuniety"}, {"n", "nowy"}}},
        {"both ends: deleted, and its local id marks nothing",
         "<m><e:A gml:id='a'><e:lokalnyId>x</e:lokalnyId><e:koniecObiekt>1</e:koniecObiekt>"
         "<e:koniecWersjaObiekt>1</e:koniecWersjaObiekt></e:A></m><m><e:A "
         "gml:id='b'><e:lokalnyId>x</e:lokalnyId></e:A></m>",
         {{"a", "usuniety"}, {"b", "nowy"}}},
        {"blank end text counts, deeper ends do not",
         "<m><e:A gml:id='a'><e:koniecObiekt> </e:koniecObiekt></e:A></m>"
         "<m><e:A gml:id='b'><e:x><e:koniecObiekt>1</e:koniecObiekt></e:x></e:A></m>",
         {{"a", "usuniety"}, {"b", "nowy"}}},
        {"without gml:id in GML 3.2: absent",
         "<m><e:A id='a'><e:koniecObiekt>1</e:koniecObiekt></e:A></m><m><e:A gml:id='b'/></m>",
         {{"b", "istniejacy"}}},
        {"without local id, matched by gml:id",
         "<m><e:A gml:id='g'><e:koniecWersjaObiekt>1</e:koniecWersjaObiekt></e:A></m>"
         "<m><e:A gml:id='h'><e:lokalnyId>g</e:lokalnyId></e:A></m>",
         {{"g", "zmodyfikowany"}, {"h", "zmodyfikowany"}}},
        {"comments and processing instructions are skipped",
         "<!--x--><m><!--y--><?p q?><e:A gml:id='a'/></m>",
         {{"a", "istniejacy"}}},
        {"a later object of the same gml:id decides, in the first one's place",
         "<m><e:A gml:id='a'><e:koniecObiekt>1</e:koniecObiekt></e:A></m><m><e:A gml:id='z'/></m>"
         "<m><e:A gml:id='a'/></m>",
         {{"a", "nowy"}, {"z", "nowy"}}},
        {"empty root", "", {}},
    };
    for (const auto& c : cases) {
        // Names the case in a failure message, since all cases share the one comparison below.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(statuses(c.members), c.expected);
    }
}

} // namespace
} // namespace kal::conformance::conformance_runner
