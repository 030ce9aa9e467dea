// The string functions of msvcrt.dll that the Windows replay hosts use.
#pragma once

#include <stddef.h>

extern "C" {

__declspec(dllimport) size_t __cdecl strlen(const char* text);
__declspec(dllimport) int __cdecl strcmp(const char* a, const char* b);
__declspec(dllimport) int __cdecl strncmp(const char* a, const char* b, size_t count);
__declspec(dllimport) void* __cdecl memcpy(void* to, const void* from, size_t count);
__declspec(dllimport) char* __cdecl strcpy(char* to, const char* from);
__declspec(dllimport) char* __cdecl strcat(char* to, const char* from);

}  // extern "C"
