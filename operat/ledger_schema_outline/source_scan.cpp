// The registers a base GML file holds, read from its bytes in bounded blocks.

#include "operat/ledger_schema_outline/source_scan.hpp"

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/sys/fs.hpp"
#include "common/text/re.hpp"

namespace kal::operat::ledger_schema_outline::detail {

namespace {

struct Code {
    std::string_view prefix;
    const char* baza;
};

constexpr std::array<Code, 3> kCodes = {{{"EGB", "EGIB"}, {"OT", "BDOT500"}, {"GES", "GESUT"}}};

/// The pattern of the registers still missing (bit i: kCodes[i] found).
/// With none found it is "<[A-Za-z0-9]+:(EGB|OT|GES)_[A-Za-z]"; once a
/// register is found its tags need not be matched again.
const kal::re::Regex& pattern_for(unsigned found) {
    static const std::array<kal::re::Regex, 7> patterns = [] {
        auto make = [](unsigned found_bits) {
            std::string alternatives;
            for (std::size_t i = 0; i < kCodes.size(); ++i) {
                if ((found_bits & (1u << i)) == 0) {
                    alternatives +=
                        (alternatives.empty() ? "" : "|") + std::string(kCodes[i].prefix);
                }
            }
            return kal::re::Regex("<[A-Za-z0-9]+:(" + alternatives + ")_[A-Za-z]");
        };
        return std::array<kal::re::Regex, 7>{make(0), make(1), make(2), make(3),
                                             make(4), make(5), make(6)};
    }();
    return patterns[found];
}

bool is_ascii_alnum(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

/// What of an unfinished tag at the end of the stream the next block still
/// needs, or "" when `tail` (from its "<" to the end) cannot begin a match.
/// The run of letters and digits of the prefix counts only as "one or
/// more", so it is carried as a single letter: the carry stays a few bytes
/// however long the prefix.
std::string unfinished(std::string_view tail) {
    std::size_t at = 1;
    while (at < tail.size() && is_ascii_alnum(tail[at])) {
        ++at;
    }
    const bool has_prefix = at > 1;
    std::string carry = has_prefix ? "<a" : "<";
    if (at == tail.size()) {
        return carry;
    }
    if (tail[at] != ':' || !has_prefix) {
        return {};
    }
    const std::string_view rest = tail.substr(at + 1);
    for (const Code& code : kCodes) {
        const std::string wanted = std::string(code.prefix) + "_";
        if (rest.size() <= wanted.size() && wanted.compare(0, rest.size(), rest) == 0) {
            return carry + ":" + std::string(rest);
        }
    }
    return {};
}

BlockReader& reader_for_tests() {
    static BlockReader reader;
    return reader;
}

} // namespace

void RegisterScan::feed(std::string_view block) {
    if (complete()) {
        return;
    }
    std::string joined;
    std::string_view data = block;
    if (!m_carry.empty()) {
        joined = m_carry;
        joined.append(block);
        data = joined;
        m_carry.clear();
    }
    std::size_t position = 0;
    while (!complete()) {
        const std::optional<kal::re::Match> match =
            pattern_for(m_found).search(data.substr(position));
        if (!match) {
            break;
        }
        const std::string code = match->group(1).value_or("");
        for (std::size_t i = 0; i < kCodes.size(); ++i) {
            if (code == kCodes[i].prefix) {
                m_found |= 1u << i;
            }
        }
        position += static_cast<std::size_t>(match->end(0));
    }
    if (complete()) {
        return;
    }
    // Only the last "<" can open a tag that the block cut: a match holds no
    // other "<".
    const std::size_t open = data.rfind('<');
    if (open != std::string_view::npos && open >= position) {
        m_carry = unfinished(data.substr(open));
    }
}

std::vector<std::string> RegisterScan::registers() const {
    std::vector<std::string> found;
    for (std::size_t i = 0; i < kCodes.size(); ++i) {
        if ((m_found & (1u << i)) != 0) {
            found.emplace_back(kCodes[i].baza);
        }
    }
    return found;
}

void read_blocks(const std::string& path, const std::function<bool(std::string_view)>& consume) {
    if (const BlockReader& reader = reader_for_tests()) {
        reader(path, consume);
        return;
    }
    kal::fs::read_file_blocks(path, SCAN_BLOCK_BYTES, consume);
}

void set_block_reader_for_tests(BlockReader reader) { reader_for_tests() = std::move(reader); }

} // namespace kal::operat::ledger_schema_outline::detail
