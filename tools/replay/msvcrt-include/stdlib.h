// The stdlib functions of msvcrt.dll that the Windows replay hosts use.
#pragma once

extern "C" {

__declspec(dllimport) double __cdecl strtod(const char* text, char** end);
__declspec(dllimport) __declspec(noreturn) void __cdecl exit(int status);
// Fills in the command line as main receives it.
__declspec(dllimport) int __cdecl __getmainargs(int* argc, char*** argv, char*** env, int expandWildcards,
                                                int* startupInfo);
// The same in UTF-16, whatever the ANSI code page.
__declspec(dllimport) int __cdecl __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env, int expandWildcards,
                                                 int* startupInfo);

}  // extern "C"
