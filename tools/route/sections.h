// The aspects of a route's sections, with no other train on the line: a
// section is red while the train is in it or a station holds it, and the
// aspects of the clear ones follow from the red ones ahead of them, in the
// route's default or simplified behaviour. Also what a beacon's section
// reference reads from them, and when a station's forced red releases.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "route/route_file.h"

namespace cabatc::route {

// The index of the section that `position` lies in (the last one beginning
// at or before it), or -1 before the first.
int SectionAt(const std::vector<Section>& sections, double position);

// A section whose signal shows 0 whatever lies ahead: every index it has is 0
// (a buffer stop's), or it has none.
bool ShowsOnlyZero(const std::vector<int32_t>& aspects);

// The aspect of every section, given which of them are red (occupied or held).
std::vector<int32_t> SectionAspects(const std::vector<Section>& sections, SectionBehavior behavior,
                                    const std::vector<bool>& red);

// What a beacon hands the plug-in as its Signal, and the distance from the
// beacon to the start of the section it refers to.
struct BeaconReading {
    int32_t aspect;
    double distance;  // m
    int section;      // the section referred to, or -1 for none
};

// The section that a station's forced red holds: the first one beginning
// after its stop point, or -1.
int HeldSection(const std::vector<Section>& sections, double stopPoint);

// A station's forced red holds its section: a terminal's for ever; at a
// station the train serves, until the train has stood there (`stoppedAt`) and
// the departure time (or, without one, the stop duration after the stop) has
// come; at one it passes, until the departure time, and not at all without one.
struct ForcedRed {
    bool terminal;
    bool served;                      // the train is to stop there, and has not overrun it
    std::optional<double> departure;  // s after midnight
    double stopDuration;              // s
};
// The time (ms) from which it no longer holds: the lowest int64_t for one
// that never holds, none while it holds whatever the time (a terminal's, or
// one at a station the train has yet to stand at).
std::optional<int64_t> ForcedRedRelease(const ForcedRed& station, std::optional<int32_t> stoppedAt);

// The sections' aspects as a drive needs them, frame after frame: with the
// held sections red and the train in one section. In the default behaviour a
// section's aspect follows from the first red section ahead of it, found
// among the holds. In the simplified one the aspects with the holds alone are
// worked out once for each change of the holds, and the train's own section
// changes only the few sections behind it up to the next red one. Either way
// a frame's question costs the same on any length of route.
class SectionModel {
public:
    SectionModel(const std::vector<Section>& sections, SectionBehavior behavior);

    // A station's forced red holds `section`, or no longer does; several
    // stations may hold one section.
    void Hold(int section);
    void Release(int section);
    bool Held(int section) const { return holds_[static_cast<size_t>(section)] > 0; }
    // The first held section from `from` on, or -1.
    int FirstHeldFrom(int from) const;

    // The aspect of `section` with the train in `occupied` (-1: nowhere).
    int32_t Aspect(int section, int occupied) const;
    // What `beacon`, standing in section `own`, reads with the train in
    // `occupied`: a NextRed reference refers to the first red section (held
    // or the train's) from its own on; a PreTrain one to the first held one or
    // the first that shows only 0, whichever comes first.
    BeaconReading Read(const Beacon& beacon, int own, int occupied) const;

    const std::vector<Section>& Sections() const { return sections_; }

private:
    const std::vector<int32_t>& HeldAspects() const;

    const std::vector<Section>& sections_;
    SectionBehavior behavior_;
    std::vector<int> holds_;                    // by section: how many stations hold it
    std::set<int> held_;                        // the sections held
    std::vector<int> onlyZero_;                 // the sections that show only 0, in order
    mutable std::vector<bool> red_;             // by section: held
    mutable std::vector<int32_t> heldAspects_;  // with the holds alone
    mutable bool stale_ = true;                 // the holds changed since heldAspects_
};

}  // namespace cabatc::route
