#pragma once

// Python's semantics over kal::Value, one implementation each: truthiness,
// equality and hashing, str() and repr(), int().  Every module that mirrors a
// Python rule calls these instead of re-deriving it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/value/numbers.hpp"
#include "common/value/value.hpp"

namespace kal::py {

/// Python bool(value): None, False, 0, 0.0, "" and empty containers are false;
/// NaN, dates and opaque objects are true.
bool truthy(const Value& value);

/// None or the empty text.
bool is_null_or_empty_text(const Value& value);

/// "" when the value is falsy, else py_str(value).
std::string text_or_empty(const Value& value);

/// text_or_empty(value) with Python white space removed at both ends.
std::string trimmed_text(const Value& value);

/// Only the boolean true (1 and "true" do not count).
bool is_true_bool(const Value& value);

/// Python ==: bool/int/float compare numerically, NaN equals nothing, a text
/// never equals a number, a list never equals a tuple, maps compare key-wise
/// ignoring order, sets as sets, dates field-wise (aware date-times by
/// instant; naive never equals aware), opaque values by identity.
bool py_eq(const Value& a, const Value& b);

/// Python hash(), agreeing with py_eq: equal numbers of any kind hash alike
/// and -0.0 hashes like 0.0.  TypeError "unhashable type: 'list'" for lists,
/// sets and maps (and tuples holding them).
std::size_t py_hash(const Value& value);

/// Python str(value): a text unchanged, numbers as Python prints them,
/// "True"/"False"/"None", dates as "2024-01-05", containers in repr form.
std::string py_str(const Value& value);

/// Python repr(value): texts quoted and escaped as Python does, "[1, 'a']",
/// "(1,)", "{'k': v}", "{1, 2}", "set()", "datetime.date(2024, 1, 5)".
std::string py_repr(const Value& value);

/// Python repr() of a text.  Invalid UTF-8 bytes are shown as "\udcNN", the
/// way Python shows bytes it could not decode.
std::string py_repr_text(std::string_view text);

/// Python's type name: "NoneType", "bool", "int", "float", "str", "list",
/// "tuple", "set", "dict", "date", "datetime", or an opaque value's tag.
std::string py_type_name(const Value& value);

/// The kind of a value as a message to the user names it: "obiekt", "lista",
/// "tekst '...'", "liczba 5", "wartość logiczna", "brak wartości (null)".
/// Never the runtime's English type name.
std::string rodzaj_wartosci(const Value& value);

/// Python int(value), of any size: an Int stays, a Bool gives 0/1, a Float
/// truncates toward zero to the exact integer of the double (int(1e20) is
/// 100000000000000000000; OverflowError "cannot convert float infinity to
/// integer", ValueError "cannot convert float NaN to integer"), a Str goes
/// through py_int_value(text); other kinds raise TypeError.  The result is an
/// Int, held as int64 whenever it fits.
Value py_int_value(const Value& value);

/// Python int(text) in base 10, of any size (the text rules of py_int(text));
/// ValueError beyond BigInt::kMaxStrDigits digits, as Python.
Value py_int_value(std::string_view text);
inline Value py_int_value(const char* text) { return py_int_value(std::string_view(text)); }
inline Value py_int_value(const std::string& text) { return py_int_value(std::string_view(text)); }

/// py_int_value(value) for a caller that needs a machine integer (a count, an
/// index): OverflowError "Python int too large to convert to C long" when the
/// result does not fit int64.
std::int64_t py_int(const Value& value);

/// float() of a number (bool, int, float) or of a numeric text (the rules of
/// py_float); nothing for another kind or a text float() refuses.
std::optional<double> float_or_none(const Value& value);

/// Python + - * on numbers: int with int stays int, of any size, otherwise
/// float; bools count as ints.  TypeError "unsupported operand type(s) for +:
/// 'int' and 'str'" for non-numbers.
Value py_add(const Value& a, const Value& b);
Value py_sub(const Value& a, const Value& b);
Value py_mul(const Value& a, const Value& b);

} // namespace kal::py
