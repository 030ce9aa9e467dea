// The plug-in's calendar clock on Linux: the loaded library's relocations of
// the C library's clock functions are pointed at the drive's clock. Its own
// global offset table is written, so the drive and every other library keep
// the system's clock.
#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>

#include "drive/drive_clock.h"

// The dynamic linker's tables are addresses held as integers: reading them
// casts them to pointers.
// NOLINTBEGIN(performance-no-int-to-ptr)

namespace cabatc::platform {

namespace {

using drive::PluginClock;

// The ELF records of this process's word size, and the symbol index of a
// relocation's info word.
#if __WORDSIZE == 64
using Dyn = Elf64_Dyn;
using Sym = Elf64_Sym;
using Rela = Elf64_Rela;
using Rel = Elf64_Rel;
using Phdr = Elf64_Phdr;
using Addr = Elf64_Addr;
constexpr size_t SymbolOf(uint64_t info) { return static_cast<size_t>(ELF64_R_SYM(info)); }
#else
using Dyn = Elf32_Dyn;
using Sym = Elf32_Sym;
using Rela = Elf32_Rela;
using Rel = Elf32_Rel;
using Phdr = Elf32_Phdr;
using Addr = Elf32_Addr;
constexpr size_t SymbolOf(uint32_t info) { return static_cast<size_t>(ELF32_R_SYM(info)); }
#endif
using Tag = decltype(Dyn{}.d_tag);

extern "C" time_t DriveTime(time_t* out) {
    const auto now = static_cast<time_t>(PluginClock());
    if (out != nullptr) {
        *out = now;
    }
    return now;
}

bool IsCalendar(clockid_t clock) { return clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE; }

extern "C" int DriveClockGettime(clockid_t clock, timespec* out) {
    if (!IsCalendar(clock)) {
        return clock_gettime(clock, out);  // a steady clock is no calendar: the system's
    }
    out->tv_sec = static_cast<time_t>(PluginClock());
    out->tv_nsec = 0;
    return 0;
}

extern "C" int DriveGettimeofday(timeval* out, void* /*zone*/) {
    if (out != nullptr) {
        out->tv_sec = static_cast<time_t>(PluginClock());
        out->tv_usec = 0;
    }
    return 0;
}

extern "C" int DriveTimespecGet(timespec* out, int base) {
    if (base != TIME_UTC) {
        return 0;
    }
    out->tv_sec = static_cast<time_t>(PluginClock());
    out->tv_nsec = 0;
    return base;
}

struct Replacement {
    const char* name;
    void* function;
};
// clang-format off
const Replacement Replacements[] = {
    {"time", reinterpret_cast<void*>(&DriveTime)},
    {"clock_gettime", reinterpret_cast<void*>(&DriveClockGettime)},
    {"gettimeofday", reinterpret_cast<void*>(&DriveGettimeofday)},
    {"timespec_get", reinterpret_cast<void*>(&DriveTimespecGet)},
};
// clang-format on

// The library's read-only-after-relocation stretch, where its table lies
// when it is linked with -z relro.
struct Relro {
    uintptr_t base;
    uintptr_t from = 0;
    uintptr_t to = 0;
};

int FindRelro(dl_phdr_info* info, size_t /*size*/, void* data) {
    auto* relro = static_cast<Relro*>(data);
    if (info->dlpi_addr != relro->base) {
        return 0;
    }
    for (decltype(dl_phdr_info{}.dlpi_phnum) k = 0; k < info->dlpi_phnum; ++k) {
        const Phdr& header = info->dlpi_phdr[k];
        if (header.p_type == PT_GNU_RELRO) {
            relro->from = info->dlpi_addr + header.p_vaddr;
            relro->to = relro->from + header.p_memsz;
        }
    }
    return 1;
}

// A dynamic entry's address: the dynamic linker relocates most of them in
// place, but not on every system.
uintptr_t Address(uintptr_t base, Addr value) { return value < base ? base + value : value; }

class Patcher {
public:
    explicit Patcher(const link_map& map) : base_(map.l_addr) {
        relro_.base = base_;
        dl_iterate_phdr(FindRelro, &relro_);
        for (const Dyn* entry = map.l_ld; entry->d_tag != DT_NULL; ++entry) {
            switch (entry->d_tag) {
                case DT_SYMTAB:
                    symbols_ = reinterpret_cast<const Sym*>(Address(base_, entry->d_un.d_ptr));
                    break;
                case DT_STRTAB:
                    names_ = reinterpret_cast<const char*>(Address(base_, entry->d_un.d_ptr));
                    break;
                case DT_JMPREL:
                    plt_ = Address(base_, entry->d_un.d_ptr);
                    break;
                case DT_PLTRELSZ:
                    pltSize_ = entry->d_un.d_val;
                    break;
                case DT_PLTREL:
                    pltKind_ = static_cast<Tag>(entry->d_un.d_val);
                    break;
                case DT_RELA:
                    rela_ = Address(base_, entry->d_un.d_ptr);
                    break;
                case DT_RELASZ:
                    relaSize_ = entry->d_un.d_val;
                    break;
                case DT_REL:
                    rel_ = Address(base_, entry->d_un.d_ptr);
                    break;
                case DT_RELSZ:
                    relSize_ = entry->d_un.d_val;
                    break;
                default:
                    break;
            }
        }
    }

    bool Readable() const { return symbols_ != nullptr && names_ != nullptr; }

    // Every relocation of the library that names a clock function.
    std::string Patch(std::string& why) {
        if (pltKind_ == DT_RELA) {
            Table<Rela>(plt_, pltSize_, why);
        } else {
            Table<Rel>(plt_, pltSize_, why);
        }
        Table<Rela>(rela_, relaSize_, why);
        Table<Rel>(rel_, relSize_, why);
        return replaced_;
    }

private:
    template <typename Relocation>
    void Table(uintptr_t at, size_t size, std::string& why) {
        const auto* relocations = reinterpret_cast<const Relocation*>(at);
        for (size_t k = 0; at != 0 && k < size / sizeof(Relocation); ++k) {
            const auto symbol = SymbolOf(relocations[k].r_info);
            if (symbol == 0) {
                continue;
            }
            const char* name = names_ + symbols_[symbol].st_name;
            for (const Replacement& replacement : Replacements) {
                if (std::strcmp(name, replacement.name) == 0) {
                    Write(base_ + relocations[k].r_offset, replacement, why);
                }
            }
        }
    }

    void Write(uintptr_t slot, const Replacement& replacement, std::string& why) {
        const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
        void* start = reinterpret_cast<void*>(slot & ~(page - 1));
        const size_t length = (slot + sizeof(void*) - (slot & ~(page - 1)) + page - 1) & ~(page - 1);
        if (mprotect(start, length, PROT_READ | PROT_WRITE) != 0) {
            why = std::string("cannot write the library's table of ") + replacement.name + ": " + std::strerror(errno);
            return;
        }
        std::memcpy(reinterpret_cast<void*>(slot), &replacement.function, sizeof(void*));
        if (slot >= relro_.from && slot < relro_.to) {
            mprotect(start, length, PROT_READ);
        }
        if ((", " + replaced_ + ", ").find(", " + std::string(replacement.name) + ", ") == std::string::npos) {
            replaced_ += (replaced_.empty() ? "" : ", ") + std::string(replacement.name);
        }
    }

    uintptr_t base_;
    Relro relro_{};
    const Sym* symbols_ = nullptr;
    const char* names_ = nullptr;
    uintptr_t plt_ = 0;
    size_t pltSize_ = 0;
    Tag pltKind_ = DT_RELA;
    uintptr_t rela_ = 0;
    size_t relaSize_ = 0;
    uintptr_t rel_ = 0;
    size_t relSize_ = 0;
    std::string replaced_;
};

}  // namespace

std::string HandClock(const void* symbol, std::string& why) {
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(symbol, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || map == nullptr) {
        why = "the loaded library cannot be found";
        return {};
    }
    Patcher patcher(*map);
    if (!patcher.Readable()) {
        why = "the library has no table of imported symbols";
        return {};
    }
    return patcher.Patch(why);
}

}  // namespace cabatc::platform

// NOLINTEND(performance-no-int-to-ptr)
