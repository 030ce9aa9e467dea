// Drives the built library through a long journey and counts every call of
// an allocation function made while one of its entry points runs. Exits 1 if
// there was any. Also the workload for the instruction count per Elapse
// (scripts/bench.sh runs it under callgrind).
//
//   cabatc_long_drive LIBRARY [FRAMES [WEATHER]]
//   FRAMES defaults to 1000000; WEATHER is showers (the default) or rain, the
//   wiper-heavy mix. With CABATC_SETTINGS naming a settings file, the library
//   loads its layout, and the drive reads the same file to send the keys and
//   beacon types of that layout and to read the outputs where it puts them.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "common/host_layout.h"
#include "bench/demo_drive.h"

// glibc's own allocator under the names it keeps for programs that replace
// malloc: reserved names, and the replacements below name their parameters
// differently from the C library's declarations.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp,readability-inconsistent-declaration-parameter-name)
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);
}

namespace {

bool InPlugin = false;  // an entry point is running
long AllocationsInPlugin = 0;

void Note() {
    if (InPlugin) {
        ++AllocationsInPlugin;
    }
}

}  // namespace

// The replacements: every allocation of the process passes through these.
extern "C" {
void* malloc(std::size_t size) {
    Note();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    Note();
    return __libc_calloc(count, size);
}
void* realloc(void* block, std::size_t size) {
    Note();
    return __libc_realloc(block, size);
}
void free(void* block) {
    Note();
    __libc_free(block);
}
}

// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp,readability-inconsistent-declaration-parameter-name)

void* operator new(std::size_t size) {
    Note();
    void* block = __libc_malloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* block) noexcept {
    Note();
    __libc_free(block);
}
void operator delete[](void* block) noexcept { operator delete(block); }
void operator delete(void* block, std::size_t /*size*/) noexcept { operator delete(block); }
void operator delete[](void* block, std::size_t /*size*/) noexcept { operator delete(block); }

namespace {

using cabatc::host::PluginApi;

PluginApi Plugin{};  // the library's own exports

// Marks the time spent inside the library.
struct InPluginScope {
    InPluginScope() { InPlugin = true; }
    ~InPluginScope() { InPlugin = false; }
    InPluginScope(const InPluginScope&) = delete;
    InPluginScope& operator=(const InPluginScope&) = delete;
};

// The exports as the journey calls them, each inside the counting scope.
PluginApi CountedApi() {
    PluginApi api{};
// A lambda's parameter list and result are not expressions to parenthesise.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define CABATC_COUNTED_CALL(Name, Return, Parameters, Arguments) \
    api.Name = [] Parameters -> Return {                         \
        const InPluginScope scope;                               \
        return Plugin.Name Arguments;                            \
    };
    // NOLINTEND(bugprone-macro-parentheses)
    CABATC_PLUGIN_EXPORTS(CABATC_COUNTED_CALL)
#undef CABATC_COUNTED_CALL
    return api;
}

// The hook must see an allocation that does happen inside the scope, or a
// count of 0 would prove nothing. The calls go through volatile pointers so
// that the compiler cannot drop the pairs.
bool HookCounts() {
    using Allocate = void* (*)(std::size_t);
    using Release = void (*)(void*);
    Allocate volatile allocate = std::malloc;
    Release volatile release = std::free;
    Allocate volatile allocateObject = [](std::size_t size) { return ::operator new(size); };
    Release volatile releaseObject = [](void* block) { ::operator delete(block); };
    {
        const InPluginScope scope;
        release(allocate(16));
        releaseObject(allocateObject(16));
    }
    const bool counted = AllocationsInPlugin == 4;
    AllocationsInPlugin = 0;
    return counted;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string weatherName = argc >= 4 ? argv[3] : "showers";
    if (argc < 2 || argc > 4 || (weatherName != "showers" && weatherName != "rain")) {
        std::fprintf(stderr, "usage: cabatc_long_drive LIBRARY [FRAMES [showers|rain]]\n");
        return cabatc::host::ExitBadInput;
    }
    const long long frames = argc >= 3 ? std::stoll(argv[2]) : 1000000LL;
    const auto weather = weatherName == "rain" ? cabatc::bench::Weather::Rain : cabatc::bench::Weather::Showers;
    if (!HookCounts()) {
        std::fprintf(stderr, "cabatc_long_drive: the allocation hook is not in place\n");
        return cabatc::host::ExitBadInput;  // as for a library that cannot be loaded: nothing was measured
    }
    // The layout in force: the file that the library finds through
    // CABATC_SETTINGS, read with its own reader. A file it refuses would
    // measure the built-in layout instead: refused here as well.
    cabatc::Layout layout = cabatc::BuiltInLayout();
    const char* settings = std::getenv("CABATC_SETTINGS");
    if (settings != nullptr && *settings != '\0' &&
        !cabatc::host::ReadHostSettingsFrom(std::fopen(settings, "rb"), settings, layout, stderr)) {
        return cabatc::host::ExitBadInput;
    }
    cabatc::host::PluginLibrary library;
    const char* missing = nullptr;
    if (!library.Open(argv[1], &missing)) {
        std::fprintf(stderr, "cabatc_long_drive: cannot load %s%s%s\n", argv[1],
                     missing != nullptr ? ": no export " : "", missing != nullptr ? missing : "");
        return cabatc::host::ExitBadInput;
    }
    Plugin = library.Api();
    cabatc::bench::DemoDrive drive(CountedApi(), weather, layout);
    drive.Start();
    const long long events = drive.Run(frames);
    drive.Finish();
    std::printf("%lld frames, %lld events, %ld allocations inside the plug-in\n", frames, events, AllocationsInPlugin);
    const cabatc::bench::FrameMix& mix = drive.Mix();
    const auto share = [&mix](int64_t count) {
        return 100.0 * static_cast<double>(count) / static_cast<double>(mix.frames > 0 ? mix.frames : 1);
    };
    std::printf("frames: %.1f%% standing, %.1f%% ATC braking, %.1f%% wiper moving, %.1f%% door lamps changing\n",
                share(mix.standing), share(mix.atcBraking), share(mix.wiperMoving), share(mix.doorsSequence));
    return AllocationsInPlugin == 0 ? cabatc::host::ExitOk : cabatc::host::ExitFault;
}
