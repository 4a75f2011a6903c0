#pragma once

// The folder's entry header; public through dossier_core.hpp, which includes it.
//
// The lists of changes made from the drawing editor's change records: the
// record they read, the building list and the parcel lists, each declared in
// its own header gathered here.

#include "dossier_core/drawing_lists/drawing_building_list.hpp"
#include "dossier_core/drawing_lists/drawing_change_record.hpp"
#include "dossier_core/drawing_lists/drawing_parcel_change_list.hpp"
