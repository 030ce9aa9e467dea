// What every BVE 5/6 text file shares: the header line FORMAT[:ENCODING]
// and the text decoded by it, the paths a file names, the warnings a reader
// leaves for the drive, and the small values (times of day, names that are
// nearly right) that more than one reader takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "route/route_file.h"  // RouteError

namespace cabatc::route::bve5 {

// Where an item was written, for the drive's messages.
struct Where {
    std::string file;  // as named: the path given, or the including file's folder joined with the name
    int line = 0;
};

// Something read past that the author may want to know about, not a refusal.
struct Warning {
    Where where;
    std::string text;

    // "FILE:LINE: text", with no control character of the input.
    std::string Message() const;
};

// Warnings kept in full; any more are only counted.
inline constexpr size_t MaxWarnings = 1000;

struct Warnings {
    std::vector<Warning> kept;
    int64_t dropped = 0;  // past MaxWarnings

    void Add(const Where& where, std::string text);
};

enum class Encoding { Utf8, ShiftJis, Latin1 };

// A file's header and its text as UTF-8.
struct TextFile {
    std::string path;
    std::string version;  // "2.02"
    Encoding encoding = Encoding::Utf8;
    std::string body;  // the text after the header line, as UTF-8; its first line is the file's line 2
};

// A kind of file: its header's words and the newest version this reader knows;
// every version from 1.00 up to it is read alike.
struct FileKind {
    std::string_view format;  // "BveTs Map"
    std::string_view newest;  // "2.02"
    std::string_view what;    // "map file", for messages
};

// The header's encoding names, compared without regard to case: UTF-8 (also
// the default, and us-ascii), Shift_JIS as code page 932 (shift_jis,
// shift-jis, sjis, x-sjis, cp932, ms932, windows-31j) and ISO-8859-1
// (iso-8859-1, iso_8859-1, latin1, l1).
std::optional<Encoding> EncodingNamed(std::string_view name);

// Reads the header of `bytes` (a UTF-8 BOM before it is dropped) and decodes
// the rest. Text that claims UTF-8 but is not keeps its valid characters, the
// rest becoming U+FFFD, with one warning at the first faulty line. Throws
// RouteError "PATH:1: ..." for a missing or foreign header.
TextFile DecodeFile(std::string_view bytes, const std::string& path, const FileKind& kind, Warnings& warnings);

// The path that `name` in file `from` stands for: relative to `from`'s folder,
// its backslashes parting folders; as UTF-8, with slashes on every system.
std::string ResolvePath(const std::string& from, std::string_view name);

// Reads a regular file of at most `limit` bytes; throws RouteError at `where`,
// "cannot read PATH" or, past the limit, `tooLarge`.
std::string ReadNamedFile(const std::string& path, size_t limit, const Where& where, const std::string& tooLarge);

// Files other than maps, which need no more.
inline constexpr size_t MaxSmallFileBytes = size_t{16} << 20U;

// The lines of `text`, the first numbered `firstNumber`, each without the
// comment that begins at the first of `comment`'s characters and trimmed;
// blank lines left out. The lines are views into `text`.
struct NumberedLine {
    std::string_view text;
    int number;
};
std::vector<NumberedLine> NumberedLines(std::string_view text, std::string_view comment, int firstNumber);

// The lines of a file's body, numbered from 2 (the header is line 1).
std::vector<NumberedLine> BodyLines(std::string_view body, std::string_view comment);

// `Key = value`, both trimmed; nullopt for a line without '='.
struct KeyValue {
    std::string_view key;
    std::string_view value;
};
std::optional<KeyValue> SplitKeyValue(std::string_view line);

// HH:MM:SS or HH:MM (hours 0 to 99, one or two digits), as seconds after midnight.
std::optional<double> ParseTimeOfDay(std::string_view text);

// A value shown in a message: quoted, cut at 40 characters.
std::string Shown(std::string_view text);

// The shortest form that reads back ("100", "0.5", "1e+21"), and "inf", "-inf"
// and "nan".
std::string FormatNumber(double value);

}  // namespace cabatc::route::bve5
