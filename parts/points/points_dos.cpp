// Entry of points.exe, called by the part start-up.
#include "parts/points/demo3d.h"

extern "C" void PartMain() { points::PointsMain(); }
