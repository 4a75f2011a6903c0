// The JSON form of drawing entities: every field of DxfEntity under its own
// name, decoration links as list indexes, children nested.

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <istream>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/core/reach.hpp"
#include "common/value/json.hpp"
#include "common/value/json_stream_reader.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"

namespace kal::sketchboard::delta_publisher {

namespace {

using kal::host::sheet_items::DxfEntity;
using kal::host::sheet_items::Point;
using kal::host::sheet_items::PointList;

// The fields by kind; every list is written and read in this order.
// clang-format off
#define KAL_TEXT_FIELDS(X) \
    X(entity_type) X(layer) X(linetype) X(text_content) X(text_valign) X(text_style_name) \
    X(text_font) X(text_font_path) X(text_family) X(hatch_pattern_name) X(block_name) \
    X(technical_role) X(gml_code) X(gml_status) X(gml_local_id) X(gml_version_id) \
    X(gml_przestrzen_nazw) X(gml_start_obiekt) X(gml_koniec_obiekt) X(gml_geometry)
#define KAL_INT_FIELDS(X) \
    X(color) X(lineweight) X(text_attachment) X(text_line_spacing_style) X(fill_color)
#define KAL_REAL_FIELDS(X) \
    X(linetype_scale) X(radius) X(start_angle) X(end_angle) X(rotation) X(text_height) \
    X(text_rotation) X(text_oblique) X(text_width_factor) X(text_width) \
    X(text_line_spacing_factor) X(ellipse_ratio) X(ellipse_start_param) X(ellipse_end_param) \
    X(block_scale_x) X(block_scale_y) X(block_rotation) X(draw_order)
#define KAL_BOOL_FIELDS(X) \
    X(is_closed) X(text_is_shx) X(text_bold) X(text_italic) X(fill_opaque) X(hatch_solid_fill) \
    X(draw_outline) X(visible) X(printable) X(is_gesut_dimension_axis) \
    X(is_gesut_dimension_edge) X(from_gml) X(is_decoration)
#define KAL_POINTS_FIELDS(X) X(points) X(gml_original_points)
#define KAL_PAIR_FIELDS(X) X(ellipse_center) X(ellipse_major_axis)
#define KAL_MAP_FIELDS(X) X(gml_attributes) X(extra)
#define KAL_VALUE_FIELDS(X) X(linetype_components) X(hatch_loops) X(gml_original_attributes)
// clang-format on

Value pair_value(const Point& p) { return Value::list({Value(p.first), Value(p.second)}); }

Value points_json(const PointList& points) {
    ValueList items;
    items.reserve(points.size());
    for (const auto& p : points) {
        items.push_back(pair_value(p));
    }
    return Value::list(std::move(items));
}

Value entity_json(const DxfEntity& ent,
                  const std::unordered_map<const DxfEntity*, std::size_t>& index) {
    ValueList bulges;
    bulges.reserve(ent.bulges.size());
    for (const double b : ent.bulges) {
        bulges.push_back(Value(b));
    }
    ValueList children;
    for (const auto& child : ent.children) {
        if (child) {
            children.push_back(entity_json(*child, {}));
        }
    }
    const auto parent = ent.decoration_of.lock();
    const auto it = parent ? index.find(parent.get()) : index.end();
    // Every field in one list, in the order above, so that the map is laid
    // out once at its full size rather than grown field by field.
#define KAL_ITEM(name) {#name, Value(ent.name)},
#define KAL_POINTS_ITEM(name) {#name, points_json(ent.name)},
#define KAL_PAIR_ITEM(name) {#name, pair_value(ent.name)},
    return Value::map(
        {KAL_TEXT_FIELDS(KAL_ITEM) KAL_INT_FIELDS(KAL_ITEM) KAL_REAL_FIELDS(KAL_ITEM)
             KAL_BOOL_FIELDS(KAL_ITEM) KAL_MAP_FIELDS(KAL_ITEM) KAL_VALUE_FIELDS(KAL_ITEM)
                 KAL_POINTS_FIELDS(KAL_POINTS_ITEM)
                     KAL_PAIR_FIELDS(KAL_PAIR_ITEM){"bulges", Value::list(std::move(bulges))},
         {"children", Value::list(std::move(children))},
         {"decoration_of",
          it == index.end() ? Value() : Value(static_cast<std::int64_t>(it->second))}});
#undef KAL_PAIR_ITEM
#undef KAL_POINTS_ITEM
#undef KAL_ITEM
}

/// Reads one entity object; `where` names it in messages.
class EntityReader {
public:
    EntityReader(const Value& object, std::string where)
        : m_object(object), m_where(std::move(where)) {}

    [[noreturn]] void fail(const std::string& field, const std::string& what) const {
        throw EntityFileError("Plik encji: " + m_where + ": pole '" + field + "' " + what);
    }

    const Value* find(const char* field) const { return m_object.find(field); }

    std::string text(const char* field, const std::string& fallback) const {
        const Value* v = find(field);
        if (v == nullptr || v->is_none()) {
            return fallback;
        }
        if (!v->is_str()) {
            fail(field, "musi byc tekstem");
        }
        return v->as_str();
    }
    int integer(const char* field, int fallback) const {
        const Value* v = find(field);
        if (v == nullptr) {
            return fallback;
        }
        if (!v->is_int()) {
            fail(field, "musi byc liczba calkowita");
        }
        // The range first: a number past 64 bits has no int64 to compare.
        if (v->is_big_int() || v->as_int() < std::numeric_limits<int>::min() ||
            v->as_int() > std::numeric_limits<int>::max()) {
            fail(field, "ma liczbe calkowita spoza zakresu (od " +
                            std::to_string(std::numeric_limits<int>::min()) + " do " +
                            std::to_string(std::numeric_limits<int>::max()) + ")");
        }
        return static_cast<int>(v->as_int());
    }
    double real(const char* field, double fallback) const {
        const Value* v = find(field);
        if (v == nullptr) {
            return fallback;
        }
        return number(*v, field);
    }
    bool flag(const char* field, bool fallback) const {
        const Value* v = find(field);
        if (v == nullptr) {
            return fallback;
        }
        if (!v->is_bool()) {
            fail(field, "musi byc wartoscia true albo false");
        }
        return v->as_bool();
    }
    Value map(const char* field, const Value& fallback) const {
        const Value* v = find(field);
        if (v == nullptr) {
            return fallback;
        }
        if (!v->is_map()) {
            fail(field, "musi byc obiektem JSON");
        }
        return *v;
    }
    Value any(const char* field, const Value& fallback) const {
        const Value* v = find(field);
        return v == nullptr ? fallback : *v;
    }
    Point pair(const char* field, const Point& fallback) const {
        const Value* v = find(field);
        if (v == nullptr) {
            return fallback;
        }
        return point(*v, field);
    }
    PointList points(const char* field) const {
        const Value* v = find(field);
        if (v == nullptr || v->is_none()) {
            return {};
        }
        if (!v->is_sequence()) {
            fail(field, "musi byc lista punktow [x, y]");
        }
        PointList out;
        out.reserve(v->size());
        for (const auto& item : v->elements()) {
            out.push_back(point(item, field));
        }
        return out;
    }
    std::vector<double> reals(const char* field) const {
        const Value* v = find(field);
        if (v == nullptr || v->is_none()) {
            return {};
        }
        if (!v->is_sequence()) {
            fail(field, "musi byc lista liczb");
        }
        std::vector<double> out;
        for (const auto& item : v->elements()) {
            out.push_back(number(item, field));
        }
        return out;
    }

private:
    double number(const Value& v, const char* field) const {
        if (!(v.is_int() || v.is_float())) {
            fail(field, "musi byc liczba");
        }
        return v.as_float();
    }
    Point point(const Value& v, const char* field) const {
        if (!v.is_sequence() || v.size() != 2) {
            fail(field, "musi zawierac punkty [x, y] z dwiema liczbami");
        }
        const Point point{number(v.at(0), field), number(v.at(1), field)};
        if (!within_coordinate_reach(point.first, point.second)) {
            fail(field,
                 "zawiera punkt [" + py::py_repr_float(point.first) + ", " +
                     py::py_repr_float(point.second) +
                     "] dalej niz 10^9 m od poczatku ukladu (albo o wspolrzednej nieskonczonej)");
        }
        return point;
    }

    const Value& m_object;
    std::string m_where;
};

/// What a field of the entity form holds.
enum class FieldKind : std::uint8_t {
    Text,
    Int,
    Real,
    Bool,
    Points,
    Pair,
    Map,
    Any,
    Bulges,
    Children,
    Link
};

struct FieldSlot {
    FieldKind kind;
    /// The place among the fields of its kind.
    std::uint8_t index;
    /// The place among all fields.
    std::uint8_t bit;
};

using Fields = kal::host::sheet_items::DxfEntityFields;
#define KAL_MEMBER(name) &Fields::name,
constexpr std::string Fields::*kTextMembers[] = {KAL_TEXT_FIELDS(KAL_MEMBER)};
constexpr int Fields::*kIntMembers[] = {KAL_INT_FIELDS(KAL_MEMBER)};
constexpr double Fields::*kRealMembers[] = {KAL_REAL_FIELDS(KAL_MEMBER)};
constexpr bool Fields::*kBoolMembers[] = {KAL_BOOL_FIELDS(KAL_MEMBER)};
constexpr PointList Fields::*kPointsMembers[] = {KAL_POINTS_FIELDS(KAL_MEMBER)};
constexpr Point Fields::*kPairMembers[] = {KAL_PAIR_FIELDS(KAL_MEMBER)};
constexpr Value Fields::*kMapMembers[] = {KAL_MAP_FIELDS(KAL_MEMBER)};
constexpr Value Fields::*kAnyMembers[] = {KAL_VALUE_FIELDS(KAL_MEMBER)};
#undef KAL_MEMBER

/// The fields of the entity form, in the order the writer writes them.
struct FieldTable {
    std::unordered_map<std::string_view, FieldSlot> by_name;
    std::vector<std::string_view> names;
    std::vector<FieldSlot> slots;
};

const FieldTable& field_table() {
    static const FieldTable table = [] {
        FieldTable fields;
        FieldKind kind = FieldKind::Text;
        std::uint8_t index = 0;
        const auto add = [&](std::string_view name) {
            const FieldSlot slot{kind, index++, static_cast<std::uint8_t>(fields.names.size())};
            fields.by_name.emplace(name, slot);
            fields.names.push_back(name);
            fields.slots.push_back(slot);
        };
        const auto kind_of = [&](FieldKind next) {
            kind = next;
            index = 0;
        };
#define KAL_ADD(name) add(#name);
#define KAL_KIND(next, names_of)                                                                   \
    kind_of(FieldKind::next);                                                                      \
    names_of(KAL_ADD)
        KAL_KIND(Text, KAL_TEXT_FIELDS)
        KAL_KIND(Int, KAL_INT_FIELDS)
        KAL_KIND(Real, KAL_REAL_FIELDS)
        KAL_KIND(Bool, KAL_BOOL_FIELDS)
        KAL_KIND(Map, KAL_MAP_FIELDS)
        KAL_KIND(Any, KAL_VALUE_FIELDS)
        KAL_KIND(Points, KAL_POINTS_FIELDS)
        KAL_KIND(Pair, KAL_PAIR_FIELDS)
#undef KAL_KIND
#undef KAL_ADD
        for (const auto& [next, name] :
             {std::pair{FieldKind::Bulges, "bulges"}, std::pair{FieldKind::Children, "children"},
              std::pair{FieldKind::Link, "decoration_of"}}) {
            kind_of(next);
            add(name);
        }
        return fields;
    }();
    return table;
}

/// The entity at `position` in messages, with its local id when it has one.
std::string where_of(const std::string& position, std::string_view local_id) {
    std::string where = "encja [" + position + "]";
    if (!local_id.empty()) {
        where += " (lokalnyId=" + std::string(local_id) + ")";
    }
    return where;
}

std::string describe(const Value& object, const std::string& position) {
    const Value* local = object.is_map() ? object.find("gml_local_id") : nullptr;
    return where_of(position, local != nullptr && local->is_str() ? local->as_str() : "");
}

EntityPtr read_entity(const Value& object, const std::string& position) {
    const std::string where = describe(object, position);
    if (!object.is_map()) {
        throw EntityFileError("Plik encji: " + where + " nie jest obiektem JSON");
    }
    const EntityReader reader(object, where);
    for (const auto& [key, value] : object.as_map()) {
        if (!field_table().by_name.contains(key)) {
            reader.fail(key, "jest nieznane");
        }
    }
    for (const char* required : {"entity_type", "points"}) {
        if (reader.find(required) == nullptr) {
            reader.fail(required, "jest wymagane i go brakuje");
        }
    }
    auto ent = kal::host::sheet_items::make_entity();
    const DxfEntity defaults;
#define KAL_GET_TEXT(name) ent->name = reader.text(#name, defaults.name);
    KAL_TEXT_FIELDS(KAL_GET_TEXT)
#undef KAL_GET_TEXT
#define KAL_GET_INT(name) ent->name = reader.integer(#name, defaults.name);
    KAL_INT_FIELDS(KAL_GET_INT)
#undef KAL_GET_INT
#define KAL_GET_REAL(name) ent->name = reader.real(#name, defaults.name);
    KAL_REAL_FIELDS(KAL_GET_REAL)
#undef KAL_GET_REAL
#define KAL_GET_BOOL(name) ent->name = reader.flag(#name, defaults.name);
    KAL_BOOL_FIELDS(KAL_GET_BOOL)
#undef KAL_GET_BOOL
#define KAL_GET_POINTS(name) ent->name = reader.points(#name);
    KAL_POINTS_FIELDS(KAL_GET_POINTS)
#undef KAL_GET_POINTS
#define KAL_GET_PAIR(name) ent->name = reader.pair(#name, defaults.name);
    KAL_PAIR_FIELDS(KAL_GET_PAIR)
#undef KAL_GET_PAIR
#define KAL_GET_MAP(name) ent->name = reader.map(#name, defaults.name);
    KAL_MAP_FIELDS(KAL_GET_MAP)
#undef KAL_GET_MAP
#define KAL_GET_VALUE(name) ent->name = reader.any(#name, defaults.name);
    KAL_VALUE_FIELDS(KAL_GET_VALUE)
#undef KAL_GET_VALUE
    if (!ent->gml_original_attributes.is_none() && !ent->gml_original_attributes.is_map()) {
        reader.fail("gml_original_attributes", "musi byc obiektem JSON albo null");
    }
    ent->bulges = reader.reals("bulges");
    const Value* children = reader.find("children");
    if (children != nullptr && !children->is_none()) {
        if (!children->is_sequence()) {
            reader.fail("children", "musi byc lista encji");
        }
        std::size_t i = 0;
        for (const auto& child : children->elements()) {
            ent->children.push_back(
                read_entity(child, position + "].children[" + std::to_string(i++)));
        }
    }
    return ent;
}

/// Each entity's place in the list (the first, for one listed twice).
std::unordered_map<const DxfEntity*, std::size_t> entity_places(const EntityList& entities) {
    std::unordered_map<const DxfEntity*, std::size_t> index;
    index.reserve(entities.size());
    for (std::size_t i = 0; i < entities.size(); ++i) {
        if (entities[i]) {
            index.emplace(entities[i].get(), i);
        }
    }
    return index;
}

} // namespace

Value entities_to_json(const EntityList& entities) {
    const auto index = entity_places(entities);
    ValueList items;
    items.reserve(entities.size());
    for (const auto& ent : entities) {
        if (ent) {
            items.push_back(entity_json(*ent, index));
        }
    }
    return Value::map({{"format", Value("kalviron-entities")},
                       {"version", Value(1)},
                       {"entities", Value::list(std::move(items))}});
}

namespace {

/// A field of an entity holding a number that is not finite: the entity
/// file writes none (its readers refuse NaN and Infinity).
class NonFiniteField : public ValueError {
public:
    explicit NonFiniteField(std::string_view field)
        : ValueError("pole " + std::string(field) + " nie jest skończoną liczbą") {}
};

/// Lays out entities as json::dumps lays out entity_json's maps (non-ASCII
/// characters as they are), straight from their fields: no map is built.
/// A number that is not finite is never written (NonFiniteField).
class EntityTextWriter {
public:
    explicit EntityTextWriter(int indent) : m_indent(static_cast<std::size_t>(indent)) {
        m_options.ensure_ascii = false;
        m_options.indent = indent;
    }

    /// The entity as an item `depth` levels down; `index` gives the
    /// positions of the entities a decoration may point to (none: every
    /// link null).
    void entity(std::string& out, const DxfEntity& ent, int depth,
                const std::unordered_map<const DxfEntity*, std::size_t>* index) {
        const int inner = depth + 1;
        const Layout& layout = layout_of(inner);
        out.push_back('{');
        std::size_t field = 0;
        // The first key follows the brace, every other one a comma.
        const auto key = [&]() {
            const std::string_view prefix = layout.keys[field];
            out.append(field == 0 ? prefix.substr(1) : prefix);
            ++field;
        };
        // Where the text of `points` stands in `out`, for a copy.
        std::size_t points_begin = 0;
        std::size_t points_end = 0;
#define KAL_TEXT(name) key(), json::append_quoted(out, ent.name, false);
#define KAL_INT(name) key(), whole(out, ent.name);
#define KAL_REAL(name) key(), real(out, ent.name, #name);
#define KAL_BOOL(name) key(), out.append(ent.name ? std::string_view("true") : "false");
#define KAL_VALUE(name) key(), value(out, ent.name, inner, #name);
#define KAL_PAIR(name) key(), pair(out, ent.name, layout, #name);
        KAL_TEXT_FIELDS(KAL_TEXT)
        KAL_INT_FIELDS(KAL_INT)
        KAL_REAL_FIELDS(KAL_REAL)
        KAL_BOOL_FIELDS(KAL_BOOL)
        KAL_MAP_FIELDS(KAL_VALUE)
        KAL_VALUE_FIELDS(KAL_VALUE)
        key();
        points_begin = out.size();
        points(out, ent.points, layout, "points");
        points_end = out.size();
        key();
        if (same_points(ent.gml_original_points, ent.points)) {
            // The same numbers at the same depth: the same text.
            const std::size_t size = points_end - points_begin;
            out.reserve(out.size() + size);
            out.append(out.data() + points_begin, size);
        } else {
            points(out, ent.gml_original_points, layout, "gml_original_points");
        }
        KAL_PAIR_FIELDS(KAL_PAIR)
#undef KAL_PAIR
#undef KAL_VALUE
#undef KAL_BOOL
#undef KAL_REAL
#undef KAL_INT
#undef KAL_TEXT
        key();
        if (ent.bulges.empty()) {
            out.append("[]");
        } else {
            out.push_back('[');
            bool first = true;
            for (const double b : ent.bulges) {
                out.append(first ? layout.item.substr(1) : layout.item);
                first = false;
                real(out, b, "bulges");
            }
            out.append(layout.close);
        }
        key();
        bool first = true;
        for (const auto& child : ent.children) {
            if (child) {
                if (first) {
                    out.push_back('[');
                }
                out.append(first ? layout.item.substr(1) : layout.item);
                first = false;
                entity(out, *child, inner + 1, nullptr);
            }
        }
        out.append(first ? std::string_view("[]") : layout.close);
        key();
        link(out, ent, index);
        newline(out, depth);
        out.push_back('}');
    }

    void newline(std::string& out, int depth) const {
        json::append_line_break(out, m_indent * static_cast<std::size_t>(depth), false);
    }

    /// Whether two point lists hold the same doubles to the last bit, and so
    /// are written as the same text.
    static bool same_points(const PointList& a, const PointList& b) {
        return std::ranges::equal(a, b, [](const Point& p, const Point& q) {
            return std::bit_cast<std::uint64_t>(p.first) == std::bit_cast<std::uint64_t>(q.first) &&
                   std::bit_cast<std::uint64_t>(p.second) == std::bit_cast<std::uint64_t>(q.second);
        });
    }

private:
    /// The fixed texts of the items `depth` levels down, each line break with
    /// its indent: written with one copy each.
    struct Layout {
        /// Every key after a comma, its line break and indent: ",\n  \"name\": ".
        std::vector<std::string_view> keys;
        /// An item of a list after a comma: ",\n" and the indent one level
        /// deeper; the end of the list: "\n", the indent and "]".
        std::string_view item;
        std::string_view close;
        /// A pair (x, y) as a field: "[\n" and its indent, the comma between
        /// and the end; and as an item of a list, after a comma.
        std::string_view pair_open;
        std::string_view pair_comma;
        std::string_view pair_close;
        std::string_view point_open;
        std::string_view point_comma;
        std::string_view point_close;
        /// The texts the views above look into.
        std::vector<std::string> texts;
    };

    const Layout& layout_of(int depth) {
        const auto at = static_cast<std::size_t>(depth);
        if (at >= m_layouts.size()) {
            m_layouts.resize(at + 1);
        }
        if (!m_layouts[at]) {
            m_layouts[at] = std::make_unique<Layout>(build_layout(depth));
        }
        return *m_layouts[at];
    }

    Layout build_layout(int depth) const {
        const auto line = [&](int level) {
            std::string text = "\n";
            text.append(m_indent * static_cast<std::size_t>(level), ' ');
            return text;
        };
        Layout layout;
        const auto& names = field_table().names;
        layout.texts.reserve(names.size() + 8);
        for (const std::string_view name : names) {
            layout.texts.push_back("," + line(depth) + "\"" + std::string(name) + "\": ");
        }
        layout.texts.push_back("," + line(depth + 1));
        layout.texts.push_back(line(depth) + "]");
        layout.texts.push_back("[" + line(depth + 1));
        layout.texts.push_back("," + line(depth + 1));
        layout.texts.push_back(line(depth) + "]");
        layout.texts.push_back("," + line(depth + 1) + "[" + line(depth + 2));
        layout.texts.push_back("," + line(depth + 2));
        layout.texts.push_back(line(depth + 1) + "]");
        // The views once the texts no longer move.
        std::size_t i = 0;
        for (; i < names.size(); ++i) {
            layout.keys.emplace_back(layout.texts[i]);
        }
        for (std::string_view* view :
             {&layout.item, &layout.close, &layout.pair_open, &layout.pair_comma,
              &layout.pair_close, &layout.point_open, &layout.point_comma, &layout.point_close}) {
            *view = layout.texts[i++];
        }
        return layout;
    }

    static void whole(std::string& out, int value) {
        std::array<char, std::numeric_limits<int>::digits10 + 3> digits{};
        const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
        out.append(digits.data(), end);
    }

    /// The position of the entity's parent in `index`, or null.
    static void link(std::string& out, const DxfEntity& ent,
                     const std::unordered_map<const DxfEntity*, std::size_t>* index) {
        if (index != nullptr) {
            if (const auto parent = ent.decoration_of.lock()) {
                if (const auto it = index->find(parent.get()); it != index->end()) {
                    out += std::to_string(it->second);
                    return;
                }
            }
        }
        out.append("null");
    }

    static void real(std::string& out, double number, std::string_view field) {
        if (!std::isfinite(number)) {
            throw NonFiniteField(field);
        }
        json::append_float(out, number);
    }

    /// Whether every number in the value is finite.
    static bool all_finite(const Value& item) {
        switch (item.kind()) {
        case ValueKind::Float:
            return std::isfinite(item.as_float());
        case ValueKind::List:
        case ValueKind::Tuple:
        case ValueKind::Set:
            return std::ranges::all_of(item.elements(), all_finite);
        case ValueKind::Map:
            return std::ranges::all_of(item.as_map(),
                                       [](const auto& entry) { return all_finite(entry.second); });
        default:
            return true;
        }
    }

    void value(std::string& out, const Value& item, int depth, std::string_view field) const {
        if (!all_finite(item)) {
            throw NonFiniteField(field);
        }
        json::append_dump(out, item, m_options, depth);
    }

    static void pair(std::string& out, const Point& p, const Layout& layout,
                     std::string_view field) {
        out.append(layout.pair_open);
        real(out, p.first, field);
        out.append(layout.pair_comma);
        real(out, p.second, field);
        out.append(layout.pair_close);
    }

    /// The points as a field of the entity whose keys `layout` holds.
    static void points(std::string& out, const PointList& items, const Layout& layout,
                       std::string_view field) {
        if (items.empty()) {
            out.append("[]");
            return;
        }
        out.push_back('[');
        bool first = true;
        for (const Point& p : items) {
            // ",\n [\n  " without its comma for the first point.
            out.append(layout.point_open.substr(first ? 1 : 0));
            first = false;
            real(out, p.first, field);
            out.append(layout.point_comma);
            real(out, p.second, field);
            out.append(layout.point_close);
        }
        out.append(layout.close);
    }

    std::size_t m_indent;
    json::DumpOptions m_options;
    /// The layouts by depth, each made when first needed.
    std::vector<std::unique_ptr<Layout>> m_layouts;
};

} // namespace

void write_entities_json(std::ostream& out, const EntityList& entities, int indent) {
    const auto index = entity_places(entities);
    EntityTextWriter writer(indent);
    // The text goes out in blocks of about this size.
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    std::string block;
    block.reserve(kBlock + kBlock / 4);
    const auto flush = [&]() {
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
        block.clear();
    };
    block += "{";
    writer.newline(block, 1);
    block += "\"format\": \"kalviron-entities\",";
    writer.newline(block, 1);
    block += "\"version\": 1,";
    writer.newline(block, 1);
    block += "\"entities\": [";
    bool first = true;
    for (const auto& ent : entities) {
        if (!ent) {
            continue;
        }
        const std::size_t before = block.size();
        if (!first) {
            block.push_back(',');
        }
        writer.newline(block, 2);
        try {
            writer.entity(block, *ent, 2, &index);
        } catch (const NonFiniteField& refused) {
            block.resize(before);
            flush();
            throw ValueError("Plik encji: encja [" + std::to_string(index.at(ent.get())) +
                             "] (warstwa " + ent->layer + "): " + refused.what() +
                             "; plik encji zapisuje tylko liczby skończone");
        } catch (...) {
            // A value that JSON has no form for: what went before is written,
            // as when each entity was dumped whole before it was written.
            block.resize(before);
            flush();
            throw;
        }
        first = false;
        if (block.size() >= kBlock) {
            flush();
        }
    }
    if (!first) {
        writer.newline(block, 1);
    }
    block += "]\n}\n";
    flush();
}

namespace {

/// The document's list of entities, after the checks of its own fields.
const Value& entity_items(const Value& document) {
    if (!document.is_map()) {
        throw EntityFileError("Plik encji: dokument musi byc obiektem JSON z polem 'entities'");
    }
    const Value* format = document.find("format");
    if (format == nullptr || !format->is_str() || format->as_str() != "kalviron-entities") {
        throw EntityFileError("Plik encji: pole 'format' musi miec wartosc \"kalviron-entities\"");
    }
    const Value* version = document.find("version");
    if (version == nullptr || !version->is_int() || version->is_big_int() ||
        version->as_int() != 1) {
        throw EntityFileError("Plik encji: pole 'version' musi miec wartosc 1");
    }
    const Value* items = document.find("entities");
    if (items == nullptr || !items->is_sequence()) {
        throw EntityFileError("Plik encji: pole 'entities' musi byc lista encji");
    }
    return *items;
}

/// A decoration link of one entity, as the file gives it.
struct DecorationLink {
    std::size_t entity;
    Value target;
};

/// The entity's link, when it has one.
std::optional<DecorationLink> decoration_link(const Value& object, std::size_t i) {
    const Value* link = object.find("decoration_of");
    if (link == nullptr || link->is_none()) {
        return std::nullopt;
    }
    return DecorationLink{i, *link};
}

/// Links second, once every entity exists.  A message names the entity by
/// its local id as read, as describe() names its object.
void link_decorations(EntityList& entities, const std::vector<DecorationLink>& links) {
    for (const auto& [i, link] : links) {
        if (!link.is_int() || link.is_big_int() || link.as_int() < 0 ||
            static_cast<std::size_t>(link.as_int()) >= entities.size() ||
            static_cast<std::size_t>(link.as_int()) == i) {
            const Value none;
            EntityReader(none, where_of(std::to_string(i), entities[i]->gml_local_id))
                .fail("decoration_of", "musi byc numerem (od 0) innej encji z listy albo null");
        }
        entities[i]->decoration_of = entities[static_cast<std::size_t>(link.as_int())];
    }
}

/// Reads each entity as the parser hands it over.  The first failure is kept
/// and thrown only after the document's own checks, as when the whole
/// document is read first.
class EntityCollector : public json::ListItemSink {
public:
    void begin() override {
        entities.clear();
        links.clear();
        failure = nullptr;
        count = 0;
    }

    void item(Value object) override {
        const std::size_t i = count++;
        if (failure) {
            return;
        }
        try {
            entities.push_back(read_entity(object, std::to_string(i)));
            if (auto link = decoration_link(object, i)) {
                links.push_back(std::move(*link));
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }

    EntityList entities;
    std::vector<DecorationLink> links;
    std::exception_ptr failure;
    std::size_t count = 0;
};

/// Texts up to this length are shared between the values that hold them;
/// longer ones (the source features) stay each in its own value, as a reader
/// of them may key on the value's payload.
constexpr std::size_t kSharedText = 256;

/// Whether two values read from JSON are the same to the last bit (kinds,
/// key order, the bits of each float; Python's equality takes 1 == 1.0) and
/// hold no text longer than kSharedText.
bool same_value(const Value& a, const Value& b) {
    if (a.kind() != b.kind() || a.is_big_int() != b.is_big_int()) {
        return false;
    }
    switch (a.kind()) {
    case ValueKind::None:
        return true;
    case ValueKind::Bool:
        return a.as_bool() == b.as_bool();
    case ValueKind::Int:
        return a.is_big_int() ? a.as_big_int() == b.as_big_int() : a.as_int() == b.as_int();
    case ValueKind::Float:
        return std::bit_cast<std::uint64_t>(a.as_float()) ==
               std::bit_cast<std::uint64_t>(b.as_float());
    case ValueKind::Str:
        return a.str_bytes() <= kSharedText && a.as_str() == b.as_str();
    case ValueKind::List:
    case ValueKind::Tuple:
        return std::ranges::equal(a.elements(), b.elements(), same_value);
    case ValueKind::Map:
        return a.size() == b.size() &&
               std::ranges::equal(a.as_map(), b.as_map(), [](const auto& x, const auto& y) {
                   return x.first == y.first && same_value(x.second, y.second);
               });
    default:
        return false;
    }
}

struct PairHash {
    std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& bits) const noexcept {
        return std::hash<std::uint64_t>{}(bits.first * 0x9E3779B97F4A7C15ULL ^ bits.second);
    }
};

/// Reads an entity file from the events of the stream reader straight into
/// the entities' fields: no map of values per entity.  The fields that hold
/// values (the attribute maps, the hatch loops, the children, the link) are
/// built as parse() builds them, and so are the document's own fields.
/// Whatever read_entity or the document's reading might refuse (a field of
/// another kind, an unknown or repeated key, a point out of reach, a repeated
/// member of the document) stops it with false: the caller then reads the
/// text the whole way, which names the fault.  Equal texts (but the long
/// ones), points, empty containers and attribute members of entities read
/// close together are one value, which copy-on-write keeps apart at a change.
class EntityEvents {
public:
    bool null() {
        if (m_depth > 0) {
            return flush() && m_values.null();
        }
        if (m_state == State::Entity) {
            switch (m_slot.kind) {
            case FieldKind::Text:
            case FieldKind::Points:
            case FieldKind::Bulges:
                // The default, or nothing.
                return true;
            case FieldKind::Any:
            case FieldKind::Children:
            case FieldKind::Link:
                return field_value(Value());
            default:
                return false;
            }
        }
        return value_event([&] { return m_values.null(); });
    }
    bool boolean(bool value) {
        if (m_depth > 0) {
            return flush() && m_values.boolean(value);
        }
        if (m_state == State::Entity && m_slot.kind == FieldKind::Bool) {
            m_entity.get()->*kBoolMembers[m_slot.index] = value;
            return true;
        }
        return value_event([&] { return m_values.boolean(value); });
    }
    bool number_integer(std::int64_t value) {
        if (m_depth > 0) {
            return flush() && m_values.number_integer(value);
        }
        return whole(value, [&] { return m_values.number_integer(value); });
    }
    bool number_unsigned(std::uint64_t value) {
        if (m_depth > 0) {
            return flush() && m_values.number_unsigned(value);
        }
        const auto as_value = [&] { return m_values.number_unsigned(value); };
        if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return whole(static_cast<std::int64_t>(value), as_value);
        }
        return value_event(as_value);
    }
    bool number_float(double value, const std::string& text) {
        // A whole number too long for 64 bits is an int of its own.
        const bool fraction = text.find_first_of(".eE") != std::string::npos;
        if (m_depth > 0) {
            if (fraction && m_opened == Opened::List && m_floats < m_held.size()) {
                m_held[m_floats++] = value;
                return true;
            }
            return flush() && m_values.number_float(value, text);
        }
        if (fraction && real(value)) {
            return true;
        }
        return value_event([&] { return m_values.number_float(value, text); });
    }
    bool string(std::string& text) {
        if (m_depth > 0) {
            return flush() && text_value(text);
        }
        if (m_state == State::Entity && m_slot.kind == FieldKind::Text) {
            // At its own size, and the reader keeps its room for the next.
            m_entity.get()->*kTextMembers[m_slot.index] = std::string(text);
            return true;
        }
        return value_event([&] { return text_value(text); });
    }
    bool key(std::string& text) {
        if (m_depth > 0) {
            std::string own(text);
            return flush() && m_values.key(own);
        }
        if (m_state == State::Document) {
            m_key = text;
            return std::ranges::none_of(m_members,
                                        [&](const auto& member) { return member.first == text; });
        }
        // The fields mostly come in the writer's order: the one after the
        // last is tried first.
        const FieldTable& fields = field_table();
        const std::size_t next = m_seen.any() ? m_slot.bit + std::size_t{1} : 0;
        if (next < fields.names.size() && fields.names[next] == text) {
            m_slot = fields.slots[next];
        } else {
            const auto found = fields.by_name.find(text);
            if (found == fields.by_name.end()) {
                return false;
            }
            m_slot = found->second;
        }
        if (m_seen.test(m_slot.bit)) {
            return false;
        }
        m_seen.set(m_slot.bit);
        return true;
    }
    bool start_object(std::size_t) {
        switch (m_state) {
        case State::Start:
            m_state = State::Document;
            return true;
        case State::Entities:
            begin_entity();
            return true;
        default:
            return open(Opened::Map);
        }
    }
    bool end_object() {
        if (m_depth > 0) {
            return close([&] { return m_values.end_object(); });
        }
        if (m_state == State::Entity) {
            m_state = State::Entities;
            return end_entity();
        }
        if (m_state == State::Document) {
            m_state = State::End;
            return true;
        }
        return false;
    }
    bool start_array(std::size_t) {
        if (m_depth == 0) {
            if (m_state == State::Document && m_key == "entities") {
                m_members.emplace_back(m_key, Value::list());
                m_state = State::Entities;
                return true;
            }
            if (m_state == State::InPoints) {
                begin_point(State::InPoints);
                return true;
            }
            if (m_state == State::Entity) {
                switch (m_slot.kind) {
                case FieldKind::Points:
                    m_points.clear();
                    m_state = State::InPoints;
                    return true;
                case FieldKind::Pair:
                    begin_point(State::Entity);
                    return true;
                case FieldKind::Bulges:
                    m_reals.clear();
                    m_state = State::InReals;
                    return true;
                default:
                    break;
                }
            }
        }
        return open(Opened::List);
    }
    bool end_array() {
        if (m_depth > 0) {
            return close([&] { return m_values.end_array(); });
        }
        switch (m_state) {
        case State::Entities:
            m_state = State::Document;
            return true;
        case State::InPoints:
            m_entity.get()->*kPointsMembers[m_slot.index] = m_points;
            m_state = State::Entity;
            return true;
        case State::InReals:
            m_entity->bulges = m_reals;
            m_state = State::Entity;
            return true;
        case State::InPoint:
            return end_point();
        default:
            return false;
        }
    }

    /// Once the text is read: the document's own fields, its list empty.
    Value document() {
        Value document = Value::map();
        ValueMap& map = document.mutable_map();
        map.reserve(m_members.size());
        for (auto& [key, value] : m_members) {
            map.set(std::move(key), std::move(value));
        }
        return document;
    }

    EntityList entities;
    std::vector<DecorationLink> links;

private:
    enum class State { Start, Document, Entities, Entity, InPoints, InPoint, InReals, End };
    enum class Opened { None, Map, List };
    // Past this depth the whole reading (and its depth limit) takes over.
    static constexpr std::size_t kMaxDepth = 900;

    /// A number that is an int of 64 bits.
    template <typename AsValue> bool whole(std::int64_t value, const AsValue& as_value) {
        if (m_state == State::Entity && m_slot.kind == FieldKind::Int) {
            if (value < std::numeric_limits<int>::min() ||
                value > std::numeric_limits<int>::max()) {
                return false;
            }
            m_entity.get()->*kIntMembers[m_slot.index] = static_cast<int>(value);
            return true;
        }
        return real(static_cast<double>(value)) || value_event(as_value);
    }
    /// A number where a float is read; false elsewhere.
    bool real(double value) {
        switch (m_state) {
        case State::Entity:
            if (m_slot.kind != FieldKind::Real) {
                return false;
            }
            m_entity.get()->*kRealMembers[m_slot.index] = value;
            return true;
        case State::InPoint:
            if (m_count == 2) {
                return false;
            }
            m_coordinates[m_count++] = value;
            return true;
        case State::InReals:
            m_reals.push_back(value);
            return true;
        default:
            return false;
        }
    }

    /// Whether a value (not a field of its own kind) goes where the reading stands.
    bool takes_value() const {
        if (m_state == State::Document) {
            return true;
        }
        return m_state == State::Entity &&
               (m_slot.kind == FieldKind::Map || m_slot.kind == FieldKind::Any ||
                m_slot.kind == FieldKind::Children || m_slot.kind == FieldKind::Link);
    }
    /// A scalar that is a value of its own.
    template <typename Event> bool value_event(const Event& event) {
        return takes_value() && event() && field_value(m_values.take());
    }
    /// A container opens; it is handed to the value builder only once it
    /// holds more than an empty one or a pair of floats does.
    bool open(Opened container) {
        if ((m_depth == 0 && !takes_value()) || !flush() || ++m_depth > kMaxDepth) {
            return false;
        }
        m_opened = container;
        return true;
    }
    /// Hands a container held back over to the value builder.
    bool flush() {
        if (m_opened == Opened::None) {
            return true;
        }
        const bool map = m_opened == Opened::Map;
        m_opened = Opened::None;
        if (!(map ? m_values.start_object() : m_values.start_array())) {
            return false;
        }
        for (std::size_t i = 0; i < m_floats; ++i) {
            if (!m_values.value(Value(m_held[i]))) {
                return false;
            }
        }
        m_floats = 0;
        return true;
    }
    template <typename Event> bool close(const Event& event) {
        if (m_opened != Opened::None && (m_opened == Opened::Map || m_floats != 1)) {
            // An empty container, or a pair of floats (a point): one value
            // for all that are the same.
            const Value done = m_opened == Opened::Map ? m_empty_map
                               : m_floats == 0         ? m_empty_list
                                                       : pair_value(m_held[0], m_held[1]);
            m_opened = Opened::None;
            m_floats = 0;
            return --m_depth > 0 ? m_values.value(done) : field_value(done);
        }
        return flush() && event() && (--m_depth > 0 || field_value(m_values.take()));
    }
    /// A value finished where the reading stands.
    bool field_value(Value value) {
        if (m_state == State::Document) {
            m_members.emplace_back(m_key, std::move(value));
            return true;
        }
        switch (m_slot.kind) {
        case FieldKind::Map:
            if (!value.is_map()) {
                return false;
            }
            m_entity.get()->*kMapMembers[m_slot.index] = std::move(value);
            return true;
        case FieldKind::Any:
            m_entity.get()->*kAnyMembers[m_slot.index] = std::move(value);
            return true;
        case FieldKind::Children:
            m_children = std::move(value);
            return true;
        case FieldKind::Link:
            m_link = std::move(value);
            return true;
        default:
            return false;
        }
    }

    /// A text as a value, shared with the equal texts read before it.
    bool text_value(std::string& text) {
        if (text.size() > kSharedText) {
            // A copy of its own size: the reader keeps its room for the next.
            std::string own(text);
            return m_values.string(own);
        }
        auto found = m_texts.find(std::string_view(text));
        if (found == m_texts.end()) {
            Value value(text);
            const std::string_view key = value.as_str();
            found = m_texts.emplace(key, std::move(value)).first;
        }
        return m_values.value(found->second);
    }
    /// A point as a value, shared with the equal points read before it.
    Value pair_value(double x, double y) {
        const std::pair key{std::bit_cast<std::uint64_t>(x), std::bit_cast<std::uint64_t>(y)};
        auto found = m_pairs.find(key);
        if (found == m_pairs.end()) {
            found = m_pairs.emplace(key, Value::list({Value(x), Value(y)})).first;
        }
        return found->second;
    }

    /// The members of `original` that are the same as those of `current`
    /// under their keys take the values of `current`: one payload for both.
    static void share_members(Value& original, const Value& current) {
        if (!original.is_map() || !current.is_map()) {
            return;
        }
        for (auto&& [key, value] : original.mutable_map()) {
            const Value* now = current.find(key);
            if (now != nullptr && same_value(value, *now)) {
                value = *now;
            }
        }
    }

    /// The lists and maps under the keys of `attributes` take the values
    /// of the same ones read before (other entities' points, contexts, ...).
    void share_across(Value& attributes) {
        if (!attributes.is_map()) {
            return;
        }
        for (auto&& [key, value] : attributes.mutable_map()) {
            if (!(value.is_map() || value.is_sequence()) || value.empty()) {
                continue;
            }
            const auto hash = shape_hash(value);
            if (!hash) {
                continue;
            }
            auto [found, last] = m_containers.equal_range(*hash);
            while (found != last && !same_value(found->second, value)) {
                ++found;
            }
            if (found != last) {
                value = found->second;
            } else {
                m_containers.emplace(*hash, value);
            }
        }
    }
    /// A hash of what same_value compares, or nothing for a value it never
    /// takes as the same (a long text, an int beyond 64 bits, ...).
    static std::optional<std::size_t> shape_hash(const Value& value) {
        const auto mix = [](std::size_t seed, std::size_t more) {
            return seed ^ (more + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2));
        };
        const auto kind = static_cast<std::size_t>(value.kind());
        switch (value.kind()) {
        case ValueKind::None:
            return kind;
        case ValueKind::Bool:
            return mix(kind, value.as_bool() ? 1 : 0);
        case ValueKind::Int:
            if (value.is_big_int()) {
                return std::nullopt;
            }
            return mix(kind, static_cast<std::size_t>(value.as_int()));
        case ValueKind::Float:
            return mix(kind, std::bit_cast<std::uint64_t>(value.as_float()));
        case ValueKind::Str:
            if (value.str_bytes() > kSharedText) {
                return std::nullopt;
            }
            return mix(kind, std::hash<std::string>{}(value.as_str()));
        case ValueKind::List:
        case ValueKind::Tuple: {
            std::size_t seed = kind;
            for (const auto& item : value.elements()) {
                const auto more = shape_hash(item);
                if (!more) {
                    return std::nullopt;
                }
                seed = mix(seed, *more);
            }
            return seed;
        }
        case ValueKind::Map: {
            std::size_t seed = kind;
            for (const auto& [key, item] : value.as_map()) {
                const auto more = shape_hash(item);
                if (!more) {
                    return std::nullopt;
                }
                seed = mix(mix(seed, std::hash<std::string>{}(key)), *more);
            }
            return seed;
        }
        default:
            return std::nullopt;
        }
    }

    void begin_entity() {
        m_entity = kal::host::sheet_items::make_entity();
        // read_entity takes one serial more, for its defaults: the entities
        // get the serials they got when read that way.
        { const DxfEntity defaults; }
        m_seen.reset();
        m_children = Value();
        m_link = Value();
        m_state = State::Entity;
    }
    bool end_entity() {
        static const FieldSlot type = field_table().by_name.at("entity_type");
        static const FieldSlot points = field_table().by_name.at("points");
        DxfEntity& ent = *m_entity;
        if (!m_seen.test(type.bit) || !m_seen.test(points.bit) ||
            !(ent.gml_original_attributes.is_none() || ent.gml_original_attributes.is_map())) {
            return false;
        }
        const std::size_t position = entities.size();
        if (!m_children.is_none()) {
            if (!m_children.is_sequence()) {
                return false;
            }
            try {
                std::size_t i = 0;
                for (const auto& child : m_children.elements()) {
                    ent.children.push_back(read_entity(
                        child, std::to_string(position) + "].children[" + std::to_string(i++)));
                }
            } catch (...) {
                return false;
            }
        }
        share_across(ent.gml_attributes);
        share_members(ent.gml_original_attributes, ent.gml_attributes);
        share_across(ent.gml_original_attributes);
        if (!m_link.is_none()) {
            links.push_back(DecorationLink{position, std::move(m_link)});
        }
        entities.push_back(std::move(m_entity));
        if (entities.size() % kSharedEntities == 0) {
            m_texts.clear();
            m_pairs.clear();
            m_containers.clear();
        }
        return true;
    }

    void begin_point(State after) {
        m_count = 0;
        m_after_point = after;
        m_state = State::InPoint;
    }
    bool end_point() {
        if (m_count != 2 || !within_coordinate_reach(m_coordinates[0], m_coordinates[1])) {
            return false;
        }
        const Point point{m_coordinates[0], m_coordinates[1]};
        m_state = m_after_point;
        if (m_state == State::InPoints) {
            m_points.push_back(point);
        } else {
            m_entity.get()->*kPairMembers[m_slot.index] = point;
        }
        return true;
    }

    State m_state = State::Start;
    /// The document's members so far, and the key of the next one.
    std::vector<std::pair<std::string, Value>> m_members;
    std::string m_key;
    /// The entity being read, the fields it has had and the one now read.
    EntityPtr m_entity;
    std::bitset<96> m_seen;
    FieldSlot m_slot{};
    Value m_children;
    Value m_link;
    /// Values being built, and how deep in them the reading stands.
    json::detail::ValueEvents m_values;
    std::size_t m_depth = 0;
    /// The short texts read so far, each as one value that all share.
    /// The texts and points are shared among the entities read close
    /// together, and forgotten every so many entities: the tables stay small.
    static constexpr std::size_t kSharedEntities = 1024;
    std::unordered_map<std::string_view, Value> m_texts;
    std::unordered_map<std::pair<std::uint64_t, std::uint64_t>, Value, PairHash> m_pairs;
    std::unordered_multimap<std::size_t, Value> m_containers;
    /// The empty containers, one for all.
    const Value m_empty_map = Value::map();
    const Value m_empty_list = Value::list();
    /// A container held back, and the floats it has had so far.
    Opened m_opened = Opened::None;
    std::array<double, 2> m_held{};
    std::size_t m_floats = 0;
    PointList m_points;
    std::vector<double> m_reals;
    std::array<double, 2> m_coordinates{};
    std::size_t m_count = 0;
    State m_after_point = State::Entity;
};

} // namespace

EntityList entities_from_json(const Value& document) {
    const Value& items = entity_items(document);
    EntityList entities;
    entities.reserve(items.size());
    std::vector<DecorationLink> links;
    for (std::size_t i = 0; i < items.size(); ++i) {
        entities.push_back(read_entity(items.at(i), std::to_string(i)));
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (auto link = decoration_link(items.at(i), i)) {
            links.push_back(std::move(*link));
        }
    }
    link_decorations(entities, links);
    return entities;
}

EntityList entities_from_json_stream(std::istream& in, bool strict) {
    const std::istream::pos_type start = in.tellg();
    if (start != std::istream::pos_type(-1)) {
        // Straight into the entities first; what that reading does not take
        // is read again the whole way, which takes it or names its fault.
        EntityEvents events;
        if (json::detail::StreamReader<EntityEvents>(in, events).read()) {
            (void)entity_items(events.document());
            link_decorations(events.entities, events.links);
            return std::move(events.entities);
        }
        in.clear();
        in.seekg(start);
    }
    EntityCollector collector;
    const Value document = strict ? json::parse_strict(in, "entities", collector)
                                  : json::parse(in, "entities", collector);
    (void)entity_items(document);
    if (collector.failure) {
        std::rethrow_exception(collector.failure);
    }
    link_decorations(collector.entities, collector.links);
    return std::move(collector.entities);
}

} // namespace kal::sketchboard::delta_publisher
