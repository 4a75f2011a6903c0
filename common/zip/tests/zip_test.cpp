#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/zip/zip.hpp"

namespace {

using kal::zip::Archive;

std::uint32_t le(const std::string& bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

/// The first entry's local header with its compressed data, as stored.
std::string first_local_record(const std::string& package) {
    EXPECT_EQ(le(package, 0, 4), 0x04034b50u);
    const std::size_t compressed = le(package, 18, 4);
    const std::size_t name_length = le(package, 26, 2);
    const std::size_t extra_length = le(package, 28, 2);
    return package.substr(0, 30 + name_length + extra_length + compressed);
}

TEST(zip, writes_reads_back_and_keeps_untouched_entries_as_stored) {
    Archive created;
    std::string text;
    for (int i = 0; i < 200; ++i) {
        text += "wiersz " + std::to_string(i) + "\n";
    }
    created.put("a.txt", text);
    created.put("word/document.xml", "<a/>");
    created.put("empty", "");
    const std::string first = created.save();

    Archive package = Archive::from_bytes(first, "pakiet.docx");
    EXPECT_EQ(package.names(), (std::vector<std::string>{"a.txt", "word/document.xml", "empty"}));
    EXPECT_EQ(package.read("a.txt"), text);
    EXPECT_EQ(package.read("empty"), "");
    EXPECT_LT(first_local_record(first).size(), text.size()) << "a.txt is stored compressed";

    package.put("word/document.xml", "<b>nowy</b>");
    package.put("added.xml", "<c/>");
    EXPECT_EQ(package.read("word/document.xml"), "<b>nowy</b>");
    const std::string second = package.save();
    const Archive reread = Archive::from_bytes(second);
    EXPECT_EQ(reread.names(),
              (std::vector<std::string>{"a.txt", "word/document.xml", "empty", "added.xml"}));
    EXPECT_EQ(reread.read("word/document.xml"), "<b>nowy</b>");
    EXPECT_EQ(reread.read("added.xml"), "<c/>");
    EXPECT_EQ(reread.read("a.txt"), text);
    // The untouched entry is copied with its header and compressed bytes.
    EXPECT_EQ(first_local_record(second), first_local_record(first));
    // Saving twice gives the same package; saving unchanged gives the source.
    EXPECT_EQ(package.save(), second);
    EXPECT_EQ(Archive::from_bytes(first).save(), first);
}

TEST(zip, refuses_what_is_not_a_package_and_names_missing_entries) {
    try {
        static_cast<void>(Archive::from_bytes("to nie jest zip", "szablon.docx"));
        FAIL() << "no error";
    } catch (const kal::ValueError& error) {
        EXPECT_EQ(std::string(error.what())
                      .rfind("Plik szablon.docx nie jest poprawnym archiwum ZIP (", 0),
                  0u)
            << error.what();
    }
    const Archive package = Archive::from_bytes(Archive().save());
    EXPECT_TRUE(package.names().empty());
    EXPECT_THROW(static_cast<void>(package.read("word/document.xml")), kal::KeyError);
}

} // namespace
