/*
 * Reads the dates given on the command line and words the two messages about them. A date is first
 * put through the completion date's own normalisation, and the caller then gets either a rewritten
 * value or a refusal to show.
 */
#include "tools/document_dates.hpp"

#include "common/core/errors.hpp"
#include "common/value/py.hpp"
#include "dossier_core/dossier_core.hpp"

namespace kal::tools {

std::optional<std::string> read_date_option(const std::string& option, std::string& value) {
    std::string sentence;
    try {
        const Value date = dossier_core::normalizuj_date_zakonczenia(Value(value));
        // The value is overwritten only on success, so a refusal below still quotes the text as it
        // was typed. A result that is not text is refused like a ValueError.
        if (date.is_str()) {
            value = date.as_str();
            return std::nullopt;
        }
    } catch (const kal::ValueError& refusal) {
        // The completion date keeps its own sentence before the option's.
        if (option == "--data-zakonczenia") {
            sentence = std::string(refusal.what()) + "\n";
        }
    }
    return sentence + option + ": niepoprawna data " + py::py_repr_text(value) +
           "; podaj datę z kalendarza w postaci " + DATE_FORMS +
           " (dzień i miesiąc jedną lub dwiema cyframi, rok czterema)";
}

std::string overridden_date_line(const std::string& kind, const std::string& printed,
                                 const std::string& source, const std::string& given) {
    return "kalviron document " + kind + ": wydrukowano datę " + printed +
           ", datę zakończenia prac z " + source + ", a nie --data-dokumentu " + given +
           " (data zakończenia prac ma pierwszeństwo)";
}

} // namespace kal::tools
