/*
 * Validates parsed documents against XSD files that the tests write into a temporary directory,
 * and checks the number, lines and wording of the findings. A fixture creates the directory and a
 * basic schema before each test and deletes everything after it. Some tests validate one document
 * repeatedly with certain elements left out, and compare its serialized form before and after to
 * show that the check leaves the tree unchanged. Schema problems must surface as exceptions, while
 * document problems come back as a list.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/xml/schema.hpp"
#include "common/xml/xml.hpp"

namespace kal::xml {
namespace {

// r needs at least one i, since minOccurs defaults to 1, and allows nothing else. Because of
// elementFormDefault, i must be in urn:t too, which the documents get from their default xmlns.
constexpr const char* kSchema = R"(<?xml version="1.0"?>
<schema xmlns="http://www.w3.org/2001/XMLSchema" targetNamespace="urn:t" xmlns:t="urn:t"
        elementFormDefault="qualified">
  <element name="r">
    <complexType><sequence><element name="i" type="int" maxOccurs="unbounded"/></sequence></complexType>
  </element>
</schema>)";

class schema : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // directory. Tests within one process reuse the name, which works because TearDown()
        // removes the directory each time.
        m_dir = std::filesystem::path(::testing::TempDir()) /
                ("xml_schema_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        m_xsd = (m_dir / "t.xsd").string();
        // The unnamed stream is closed at the end of this statement, so the schema is fully on
        // disk before a test reads it.
        std::ofstream(m_xsd) << kSchema;
    }
    // Also removes the extra schemas that single tests write into m_dir.
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::filesystem::path m_dir;
    std::string m_xsd;
};

TEST_F(schema, findings_carry_the_source_line_also_beyond_65535) {
    std::string text = "<r xmlns=\"urn:t\">\n";
    for (int i = 0; i < 70000; ++i) {
        text += "<i>1</i>\n";
    }
    text += "<i>x</i>\n</r>\n";
    const auto document = parse(text, ParserConfig{});
    const auto findings = validate_against_xsd(document, m_xsd, {});
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].line, 70002);
    EXPECT_NE(findings[0].message.find("'x' is not a valid value of the atomic type 'xs:int'"),
              std::string::npos)
        << findings[0].message;
    EXPECT_NE(findings[0].message.back(), '\n');

    EXPECT_TRUE(
        validate_against_xsd(parse("<r xmlns=\"urn:t\"><i>5</i></r>", ParserConfig{}), m_xsd, {})
            .empty());
}

TEST_F(schema, elements_left_out_are_not_checked_and_are_back_in_place_after) {
    // Two elements the schema does not know, the first and the last child,
    // and one bad value between them, on line 4.
    const std::string text =
        "<r xmlns=\"urn:t\">\n<o>a</o>\n<i>1</i>\n<i>x</i>\n<i>2</i>\n<o>b</o>\n</r>\n";
    const auto document = parse(text, ParserConfig{});
    // Taken before any check, so that the later comparison is against the elements as they first
    // stood.
    const auto children = document.root().element_children();
    const std::string before = write_document(document);
    // Checked whole, the first unknown element is the finding (and hides the rest).
    const auto whole = validate_against_xsd(document, m_xsd, {});
    ASSERT_FALSE(whole.empty());
    EXPECT_EQ(whole[0].line, 2);

    const auto findings =
        validate_against_xsd(document, m_xsd, {}, {children.front(), children.back()});
    ASSERT_EQ(findings.size(), 1u) << findings[0].message;
    EXPECT_EQ(findings[0].line, 4);
    EXPECT_EQ(write_document(document), before);
    EXPECT_EQ(document.root().element_children(), children);
    // Left out with the bad value too: valid.
    EXPECT_TRUE(
        validate_against_xsd(document, m_xsd, {}, {children[0], children[2], children[4]}).empty());
    EXPECT_EQ(write_document(document), before);
}

TEST_F(schema, identifiers_are_checked_for_duplicates_by_every_check_of_a_held_tree) {
    const auto with_ids = (m_dir / "ids.xsd").string();
    std::ofstream(with_ids) << R"(<?xml version="1.0"?>
<schema xmlns="http://www.w3.org/2001/XMLSchema" targetNamespace="urn:t" xmlns:t="urn:t"
        elementFormDefault="qualified">
  <element name="r">
    <complexType><sequence>
      <element name="f" maxOccurs="unbounded">
        <complexType><attribute name="id" type="ID" use="required"/></complexType>
      </element>
      <element name="o" minOccurs="0" maxOccurs="unbounded"/>
    </sequence></complexType>
  </element>
</schema>)";
    // Many identifiers, one of them twice (line 3 and the last f), and an
    // element to leave out so that each check undoes what it filed.
    std::string text = "<r xmlns=\"urn:t\">\n<f id=\"a0\"/>\n<f id=\"dup\"/>\n";
    for (int i = 1; i < 5000; ++i) {
        text += "<f id=\"a" + std::to_string(i) + "\"/>\n";
    }
    text += "<f id=\"dup\"/>\n<o/>\n</r>\n";
    const auto document = parse(text, ParserConfig{});
    // The schema allows o, so leaving it out does not change the result; it only makes each check
    // take something out and put it back.
    const auto left_out = std::vector<Element>{document.root().element_children().back()};
    const std::string before = write_document(document);
    // Identifiers still filed from round 0 would make a0 and the others look repeated in round 1,
    // so exactly one finding per round shows that they were cleared.
    for (int round = 0; round < 3; ++round) {
        const auto findings = validate_against_xsd(document, with_ids, {}, left_out);
        ASSERT_EQ(findings.size(), 1u) << round;
        EXPECT_EQ(findings[0].line, 5003) << round;
        EXPECT_NE(findings[0].message.find("'dup'"), std::string::npos) << findings[0].message;
    }
    EXPECT_EQ(write_document(document), before);
    // Checked whole (nothing left out) the identifiers stay filed with the
    // document, which frees them with itself.
    const auto whole = validate_against_xsd(parse(text, ParserConfig{}), with_ids, {});
    // The document was a temporary, destroyed with the statement above, so the findings are read
    // here after it is gone.
    ASSERT_FALSE(whole.empty());
    EXPECT_EQ(whole[0].line, 5003);
}

TEST_F(schema, a_missing_or_broken_schema_is_an_error_not_a_finding) {
    const auto document = parse("<r xmlns=\"urn:t\"/>", ParserConfig{});
    EXPECT_THROW(validate_against_xsd(document, (m_dir / "none.xsd").string(), {}),
                 FileNotFoundError);
    const auto broken = (m_dir / "broken.xsd").string();
    // Well-formed XML but no valid schema, as the element has neither a name nor a ref. That gives
    // a ValueError, distinct from the error for a file that does not exist.
    std::ofstream(broken)
        << "<schema xmlns=\"http://www.w3.org/2001/XMLSchema\"><element/></schema>";
    EXPECT_THROW(validate_against_xsd(document, broken, {}), ValueError);
    // The schema is usable here and the empty r would break it, but the missing file in the third
    // argument must raise before any finding is returned.
    EXPECT_THROW(validate_against_xsd(document, m_xsd, {(m_dir / "none.xml").string()}),
                 FileNotFoundError);
}

} // namespace
} // namespace kal::xml
