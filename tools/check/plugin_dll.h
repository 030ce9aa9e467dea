// What cabatc-check reads of a plug-in's DLL without loading it: whether it
// is a Windows DLL, for which machine, and whether it is cabatc. Every
// cabatc DLL carries a version resource whose ProductName is "cabatc"
// (src/host/version.rc.in), whatever the file is called; a DLL without it
// is some other plug-in, or a multiplexer.
#pragma once

#include <cstdint>
#include <string>

namespace cabatc::check {

inline constexpr uint16_t MachineI386 = 0x014C;
inline constexpr uint16_t MachineAmd64 = 0x8664;

struct DllFacts {
    bool readable = false;
    bool portableExecutable = false;  // MZ, then PE\0\0 where e_lfanew points
    bool dll = false;                 // the COFF header's IMAGE_FILE_DLL
    uint16_t machine = 0;
    std::string productName;  // the version resource's ProductName, UTF-8; empty when none
};

DllFacts ReadDllFacts(const std::string& path);
DllFacts DllFactsOf(const std::string& bytes);

bool IsCabatc(const DllFacts& facts);

// "32-bit (i386)", "64-bit (x86-64)", or the machine number.
std::string MachineName(uint16_t machine);

}  // namespace cabatc::check
