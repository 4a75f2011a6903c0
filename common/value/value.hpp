#pragma once

// kal::Value: the dynamic value that register records, settings, reports and
// JSON columns are made of.  It follows Python's data model where the results
// depend on it: bool, int and float compare numerically, a list is not a tuple,
// maps keep insertion order and compare without it, and a copy never shares
// mutations with the original.
//
// An int is an int64 while it fits and a kal::BigInt beyond that, as Python's
// int has no upper bound; both are ValueKind::Int.  Accessors that hand out an
// int64 (as_int, py::py_int) raise OverflowError for a value that does not fit;
// as_big_int() hands out any int.
//
// Copies are cheap: containers, texts and calendar values live in shared
// payloads and a mutation first detaches the payload it is about to change
// (copy-on-write).  A reference or pointer obtained through a mutable accessor
// (mutable_elements, at_mutable, find_mutable, setdefault, mutable_map, ...) is
// valid until the next copy or mutation of the value it came from.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "common/core/errors.hpp"
#include "common/value/bigint.hpp"
#include "common/value/datetime.hpp"

namespace kal {

enum class ValueKind { None, Bool, Int, Float, Str, List, Tuple, Set, Map, Date, DateTime, Opaque };

/// A long text that keeps its bytes its own way (for instance packed once
/// they have been read), out of which joined texts take pieces.  A piece
/// lies in it when it lies within span(): its address names the bytes, which
/// only append() reads, so that the source may let its own copy of them go.
class TextSource {
public:
    virtual ~TextSource() = default;
    TextSource() = default;
    TextSource(const TextSource&) = delete;
    TextSource& operator=(const TextSource&) = delete;
    TextSource(TextSource&&) = delete;
    TextSource& operator=(TextSource&&) = delete;

    /// Where the text stood when it was whole; pieces are taken within it.
    virtual std::string_view span() const noexcept = 0;
    /// Appends the `size` bytes from `offset` on.  Safe on several threads
    /// at once once the source no longer changes.
    virtual void append(std::string& out, std::size_t offset, std::size_t size) const = 0;
};
class Value;
class ValueMap;
class ValueSet;

using ValueList = std::vector<Value>;

/// A host object carried through a Value: a type tag naming it in texts and a
/// shared handle.  Two opaque values are equal only when they hold the same object.
struct Opaque {
    std::string type_tag;
    std::shared_ptr<void> object;
};

namespace detail {

/// The payload of a Tuple: a type of its own, so that the payload variant
/// tells a tuple from a list and the value needs no separate kind tag.
struct TupleItems;

/// The payload of a text laid out in pieces of texts that others own.
struct JoinedText;

template <typename T>
inline constexpr bool is_char_type_v =
    std::is_same_v<T, char> || std::is_same_v<T, signed char> || std::is_same_v<T, unsigned char> ||
    std::is_same_v<T, wchar_t> || std::is_same_v<T, char8_t> || std::is_same_v<T, char16_t> ||
    std::is_same_v<T, char32_t>;

template <typename T>
concept ValueInteger = std::is_integral_v<T> && !std::is_same_v<T, bool> && !is_char_type_v<T>;

/// Open-addressing table of positions into an ordered vector of entries.  Each
/// cell keeps 32 bits of the entry's hash, so probing rarely touches an entry
/// and growing never needs the entries.  The owner decides what "equal" means.
class SlotIndex {
public:
    static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

    bool active() const noexcept { return m_table != nullptr; }
    void clear() noexcept { m_table.reset(); }

    /// The position of the first cell of this hash that `match(position)` accepts.
    template <typename Match> std::uint32_t find(std::size_t hash, Match&& match) const {
        if (!m_table) {
            return kNone;
        }
        const auto short_hash = static_cast<std::uint32_t>(hash);
        const std::vector<Cell>& cells = m_table->cells;
        const std::size_t mask = cells.size() - 1;
        for (std::size_t i = short_hash & mask;; i = (i + 1) & mask) {
            const Cell& cell = cells[i];
            if (cell.position == kNone) {
                return kNone;
            }
            if (cell.short_hash == short_hash && match(cell.position)) {
                return cell.position;
            }
        }
    }

    /// Adds a cell; the caller has checked that no live equal entry is indexed.
    void insert(std::size_t hash, std::uint32_t position);

private:
    struct Cell {
        std::uint32_t position = kNone;
        std::uint32_t short_hash = 0;
    };
    struct Table {
        std::vector<Cell> cells;
        std::size_t count = 0;
    };
    static void place(std::vector<Cell>& cells, Cell cell);
    static void grow(Table& table);

    // Copies of a container share the table until one of them inserts, so a
    // copied map whose values change but whose keys do not costs no index.
    std::shared_ptr<Table> m_table;
};

/// Containers at or below this size are searched linearly and keep no index.
inline constexpr std::size_t kIndexThreshold = 8;
/// Maps are searched linearly for longer (a key compares by its length
/// first), so most maps (a record's fields and attributes) never need the
/// memory of an index.
inline constexpr std::size_t kMapIndexThreshold = 32;

} // namespace detail

class Value {
public:
    // User-provided rather than defaulted: clang cannot use a defaulted
    // constructor in the default arguments below before the class is complete.
    /// None.
    Value() noexcept {}
    Value(const Value& other) = default;
    /// Leaves `other` None.
    Value(Value&& other) noexcept : m_data(std::move(other.m_data)) {
        other.m_data = std::monostate{};
    }
    // Both assignments build the new content before releasing the old one, so
    // `node = node["child"]` stays valid although the old payload owns the source.
    Value& operator=(const Value& other) {
        Value copy(other);
        swap(copy);
        return *this;
    }
    Value& operator=(Value&& other) noexcept {
        Value taken(std::move(other));
        swap(taken);
        return *this;
    }
    ~Value() = default;
    void swap(Value& other) noexcept { m_data.swap(other.m_data); }
    Value(std::nullptr_t) noexcept {}
    Value(bool value) noexcept : m_data(value) {}
    /// Any integer type except bool and the character types; an unsigned value
    /// above the int64 range is held as a BigInt.
    template <detail::ValueInteger T> Value(T value) : m_data(to_data(value)) {}
    /// An int of any size: kept as int64 when it fits.
    Value(const BigInt& value);
    template <typename T>
    requires detail::is_char_type_v<T> Value(T)
    = delete;
    Value(double value) noexcept : m_data(value) {}
    Value(const char* text);
    Value(std::string text);
    Value(std::string_view text);
    /// Pointers other than texts would silently become bool.
    template <typename T> Value(const T*) = delete;
    Value(const Date& date) noexcept : m_data(date) {}
    Value(const DateTime& date_time);
    Value(ValueMap map);
    Value(ValueSet set);

    static Value list(ValueList items = {});
    static Value list(std::initializer_list<Value> items);
    static Value tuple(ValueList items = {});
    static Value tuple(std::initializer_list<Value> items);
    /// Later duplicates (by Python equality) are dropped; unhashable elements raise TypeError.
    static Value set(ValueList items = {});
    static Value set(std::initializer_list<Value> items);
    /// An empty map.
    static Value map();
    /// A repeated key keeps its first position and takes the later value.
    static Value map(std::initializer_list<std::pair<std::string, Value>> items);
    static Value opaque(std::string type_tag, std::shared_ptr<void> object);
    /// A Str of the pieces in order, which stand in texts that `owners` keep
    /// alive and unchanged for as long as the value or a copy of it lives
    /// (or in static storage).  The pieces are joined into one text only
    /// when as_str() is first called on it (once, whichever thread calls),
    /// so a text that stands in a larger one already held costs little until
    /// it is taken.  Each piece should begin and end on a code point.
    static Value joined_text(std::vector<std::string_view> pieces,
                             std::array<std::shared_ptr<const void>, 2> owners);
    /// As above, but the pieces that lie within `source`'s span are read
    /// through `source` whenever the text is taken; the others stand in
    /// texts that `owner` keeps (or in static storage).
    static Value joined_text(std::vector<std::string_view> pieces,
                             std::shared_ptr<const TextSource> source,
                             std::shared_ptr<const void> owner);

    // The payload alternatives are declared in ValueKind order; an int beyond
    // int64 has one more alternative after them.
    ValueKind kind() const noexcept {
        const std::size_t index = m_data.index();
        if (index >= kBigIntIndex) {
            return index == kBigIntIndex ? ValueKind::Int : ValueKind::Str;
        }
        return static_cast<ValueKind>(index);
    }
    bool is_none() const noexcept { return kind() == ValueKind::None; }
    bool is_bool() const noexcept { return kind() == ValueKind::Bool; }
    bool is_int() const noexcept { return kind() == ValueKind::Int; }
    /// An Int that does not fit int64.
    bool is_big_int() const noexcept { return m_data.index() == kBigIntIndex; }
    bool is_float() const noexcept { return kind() == ValueKind::Float; }
    /// Bool, Int or Float (Python's bool is an int).
    bool is_number() const noexcept {
        const ValueKind k = kind();
        return k == ValueKind::Bool || k == ValueKind::Int || k == ValueKind::Float;
    }
    bool is_str() const noexcept { return kind() == ValueKind::Str; }
    bool is_list() const noexcept { return kind() == ValueKind::List; }
    bool is_tuple() const noexcept { return kind() == ValueKind::Tuple; }
    bool is_set() const noexcept { return kind() == ValueKind::Set; }
    bool is_map() const noexcept { return kind() == ValueKind::Map; }
    bool is_date() const noexcept { return kind() == ValueKind::Date; }
    bool is_datetime() const noexcept { return kind() == ValueKind::DateTime; }
    bool is_opaque() const noexcept { return kind() == ValueKind::Opaque; }
    /// List or Tuple.
    bool is_sequence() const noexcept { return is_list() || is_tuple(); }

    // Typed access; each raises TypeError on another kind.
    bool as_bool() const;
    /// Int, or Bool as 0/1; OverflowError "Python int too large to convert to
    /// C long" for an int beyond int64.
    std::int64_t as_int() const;
    /// Int of any size, or Bool as 0/1.
    BigInt as_big_int() const;
    /// Float, or Int/Bool converted (the nearest double, as Python's float()
    /// of an int; OverflowError "int too large to convert to float" beyond it).
    double as_float() const;
    const std::string& as_str() const;
    /// The byte length of a Str, without joining a joined one.
    std::size_t str_bytes() const;
    /// Appends the bytes of a Str to `out`, without joining a joined one.
    void append_str(std::string& out) const;
    /// Whether this is a Str whose pieces are not joined yet (a joined_text()
    /// whose as_str() has not been called).
    bool is_unjoined_str() const noexcept;
    const Date& as_date() const;
    const DateTime& as_datetime() const;
    const Opaque& as_opaque() const;
    /// The held object when this is an Opaque with that tag, else null.
    template <typename T> T* opaque_as(std::string_view type_tag) const {
        if (!is_opaque() || as_opaque().type_tag != type_tag) {
            return nullptr;
        }
        return static_cast<T*>(as_opaque().object.get());
    }

    // Sequences and sets.
    /// The elements of a List, Tuple or Set, in order.
    const ValueList& elements() const;
    /// The elements of a List or Tuple, detached for change.
    ValueList& mutable_elements();
    const ValueSet& as_set() const;
    ValueSet& mutable_set();
    /// Python len(): elements of a List, Tuple, Set or Map, code points of a Str.
    std::size_t size() const;
    bool empty() const { return size() == 0; }
    /// Element of a List or Tuple; IndexError when out of range.
    const Value& at(std::size_t index) const;
    /// As at(); a negative index counts from the end, as in Python.
    template <detail::ValueInteger T> const Value& operator[](T index) const {
        if constexpr (std::is_signed_v<T>) {
            if (index < 0) {
                const auto from_end = static_cast<std::size_t>(-static_cast<std::int64_t>(index));
                return at(from_end <= size() ? size() - from_end : size());
            }
        }
        return at(static_cast<std::size_t>(index));
    }
    /// Element of a List or Tuple, detached for change; IndexError when out of range.
    Value& at_mutable(std::size_t index);
    /// Appends to a List.
    void push_back(Value item);
    /// Adds to a Set; false when an equal element is already there.
    bool add(Value item);
    /// Python `item in self` for a List, Tuple, Set or Map (a Map tests its keys).
    bool includes(const Value& item) const;
    /// Iteration over the elements of a List, Tuple or Set.
    const Value* begin() const;
    const Value* end() const;

    // Maps; each raises TypeError when this is not a Map.
    const ValueMap& as_map() const;
    ValueMap& mutable_map();
    /// Makes room at once for those of `keys` the map lacks, so that setting
    /// them one after another leaves no spare room (and changes nothing
    /// when it lacks none).
    void reserve_keys(const std::vector<std::string_view>& keys);
    /// The value under `key`, or null when absent.
    const Value* find(std::string_view key) const;
    /// As find(), detached for change.
    Value* find_mutable(std::string_view key);
    bool contains(std::string_view key) const;
    /// The value under `key`; KeyError (what() = repr of the key) when absent.
    const Value& operator[](std::string_view key) const;
    const Value& operator[](const char* key) const { return (*this)[std::string_view(key)]; }
    /// The value under `key`, or `fallback` when absent (Python dict.get).
    Value get_or(std::string_view key, Value fallback = {}) const;
    /// Inserts or replaces; a replaced key keeps its position.
    void set(std::string key, Value value);
    /// Python dict.setdefault: the stored value, inserting `fallback` when absent.
    Value& setdefault(std::string key, Value fallback = {});
    /// Removes the key; false when it was absent.
    bool erase(std::string_view key);
    std::vector<std::string> keys() const;

    /// Python equality (kal::py::py_eq).
    friend bool operator==(const Value& a, const Value& b);

    /// The address of the shared payload: equal for copies that no mutation has
    /// detached; null for None, bools, numbers and dates, which have none.
    const void* payload_address() const noexcept;

private:
    // One alternative per ValueKind, in its order; the variant's own index is
    // the kind, which keeps a value at three words.  An int beyond int64 comes
    // after them and counts as ValueKind::Int, and a joined text comes last
    // and counts as ValueKind::Str.
    using Data =
        std::variant<std::monostate, bool, std::int64_t, double, std::shared_ptr<const std::string>,
                     std::shared_ptr<ValueList>, std::shared_ptr<detail::TupleItems>,
                     std::shared_ptr<ValueSet>, std::shared_ptr<ValueMap>, Date,
                     std::shared_ptr<const DateTime>, std::shared_ptr<const Opaque>,
                     std::shared_ptr<const BigInt>, std::shared_ptr<const detail::JoinedText>>;
    static constexpr std::size_t kBigIntIndex = static_cast<std::size_t>(ValueKind::Opaque) + 1;
    static constexpr std::size_t kJoinedIndex = kBigIntIndex + 1;

    template <typename T> static Data to_data(T value) {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
            if (value > static_cast<T>(std::numeric_limits<std::int64_t>::max())) {
                return big_data(static_cast<std::uint64_t>(value));
            }
        }
        return Data(static_cast<std::int64_t>(value));
    }
    static Data big_data(std::uint64_t value);
    [[noreturn]] void wrong_kind(const char* wanted) const;

    friend class ValueMap;
    /// What a removed entry of a ValueMap holds: the alternative of an int
    /// beyond int64 without its number, which no value ever is.
    static Value removed_entry() noexcept {
        Value marker;
        marker.m_data.emplace<kBigIntIndex>();
        return marker;
    }
    bool is_removed_entry() const noexcept {
        const auto* big = std::get_if<kBigIntIndex>(&m_data);
        return big != nullptr && *big == nullptr;
    }

    template <ValueKind K>
    using Payload = std::variant_alternative_t<static_cast<std::size_t>(K), Data>;
    static_assert(std::variant_size_v<Data> == kJoinedIndex + 1);
    static_assert(std::is_same_v<std::variant_alternative_t<kBigIntIndex, Data>,
                                 std::shared_ptr<const BigInt>>);
    static_assert(std::is_same_v<Payload<ValueKind::Str>, std::shared_ptr<const std::string>>);
    static_assert(std::is_same_v<Payload<ValueKind::Tuple>, std::shared_ptr<detail::TupleItems>>);
    static_assert(std::is_same_v<Payload<ValueKind::Date>, Date>);
    static_assert(std::is_same_v<Payload<ValueKind::Opaque>, std::shared_ptr<const Opaque>>);
    Data m_data;
};

/// An insertion-ordered set of values, unique by Python equality.  Removal is
/// linear; the sets of this system only grow.
class ValueSet {
public:
    ValueSet() = default;
    ValueSet(std::initializer_list<Value> items);
    explicit ValueSet(ValueList items);

    std::size_t size() const noexcept { return m_items.size(); }
    bool empty() const noexcept { return m_items.empty(); }
    /// TypeError for an unhashable value (a List, Set or Map).
    bool contains(const Value& item) const;
    /// false (and no change) when an equal element is present; TypeError when unhashable.
    bool add(Value item);
    bool erase(const Value& item);
    void clear() noexcept;
    const ValueList& elements() const noexcept { return m_items; }
    ValueList::const_iterator begin() const noexcept { return m_items.begin(); }
    ValueList::const_iterator end() const noexcept { return m_items.end(); }

    /// Set equality: the same elements in any order.
    friend bool operator==(const ValueSet& a, const ValueSet& b);

private:
    std::uint32_t locate(const Value& item, std::size_t hash) const;
    void rebuild_index();

    ValueList m_items;
    /// The low 32 bits of each element's hash, all the index ever uses.
    std::vector<std::uint32_t> m_hashes;
    detail::SlotIndex m_index;
};

namespace detail {

/// The longest key the shared table of map keys takes, and how many keys
/// it takes in all.  The names records and settings are keyed by are a few
/// hundred and short; maps keyed by data (identifiers, numbers) would fill
/// the table with texts no other map shares, so it stops at a bound.
inline constexpr std::size_t kSharedKeyLength = 48;
inline constexpr std::size_t kSharedKeys = 8192;

/// The key of a map entry, one word.  The names maps are keyed by are few and
/// the same in every record, so a name is kept once for the process and the
/// entries that have it share it; a key the shared table does not take (a
/// long one, or a new one once the table is full) is the entry's own.
class MapKey {
public:
    explicit MapKey(std::string_view text);
    explicit MapKey(std::string&& text);
    explicit MapKey(const char* text) : MapKey(std::string_view(text)) {}
    MapKey(const MapKey& other);
    MapKey(MapKey&& other) noexcept : m_bits(std::exchange(other.m_bits, 0)) {}
    MapKey& operator=(MapKey other) noexcept {
        std::swap(m_bits, other.m_bits);
        return *this;
    }
    ~MapKey();

    const std::string& text() const noexcept { return *pointer(); }
    /// Whether the key is the shared table's rather than the entry's own.
    bool shared() const noexcept { return (m_bits & kOwned) == 0; }

private:
    static constexpr std::uintptr_t kOwned = 1;
    const std::string* pointer() const noexcept {
        return reinterpret_cast<const std::string*>(m_bits & ~kOwned);
    }
    std::uintptr_t m_bits = 0;
};

struct MapEntry {
    MapKey key;
    Value value;
};

} // namespace detail

/// A string-keyed, insertion-ordered map.  Replacing a value keeps the key's
/// position; a key inserted again after removal goes to the end.  Lookups use a
/// hash index once the map grows past a few entries.  Insertion and removal may
/// invalidate iterators and references.
///
/// Iteration hands out pairs of references, `first` the key's text and
/// `second` its value, so `for (const auto& [key, value] : map)` reads as it
/// would over a standard map (and `auto&&` where the values are changed).
class ValueMap {
public:
    /// An entry copied out of the map.
    using value_type = std::pair<std::string, Value>;
    using reference = std::pair<const std::string&, Value&>;
    using const_reference = std::pair<const std::string&, const Value&>;

    template <bool Const> class Iterator {
    public:
        using reference = std::conditional_t<Const, const_reference, ValueMap::reference>;
        // The pair of references itself, so that the ranges algorithms
        // take the iterator (a pair of texts and values has no common
        // reference with it before C++23).
        using value_type = reference;
        using difference_type = std::ptrdiff_t;
        using iterator_category = std::forward_iterator_tag;
        using SlotPointer = std::conditional_t<Const, const detail::MapEntry*, detail::MapEntry*>;
        /// What `->` goes through: the pair, held for the expression.
        struct pointer {
            reference pair;
            const reference* operator->() const noexcept { return &pair; }
        };

        Iterator() = default;
        Iterator(SlotPointer slot, SlotPointer end) : m_slot(slot), m_end(end) { skip_dead(); }
        reference operator*() const { return reference(m_slot->key.text(), m_slot->value); }
        pointer operator->() const { return pointer{**this}; }
        Iterator& operator++() {
            ++m_slot;
            skip_dead();
            return *this;
        }
        Iterator operator++(int) {
            Iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const Iterator& other) const { return m_slot == other.m_slot; }

    private:
        void skip_dead() {
            while (m_slot != m_end && ValueMap::removed(*m_slot)) {
                ++m_slot;
            }
        }
        SlotPointer m_slot = nullptr;
        SlotPointer m_end = nullptr;
    };
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    ValueMap() = default;
    /// A repeated key keeps its first position and takes the later value.
    ValueMap(std::initializer_list<std::pair<std::string, Value>> items);
    ValueMap(const ValueMap& other);
    ValueMap(ValueMap&& other) noexcept;
    ValueMap& operator=(const ValueMap& other);
    ValueMap& operator=(ValueMap&& other) noexcept;
    ~ValueMap() = default;

    std::size_t size() const noexcept { return m_live; }
    bool empty() const noexcept { return m_live == 0; }
    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    /// KeyError (what() = repr of the key) when absent.
    const Value& at(std::string_view key) const;
    Value get_or(std::string_view key, Value fallback = {}) const;
    /// Inserts or replaces (keeping the position); returns the stored value.
    Value& set(std::string key, Value value);
    /// The stored value, inserting `fallback` at the end when absent.
    Value& setdefault(std::string key, Value fallback = {});
    bool erase(std::string_view key);
    /// Removes and returns the value, or nullopt when absent.
    std::optional<Value> pop(std::string_view key);
    void clear() noexcept;
    /// Room for `count` entries in all, so that a map built at a known size
    /// grows once; nothing else changes.
    void reserve(std::size_t count) { m_slots.reserve(count); }
    std::vector<std::string> keys() const;

    iterator begin() { return iterator(slots_begin(), slots_end()); }
    iterator end() { return iterator(slots_end(), slots_end()); }
    const_iterator begin() const { return const_iterator(slots_begin(), slots_end()); }
    const_iterator end() const { return const_iterator(slots_end(), slots_end()); }

    /// Key-wise Python equality; order is ignored.
    friend bool operator==(const ValueMap& a, const ValueMap& b);

private:
    // An entry is its key and value alone; a removed one stays in place
    // (removal is O(1)) holding Value::removed_entry().
    static bool removed(const detail::MapEntry& slot) noexcept {
        return slot.value.is_removed_entry();
    }
    detail::MapEntry* slots_begin() { return m_slots.data(); }
    detail::MapEntry* slots_end() { return m_slots.data() + m_slots.size(); }
    const detail::MapEntry* slots_begin() const { return m_slots.data(); }
    const detail::MapEntry* slots_end() const { return m_slots.data() + m_slots.size(); }
    std::uint32_t locate(std::string_view key) const;
    Value& append(detail::MapKey key, Value value);
    void rebuild_index();
    void compact_if_sparse();

    std::vector<detail::MapEntry> m_slots;
    /// The live entries of m_slots.
    std::size_t m_live = 0;
    detail::SlotIndex m_index;
};

/// Hash functor agreeing with Python equality (kal::py::py_hash), for standard containers.
struct ValueHash {
    std::size_t operator()(const Value& value) const;
};

} // namespace kal
