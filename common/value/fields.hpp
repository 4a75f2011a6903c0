#pragma once

// The checks a reader of an outside input makes of each value where it reads
// it (a field of a JSON file a command takes, a column of a field list): a
// number finite, within its range and given as a number or as the text of
// one, read exactly; a whole number within its range; a date of the calendar
// in the forms the command line takes; a text present where it is required;
// the keys of a record those the input knows.  A value that fails is refused
// by one Polish sentence naming the place (the file and the record), the
// field, what the field expects and what was found, never by the value
// layer's own words.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/value/datetime.hpp"
#include "common/value/decimal.hpp"
#include "common/value/value.hpp"

namespace kal::fields {

/// "pole „<field>” musi być <expected>, a jest: <what was found>", the found
/// value named as py::rodzaj_wartosci names it (null as "brak wartości
/// (null)").
std::string field_refusal(std::string_view field, std::string_view expected, const Value& found);

/// "<where>: " and field_refusal().
std::string refusal(std::string_view where, std::string_view field, std::string_view expected,
                    const Value& found);

/// Throws ValueError with refusal().
[[noreturn]] void refuse(std::string_view where, std::string_view field, std::string_view expected,
                         const Value& found);

/// The range and the wording of a number field.
struct NumberRule {
    /// What the field expects, as the refusal says it ("liczbą hektarów ...").
    std::string_view expected;
    /// The bounds, both taken, as decimal texts.
    std::string_view min;
    std::string_view max;
    /// Whether a text may carry the unit "ha" after the number.
    bool hectares = false;
};

/// An area in hectares: from 0 to 10^8 ha (more than the area of the country).
extern const NumberRule HECTARES;
/// An area in square metres (a built-up area): from 0 to 10^9 m².
extern const NumberRule SQUARE_METRES;
/// A coordinate in metres: at most 10^9 m from the origin, as every reader of
/// positions takes them.
extern const NumberRule COORDINATE;
/// A length, a height or a deviation in metres, of either sign: as a coordinate.
extern const NumberRule METRES;

/// The exact decimal a value gives: a JSON number (a whole number of any
/// size, a finite floating-point number as the shortest decimal that reads
/// back to it) or a text of one (blanks around it, a sign, digits with a
/// decimal point or comma, an exponent; with `hectares` the unit "ha"
/// after it).  Nothing for any other value: a truth value, NaN, an
/// infinity, a text such as "NaN", "inf" or "jutro".
std::optional<dec::Decimal> exact_number(const Value& value, bool hectares = false);

/// The refusal of a number that is not one of the rule, or nothing.
std::optional<std::string> number_problem(const Value& value, std::string_view field,
                                          const NumberRule& rule);

/// The refusal of a value that is no whole number from `min` to `max` (a
/// JSON whole number or the text of one: an optional sign and digits), or
/// nothing.
std::optional<std::string> integer_problem(const Value& value, std::string_view field,
                                           std::int64_t min, std::int64_t max);

/// A day of the calendar written "d.m.rrrr" or "rrrr-m-d" (day and month of
/// one or two digits, a four-digit year), blanks around it allowed; nothing
/// for any other text.
std::optional<Date> calendar_date(std::string_view text);

/// Whether the text is a range of days of one month, "d-d.m.rrrr" (the first
/// day before the second, both of the calendar), as a survey of several
/// days is dated.
bool days_range(std::string_view text);

/// The forms a date field takes, as its refusal names them.
inline constexpr std::string_view DATE_FORMS = "dd.mm.rrrr albo rrrr-mm-dd";

/// Whether a value that is present may be null.
enum class Null { refused, taken };

/// The fields of one record (a JSON object) of an input, checked as they are
/// read.  A field that is missing gives nothing (or null); a field that is
/// present must hold a value of its kind, null included unless the field
/// takes null.
class Record {
public:
    /// `where` names the file and the record ("Plik a.json (--change)",
    /// "Plik b.json (--children), rekord [2]").  Refuses a value that is no
    /// JSON object.
    Record(const Value& record, std::string where);

    const std::string& where() const { return m_where; }
    const Value& value() const { return m_record; }

    /// Refuses the first key that is not among `known`, naming it and the
    /// keys the record takes.
    void only_keys(std::initializer_list<std::string_view> known) const;

    /// The field's value, or nullptr when the record lacks it.
    const Value* find(std::string_view field) const;

    /// A number of the rule, as given (null when missing).
    Value number(std::string_view field, const NumberRule& rule, Null null = Null::refused) const;
    /// A whole number from `min` to `max`: a JSON whole number or the text
    /// of one (an optional sign and digits).
    std::optional<std::int64_t> integer(std::string_view field, std::int64_t min,
                                        std::int64_t max) const;
    /// A text, not empty when `required` (then also present).
    std::optional<std::string> text(std::string_view field, bool required = false) const;
    /// A text among `choices`, when present.
    std::optional<std::string> choice(std::string_view field,
                                      std::initializer_list<std::string_view> choices) const;
    /// A text or a number (numbers, identifiers), as given (null when missing).
    Value text_or_number(std::string_view field) const;
    /// A truth value: a boolean (or, with `numbers`, 0 or 1).
    std::optional<bool> truth(std::string_view field, bool numbers = false) const;
    /// A date of the calendar in one of DATE_FORMS (with `range_of_days`
    /// also "dd-dd.mm.rrrr"), as given; the empty text taken as no date.
    std::optional<std::string> date(std::string_view field, bool range_of_days = false) const;
    /// A JSON object or a list, as given (null when missing).
    Value object(std::string_view field) const;
    Value list(std::string_view field) const;
    /// A list of texts.
    Value texts(std::string_view field) const;

    /// Refuses the field's value with what it expects.
    [[noreturn]] void refuse(std::string_view field, std::string_view expected,
                             const Value& found) const;

private:
    /// The present value, refused when it is null (and null is refused).
    const Value* present(std::string_view field, std::string_view expected,
                         Null null = Null::refused) const;

    /// The present value when `is` takes it, refused otherwise.
    Value of_kind(std::string_view field, std::string_view expected,
                  bool (*is)(const Value&)) const;

    const Value& m_record;
    std::string m_where;
};

/// The kind of a field of a table, with the check Record gives it.
enum class FieldKind {
    number,         // Record::number with the field's `rule`
    integer,        // Record::integer from `min` to `max`
    text,           // Record::text (`required`: not empty)
    choice,         // Record::choice among `choices`
    truth,          // Record::truth
    date,           // Record::date
    date_or_days,   // Record::date with a range of days
    text_or_number, // Record::text_or_number
    object,         // Record::object (any keys)
    list,           // Record::list (any items)
    texts,          // Record::texts
    records,        // a list of records, each through `items`
    record,         // one record through `items`
};

struct FieldTable;

/// One field of an input, declared once: its key, its kind and range,
/// whether it is required and whether null is taken.
struct Field {
    std::string_view key;
    FieldKind kind = FieldKind::text;
    const NumberRule* rule = nullptr;
    std::int64_t min = 0;
    std::int64_t max = 0;
    std::vector<std::string_view> choices{};
    /// The record must hold the field (a text: not empty).
    bool required = false;
    Null null = Null::refused;
    /// The table of the records of `records` and `record`.
    const FieldTable* items = nullptr;
};

/// The fields of one kind of record of an input (a JSON file an option
/// names, or the records within one): every key the record takes.  A file
/// read through its table has each present field checked by its kind and
/// every other key refused, whatever part of it the command goes on to use.
struct FieldTable {
    /// The name the record is known by in a refusal ("klasoużytek").
    std::string_view name;
    std::vector<Field> fields;
    /// What the file holds: one such record, a list of them, or an object
    /// from keys of the user's (parcel numbers) to lists of them.
    enum class Shape { record, list, keyed_lists };
    Shape shape = Shape::record;
    /// Keys beyond `fields` are the record's own (a point's attributes),
    /// taken as they are.
    bool open = false;
    /// The record must hold at least one of these keys with a value (not
    /// null, not an empty text): a point's number under "id" or "numer".
    std::vector<std::string_view> one_of{};

    /// Checks `value` (a record, a list of them or lists of them by key, as
    /// `shape` says) named by `where` ("Plik a.json (--answers)");
    /// ValueError with the refusal of the first field that fails.
    void check(const Value& value, const std::string& where) const;

    /// The field named `key`; null when none.
    const Field* field(std::string_view key) const;

    /// The table as data ({"nazwa", "ksztalt", "pola": [{"klucz", "rodzaj",
    /// "min", "max", "wybory", "wymagane", "null", "pozycje"}]}), as the
    /// checks of every input read it.
    Value describe() const;

private:
    void check_record(const Value& value, const std::string& where) const;
    void check_list(const Value& value, const std::string& where) const;
};

} // namespace kal::fields
