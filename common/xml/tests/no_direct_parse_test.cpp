// Every XML parse must go through kal::xml::parse with the hardened
// configuration.  This scans the source tree for libxml2's own reader entry
// points outside common/xml.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// The comparison is exact and case-sensitive. A file without an extension yields an empty string,
// which is not in the set.
bool is_source(const fs::path& path) {
    static const std::set<std::string> extensions{".c",  ".cc",  ".cpp", ".cxx", ".h",
                                                  ".hh", ".hpp", ".hxx", ".inc", ".ipp"};
    return extensions.count(path.extension().string()) != 0;
}

bool skipped_directory(const fs::path& root, const fs::path& directory) {
    const std::string name = directory.filename().string();
    // rfind with position 0 tests for a prefix, so "build" and "build-debug" are both skipped, as
    // is each directory starting with a dot.
    if (name.rfind("build", 0) == 0 || name == ".git" || (!name.empty() && name[0] == '.')) {
        return true;
    }
    // Compared relative to the root, so only the top-level common/xml is exempt; a common/xml
    // nested deeper is still scanned.
    return fs::relative(directory, root) == fs::path("common") / "xml";
}

bool identifier_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

/// The forbidden names that `text` calls or mentions, each once.
std::vector<std::string> forbidden_names_in(const std::string& text) {
    // These are beginnings of names: "xmlRead" also covers xmlReadMemory and xmlReadFile.
    static const char* const forbidden[] = {"xmlRead",     "xmlParseMemory", "xmlParseFile",
                                            "xmlCtxtRead", "htmlRead",       "xmlParseDoc"};
    std::vector<std::string> found;
    for (const char* name : forbidden) {
        const std::string needle(name);
        for (auto pos = text.find(needle); pos != std::string::npos;
             pos = text.find(needle, pos + 1)) {
            // Only the character before the hit is checked, because the name may go on after it.
            // In "my_xmlReadHelper" the underscore rules the hit out, and the search resumes one
            // character further.
            if (pos == 0 || !identifier_char(text[pos - 1])) {
                found.push_back(needle);
                break;
            }
        }
    }
    return found;
}

TEST(no_direct_parse, no_source_outside_common_xml_calls_libxml2_readers) {
    const fs::path root(KAL_SOURCE_DIR);
    ASSERT_TRUE(fs::is_directory(root));
    std::vector<std::string> offenders;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        if (it->is_directory()) {
            if (skipped_directory(root, it->path())) {
                // Only keeps the iterator from descending into this directory, and has to be
                // called before the increment.
                it.disable_recursion_pending();
            }
            continue;
        }
        if (!it->is_regular_file() || !is_source(it->path())) {
            continue;
        }
        std::ifstream in(it->path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        // The text is searched as it stands, so a name inside a comment or string literal counts
        // as well.
        for (const std::string& name : forbidden_names_in(text)) {
            offenders.push_back(fs::relative(it->path(), root).string() + ": " + name);
        }
    }
    // Gathers all offenders into one message, so a single run shows the full list.
    std::string listing;
    for (const std::string& offender : offenders) {
        listing += "\n  " + offender;
    }
    EXPECT_TRUE(offenders.empty()) << "direct libxml2 parse calls outside common/xml:" << listing;
}

TEST(no_direct_parse, the_scan_recognises_calls_but_not_longer_names) {
    EXPECT_EQ(forbidden_names_in("doc = xmlReadMemory(b, n, 0, 0, 0);"),
              std::vector<std::string>{"xmlRead"});
    // Results come in the order of the table, not of the text. "xmlCtxtReadFile" does not count as
    // "xmlRead", since the letters "Ctxt" stand between.
    EXPECT_EQ(forbidden_names_in("xmlCtxtReadFile(c, p, 0, 0); htmlReadDoc(x);"),
              (std::vector<std::string>{"xmlCtxtRead", "htmlRead"}));
    EXPECT_TRUE(forbidden_names_in("kal::xml::parse(bytes, config); my_xmlReadHelper();").empty());
}

} // namespace
