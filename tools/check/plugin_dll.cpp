#include "plugin_dll.h"

#include <cstdio>
#include <string_view>

#include "preprocess.h"  // Lower
#include "text_encoding.h"

namespace cabatc::check {

namespace {

// DLLs of plug-ins are small; the version resource is found within this.
constexpr size_t MaxDllBytes = size_t{64} << 20U;
constexpr uint16_t FileIsDll = 0x2000;

uint32_t Little(const std::string& bytes, size_t at, size_t width) {
    uint32_t value = 0;
    for (size_t k = width; k > 0; --k) {
        value = (value << 8U) | static_cast<unsigned char>(bytes[at + k - 1]);
    }
    return value;
}

// `text` as UTF-16LE code units, with its terminating NUL.
std::string Utf16Key(std::string_view text) {
    std::string key;
    for (const char c : text) {
        key.push_back(c);
        key.push_back('\0');
    }
    key.append(2, '\0');
    return key;
}

// A String of the version resource is its key in UTF-16LE with a NUL, NULs
// that pad to a 32-bit boundary, and the value with its NUL. The value is
// taken as ASCII: cabatc's own is.
std::string VersionString(const std::string& bytes, std::string_view name) {
    const std::string key = Utf16Key(name);
    for (size_t at = bytes.find(key); at != std::string::npos; at = bytes.find(key, at + 1)) {
        size_t value = at + key.size();
        while (value + 1 < bytes.size() && bytes[value] == '\0' && bytes[value + 1] == '\0') {
            value += 2;
        }
        std::string text;
        for (; value + 1 < bytes.size() && (bytes[value] != '\0' || bytes[value + 1] != '\0'); value += 2) {
            const auto unit = static_cast<uint16_t>(Little(bytes, value, 2));
            text.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
        }
        if (!text.empty()) {
            return text;
        }
    }
    return {};
}

}  // namespace

DllFacts DllFactsOf(const std::string& bytes) {
    DllFacts facts;
    facts.readable = true;
    constexpr size_t PeOffsetAt = 0x3C;
    if (bytes.size() < PeOffsetAt + 4 || bytes.compare(0, 2, "MZ") != 0) {
        return facts;
    }
    const size_t pe = Little(bytes, PeOffsetAt, 4);
    constexpr size_t CoffHeader = 24;  // the signature and the COFF header's 20 bytes
    if (pe > bytes.size() - CoffHeader || bytes.compare(pe, 4, std::string_view("PE\0\0", 4)) != 0) {
        return facts;
    }
    facts.portableExecutable = true;
    facts.machine = static_cast<uint16_t>(Little(bytes, pe + 4, 2));
    facts.dll = (Little(bytes, pe + 22, 2) & FileIsDll) != 0;
    facts.productName = VersionString(bytes, "ProductName");
    return facts;
}

DllFacts ReadDllFacts(const std::string& path) {
    std::string bytes;
    if (route::ReadFileBytes(route::PathFromUtf8(path), MaxDllBytes, bytes) != route::ReadStatus::Ok) {
        return {};
    }
    return DllFactsOf(bytes);
}

bool IsCabatc(const DllFacts& facts) {
    return facts.portableExecutable && route::Lower(facts.productName) == "cabatc";
}

std::string MachineName(uint16_t machine) {
    if (machine == MachineI386) {
        return "32-bit (i386)";
    }
    if (machine == MachineAmd64) {
        return "64-bit (x86-64)";
    }
    char number[16];
    std::snprintf(number, sizeof number, "0x%04X", machine);
    return std::string("for machine ") + number;
}

}  // namespace cabatc::check
