// The shared checks of outside values, where each is read.

#include "common/value/fields.hpp"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/value/py.hpp"

namespace kal::fields {

// Checks values that come from outside, already parsed into Value, and turns down a bad one with a
// Polish ValueError naming the place, the field, what was expected and what was found. The free
// functions judge a single value: numbers are compared as exact decimals, dates against the
// calendar. Record puts these checks behind lookups by key in one JSON object, while FieldTable
// walks a declared table of fields and calls Record for nearly every kind, descending into nested
// tables. Checking stops at the first problem. Accepted values are mostly handed back as they were
// written, so a number given as text stays text.
const NumberRule HECTARES{"liczbą hektarów od 0 do 100000000 (liczbą albo tekstem liczby)", "0",
                          "100000000", true};
// Bounds are kept as text and parsed to exact decimals at each check, and both ends are allowed.
// The last member is false here, so "500 ha" is refused as an area in square metres.
const NumberRule SQUARE_METRES{
    "liczbą metrów kwadratowych od 0 do 1000000000 (liczbą albo tekstem liczby)", "0", "1000000000",
    false};
const NumberRule COORDINATE{
    "liczbą metrów od -1000000000 do 1000000000 (liczbą albo tekstem liczby)", "-1000000000",
    "1000000000", false};
// A copy of the rule above, so it has to stay below the definition of COORDINATE.
const NumberRule METRES = COORDINATE;

// Only builds the message and leaves out the place, so that number_problem and integer_problem can
// return it and their callers put the place in front.
std::string field_refusal(std::string_view field, std::string_view expected, const Value& found) {
    return "pole \u201e" + std::string(field) + "\u201d musi być " + std::string(expected) +
           ", a jest: " + py::rodzaj_wartosci(found);
}

std::string refusal(std::string_view where, std::string_view field, std::string_view expected,
                    const Value& found) {
    return std::string(where) + ": " + field_refusal(field, expected, found);
}

// Leaves only by the exception. The Record methods that end in a refusal rely on this, having no
// return after it.
void refuse(std::string_view where, std::string_view field, std::string_view expected,
            const Value& found) {
    throw ValueError(refusal(where, field, expected, found));
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Four ASCII characters count as blank. Any other white space stays in the text and makes a number
// or date unreadable.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The result is a view into the caller's text, so it must not outlive that text.
std::string_view stripped(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

/// The text of a plain decimal number with a point, or nothing: a sign,
/// digits with one point or comma among or after them, an exponent.
std::optional<std::string> number_text(std::string_view text) {
    // The grammar here is narrower than that of Decimal::parse: "NaN", "Infinity", underscores and
    // digits of other scripts give nothing. "12,5" comes out as "12.5", and ".5" and "5." are both
    // taken.
    std::string out;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        out += text[i++];
    }
    std::size_t digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (is_digit(text[i])) {
            ++digits;
            out += text[i];
        } else if ((text[i] == '.' || text[i] == ',') && !point) {
            point = true;
            out += '.';
        } else {
            break;
        }
    }
    // A sign or a point alone, or an empty text, has no digits and is no number.
    if (digits == 0) {
        return std::nullopt;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        out += text[i++];
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            out += text[i++];
        }
        std::size_t exponent = 0;
        for (; i < text.size() && is_digit(text[i]); ++i, ++exponent) {
            out += text[i];
        }
        // An "e" must be followed by at least one digit: "1e3" and "1e-3" pass, "1e" and "1e+" do
        // not.
        if (exponent == 0) {
            return std::nullopt;
        }
    }
    // Anything left unread, such as a unit or an inner space, spoils the whole text.
    if (i != text.size()) {
        return std::nullopt;
    }
    return out;
}

/// Whole number of the digits, or nothing past `limit` digits or for a non-digit.
std::optional<int> small_number(std::string_view digits, std::size_t min_size,
                                std::size_t max_size) {
    // The size limit also keeps the sum below within int: callers here ask for at most four
    // digits, so the result is at most 9999. The lower limit makes a two-digit year fail.
    if (digits.size() < min_size || digits.size() > max_size) {
        return std::nullopt;
    }
    int out = 0;
    for (const char c : digits) {
        if (!is_digit(c)) {
            return std::nullopt;
        }
        out = out * 10 + (c - '0');
    }
    return out;
}

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Takes the optional results of small_number directly, so a piece that could not be read ends in
// no date without a test at each caller.
std::optional<Date> checked_date(std::optional<int> year, std::optional<int> month,
                                 std::optional<int> day) {
    static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (!year || !month || !day || *year < 1 || *month < 1 || *month > 12 || *day < 1) {
        return std::nullopt;
    }
    // February gains a day in leap years: 29.02.2024 passes, since 28 + 1 = 29, while 29.02.2023
    // and 29.02.1900 do not. The month was tested above, so the index stays within the table.
    const int last = DAYS[*month - 1] + (*month == 2 && is_leap(*year) ? 1 : 0);
    if (*day > last) {
        return std::nullopt;
    }
    return Date(*year, *month, *day);
}

/// The pieces of the text parted by `separator`.
std::vector<std::string_view> pieces(std::string_view text, char separator) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    // The loop runs one step past the last character so that the final piece is added too. Empty
    // pieces are kept: "1..2" gives three, and an empty text gives one empty piece.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == separator) {
            out.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

std::string integer_expected(std::int64_t min, std::int64_t max) {
    return "liczbą całkowitą od " + std::to_string(min) + " do " + std::to_string(max);
}

std::string known_list(std::initializer_list<std::string_view> known) {
    std::string out;
    for (const std::string_view key : known) {
        out += (out.empty() ? "" : ", ") + std::string(key);
    }
    return out;
}

} // namespace

// Gives nothing for whatever is not a finite number or a text of one. The order of the tests
// matters: a bool is turned away before the integer tests, and a big integer goes through its
// decimal text before as_int could be asked for an std::int64_t.
std::optional<dec::Decimal> exact_number(const Value& value, bool hectares) {
    if (value.is_bool()) {
        return std::nullopt;
    }
    if (value.is_big_int()) {
        return dec::Decimal::parse(py::py_str(value));
    }
    if (value.is_int()) {
        return dec::Decimal::from_int(value.as_int());
    }
    if (value.is_float()) {
        if (!std::isfinite(value.as_float())) {
            return std::nullopt;
        }
        // Goes through the shortest decimal that reads back to the double, so 0.1 is compared as
        // 0.1 and not as its long binary expansion.
        return dec::Decimal::from_double_repr(value.as_float());
    }
    if (!value.is_str()) {
        return std::nullopt;
    }
    std::string_view text = stripped(value.as_str());
    // The unit is cut only in lower case and only at the end, and the blanks before it go too:
    // "12,5 ha" becomes "12,5", then 12.5.
    if (hectares && text.ends_with("ha")) {
        text = stripped(text.substr(0, text.size() - 2));
    }
    const std::optional<std::string> number = number_text(text);
    if (!number) {
        return std::nullopt;
    }
    return dec::Decimal::parse(*number);
}

// Returns the message of the problem, or nothing when the value is fine. Unreadable and out of
// range give the same message, because the expected text names both the form and the range.
std::optional<std::string> number_problem(const Value& value, std::string_view field,
                                          const NumberRule& rule) {
    const std::optional<dec::Decimal> number = exact_number(value, rule.hectares);
    if (number && *number >= dec::Decimal::parse(rule.min) &&
        *number <= dec::Decimal::parse(rule.max)) {
        return std::nullopt;
    }
    return field_refusal(field, rule.expected, value);
}

std::optional<std::string> integer_problem(const Value& value, std::string_view field,
                                           std::int64_t min, std::int64_t max) {
    std::optional<dec::Decimal> number;
    if (value.is_int()) {
        // A bool gives no number here even if it counts as an integer, so it is refused.
        number = exact_number(value);
    } else if (value.is_str()) {
        const std::string_view digits = stripped(value.as_str());
        // At most one sign is skipped, and at least one digit must follow. "3.0" and "1e3" are
        // refused as texts, and a float is refused even when it is whole.
        const std::size_t sign = digits.starts_with('-') || digits.starts_with('+') ? 1 : 0;
        if (digits.size() > sign &&
            digits.find_first_not_of("0123456789", sign) == std::string_view::npos) {
            // Parsed as a decimal because the digits may be of any length: "99999999999999999999"
            // is compared exactly and refused by range, with no integer overflow on the way.
            number = dec::Decimal::parse(digits);
        }
    }
    if (number && *number >= dec::Decimal::from_int(min) &&
        *number <= dec::Decimal::from_int(max)) {
        return std::nullopt;
    }
    return field_refusal(field, integer_expected(min, max), value);
}

// Reads dd.mm.yyyy or yyyy-mm-dd; day and month may have one digit, the year needs four. Three
// pieces between points settle the form, so the second form is tried only when the first does not
// fit.
std::optional<Date> calendar_date(std::string_view text) {
    text = stripped(text);
    if (const auto dotted = pieces(text, '.'); dotted.size() == 3) {
        return checked_date(small_number(dotted[2], 4, 4), small_number(dotted[1], 1, 2),
                            small_number(dotted[0], 1, 2));
    }
    if (const auto iso = pieces(text, '-'); iso.size() == 3) {
        return checked_date(small_number(iso[0], 4, 4), small_number(iso[1], 1, 2),
                            small_number(iso[2], 1, 2));
    }
    return std::nullopt;
}

// True for a span of days within one month: "12-15.06.2024" splits at the first dash into day 12
// and the date 15.06.2024.
bool days_range(std::string_view text) {
    text = stripped(text);
    const std::size_t dash = text.find('-');
    if (dash == std::string_view::npos) {
        return false;
    }
    const std::string_view last = text.substr(dash + 1);
    const std::optional<Date> end = calendar_date(last);
    const std::optional<int> first = small_number(text.substr(0, dash), 1, 2);
    // The end must be written with points. Without this test "5-2024-06-15" would pass, since its
    // rest is a good date in the other form.
    if (!end || !first || last.find('.') == std::string_view::npos) {
        return false;
    }
    // The first day must come strictly before the last, so "15-15.06.2024" is not a range. As the
    // end is a real date, the first day is then real as well.
    return *first >= 1 && *first < end->day;
}

Record::Record(const Value& record, std::string where)
    : m_record(record), m_where(std::move(where)) {
    if (!record.is_map()) {
        // The message uses m_where, because the parameter has already been moved from.
        throw ValueError(m_where +
                         " musi być obiektem JSON, a jest: " + py::rodzaj_wartosci(record));
    }
}

// Throws at the first key outside the list. The keys are compared exactly, including case.
void Record::only_keys(std::initializer_list<std::string_view> known) const {
    for (const std::string& key : m_record.keys()) {
        bool found = false;
        for (const std::string_view one : known) {
            found = found || key == one;
        }
        if (!found) {
            throw ValueError(m_where + ": nieznany klucz \u201e" + key +
                             "\u201d (znane klucze: " + known_list(known) + ")");
        }
    }
}

const Value* Record::find(std::string_view field) const { return m_record.find(field); }

void Record::refuse(std::string_view field, std::string_view expected, const Value& found) const {
    fields::refuse(m_where, field, expected, found);
}

// The common first step of the readers below. A null pointer means the key is absent; a null value
// throws under Null::refused and otherwise comes back as a pointer to that null, which the caller
// has to handle.
const Value* Record::present(std::string_view field, std::string_view expected, Null null) const {
    const Value* value = m_record.find(field);
    if (value != nullptr && value->is_none() && null == Null::refused) {
        refuse(field, expected, *value);
    }
    return value;
}

// An absent field and an accepted null both give an empty Value, so the caller cannot tell them
// apart. A good value is returned unconverted: "12,5 ha" stays that text.
Value Record::number(std::string_view field, const NumberRule& rule, Null null) const {
    const Value* value = present(field, rule.expected, null);
    if (value == nullptr || value->is_none()) {
        return Value();
    }
    if (const auto problem = number_problem(*value, field, rule)) {
        throw ValueError(m_where + ": " + *problem);
    }
    return *value;
}

std::optional<std::int64_t> Record::integer(std::string_view field, std::int64_t min,
                                            std::int64_t max) const {
    const Value* value = present(field, integer_expected(min, max));
    if (value == nullptr) {
        return std::nullopt;
    }
    if (const auto problem = integer_problem(*value, field, min, max)) {
        throw ValueError(m_where + ": " + *problem);
    }
    // The conversion must follow the range check: min and max are std::int64_t, so whatever passed
    // fits and std::stoll cannot overflow. The text is known to be a sign and digits, which it
    // reads to the end.
    return value->is_int() ? value->as_int() : std::stoll(std::string(stripped(value->as_str())));
}

// The match is exact, with no trimming or change of case, so " a" does not match "a".
std::optional<std::string> Record::choice(std::string_view field,
                                          std::initializer_list<std::string_view> choices) const {
    const std::string expected = "jednym z tekstów: " + known_list(choices);
    const Value* value = present(field, expected);
    if (value == nullptr) {
        return std::nullopt;
    }
    for (const std::string_view one : choices) {
        if (value->is_str() && value->as_str() == one) {
            return value->as_str();
        }
    }
    refuse(field, expected, *value);
}

std::optional<std::string> Record::text(std::string_view field, bool required) const {
    const std::string_view expected = required ? "niepustym tekstem" : "tekstem";
    const Value* value = present(field, expected);
    if (value == nullptr) {
        if (required) {
            throw ValueError(m_where + ": brak pola \u201e" + std::string(field) +
                             "\u201d (oczekiwano niepustego tekstu)");
        }
        return std::nullopt;
    }
    // With required set, a text of blanks alone counts as empty. The text returned is not trimmed,
    // and an optional field may hold an empty one.
    if (!value->is_str() || (required && stripped(value->as_str()).empty())) {
        refuse(field, expected, *value);
    }
    return value->as_str();
}

Value Record::text_or_number(std::string_view field) const {
    constexpr std::string_view expected = "tekstem albo liczbą";
    const Value* value = present(field, expected);
    if (value == nullptr) {
        return Value();
    }
    // A bool is excluded by name in case it counts as a number, and NaN and infinities are
    // refused. Texts are not looked into, so an empty one passes.
    if (value->is_str() || (value->is_number() && !value->is_bool() &&
                            (!value->is_float() || std::isfinite(value->as_float())))) {
        return *value;
    }
    refuse(field, expected, *value);
}

std::optional<bool> Record::truth(std::string_view field, bool numbers) const {
    const std::string_view expected =
        numbers ? "wartością logiczną (true albo false, 1 albo 0)" : "wartością logiczną";
    const Value* value = present(field, expected);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (value->is_bool()) {
        return value->as_bool();
    }
    // With numbers set, the integers 1 and 0 stand for true and false; the float 1.0 and the text
    // "1" are refused. The big-integer test comes first so that as_int is called only on a value
    // that fits.
    if (numbers && value->is_int() && !value->is_big_int() &&
        (value->as_int() == 0 || value->as_int() == 1)) {
        return value->as_int() == 1;
    }
    refuse(field, expected, *value);
}

std::optional<std::string> Record::date(std::string_view field, bool range_of_days) const {
    const std::string expected =
        "datą z kalendarza w postaci " + std::string(DATE_FORMS) +
        (range_of_days ? " albo zakresem dni w postaci dd-dd.mm.rrrr" : "");
    const Value* value = present(field, expected);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_str()) {
        refuse(field, expected, *value);
    }
    const std::string& text = value->as_str();
    // A blank text passes as a date not given. The result is the text as written, not a Date, so a
    // caller that needs the day has to run calendar_date on it and be ready for no result.
    if (!stripped(text).empty() && !calendar_date(text) && !(range_of_days && days_range(text))) {
        refuse(field, expected, *value);
    }
    return text;
}

// Shared by object and list. The test is a plain function pointer, so the lambdas passed in cannot
// capture anything.
Value Record::of_kind(std::string_view field, std::string_view expected,
                      bool (*is)(const Value&)) const {
    const Value* value = present(field, expected);
    if (value == nullptr) {
        return Value();
    }
    if (!is(*value)) {
        refuse(field, expected, *value);
    }
    return *value;
}

Value Record::object(std::string_view field) const {
    return of_kind(field, "obiektem JSON", [](const Value& value) { return value.is_map(); });
}

Value Record::list(std::string_view field) const {
    return of_kind(field, "listą", [](const Value& value) { return value.is_list(); });
}

Value Record::texts(std::string_view field) const {
    const Value listed = list(field);
    // An absent field arrives here as an empty Value and is passed on, since it has no elements to
    // walk.
    if (!listed.is_list()) {
        return listed;
    }
    std::size_t position = 0;
    for (const Value& item : listed.elements()) {
        if (!item.is_str()) {
            // Positions count from 0, so a bad third item of a field "x" is reported as "x[2]".
            refuse(std::string(field) + "[" + std::to_string(position) + "]", "tekstem", item);
        }
        ++position;
    }
    return listed;
}

namespace {

std::string_view kind_name(FieldKind kind) {
    switch (kind) {
    case FieldKind::number:
        return "liczba";
    case FieldKind::integer:
        return "liczba_calkowita";
    case FieldKind::text:
        return "tekst";
    case FieldKind::choice:
        return "wybor";
    case FieldKind::truth:
        return "logiczna";
    case FieldKind::date:
        return "data";
    case FieldKind::date_or_days:
        return "data_albo_dni";
    case FieldKind::text_or_number:
        return "tekst_albo_liczba";
    case FieldKind::object:
        return "obiekt";
    case FieldKind::list:
        return "lista";
    case FieldKind::texts:
        return "teksty";
    case FieldKind::records:
        return "rekordy";
    case FieldKind::record:
        return "rekord";
    }
    return "";
}

// Checks one declared field of a record and throws on a problem. The values read are thrown away;
// only the refusals of the Record methods matter.
void check_field(const Record& record, const Field& field) {
    const Value* value = record.find(field.key);
    if (value == nullptr) {
        if (field.required) {
            throw ValueError(record.where() + ": brak pola \u201e" + std::string(field.key) +
                             "\u201d");
        }
        return;
    }
    // An accepted null has to be settled before the switch, because most calls below do not pass
    // the null setting on and would refuse it.
    if (value->is_none() && field.null == Null::taken) {
        return;
    }
    switch (field.kind) {
    case FieldKind::number:
        // A field of this kind must have its rule set, as the pointer is followed without a test.
        static_cast<void>(record.number(field.key, *field.rule, field.null));
        break;
    case FieldKind::integer:
        static_cast<void>(record.integer(field.key, field.min, field.max));
        break;
    case FieldKind::text:
        // A required text must also be non-blank, whereas for the other kinds required only asks
        // that the key be there.
        static_cast<void>(record.text(field.key, field.required));
        break;
    case FieldKind::choice: {
        const std::string expected = "jednym z tekstów: " + [&] {
            std::string out;
            for (const std::string_view one : field.choices) {
                out += (out.empty() ? "" : ", ") + std::string(one);
            }
            return out;
        }();
        bool found = false;
        for (const std::string_view one : field.choices) {
            found = found || (value->is_str() && value->as_str() == one);
        }
        if (!found) {
            record.refuse(field.key, expected, *value);
        }
        break;
    }
    case FieldKind::truth:
        static_cast<void>(record.truth(field.key));
        break;
    case FieldKind::date:
    case FieldKind::date_or_days:
        static_cast<void>(record.date(field.key, field.kind == FieldKind::date_or_days));
        break;
    case FieldKind::text_or_number:
        static_cast<void>(record.text_or_number(field.key));
        break;
    case FieldKind::object:
        static_cast<void>(record.object(field.key));
        break;
    case FieldKind::list:
        static_cast<void>(record.list(field.key));
        break;
    case FieldKind::texts:
        static_cast<void>(record.texts(field.key));
        break;
    case FieldKind::records: {
        // Refuses anything but a list first, and the key is known to be present, so the loop below
        // always has elements to ask for.
        const Value listed = record.list(field.key);
        std::size_t position = 0;
        for (const Value& item : listed.elements()) {
            // The nested table must be set for this kind. The place grows at each level, so an
            // error deep inside names the whole way to it, with list positions counted from 0.
            field.items->check(item, record.where() + ", lista \u201e" + std::string(field.key) +
                                         "\u201d, " + std::string(field.items->name) + " [" +
                                         std::to_string(position) + "]");
            ++position;
        }
        break;
    }
    case FieldKind::record:
        field.items->check(record.object(field.key),
                           record.where() + ", pole \u201e" + std::string(field.key) + "\u201d");
        break;
    }
}

} // namespace

// The entry point for a whole value. The shape decides whether it is one record, a list of
// records, or an object whose every key holds such a list.
void FieldTable::check(const Value& value, const std::string& where) const {
    switch (shape) {
    case Shape::record:
        check_record(value, where);
        break;
    case Shape::list:
        check_list(value, where);
        break;
    case Shape::keyed_lists:
        if (!value.is_map()) {
            throw ValueError(where + " musi być obiektem JSON z kluczy w listy (" +
                             std::string(name) + "), a jest: " + py::rodzaj_wartosci(value));
        }
        // The keys here are data, so none is refused as unknown; each is added to the place of its
        // list.
        for (const std::string& key : value.keys()) {
            check_list(value[key], where + ", klucz \u201e" + key + "\u201d");
        }
        break;
    }
}

// An empty list passes, since there is no record in it to fail.
void FieldTable::check_list(const Value& value, const std::string& where) const {
    if (!value.is_list()) {
        throw ValueError(where + " musi być listą (" + std::string(name) +
                         "), a jest: " + py::rodzaj_wartosci(value));
    }
    std::size_t position = 0;
    for (const Value& item : value.elements()) {
        check_record(item,
                     where + ", " + std::string(name) + " [" + std::to_string(position) + "]");
        ++position;
    }
}

void FieldTable::check_record(const Value& value, const std::string& where) const {
    // Has to come first: it throws when the value is not an object, so the keys below are asked
    // only of a map.
    const Record record(value, where);
    for (const std::string& key : value.keys()) {
        // An open table lets unknown keys through. In a closed one they are reported before any
        // problem with a field's value, so a misspelt key is named as such and not as a missing
        // field.
        if (!open && field(key) == nullptr) {
            std::string known;
            for (const Field& one : fields) {
                known += (known.empty() ? "" : ", ") + std::string(one.key);
            }
            throw ValueError(where + ": nieznany klucz \u201e" + key +
                             "\u201d (znane klucze: " + known + ")");
        }
    }
    for (const Field& one : fields) {
        check_field(record, one);
    }
    if (one_of.empty()) {
        return;
    }
    std::string keys;
    for (const std::string_view key : one_of) {
        // One key of the group with a value is enough. Null and blank text do not count, but 0,
        // false and an empty list do.
        const Value* given = value.find(key);
        if (given != nullptr && !given->is_none() &&
            !(given->is_str() && stripped(given->as_str()).empty())) {
            return;
        }
        // Collects the names for the message, as in „a” ani „b”, and is used only if no key of the
        // group has a value.
        keys += (keys.empty() ? "\u201e" : " ani \u201e") + std::string(key) + "\u201d";
    }
    throw ValueError(where + ": brak pola " + keys + " z wartością");
}

// The pointer leads into this table's own fields, so it is good only as long as they are. Null
// means that no field has this key.
const Field* FieldTable::field(std::string_view key) const {
    for (const Field& one : fields) {
        if (one.key == key) {
            return &one;
        }
    }
    return nullptr;
}

// Gives the table as data, with nested tables described inside their fields. The nesting has to
// end: a table whose items led back to itself would recurse without limit.
Value FieldTable::describe() const {
    Value described = Value::list();
    for (const Field& one : fields) {
        Value choices = Value::list();
        for (const std::string_view choice : one.choices) {
            choices.push_back(Value(choice));
        }
        Value entry = Value::map({{"klucz", Value(one.key)},
                                  {"rodzaj", Value(kind_name(one.kind))},
                                  {"wybory", std::move(choices)},
                                  {"wymagane", Value(one.required)},
                                  {"null", Value(one.null == Null::taken)}});
        if (one.rule != nullptr) {
            entry.set("min", Value(one.rule->min));
            entry.set("max", Value(one.rule->max));
        } else if (one.kind == FieldKind::integer) {
            // Written as text to match the bounds of a number rule, so "min" and "max" have one
            // type for both kinds.
            entry.set("min", Value(std::to_string(one.min)));
            entry.set("max", Value(std::to_string(one.max)));
        }
        if (one.items != nullptr) {
            entry.set("pozycje", one.items->describe());
        }
        described.push_back(std::move(entry));
    }
    // Indexed by the numeric value of shape, so the names must stay in the order of the Shape
    // values, and a new shape needs a name here.
    const char* shapes[] = {"rekord", "lista", "listy_wg_klucza"};
    return Value::map({{"nazwa", Value(name)},
                       {"ksztalt", Value(shapes[static_cast<int>(shape)])},
                       {"otwarta", Value(open)},
                       {"pola", std::move(described)}});
}

} // namespace kal::fields
