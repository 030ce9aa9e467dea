// The preceding train on a route line. It runs from pass to pass of its
// timetable at an even speed and stands at its first pass before its time;
// once its last pass is due it has left the line (a train that stayed there
// would shut out the train behind it for good). It holds the one section its
// front is in.
#pragma once

#include <cstdint>
#include <vector>

#include "route/route_file.h"
#include "route/sections.h"

namespace cabatc::drive {

class PreTrainCursor {
public:
    explicit PreTrainCursor(const std::vector<route::PreTrainPass>& passes) : passes_(passes) {}

    // Moves the train to where it is at `clock` and holds its section.
    void Pass(int32_t clock, route::SectionModel& sections);
    // The section it holds red, -1 for none.
    int Section() const { return section_; }
    // Counts the changes of the section it holds.
    uint64_t Changes() const { return changes_; }

private:
    const std::vector<route::PreTrainPass>& passes_;
    size_t passed_ = 0;   // passes of its timetable behind the clock
    size_t through_ = 0;  // sections beginning at or before it
    int section_ = -1;
    uint64_t changes_ = 0;
};

}  // namespace cabatc::drive
