#include "drive/event_log.h"

#include <utility>

#include "drive/event_observer.h"

namespace cabatc::drive {

EventLog::EventLog(std::FILE* file, std::string path, const std::string& heading) : file_(file, std::move(path)) {
    file_.Write(heading);
}

void EventLog::Note(const Event& event) {
    line_.clear();
    AppendEventLine(line_, event);
    file_.Write(line_);
}

bool EventLog::Finish(const LineMarks& /*marks*/, std::string& why) { return file_.Close(why); }

}  // namespace cabatc::drive
