// The host proper: performs a log's calls against the library as the
// simulator would, watching each call, and writes the trace of everything the
// library returned. Only C headers here: the Windows replay hosts include this
// without a C++ standard library.
#pragma once

#include <stdio.h>

#include "settings.h"

namespace cabatc::replay {

// Performs the log, read through `log` from its start, against the library at
// `libraryPath`, which runs `layout` from its first Load on, and writes the
// trace to `trace`; returns the exit status.
int Replay(const char* libraryPath, const char* logPath, FILE* log, FILE* trace, const Layout& layout);

}  // namespace cabatc::replay
