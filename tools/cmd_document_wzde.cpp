// The kind "wzde-dzialki" of `kalviron document`: the list of changes of
// parcel data of the selected parcels of one project.
//
//   kalviron document wzde-dzialki --project DB.sqlite [--id N] --dzialki ID,...
//                                  [--answers ANSWERS.json] [--out FILE.docx]
//                                  [--data-dokumentu D]
//
// --dzialki names the ids of the parcels' `Dzialka` rows.  ANSWERS.json
// scripts the windows the list shows: under "powierzchnia" the closings of
// the area questions in turn ("przycisk": "geometria", "rejestr" or
// "zamknij"; "wszystkie": true ticks "apply to all parcels"), under
// "klasouzytki" those of the land-use dialogs ("akceptuj", default true;
// "klasouzytki_nowe": the rows the user leaves).  A question the script
// does not reach keeps the register area ("Zostaw rejestrową"), and a dialog
// it does not reach is accepted as shown.  --save stores the list with
// "dzialki_id", the --dzialki ids.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "common/core/errors.hpp"
#include "common/sys/fs.hpp"
#include "common/text/text.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/dossier_core.hpp"
#include "host/landuse_editor_window/landuse_editor_window.hpp"
#include "host/review_windows/review_windows.hpp"
#include "tools/document_kinds.hpp"
#include "tools/document_parcel_ids.hpp"
#include "tools/input_fields.hpp"

namespace kal::tools {

namespace {

namespace lew = kal::host::landuse_editor_window;
namespace windows = kal::host::review_windows;

/// The parcel ids of --dzialki; ValueError (Polish) for one that is no
/// whole number.
Value parcel_ids(const std::string& text) {
    Value ids = Value::list();
    for (const std::string& part : text::py_split(text, ",")) {
        const std::string id = text::py_strip(part);
        if (id.empty()) {
            continue;
        }
        try {
            ids.push_back(Value(py::py_int(id)));
        } catch (const kal::Error&) {
            throw ValueError(
                "--dzialki przyjmuje identyfikatory działek (liczby całkowite), a nie " + id);
        }
    }
    return ids;
}

/// The scripted closings of the area questions, of items the answers'
/// table has checked.
std::deque<windows::ScriptedQuestion> area_answers(const Value& items) {
    std::deque<windows::ScriptedQuestion> answers;
    if (items.is_none()) {
        return answers;
    }
    for (const Value& item : items.elements()) {
        windows::ScriptedQuestion answer;
        const Value button = item.get_or("przycisk", Value("geometria"));
        answer.press = button == Value("rejestr")   ? "reject"
                       : button == Value("zamknij") ? "escape"
                                                    : "accept";
        answer.tick = item.get_or("wszystkie", Value(false)).as_bool();
        answers.push_back(std::move(answer));
    }
    return answers;
}

/// The windows of the run, scripted from ANSWERS.json when given.
void provide_windows(const std::map<std::string, std::string>& options) {
    auto boxes = std::make_shared<windows::HeadlessReviewWindows>();
    boxes->echo = true;
    // Without an answer of the user the register's area stands.
    boxes->unscripted_question.press = "reject";
    auto editor = std::make_shared<lew::HeadlessEditor>();
    const auto answers = options.find("--answers");
    if (answers != options.end()) {
        Value script;
        try {
            script = json::parse_strict(kal::fs::read_file_bytes(answers->second));
        } catch (const kal::Error& e) {
            throw ValueError("Nie odczytano odpowiedzi z " + answers->second + " (" + e.what() +
                             ")");
        }
        WZDE_DZIALKI_ANSWERS.check(script, "Plik " + answers->second + " (--answers)");
        boxes->question_answers = area_answers(script.get_or("powierzchnia"));
        editor->answers = lew::answers_from_value(script.get_or("klasouzytki"));
    }
    windows::provide(boxes);
    lew::provide(editor);
}

std::string generate_wzde_dzialki(const DocumentRequest& request) {
    const Value ids = parcel_ids(request.options.at("--dzialki"));
    require_project_parcels(request.projekt_id, ids);
    provide_windows(request.options);
    return dossier_core::generuj_wzde_dzialki(Value(request.projekt_id), ids);
}

const DocumentKindRegistration wzde_dzialki_registration(DocumentKind{
    "wzde-dzialki",
    {{.name = "--dzialki",
      .placeholder = "ID,...",
      .description =
          "id wierszy działek (Dzialka) stanu bazowego wybranych do wykazu, po przecinku",
      .required = true},
     {.name = "--answers",
      .placeholder = "ANSWERS.json",
      .description = "plik JSON zamknięć pytań o pole (powierzchnia) i okien klasoużytków "
                     "(klasouzytki); bez niego pole rejestrowe i akceptacja",
      .fields = &WZDE_DZIALKI_ANSWERS}},
    generate_wzde_dzialki,
    [](const std::map<std::string, std::string>& options) -> std::optional<std::string> {
        try {
            parcel_ids(options.at("--dzialki"));
        } catch (const ValueError& e) {
            return std::string(e.what());
        }
        return std::nullopt;
    },
    // The report names every parcel of the list by these ids.
    [](const DocumentRequest& request) {
        return Value::map({{"dzialki_id", parcel_ids(request.options.at("--dzialki"))}});
    },
});

} // namespace

} // namespace kal::tools
