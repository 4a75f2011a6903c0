// The question whether a state-new parcel keeps its register area or takes
// the area of its geometry, with a memory for the rest of one generation.

#include <memory>
#include <string>

#include "common/core/plugin.hpp"
#include "common/value/numbers.hpp"
#include "dossier_core/change_lists/change_lists.hpp"
#include "host/review_windows/review_windows.hpp"

namespace kal::dossier_core::detail {

namespace {

namespace windows = kal::host::review_windows;

constexpr const char* KLUCZ_WSZYSTKIE = "wszystkie";
// Position of "Przelicz z geometrii" in the button list built by area_box(). It serves both as the
// default button and as the test of the clicked index, so reordering the buttons without changing
// it would swap the meaning of the answers.
constexpr std::size_t BTN_GEOMETRIA = 1;

windows::QuestionBox area_box(const std::string& numer, double pow_rejestrowa_ha,
                              double pow_geometryczna_ha) {
    // One hectare is 10000 m². The sign tells the direction: 0.1250 ha in the register against
    // 0.1238 ha from geometry shows as -12.0, so a negative figure means the geometry is smaller.
    const double roznica_m2 = (pow_geometryczna_ha - pow_rejestrowa_ha) * 10000.0;
    windows::QuestionBox box;
    box.icon = "Question";
    box.window_title = "Powierzchnia stanu nowego";
    // Asked whether or not the border changed: the box states only the areas.
    box.text = "Działka " + numer + ": powierzchnia rejestrowa nie zgadza się z geometrią.";
    box.informative_text =
        "Powierzchnia rejestrowa:\t" + py::fixed(pow_rejestrowa_ha, 4) +
        " ha\nPowierzchnia z geometrii:\t" + py::fixed(pow_geometryczna_ha, 4) +
        " ha\nRóżnica:\t\t" + py::signed_fixed(roznica_m2, 1) +
        " m²\n\nZostawić powierzchnię rejestrową, czy przeliczyć ją z geometrii?\n"
        "Klasoużytki zostaną wyrównane do wybranej wartości.";
    box.buttons = {windows::BoxButton{"Zostaw rejestrową", windows::ButtonRole::RejectRole},
                   windows::BoxButton{"Przelicz z geometrii", windows::ButtonRole::AcceptRole}};
    box.default_button = BTN_GEOMETRIA;
    box.check_box_text = "Zastosuj tę odpowiedź do wszystkich działek";
    box.check_box_checked = false;
    return box;
}

} // namespace

OnAreaConflict wzde_pytanie_o_powierzchnie() {
    // Held by shared pointer so that copies of the returned callback share one memory. Each call
    // of this function starts a new one, and a remembered answer does not reach another callback.
    auto zapamietana = std::make_shared<Value>(Value::map());
    return [zapamietana](const std::string& numer, double pow_rejestrowa_ha,
                         double pow_geometryczna_ha) -> Value {
        if (const Value* remembered = zapamietana->find(KLUCZ_WSZYSTKIE); remembered != nullptr) {
            return *remembered;
        }
        const auto boxes = kal::plugin::Registry::instance().find<windows::ReviewWindows>(
            windows::MESSAGE_BOXES_MODULE);
        // Without a registered window module nobody can be asked, so the register area stands.
        // This answer is not remembered, and the next conflict looks the module up again.
        if (!boxes) {
            return Value(ODPOWIEDZ_REJESTR);
        }
        const windows::QuestionResult result =
            boxes->question(area_box(numer, pow_rejestrowa_ha, pow_geometryczna_ha));
        // Only a click on the geometry button picks the geometry; a box closed without any click
        // counts as keeping the register area.
        const std::string wybor = result.clicked && *result.clicked == BTN_GEOMETRIA
                                      ? ODPOWIEDZ_GEOMETRIA
                                      : ODPOWIEDZ_REJESTR;
        // Stores whichever answer was just derived, after which the lookup at the top answers for
        // every later parcel without opening a box.
        if (result.check_box_checked) {
            zapamietana->set(KLUCZ_WSZYSTKIE, Value(wybor));
        }
        return Value(wybor);
    };
}

} // namespace kal::dossier_core::detail
