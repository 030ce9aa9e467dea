// The settings file's reader. It reads the text twice: the first pass takes
// every setting's first value and the array size, the second lists the faults
// line by line, now that the final layout is known. So the faults that depend
// on the whole file (an index not below the array size, two outputs on one
// index) come out at their own lines, in order, without sorting.
//
// No heap, no exceptions, no library calls: the plug-in and the freestanding
// Windows test hosts compile this file as it is.
#include "settings.h"

namespace cabatc {

constexpr Layout BuiltInTable = BuiltInLayout();

namespace {

// A run of the text: never read at or past `end`.
struct Span {
    const char* begin;
    const char* end;

    [[nodiscard]] bool Empty() const { return begin == end; }
    [[nodiscard]] size_t Size() const { return static_cast<size_t>(end - begin); }
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '_' || c == '-' || c == '.';
}
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

Span SkipBlanks(Span s) {
    while (!s.Empty() && IsBlank(*s.begin)) {
        ++s.begin;
    }
    return s;
}
Span TrimBlanks(Span s) {
    s = SkipBlanks(s);
    while (!s.Empty() && IsBlank(*(s.end - 1))) {
        --s.end;
    }
    return s;
}
// The leading name characters of `s`.
Span NameAt(Span s) {
    Span name{s.begin, s.begin};
    while (name.end != s.end && IsNameChar(*name.end)) {
        ++name.end;
    }
    return name;
}

// `s` equals the lower-case `name`, ignoring ASCII case.
bool SameName(Span s, const char* name) {
    for (const char* at = s.begin; at != s.end; ++at, ++name) {
        if (*name == '\0' || Lower(*at) != *name) {
            return false;
        }
    }
    return *name == '\0';
}

// The edits (a character added, dropped, changed, or two neighbours swapped)
// that turn `s` into the lower-case `name`, ignoring ASCII case; a large
// number for a name longer than any setting's.
size_t Edits(Span s, const char* name) {
    constexpr size_t Longest = 32;
    // Bounded as well, which also keeps GCC from making it a call of strlen,
    // which the DLLs do not have.
    size_t nameLength = 0;
    while (nameLength <= Longest && name[nameLength] != '\0') {
        ++nameLength;
    }
    const auto length = static_cast<size_t>(s.end - s.begin);
    if (length > Longest || nameLength > Longest) {
        return Longest + 1;
    }
    size_t before[Longest + 1];  // three rows of the table, the last two before this one
    size_t last[Longest + 1];
    size_t row[Longest + 1];
    for (size_t j = 0; j <= nameLength; ++j) {
        last[j] = j;
        before[j] = j;
    }
    for (size_t i = 1; i <= length; ++i) {
        row[0] = i;
        for (size_t j = 1; j <= nameLength; ++j) {
            const char a = Lower(s.begin[i - 1]);
            const size_t change = last[j - 1] + (a == name[j - 1] ? 0U : 1U);
            size_t best = last[j] + 1 < row[j - 1] + 1 ? last[j] + 1 : row[j - 1] + 1;
            best = change < best ? change : best;
            if (i > 1 && j > 1 && a == name[j - 2] && Lower(s.begin[i - 2]) == name[j - 1] &&
                before[j - 2] + 1 < best) {
                best = before[j - 2] + 1;  // two neighbours swapped
            }
            row[j] = best;
        }
        for (size_t j = 0; j <= nameLength; ++j) {
            before[j] = last[j];
            last[j] = row[j];
        }
    }
    return last[nameLength];
}

// Whether `edits` make `s` near enough to a name to suggest it: one edit, or
// up to a third of its length.
bool NearEnough(Span s, size_t edits) {
    const auto length = static_cast<size_t>(s.end - s.begin);
    return edits > 0 && edits <= (length / 3 > 1 ? length / 3 : 1);
}

// A value as written: `none`, a decimal integer with an optional '-', or
// neither. The magnitude saturates: `overflow` is set past 4294967295.
struct Value {
    enum Kind : uint8_t { Bad, None, Number } kind;
    bool negative;
    bool overflow;
    uint32_t magnitude;
    Span text;
};

Value ParseValue(Span text) {
    Value value{Value::Bad, false, false, 0U, text};
    if (SameName(text, "none")) {
        value.kind = Value::None;
        return value;
    }
    const char* at = text.begin;
    if (at != text.end && *at == '-') {
        value.negative = true;
        ++at;
    }
    if (at == text.end) {
        return value;
    }
    for (; at != text.end; ++at) {
        if (!IsDigit(*at)) {
            return value;
        }
        const auto digit = static_cast<uint32_t>(*at - '0');
        if (value.magnitude > (0xFFFFFFFFU - digit) / 10U) {
            value.overflow = true;
        } else if (!value.overflow) {
            value.magnitude = value.magnitude * 10U + digit;
        }
    }
    value.kind = Value::Number;
    return value;
}

// A number from 0 to `upper` (at most 2147483647).
bool NumberUpTo(const Value& value, uint32_t upper) {
    return value.kind == Value::Number && !value.overflow && (!value.negative || value.magnitude == 0U) &&
           value.magnitude <= upper;
}

// The length of the UTF-8 character that begins at `at`: 1 to 4, or 0 for a
// byte that begins none (a stray continuation, an overlong form, a
// surrogate, past U+10FFFF, or cut short by `end`).
size_t Utf8Length(const char* at, const char* end) {
    const auto lead = static_cast<unsigned char>(*at);
    if (lead < 0x80U) {
        return 1;
    }
    size_t length = 0;
    unsigned char low = 0x80U;  // the bounds of the second byte
    unsigned char high = 0xBFU;
    if (lead >= 0xC2U && lead <= 0xDFU) {
        length = 2;
    } else if (lead >= 0xE0U && lead <= 0xEFU) {
        length = 3;
        low = lead == 0xE0U ? 0xA0U : 0x80U;
        high = lead == 0xEDU ? 0x9FU : 0xBFU;
    } else if (lead >= 0xF0U && lead <= 0xF4U) {
        length = 4;
        low = lead == 0xF0U ? 0x90U : 0x80U;
        high = lead == 0xF4U ? 0x8FU : 0xBFU;
    } else {
        return 0;
    }
    if (static_cast<size_t>(end - at) < length) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(at[i]);
        if (next < (i == 1 ? low : 0x80U) || next > (i == 1 ? high : 0xBFU)) {
            return 0;
        }
    }
    return length;
}

// One fault's text, built piece by piece; whatever does not fit is dropped,
// and the text stays NUL-terminated.
class FaultText {
public:
    explicit FaultText(char* buffer) : buffer_(buffer) { buffer_[0] = '\0'; }

    FaultText& Put(char c) {
        if (used_ + 1 < SettingsFaultTextSize) {
            buffer_[used_] = c;
            ++used_;
            buffer_[used_] = '\0';
        }
        return *this;
    }
    FaultText& Put(const char* text) {
        for (; *text != '\0'; ++text) {
            Put(*text);
        }
        return *this;
    }
    FaultText& Put(uint32_t number) {
        char digits[10];
        int count = 0;
        do {
            digits[count] = static_cast<char>('0' + number % 10U);
            ++count;
            number /= 10U;
        } while (number != 0U);
        while (count > 0) {
            --count;
            Put(digits[count]);
        }
        return *this;
    }
    FaultText& Put(int32_t number) {
        if (number < 0) {
            Put('-');
            return Put(0U - static_cast<uint32_t>(number));
        }
        return Put(static_cast<uint32_t>(number));
    }
    // Text from the file as the author wrote it: at most QuoteLimit
    // characters in QuoteBytes, the rest as "..."; UTF-8 kept whole, control characters
    // and bytes that are not UTF-8 escaped (\n, \t, \r, \xHH), so that the
    // text stays on its line and stays UTF-8.
    FaultText& Echo(Span text) {
        size_t count = 0;
        const size_t start = used_;
        for (const char* at = text.begin; at != text.end; ++count) {
            const size_t length = Utf8Length(at, text.end);
            if (count == QuoteLimit || used_ - start + (length > 0 ? length : 4) > QuoteBytes) {
                return Put("...");  // never half a character
            }
            const auto byte = static_cast<unsigned char>(*at);
            if (length > 1 || (length == 1 && byte >= 0x20U && byte != 0x7FU)) {
                for (size_t i = 0; i < length; ++i) {
                    Put(at[i]);
                }
                at += length;
                continue;
            }
            if (byte == '\n' || byte == '\t' || byte == '\r') {
                Put('\\').Put(byte == '\n' ? 'n' : byte == '\t' ? 't' : 'r');
            } else {
                constexpr char Hex[] = "0123456789ABCDEF";
                Put('\\').Put('x').Put(Hex[byte >> 4U]).Put(Hex[byte & 0xFU]);
            }
            ++at;
        }
        return *this;
    }
    FaultText& Quote(Span text) { return Put('"').Echo(text).Put('"'); }

private:
    static constexpr size_t QuoteLimit = 40;  // characters
    static constexpr size_t QuoteBytes = 64;  // so that the rest of the fault's text fits after them
    char* buffer_;
    size_t used_ = 0;
};

// The sections that hold settings, as the indexes of their rows in Sources
// and NameTable::section.
enum SectionSlot : int {
    HostSection,
    PanelSection,
    SoundSection,
    KeysSection,
    BeaconsSection,
    SectionCount,
};
// The settings of [host], in the order of their values in Layout.
enum HostSetting : int {
    ArraySizeSetting,
    StartCodesSetting,
};
constexpr int HostSettingCount = StartCodesSetting + 1;
// Where the lines are when not in one of those sections.
constexpr int BeforeSections = -1;  // before the first header
constexpr int SkippedSection = -2;  // an unknown or malformed header: its settings are not read

// The settings, numbered in the order of their values in Layout: array_size
// and start_codes, then the panel's, the sound's, the keys' and the beacons'.
constexpr int SettingCount =
    HostSettingCount + PanelOutputCount + SoundOutputCount + KeyFunctionCount + BeaconFunctionCount;
static_assert(sizeof(Layout) == sizeof(int32_t) * SettingCount);
constexpr int MaxSettings = PanelOutputCount;  // in one section
static_assert(SoundOutputCount <= MaxSettings && KeyFunctionCount <= MaxSettings && BeaconFunctionCount <= MaxSettings);

// One section of the file as the contract's tables give it: its name, its
// settings' names, and where in Layout their values live, one int32_t each in
// the order of the names. Read only while the reader is compiled, to build
// the table below.
struct SectionSource {
    const char* name;
    int settingCount;
    const char* settingName[MaxSettings];
    size_t valuesAt;  // offset in Layout of the first value
};

// A section whose settings are the rows of one of the contract's tables.
template <typename ContractRow, size_t Count>
constexpr SectionSource SourceOf(const char* name, const ContractRow (&table)[Count], size_t valuesAt) {
    static_assert(Count <= MaxSettings);
    SectionSource source{name, static_cast<int>(Count), {}, valuesAt};
    for (size_t setting = 0; setting < Count; ++setting) {
        source.settingName[setting] = table[setting].name;
    }
    return source;
}

// The setting names and the built-in layout are taken from the contract's
// tables when the reader is compiled: at run time the plug-in reads no table
// of the contract, whose shared copies the mingw-w64 linker may drop under
// link-time optimisation.
// clang-format off
constexpr SectionSource Sources[SectionCount] = {
    {"host", HostSettingCount, {"array_size", "start_codes"}, offsetof(Layout, arraySize)},
    SourceOf("panel", PanelMap, offsetof(Layout, panel)),
    SourceOf("sound", SoundMap, offsetof(Layout, sound)),
    SourceOf("keys", PluginKeys, offsetof(Layout, key)),
    SourceOf("beacons", BeaconKinds, offsetof(Layout, beacon)),
};
// clang-format on

// The sections' values are all of Layout's fields, in order, and nothing
// else: the reader writes the layout value by value.
constexpr bool SourcesCoverLayout() {
    size_t next = 0;
    for (const SectionSource& source : Sources) {
        if (source.valuesAt != next) {
            return false;
        }
        next += sizeof(int32_t) * static_cast<size_t>(source.settingCount);
    }
    return next == sizeof(Layout);
}
static_assert(SourcesCoverLayout());

constexpr size_t Length(const char* text) {
    size_t length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    return length;
}

// The start codes' names, copied from the contract's table when the reader
// is compiled, as the setting names are.
constexpr size_t StartCodeNameSize = 8;
struct StartCodeNameTable {
    char name[StartCodeSetCount][StartCodeNameSize];
};
constexpr StartCodeNameTable CopyStartCodeNames() {
    StartCodeNameTable table{};
    for (int set = 0; set < StartCodeSetCount; ++set) {
        for (size_t i = 0; StartCodeSets[set].name[i] != '\0'; ++i) {
            table.name[set][i] = StartCodeSets[set].name[i];
        }
    }
    return table;
}
constexpr bool StartCodeNamesFit() {
    bool fit = true;
    for (const HostStartCodes& set : StartCodeSets) {
        fit = fit && Length(set.name) < StartCodeNameSize;
    }
    return fit;
}
static_assert(StartCodeNamesFit());
constexpr StartCodeNameTable StartCodeNames = CopyStartCodeNames();
static_assert(StartCodeSetCount == 2, "the fault names both sets");

// The StartCodeSet that a value names, or NoIndex.
int32_t StartCodeSetOf(Span text) {
    for (int set = 0; set < StartCodeSetCount; ++set) {
        if (SameName(text, StartCodeNames.name[set])) {
            return set;
        }
    }
    return NoIndex;
}

// The bytes of every section's and setting's name, each with its NUL.
constexpr size_t NamesSize() {
    size_t size = 0;
    for (const SectionSource& source : Sources) {
        size += Length(source.name) + 1;
        for (int setting = 0; setting < source.settingCount; ++setting) {
            size += Length(source.settingName[setting]) + 1;
        }
    }
    return size;
}
static_assert(NamesSize() <= 0x10000, "every name's offset fits in 16 bits");

// What the reader keeps of the sources at run time: all the names in one
// text, each found by its 16-bit offset there, rather than a pointer (and a
// relocation) in a table of sections by settings, whose smaller sections
// leave most slots empty; and for each section the number of its first
// setting and how many it has.
static_assert(SettingCount <= 0xFF, "a setting's number fits in 8 bits");
struct SectionRow {
    uint16_t name;  // offset in NameTable::text
    uint8_t first;
    uint8_t count;
};
struct NameTable {
    char text[NamesSize()];
    SectionRow section[SectionCount];
    uint16_t setting[SettingCount];  // offset in text of each setting's name
};

constexpr NameTable CompactNames() {
    NameTable table{};
    size_t at = 0;
    const auto put = [&table, &at](const char* name) {
        const auto offset = static_cast<uint16_t>(at);
        for (; *name != '\0'; ++name) {
            table.text[at++] = *name;
        }
        table.text[at++] = '\0';
        return offset;
    };
    for (int slot = 0; slot < SectionCount; ++slot) {
        const SectionSource& source = Sources[slot];
        const size_t first = source.valuesAt / sizeof(int32_t);
        table.section[slot] = {put(source.name), static_cast<uint8_t>(first),
                               static_cast<uint8_t>(source.settingCount)};
        for (int setting = 0; setting < source.settingCount; ++setting) {
            table.setting[first + static_cast<size_t>(setting)] = put(source.settingName[setting]);
        }
    }
    return table;
}
constexpr NameTable Names = CompactNames();

constexpr bool SameText(const char* a, const char* b) {
    for (; *a != '\0' && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}
// The table holds the sources' names, each at its setting's number.
constexpr bool NamesMatchSources() {
    for (int slot = 0; slot < SectionCount; ++slot) {
        const SectionSource& source = Sources[slot];
        const SectionRow& row = Names.section[slot];
        if (!SameText(Names.text + row.name, source.name) || row.count != source.settingCount ||
            row.first * sizeof(int32_t) != source.valuesAt) {
            return false;
        }
        for (int setting = 0; setting < source.settingCount; ++setting) {
            if (!SameText(Names.text + Names.setting[row.first + setting], source.settingName[setting])) {
                return false;
            }
        }
    }
    return true;
}
static_assert(NamesMatchSources());

const char* SectionName(int slot) { return Names.text + Names.section[slot].name; }
int SettingsIn(int slot) { return Names.section[slot].count; }
// The number of a section's setting: its value's index among Layout's values.
int SettingOf(int slot, int setting) { return Names.section[slot].first + setting; }
const char* SettingName(int slot, int setting) { return Names.text + Names.setting[SettingOf(slot, setting)]; }

// A layout's values, in the order of the settings' numbers.
int32_t* ValuesOf(Layout& layout) { return reinterpret_cast<int32_t*>(&layout); }

// The built-in layout's value of one setting.
int32_t BuiltInValue(int setting) { return reinterpret_cast<const int32_t*>(&BuiltInTable)[setting]; }

// What one setting's first occurrence gave: its line (0 if not given) and,
// if `valid`, its value (NoIndex for `none`).
struct Given {
    int32_t line = 0;
    int32_t value = 0;
    bool valid = false;
};

class Reader {
public:
    Reader(const char* text, size_t size, SettingsFaults& faults) : text_(text), size_(size), faults_(faults) {}

    bool Read(Layout& layout) {
        Pass();
        Settle();
        listing_ = true;
        Pass();
        const bool accepted = faults_.count == 0;
        int32_t* const values = ValuesOf(layout);
        for (int setting = 0; setting < SettingCount; ++setting) {
            const Given& given = given_[setting];
            values[setting] = accepted && given.line != 0 ? given.value : BuiltInValue(setting);
        }
        return accepted;
    }

private:
    // One pass over the lines: LF ends a line, a CR before it is dropped, and
    // a last line without LF counts.
    void Pass() {
        const char* at = text_;
        const char* const end = text_ + size_;
        if (size_ >= 3 && static_cast<unsigned char>(text_[0]) == 0xEFU &&
            static_cast<unsigned char>(text_[1]) == 0xBBU && static_cast<unsigned char>(text_[2]) == 0xBFU) {
            at += 3;
        }
        section_ = BeforeSections;
        int32_t line = 0;
        while (at != end) {
            ++line;
            Span content{at, at};
            while (content.end != end && *content.end != '\n') {
                ++content.end;
            }
            at = content.end == end ? end : content.end + 1;
            if (!content.Empty() && *(content.end - 1) == '\r') {
                --content.end;
            }
            Line(content, line);
        }
    }

    // Between the passes: the final array size, and the panel and sound
    // indexes not below it out of the layout. With a faulty array size, only
    // those not below the largest one go out, without a fault of their own:
    // the file is refused anyway.
    void Settle() {
        const Given& arraySize = GivenOf(HostSection, 0);
        arraySizeKnown_ = arraySize.line == 0 || arraySize.valid;
        if (arraySize.line != 0 && arraySize.valid) {
            arraySize_ = arraySize.value;
        }
        const int32_t bound = arraySizeKnown_ ? arraySize_ : ExtendedArraySize;
        constexpr int IndexSections[] = {PanelSection, SoundSection};
        for (const int slot : IndexSections) {
            for (int setting = 0; setting < SettingsIn(slot); ++setting) {
                Given& given = GivenOf(slot, setting);
                if (given.line != 0 && given.valid && given.value >= bound) {
                    given.valid = false;
                }
            }
        }
    }

    void Line(Span content, int32_t line) {
        for (const char* at = content.begin; at != content.end; ++at) {
            if (*at == '\0') {
                NotASetting(line, SkipBlanks(content));
                return;
            }
        }
        const Span rest = SkipBlanks(content);
        if (rest.Empty() || *rest.begin == ';' || *rest.begin == '#') {
            return;
        }
        if (*rest.begin == '[') {
            Header(rest, line);
        } else {
            Setting(rest, line);
        }
    }

    void NotASetting(int32_t line, Span rest) {
        if (!rest.Empty() && *rest.begin == '[') {
            section_ = SkippedSection;
        }
        Fault(line).Put("not a comment, a [section] or a name = value setting");
    }

    // `[ name ]`, from the '['.
    void Header(Span rest, int32_t line) {
        const Span name = NameAt(SkipBlanks(Span{rest.begin + 1, rest.end}));
        const Span close = SkipBlanks(Span{name.end, rest.end});
        if (name.Empty() || close.Empty() || *close.begin != ']' ||
            !SkipBlanks(Span{close.begin + 1, close.end}).Empty()) {
            NotASetting(line, rest);
            return;
        }
        for (int slot = 0; slot < SectionCount; ++slot) {
            if (SameName(name, SectionName(slot))) {
                section_ = slot;
                return;
            }
        }
        section_ = SkippedSection;
        int nearest = -1;
        size_t fewest = 0;
        for (int slot = 0; slot < SectionCount; ++slot) {
            const size_t edits = Edits(name, SectionName(slot));
            if (NearEnough(name, edits) && (nearest < 0 || edits < fewest)) {
                nearest = slot;
                fewest = edits;
            }
        }
        FaultText& fault = Fault(line).Put("unknown section [").Echo(name).Put(']');
        if (nearest >= 0) {
            fault.Put(" (did you mean [").Put(SectionName(nearest)).Put("]?)");
        }
    }

    // `name = value`, from the name.
    void Setting(Span rest, int32_t line) {
        const Span name = NameAt(rest);
        const Span equals = SkipBlanks(Span{name.end, rest.end});
        if (name.Empty() || equals.Empty() || *equals.begin != '=') {
            NotASetting(line, rest);
            return;
        }
        const Value value = ParseValue(TrimBlanks(Span{equals.begin + 1, equals.end}));
        if (section_ == BeforeSections) {
            Fault(line).Put("setting outside a section");
            return;
        }
        if (section_ == SkippedSection) {
            return;
        }
        const int slot = section_;
        for (int setting = 0; setting < SettingsIn(slot); ++setting) {
            if (SameName(name, SettingName(slot, setting))) {
                Take(slot, setting, value, line);
                return;
            }
        }
        int nearest = -1;
        size_t fewest = 0;
        for (int setting = 0; setting < SettingsIn(slot); ++setting) {
            const size_t edits = Edits(name, SettingName(slot, setting));
            if (NearEnough(name, edits) && (nearest < 0 || edits < fewest)) {
                nearest = setting;
                fewest = edits;
            }
        }
        FaultText& fault = Fault(line).Put(SectionName(slot)).Put(": unknown name ").Quote(name);
        if (nearest >= 0) {
            fault.Put(" (did you mean ").Put(SettingName(slot, nearest)).Put("?)");
        }
    }

    // One known setting: the first pass keeps its first value; the second
    // lists what is wrong with it.
    void Take(int slot, int setting, const Value& value, int32_t line) {
        Given& given = GivenOf(slot, setting);
        if (!listing_) {
            if (given.line == 0) {
                given.line = line;
                given.valid = Check(slot, setting, value, line);
                given.value = NoIndex;
                if (slot == HostSection && setting == StartCodesSetting) {
                    given.value = StartCodeSetOf(value.text);
                } else if (value.kind == Value::Number) {  // up to INT32_MAX, or an index that Settle takes out
                    given.value = value.overflow || value.magnitude > 0x7FFFFFFFU
                                      ? INT32_MAX
                                      : static_cast<int32_t>(value.magnitude);
                }
            }
            return;
        }
        if (given.line != line) {
            Named(line, slot, setting).Put("given twice (first on line ").Put(given.line).Put(')');
            return;
        }
        if (!Check(slot, setting, value, line)) {
            return;
        }
        if (!given.valid) {  // only Settle takes a checked value out
            if (!arraySizeKnown_) {
                return;
            }
            Named(line, slot, setting).Echo(value.text).Put(" is not below array_size ").Put(arraySize_);
            return;
        }
        if (slot != HostSection && given.value != NoIndex) {
            Collision(slot, setting, line);
        }
    }

    // What can be told of a value on its own; false after a fault.
    bool Check(int slot, int setting, const Value& value, int32_t line) {
        switch (slot) {
            case HostSection:
                if (setting == StartCodesSetting) {
                    if (StartCodeSetOf(value.text) != NoIndex) {
                        return true;
                    }
                    Named(line, slot, setting)
                        .Quote(value.text)
                        .Put(" is not ")
                        .Put(StartCodeNames.name[Bve4StartCodes])
                        .Put(" or ")
                        .Put(StartCodeNames.name[OpenBveStartCodes]);
                    return false;
                }
                if (value.kind == Value::Number && !value.negative &&
                    (value.magnitude == static_cast<uint32_t>(DefaultArraySize) ||
                     value.magnitude == static_cast<uint32_t>(ExtendedArraySize))) {
                    return true;
                }
                if (value.kind == Value::Number) {
                    Named(line, slot, setting).Echo(value.text);
                } else {
                    Named(line, slot, setting).Quote(value.text);
                }
                last_.Put(" is not ").Put(DefaultArraySize).Put(" or ").Put(ExtendedArraySize);
                return false;
            case PanelSection:
            case SoundSection:
                // Any index from 0 here; Settle takes out those not below the array size.
                if (value.kind == Value::Number && !value.negative) {
                    return true;
                }
                return CheckRange(slot, setting, value, line, 0U, "array_size - 1");
            case KeysSection:
                return CheckRange(slot, setting, value, line, static_cast<uint32_t>(HostKeyCount - 1), "15");
            default:  // BeaconsSection
                return CheckRange(slot, setting, value, line, 0x7FFFFFFFU, "2147483647");
        }
    }

    bool CheckRange(int slot, int setting, const Value& value, int32_t line, uint32_t upper, const char* upperText) {
        if (value.kind == Value::None || NumberUpTo(value, upper)) {
            return true;
        }
        if (value.kind == Value::Bad) {
            Named(line, slot, setting).Quote(value.text).Put(" is not an integer or none");
        } else {
            Named(line, slot, setting).Echo(value.text).Put(" is out of range (0 to ").Put(upperText).Put(", or none)");
        }
        return false;
    }

    // The setting's value is on the index, key or type of another that came
    // first: one left at its built-in value, or one set on an earlier line.
    // Names the first of those; `none` and faulty values never collide.
    void Collision(int slot, int setting, int32_t line) {
        const int32_t value = GivenOf(slot, setting).value;
        int first = -1;
        int32_t firstLine = line;
        for (int other = 0; other < SettingsIn(slot); ++other) {
            const Given& given = GivenOf(slot, other);
            if (other == setting || (given.line != 0 && !given.valid)) {
                continue;
            }
            const int32_t otherValue = given.line != 0 ? given.value : BuiltInValue(SettingOf(slot, other));
            if (otherValue == value && given.line < firstLine) {
                first = other;
                firstLine = given.line;
            }
        }
        if (first < 0) {
            return;
        }
        const char* what = slot == KeysSection ? "key " : slot == BeaconsSection ? "type " : "index ";
        Named(line, slot, setting)
            .Put(what)
            .Put(value)
            .Put(" is taken by ")
            .Put(SectionName(slot))
            .Put('.')
            .Put(SettingName(slot, first));
    }

    // A fault's text, begun with "section.name: ".
    FaultText& Named(int32_t line, int slot, int setting) {
        return Fault(line).Put(SectionName(slot)).Put('.').Put(SettingName(slot, setting)).Put(": ");
    }

    Given& GivenOf(int slot, int setting) { return given_[SettingOf(slot, setting)]; }

    // A new fault on `line`. The first pass and the faults past the kept ones
    // write their text to a scratch buffer.
    FaultText& Fault(int32_t line) {
        char* buffer = scratch_;
        if (listing_) {
            if (faults_.count < MaxSettingsFaults) {
                SettingsFault& fault = faults_.fault[faults_.count];
                fault.line = line;
                buffer = fault.text;
            }
            ++faults_.count;
        }
        last_ = FaultText(buffer);
        return last_;
    }

    const char* text_;
    size_t size_;
    SettingsFaults& faults_;
    bool listing_ = false;
    int section_ = BeforeSections;  // a SectionSlot, BeforeSections or SkippedSection
    int32_t arraySize_ = DefaultArraySize;
    bool arraySizeKnown_ = true;
    Given given_[SettingCount];  // by the settings' numbers
    char scratch_[SettingsFaultTextSize] = {};
    FaultText last_{scratch_};
};

}  // namespace

bool ReadSettings(const char* text, size_t size, Layout& layout, SettingsFaults& faults) {
    faults.count = 0;
    if (size > SettingsFileLimit) {
        faults.count = 1;
        faults.fault[0].line = 0;
        FaultText(faults.fault[0].text)
            .Put("the file is larger than ")
            .Put(static_cast<uint32_t>(SettingsFileLimit))
            .Put(" bytes");
        size = 0;  // read nothing: the built-in layout
    }
    Reader reader(text, size, faults);
    return reader.Read(layout);
}

namespace {
// Whether every value of `layout` is the built-in one, its start codes
// aside unless `startCodes`; value by value, which compiles smaller than
// the members' comparison.
bool BuiltInValues(const Layout& layout, bool startCodes) {
    const auto* values = reinterpret_cast<const int32_t*>(&layout);
    const int startCodesAt = SettingOf(HostSection, StartCodesSetting);
    for (int setting = 0; setting < SettingCount; ++setting) {
        if (values[setting] != BuiltInValue(setting) && (startCodes || setting != startCodesAt)) {
            return false;
        }
    }
    return true;
}
}  // namespace

bool IsBuiltInLayout(const Layout& layout) { return BuiltInValues(layout, true); }

bool HasBuiltInChannels(const Layout& layout) { return BuiltInValues(layout, false); }

}  // namespace cabatc
