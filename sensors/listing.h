// The one-shot listing of `torvek-sensors --once`: a table for people, one sensor a line.
#pragma once

#include <string>
#include <vector>

#include "sensors/segment.h"

namespace torvek::sensors {

// "SENSOR  VALUE  UNIT  LOW  HIGH" and a line for each sensor, in the table's order, columns
// aligned; names in full; values in their own precision (up to three decimals, as the kernel
// gives them); "-" for a value not read.
std::string SensorListing(const std::vector<SensorState>& sensors);

}  // namespace torvek::sensors
