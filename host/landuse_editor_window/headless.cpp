/*
 * Plays the land-use dialog without a window. Scripted answers are read from a generic list into a
 * queue, and the editor takes one from it for each dialog it builds and records what that dialog
 * was given. The dialog then reports its answer through exec() and the resulting rows through the
 * getter. The plugin registry hands out a factory that leads back to the same editor object, so a
 * caller holding the editor can script answers and inspect the record.
 */
#include <memory>
#include <string>
#include <utility>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "host/landuse_editor_window/landuse_editor_window.hpp"

namespace kal::host::landuse_editor_window {

namespace {

// Holds its own answer and rows and keeps no link to the editor, so later changes to the script do
// not reach a dialog already built.
class HeadlessDialog final : public DialogKlasouzytki {
public:
    HeadlessDialog(ScriptedAnswer answer, kal::Value shown_rows)
        : m_answer(std::move(answer)), m_rows(std::move(shown_rows)) {}

    // Scripted rows replace the shown ones even when the answer is a rejection, so the result
    // code, not the rows, tells whether the edit counts. Before this call the getter returns the
    // rows as shown.
    int exec() override {
        if (m_answer.klasouzytki_nowe) {
            m_rows = *m_answer.klasouzytki_nowe;
        }
        return m_answer.accept ? ACCEPTED : REJECTED;
    }

    kal::Value get_klasouzytki_nowe() const override { return m_rows; }

private:
    ScriptedAnswer m_answer;
    kal::Value m_rows;
};

} // namespace

std::unique_ptr<DialogKlasouzytki> HeadlessEditor::make(const std::string& tytul,
                                                        const kal::Value& ku_dotychczasowe,
                                                        const kal::Value& ku_nowe,
                                                        const kal::Value& extra) {
    // Checked before anything else, so a refused call neither records a dialog nor uses up an
    // answer.
    if (unavailable) {
        throw kal::ImportError("Okno edycji klasoużytków jest niedostępne (brak biblioteki Qt 6)");
    }
    shown.push_back(DialogShown{tytul, ku_dotychczasowe, ku_nowe, extra});
    ScriptedAnswer answer;
    // The answer is taken when the dialog is built, not when it is executed, so the order of
    // make() calls decides which dialog gets which answer.
    if (!answers.empty()) {
        answer = std::move(answers.front());
        answers.pop_front();
    } else {
        // The dialog closes as shown, in the user's place: said so.
        kal::console::warning("Działka " + tytul +
                              ": okno klasoużytków przyjęte bez zmian (brak pozycji w --answers)");
    }
    // Missing new rows become an empty list, so the getter has a list to return, while the record
    // above keeps the value as it was passed.
    return std::make_unique<HeadlessDialog>(std::move(answer),
                                            ku_nowe.is_none() ? kal::Value::list() : ku_nowe);
}

std::shared_ptr<Api> provide(const std::shared_ptr<HeadlessEditor>& editor) {
    auto api = std::make_shared<Api>();
    // The lambda captures the shared pointer by value, which keeps the editor alive as long as the
    // factory exists.
    api->DialogKlasouzytki = [editor](const std::string& tytul, const kal::Value& ku_dotychczasowe,
                                      const kal::Value& ku_nowe, const kal::Value& extra) {
        return editor->make(tytul, ku_dotychczasowe, ku_nowe, extra);
    };
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

std::shared_ptr<HeadlessEditor> register_standin() {
    auto editor = std::make_shared<HeadlessEditor>();
    provide(editor);
    return editor;
}

// No value at all means an empty script. One malformed item throws and discards the whole list, so
// a script is never half loaded.
std::deque<ScriptedAnswer> answers_from_value(const kal::Value& items) {
    std::deque<ScriptedAnswer> answers;
    if (items.is_none()) {
        return answers;
    }
    if (!items.is_list()) {
        throw kal::ValueError("Odpowiedzi okna klasoużytków muszą być listą");
    }
    for (const kal::Value& item : items.elements()) {
        if (!item.is_map()) {
            throw kal::ValueError("Odpowiedź okna klasoużytków musi być słownikiem");
        }
        ScriptedAnswer answer;
        // A missing key leaves the default in place; a key that is present must hold a real
        // boolean, with no conversion from numbers or text.
        if (const kal::Value* accept = item.find("akceptuj"); accept != nullptr) {
            if (!accept->is_bool()) {
                throw kal::ValueError(
                    "Pole \"akceptuj\" odpowiedzi okna klasoużytków musi być wartością logiczną");
            }
            answer.accept = accept->as_bool();
        }
        if (const kal::Value* rows = item.find("klasouzytki_nowe"); rows != nullptr) {
            if (!rows->is_list()) {
                throw kal::ValueError(
                    "Pole \"klasouzytki_nowe\" odpowiedzi okna klasoużytków musi być listą");
            }
            answer.klasouzytki_nowe = *rows;
        }
        answers.push_back(std::move(answer));
    }
    return answers;
}

} // namespace kal::host::landuse_editor_window
