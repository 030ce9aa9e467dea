// The checker's part for a train's panel and sound files against the layouts in force.
#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "check/checker.h"

namespace cabatc::check {

// Reads the train's panel and sound files, then holds the indexes found in them against a layout.
// ReadPanel gathers the panel uses into uses_ and ReadSounds keeps the whole sound file in
// sounds_; CheckPanel, CheckSounds and CheckLargeArrays only read that state, so the reading has
// to come first. The comparison runs both ways: an index in the train's files that the layout does
// not serve, and an output of the layout that the files leave out. What is wrong becomes a finding
// through Add, and the three checks end their messages with the caller's text in under.
void Checker::ReadPanel() {
    if (panel_) {
        if (const auto file = Present(*panel_)) {
            panelHome_ = *file;
            try {
                cab::PanelFile panel = cab::LoadPanelFile(*file);
                // Set only once the load has returned, so a file that is refused does not count as
                // read.
                panelRead_ = true;
                AddWarnings(panel.warnings);
                for (cab::PanelUse& use : panel.uses) {
                    // Uses from the panel file and the animated file share one list, and each
                    // keeps the file it came from so that a later finding can point there.
                    uses_.push_back({*file, std::move(use)});
                }
                for (const cab::NamedPath& image : panel.images) {
                    if (!locator_.Locate(image.path)) {
                        Add(*file, image.line, Severity::Note, kind::MissingImage,
                            image.written + ": no such image " + image.path);
                    }
                }
            } catch (const route::RouteError& error) {
                AddRefusal(*file, error);
            }
        }
    }
    if (animated_) {
        if (const auto file = Present(*animated_)) {
            // The animated file becomes the home for findings without a line only when no panel is
            // named or the named one was not found. A panel that was found but refused keeps the
            // role, because panelHome_ is set before it is loaded.
            panelHome_ = panelHome_.empty() || !panel_ ? *file : panelHome_;
            try {
                cab::AnimatedFile animated = cab::LoadAnimatedFile(*file);
                panelRead_ = true;
                AddWarnings(animated.warnings);
                for (cab::PanelUse& use : animated.uses) {
                    uses_.push_back({*file, std::move(use)});
                }
            } catch (const route::RouteError& error) {
                AddRefusal(*file, error);
            }
        }
    }
}

// Each early return leaves sounds_ unset, and CheckSounds then has nothing to compare and returns
// at once.
void Checker::ReadSounds() {
    if (!sound_) {
        return;
    }
    const auto file = Present(*sound_);
    if (!file) {
        return;
    }
    try {
        sounds_ = cab::LoadSoundFile(*file);
    } catch (const route::RouteError& error) {
        AddRefusal(*file, error);
        return;
    }
    AddWarnings(sounds_->warnings);
    for (const cab::SoundEntry& entry : sounds_->ats) {
        // A folder of that name counts as missing too, since it cannot be played.
        if (const auto wav = locator_.Locate(entry.path); !wav || IsFolder(*wav)) {
            Add(sounds_->path, entry.line, Severity::Fault, kind::MissingFile,
                Entry(entry) + ": no such file " + entry.path);
        }
    }
}

std::string Checker::Entry(const cab::SoundEntry& entry) { return std::to_string(entry.index) + " = " + entry.written; }

// A size of 256 gives "0 to 255". The hint about array_size is added only at the default size, as
// a layout with another size has already set it.
std::string Checker::Beyond(const char* array, int32_t index, int32_t size) {
    return std::string(array) + " " + std::to_string(index) + " is beyond the host's arrays of " +
           std::to_string(size) + " elements (0 to " + std::to_string(size - 1) + ")" +
           (size == DefaultArraySize ? "; a host with larger arrays takes array_size = 1024 in the settings file" : "");
}

// Does not test panelRead_ itself: with uses_ empty, each output that has an index and is not dark
// is noted as undisplayed.
void Checker::CheckPanel(const Layout& layout, const std::string& under) {
    // Filled from all uses before any is judged, because leftOut must know about uses that come
    // later in the list.
    std::set<int32_t> shown;
    for (const Use& use : uses_) {
        shown.insert(use.use.index);
    }
    // Lets the suggestion take account of outputs that nothing shows yet. In the bundled openBVE
    // train, panel 12 is used and 11 is not, and the hint offers 11.
    const auto leftOut = [&](int output) { return !shown.contains(layout.panel[output]); };
    for (const Use& use : uses_) {
        const int32_t index = use.use.index;
        // Tested first, so an index past the arrays gives one finding and not a second one for
        // being unwritten.
        if (index >= layout.arraySize) {
            Add(use.file, use.use.line, Severity::Fault, kind::BeyondArrays,
                use.use.written + ": " + Beyond("panel", index, layout.arraySize) + under);
        } else if (OutputAt(layout.panel, PanelOutputCount, index) < 0) {
            Add(use.file, use.use.line, Severity::Fault, kind::PanelUnwritten,
                use.use.written + ": cabatc writes nothing at panel " + std::to_string(index) +
                    DidYouMean("panel", index, layout.panel, PanelMap, PanelOutputCount, leftOut, PanelOutputName) +
                    under);
        }
    }
    for (int output = 0; output < PanelOutputCount; ++output) {
        if (layout.panel[output] != NoIndex && !IsDark(output) && leftOut(output)) {
            Add(panelHome_, 0, Severity::Note, kind::PanelUndisplayed,
                "nothing shows " + PanelOutputName(output) + " (panel " + std::to_string(layout.panel[output]) + ", " +
                    PanelMap[output].name + ")" + under);
        }
    }
}

void Checker::CheckSounds(const Layout& layout, const std::string& under) {
    if (!sounds_) {
        return;
    }
    // Looks at the index alone. An entry whose wav is missing still counts as having a file here,
    // since ReadSounds has already reported it.
    const auto hasFile = [&](int32_t index) {
        return std::any_of(sounds_->ats.begin(), sounds_->ats.end(),
                           [&](const cab::SoundEntry& entry) { return entry.index == index; });
    };
    const auto leftOut = [&](int output) { return !hasFile(layout.sound[output]); };
    for (const cab::SoundEntry& entry : sounds_->ats) {
        if (entry.index >= layout.arraySize) {
            Add(sounds_->path, entry.line, Severity::Fault, kind::BeyondArrays,
                Entry(entry) + ": " + Beyond("sound", entry.index, layout.arraySize) + under);
        } else if (OutputAt(layout.sound, SoundOutputCount, entry.index) < 0) {
            Add(sounds_->path, entry.line, Severity::Fault, kind::SoundUncommanded,
                Entry(entry) + ": cabatc commands nothing at sound " + std::to_string(entry.index) +
                    DidYouMean("sound", entry.index, layout.sound, SoundMap, SoundOutputCount, leftOut,
                               SoundOutputName) +
                    under);
        }
    }
    for (int output = 0; output < SoundOutputCount; ++output) {
        // A fault, where the panel's counterpart is only a note. It is placed at atsLine because
        // no entry exists to point to.
        if (layout.sound[output] != NoIndex && leftOut(output)) {
            Add(sounds_->path, sounds_->atsLine, Severity::Fault, kind::SoundWithoutFile,
                SoundOutputName(output) + " (sound " + std::to_string(layout.sound[output]) + ", " +
                    SoundMap[output].name + ") has no file in [Ats]" + under);
        }
    }
}

void Checker::CheckLargeArrays(const Loaded& loaded, const std::string& under) {
    if (loaded.layout.arraySize <= DefaultArraySize) {
        return;
    }
    std::string high;
    // Adds to high only the indexes that the default arrays cannot hold. With a default of 256,
    // panel 11, 270 and 300 and sound 256 give "panel 270, 300 and sound 256".
    auto list = [&](const char* array, const std::set<int32_t>& indexes) {
        std::string these;
        for (const int32_t index : indexes) {
            if (index >= DefaultArraySize) {
                these += (these.empty() ? "" : ", ") + std::to_string(index);
            }
        }
        if (!these.empty()) {
            high += (high.empty() ? "" : " and ") + std::string(array) + " " + these;
        }
    };
    // Sets, so that an index both in the layout and in the train's files is named once, and in
    // rising order.
    std::set<int32_t> panel;
    std::set<int32_t> sound;
    for (const int32_t index : loaded.layout.panel) {
        panel.insert(index);
    }
    for (const Use& use : uses_) {
        panel.insert(use.use.index);
    }
    for (const int32_t index : loaded.layout.sound) {
        sound.insert(index);
    }
    if (sounds_) {
        for (const cab::SoundEntry& entry : sounds_->ats) {
            sound.insert(entry.index);
        }
    }
    list("panel", panel);
    list("sound", sound);
    // A large array_size with no index that needs it gives no warning.
    if (!high.empty()) {
        Add(loaded.settings, loaded.arraySizeLine, Severity::Warning, kind::LargeArrays,
            "array_size = " + std::to_string(loaded.layout.arraySize) +
                ": the host must pass panel and sound "
                "arrays of 1024 elements, for " +
                high + "; in one with 256, such as BVE 4, cabatc writes past their end" + under);
    }
}

}  // namespace cabatc::check
