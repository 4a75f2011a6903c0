// A text laid out in pieces of texts that others own is a Str like any
// other: the same content, equality, hash, truthiness, repr and JSON as the
// plain text of its pieces joined.  It is joined only when as_str() asks,
// once, whichever threads ask at the same time, and its owners keep the
// pieces alive after everyone else has let them go.

#include <array>
#include <cstddef>
#include <latch>
#include <memory>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "common/value/tests/error_text.hpp"

namespace {

using kal::Value;
using kal::ValueKind;
using kal::json::DumpOptions;
using kal::testing::what_of;

// Builds the expected text by plain appending, without going through Value, so the tests do not
// compare the joining code with itself.
std::string concatenated(const std::vector<std::string_view>& pieces) {
    std::string out;
    for (const std::string_view piece : pieces) {
        out.append(piece);
    }
    return out;
}

/// A joined text whose pieces are cut from a copy of `text` at `cuts` (byte
/// offsets, ascending), the copy kept by the value alone.
Value cut_text(std::string_view text, std::vector<std::size_t> cuts) {
    // The pieces must point into this copy and not into the caller's `text`, which may be gone
    // while the value still lives.
    auto owned = std::make_shared<const std::string>(text);
    std::vector<std::string_view> pieces;
    std::size_t from = 0;
    // The end of the text serves as the last cut, so whatever follows the caller's cuts becomes a
    // piece. With no cuts at all the text is one piece.
    cuts.push_back(owned->size());
    for (const std::size_t cut : cuts) {
        // For abcdef and cuts 2 and 4 the loop takes 0 to 2, 2 to 4 and 4 to 6: ab, cd, ef. The
        // offsets are unsigned, so cuts out of order would make cut - from wrap round to a huge
        // length.
        pieces.push_back(std::string_view(*owned).substr(from, cut - from));
        from = cut;
    }
    // One owner is enough for these pieces; the second place is left null.
    return Value::joined_text(std::move(pieces), {owned, nullptr});
}

TEST(joined_text, is_a_str_whose_pieces_join_only_when_its_text_is_asked_for) {
    const auto head = std::make_shared<const std::string>("<egb:EGB_Budynek gml:id=\"B1\">");
    const auto shared = std::make_shared<const std::string>(" xmlns:egb=\"u\"");
    const std::string_view h(*head);
    // The first 16 bytes end just after EGB_Budynek, and the blank at byte 16 is replaced by a
    // piece of its own. The declarations thus go in between without the source being copied. The
    // blank is a string literal, which lives as long as the program and needs no owner.
    const Value value =
        Value::joined_text({h.substr(0, 16), *shared, " ", h.substr(17)}, {head, shared});
    const std::string expected = "<egb:EGB_Budynek xmlns:egb=\"u\" gml:id=\"B1\">";

    EXPECT_EQ(value.kind(), ValueKind::Str);
    EXPECT_TRUE(value.is_str());
    EXPECT_FALSE(value.is_none());
    EXPECT_TRUE(value.is_unjoined_str());
    EXPECT_EQ(value.str_bytes(), expected.size());
    // Starting with some text in the buffer shows that append_str adds to it and does not
    // overwrite it.
    std::string out = "before|";
    value.append_str(out);
    EXPECT_EQ(out, "before|" + expected);
    EXPECT_TRUE(value.is_unjoined_str()) << "neither the length nor appending joins";

    // The reference is kept so that its address can be compared below: a second call or a copy
    // that joined anew would return a string at another address.
    const std::string& text = value.as_str();
    EXPECT_EQ(text, expected);
    EXPECT_FALSE(value.is_unjoined_str());
    EXPECT_EQ(&value.as_str(), &text) << "joined once, then kept";
    EXPECT_EQ(value.str_bytes(), expected.size());
    out.clear();
    value.append_str(out);
    EXPECT_EQ(out, expected);

    const Value copy = value; // NOLINT(performance-unnecessary-copy-initialization)
    EXPECT_EQ(&copy.as_str(), &text) << "a copy shares the joined text";
    // Copy and original stand on one payload, which is why the join done through one of them is
    // there for the other.
    EXPECT_EQ(copy.payload_address(), value.payload_address());
}

// Here the copy is made while the text is still in pieces. Joining through the original must
// change the copy's answer as well, since otherwise each copy would join and store the text again.
TEST(joined_text, a_copy_taken_before_joining_sees_the_join_of_the_original) {
    const Value value = cut_text("abcdef", {2, 4});
    const Value copy = value; // NOLINT(performance-unnecessary-copy-initialization)
    EXPECT_TRUE(copy.is_unjoined_str());
    EXPECT_EQ(value.as_str(), "abcdef");
    EXPECT_FALSE(copy.is_unjoined_str());
    EXPECT_EQ(&copy.as_str(), &value.as_str());
}

TEST(joined_text, plain_texts_and_other_kinds_answer_the_text_accessors_as_as_str_does) {
    const Value plain("zażółć");
    EXPECT_FALSE(plain.is_unjoined_str());
    // A length in bytes: zażółć has six letters but ten bytes, four of the letters taking two
    // each.
    EXPECT_EQ(plain.str_bytes(), std::string("zażółć").size());
    std::string out = ">";
    plain.append_str(out);
    EXPECT_EQ(out, ">zażółć");

    // On a value that is no text the newer accessors must fail exactly as as_str() does. Its
    // message is taken as the expected one, so the wording is not repeated here, and what_of also
    // requires the type to be TypeError itself.
    for (const Value& other : {Value(), Value(3), Value::list({Value("a")})}) {
        SCOPED_TRACE(kal::py::py_repr(other));
        EXPECT_FALSE(other.is_unjoined_str());
        const std::string expected = what_of<kal::TypeError>([&] { (void)other.as_str(); });
        EXPECT_EQ(what_of<kal::TypeError>([&] { (void)other.str_bytes(); }), expected);
        EXPECT_EQ(what_of<kal::TypeError>([&] {
                      std::string sink;
                      other.append_str(sink);
                  }),
                  expected);
    }
    // The other way round, a joined text asked for an integer must refuse with the same message as
    // the plain text 12, so that the message does not give away how the text is stored.
    const Value joined = cut_text("12", {1});
    EXPECT_EQ(what_of<kal::TypeError>([&] { (void)joined.as_int(); }),
              what_of<kal::TypeError>([&] { (void)Value("12").as_int(); }));
}

TEST(joined_text, any_layout_of_pieces_gives_the_text_they_make) {
    const auto text = std::make_shared<const std::string>("zażółć gęślą jaźń 😀");
    const std::string_view t(*text);
    // Pieces are stretches of bytes and may split a letter: ż takes bytes 2 and 3 and ó bytes 4
    // and 5, so the cuts at 3 and 5 fall inside them. The last four bytes of the text are the
    // emoji. Pieces may also be empty, repeat, or stand in another order than in their source.
    const struct {
        std::vector<std::string_view> pieces;
        const char* note;
    } cases[] = {
        {{}, "no pieces"},
        {{t.substr(0, 0)}, "one empty piece"},
        {{t}, "one piece"},
        {{t.substr(0, 0), t.substr(0, 3), t.substr(3, 0), t.substr(3)}, "empty pieces between"},
        {{t.substr(0, 2), t.substr(2, 2), t.substr(4)}, "cuts beside a two-byte letter"},
        {{t.substr(t.size() - 4), t.substr(0, t.size() - 4)}, "pieces out of source order"},
        {{t.substr(0, 5), t.substr(0, 5), t.substr(0, 5)}, "one stretch used again"},
        {{t.substr(t.size() - 4), " ", "/>"}, "static literals beside"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        const std::string expected = concatenated(c.pieces);
        const Value value = Value::joined_text(c.pieces, {text, nullptr});
        EXPECT_TRUE(value.is_str());
        EXPECT_EQ(value.str_bytes(), expected.size());
        // Length in code points, while str_bytes above counts bytes; the two differ for any text
        // here with a Polish letter or the emoji.
        EXPECT_EQ(value.size(), Value(expected).size()) << "len() counts code points";
        EXPECT_EQ(value.as_str(), expected);
    }
}

// A stretch of address space with a few readable pages at chosen offsets,
// so that pieces can lie gigabytes apart without memory behind the rest.
class SparseSpace {
public:
    SparseSpace(std::size_t size, const std::vector<std::size_t>& readable) : m_size(size) {
        // PROT_NONE reserves addresses that cannot be read or written, and MAP_NORESERVE asks for
        // no swap space behind them, so gigabytes cost next to nothing.
        void* start =
            mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        m_start = start == MAP_FAILED ? nullptr : static_cast<char*>(start);
        for (const std::size_t offset : readable) {
            // mprotect needs an address at the start of a page, so the offset is rounded down:
            // 5000 becomes 4096.
            const std::size_t page = offset / kPage * kPage;
            if (m_start != nullptr &&
                mprotect(m_start + page, kPage, PROT_READ | PROT_WRITE) != 0) {
                m_start = nullptr;
            }
        }
    }
    ~SparseSpace() {
        if (m_start != nullptr) {
            munmap(m_start, m_size);
        }
    }
    // Two copies would each unmap the same range in their destructors, so copying is ruled out.
    SparseSpace(const SparseSpace&) = delete;
    SparseSpace& operator=(const SparseSpace&) = delete;

    bool usable() const { return m_start != nullptr; }
    /// A one-byte piece at `offset`, holding `letter`.
    std::string_view letter_at(std::size_t offset, char letter) {
        // The offset must lie in a page named to the constructor; a write anywhere else in the
        // range stops the process.
        m_start[offset] = letter;
        return std::string_view(m_start + offset, 1);
    }

    static constexpr std::size_t kPage = 4096;

private:
    char* m_start = nullptr;
    std::size_t m_size;
};

TEST(joined_text, pieces_any_distance_apart_give_the_text_they_make) {
    // A piece is kept as its offset from the first piece seen in the same
    // stretch of memory while that offset fits 32 bits, else against the
    // next of three such firsts, else whole.  Offsets of -2^31 and 2^31 - 1
    // are the last that fit.
    constexpr std::size_t kHalf = std::size_t{1} << 31;
    // The first letter is placed this far in so that the one 2^31 + 1 bytes before it still has an
    // offset of 4095 and not a negative one.
    const std::size_t first = kHalf + SparseSpace::kPage;
    const std::vector<std::size_t> offsets = {
        first,         first - kHalf,         first - kHalf - 1,     first + kHalf - 1,
        first + kHalf, first + 2 * kHalf + 2, first + 3 * kHalf + 3, first + 1,
    };
    // The farthest letter is at first + 3 * 2^31 + 3, so this size, a little over 10 GiB of
    // addresses, covers them all.
    SparseSpace space(first + 4 * kHalf, offsets);
    // A system that does not grant the range says nothing about joining, so the test is skipped
    // and not failed.
    if (!space.usable()) {
        GTEST_SKIP() << "no room for the address space the case needs";
    }
    std::vector<std::string_view> letters;
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        // Letters a to h follow the order of `offsets`, so a wrong piece shows in the result as a
        // wrong letter.
        letters.push_back(space.letter_at(offsets[i], static_cast<char>('a' + i)));
    }
    const struct {
        // Indexes into `offsets`, in the order the pieces are laid out. In the third row, index 2
        // lies 2^31 + 1 bytes below the first piece and index 4 lies 2^31 above it, so each opens
        // a stretch. Index 5 is 2^31 + 2 beyond index 4 and out of reach of all three, which
        // forces whole pieces.
        std::vector<std::size_t> order;
        const char* note;
    } cases[] = {
        {{0, 1, 3, 7}, "at -2^31 and 2^31 - 1 from the first: one stretch"},
        {{0, 2, 1, 4, 3}, "one past either end: a second and a third stretch"},
        {{0, 2, 4, 5, 6, 1}, "a fourth stretch: every piece whole"},
        {{5, 6, 0, 2, 4}, "the first pieces far apart"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        std::vector<std::string_view> pieces;
        std::string expected;
        for (const std::size_t i : c.order) {
            pieces.push_back(letters[i]);
            expected += letters[i];
        }
        // No owners are named: `space` is declared before the value and outlives it.
        const Value value = Value::joined_text(pieces, {nullptr, nullptr});
        EXPECT_EQ(value.str_bytes(), expected.size());
        std::string appended;
        // Appending comes before as_str(), while the value still has its pieces and each address
        // must be worked out from what was stored.
        value.append_str(appended);
        EXPECT_EQ(appended, expected);
        EXPECT_EQ(value.as_str(), expected);
    }
}

TEST(joined_text, equals_the_plain_text_of_its_pieces_and_nothing_else) {
    // Two layouts of one text, gml | : | id and g | ml:id, whose piece borders do not match, so a
    // comparison piece by piece would find them different.
    const Value joined = cut_text("gml:id", {3, 4});
    const Value other_layout = cut_text("gml:id", {1});
    const struct {
        Value other;
        bool equal;
        const char* note;
    } cases[] = {
        {Value("gml:id"), true, "the plain text"},
        {other_layout, true, "the same text cut elsewhere"},
        {joined, true, "itself"},
        {Value("gml:iD"), false, "same length, last byte differs"},
        {Value("Gml:id"), false, "same length, first byte differs"},
        {Value("gml:i"), false, "a prefix"},
        {Value("gml:idx"), false, "one byte longer"},
        {cut_text("gml:ix", {3}), false, "another joined text of the same length"},
        {Value(""), false, "the empty text"},
        {Value(), false, "None"},
        {Value(6), false, "a number"},
        {Value::list({Value("gml:id")}), false, "a list holding it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(joined == c.other, c.equal);
        // Asked both ways round because the joined text may stand on either side, often with a
        // plain text or another kind opposite it. py_eq must agree with the operator.
        EXPECT_EQ(c.other == joined, c.equal);
        EXPECT_EQ(kal::py::py_eq(joined, c.other), c.equal);
    }
    // cut_text makes one empty piece here, and the next line has no pieces at all. Both are the
    // empty text.
    EXPECT_EQ(cut_text("", {}), Value(""));
    EXPECT_EQ(Value::joined_text({}, {nullptr, nullptr}), Value(""));
}

TEST(joined_text, hashes_as_the_plain_text_so_sets_and_maps_see_one_key) {
    for (const std::string_view text : {"", "a", "EGB_Budynek", "zażółć gęślą jaźń"}) {
        SCOPED_TRACE(text);
        std::size_t half = text.size() / 2;
        // Moves the cut back to the start of a letter; bytes whose top two bits are 10 continue
        // one. For zażółć gęślą jaźń, 26 bytes long, the half is 13, the second byte of ę, so the
        // cut goes to 12. The test of half > 0 comes first and keeps the empty text from being
        // indexed.
        while (half > 0 && (static_cast<unsigned char>(text[half]) & 0xC0) == 0x80) {
            --half;
        }
        const Value joined = cut_text(text, {half});
        const Value plain{text};
        EXPECT_EQ(kal::py::py_hash(joined), kal::py::py_hash(plain));
        EXPECT_EQ(kal::ValueHash{}(joined), kal::ValueHash{}(plain));

        // Equal values with equal hashes fall together, so the set has one member, and a third
        // value in another layout finds it.
        const Value set = Value::set({plain, joined});
        EXPECT_EQ(set.size(), 1u);
        EXPECT_TRUE(set.includes(cut_text(text, {})));
        // The standard container is given ValueHash and uses operator==, and the insert reports
        // false because the plain text is already there as the joined one.
        std::unordered_set<Value, kal::ValueHash> standard{joined};
        EXPECT_FALSE(standard.insert(plain).second);
    }
    // The hash of a tuple must come out the same too, or a tuple holding a joined text would be
    // lost as a key.
    const Value tuple = Value::tuple({cut_text("ab", {1}), Value(1)});
    EXPECT_EQ(kal::py::py_hash(tuple), kal::py::py_hash(Value::tuple({Value("ab"), Value(1)})));
}

TEST(joined_text, empty_is_false_and_any_byte_is_true_without_joining) {
    const auto text = std::make_shared<const std::string>("x");
    const struct {
        // Truth depends on the total length and not on the number of pieces: pieces that are all
        // empty still make a false value, and a single blank makes a true one.
        Value value;
        bool truthy;
        const char* note;
    } cases[] = {
        {Value::joined_text({}, {nullptr, nullptr}), false, "no pieces"},
        {Value::joined_text({std::string_view(*text).substr(0, 0), ""}, {text, nullptr}), false,
         "only empty pieces"},
        {Value::joined_text({"", *text}, {text, nullptr}), true, "one byte after an empty piece"},
        {Value::joined_text({" "}, {nullptr, nullptr}), true, "a blank is text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(kal::py::truthy(c.value), c.truthy);
        EXPECT_EQ(kal::py::is_null_or_empty_text(c.value), !c.truthy);
        // Checked before the next line, whose call of as_str() joins the text.
        EXPECT_TRUE(c.value.is_unjoined_str());
        EXPECT_EQ(kal::py::text_or_empty(c.value), c.value.as_str());
    }
}

TEST(joined_text, str_repr_and_type_name_are_those_of_the_plain_text) {
    // Python chooses the quotes of a repr by whether the text holds ' and \" anywhere. The cuts
    // put the two in different pieces, so the choice cannot be made from one piece alone. The
    // backslash, the line feed and the two-byte ł after them test the escapes.
    const std::string_view text = "a'b\"c\\\nł";
    const Value joined = cut_text(text, {1, 2, 5});
    EXPECT_EQ(kal::py::py_str(joined), std::string(text));
    EXPECT_EQ(kal::py::py_repr(joined), kal::py::py_repr(Value(text)));
    EXPECT_EQ(kal::py::py_type_name(joined), "str");
    // The minus and the digits are in separate pieces and must still be read as one number.
    EXPECT_EQ(kal::py::py_int(cut_text("-42", {1})), -42);
}

TEST(joined_text, dumps_as_the_plain_text_with_escapes_cut_anywhere) {
    // Each case is cut at every byte offset that starts a code point, so
    // pieces end right before and right after each character JSON escapes.
    const std::string_view texts[] = {
        "",
        "plain",
        "\"quoted\"",
        "back\\slash\\",
        "line\nfeed\r\ttab",
        std::string_view("\x01\x1f\x7f nul:\0!", 10),
        "</gml:pos>",
        "zażółć gęślą jaźń",
        "€ and 😀 beyond the BMP",
        "\"ł\\\"",
    };
    for (const std::string_view text : texts) {
        for (const bool ensure_ascii : {true, false}) {
            DumpOptions options;
            options.ensure_ascii = ensure_ascii;
            const std::string expected = kal::json::dumps(Value(text), options);
            // The bound is included: a cut at 0 puts an empty piece in front, and one at the full
            // length puts it at the end.
            for (std::size_t cut = 0; cut <= text.size(); ++cut) {
                // The length is tested before text[cut] is read, as the last cut is one past the
                // final byte. Offsets inside a letter are passed over.
                if (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
                    continue;
                }
                SCOPED_TRACE(::testing::Message()
                             << "text " << ::testing::PrintToString(text) << " cut at " << cut
                             << " ensure_ascii " << ensure_ascii);
                const Value joined = cut_text(text, {cut});
                EXPECT_EQ(kal::json::dumps(joined, options), expected);
                EXPECT_TRUE(joined.is_unjoined_str()) << "writing does not join";
            }
        }
    }
}

TEST(joined_text, dumps_inside_containers_and_next_to_other_joined_texts) {
    // The second text is shorter than the first and the third longer, so a
    // buffer kept between them must not leak bytes from one into the next.
    const Value first = cut_text("first \"long\" text ł", {6, 7});
    const Value second = cut_text("2nd", {1});
    const Value third = cut_text("third, the longest of them all: ż", {3});
    const Value joined =
        Value::map({{"a", first},
                    {"b", Value::list({second, Value(1), third, Value::tuple({first})})},
                    {"c", second}});
    // The as_str() calls here join the texts that `joined` shares, so by the time it is dumped it
    // stands for joined texts inside containers, and `fresh` for those still in pieces.
    const Value plain =
        Value::map({{"a", Value(first.as_str())},
                    {"b", Value::list({Value(second.as_str()), Value(1), Value(third.as_str()),
                                       Value::tuple({Value(first.as_str())})})},
                    {"c", Value(second.as_str())}});
    // as_str() above joined these three; fresh ones have not been.
    const Value fresh =
        Value::map({{"a", cut_text("first \"long\" text ł", {6, 7})},
                    {"b", Value::list({cut_text("2nd", {1}), Value(1),
                                       cut_text("third, the longest of them all: ż", {3})})},
                    {"c", cut_text("2nd", {2})}});
    const Value fresh_plain = Value::map(
        {{"a", Value("first \"long\" text ł")},
         {"b", Value::list({Value("2nd"), Value(1), Value("third, the longest of them all: ż")})},
         {"c", Value("2nd")}});
    for (const bool ensure_ascii : {true, false}) {
        for (const bool indented : {false, true}) {
            DumpOptions options;
            options.ensure_ascii = ensure_ascii;
            // Sorting is switched on together with the indent, so the two loops make four
            // combinations of options and not eight.
            options.sort_keys = indented;
            if (indented) {
                options.indent = 2;
            }
            EXPECT_EQ(kal::json::dumps(joined, options), kal::json::dumps(plain, options));
            EXPECT_EQ(kal::json::dumps(fresh, options), kal::json::dumps(fresh_plain, options));
            std::string appended = "[";
            // Both buffers begin alike and both calls get the same arguments, so a difference can
            // come from the layout of the texts alone.
            kal::json::append_dump(appended, fresh, options, 1);
            std::string appended_plain = "[";
            kal::json::append_dump(appended_plain, fresh_plain, options, 1);
            EXPECT_EQ(appended, appended_plain);
        }
    }
}

TEST(joined_text, its_owners_keep_the_pieces_alive_after_the_caller_lets_go) {
    auto source = std::make_shared<const std::string>(std::string(200, 's') + "<end/>");
    auto declarations = std::make_shared<const std::string>(" xmlns:x=\"urn:x\"");
    // A view of the string itself, which shared ownership keeps in place; resetting the `source`
    // pointer below does not move it.
    const std::string_view s(*source);
    Value value =
        Value::joined_text({s.substr(0, 4), *declarations, s.substr(200)}, {source, declarations});
    // Weak pointers watch the two strings without keeping them alive, so they tell whether the
    // value still holds its owners.
    std::weak_ptr<const std::string> source_seen = source;
    std::weak_ptr<const std::string> declarations_seen = declarations;
    // From here on the value is the sole owner of both strings, and each read below would touch
    // freed memory if it had not kept them.
    source.reset();
    declarations.reset();
    EXPECT_FALSE(source_seen.expired());
    EXPECT_FALSE(declarations_seen.expired());

    const std::string expected = "ssss xmlns:x=\"urn:x\"<end/>";
    EXPECT_EQ(value.str_bytes(), expected.size());
    std::string out;
    value.append_str(out);
    EXPECT_EQ(out, expected);
    // Written out by hand with its escapes, so the dump of the pieces is held against a fixed text
    // and not against another dump.
    EXPECT_EQ(kal::json::dumps(value), "\"ssss xmlns:x=\\\"urn:x\\\"<end/>\"");

    Value copy = value;
    value = Value();
    EXPECT_FALSE(source_seen.expired()) << "a copy keeps the owners too";
    // Joined through the copy after the original was let go, so the pieces are read while the copy
    // alone keeps them.
    EXPECT_EQ(copy.as_str(), expected);
    copy = Value();
    EXPECT_TRUE(source_seen.expired()) << "the last copy lets them go";
    EXPECT_TRUE(declarations_seen.expired());
}

TEST(joined_text, threads_asking_at_once_get_one_and_the_same_text) {
    constexpr std::size_t kThreads = 8;
    constexpr std::size_t kRounds = 20;
    std::string text;
    std::vector<std::size_t> cuts;
    for (std::size_t i = 0; i < 64; ++i) {
        // The offset is noted before the line is added, so each cut is the start of one of the 64
        // lines.
        cuts.push_back(text.size());
        text += "<egb:geometria>" + std::to_string(i) + " ł</egb:geometria>\n";
    }
    // Drops the cut at 0, which would put an empty piece in front. The remaining 63 cuts and the
    // end of the text give 64 pieces, one for each line.
    cuts.erase(cuts.begin());
    for (std::size_t round = 0; round < kRounds; ++round) {
        // A value joins once, so every round needs a new one to set the threads against each other
        // again.
        const Value value = cut_text(text, cuts);
        // Each thread writes the element of its own number and no other, so the arrays need no
        // lock. An array of bool has a separate object per element, unlike std::vector<bool>,
        // whose elements share bytes.
        std::array<const std::string*, kThreads> seen{};
        std::array<bool, kThreads> same{};
        // Holds the threads back until all eight have arrived, so that their calls of as_str()
        // overlap as far as possible.
        std::latch start(kThreads);
        {
            // The inner block ends the life of the jthreads, and their destructors wait for them.
            // The checks after it thus read the arrays when all writing is over.
            std::vector<std::jthread> threads;
            for (std::size_t t = 0; t < kThreads; ++t) {
                // The number is captured by value because the loop goes on changing its own; the
                // rest outlives the threads and is taken by reference.
                threads.emplace_back([&, t] {
                    // Half read the value, half a copy of their own.
                    const Value mine = value; // NOLINT(performance-unnecessary-copy-initialization)
                    const Value& asked = t % 2 == 0 ? value : mine;
                    start.arrive_and_wait();
                    const std::string& got = asked.as_str();
                    // The address is noted inside the thread, and for odd numbers comes through a
                    // copy that ends with it. It still names the one text held by the payload that
                    // `value` shares.
                    seen[t] = &got;
                    same[t] = got == text;
                });
            }
        }
        for (std::size_t t = 0; t < kThreads; ++t) {
            // Equal content would not be enough: a second join that lost the race and was handed
            // out anyway would show as another address.
            EXPECT_EQ(seen[t], seen[0]) << "round " << round << " thread " << t;
            EXPECT_TRUE(same[t]) << "round " << round << " thread " << t;
        }
        EXPECT_FALSE(value.is_unjoined_str());
        EXPECT_EQ(&value.as_str(), seen[0]);
    }
}

} // namespace

// A source that reads its bytes from a copy of its own and counts the reads,
// so that a piece read where it stood (instead of through it) shows.
class CopyingSource final : public kal::TextSource {
public:
    // m_text is declared before m_copy and so is built first. The copy is taken from m_text
    // because `text` has been moved from by then.
    explicit CopyingSource(std::string text) : m_text(std::move(text)), m_copy(m_text) {}
    // The addresses by which a piece is known to belong to this source, though its bytes are then
    // read from m_copy.
    std::string_view span() const noexcept override { return m_text; }
    void append(std::string& out, std::size_t offset, std::size_t size) const override {
        ++reads;
        out.append(m_copy, offset, size);
    }
    /// Spoils the bytes where they stand.
    void spoil() { m_text.assign(m_text.size(), '#'); }
    // Counted inside append, which is const, hence mutable.
    mutable std::size_t reads = 0;

private:
    std::string m_text;
    std::string m_copy;
};

TEST(joined_text, pieces_within_a_source_are_read_through_it_the_others_where_they_stand) {
    auto source = std::make_shared<CopyingSource>("<a>first</a><b>second</b>");
    const std::string_view span = source->span();
    auto other = std::make_shared<const std::string>(" xmlns=\"u\"");
    const std::string_view outside(*other);
    // The whole span, its first and last byte, and pieces on either side of
    // its ends, which lie outside it.
    const std::string before_and_after = "[]";
    const struct {
        std::vector<std::string_view> pieces;
        std::string text;
        // How many pieces of the row lie within the span, which is the number of reads one pass
        // over the text should make through the source.
        std::size_t reads;
    } cases[] = {
        {{span}, "<a>first</a><b>second</b>", 1},
        {{span.substr(0, 1), outside, span.substr(span.size() - 1)}, "< xmlns=\"u\">", 2},
        {{span.substr(3, 5), std::string_view(before_and_after).substr(0, 1), span.substr(15, 6)},
         "first[second",
         2},
        {{outside}, " xmlns=\"u\"", 0},
    };
    for (const auto& c : cases) {
        // All rows share one source, so its counter starts again for each. Its own text is already
        // spoiled after the first row, but the views keep their places and the bytes come from the
        // copy.
        source->reads = 0;
        const Value text = Value::joined_text(c.pieces, source, other);
        // Spoiled after the value is made and before anything is read, so a piece taken from where
        // it stood would come out as #.
        source->spoil();
        EXPECT_EQ(text.str_bytes(), c.text.size());
        std::string appended;
        text.append_str(appended);
        EXPECT_EQ(appended, c.text);
        EXPECT_EQ(text.as_str(), c.text);
        // append_str and as_str each pass over the pieces once, and str_bytes reads none. The
        // second row, with two pieces inside the span and one outside, thus counts four.
        EXPECT_EQ(source->reads, 2 * c.reads);
    }
}
