#include <cstdint>
#include <string>
#include <utility>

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

/// The compressed and uncompressed sizes the central directory gives `name`.
std::pair<std::uint64_t, std::uint64_t> central_sizes(const std::string& package,
                                                      const std::string& name) {
    for (std::size_t at = package.find("PK\x01\x02"); at != std::string::npos;
         at = package.find("PK\x01\x02", at + 4)) {
        const std::size_t name_length = le(package, at + 28, 2);
        if (package.compare(at + 46, name_length, name) == 0) {
            return {le(package, at + 20, 4), le(package, at + 24, 4)};
        }
    }
    ADD_FAILURE() << "no entry " << name;
    return {0, 0};
}

// A part may inflate to the size limit and, past the size the ratio starts
// from, to the ratio times its compressed size; one byte or one step beyond
// is refused with the package, the part and the limits named.
TEST(zip, refuses_parts_that_inflate_past_the_limits) {
    Archive created;
    std::string text;
    for (int i = 0; i < 400; ++i) {
        text += "wiersz " + std::to_string(i % 7) + "\n";
    }
    created.put("word/document.xml", text);
    const std::string bytes = created.save();
    const auto [compressed, size] = central_sizes(bytes, "word/document.xml");
    ASSERT_EQ(size, text.size());
    ASSERT_GT(size, 2 * compressed);
    const std::uint64_t ratio = (size + compressed - 1) / compressed;
    const Archive package = Archive::from_bytes(bytes, "szablon.docx");
    const struct {
        kal::zip::ReadLimits limits;
        bool read;
    } cases[] = {
        {{size, 0, ratio}, true},
        {{size - 1, 0, ratio}, false},
        {{size, 0, ratio - 1}, false},
        // The ratio counts only past its starting size.
        {{size, size, 1}, true},
        {{size, size - 1, 1}, false},
        {{}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.limits.max_bytes) + " " +
                     std::to_string(c.limits.ratio_from) + " " +
                     std::to_string(c.limits.max_ratio));
        if (c.read) {
            EXPECT_EQ(package.read("word/document.xml", c.limits), text);
            continue;
        }
        try {
            static_cast<void>(package.read("word/document.xml", c.limits));
            ADD_FAILURE() << "no error";
        } catch (const kal::ValueError& refused) {
            EXPECT_EQ(std::string(refused.what()),
                      "Część word/document.xml archiwum szablon.docx rozpakowuje się ponad "
                      "dopuszczalny rozmiar (" +
                          std::to_string(c.limits.max_bytes) + " B na część, a ponad " +
                          std::to_string(c.limits.ratio_from) + " B najwyżej " +
                          std::to_string(c.limits.max_ratio) +
                          " razy więcej niż po spakowaniu): nie odczytano jej");
        }
    }
}

std::string refusal_of(const std::string& bytes, const std::string& name,
                       const kal::zip::ReadLimits& limits = {}) {
    try {
        static_cast<void>(Archive::from_bytes(bytes, name, limits));
    } catch (const kal::ValueError& refused) {
        return refused.what();
    }
    return {};
}

// By default a part of 64 MiB and a ratio of 200 past 1 MiB: zeros that
// pack a thousandfold are refused from just past 1 MiB.  Every part is
// checked when the package is opened, also one that nobody reads, so that
// it is never carried into a saved package.
TEST(zip, a_bomb_part_is_refused_by_the_default_limits_when_the_package_opens) {
    Archive within;
    within.put("word/document.xml", "<a/>");
    within.put("small.xml", std::string(1U << 20, '\0'));
    const Archive package = Archive::from_bytes(within.save(), "szablon.docx");
    EXPECT_EQ(package.read("small.xml").size(), 1U << 20);

    Archive bomb;
    bomb.put("word/document.xml", "<a/>");
    bomb.put("unused/zera.bin", std::string((1U << 20) + 1, '\0'));
    EXPECT_EQ(refusal_of(bomb.save(), "bomba.docx"),
              "Część unused/zera.bin archiwum bomba.docx rozpakowuje się ponad "
              "dopuszczalny rozmiar (64 MiB na część, a ponad 1 MiB najwyżej 200 razy "
              "więcej niż po spakowaniu): nie odczytano jej");
}

// A part that declares a size within the limits but inflates past them is
// refused while it inflates, not trusted by what it declares.
TEST(zip, a_part_that_understates_its_size_is_refused_by_what_it_gives) {
    Archive created;
    created.put("word/document.xml", "<a/>");
    created.put("zera.bin", std::string(2U << 20, '\0'));
    std::string bytes = created.save();
    const auto set_size = [&bytes](std::size_t at) {
        const std::uint32_t declared = 1U << 20;
        for (int i = 0; i < 4; ++i) {
            bytes[at + static_cast<std::size_t>(i)] =
                static_cast<char>((declared >> (8 * i)) & 0xFF);
        }
    };
    for (std::size_t at = bytes.find("PK\x03\x04"); at != std::string::npos;
         at = bytes.find("PK\x03\x04", at + 4)) {
        if (bytes.compare(at + 30, 8, "zera.bin") == 0) {
            set_size(at + 22);
        }
    }
    for (std::size_t at = bytes.find("PK\x01\x02"); at != std::string::npos;
         at = bytes.find("PK\x01\x02", at + 4)) {
        if (bytes.compare(at + 46, 8, "zera.bin") == 0) {
            set_size(at + 24);
        }
    }
    ASSERT_EQ(central_sizes(bytes, "zera.bin").second, 1U << 20);
    EXPECT_EQ(refusal_of(bytes, "zaniżona.docx"),
              "Część zera.bin archiwum zaniżona.docx rozpakowuje się ponad "
              "dopuszczalny rozmiar (64 MiB na część, a ponad 1 MiB najwyżej 200 razy "
              "więcej niż po spakowaniu): nie odczytano jej");
}

// Opening applies the same part limits as reading, to every part.
TEST(zip, opening_refuses_any_part_past_the_given_limits) {
    Archive created;
    created.put("word/document.xml", "<a/>");
    std::string text;
    for (int i = 0; i < 400; ++i) {
        text += "wiersz " + std::to_string(i % 7) + "\n";
    }
    created.put("customXml/item9.xml", text);
    const std::string bytes = created.save();
    const auto [compressed, size] = central_sizes(bytes, "customXml/item9.xml");
    const std::uint64_t ratio = (size + compressed - 1) / compressed;
    const struct {
        kal::zip::ReadLimits limits;
        bool opens;
    } cases[] = {
        {{size, 0, ratio}, true}, {{size - 1, 0, ratio}, false}, {{size, 0, ratio - 1}, false},
        {{size, size, 1}, true},  {{size, size - 1, 1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.limits.max_bytes) + " " +
                     std::to_string(c.limits.ratio_from) + " " +
                     std::to_string(c.limits.max_ratio));
        const std::string refusal = refusal_of(bytes, "szablon.docx", c.limits);
        if (c.opens) {
            EXPECT_EQ(refusal, "");
        } else {
            EXPECT_EQ(refusal.rfind("Część customXml/item9.xml archiwum szablon.docx "
                                    "rozpakowuje się ponad dopuszczalny rozmiar (",
                                    0),
                      0u)
                << refusal;
        }
    }
}

// A package of 10,000 parts opens; one more part is refused, naming the
// package, the count, the limit and the first part past it.
TEST(zip, a_package_may_hold_ten_thousand_parts) {
    Archive created;
    for (int i = 0; i < 10000; ++i) {
        created.put("p/" + std::to_string(i), "");
    }
    const std::string full = created.save();
    EXPECT_EQ(Archive::from_bytes(full, "szablon.docx").names().size(), 10000u);
    Archive more = Archive::from_bytes(full, "szablon.docx");
    more.put("p/nadmiarowa", "");
    EXPECT_EQ(refusal_of(more.save(), "szablon.docx"),
              "Archiwum szablon.docx ma 10001 części, więcej niż dopuszczalne 10000 "
              "(pierwsza ponad granicę: p/nadmiarowa): nie otwarto go");
}

} // namespace
