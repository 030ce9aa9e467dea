// The trace as the replay hosts write it (docs/trace.md): its first lines, and
// each line after them set word by word at the positions of trace_layout.h.
// Only C headers here: the Windows replay hosts include this without a C++
// standard library.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "replay/trace_layout.h"

namespace cabatc::replay {

// One line of the trace, set word by word at the positions of trace_layout.h
// and written when complete: a word left out or set twice stops the host.
class TraceLine {
public:
    explicit TraceLine(int words) : count_(words) {
        if (words > trace::MaxWords) {
            __builtin_trap();
        }
    }
    // A call line starts with the log's line number and the call's name.
    TraceLine(int words, int logLine, const char* name) : TraceLine(words) {
        Number(trace::LineNumberWord, logLine);
        Text(trace::CallNameWord, name);
    }

    void Text(int at, const char* text) { Set(at, {Form::Text, 0, text}); }
    void Number(int at, int32_t value) { Set(at, {Form::Number, value, nullptr}); }
    void Unsigned(int at, uint32_t value) { Set(at, {Form::Unsigned, static_cast<int32_t>(value), nullptr}); }
    void FloatBits(int at, int32_t bits) { Set(at, {Form::FloatBits, bits, nullptr}); }

    void Write(FILE* out) const;

private:
    enum class Form : uint8_t { Unset, Text, Number, Unsigned, FloatBits };
    struct Word {
        Form form;
        int32_t value;
        const char* text;
    };

    void Set(int at, Word word) {
        if (at < 0 || at >= count_ || words_[at].form != Form::Unset) {
            __builtin_trap();
        }
        words_[at] = word;
    }

    Word words_[trace::MaxWords] = {};
    int count_;
};

// The first lines of a trace: the format and the two channel lists.
void WriteTraceHeader(FILE* out);

}  // namespace cabatc::replay
