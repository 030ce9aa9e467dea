#include "drive/host_guard.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "common/test_host.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>
#endif

namespace cabatc::drive {

namespace {

// The arrays alive, for the fault handler: it may take no lock and call no
// allocator, so they sit in a fixed table of atomic slots.
struct Guarded {
    std::atomic<uintptr_t> begin{0};  // the whole mapping
    std::atomic<uintptr_t> end{0};
    std::atomic<uintptr_t> elements{0};
    std::atomic<const char*> name{nullptr};
};
constexpr size_t MaxGuarded = 16;
Guarded guarded[MaxGuarded];

// The system's page, known before the handler can run (it may not initialise a static).
std::atomic<uintptr_t> pageBytes{0};

// The first reach that the handler saw, until TakeWildAccess.
std::atomic<bool> reached{false};
const char* reachedName = nullptr;
int64_t reachedIndex = 0;
bool reachedWrite = true;

size_t PageBytes() {
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
}

bool MakeAccessible(void* page, size_t bytes) {
#ifdef _WIN32
    return VirtualAlloc(page, bytes, MEM_COMMIT, PAGE_READWRITE) != nullptr;
#else
    return mprotect(page, bytes, PROT_READ | PROT_WRITE) == 0;
#endif
}

// Whether `address` lies in the guard of an array alive; if so it is noted
// (the first one only) and its page made accessible so that the access can
// complete, in memory that is the drive's own and that nothing reads.
bool Catch(uintptr_t address, bool write) {
    const uintptr_t page = pageBytes.load();
    for (Guarded& slot : guarded) {
        const uintptr_t begin = slot.begin.load();
        if (begin == 0 || address < begin || address >= slot.end.load()) {
            continue;
        }
        if (!reached.load()) {
            reachedName = slot.name.load();
            const uintptr_t elements = slot.elements.load();
            reachedIndex = address >= elements ? static_cast<int64_t>((address - elements) / sizeof(int32_t))
                                               : -static_cast<int64_t>((elements - address + 3) / sizeof(int32_t));
            reachedWrite = write;
            reached.store(true);
        }
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the page of the address that faulted
        return MakeAccessible(reinterpret_cast<void*>(address & ~(page - 1)), page);
    }
    return false;
}

#ifdef _WIN32

LONG CALLBACK OnAccessViolation(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || record->NumberParameters < 2) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    const bool write = record->ExceptionInformation[0] != 0;
    return Catch(static_cast<uintptr_t>(record->ExceptionInformation[1]), write) ? EXCEPTION_CONTINUE_EXECUTION
                                                                                 : EXCEPTION_CONTINUE_SEARCH;
}

void InstallHandler() {
    static const PVOID handler = AddVectoredExceptionHandler(1, OnAccessViolation);
    (void)handler;
}

#else

struct sigaction previousSegv;
struct sigaction previousBus;

void OnFault(int signal, siginfo_t* info, void* context) {
    bool write = true;
#if defined(__x86_64__) && defined(REG_ERR)
    // The page fault's error code: bit 1 is set for a write.
    write = (static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#else
    (void)context;
#endif
    if (Catch(reinterpret_cast<uintptr_t>(info->si_addr), write)) {
        return;
    }
    // Not ours: the handler before this one, or the default, takes the fault
    // when the access runs again.
    sigaction(signal, signal == SIGBUS ? &previousBus : &previousSegv, nullptr);
}

void InstallHandler() {
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_sigaction = OnFault;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        sigaction(SIGSEGV, &action, &previousSegv);
        sigaction(SIGBUS, &action, &previousBus);
        return true;
    }();
    (void)installed;
}

#endif

}  // namespace

HostArray::HostArray(const char* name, int32_t size) : name_(name), size_(static_cast<size_t>(size)) {
    const size_t page = PageBytes();
    pageBytes.store(page);
    const size_t used = (size_ + GuardElements) * sizeof(int32_t);
    const size_t accessible = (used + page - 1) / page * page;
    const size_t guardBytes = std::max(GuardPageBytes, page);
    mappingBytes_ = guardBytes + accessible + guardBytes;
#ifdef _WIN32
    void* mapping = VirtualAlloc(nullptr, mappingBytes_, MEM_RESERVE, PAGE_NOACCESS);
    if (mapping == nullptr || VirtualAlloc(static_cast<unsigned char*>(mapping) + guardBytes, accessible, MEM_COMMIT,
                                           PAGE_READWRITE) == nullptr) {
        throw std::bad_alloc();
    }
#else
    void* mapping = mmap(nullptr, mappingBytes_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapping == MAP_FAILED ||
        mprotect(static_cast<unsigned char*>(mapping) + guardBytes, accessible, PROT_READ | PROT_WRITE) != 0) {
        throw std::bad_alloc();
    }
#endif
    mapping_ = static_cast<unsigned char*>(mapping);
    elements_ = reinterpret_cast<int32_t*>(mapping_ + guardBytes);
    zone_ = accessible / sizeof(int32_t) - size_;
    std::fill_n(elements_, size_, 0);
    std::fill_n(elements_ + size_, zone_, host::Canary);
    InstallHandler();
    for (Guarded& slot : guarded) {
        if (slot.begin.load() == 0) {
            slot.name.store(name_);
            slot.elements.store(reinterpret_cast<uintptr_t>(elements_));
            slot.end.store(reinterpret_cast<uintptr_t>(mapping_) + mappingBytes_);
            uintptr_t empty = 0;
            if (slot.begin.compare_exchange_strong(empty, reinterpret_cast<uintptr_t>(mapping_))) {
                break;
            }
        }
    }
}

HostArray::~HostArray() {
    for (Guarded& slot : guarded) {
        if (slot.begin.load() == reinterpret_cast<uintptr_t>(mapping_)) {
            slot.begin.store(0);
        }
    }
#ifdef _WIN32
    VirtualFree(mapping_, 0, MEM_RELEASE);
#else
    munmap(mapping_, mappingBytes_);
#endif
}

// Read after every call: one comparison with a block of canaries, which the
// C library's memcmp does in the widest vector registers the machine has.
bool Intact(const HostArray& array) {
    static const std::vector<int32_t> canaries(GuardElements * 4, host::Canary);
    const int32_t* zone = array.data() + array.size();
    for (size_t at = 0; at < array.ZoneElements(); at += canaries.size()) {
        const size_t count = std::min(canaries.size(), array.ZoneElements() - at);
        if (std::memcmp(zone + at, canaries.data(), count * sizeof(int32_t)) != 0) {
            return false;
        }
    }
    return true;
}

std::optional<WildAccess> TakeWildAccess() {
    if (!reached.load()) {
        return std::nullopt;
    }
    WildAccess access{reachedName, reachedIndex, reachedWrite};
    reached.store(false);
    return access;
}

}  // namespace cabatc::drive
