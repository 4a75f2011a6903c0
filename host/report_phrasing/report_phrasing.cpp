// The report sentence on the date of the survey.

#include "host/report_phrasing/report_phrasing.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/core/plugin.hpp"
#include "common/sys/clock.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"

namespace kal::host::report_phrasing {

namespace {

// The time of day is dropped, so 5 March 2024 23:59 and the plain date both give "05.03.2024",
// which lets the caller see them as repeats.
std::string date_text(const Value& value) {
    if (value.is_datetime()) {
        return kal::clock::format(value.as_datetime(), "%d.%m.%Y");
    }
    if (value.is_date()) {
        return kal::clock::format(value.as_date(), "%d.%m.%Y");
    }
    return value.is_none() ? std::string() : kal::text::py_strip(kal::py::py_str(value));
}

} // namespace

Value zdanie_daty_pomiaru(const Value& data_pomiaru) {
    std::vector<std::string> dates;
    // Repeats are compared as finished text: a date value and the string "05.03.2024" merge, but
    // "5.3.2024" stays separate. The linear search keeps the order of first appearance.
    const auto add = [&dates](const Value& item) {
        std::string text = date_text(item);
        if (!text.empty() && std::find(dates.begin(), dates.end(), text) == dates.end()) {
            dates.push_back(std::move(text));
        }
    };
    if (data_pomiaru.is_sequence()) {
        for (const Value& item : data_pomiaru.elements()) {
            add(item);
        }
    } else {
        add(data_pomiaru);
    }
    if (dates.empty()) {
        return Value();
    }
    // The count is taken after blanks and repeats are gone, so ["05.03.2024", "", "05.03.2024"]
    // still gets the singular "w dniu".
    if (dates.size() == 1) {
        return Value("Pomiar wykonano w dniu " + dates.front() + ".");
    }
    return Value("Pomiar wykonano w dniach " + kal::text::join(dates, ", ") + ".");
}

void register_standin() {
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, std::make_shared<Api>());
}

} // namespace kal::host::report_phrasing
