// The JSON form of drawing entities: every field of DxfEntity under its own
// name, decoration links as list indexes, children nested.

#include <cmath>
#include <exception>
#include <istream>
#include <limits>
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
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/change_analysis/register_entities.hpp"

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
        if (!v->is_int() || v->as_int() < std::numeric_limits<int>::min() ||
            v->as_int() > std::numeric_limits<int>::max()) {
            fail(field, "musi byc liczba calkowita");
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

/// The names of the entity form, hashed: each key of each entity is looked up.
const std::unordered_set<std::string_view>& known_fields() {
    static const std::unordered_set<std::string_view> fields = [] {
        std::unordered_set<std::string_view> names = {"bulges", "children", "decoration_of"};
#define KAL_NAME(name) names.insert(#name);
        KAL_TEXT_FIELDS(KAL_NAME)
        KAL_INT_FIELDS(KAL_NAME)
        KAL_REAL_FIELDS(KAL_NAME)
        KAL_BOOL_FIELDS(KAL_NAME)
        KAL_POINTS_FIELDS(KAL_NAME)
        KAL_PAIR_FIELDS(KAL_NAME)
        KAL_MAP_FIELDS(KAL_NAME)
        KAL_VALUE_FIELDS(KAL_NAME)
#undef KAL_NAME
        return names;
    }();
    return fields;
}

std::string describe(const Value& object, const std::string& position) {
    std::string where = "encja [" + position + "]";
    const Value* local = object.is_map() ? object.find("gml_local_id") : nullptr;
    if (local != nullptr && local->is_str() && !local->as_str().empty()) {
        where += " (lokalnyId=" + local->as_str() + ")";
    }
    return where;
}

EntityPtr read_entity(const Value& object, const std::string& position) {
    const std::string where = describe(object, position);
    if (!object.is_map()) {
        throw EntityFileError("Plik encji: " + where + " nie jest obiektem JSON");
    }
    const EntityReader reader(object, where);
    for (const auto& [key, value] : object.as_map()) {
        if (known_fields().count(key) == 0) {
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

} // namespace

Value entities_to_json(const EntityList& entities) {
    std::unordered_map<const DxfEntity*, std::size_t> index;
    for (std::size_t i = 0; i < entities.size(); ++i) {
        if (entities[i]) {
            index.emplace(entities[i].get(), i);
        }
    }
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

/// Lays out entities as json::dumps lays out entity_json's maps (non-ASCII
/// characters as they are), straight from their fields: no map is built.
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
                const std::unordered_map<const DxfEntity*, std::size_t>* index) const {
        const int inner = depth + 1;
        out.push_back('{');
        bool first = true;
        const auto key = [&](std::string_view quoted_key) {
            if (!first) {
                out.push_back(',');
            }
            first = false;
            newline(out, inner);
            out += quoted_key;
        };
#define KAL_KEY(name) key("\"" #name "\": ");
#define KAL_TEXT(name) KAL_KEY(name) json::append_quoted(out, ent.name, false);
#define KAL_INT(name) KAL_KEY(name) whole(out, ent.name);
#define KAL_REAL(name) KAL_KEY(name) json::append_float(out, ent.name);
#define KAL_BOOL(name) KAL_KEY(name) out += ent.name ? "true" : "false";
#define KAL_VALUE(name) KAL_KEY(name) json::append_dump(out, ent.name, m_options, inner);
#define KAL_POINTS(name) KAL_KEY(name) points(out, ent.name, inner);
#define KAL_PAIR(name) KAL_KEY(name) pair(out, ent.name, inner);
        KAL_TEXT_FIELDS(KAL_TEXT)
        KAL_INT_FIELDS(KAL_INT)
        KAL_REAL_FIELDS(KAL_REAL)
        KAL_BOOL_FIELDS(KAL_BOOL)
        KAL_MAP_FIELDS(KAL_VALUE)
        KAL_VALUE_FIELDS(KAL_VALUE)
        KAL_POINTS_FIELDS(KAL_POINTS)
        KAL_PAIR_FIELDS(KAL_PAIR)
#undef KAL_PAIR
#undef KAL_POINTS
#undef KAL_VALUE
#undef KAL_BOOL
#undef KAL_REAL
#undef KAL_INT
#undef KAL_TEXT
        key("\"bulges\": ");
        list(out, ent.bulges, inner, [&](double b, int) { json::append_float(out, b); });
        key("\"children\": ");
        std::vector<const DxfEntity*> children;
        for (const auto& child : ent.children) {
            if (child) {
                children.push_back(child.get());
            }
        }
        list(out, children, inner,
             [&](const DxfEntity* child, int at) { entity(out, *child, at, nullptr); });
        key("\"decoration_of\": ");
        out += link(ent, index);
#undef KAL_KEY
        newline(out, depth);
        out.push_back('}');
    }

    void newline(std::string& out, int depth) const {
        out.push_back('\n');
        out.append(m_indent * static_cast<std::size_t>(depth), ' ');
    }

private:
    template <typename Number> static void whole(std::string& out, Number value) {
        out += std::to_string(value);
    }

    /// The position of the entity's parent in `index`, or null.
    static std::string link(const DxfEntity& ent,
                            const std::unordered_map<const DxfEntity*, std::size_t>* index) {
        if (index != nullptr) {
            if (const auto parent = ent.decoration_of.lock()) {
                if (const auto it = index->find(parent.get()); it != index->end()) {
                    return std::to_string(it->second);
                }
            }
        }
        return "null";
    }

    /// A list `depth` levels down, each item written by `item(element, depth + 1)`.
    template <typename Items, typename Item>
    void list(std::string& out, const Items& items, int depth, const Item& item) const {
        if (items.empty()) {
            out += "[]";
            return;
        }
        out.push_back('[');
        bool first = true;
        for (const auto& element : items) {
            if (!first) {
                out.push_back(',');
            }
            first = false;
            newline(out, depth + 1);
            item(element, depth + 1);
        }
        newline(out, depth);
        out.push_back(']');
    }

    void pair(std::string& out, const Point& p, int depth) const {
        out.push_back('[');
        newline(out, depth + 1);
        json::append_float(out, p.first);
        out.push_back(',');
        newline(out, depth + 1);
        json::append_float(out, p.second);
        newline(out, depth);
        out.push_back(']');
    }

    void points(std::string& out, const PointList& items, int depth) const {
        list(out, items, depth, [&](const Point& p, int at) { pair(out, p, at); });
    }

    std::size_t m_indent;
    json::DumpOptions m_options;
};

} // namespace

void write_entities_json(std::ostream& out, const EntityList& entities, int indent) {
    std::unordered_map<const DxfEntity*, std::size_t> index;
    for (std::size_t i = 0; i < entities.size(); ++i) {
        if (entities[i]) {
            index.emplace(entities[i].get(), i);
        }
    }
    const EntityTextWriter writer(indent);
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
    if (version == nullptr || !version->is_int() || version->as_int() != 1) {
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
    std::string where;
};

/// The entity's link, when it has one.
std::optional<DecorationLink> decoration_link(const Value& object, std::size_t i) {
    const Value* link = object.find("decoration_of");
    if (link == nullptr || link->is_none()) {
        return std::nullopt;
    }
    return DecorationLink{i, *link, describe(object, std::to_string(i))};
}

/// Links second, once every entity exists.
void link_decorations(EntityList& entities, const std::vector<DecorationLink>& links) {
    for (const auto& [i, link, where] : links) {
        if (!link.is_int() || link.as_int() < 0 ||
            static_cast<std::size_t>(link.as_int()) >= entities.size() ||
            static_cast<std::size_t>(link.as_int()) == i) {
            const Value none;
            EntityReader(none, where)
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
