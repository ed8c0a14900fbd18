#pragma once

#include "AlertGenerator.h"
#include "SimulatorOptions.h"

#include <string>
#include <vector>

// The key/value lines of the hostile-alert fault for one category of the given
// layout, in the order they are sent; empty when the alert does not apply to
// the layout. count is how many distinct symbols the churn adds.
std::vector<std::string> HostileAlertLines(TAlertGenerator::TLayout layout, THostileAlert alert, int count);
