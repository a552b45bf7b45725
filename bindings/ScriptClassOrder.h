#pragma once

#include <vector>

// The one order in which the class tables of the script API are entered, by
// type name: every class after its base, so that a whole hierarchy shares the
// userdata-by-address table of its root (a value pushed as a base and again as
// a subclass stays one script value). The areas come in the order of their
// layers, which is also the order the composition root registers them in; a
// new class takes its place here, after its base, and in its area's class
// tables.
const std::vector<const char*>& scriptClassOrder();
