// The utility dimensions (srednica, wymiarPionowy, wymiarPoziomy) of a built
// GESUT feature are written as Python prints the int the reader made of them,
// whatever its size, and the written file passes the register schema.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/value/py.hpp"
#include "sketchboard/schema_writer/tests/driver_support.hpp"

namespace {

using namespace schema_writer_test;

class gesut_dimensions : public DriverTest {};

/// A new sewer conduit with the given dimension in its three fields.
GMLObjectPtr new_conduit(const kal::Value& dimension) {
    auto obj = record("GES_PrzewodKanalizacyjny", "new");
    obj->przestrzen_nazw = "PL.PZGIK.0000.GESUT";
    obj->lokalny_id = "4c4f4b41-1111-2222-3333-555555555555";
    obj->wersja_id = "2024-01-01T10:00:00";
    obj->start_obiekt = "2024-01-01T10:00:00";
    obj->start_wersja_obiekt = "2024-01-01T10:00:00";
    obj->coordinates = coords({{5800010.125, 7500020.5}, {5800012.5, 7500024.25}});
    obj->set_field("zrodlo", kal::Value("O"));
    obj->set_field("status", kal::Value("i"));
    obj->set_field("srednica", dimension);
    obj->set_field("wymiar_pionowy", dimension);
    // This field is written as wymiarPoziomy, while the other two keep their names in camel case.
    obj->set_field("wymiar_poprzeczny", dimension);
    return obj;
}

/// The texts of the elements of this local name in the file, in order.
std::vector<std::string> texts_of(const std::string& text, const std::string& local) {
    std::vector<std::string> found;
    // The pattern accepts any prefix but no attributes on the element, and it also matches closing
    // tags, which the loop has to filter out.
    const std::string open = ":" + local + ">";
    for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
        // The nearest opening bracket before the match tells the tags apart: in a closing tag a
        // slash follows it.
        if (text[text.rfind('<', at) + 1] == '/') {
            continue;
        }
        const std::size_t start = at + open.size();
        found.push_back(text.substr(start, text.find('<', start) - start));
    }
    return found;
}

TEST_F(gesut_dimensions, a_dimension_beyond_int64_is_written_in_all_its_digits) {
    // The double nearest to 1e300 is not an exact power of ten, so its integer has 301 digits that
    // are more than a one and zeros. A loss of precision on the way to the file would show in
    // them.
    const std::string digits_1e300 = kal::py::py_str(kal::py::py_int_value(kal::Value(1e300)));
    ASSERT_EQ(digits_1e300.size(), 301u);
    // 9223372036854775807 is the largest int64, and the number after it is the first that needs a
    // wider integer.
    for (const std::string& digits :
         {std::string("160"), std::string("9223372036854775807"),
          std::string("9223372036854775808"), std::string("100000000000000000000"),
          std::string("-100000000000000000000"), digits_1e300}) {
        // The trace is cut to 24 characters so that the 301-digit number does not flood a failure
        // message.
        SCOPED_TRACE(digits.substr(0, 24));
        auto conduit = new_conduit(kal::py::py_int_value(digits));
        // The conduits of successive passes share their identifiers, so the export state is
        // cleared before the next one is registered.
        swd::reset_export_state(swd::ExportReset::schema_writer_export);
        swd::register_export_objects({conduit});
        const std::string text =
            kal::xml::serialize_element(swd::build_feature_element(*conduit, "ges2021", SRS));
        for (const char* local : {"srednica", "wymiarPionowy", "wymiarPoziomy"}) {
            SCOPED_TRACE(local);
            // Comparing whole lists also shows that the element occurs exactly once.
            EXPECT_EQ(texts_of(text, local), std::vector<std::string>{digits});
        }
    }
}

TEST_F(gesut_dimensions, a_full_export_with_a_dimension_beyond_int64_passes_the_register_schema) {
    for (const char* digits :
         {"9223372036854775808", "100000000000000000000", "-100000000000000000000"}) {
        SCOPED_TRACE(digits);
        const auto target = path("GESUT.gml");
        // The passes share one target path, so a failed export ends the test here before an
        // earlier number's file could be read as the new result.
        ASSERT_TRUE(sw::export_full_gml({new_conduit(kal::py::py_int_value(digits))}, target,
                                        rf::GMLNamespace::GESUT));
        const std::string text = read_text(target);
        EXPECT_EQ(texts_of(text, "srednica"), std::vector<std::string>{digits});
        const auto result = sg::validate_xsd(*m_gate, target, "GESUT");
        EXPECT_TRUE(result.valid) << (result.errors.empty() ? "" : result.errors[0].as_str());
    }
}

} // namespace
