// Moved to testing/core/watchdog.h; this name stays until every suite includes that one.
#pragma once

#include "testing/core/watchdog.h"
