// The kernel32.dll functions that load a plug-in library by name and bind its
// exports, that set the library's environment, that the partial trace and
// the watch over the calls use (call_guard.cpp) and that put the host's
// arrays between inaccessible pages (guarded_array.cpp), for the Windows replay
// hosts, which are built without a Windows SDK.
#pragma once

#include <stddef.h>

extern "C" {

struct HINSTANCE__;
typedef HINSTANCE__* HMODULE;
typedef int(__stdcall* FARPROC)();

__declspec(dllimport) HMODULE __stdcall LoadLibraryA(const char* fileName);
__declspec(dllimport) HMODULE __stdcall LoadLibraryW(const wchar_t* fileName);
__declspec(dllimport) FARPROC __stdcall GetProcAddress(HMODULE module, const char* name);
__declspec(dllimport) int __stdcall FreeLibrary(HMODULE module);
__declspec(dllimport) unsigned long __stdcall GetLastError(void);
// A null value removes the variable.
__declspec(dllimport) int __stdcall SetEnvironmentVariableA(const char* name, const char* value);
__declspec(dllimport) int __stdcall SetEnvironmentVariableW(const wchar_t* name, const wchar_t* value);

// Paths between UTF-8 and the system's wide form.
#define CP_UTF8 65001U
#define MB_ERR_INVALID_CHARS 0x8UL
__declspec(dllimport) int __stdcall MultiByteToWideChar(unsigned int codePage, unsigned long flags, const char* text,
                                                        int length, wchar_t* wide, int wideLength);
__declspec(dllimport) int __stdcall WideCharToMultiByte(unsigned int codePage, unsigned long flags, const wchar_t* wide,
                                                        int wideLength, char* text, int length, const char* defaultChar,
                                                        int* usedDefault);

typedef void* HANDLE;
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(-1))
#define FILE_TYPE_DISK 1UL
__declspec(dllimport) unsigned long __stdcall GetFileType(HANDLE file);

#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFUL
#define FILE_ATTRIBUTE_DIRECTORY 0x10UL
__declspec(dllimport) unsigned long __stdcall GetFileAttributesA(const char* path);
__declspec(dllimport) unsigned long __stdcall GetFileAttributesW(const wchar_t* path);

#define FILE_SHARE_READ 1UL
#define FILE_SHARE_WRITE 2UL
#define FILE_SHARE_DELETE 4UL
#define OPEN_EXISTING 3UL
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000UL
__declspec(dllimport) HANDLE
    __stdcall CreateFileA(const char* path, unsigned long access, unsigned long share, void* security,
                          unsigned long disposition, unsigned long flags, HANDLE model);
__declspec(dllimport) HANDLE
    __stdcall CreateFileW(const wchar_t* path, unsigned long access, unsigned long share, void* security,
                          unsigned long disposition, unsigned long flags, HANDLE model);
__declspec(dllimport) int __stdcall CloseHandle(HANDLE object);

struct FILETIME {
    unsigned long dwLowDateTime;
    unsigned long dwHighDateTime;
};
struct BY_HANDLE_FILE_INFORMATION {
    unsigned long dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    unsigned long dwVolumeSerialNumber;
    unsigned long nFileSizeHigh;
    unsigned long nFileSizeLow;
    unsigned long nNumberOfLinks;
    unsigned long nFileIndexHigh;
    unsigned long nFileIndexLow;
};
__declspec(dllimport) int __stdcall GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* about);

#define MOVEFILE_REPLACE_EXISTING 1UL
__declspec(dllimport) int __stdcall MoveFileExA(const char* from, const char* to, unsigned long flags);
__declspec(dllimport) int __stdcall DeleteFileA(const char* path);
__declspec(dllimport) int __stdcall MoveFileExW(const wchar_t* from, const wchar_t* to, unsigned long flags);
__declspec(dllimport) int __stdcall DeleteFileW(const wchar_t* path);
__declspec(dllimport) unsigned long __stdcall GetCurrentProcessId(void);
__declspec(dllimport) unsigned long __stdcall GetTickCount(void);

// The code, and for an access violation its address (ExceptionInformation[1]).
#define EXCEPTION_ACCESS_VIOLATION 0xC0000005UL
struct EXCEPTION_RECORD {
    unsigned long ExceptionCode;
    unsigned long ExceptionFlags;
    EXCEPTION_RECORD* ExceptionRecord;
    void* ExceptionAddress;
    unsigned long NumberParameters;
    size_t ExceptionInformation[15];
};
struct EXCEPTION_POINTERS {
    EXCEPTION_RECORD* ExceptionRecord;
    void* ContextRecord;
};
typedef long(__stdcall* LPTOP_LEVEL_EXCEPTION_FILTER)(EXCEPTION_POINTERS* exception);
__declspec(dllimport) LPTOP_LEVEL_EXCEPTION_FILTER
    __stdcall SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter);

typedef unsigned long(__stdcall* LPTHREAD_START_ROUTINE)(void* parameter);
__declspec(dllimport) HANDLE __stdcall CreateThread(void* security, size_t stackSize, LPTHREAD_START_ROUTINE start,
                                                    void* parameter, unsigned long flags, unsigned long* id);
__declspec(dllimport) void __stdcall Sleep(unsigned long milliseconds);
__declspec(dllimport) HANDLE __stdcall GetCurrentProcess(void);
__declspec(dllimport) int __stdcall TerminateProcess(HANDLE process, unsigned int status);

// The host's arrays between pages that no one may touch (guarded_array.cpp).
#define MEM_COMMIT 0x1000UL
#define MEM_RESERVE 0x2000UL
#define PAGE_NOACCESS 0x01UL
#define PAGE_READWRITE 0x04UL
__declspec(dllimport) void* __stdcall VirtualAlloc(void* address, size_t size, unsigned long type,
                                                   unsigned long protect);

}  // extern "C"
