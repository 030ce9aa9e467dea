// Calendar time from msvcrt.dll: whole seconds since the epoch, 64-bit, the
// clock that the plug-in's own time() reads.
#pragma once

extern "C" {

typedef long long time_t;
__declspec(dllimport) time_t __cdecl _time64(time_t* result);

}  // extern "C"

static inline time_t time(time_t* result) { return _time64(result); }
