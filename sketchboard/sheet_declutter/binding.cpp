// The host binding of `uczytelnij_mape`: the parameters bound from
// positional and keyword arguments in the host language's order of checks,
// the values the typed options need checked, and only then the pass.

#include "sketchboard/sheet_declutter/binding.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "common/core/errors.hpp"
#include "common/value/py.hpp"

namespace kal::sketchboard::sheet_declutter {

namespace {

constexpr const char* FUNCTION = "uczytelnij_mape()";
constexpr std::size_t PARAMETER_COUNT = std::size(UCZYTELNIJ_MAPE_PARAMETERS);
// The required parameters are the first ones in the name table, so slots 0 and 1 are the ones that
// must be filled.
constexpr std::size_t REQUIRED_COUNT = 2;

using Slots = std::array<const Argument*, PARAMETER_COUNT>;

// The index found here is also the slot index, so the order of the name table fixes the slot
// numbers used in call_uczytelnij_mape.
std::optional<std::size_t> parameter_position(const std::string& name) {
    for (std::size_t i = 0; i < PARAMETER_COUNT; ++i) {
        if (name == UCZYTELNIJ_MAPE_PARAMETERS[i])
            return i;
    }
    return std::nullopt;
}

std::string quoted(std::size_t parameter) {
    return std::string("'") + UCZYTELNIJ_MAPE_PARAMETERS[parameter] + "'";
}

/// The names of the missing required parameters: 'a', 'a' and 'b'.
std::string missing_names(const std::vector<std::size_t>& missing) {
    std::string names;
    for (std::size_t i = 0; i < missing.size(); ++i) {
        // Two names are joined by "and" alone; three would read 'a', 'b', and 'c', with a comma
        // before the last "and".
        if (i > 0)
            names += missing.size() == 2 ? " and " : (i + 1 == missing.size() ? ", and " : ", ");
        names += quoted(missing[i]);
    }
    return names;
}

/// Every parameter that has an argument, in the order the host language
/// checks a call: keywords (unknown, given twice), then the number of
/// positional arguments, then the required parameters.
Slots bind_slots(const Arguments& arguments) {
    // Starts with every slot null, and null means "not given" from here on. The slots point into
    // the caller's arguments, so those must outlive them.
    Slots slots{};
    const std::size_t given = arguments.positional.size();
    // Surplus positional arguments are not stored, which keeps the index inside the array; they
    // are reported further down, after the keywords.
    for (std::size_t i = 0; i < given && i < PARAMETER_COUNT; ++i)
        slots[i] = &arguments.positional[i];
    // Bound by reference, so the address stored below is that of the value in arguments.keywords
    // and not of a loop copy.
    for (const auto& [name, value] : arguments.keywords) {
        const std::optional<std::size_t> position = parameter_position(name);
        if (!position)
            throw kal::TypeError(std::string(FUNCTION) + " got an unexpected keyword argument '" +
                                 name + "'");
        // Catches both a keyword that repeats a positional argument and the same keyword passed
        // twice. One positional argument plus the keyword entities fails here, since slot 0 is
        // already taken.
        if (slots[*position] != nullptr) {
            throw kal::TypeError(std::string(FUNCTION) + " got multiple values for argument '" +
                                 name + "'");
        }
        slots[*position] = &value;
    }
    // Comes after the keyword loop on purpose: eight positional arguments together with an unknown
    // keyword report the keyword.
    if (given > PARAMETER_COUNT) {
        throw kal::TypeError(std::string(FUNCTION) + " takes from " +
                             std::to_string(REQUIRED_COUNT) + " to " +
                             std::to_string(PARAMETER_COUNT) + " positional arguments but " +
                             std::to_string(given) + " were given");
    }
    // Looks at the slots and not at the positional count, so a required parameter given by keyword
    // counts as present.
    std::vector<std::size_t> missing;
    for (std::size_t i = 0; i < REQUIRED_COUNT; ++i) {
        if (slots[i] == nullptr)
            missing.push_back(i);
    }
    if (!missing.empty()) {
        throw kal::TypeError(std::string(FUNCTION) + " missing " + std::to_string(missing.size()) +
                             " required positional argument" + (missing.size() == 1 ? "" : "s") +
                             ": " + missing_names(missing));
    }
    return slots;
}

/// The host language's type name of an argument.
std::string type_name(const Argument& argument) {
    if (const auto* value = std::get_if<kal::Value>(&argument))
        return kal::py::py_type_name(*value);
    if (std::holds_alternative<std::vector<EntityPtr>>(argument))
        return "list";
    if (const auto* geometry = std::get_if<kal::geom::Geometry>(&argument))
        return geometry->geom_type();
    // The callback is the one alternative of Argument left at this point.
    return "function";
}

// Never returns, so callers may use the checked pointer right after the test without an else
// branch.
[[noreturn]] void wrong_kind(std::size_t parameter, const std::string& expected,
                             const Argument& argument) {
    throw kal::TypeError(std::string(FUNCTION) + " argument " + quoted(parameter) + " must be " +
                         expected + ", not " + type_name(argument));
}

const kal::Value* plain_value(const Argument* argument) {
    // std::get_if accepts a null pointer and returns null for it, so null here means either no
    // argument or one of another kind.
    return std::get_if<kal::Value>(argument);
}

/// A flag is read as the host language tests a condition: by its truth.
bool flag(const Slots& slots, std::size_t parameter, bool fallback) {
    const Argument* argument = slots[parameter];
    // The default applies only to an omitted argument. One that was passed, even None, is judged
    // by its truth.
    if (argument == nullptr)
        return fallback;
    if (const kal::Value* value = plain_value(argument))
        return kal::py::truthy(*value);
    if (const auto* entities = std::get_if<std::vector<EntityPtr>>(argument))
        return !entities->empty();
    if (const auto* geometry = std::get_if<kal::geom::Geometry>(argument))
        return !geometry->is_empty();
    // Only a callable gets this far, and it counts as true.
    return true;
}

int scale(const Slots& slots, std::size_t parameter, int fallback) {
    if (slots[parameter] == nullptr)
        return fallback;
    const kal::Value* value = plain_value(slots[parameter]);
    // The slot is known to be filled here, so it can be dereferenced for the message.
    if (value == nullptr || !value->is_int())
        wrong_kind(parameter, "int", *slots[parameter]);
    // The big integer test must stay first: it short-circuits, so as_int is read only for a value
    // that is not big. With a 32-bit int, 2147483647 passes and 2147483648 overflows.
    if (value->is_big_int() || value->as_int() < std::numeric_limits<int>::min() ||
        value->as_int() > std::numeric_limits<int>::max()) {
        throw kal::OverflowError("Python int too large to convert to C int");
    }
    return static_cast<int>(value->as_int());
}

// An omitted argument and an explicit None give the same result, a default-constructed callback.
// Any other plain value is a TypeError.
LegibilityProgressCallback callback(const Slots& slots, std::size_t parameter) {
    if (slots[parameter] == nullptr)
        return {};
    if (const auto* function = std::get_if<LegibilityProgressCallback>(slots[parameter]))
        return *function;
    const kal::Value* value = plain_value(slots[parameter]);
    if (value == nullptr || !value->is_none())
        wrong_kind(parameter, "callable or None", *slots[parameter]);
    return {};
}

} // namespace

LegibilityResult call_uczytelnij_mape(const Arguments& arguments) {
    // After this call slots 0 and 1 are not null, which the dereferences below rely on. The slot
    // numbers that follow are positions in UCZYTELNIJ_MAPE_PARAMETERS, so reordering that table
    // means changing them too.
    const Slots slots = bind_slots(arguments);

    const auto* entities = std::get_if<std::vector<EntityPtr>>(slots[0]);
    if (entities == nullptr)
        wrong_kind(0, "list", *slots[0]);
    // Tests only that the argument is a geometry, not which shape it has.
    const auto* extent_polygon = std::get_if<kal::geom::Geometry>(slots[1]);
    if (extent_polygon == nullptr)
        wrong_kind(1, "Polygon", *slots[1]);

    // An untouched set of options supplies the fallbacks, so default values are stated only in
    // LegibilityOptions. Arguments are converted in parameter order, so with several wrong values
    // the first one is reported.
    const LegibilityOptions defaults;
    LegibilityOptions options;
    options.generate_klasouzytki = flag(slots, 2, defaults.generate_klasouzytki);
    options.hide_egib_contour_labels = flag(slots, 3, defaults.hide_egib_contour_labels);
    options.drawing_scale = scale(slots, 4, defaults.drawing_scale);
    options.progress_callback = callback(slots, 5);
    // Omitted, the mode keeps its default; an explicit None is a plain value and is stored as
    // given. Entity lists, geometries and callables are refused.
    if (slots[6] != nullptr) {
        const kal::Value* mode = plain_value(slots[6]);
        if (mode == nullptr)
            wrong_kind(6, "str or None", *slots[6]);
        options.klasouzytki_mode = *mode;
    }
    // Reached only when every argument has been bound and converted, so a bad call fails before
    // the pass starts.
    return uczytelnij_mape(*entities, *extent_polygon, options);
}

} // namespace kal::sketchboard::sheet_declutter
