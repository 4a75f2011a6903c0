/*
 * Orders land-use rows by fixed tables of codes and lines up old rows with new ones that carry the
 * same label. Each row is reduced to three codes, from which both its label and its sort key are
 * built. Alignment groups rows by label, sorts the groups by key and emits pairs, filling the
 * shorter side with empty values. Rows that are not maps are refused with a TypeError.
 */
#include "host/landuse_ordering/landuse_ordering.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/py.hpp"

namespace kal::host::landuse_ordering {

namespace {

constexpr std::string_view LAND_USE_ORDER[] = {
    "R",  "S",  "Ł", "Ps", "Br", "Wsr", "W",  "Lzr", "Ls", "Lz", "B",  "Ba", "Bi",
    "Bp", "Bz", "K", "dr", "Tk", "Ti",  "Tp", "Wm",  "Wp", "Ws", "Tr", "N"};
// The position in the table is the rank, so moving an entry changes the sort order. The lettered
// classes stand before the plain one: IIIa, IIIb, III.
constexpr std::string_view CLASS_ORDER[] = {"I",   "II", "IIIa", "IIIb", "III", "IVa",
                                            "IVb", "IV", "V",    "VI",   "VIz"};

// An empty code ranks before the whole table, and an unknown one after it, because find then
// returns the end. For the 11 classes: "" gives -1, "IVa" gives 5, an unknown code 11.
template <std::size_t N>
std::int64_t rank(const std::string_view (&table)[N], const std::string& code) {
    if (code.empty()) {
        return -1;
    }
    const auto it = std::find(std::begin(table), std::end(table), code);
    return static_cast<std::int64_t>(it - std::begin(table));
}

// The lower-case key wins, but a missing or falsy value under it does not hide the upper-case one.
std::string code_of(const Value& row, const char* lower, const char* upper) {
    for (const char* key : {lower, upper}) {
        const Value* value = row.find(key);
        if (value != nullptr && py::truthy(*value)) {
            return py::trimmed_text(*value);
        }
    }
    return std::string();
}

void require_row(const Value& row) {
    if (!row.is_map()) {
        throw TypeError("wiersz klasoużytku musi być słownikiem, a jest: " + py::py_type_name(row));
    }
}

// Anything but a sequence counts as no rows, whereas a wrong row inside a sequence throws.
std::vector<Value> rows_of(const Value& rows) {
    std::vector<Value> out;
    if (rows.is_sequence()) {
        for (const Value& row : rows.elements()) {
            require_row(row);
            out.push_back(row);
        }
    }
    return out;
}

} // namespace

// The middle code appears only when it adds something: R, R, IVa gives "RIVa", while R, Ls, V
// gives "R-LsV".
std::string label_of(const Value& row) {
    require_row(row);
    const std::string ofu = code_of(row, "ofu", "OFU");
    const std::string ozu = code_of(row, "ozu", "OZU");
    const std::string ozk = code_of(row, "ozk", "OZK");
    if (ozu.empty() || ozu == ofu) {
        return ofu + ozk;
    }
    return ofu + "-" + ozu + ozk;
}

// Each rank is followed by its code, because all unknown codes share one rank and need the text to
// tell them apart. R, R, IVa becomes (0, "R", 0, "R", 5, "IVa").
Value klasouzytek_sort_key(const Value& row) {
    require_row(row);
    const std::string ofu = code_of(row, "ofu", "OFU");
    const std::string ozu = code_of(row, "ozu", "OZU");
    const std::string ozk = code_of(row, "ozk", "OZK");
    return Value::tuple({rank(LAND_USE_ORDER, ofu), ofu, rank(LAND_USE_ORDER, ozu), ozu,
                         rank(CLASS_ORDER, ozk), ozk});
}

Value align_klasouzytki_by_label(const Value& old_rows, const Value& new_rows) {
    // The key comes from the row that opened the group. Rows with one label can differ in key, as
    // when the middle code is either missing or equal to the first; old rows are added first, so
    // theirs decides.
    struct Group {
        std::string label;
        Value key;
        std::vector<Value> old_rows;
        std::vector<Value> new_rows;
    };
    std::vector<Group> groups;
    const auto add = [&groups](const Value& row, bool is_old) {
        std::string label = label_of(row);
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&label](const Group& g) { return g.label == label; });
        if (it == groups.end()) {
            groups.push_back(Group{std::move(label), klasouzytek_sort_key(row), {}, {}});
            // push_back may move the storage, so the iterator is taken anew.
            it = std::prev(groups.end());
        }
        (is_old ? it->old_rows : it->new_rows).push_back(row);
    };
    for (const Value& row : rows_of(old_rows)) {
        add(row, true);
    }
    for (const Value& row : rows_of(new_rows)) {
        add(row, false);
    }
    const auto less = [](const Value& a, const Value& b) {
        // The bound matches the six parts of the sort key, integers and texts in turn; a change to
        // the key's length must be made here too.
        for (std::size_t i = 0; i < 6; ++i) {
            const Value& x = a.at(i);
            const Value& y = b.at(i);
            if (x.is_int()) {
                if (x.as_int() != y.as_int()) {
                    return x.as_int() < y.as_int();
                }
            } else if (x.as_str() != y.as_str()) {
                return x.as_str() < y.as_str();
            }
        }
        return false;
    };
    std::stable_sort(groups.begin(), groups.end(),
                     [&less](const Group& a, const Group& b) { return less(a.key, b.key); });
    Value pairs = Value::list();
    for (const Group& g : groups) {
        // Rows pair up in input order within a group. Two old rows and one new give (old 1, new 1)
        // and (old 2, empty).
        const std::size_t n = std::max(g.old_rows.size(), g.new_rows.size());
        for (std::size_t k = 0; k < n; ++k) {
            pairs.push_back(Value::tuple({k < g.old_rows.size() ? g.old_rows[k] : Value(),
                                          k < g.new_rows.size() ? g.new_rows[k] : Value()}));
        }
    }
    return pairs;
}

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    plugin::Registry::instance().provide(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::landuse_ordering
