// The planner's view of drawing entities: status, kind, attributes, points,
// the register state before the edits, and two readers of texts.

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "operat/ledger_change_outline/detail/internal.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"

namespace kal::operat::ledger_change_outline {

std::string status(const Entity& ent) { return ent.gml_status; }

bool is_main(const Entity& ent) {
    if (ent.is_decoration) {
        return false;
    }
    // Exact comparison: "text" in lower case counts as a main entity.
    return !detail::in_list(TEXT_TYPES(), ent.entity_type);
}

Value attrs(const Entity& ent) {
    // A copy of the map shares its values (copy-on-write), as the record is
    // new but its values are the entity's.
    if (ent.gml_attributes.is_map() && kal::py::truthy(ent.gml_attributes)) {
        return ent.gml_attributes;
    }
    return Value::map();
}

Value orig_attrs(const Entity& ent) {
    if (ent.gml_original_attributes.is_map() && kal::py::truthy(ent.gml_original_attributes)) {
        return ent.gml_original_attributes;
    }
    return attrs(ent);
}

PointList xy(const PointList& points) { return points; }

PointList xy(const Value& points) {
    PointList pairs;
    if (!kal::py::truthy(points)) {
        return pairs;
    }
    for (const Value& point : points.elements()) {
        if (!point.is_sequence()) {
            throw kal::TypeError("Punkt nie jest listą współrzędnych (jest: " +
                                 kal::py::rodzaj_wartosci(point) + ")");
        }
        pairs.emplace_back(detail::float_of(point.at(0)), detail::float_of(point.at(1)));
    }
    return pairs;
}

EntityPtr old_view(const Entity& ent) {
    // The copy shares the attribute maps (copy-on-write) and the children;
    // only the replaced fields are new.
    auto view = std::make_shared<Entity>(ent);
    if (!ent.gml_original_points.empty()) {
        view->points = ent.gml_original_points;
    }
    if (kal::py::truthy(ent.gml_original_attributes)) {
        view->gml_attributes = ent.gml_original_attributes;
    }
    view->gml_status = "from_gml";
    view->invalidate_bbox();
    return view;
}

EntityList stan_encji(const EntityList& entities, const std::string& stan) {
    EntityList state;
    if (stan == "stary") {
        state.reserve(entities.size());
        for (const EntityPtr& ent : entities) {
            if (status(*ent) != "new") {
                state.push_back(old_view(*ent));
            }
        }
        return state;
    }
    if (stan == "nowy") {
        state.reserve(entities.size());
        for (const EntityPtr& ent : entities) {
            if (status(*ent) != "deleted") {
                state.push_back(ent);
            }
        }
        return state;
    }
    throw kal::ValueError("Nieznany stan: " + stan);
}

namespace {

bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

/// Whether the text is a plain decimal number: an optional sign, ASCII digits
/// with at most one point among or after them (at least one digit), and an
/// optional exponent; or the words for infinity and not-a-number.  Digit
/// group separators ("1_000") and digits of other scripts are no part of it.
bool plain_decimal(std::string_view text) {
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        ++at;
    }
    const std::string word = kal::text::lower(text.substr(at));
    if (word == "inf" || word == "infinity" || word == "nan") {
        return true;
    }
    std::size_t digits = 0;
    bool point = false;
    for (; at < text.size(); ++at) {
        if (ascii_digit(text[at])) {
            ++digits;
        } else if (text[at] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0) {
        return false;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            ++at;
        }
        std::size_t exponent = 0;
        for (; at < text.size() && ascii_digit(text[at]); ++at) {
            ++exponent;
        }
        if (exponent == 0) {
            return false;
        }
    }
    return at == text.size();
}

} // namespace

std::optional<double> parse_area_ha(const Value& value) {
    if (value.is_none()) {
        return std::nullopt;
    }
    const std::string text =
        kal::text::replace_all(kal::text::py_strip(kal::py::py_str(value)), ",", ".");
    if (!plain_decimal(text)) {
        return std::nullopt;
    }
    try {
        return kal::py::py_float(text);
    } catch (const kal::ValueError&) {
        // A text that is no number gives none.
        return std::nullopt;
    }
}

std::string krotki_numer(const Value& identyfikator) {
    const std::string s = kal::text::py_strip(kal::py::text_or_empty(identyfikator));
    const auto first_dot = s.find('.');
    if (first_dot == std::string::npos) {
        return s;
    }
    if (s.substr(0, first_dot).find('_') == std::string::npos) {
        return s;
    }
    return s.substr(s.rfind('.') + 1);
}

} // namespace kal::operat::ledger_change_outline
