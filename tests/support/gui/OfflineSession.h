#pragma once

#include "MainConnectionUnit.h"

// A session manager setting that never leaves the process: no tick timer (a
// test ticks by hand), the fake transport, no counter and no configuration
// file, so windows and forms under test can log in without a server.
TMainConnectionEnvironment OfflineSessionEnvironment();
