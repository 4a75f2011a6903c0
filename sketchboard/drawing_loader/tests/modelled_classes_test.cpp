// The classes the register readers model, as the readers' own tables tell.

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "host/register_features/register_features.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"

namespace kal::sketchboard::drawing_loader {
namespace {

TEST(modelled_classes, the_rows_of_each_register_table_and_nothing_else) {
    struct Case {
        GMLNamespace register_namespace;
        std::string_view local_name;
        bool modelled;
    };
    const Case cases[] = {
        {GMLNamespace::EGIB, "EGB_Budynek", true},
        {GMLNamespace::EGIB, "EGB_ObiektTrwaleZwiazanyZBudynkiem", true},
        {GMLNamespace::EGIB, "EGB_AdresNieruchomosci", true},
        {GMLNamespace::EGIB, "EGB_JednostkaRejestrowaGruntow", false},
        {GMLNamespace::EGIB, "EGB_budynek", false},
        {GMLNamespace::EGIB, "PrezentacjaGraficzna", false},
        // A class is modelled in its own register only.
        {GMLNamespace::GESUT, "EGB_Budynek", false},
        {GMLNamespace::BDOT500, "OT_Wody", true},
        {GMLNamespace::BDOT500, "OT_Rzedna", true},
        {GMLNamespace::BDOT500, "OT_Dokument", false},
        {GMLNamespace::GESUT, "GES_PrzewodGazowy", true},
        {GMLNamespace::GESUT, "GES_InneUrzadzeniaTowarzyszace", true},
        {GMLNamespace::GESUT, "GES_Rzedna", true},
        {GMLNamespace::GESUT, "GES_KorytarzPrzesylowy", false},
        {GMLNamespace::PRPOG, "OS_PunktOsnowyPoziomej", true},
        // Any point class of the control-point schema is read, listed or not.
        {GMLNamespace::PRPOG, "OS_InnyPunktOsnowy", true},
        {GMLNamespace::PRPOG, "OS_Znak", false},
        {GMLNamespace::PRPOG, "PrezentacjaGraficzna", false},
        // No element has such a name.
        {GMLNamespace::EGIB, "", false},
        {GMLNamespace::EGIB, "EGB Budynek", false},
        {GMLNamespace::EGIB, "egb:EGB_Budynek", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(models_feature_class(c.register_namespace, c.local_name), c.modelled)
            << host::register_features::value(c.register_namespace) << " " << c.local_name;
    }
}

} // namespace
} // namespace kal::sketchboard::drawing_loader
