// The trace's lines as the hosts write them; see trace_writer.h.
#include "replay/trace_writer.h"

#include "plugin_contract.h"

namespace cabatc::replay {

void TraceLine::Write(FILE* out) const {
    for (int i = 0; i < count_; ++i) {
        const Word& word = words_[i];
        const char* separator = i == 0 ? "" : " ";
        switch (word.form) {
            case Form::Unset:
                __builtin_trap();
            case Form::Text:
                fprintf(out, "%s%s", separator, word.text);
                break;
            case Form::Number:
                fprintf(out, "%s%d", separator, word.value);
                break;
            case Form::Unsigned:
                fprintf(out, "%s%u", separator, static_cast<uint32_t>(word.value));
                break;
            case Form::FloatBits:
                fprintf(out, "%s0x%08x", separator, static_cast<uint32_t>(word.value));
                break;
        }
    }
    fputs("\n", out);
}

void WriteTraceHeader(FILE* out) {
    fprintf(out, "%s %d\n", trace::FormatName, trace::FormatVersion);
    const struct {
        const char* name;
        const Channel* map;
        int count;
        // clang-format off
    } lists[] = {
        {trace::PanelIndexesName, PanelMap, PanelOutputCount},
        {trace::SoundIndexesName, SoundMap, SoundOutputCount},
    };
    for (const auto& list : lists) {
        fputs(list.name, out);
        // clang-format on
        for (int i = 0; i < list.count; ++i) {
            fprintf(out, " %d", list.map[i].index);
        }
        fputs("\n", out);
    }
}

}  // namespace cabatc::replay
