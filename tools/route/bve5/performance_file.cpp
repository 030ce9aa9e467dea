/*
 * Turns a vehicle performance file and the tables it names into one PerformanceFile.
 * LoadPerformance fetches the bytes and ParsePerformance hands them to a PerformanceReader, which
 * walks the lines, keeps track of the current section and, for a key it reads, loads the named
 * file and passes it to ParsePerformanceTable. Malformed lines end the parse through Fail, while
 * unknown or repeated entries go into one shared list of warnings. The column counts are compared
 * last, when both sections are complete.
 */
#include "route/bve5/performance_file.h"

#include <cmath>
#include <string_view>

#include "common/nearest_name.h"
#include "route/route_file.h"
#include "common/text.h"

using namespace cabatc::text;

namespace cabatc::route::bve5 {

namespace {

// Against runaway input: more curves or rows than any vehicle has.
constexpr size_t MaxColumns = 256;
constexpr size_t MaxRows = 10000;

enum class TableKey { Params, Force, MaxForce, Current, MaxCurrent, NoLoadCurrent };

struct KeyName {
    std::string_view name;
    TableKey key;
    bool read;  // by the drive; the others are named and left unread
};

// clang-format off
constexpr KeyName TableKeys[] = {
    {"Params", TableKey::Params, true},         {"Force", TableKey::Force, true},
    {"MaxForce", TableKey::MaxForce, false},    {"Current", TableKey::Current, false},
    {"MaxCurrent", TableKey::MaxCurrent, false}, {"NoLoadCurrent", TableKey::NoLoadCurrent, false},
};
// clang-format on

constexpr std::string_view SectionNames[] = {"Power", "Brake"};

std::string Curves(size_t count) { return std::to_string(count) + (count == 1 ? " curve" : " curves"); }

}  // namespace

// Rows come in, curves go out: each value joins the curve of its column. The rows 0, 100, 200 and
// 5, 90, 180 give speeds {0, 5} and the curves {100, 90} and {200, 180}. With `names` set, the
// first cell is kept as text and not checked as a speed.
PerformanceTable ParsePerformanceTable(const std::string& bytes, const std::string& path, bool names,
                                       Warnings& warnings) {
    PerformanceTable table;
    table.path = path;
    const TextFile file = DecodeFile(bytes, path, PerformanceTableKind, warnings);
    for (const NumberedLine& line : BodyLines(file.body, "#")) {
        const std::vector<std::string_view> cells = SplitTrimmed(line.text, ',');
        if (cells.size() < 2) {
            Fail(path, line.number,
                 Shown(line.text) + " is not a row: " + (names ? "a parameter's name" : "a speed") +
                     ", then a value for each curve");
        }
        // A call fills either speeds or parameters, so their summed sizes are the rows stored so
        // far. Row 10001 is refused before anything of it is kept.
        if (cells.size() - 1 > MaxColumns || table.curves.speeds.size() + table.parameters.size() >= MaxRows) {
            Fail(path, line.number,
                 "more than " + std::to_string(MaxColumns) + " curves or " + std::to_string(MaxRows) + " rows");
        }
        // Zero means no row yet, as the check above guarantees at least one value per row. The
        // first row sets the width that the others must match, which keeps the curves equally
        // long.
        if (table.columns == 0) {
            table.columns = cells.size() - 1;
            table.curves.curves.resize(table.columns);
        } else if (cells.size() - 1 != table.columns) {
            Fail(path, line.number,
                 "a row of " + Curves(cells.size() - 1) + ", and the first of " + Curves(table.columns));
        }
        if (names) {
            table.parameters.emplace_back(cells.front());
        } else {
            const auto speed = ParseNumber(cells.front());
            if (!speed || !std::isfinite(*speed) || *speed < 0) {
                Fail(path, line.number, "speed " + Shown(cells.front()) + " is not a number of 0 km/h or more");
            }
            // Equal speeds are refused too, so the speeds strictly rise: 0, 5, 5 fails at its
            // third row.
            if (!table.curves.speeds.empty() && *speed <= table.curves.speeds.back()) {
                Fail(path, line.number,
                     "speed " + FormatNumber(*speed) + " km/h does not rise from the row before's " +
                         FormatNumber(table.curves.speeds.back()));
            }
            table.curves.speeds.push_back(*speed);
        }
        for (size_t c = 1; c < cells.size(); ++c) {
            const auto value = ParseNumber(cells[c]);
            if (!value || !std::isfinite(*value)) {
                Fail(path, line.number, "curve " + std::to_string(c) + ": " + Shown(cells[c]) + " is not a number");
            }
            if (!names && *value < 0) {
                Fail(path, line.number,
                     "curve " + std::to_string(c) + ": a force of " + FormatNumber(*value) + " N, below 0");
            }
            table.curves.curves[c - 1].push_back(*value);
        }
    }
    if (table.columns == 0) {
        Fail(path, 0, std::string("the table has no rows"));
    }
    // Parameter values are parsed only to check them; the row names and the column count are what
    // remains.
    if (names) {
        table.curves = {};
    }
    table.curves.FindPeaks();
    return table;
}

namespace {

class PerformanceReader {
public:
    explicit PerformanceReader(const std::string& path) { file_.path = path; }

    PerformanceFile Read(const std::string& bytes) {
        const std::string& path = file_.path;
        const TextFile file = DecodeFile(bytes, path, PerformanceKind, file_.warnings);
        file_.version = file.version;
        std::vector<std::string_view> keyNames;
        for (const KeyName& key : TableKeys) {
            keyNames.push_back(key.name);
        }
        const std::vector<std::string_view> sectionNames(std::begin(SectionNames), std::end(SectionNames));
        // Null both before the first header and inside an unknown section. inSection tells the two
        // apart: stray keys at the top are warned about one by one, while those in an unknown
        // section are covered by the warning at its header.
        PerformanceTables* section = nullptr;
        bool inSection = false;  // any, known or not
        std::vector<int> given;
        for (const NumberedLine& line : BodyLines(file.body, "#;")) {
            if (line.text.front() == '[') {
                if (line.text.back() != ']') {
                    Fail(path, line.number, "section " + Shown(line.text) + " without its closing ']'");
                }
                // A lone '[' has already failed the check for ']', so the text has two characters
                // or more and size() - 2 cannot wrap round.
                const std::string_view name = Trim(line.text.substr(1, line.text.size() - 2));
                const std::string lower = Lower(name);
                inSection = true;
                section = lower == "power" ? &file_.power : lower == "brake" ? &file_.brake : nullptr;
                if (section == nullptr) {
                    file_.warnings.Add({path, line.number}, "unknown section [" + std::string(name) + "]" +
                                                                text::DidYouMean(name, sectionNames) +
                                                                ": its keys are read past");
                } else {
                    section->section = {path, line.number};
                    // Cleared at each known header, so Force under [Brake] is no repeat of Force
                    // under [Power]. This also gives the list its size before a key can index it,
                    // since keys are looked up only while section is set.
                    given.assign(std::size(TableKeys), 0);
                }
                continue;
            }
            const auto pair = SplitKeyValue(line.text);
            if (!pair) {
                Fail(path, line.number, Shown(line.text) + " is not Key = path");
            }
            if (section == nullptr) {
                if (!inSection) {
                    file_.warnings.Add({path, line.number},
                                       "key " + std::string(pair->key) +
                                           " before any section: read past ([Power] or [Brake] names the tables)");
                }
                continue;
            }
            const KeyName* found = nullptr;
            for (const KeyName& key : TableKeys) {
                if (Lower(key.name) == Lower(pair->key)) {
                    found = &key;
                }
            }
            if (found == nullptr) {
                file_.warnings.Add({path, line.number},
                                   "unknown key " + std::string(pair->key) + text::DidYouMean(pair->key, keyNames));
                continue;
            }
            int& first = given[static_cast<size_t>(found - TableKeys)];
            if (first != 0) {
                file_.warnings.Add({path, line.number}, std::string(found->name) +
                                                            " names a table again (first on line " +
                                                            std::to_string(first) + "): this one counts");
            }
            first = line.number;
            // Current and the other unread keys stop here, before their file is opened, so a wrong
            // path there goes unreported.
            if (!found->read || pair->value.empty()) {
                continue;
            }
            const std::string table = ResolvePath(path, pair->value);
            const std::string bytesOfTable = ReadNamedFile(table, MaxSmallFileBytes, {path, line.number},
                                                           "the table is larger than " + Size(MaxSmallFileBytes));
            // One flag picks both the row format and the destination. Force is the only other key
            // marked as read; marking a further one would send its table into force unless this
            // choice is widened.
            const bool names = found->key == TableKey::Params;
            (names ? section->parameters : section->force) =
                ParsePerformanceTable(bytesOfTable, table, names, file_.warnings);
        }
        // Waits for the last line, since Params may come before Force.
        Check(file_.power, "[Power]");
        Check(file_.brake, "[Brake]");
        // A plain return of a member would copy the tables. The move empties the reader, so it
        // serves for one call only.
        return std::move(file_);
    }

private:
    // The step parameters have a column for each curve, as the force has.
    void Check(const PerformanceTables& tables, const char* name) {
        if (tables.section.line == 0) {
            return;
        }
        // A parsed table has at least one column, so 0 columns means that none was read. Missing
        // step parameters pass without a warning.
        if (tables.force.columns == 0) {
            file_.warnings.Add(tables.section,
                               std::string(name) + " names no Force table: the drive's own figures stand in");
            return;
        }
        if (tables.parameters.columns != 0 && tables.parameters.columns != tables.force.columns) {
            file_.warnings.Add(tables.section, std::string(name) + ": the step parameters have " +
                                                   Curves(tables.parameters.columns) + ", the force " +
                                                   Curves(tables.force.columns));
        }
    }

    PerformanceFile file_;
};

}  // namespace

PerformanceFile ParsePerformance(const std::string& bytes, const std::string& path) {
    return PerformanceReader(path).Read(bytes);
}

PerformanceFile LoadPerformance(const std::string& path, const Where& namedAt) {
    return ParsePerformance(ReadNamedFile(path, MaxSmallFileBytes, namedAt.file.empty() ? Where{path, 0} : namedAt,
                                          "the vehicle performance file is larger than " + Size(MaxSmallFileBytes)),
                            path);
}

}  // namespace cabatc::route::bve5
