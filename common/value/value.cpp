/*
 * Implements a dynamically typed value with Python's semantics for equality, hashing and errors,
 * along with the set and map it can hold. Copies of a value share one counted payload, and the
 * mutating methods pass through detach, which copies a shared payload before the change. Sets and
 * maps keep their entries in a vector in insertion order, scan it while small and look positions
 * up in a SlotIndex once past a threshold. Map keys point at texts shared by the whole process
 * where possible, and joined texts stay as pieces until their full text is asked for. Pointers and
 * references into a container must be taken again after a change, because detaching, growth and
 * compaction all move entries.
 */
#include "common/value/value.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "common/text/utf8.hpp"
#include "common/value/py.hpp"

namespace kal {

namespace detail {

// Wraps the list so that a tuple's payload has a type of its own; the variant can then tell a
// tuple from a list although both hold the same items.
struct TupleItems {
    ValueList items;
};

// Records a position without looking for an equal entry, so callers must have made sure that the
// item is new.
void SlotIndex::insert(std::size_t hash, std::uint32_t position) {
    if (!m_table) {
        m_table = std::make_shared<Table>();
        m_table->cells.resize(16);
    } else if (m_table.use_count() > 1) {
        // Another index may hold the same table. Writing without a copy would give that index
        // positions its own container does not have.
        m_table = std::make_shared<Table>(*m_table);
    }
    Table& table = *m_table;
    // At most half the cells are ever filled, which guarantees that the probe in place meets an
    // empty one. With 16 cells the eighth entry still fits (8 * 2 = 16), while the ninth (9 * 2 =
    // 18) doubles the table first.
    if ((table.count + 1) * 2 > table.cells.size()) {
        grow(table);
    }
    // The low 32 bits of the hash are stored, and placement uses nothing else, so growing needs
    // neither the full hash nor the container.
    place(table.cells, Cell{position, static_cast<std::uint32_t>(hash)});
    ++table.count;
}

// Linear probing from the cell the hash selects. The mask works because the cell count is a power
// of two: it starts at 16 and doubles. In 16 cells, a hash of 0x2F starts at cell 15 and, if that
// is taken, wraps to cell 0.
void SlotIndex::place(std::vector<Cell>& cells, Cell cell) {
    const std::size_t mask = cells.size() - 1;
    std::size_t i = cell.short_hash & mask;
    while (cells[i].position != kNone) {
        i = (i + 1) & mask;
    }
    cells[i] = cell;
}

void SlotIndex::grow(Table& table) {
    std::vector<Cell> old = std::move(table.cells);
    // A wider mask changes where a hash starts, so the cells are placed anew instead of being
    // copied across. The count stays as it was.
    table.cells.assign(old.size() * 2, Cell{});
    for (const Cell& cell : old) {
        if (cell.position != kNone) {
            place(table.cells, cell);
        }
    }
}

namespace {

/// The process's shared keys.  A text, once in, stays at its address for
/// the process's life, so entries point at it without owning it.
class SharedKeys {
public:
    /// The shared text equal to `key`, added when there is room; nullptr
    /// when the table neither holds nor takes it.
    const std::string* find_or_add(std::string_view key) {
        // A full table changes no more and is read without the lock.
        if (m_full.load(std::memory_order_acquire)) {
            const auto it = m_index.find(key);
            return it == m_index.end() ? nullptr : it->second;
        }
        const std::lock_guard lock(m_mutex);
        if (const auto it = m_index.find(key); it != m_index.end()) {
            return it->second;
        }
        // Still needed after the unlocked test: another thread may have filled the table while
        // this one waited for the mutex.
        if (m_texts.size() >= kSharedKeys) {
            return nullptr;
        }
        // Adding at the end of a deque leaves existing elements where they are, so the pointers
        // and views already given out stay valid.
        const std::string& text = m_texts.emplace_back(key);
        // The index key views the stored text, not the caller's bytes, which may go away after the
        // call.
        m_index.emplace(text, &text);
        if (m_texts.size() == kSharedKeys) {
            // Pairs with the acquire load above: a thread that sees the flag set also sees the
            // finished index, and from then on nobody writes to it.
            m_full.store(true, std::memory_order_release);
        }
        return &text;
    }

private:
    // Guards m_texts and m_index until m_full is set.
    std::mutex m_mutex;
    std::atomic<bool> m_full{false};
    std::deque<std::string> m_texts;
    std::unordered_map<std::string_view, const std::string*> m_index;
};

SharedKeys& shared_keys() {
    // Never destroyed: maps that outlive static destruction still point here.
    static SharedKeys* const keys = new SharedKeys();
    return *keys;
}

/// A cheap hash of a short key: its length and its first and last eight bytes.
std::size_t quick_key_hash(std::string_view key) {
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    const std::size_t size = key.size();
    // From 8 to 15 bytes the head and tail overlap, which is harmless. Shorter keys are folded
    // into the head alone: "ab" gives 0x6162. Beyond 16 bytes the middle is ignored, so different
    // keys can share a hash and callers must compare the texts.
    if (size >= 8) {
        std::memcpy(&head, key.data(), 8);
        std::memcpy(&tail, key.data() + size - 8, 8);
    } else {
        for (const char byte : key) {
            head = (head << 8) | static_cast<unsigned char>(byte);
        }
    }
    const std::uint64_t mixed =
        (head * 0x9E3779B97F4A7C15ULL) ^ (tail * 0xC2B2AE3D27D4EB4FULL) ^ size;
    // Callers reduce the hash modulo 1024, which keeps the lowest ten bits, so the better mixed
    // high bits are folded down into them.
    return static_cast<std::size_t>(mixed ^ (mixed >> 29));
}

/// The shared text of `key`.  A thread first asks a small table of its own
/// (one slot per hash, the last text found there), then a full one of its
/// own, so that a known key takes neither a full hash nor a lock.
const std::string* shared_key(std::string_view key) {
    // Long keys never enter the shared table; the MapKey then owns a copy.
    if (key.size() > kSharedKeyLength) {
        return nullptr;
    }
    thread_local std::array<const std::string*, 1024> recent{};
    // A plain pointer is enough, since shared texts are never freed. Two keys that fall on the
    // same slot merely replace each other there.
    const std::string*& slot = recent[quick_key_hash(key) % recent.size()];
    if (slot != nullptr && *slot == key) {
        return slot;
    }
    thread_local std::unordered_map<std::string_view, const std::string*> known;
    const std::string* text = nullptr;
    if (const auto it = known.find(key); it != known.end()) {
        text = it->second;
    } else {
        // A null result is not remembered, so a key that was refused asks the process's table
        // again the next time.
        text = shared_keys().find_or_add(key);
        if (text != nullptr) {
            // Keyed by a view of the shared text, because `key` may view a temporary that dies
            // before this map does.
            known.emplace(*text, text);
        }
    }
    if (text != nullptr) {
        slot = text;
    }
    return text;
}

} // namespace

// m_bits holds the address of the text, with the kOwned flag added when this key allocated the
// string itself. The flag decides between sharing and copying in the copy constructor, and whether
// the destructor deletes.
MapKey::MapKey(std::string_view text) {
    if (const std::string* shared = shared_key(text)) {
        m_bits = reinterpret_cast<std::uintptr_t>(shared);
    } else {
        m_bits = reinterpret_cast<std::uintptr_t>(new std::string(text)) | kOwned;
    }
}

// The string is moved from just when it is not shared; if a shared text is found, the argument
// keeps its content.
MapKey::MapKey(std::string&& text) {
    if (const std::string* shared = shared_key(text)) {
        m_bits = reinterpret_cast<std::uintptr_t>(shared);
    } else {
        m_bits = reinterpret_cast<std::uintptr_t>(new std::string(std::move(text))) | kOwned;
    }
}

MapKey::MapKey(const MapKey& other) : m_bits(other.m_bits) {
    // A shared address can be copied as it is. An owned string must be duplicated, or both keys
    // would delete the same one.
    if (!other.shared()) {
        m_bits = reinterpret_cast<std::uintptr_t>(new std::string(other.text())) | kOwned;
    }
}

MapKey::~MapKey() {
    if (!shared()) {
        delete pointer();
    }
}

} // namespace detail

static_assert(sizeof(Value) <= 3 * sizeof(void*), "a value is a two-word payload and its tag");
static_assert(sizeof(detail::MapEntry) == sizeof(void*) + sizeof(Value),
              "a map entry is its value and one word of key");

namespace {

// locate, append and rebuild_index must all use this one hash, or entries in the index would not
// be found.
std::size_t hash_key(std::string_view key) { return std::hash<std::string_view>{}(key); }

std::uint32_t checked_position(std::size_t position) {
    // kNone marks an empty cell and a failed lookup, so it can never serve as a real position.
    // Larger numbers would not fit the 32-bit cells either.
    if (position >= detail::SlotIndex::kNone) {
        throw OverflowError("container too large");
    }
    return static_cast<std::uint32_t>(position);
}

/// The payload, copied first when another value shares it.
template <typename T> T& detach(std::shared_ptr<T>& payload) {
    // After b = a the count is two: the first change through b copies the payload, and later ones
    // work in place while nobody else shares it. The copy is shallow, so nested containers stay
    // shared until they are detached in turn. References taken before the copy still show the old
    // payload.
    if (payload.use_count() > 1) {
        payload = std::make_shared<T>(*payload);
    }
    return *payload;
}

/// Texts up to this length share one payload with the last equal text
/// the thread made in the same slot of its table of recent texts.
constexpr std::size_t kRecentTextLength = 32;

/// The payload of a text.  Texts never change in place, so every empty text
/// shares one payload instead of allocating its own.
std::shared_ptr<const std::string> text_payload(std::string text) {
    if (text.empty()) {
        static const auto empty = std::make_shared<const std::string>();
        return empty;
    }
    if (text.size() > kRecentTextLength) {
        return std::make_shared<const std::string>(std::move(text));
    }
    // A register's records repeat their codes, kinds and values thousands
    // of times; a text payload never changes, so equal ones can be one.
    thread_local std::array<std::shared_ptr<const std::string>, 1024> recent;
    // The slot is chosen before the text is moved from. Replacing a slot's payload does not affect
    // values that still hold the old one.
    std::shared_ptr<const std::string>& slot = recent[detail::quick_key_hash(text) % recent.size()];
    if (slot == nullptr || *slot != text) {
        slot = std::make_shared<const std::string>(std::move(text));
    }
    return slot;
}

} // namespace

// ---------------------------------------------------------------- JoinedText

namespace detail {

/// The pieces of a joined text, eight bytes each.  The pieces of a text lie
/// in a few larger texts (a source file, a text of declarations the pieces
/// of many share, literals), so a piece is the number of the text it lies
/// in, its offset from the first piece seen there and its length.  Pieces
/// that do not fit that (a fourth text, an offset beyond 2 GiB, a piece of
/// 1 GiB) are kept whole instead, a pointer and a length each.
class PackedPieces {
public:
    explicit PackedPieces(const std::vector<std::string_view>& pieces) {
        // Empty pieces add nothing to the text, so they take no word.
        std::size_t count = 0;
        for (const std::string_view piece : pieces) {
            count += piece.empty() ? 0 : 1;
        }
        m_words = std::make_unique<std::uint64_t[]>(count);
        for (const std::string_view piece : pieces) {
            if (piece.empty()) {
                continue;
            }
            const auto word = pack(piece);
            if (!word) {
                // One piece that does not fit switches the whole text to the wide form. The words
                // packed so far are thrown away and all pieces are stored again.
                unpack_all(pieces, count);
                return;
            }
            m_words[m_count++] = *word;
        }
    }

    template <typename Visit> void each(Visit&& visit) const {
        // In the wide form each piece takes two words, its address and then its length.
        if (m_wide) {
            for (std::uint32_t i = 0; i < m_count; ++i) {
                visit(std::string_view(reinterpret_cast<const char*>(m_words[2 * i]),
                                       static_cast<std::size_t>(m_words[2 * i + 1])));
            }
            return;
        }
        for (std::uint32_t i = 0; i < m_count; ++i) {
            const std::uint64_t word = m_words[i];
            const auto base = reinterpret_cast<std::uintptr_t>(m_bases[word & kBaseMask]);
            // The cast through 32 bits brings back the sign, since a piece may lie before the
            // first one seen in its text. The word 0xFFFFFFFB00000029 decodes to base 1, offset -5
            // and length 10 (0x29 >> 2).
            const auto offset = static_cast<std::int32_t>(static_cast<std::uint32_t>(word >> 32));
            const auto size = static_cast<std::size_t>((word & kSizeMask) >> kBaseBits);
            visit(std::string_view(
                reinterpret_cast<const char*>(base + static_cast<std::uintptr_t>(offset)), size));
        }
    }

private:
    // A word holds the offset in its upper 32 bits, the length in the next 30 and the base number
    // in the lowest 2. kBases must therefore not exceed 4.
    static constexpr int kBases = 3;
    static constexpr unsigned kBaseBits = 2;
    static constexpr std::uint64_t kBaseMask = (1U << kBaseBits) - 1;
    static constexpr std::uint64_t kSizeMask = 0xFFFFFFFFULL;
    // The largest length that 30 bits can hold, 2^30 - 1.
    static constexpr std::size_t kMaxSize = (std::size_t{1} << (32 - kBaseBits)) - 1;

    std::optional<std::uint64_t> pack(std::string_view piece) {
        if (piece.size() > kMaxSize) {
            return std::nullopt;
        }
        const auto start = reinterpret_cast<std::uintptr_t>(piece.data());
        for (std::uint64_t base = 0; base < kBases; ++base) {
            // The first piece that no earlier base reaches claims the next free one and gets
            // offset 0. Packing thus fails here only when all three bases are taken and too far
            // away.
            if (m_bases[base] == nullptr) {
                m_bases[base] = piece.data();
            }
            // The distance is computed on integers, because subtracting pointers into different
            // texts is undefined.
            const auto delta =
                static_cast<std::int64_t>(start - reinterpret_cast<std::uintptr_t>(m_bases[base]));
            if (delta >= std::numeric_limits<std::int32_t>::min() &&
                delta <= std::numeric_limits<std::int32_t>::max()) {
                const auto offset = static_cast<std::uint32_t>(static_cast<std::int32_t>(delta));
                return (std::uint64_t{offset} << 32) | (std::uint64_t{piece.size()} << kBaseBits) |
                       base;
            }
        }
        return std::nullopt;
    }

    void unpack_all(const std::vector<std::string_view>& pieces, std::size_t count) {
        m_wide = true;
        // The constructor may have counted some packed pieces already, so counting starts over.
        m_count = 0;
        m_words = std::make_unique<std::uint64_t[]>(2 * count);
        for (const std::string_view piece : pieces) {
            if (!piece.empty()) {
                m_words[2 * m_count] = reinterpret_cast<std::uintptr_t>(piece.data());
                m_words[2 * m_count + 1] = piece.size();
                ++m_count;
            }
        }
    }

    std::array<const char*, kBases> m_bases{};
    std::unique_ptr<std::uint64_t[]> m_words;
    std::uint32_t m_count = 0;
    bool m_wide = false;
};

// A text kept as views of its pieces. Its size is known at once, it can be appended elsewhere
// piece by piece, and the contiguous string is built only when text() is called.
struct JoinedText {
    JoinedText(const std::vector<std::string_view>& pieces,
               std::array<std::shared_ptr<const void>, 2> owners,
               const TextSource* source = nullptr);
    std::size_t size() const noexcept { return m_size; }
    void append_to(std::string& out) const;
    /// The pieces joined, made on the first call.
    const std::string& text() const;
    bool joined() const noexcept { return m_joined.load(std::memory_order_acquire); }

private:
    PackedPieces m_pieces;
    std::size_t m_size = 0;
    // Held for the life of this text, because the pieces are bare addresses and keep nothing alive
    // themselves.
    std::array<std::shared_ptr<const void>, 2> m_owners;
    /// The source whose span's pieces are read through it (one of the owners).
    const TextSource* m_source = nullptr;
    // Lets several threads that share the payload call text() at once while a single one does the
    // joining.
    mutable std::once_flag m_once;
    // Tells joined() whether m_text is ready, without starting the join.
    mutable std::atomic<bool> m_joined{false};
    mutable std::unique_ptr<const std::string> m_text;
};

JoinedText::JoinedText(const std::vector<std::string_view>& pieces,
                       std::array<std::shared_ptr<const void>, 2> owners, const TextSource* source)
    : m_pieces(pieces), m_owners(std::move(owners)), m_source(source) {
    for (const std::string_view piece : pieces) {
        m_size += piece.size();
    }
}

// Reads the pieces on each call, and neither makes nor uses the joined string.
void JoinedText::append_to(std::string& out) const {
    out.reserve(out.size() + m_size);
    if (m_source == nullptr) {
        m_pieces.each([&out](std::string_view piece) { out.append(piece); });
        return;
    }
    // Addresses are compared as numbers: a piece of the source is never
    // read where it stood, whose bytes may be gone.
    const std::string_view span = m_source->span();
    const auto begin = reinterpret_cast<std::uintptr_t>(span.data());
    m_pieces.each([&](std::string_view piece) {
        const auto start = reinterpret_cast<std::uintptr_t>(piece.data());
        // The order of the tests keeps the unsigned subtractions from wrapping. With a span of 100
        // bytes at address 1000, a piece of 10 bytes at 1090 lies inside and is read through the
        // source at offset 90; one of 11 bytes would run past the end and is appended directly.
        if (start >= begin && start - begin <= span.size() &&
            piece.size() <= span.size() - (start - begin)) {
            m_source->append(out, static_cast<std::size_t>(start - begin), piece.size());
        } else {
            out.append(piece);
        }
    });
}

const std::string& JoinedText::text() const {
    // If joining throws, the flag stays unset and the next call tries again.
    std::call_once(m_once, [this] {
        std::string text;
        append_to(text);
        m_text = std::make_unique<const std::string>(std::move(text));
        // Set after m_text is in place, so whoever sees true can count on the string being there.
        m_joined.store(true, std::memory_order_release);
    });
    return *m_text;
}

} // namespace detail

// ---------------------------------------------------------------- ValueSet

ValueSet::ValueSet(std::initializer_list<Value> items) {
    // Room for the case without duplicates. add drops repeated items and keeps the first of them.
    m_items.reserve(items.size());
    m_hashes.reserve(items.size());
    for (const Value& item : items) {
        add(item);
    }
}

ValueSet::ValueSet(ValueList items) {
    m_items.reserve(items.size());
    m_hashes.reserve(items.size());
    for (Value& item : items) {
        add(std::move(item));
    }
}

// Expects the py_hash of the item. Without an index, the stored 32-bit hashes are compared first,
// which spares most of the costlier py_eq calls. Returns kNone when nothing matches.
std::uint32_t ValueSet::locate(const Value& item, std::size_t hash) const {
    if (m_index.active()) {
        return m_index.find(
            hash, [&](std::uint32_t position) { return py::py_eq(m_items[position], item); });
    }
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (m_hashes[i] == static_cast<std::uint32_t>(hash) && py::py_eq(m_items[i], item)) {
            return static_cast<std::uint32_t>(i);
        }
    }
    return detail::SlotIndex::kNone;
}

bool ValueSet::contains(const Value& item) const {
    return locate(item, py::py_hash(item)) != detail::SlotIndex::kNone;
}

// Returns false and keeps the stored item when an equal one is present.
bool ValueSet::add(Value item) {
    const std::size_t hash = py::py_hash(item);
    if (locate(item, hash) != detail::SlotIndex::kNone) {
        return false;
    }
    const std::uint32_t position = checked_position(m_items.size());
    m_items.push_back(std::move(item));
    // m_hashes runs parallel to m_items: the same index in both belongs to one item, so every
    // change must touch both.
    m_hashes.push_back(static_cast<std::uint32_t>(hash));
    if (m_index.active()) {
        m_index.insert(hash, position);
    } else if (m_items.size() > detail::kIndexThreshold) {
        // Crossing the threshold indexes all items at once, the new one included, so it is not
        // inserted separately.
        rebuild_index();
    }
    return true;
}

bool ValueSet::erase(const Value& item) {
    const std::uint32_t position = locate(item, py::py_hash(item));
    if (position == detail::SlotIndex::kNone) {
        return false;
    }
    m_items.erase(m_items.begin() + position);
    m_hashes.erase(m_hashes.begin() + position);
    // Removal moves the later items down by one, which makes their indexed positions wrong. A
    // removal therefore costs time proportional to the size of the set, but keeps the order.
    rebuild_index();
    return true;
}

void ValueSet::clear() noexcept {
    m_items.clear();
    m_hashes.clear();
    m_index.clear();
}

void ValueSet::rebuild_index() {
    m_index.clear();
    if (m_items.size() <= detail::kIndexThreshold) {
        return;
    }
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        // The stored 32 bits are enough, as the index keeps no more of a hash; no item has to be
        // hashed again.
        m_index.insert(m_hashes[i], static_cast<std::uint32_t>(i));
    }
}

bool operator==(const ValueSet& a, const ValueSet& b) {
    if (a.size() != b.size()) {
        return false;
    }
    // Items within a set are distinct, so with equal sizes it is enough that each item of one is
    // found in the other. Order plays no part.
    for (std::size_t i = 0; i < a.m_items.size(); ++i) {
        if (b.locate(a.m_items[i], a.m_hashes[i]) == detail::SlotIndex::kNone) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- ValueMap

ValueMap::ValueMap(std::initializer_list<std::pair<std::string, Value>> items) {
    // Entries go through set, so a repeated key keeps its first place and takes its last value:
    // a=1, b=2, a=3 gives a=3, b=2.
    m_slots.reserve(items.size());
    for (const auto& [key, value] : items) {
        set(key, value);
    }
}

ValueMap::ValueMap(const ValueMap& other) = default;

ValueMap::ValueMap(ValueMap&& other) noexcept
    : m_slots(std::move(other.m_slots)), m_live(other.m_live), m_index(std::move(other.m_index)) {
    // Moving leaves the old live count behind; clearing resets it to match the emptied slots.
    other.clear();
}

ValueMap& ValueMap::operator=(const ValueMap& other) {
    if (this != &other) {
        // The copy is finished before this map is touched, so an exception while copying leaves it
        // as it was.
        ValueMap copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// The old entries leave with `other`, which is left empty.
ValueMap& ValueMap::operator=(ValueMap&& other) noexcept {
    // Without this test, moving a map onto itself would end in clear() and lose its entries.
    if (this != &other) {
        m_slots.swap(other.m_slots);
        std::swap(m_live, other.m_live);
        std::swap(m_index, other.m_index);
        other.clear();
    }
    return *this;
}

// Erased entries keep their key and slot, so a matching key alone is not enough. After setting a
// and b, erasing a and setting a again, slot 0 is a removed a and slot 2 the live one; the answer
// is 2.
std::uint32_t ValueMap::locate(std::string_view key) const {
    if (m_index.active()) {
        return m_index.find(hash_key(key), [&](std::uint32_t position) {
            const detail::MapEntry& slot = m_slots[position];
            return slot.key.text() == key && !removed(slot);
        });
    }
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i].key.text() == key && !removed(m_slots[i])) {
            return static_cast<std::uint32_t>(i);
        }
    }
    return detail::SlotIndex::kNone;
}

// The pointer leads into m_slots and ends with the next growth or compaction.
const Value* ValueMap::find(std::string_view key) const {
    const std::uint32_t position = locate(key);
    return position == detail::SlotIndex::kNone ? nullptr : &m_slots[position].value;
}

Value* ValueMap::find(std::string_view key) {
    const std::uint32_t position = locate(key);
    return position == detail::SlotIndex::kNone ? nullptr : &m_slots[position].value;
}

const Value& ValueMap::at(std::string_view key) const {
    if (const Value* found = find(key)) {
        return *found;
    }
    throw KeyError(py::py_repr_text(key));
}

Value ValueMap::get_or(std::string_view key, Value fallback) const {
    if (const Value* found = find(key)) {
        return *found;
    }
    return fallback;
}

// Does not look for the key: callers must have found it missing, or the map would hold it twice.
Value& ValueMap::append(detail::MapKey key, Value value) {
    const std::uint32_t position = checked_position(m_slots.size());
    // Most maps stay small and live as long as their record; growing small
    // ones by a few entries and larger ones by half rather than doubling
    // leaves them little empty room.
    if (m_slots.size() == m_slots.capacity()) {
        // From empty, the capacity goes 4, 8, 12, 16, 24, 36.
        const std::size_t capacity = m_slots.capacity();
        m_slots.reserve(capacity < 16 ? capacity + 4 : capacity + capacity / 2);
    }
    m_slots.push_back(detail::MapEntry{std::move(key), std::move(value)});
    ++m_live;
    if (m_index.active()) {
        // `key` has been moved from by now, so the hash is taken from the slot.
        m_index.insert(hash_key(m_slots[position].key.text()), position);
    } else if (m_live > detail::kMapIndexThreshold) {
        // Indexes every live entry, the one just added included.
        rebuild_index();
    }
    return m_slots[position].value;
}

Value& ValueMap::set(std::string key, Value value) {
    // A known key keeps its place in the order; its value alone is replaced.
    if (Value* found = find(key)) {
        *found = std::move(value);
        return *found;
    }
    return append(detail::MapKey(std::move(key)), std::move(value));
}

Value& ValueMap::setdefault(std::string key, Value fallback) {
    if (Value* found = find(key)) {
        return *found;
    }
    return append(detail::MapKey(std::move(key)), std::move(fallback));
}

bool ValueMap::erase(std::string_view key) {
    const std::uint32_t position = locate(key);
    if (position == detail::SlotIndex::kNone) {
        return false;
    }
    // Overwriting releases the old value at once. The key and its index cell stay behind, and
    // locate passes over them.
    m_slots[position].value = Value::removed_entry();
    // Must come before compact_if_sparse, which works out the number of removed entries from it.
    --m_live;
    compact_if_sparse();
    return true;
}

std::optional<Value> ValueMap::pop(std::string_view key) {
    Value* found = find(key);
    if (found == nullptr) {
        return std::nullopt;
    }
    // Taken out first, because erase overwrites the value in the slot.
    Value taken = std::move(*found);
    erase(key);
    return taken;
}

void ValueMap::clear() noexcept {
    m_slots.clear();
    m_live = 0;
    m_index.clear();
}

std::vector<std::string> ValueMap::keys() const {
    std::vector<std::string> out;
    out.reserve(size());
    for (const auto& [key, value] : *this) {
        out.push_back(key);
    }
    return out;
}

void ValueMap::rebuild_index() {
    m_index.clear();
    if (m_live <= detail::kMapIndexThreshold) {
        return;
    }
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        // Leaving removed entries out also frees the index cells they still held.
        if (!removed(m_slots[i])) {
            m_index.insert(hash_key(m_slots[i].key.text()), static_cast<std::uint32_t>(i));
        }
    }
}

// Removed entries stay in place so that removal is O(1); the vector is
// squeezed once they outnumber the live ones.
void ValueMap::compact_if_sparse() {
    const std::size_t dead = m_slots.size() - m_live;
    if (m_live == 0) {
        clear();
        return;
    }
    // A few removed entries are tolerated whatever the size. Of 201 entries, 100 may go without
    // any move (100 removed, 101 live); the next removal makes it 101 to 100 and squeezes the
    // vector, provided 101 exceeds kIndexThreshold.
    if (dead <= detail::kIndexThreshold || dead <= m_live) {
        return;
    }
    std::vector<detail::MapEntry> kept;
    kept.reserve(m_live);
    for (detail::MapEntry& slot : m_slots) {
        if (!removed(slot)) {
            kept.push_back(std::move(slot));
        }
    }
    m_slots.swap(kept);
    // The surviving entries keep their order but have new positions, so the old index no longer
    // fits.
    rebuild_index();
}

bool operator==(const ValueMap& a, const ValueMap& b) {
    if (a.size() != b.size()) {
        return false;
    }
    // Insertion order does not count: two maps with the same keys and equal values are equal.
    for (const auto& [key, value] : a) {
        const Value* other = b.find(key);
        if (other == nullptr || !py::py_eq(value, *other)) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- Value

Value::Value(const char* text) {
    // A null C string is taken as None rather than crashing on strlen.
    if (text != nullptr) {
        m_data = text_payload(text);
    }
}

Value::Value(std::string text) : m_data(text_payload(std::move(text))) {}

Value::Value(std::string_view text) : m_data(text_payload(std::string(text))) {}

Value::Value(const BigInt& value) {
    // An integer that fits 64 bits is stored in the small form, which is why as_int can treat a
    // big payload as an overflow.
    if (const auto small = value.to_int64()) {
        m_data = *small;
    } else {
        m_data = std::make_shared<const BigInt>(value);
    }
}

// Makes the big form without testing the range, so it is meant for numbers above the signed 64-bit
// maximum; as_int refuses whatever is stored this way.
Value::Data Value::big_data(std::uint64_t value) {
    return Data(std::make_shared<const BigInt>(BigInt::from_uint64(value)));
}

Value::Value(const DateTime& date_time) : m_data(std::make_shared<const DateTime>(date_time)) {}

Value::Value(ValueMap map) : m_data(std::make_shared<ValueMap>(std::move(map))) {}

Value::Value(ValueSet set) : m_data(std::make_shared<ValueSet>(std::move(set))) {}

Value Value::list(ValueList items) {
    // Empty sequences share one payload each, as empty texts do; the first
    // change detaches it.
    static const auto empty = std::make_shared<ValueList>();
    Value out;
    // The static pointer counts as one owner, so a value using the shared list always sees a count
    // of at least two and detach copies it before a change.
    out.m_data = items.empty() ? empty : std::make_shared<ValueList>(std::move(items));
    return out;
}

Value Value::list(std::initializer_list<Value> items) { return list(ValueList(items)); }

Value Value::tuple(ValueList items) {
    static const auto empty = std::make_shared<detail::TupleItems>();
    Value out;
    out.m_data = items.empty()
                     ? empty
                     : std::make_shared<detail::TupleItems>(detail::TupleItems{std::move(items)});
    return out;
}

Value Value::tuple(std::initializer_list<Value> items) { return tuple(ValueList(items)); }

Value Value::set(ValueList items) { return Value(ValueSet(std::move(items))); }

Value Value::set(std::initializer_list<Value> items) { return Value(ValueSet(items)); }

// Like texts, new maps share one empty payload; the first change detaches it.
Value Value::map() {
    // This static value likewise keeps the count of the empty map above one, so a change never
    // reaches the shared payload.
    static const Value empty{ValueMap()};
    return empty;
}

Value Value::map(std::initializer_list<std::pair<std::string, Value>> items) {
    return Value(ValueMap(items));
}

Value Value::opaque(std::string type_tag, std::shared_ptr<void> object) {
    Value out;
    out.m_data = std::make_shared<const Opaque>(Opaque{std::move(type_tag), std::move(object)});
    return out;
}

// Always throws, so accessors can end with it and return nothing.
void Value::wrong_kind(const char* wanted) const {
    throw TypeError(std::string("expected ") + wanted + ", got " + py::py_type_name(*this));
}

bool Value::as_bool() const {
    if (kind() != ValueKind::Bool) {
        wrong_kind("bool");
    }
    return std::get<bool>(m_data);
}

// A bool counts as 1 or 0, as in Python, whereas as_bool takes no integers. An integer too big for
// 64 bits raises OverflowError rather than TypeError.
std::int64_t Value::as_int() const {
    if (const auto* small = std::get_if<std::int64_t>(&m_data)) {
        return *small;
    }
    if (kind() == ValueKind::Bool) {
        return std::get<bool>(m_data) ? 1 : 0;
    }
    if (is_big_int()) {
        throw OverflowError("Python int too large to convert to C long");
    }
    wrong_kind("int");
}

BigInt Value::as_big_int() const {
    if (is_big_int()) {
        return *std::get<kBigIntIndex>(m_data);
    }
    // Goes through as_int, so bools are accepted here too and other kinds raise its TypeError.
    return BigInt(as_int());
}

double Value::as_float() const {
    switch (kind()) {
    case ValueKind::Float:
        return std::get<double>(m_data);
    case ValueKind::Int:
        if (is_big_int()) {
            return std::get<kBigIntIndex>(m_data)->to_double();
        }
        // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.0.
        return static_cast<double>(std::get<std::int64_t>(m_data));
    case ValueKind::Bool:
        return std::get<bool>(m_data) ? 1.0 : 0.0;
    default:
        wrong_kind("float");
    }
}

const std::string& Value::as_str() const {
    if (const auto* text = std::get_if<std::shared_ptr<const std::string>>(&m_data)) {
        return **text;
    }
    if (const auto* joined = std::get_if<kJoinedIndex>(&m_data)) {
        // The first call joins the pieces and the payload keeps the result. The reference stays
        // good while some value holds that payload.
        return (*joined)->text();
    }
    wrong_kind("str");
}

// Counts bytes and does not join the pieces, whereas size() counts code points and does.
std::size_t Value::str_bytes() const {
    if (const auto* joined = std::get_if<kJoinedIndex>(&m_data)) {
        return (*joined)->size();
    }
    return as_str().size();
}

void Value::append_str(std::string& out) const {
    if (const auto* joined = std::get_if<kJoinedIndex>(&m_data)) {
        (*joined)->append_to(out);
        return;
    }
    out.append(as_str());
}

bool Value::is_unjoined_str() const noexcept {
    const auto* joined = std::get_if<kJoinedIndex>(&m_data);
    return joined != nullptr && !(*joined)->joined();
}

Value Value::joined_text(std::vector<std::string_view> pieces,
                         std::array<std::shared_ptr<const void>, 2> owners) {
    // The pieces are not copied, so the owners must keep alive the bytes they view.
    Value value;
    value.m_data.emplace<kJoinedIndex>(
        std::make_shared<const detail::JoinedText>(pieces, std::move(owners)));
    return value;
}

Value Value::joined_text(std::vector<std::string_view> pieces,
                         std::shared_ptr<const TextSource> source,
                         std::shared_ptr<const void> owner) {
    // Taken before `source` is moved into the owners, which leaves it null. The owners keep the
    // object alive, so the plain pointer remains valid.
    const TextSource* reader = source.get();
    Value value;
    value.m_data.emplace<kJoinedIndex>(std::make_shared<const detail::JoinedText>(
        pieces, std::array<std::shared_ptr<const void>, 2>{std::move(source), std::move(owner)},
        reader));
    return value;
}

const Date& Value::as_date() const {
    if (kind() != ValueKind::Date) {
        wrong_kind("date");
    }
    // A date lies in the value itself, not in a shared payload, so the reference lasts no longer
    // than this value does.
    return std::get<Date>(m_data);
}

const DateTime& Value::as_datetime() const {
    if (kind() != ValueKind::DateTime) {
        wrong_kind("datetime");
    }
    return *std::get<std::shared_ptr<const DateTime>>(m_data);
}

const Opaque& Value::as_opaque() const {
    if (kind() != ValueKind::Opaque) {
        wrong_kind("opaque object");
    }
    return *std::get<std::shared_ptr<const Opaque>>(m_data);
}

const ValueList& Value::elements() const {
    if (kind() == ValueKind::List) {
        return *std::get<std::shared_ptr<ValueList>>(m_data);
    }
    if (kind() == ValueKind::Tuple) {
        return std::get<std::shared_ptr<detail::TupleItems>>(m_data)->items;
    }
    if (kind() == ValueKind::Set) {
        // The items of a set come in the order they were added.
        return std::get<std::shared_ptr<ValueSet>>(m_data)->elements();
    }
    wrong_kind("list, tuple or set");
}

ValueList& Value::mutable_elements() {
    if (kind() == ValueKind::Tuple) {
        return detach(std::get<std::shared_ptr<detail::TupleItems>>(m_data)).items;
    }
    // Sets are refused, because an item changed in place would no longer match the hash stored for
    // it.
    if (kind() != ValueKind::List) {
        wrong_kind("list or tuple");
    }
    return detach(std::get<std::shared_ptr<ValueList>>(m_data));
}

const ValueSet& Value::as_set() const {
    if (kind() != ValueKind::Set) {
        wrong_kind("set");
    }
    return *std::get<std::shared_ptr<ValueSet>>(m_data);
}

ValueSet& Value::mutable_set() {
    if (kind() != ValueKind::Set) {
        wrong_kind("set");
    }
    return detach(std::get<std::shared_ptr<ValueSet>>(m_data));
}

std::size_t Value::size() const {
    switch (kind()) {
    case ValueKind::Str:
        // "é" has length 1 here although it takes two bytes in UTF-8.
        return utf8::code_point_len(as_str());
    case ValueKind::List:
    case ValueKind::Tuple:
    case ValueKind::Set:
        return elements().size();
    case ValueKind::Map:
        return as_map().size();
    default:
        throw TypeError("object of type '" + py::py_type_name(*this) + "' has no len()");
    }
}

const Value& Value::at(std::size_t index) const {
    if (!is_sequence()) {
        throw TypeError("'" + py::py_type_name(*this) + "' object is not subscriptable");
    }
    const ValueList& items = elements();
    if (index >= items.size()) {
        throw IndexError(py::py_type_name(*this) + " index out of range");
    }
    return items[index];
}

Value& Value::at_mutable(std::size_t index) {
    if (!is_sequence()) {
        throw TypeError("'" + py::py_type_name(*this) + "' object is not subscriptable");
    }
    // Checked through the read-only view, so a bad index does not copy a shared payload.
    if (index >= elements().size()) {
        throw IndexError(py::py_type_name(*this) + " index out of range");
    }
    return mutable_elements()[index];
}

void Value::push_back(Value item) {
    // Stricter than mutable_elements, which would let a tuple grow.
    if (kind() != ValueKind::List) {
        throw AttributeError("'" + py::py_type_name(*this) + "' object has no attribute 'append'");
    }
    mutable_elements().push_back(std::move(item));
}

bool Value::add(Value item) {
    if (kind() != ValueKind::Set) {
        throw AttributeError("'" + py::py_type_name(*this) + "' object has no attribute 'add'");
    }
    // Hashing first keeps an unhashable item from detaching a shared set.
    if (as_set().contains(item)) {
        return false;
    }
    return mutable_set().add(std::move(item));
}

bool Value::includes(const Value& item) const {
    switch (kind()) {
    case ValueKind::List:
    case ValueKind::Tuple:
        for (const Value& element : elements()) {
            if (py::py_eq(element, item)) {
                return true;
            }
        }
        return false;
    case ValueKind::Set:
        return as_set().contains(item);
    case ValueKind::Map:
        // Keys are texts, so an item of another kind is simply not included and raises nothing.
        return item.is_str() && as_map().contains(item.as_str());
    default:
        throw TypeError("argument of type '" + py::py_type_name(*this) + "' is not iterable");
    }
}

const Value* Value::begin() const { return elements().data(); }

const Value* Value::end() const {
    const ValueList& items = elements();
    // For an empty list this equals begin(), so a loop over it does not run.
    return items.data() + items.size();
}

const ValueMap& Value::as_map() const {
    if (kind() != ValueKind::Map) {
        wrong_kind("dict");
    }
    return *std::get<std::shared_ptr<ValueMap>>(m_data);
}

// After a detach, pointers obtained earlier through find or as_map still lead to the old payload
// and do not show the changes.
ValueMap& Value::mutable_map() {
    if (kind() != ValueKind::Map) {
        wrong_kind("dict");
    }
    return detach(std::get<std::shared_ptr<ValueMap>>(m_data));
}

void Value::reserve_keys(const std::vector<std::string_view>& keys) {
    const ValueMap& map = as_map();
    std::size_t size = map.size();
    for (const std::string_view key : keys) {
        // A key listed twice in `keys` is counted twice, which just reserves a little more. With 3
        // entries and two distinct keys, one of them present, room is made for 4.
        size += map.contains(key) ? 0 : 1;
    }
    // When no key is missing, a shared map is left shared.
    if (size > map.size()) {
        mutable_map().reserve(size);
    }
}

const Value* Value::find(std::string_view key) const { return as_map().find(key); }

Value* Value::find_mutable(std::string_view key) {
    // A miss returns before mutable_map, so it does not copy a shared map. On a hit the key is
    // looked up again, as the entry may have moved to the new copy.
    if (!as_map().contains(key)) {
        return nullptr;
    }
    return mutable_map().find(key);
}

bool Value::contains(std::string_view key) const { return as_map().contains(key); }

// A missing key raises KeyError; unlike std::map, nothing is inserted.
const Value& Value::operator[](std::string_view key) const { return as_map().at(key); }

Value Value::get_or(std::string_view key, Value fallback) const {
    return as_map().get_or(key, std::move(fallback));
}

void Value::set(std::string key, Value value) {
    mutable_map().set(std::move(key), std::move(value));
}

Value& Value::setdefault(std::string key, Value fallback) {
    // Detaches even if the key is present, since the caller gets a reference it may write through.
    return mutable_map().setdefault(std::move(key), std::move(fallback));
}

bool Value::erase(std::string_view key) {
    if (!as_map().contains(key)) {
        return false;
    }
    return mutable_map().erase(key);
}

std::vector<std::string> Value::keys() const { return as_map().keys(); }

bool operator==(const Value& a, const Value& b) { return py::py_eq(a, b); }

// Null for the kinds stored in the value itself. Equal addresses mean a shared payload, which need
// not come from copying: separately made empty lists and recent short texts share theirs too. A
// detach changes the address.
const void* Value::payload_address() const noexcept {
    return std::visit(
        [](const auto& data) -> const void* {
            using T = std::decay_t<decltype(data)>;
            if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, bool> ||
                          std::is_same_v<T, std::int64_t> || std::is_same_v<T, double> ||
                          std::is_same_v<T, Date>) {
                return nullptr;
            } else {
                return data.get();
            }
        },
        m_data);
}

// Uses the same hash as ValueSet, matching operator==, so values can serve as keys in the standard
// hash containers.
std::size_t ValueHash::operator()(const Value& value) const { return py::py_hash(value); }

} // namespace kal
