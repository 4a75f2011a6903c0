#include <string>

#include <gtest/gtest.h>

#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "host/height_links/height_links.hpp"

namespace hl = kal::host::height_links;
using kal::Value;

TEST(height_links, links_become_identity_pairs_or_gml_id_texts) {
    struct Case {
        const char* note;
        Value refs;
        const char* expected;
    };
    const Case cases[] = {
        {"none", Value(), "[]"},
        {"pairs stripped, empty namespace from the owner",
         Value::list(
             {Value::tuple({Value(" NS.B "), Value(" a ")}), Value::list({Value(""), Value("b")})}),
         "[('NS.B', 'a'), ('NS.A', 'b')]"},
        {"a bare lokalnyId takes the owner's namespace", Value::list({Value("c")}),
         "[('NS.A', 'c')]"},
        {"a gml:id reference stays a text", Value::list({Value(" #G1 ")}), "['#G1']"},
        {"maps under either spelling",
         Value::list({Value::map({{"przestrzen_nazw", Value("NS.C")}, {"lokalnyId", Value("d")}})}),
         "[('NS.C', 'd')]"},
        {"blanks, pairs without lokalnyId and repeats dropped",
         Value::list({Value(" "), Value::tuple({Value("NS.A"), Value("")}), Value("e"),
                      Value::tuple({Value("NS.A"), Value("e")})}),
         "[('NS.A', 'e')]"},
        {"a lone pair is one link", Value::tuple({Value("NS.D"), Value("f")}), "[('NS.D', 'f')]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(kal::py::py_repr(hl::normalize_identity_refs("NS.A", c.refs)), c.expected);
    }
}

TEST(height_links, the_registered_module_answers_like_the_function) {
    kal::plugin::Registry::instance().reset_for_tests();
    hl::register_standin();
    const auto api = kal::plugin::Registry::instance().require<hl::Api>(hl::MODULE_NAME);
    EXPECT_EQ(kal::py::py_repr(api->normalize_identity_refs("NS", Value::list({Value("x")}))),
              "[('NS', 'x')]");
    kal::plugin::Registry::instance().reset_for_tests();
}
