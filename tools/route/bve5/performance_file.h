// A BVE 5/6 vehicle's performance (BveTs Vehicle Performance 2.00), the file
// that the vehicle's PerformanceCurve names: for the power and the electric
// brake, the tables of the curves against speed (BveTs Vehicle Performance
// Table 2.01). The drive reads the tractive force tables of an empty train
// and the step parameter tables; the current tables and the loaded train's
// force are read past.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "route/bve5/text_file.h"
#include "route/train_file.h"  // ForceCurves

namespace cabatc::route::bve5 {

inline constexpr FileKind PerformanceKind{"BveTs Vehicle Performance", "2.00", "vehicle performance file"};
inline constexpr FileKind PerformanceTableKind{"BveTs Vehicle Performance Table", "2.01", "vehicle performance table"};

// A table's rows as the file gives them: a speed (or a parameter's name) and
// one value per curve.
struct PerformanceTable {
    std::string path;
    ForceCurves curves;                   // a force table's speeds and curves
    std::vector<std::string> parameters;  // a step parameter table's row names, in order
    size_t columns = 0;                   // the curves of every row
};

// The power's or the brake's tables.
struct PerformanceTables {
    Where section;                // the [Power] or [Brake] line, 0 when there is none
    PerformanceTable force;       // Force: the tractive force of the empty train, N per motor car
    PerformanceTable parameters;  // Params: the step parameter table
};

struct PerformanceFile {
    std::string path;
    std::string version;
    PerformanceTables power;
    PerformanceTables brake;
    Warnings warnings;  // keys and sections this reader does not know, keys given twice; the tables' own
};

// Throws RouteError ("FILE:LINE: what is wrong"). A table that cannot be read
// is refused at the line that names it.
PerformanceFile LoadPerformance(const std::string& path, const Where& namedAt = {});
PerformanceFile ParsePerformance(const std::string& bytes, const std::string& path);

// A force table (`names` false) or a step parameter table (`names` true).
PerformanceTable ParsePerformanceTable(const std::string& bytes, const std::string& path, bool names,
                                       Warnings& warnings);

}  // namespace cabatc::route::bve5
