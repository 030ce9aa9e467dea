// cabatc-replay LIBRARY LOG [--out TRACE]: performs a call log against a
// plug-in library as the simulator would and writes a trace of everything the
// library returned (docs/call-log.md, docs/trace.md).
//
// One source for three hosts: the native one (dlopen), and Windows hosts for
// i686 and x86-64 built for the Microsoft ABI against msvcrt.dll alone. Those
// have no C++ standard library, so only C runtime functions and language
// features are used here and in the log reader (call_log.cpp); under Windows
// the C headers are the declarations in msvcrt-include/.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "common/plugin_api.h"
#include "core/channels.h"
#include "replay/call_log.h"

namespace {

using cabatc::BeaconData;
using cabatc::HandleCommand;
using cabatc::VehicleSpec;
using cabatc::VehicleState;
using cabatc::host::PluginApi;
using cabatc::host::PluginLibrary;
using cabatc::replay::Call;
using cabatc::replay::CallKind;
using cabatc::replay::LogReader;
using cabatc::replay::NullPanel;
using cabatc::replay::NullSound;

// Exit statuses: the library misbehaved, or the input could not be used.
constexpr int ExitFault = 1;
constexpr int ExitBadInput = 2;

uint32_t Bits(int32_t value) { return static_cast<uint32_t>(value); }

float FloatFromBits(int32_t bits) {
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

// ---------------------------------------------------------------------------
// Calls into the library

#if defined(_WIN32) && defined(_M_IX86)
// Bytes of arguments that a __stdcall callee pops: each argument in 4-byte
// slots, and the hidden pointer for a record returned in memory (records
// larger than 8 bytes; HandleCommand is one).
template <typename Result, typename... Arguments>
constexpr uint32_t StackBytes(Result(CABATC_HOST_CALL*)(Arguments...)) {
    uint32_t bytes = ((static_cast<uint32_t>(sizeof(Arguments) + 3U) & ~3U) + ... + 0U);
    if constexpr (!__is_same(Result, void)) {
        if constexpr (sizeof(Result) > 8) {
            bytes += 4U;
        }
    }
    return bytes;
}
static_assert(StackBytes(PluginApi{}.Elapse) == 52 && StackBytes(PluginApi{}.SetVehicleSpec) == 20 &&
              StackBytes(PluginApi{}.SetBeaconData) == 16 && StackBytes(PluginApi{}.Initialize) == 4 &&
              StackBytes(PluginApi{}.GetPluginVersion) == 0);

// On i686 every call into the library goes through CabatcCheckedCall, which hands
// the arguments on untouched, sets ebx, esi, edi and ebp to known values, and
// after the call records them and the stack pointer before it restores the
// caller's own. A callee in another calling convention, or one that clobbers a
// callee-saved register, shows in that record; the stack pointer is put back
// where a correct __stdcall callee leaves it, so the host can report it.
extern "C" {
struct CallRecord {
    uint32_t target;
    uint32_t argumentBytes;
    uint32_t returnAddress;
    uint32_t callerRegisters[4];  // ebx, esi, edi, ebp
    uint32_t entryStack;          // esp with the arguments on top
    uint32_t exitStack;
    uint32_t exitRegisters[4];
};
CallRecord CabatcCallRecord;
// Called in place of the export, with the export's own type.
void CABATC_HOST_CALL CabatcCheckedCall() __asm__("CabatcCheckedCall");
}

constexpr uint32_t Sentinels[4] = {0xB0B0EB00U, 0x51515100U, 0xD1D1ED00U, 0xBBBBEB00U};
constexpr const char* RegisterNames[4] = {"ebx", "esi", "edi", "ebp"};

asm(R"(
    .text
    .globl CabatcCheckedCall
CabatcCheckedCall:
    popl  _CabatcCallRecord+8
    movl  %ebx, _CabatcCallRecord+12
    movl  %esi, _CabatcCallRecord+16
    movl  %edi, _CabatcCallRecord+20
    movl  %ebp, _CabatcCallRecord+24
    movl  %esp, _CabatcCallRecord+28
    movl  $0xB0B0EB00, %ebx
    movl  $0x51515100, %esi
    movl  $0xD1D1ED00, %edi
    movl  $0xBBBBEB00, %ebp
    calll *_CabatcCallRecord
    movl  %esp, _CabatcCallRecord+32
    movl  %ebx, _CabatcCallRecord+36
    movl  %esi, _CabatcCallRecord+40
    movl  %edi, _CabatcCallRecord+44
    movl  %ebp, _CabatcCallRecord+48
    movl  _CabatcCallRecord+28, %esp
    addl  _CabatcCallRecord+4, %esp
    movl  _CabatcCallRecord+12, %ebx
    movl  _CabatcCallRecord+16, %esi
    movl  _CabatcCallRecord+20, %edi
    movl  _CabatcCallRecord+24, %ebp
    jmpl  *_CabatcCallRecord+8
)");

static_assert(offsetof(CallRecord, returnAddress) == 8 &&
              offsetof(CallRecord, callerRegisters) == 12 &&
              offsetof(CallRecord, entryStack) == 28 && offsetof(CallRecord, exitStack) == 32 &&
              offsetof(CallRecord, exitRegisters) == 36);
#endif

// The host's arrays, with guard elements on both sides: every element that a
// frame must not write holds the canary before the frame. Static storage keeps
// the host's stack small (the Windows hosts link no stack probes).
constexpr int32_t Canary = 0x7CA7A7C7;
constexpr int ArraySize = 256;
constexpr int Guard = 64;
struct HostArray {
    int32_t before[Guard];
    int32_t elements[ArraySize];
    int32_t after[Guard];
};
HostArray PanelArray;
HostArray SoundArray;

class Host {
public:
    Host(const char* logPath, FILE* trace) : logPath_(logPath), trace_(trace) {}

    bool Open(const char* libraryPath) {
        libraryPath_ = libraryPath;
        const char* missing = nullptr;
        if (library_.Open(libraryPath, &missing)) {
            return true;
        }
        if (missing != nullptr) {
            fprintf(stderr, "cabatc-replay: %s: the library has no export named %s\n",
                    libraryPath, missing);
        } else {
#ifdef _WIN32
            fprintf(stderr, "cabatc-replay: %s: cannot load the library (error %u)\n",
                    libraryPath, static_cast<unsigned>(GetLastError()));
#else
            fprintf(stderr, "cabatc-replay: %s: cannot load the library: %s\n", libraryPath,
                    dlerror());
#endif
        }
        return false;
    }

    // Performs one call and writes its trace line; returns an exit status
    // when the run must stop, else 0.
    int Perform(const Call& call, int line) {
        line_ = line;
        const PluginApi& api = library_.Api();
        const int32_t* a = call.arguments;
        const char* name = call.syntax->name;
        switch (call.syntax->kind) {
            case CallKind::Load:
                Checked(name, api.Load);
                break;
            case CallKind::Dispose:
                Checked(name, api.Dispose);
                break;
            case CallKind::GetPluginVersion: {
                int version = Checked(name, api.GetPluginVersion);
                fprintf(trace_, "%d GetPluginVersion = %d\n", line, version);
                return Status();
            }
            case CallKind::SetVehicleSpec:
                Checked(name, api.SetVehicleSpec, VehicleSpec{a[0], {a[1], a[2], a[3], a[4]}});
                fprintf(trace_, "%d SetVehicleSpec %d %d %d %d %d\n", line, a[0], a[1], a[2], a[3],
                        a[4]);
                return Status();
            case CallKind::Initialize: {
                // The plug-in seeds its generator from the calendar time that
                // it reads during the call: record the window around it.
                uint32_t before = static_cast<uint32_t>(time(nullptr));
                Checked(name, api.Initialize, a[0]);
                uint32_t after = static_cast<uint32_t>(time(nullptr));
                fprintf(trace_, "%d Initialize %d seed %u %u\n", line, a[0], before, after);
                return Status();
            }
            case CallKind::Elapse:
                return Frame(call);
            case CallKind::SetPower:
                Checked(name, api.SetPower, a[0]);
                break;
            case CallKind::SetBrake:
                Checked(name, api.SetBrake, a[0]);
                break;
            case CallKind::SetReverser:
                Checked(name, api.SetReverser, a[0]);
                break;
            case CallKind::KeyDown:
                Checked(name, api.KeyDown, a[0]);
                break;
            case CallKind::KeyUp:
                Checked(name, api.KeyUp, a[0]);
                break;
            case CallKind::HornBlow:
                Checked(name, api.HornBlow, a[0]);
                break;
            case CallKind::DoorOpen:
                Checked(name, api.DoorOpen);
                break;
            case CallKind::DoorClose:
                Checked(name, api.DoorClose);
                break;
            case CallKind::SetSignal:
                Checked(name, api.SetSignal, a[0]);
                break;
            case CallKind::SetBeaconData:
                Checked(name, api.SetBeaconData, BeaconData{a[0], a[1], a[2], a[3]});
                fprintf(trace_, "%d SetBeaconData %d %d %d %d\n", line, a[0], a[1], a[2], a[3]);
                return Status();
            case CallKind::Reload:
                library_.Close();
                fprintf(trace_, "%d Reload\n", line);
                if (!Open(libraryPath_)) {
                    fprintf(stderr, "%s:%d: the library could not be loaded again\n", logPath_,
                            line);
                    return ExitBadInput;
                }
                return 0;
        }
        // The calls with no result and no record: the name and the argument, if any.
        if (call.syntax->arguments[0] == '\0') {
            fprintf(trace_, "%d %s\n", line, name);
        } else {
            fprintf(trace_, "%d %s %d\n", line, name, a[0]);
        }
        return Status();
    }

    int Calls() const { return calls_; }
    int Frames() const { return frames_; }

private:
    template <typename Function, typename... Arguments>
    auto Checked(const char* name, Function function, Arguments... arguments)
        -> decltype(function(arguments...)) {
        ++calls_;
#if defined(_WIN32) && defined(_M_IX86)
        CabatcCallRecord.target = reinterpret_cast<uint32_t>(function);
        CabatcCallRecord.argumentBytes = StackBytes(function);
        auto checked = reinterpret_cast<Function>(&CabatcCheckedCall);
        if constexpr (__is_same(decltype(function(arguments...)), void)) {
            checked(arguments...);
            CheckRegisters(name);
        } else {
            auto result = checked(arguments...);
            CheckRegisters(name);
            return result;
        }
#else
        (void)name;
        return function(arguments...);
#endif
    }

#if defined(_WIN32) && defined(_M_IX86)
    void CheckRegisters(const char* name) {
        const CallRecord& r = CabatcCallRecord;
        int32_t offset = static_cast<int32_t>(r.exitStack - (r.entryStack + r.argumentBytes));
        if (offset != 0) {
            fprintf(stderr,
                    "%s:%d: %s: the stack pointer is %d bytes off after the call (the callee "
                    "popped %d of the %u bytes of arguments; not __stdcall?)\n",
                    logPath_, line_, name, offset, static_cast<int32_t>(r.exitStack - r.entryStack),
                    r.argumentBytes);
            fault_ = true;
        }
        for (int i = 0; i < 4; ++i) {
            if (r.exitRegisters[i] != Sentinels[i]) {
                fprintf(stderr, "%s:%d: %s: %s was not preserved (0x%08x before, 0x%08x after)\n",
                        logPath_, line_, name, RegisterNames[i], Sentinels[i], r.exitRegisters[i]);
                fault_ = true;
            }
        }
    }
#endif

    int Status() const { return fault_ ? ExitFault : 0; }

    int Frame(const Call& call) {
        const int32_t* a = call.arguments;
        FillCanary(panel_);
        FillCanary(sound_);
        VehicleState vehicle{};
        vehicle.Speed = FloatFromBits(a[0]);
        vehicle.Time = a[1];
        vehicle.BcPressure = FloatFromBits(a[2]);
        bool panelPassed = (a[3] & NullPanel) == 0;
        bool soundPassed = (a[3] & NullSound) == 0;
        HandleCommand handles =
            Checked("Elapse", library_.Api().Elapse, vehicle,
                    panelPassed ? panel_.elements : nullptr, soundPassed ? sound_.elements : nullptr);
        ++frames_;
        // An array not passed must keep its canaries throughout.
        CheckArray("panel", panel_, cabatc::PanelChannels, panelPassed);
        CheckArray("sound", sound_, cabatc::SoundChannels, soundPassed);
        fprintf(trace_, "%d Elapse 0x%08x %d 0x%08x = %d %d %d %d panel", line_, Bits(a[0]), a[1],
                Bits(a[2]), handles.Brake, handles.Power, handles.Reverser,
                handles.ConstantSpeed);
        WriteValues(panel_, cabatc::PanelChannels, panelPassed);
        fputs(" sound", trace_);
        WriteValues(sound_, cabatc::SoundChannels, soundPassed);
        fputs("\n", trace_);
        return Status();
    }

    static void FillCanary(HostArray& array) {
        for (int32_t& element : array.before) {
            element = Canary;
        }
        for (int32_t& element : array.elements) {
            element = Canary;
        }
        for (int32_t& element : array.after) {
            element = Canary;
        }
    }

    // The values of the map's channels; "-" each for an array not passed.
    template <size_t Count>
    void WriteValues(const HostArray& array, const int (&channels)[Count], bool passed) {
        for (int index : channels) {
            if (passed) {
                fprintf(trace_, " %d", array.elements[index]);
            } else {
                fputs(" -", trace_);
            }
        }
    }

    template <size_t Count>
    void CheckArray(const char* which, const HostArray& array, const int (&channels)[Count],
                    bool passed) {
        for (int i = 0; i < Guard; ++i) {
            if (array.before[i] != Canary) {
                Stray(which, i - Guard, array.before[i], "before the array");
            }
            if (array.after[i] != Canary) {
                Stray(which, ArraySize + i, array.after[i], "beyond the array");
            }
        }
        size_t next = 0;  // the channel lists are in ascending order
        for (int index = 0; index < ArraySize; ++index) {
            bool inMap = passed && next < Count && channels[next] == index;
            if (inMap) {
                ++next;
                if (array.elements[index] == Canary) {
                    fprintf(stderr, "%s:%d: Elapse left %s index %d unwritten\n", logPath_, line_,
                            which, index);
                    fault_ = true;
                }
            } else if (array.elements[index] != Canary) {
                Stray(which, index, array.elements[index], "outside the map");
            }
        }
    }

    void Stray(const char* which, int index, int32_t value, const char* where) {
        fprintf(stderr, "%s:%d: Elapse wrote %d to %s index %d, %s\n", logPath_, line_, value,
                which, index, where);
        fault_ = true;
    }

    const char* logPath_;
    FILE* trace_;
    const char* libraryPath_ = nullptr;
    PluginLibrary library_;
    HostArray& panel_ = PanelArray;
    HostArray& sound_ = SoundArray;
    int line_ = 0;
    int calls_ = 0;
    int frames_ = 0;
    bool fault_ = false;
};

bool ValidateLog(const char* logPath) {
    FILE* log = fopen(logPath, "rb");
    if (log == nullptr) {
        fprintf(stderr, "cabatc-replay: %s: cannot open the log\n", logPath);
        return false;
    }
    LogReader reader(logPath, log);
    Call call;
    while (reader.Next(&call)) {
    }
    fclose(log);
    return !reader.Failed();
}

// Performs the log and writes the trace; returns the exit status.
int Replay(const char* libraryPath, const char* logPath, FILE* trace) {
    Host host(logPath, trace);
    if (!host.Open(libraryPath)) {
        return ExitBadInput;
    }
    FILE* log = fopen(logPath, "rb");
    if (log == nullptr) {
        fprintf(stderr, "cabatc-replay: %s: cannot open the log\n", logPath);
        return ExitBadInput;
    }
    fputs("cabatc-trace 1\npanel-indexes", trace);
    for (int index : cabatc::PanelChannels) {
        fprintf(trace, " %d", index);
    }
    fputs("\nsound-indexes", trace);
    for (int index : cabatc::SoundChannels) {
        fprintf(trace, " %d", index);
    }
    fputs("\n", trace);
    LogReader reader(logPath, log);
    Call call;
    int status = 0;
    while (status == 0 && reader.Next(&call)) {
        status = host.Perform(call, reader.LineNumber());
    }
    fclose(log);
    if (status == 0 && reader.Failed()) {
        status = ExitBadInput;  // the log changed while it ran
    }
    if (status == 0) {
        fprintf(trace, "end calls %d frames %d\n", host.Calls(), host.Frames());
    }
    return status;
}

const char* const Usage =
    "usage: cabatc-replay LIBRARY LOG [--out TRACE]\n"
    "Performs the call log LOG against the plug-in library LIBRARY and writes the\n"
    "trace to TRACE (written under a temporary name, renamed when complete), or to\n"
    "standard output. Exit status 0 on success, 1 when the library wrote outside\n"
    "the channel maps or broke the calling convention, 2 for unusable input.\n";

int Run(int argc, char** argv) {
    const char* positional[2] = {nullptr, nullptr};
    int positionalCount = 0;
    const char* outPath = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            fputs(Usage, stdout);
            return 0;
        }
        if (strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            outPath = argv[++i];
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            fprintf(stderr, "cabatc-replay: unknown option %s\n%s", argv[i], Usage);
            return ExitBadInput;
        } else if (positionalCount < 2) {
            positional[positionalCount++] = argv[i];
        } else {
            fprintf(stderr, "cabatc-replay: too many arguments\n%s", Usage);
            return ExitBadInput;
        }
    }
    if (positionalCount != 2) {
        fputs(Usage, stderr);
        return ExitBadInput;
    }
    const char* libraryPath = positional[0];
    const char* logPath = positional[1];

    // The whole log is checked before anything runs, so that a malformed
    // line leaves no trace behind.
    if (!ValidateLog(logPath)) {
        return ExitBadInput;
    }

    static char partialPath[4096];
    FILE* trace = stdout;
    if (outPath != nullptr) {
        if (strlen(outPath) + 9 > sizeof partialPath) {
            fprintf(stderr, "cabatc-replay: %s: the path is too long\n", outPath);
            return ExitBadInput;
        }
        strcpy(partialPath, outPath);
        strcat(partialPath, ".partial");
        trace = fopen(partialPath, "wb");
        if (trace == nullptr) {
            fprintf(stderr, "cabatc-replay: %s: cannot write the trace\n", partialPath);
            return ExitBadInput;
        }
    } else {
#ifdef _WIN32
        _setmode(_fileno(stdout), _O_BINARY);  // the trace's lines end in \n alone
#endif
    }

    int status = Replay(libraryPath, logPath, trace);

    if (outPath == nullptr) {
        if (fflush(stdout) != 0 && status == 0) {
            fputs("cabatc-replay: cannot write the trace\n", stderr);
            status = ExitBadInput;
        }
        return status;
    }
    bool written = ferror(trace) == 0;
    if (fclose(trace) != 0) {
        written = false;
    }
    if (status == 0 && !written) {
        fprintf(stderr, "cabatc-replay: %s: cannot write the trace\n", partialPath);
        status = ExitBadInput;
    }
    if (status == 0) {
        remove(outPath);  // rename does not replace a file under Windows
        if (rename(partialPath, outPath) != 0) {
            fprintf(stderr, "cabatc-replay: %s: cannot rename the trace\n", outPath);
            status = ExitBadInput;
        }
    }
    if (status != 0) {
        remove(partialPath);
    }
    return status;
}

}  // namespace

#ifdef _WIN32
// No C runtime start-up code is linked: the entry point takes the command
// line from msvcrt.dll, and exit flushes the streams.
extern "C" int _fltused = 0;  // the compiler's marker that floating point is used
extern "C" void __cdecl ReplayEntry() {
    int argc = 0;
    char** argv = nullptr;
    char** env = nullptr;
    int startupInfo = 0;
    __getmainargs(&argc, &argv, &env, 0, &startupInfo);
    exit(Run(argc, argv));
}
#else
int main(int argc, char** argv) { return Run(argc, argv); }
#endif
