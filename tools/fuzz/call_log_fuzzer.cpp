// libFuzzer target for the call-log reader of cabatc-replay: any input, read
// as a log, is taken or refused without a crash, and a refused one gets the
// one message "LOG:LINE: what is wrong" with which the replay exits with
// status 2 (docs/call-log.md).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "replay/call_log.h"

namespace {

using cabatc::replay::Call;
using cabatc::replay::LogReader;

void Expect(bool holds, const char* what, const char* message) {
    if (!holds) {
        std::fprintf(stderr, "call-log reader: %s; it printed: \"%s\"\n", what, message);
        __builtin_trap();
    }
}

// "fuzz.log:LINE: reason\n" with LINE the reader's line and a reason.
bool IsRefusal(const char* message, int line) {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "fuzz.log:%d: ", line);
    const size_t length = std::strlen(message);
    const size_t prefixLength = std::strlen(prefix);
    return std::strncmp(message, prefix, prefixLength) == 0 && length > prefixLength + 1 &&
           message[length - 1] == '\n' && std::strchr(message, '\n') == message + length - 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;  // fmemopen takes no empty buffer; an empty log holds no call
    }
    char* text = static_cast<char*>(std::malloc(size));
    std::memcpy(text, data, size);
    FILE* log = fmemopen(text, size, "rb");

    // What the reader would print to stderr, caught.
    char* printed = nullptr;
    size_t printedLength = 0;
    FILE* capture = open_memstream(&printed, &printedLength);
    LogReader reader("fuzz.log", log, capture);
    Call call{};
    while (reader.Next(&call)) {
        Expect(call.syntax != nullptr, "a call without syntax was taken", "");
    }
    std::fclose(capture);
    std::fclose(log);

    if (reader.Failed()) {
        Expect(IsRefusal(printed, reader.LineNumber()), "a refused log got no FILE:LINE: message", printed);
    } else {
        Expect(printedLength == 0, "a log that was taken printed a message", printed);
    }
    std::free(printed);
    std::free(text);
    return 0;
}
