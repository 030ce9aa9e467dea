// The kernel32.dll functions that load a plug-in library by name and bind its
// exports, and that set the library's environment, for the Windows replay
// hosts, which are built without a Windows SDK.
#pragma once

extern "C" {

struct HINSTANCE__;
typedef HINSTANCE__* HMODULE;
typedef int(__stdcall* FARPROC)();

__declspec(dllimport) HMODULE __stdcall LoadLibraryA(const char* fileName);
__declspec(dllimport) FARPROC __stdcall GetProcAddress(HMODULE module, const char* name);
__declspec(dllimport) int __stdcall FreeLibrary(HMODULE module);
__declspec(dllimport) unsigned long __stdcall GetLastError(void);
// A null value removes the variable.
__declspec(dllimport) int __stdcall SetEnvironmentVariableA(const char* name, const char* value);

}  // extern "C"
