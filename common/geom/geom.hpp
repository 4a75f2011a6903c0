#pragma once

// The geometry layer in one include: geometries, prepared geometries and the
// R-tree, the point grid, the planar predicates on coordinate pairs, and the
// availability switch.

#include "common/geom/availability.hpp"
#include "common/geom/geometry.hpp"
#include "common/geom/grid_index.hpp"
#include "common/geom/index.hpp"
#include "common/geom/planar.hpp"
