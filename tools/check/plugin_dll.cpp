#include "check/plugin_dll.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>

#include "common/text.h"
#include "route/text_encoding.h"

using namespace cabatc::text;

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

// The file offset of the image's address `rva`, and how many bytes of the
// section's raw data lie from there; nothing where no section holds it.
struct RawAt {
    size_t offset = 0;
    size_t bytes = 0;
};

std::optional<RawAt> FileOffsetOf(const std::string& bytes, size_t sections, size_t count, uint32_t rva) {
    constexpr size_t SectionHeader = 40;
    for (size_t k = 0; k < count; ++k) {
        const size_t at = sections + k * SectionHeader;
        if (at + SectionHeader > bytes.size()) {
            return std::nullopt;
        }
        const uint32_t address = Little(bytes, at + 12, 4);
        const uint32_t rawSize = Little(bytes, at + 16, 4);
        const uint32_t raw = Little(bytes, at + 20, 4);
        if (rva >= address && rva - address < rawSize) {
            const uint64_t offset = uint64_t{raw} + (rva - address);
            if (offset >= bytes.size()) {
                return std::nullopt;
            }
            const uint64_t left = std::min<uint64_t>(uint64_t{rawSize} - (rva - address), bytes.size() - offset);
            return RawAt{static_cast<size_t>(offset), static_cast<size_t>(left)};
        }
    }
    return std::nullopt;
}

// A resource directory's entry with the id `id` (any entry where `id` is
// negative): its offset to data, within `resources` of `size` bytes.
std::optional<uint32_t> ResourceEntry(const std::string& bytes, size_t resources, size_t size, uint32_t directory,
                                      int64_t id) {
    constexpr size_t DirectoryHeader = 16;
    if (uint64_t{directory} + DirectoryHeader > size) {
        return std::nullopt;
    }
    const size_t at = resources + directory;
    const size_t named = Little(bytes, at + 12, 2);
    const size_t ids = Little(bytes, at + 14, 2);
    for (size_t k = 0; k < named + ids; ++k) {
        const uint64_t entry = uint64_t{directory} + DirectoryHeader + k * 8;
        if (entry + 8 > size) {
            return std::nullopt;
        }
        const uint32_t name = Little(bytes, resources + entry, 4);
        if (id < 0 || ((name & 0x80000000U) == 0 && name == id)) {
            return Little(bytes, resources + entry + 4, 4);
        }
    }
    return std::nullopt;
}

// The bytes of the first RT_VERSION resource: type 16, its first name, its
// first language; empty without one.
std::string_view VersionResource(const std::string& bytes, size_t pe) {
    constexpr uint32_t Subdirectory = 0x80000000U;
    constexpr int64_t VersionType = 16;  // RT_VERSION
    const size_t count = Little(bytes, pe + 6, 2);
    const size_t optionalSize = Little(bytes, pe + 20, 2);
    const size_t optional = pe + 24;
    if (optional + optionalSize > bytes.size() || optionalSize < 2) {
        return {};
    }
    const uint32_t magic = Little(bytes, optional, 2);
    const size_t directories = magic == 0x20B ? 112 : magic == 0x10B ? 96 : 0;  // PE32+, PE32
    constexpr size_t ResourceDirectory = 2;
    if (directories == 0 || Little(bytes, optional + directories - 4, 4) <= ResourceDirectory ||
        directories + (ResourceDirectory + 1) * 8 > optionalSize) {
        return {};
    }
    const uint32_t rva = Little(bytes, optional + directories + ResourceDirectory * 8, 4);
    const std::optional<RawAt> resources = FileOffsetOf(bytes, optional + optionalSize, count, rva);
    if (!resources || rva == 0) {
        return {};
    }
    uint32_t next = 0;
    for (const int64_t id : {VersionType, int64_t{-1}}) {  // the type, then its first name
        const std::optional<uint32_t> entry = ResourceEntry(bytes, resources->offset, resources->bytes, next, id);
        if (!entry || (*entry & Subdirectory) == 0) {
            return {};
        }
        next = *entry & ~Subdirectory;
    }
    // Its first language: the data entry.
    const std::optional<uint32_t> data = ResourceEntry(bytes, resources->offset, resources->bytes, next, -1);
    if (!data || (*data & Subdirectory) != 0 || uint64_t{*data} + 8 > resources->bytes) {
        return {};
    }
    const uint32_t dataRva = Little(bytes, resources->offset + *data, 4);
    const uint32_t dataSize = Little(bytes, resources->offset + *data + 4, 4);
    const std::optional<RawAt> version = FileOffsetOf(bytes, optional + optionalSize, count, dataRva);
    if (!version) {
        return {};
    }
    return std::string_view(bytes).substr(version->offset, std::min<size_t>(dataSize, version->bytes));
}

// One block of a version resource: its length, the length of its value,
// its type, its key in UTF-16LE with a NUL, the value and the blocks within,
// each on a 32-bit boundary of the resource.
struct VersionBlock {
    std::string key;   // ASCII, others as '?'
    size_t value = 0;  // offsets within the resource
    size_t children = 0;
    size_t end = 0;
};

size_t Aligned(size_t at) { return (at + 3U) & ~size_t{3}; }

std::optional<VersionBlock> BlockAt(std::string_view resource, size_t at, size_t limit) {
    const auto unit = [&resource](size_t k) {
        return static_cast<uint16_t>(static_cast<unsigned char>(resource[k]) |
                                     (static_cast<unsigned char>(resource[k + 1]) << 8U));
    };
    if (at + 6 > limit) {
        return std::nullopt;
    }
    const size_t length = unit(at);
    const size_t valueLength = unit(at + 2);
    const bool text = unit(at + 4) == 1;
    if (length < 6 || at + length > limit) {
        return std::nullopt;
    }
    VersionBlock block;
    block.end = at + length;
    size_t k = at + 6;
    for (; k + 1 < block.end && unit(k) != 0; k += 2) {
        block.key.push_back(unit(k) < 0x80 ? static_cast<char>(unit(k)) : '?');
    }
    block.value = Aligned(k + 2);
    block.children = std::min(block.end, Aligned(block.value + valueLength * (text ? 2 : 1)));
    return block;
}

// The value of the String `name` in the StringFileInfo of a version
// resource (VS_VERSIONINFO), taken as ASCII: cabatc's own is.
std::string VersionString(std::string_view resource, std::string_view name) {
    const std::optional<VersionBlock> root = BlockAt(resource, 0, resource.size());
    if (!root || root->key != "VS_VERSION_INFO") {
        return {};
    }
    // Each level's blocks follow one another; a block of no length ends the walk.
    for (std::optional<VersionBlock> info = BlockAt(resource, root->children, root->end); info;
         info = BlockAt(resource, Aligned(info->end), root->end)) {
        if (info->key != "StringFileInfo") {
            continue;
        }
        for (std::optional<VersionBlock> table = BlockAt(resource, info->children, info->end); table;
             table = BlockAt(resource, Aligned(table->end), info->end)) {
            for (std::optional<VersionBlock> string = BlockAt(resource, table->children, table->end); string;
                 string = BlockAt(resource, Aligned(string->end), table->end)) {
                if (string->key != name) {
                    continue;
                }
                std::string text;
                for (size_t k = string->value; k + 1 < string->end && (resource[k] != 0 || resource[k + 1] != 0);
                     k += 2) {
                    const auto unit = static_cast<uint16_t>(static_cast<unsigned char>(resource[k]) |
                                                            (static_cast<unsigned char>(resource[k + 1]) << 8U));
                    text.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
                }
                return text;
            }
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
    facts.productName = VersionString(VersionResource(bytes, pe), "ProductName");
    return facts;
}

DllFacts ReadDllFacts(const std::string& path) {
    std::string bytes;
    if (route::ReadFileBytes(route::PathFromUtf8(path), MaxDllBytes, bytes) != route::ReadStatus::Ok) {
        return {};
    }
    return DllFactsOf(bytes);
}

bool IsCabatc(const DllFacts& facts) { return facts.portableExecutable && text::Lower(facts.productName) == "cabatc"; }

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
