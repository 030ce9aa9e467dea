// What the checker's tests share: fake DLLs (cabatc's and another's, by
// their version resource), small trains of each form as files, a folder of
// its own for each test's train, and the program run in it.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "check/check.h"
#include "plugin_contract.h"
#include "check/plugin_dll.h"

namespace cabatc::check::test_train {

namespace fs = std::filesystem;

inline void PutLittle(std::string& bytes, size_t at, uint32_t value, size_t width) {
    for (size_t k = 0; k < width; ++k) {
        bytes[at + k] = static_cast<char>((value >> (8 * k)) & 0xFFU);
    }
}

inline std::string Utf16(const std::string& text) {
    std::string out;
    for (const char c : text) {
        out += c;
        out += '\0';
    }
    return out.append(2, '\0');
}

inline void PadTo4(std::string& bytes) { bytes.resize((bytes.size() + 3U) & ~size_t{3}); }

// A block of a version resource: its lengths and type, its key, its value
// and the blocks within, each on a 32-bit boundary.
inline std::string VersionBlock(const std::string& key, const std::string& value, bool text,
                                const std::vector<std::string>& children) {
    std::string out(6, '\0');
    out += Utf16(key);
    PadTo4(out);
    out += value;
    for (const std::string& child : children) {
        PadTo4(out);
        out += child;
    }
    PutLittle(out, 0, static_cast<uint32_t>(out.size()), 2);
    PutLittle(out, 2, static_cast<uint32_t>(text ? value.size() / 2 : value.size()), 2);
    PutLittle(out, 4, text ? 1U : 0U, 2);
    return out;
}

// VS_VERSIONINFO with a fixed part and a StringFileInfo of two strings.
inline std::string VersionInfo(const std::string& product) {
    std::string fixed(52, '\0');
    PutLittle(fixed, 0, 0xFEEF04BDU, 4);
    const std::string strings = VersionBlock("040904B0", "", true,
                                             {VersionBlock("CompanyName", Utf16("someone"), true, {}),
                                              VersionBlock("ProductName", Utf16(product), true, {})});
    return VersionBlock(
        "VS_VERSION_INFO", fixed, false,
        {VersionBlock("StringFileInfo", "", true, {strings}),
         VersionBlock("VarFileInfo", "", true, {VersionBlock("Translation", "\x09\x04\xB0\x04", false, {})})});
}

// A DLL as far as the checker reads one: the MZ and PE headers for
// `machine`, one section of resources, and in it under `type` (16 is
// RT_VERSION) a version resource whose ProductName is `product`.
inline std::string FakeDll(uint16_t machine, const std::string& product, uint32_t type = 16) {
    const bool wide = machine == MachineAmd64;
    const size_t optionalSize = wide ? 0xF0 : 0xE0;
    constexpr size_t Pe = 0x40;
    constexpr size_t Raw = 0x200;
    constexpr uint32_t Rva = 0x1000;
    std::string bytes(Raw, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    PutLittle(bytes, 0x3C, Pe, 4);
    bytes.replace(Pe, 4, std::string("PE\0\0", 4));
    PutLittle(bytes, Pe + 4, machine, 2);
    PutLittle(bytes, Pe + 6, 1, 2);  // one section
    PutLittle(bytes, Pe + 20, static_cast<uint32_t>(optionalSize), 2);
    PutLittle(bytes, Pe + 22, 0x2002, 2);  // IMAGE_FILE_DLL, executable
    const size_t optional = Pe + 24;
    PutLittle(bytes, optional, wide ? 0x20B : 0x10B, 2);
    const size_t directories = optional + (wide ? 112 : 96);
    PutLittle(bytes, directories - 4, 16, 4);  // NumberOfRvaAndSizes
    // The resources: type, name and language directories, the data entry, the data.
    std::string resources(0x58, '\0');
    const auto directory = [&resources](size_t at, uint32_t id, uint32_t to) {
        PutLittle(resources, at + 14, 1, 2);  // one entry by id
        PutLittle(resources, at + 16, id, 4);
        PutLittle(resources, at + 20, to, 4);
    };
    directory(0x00, type, 0x80000000U | 0x18);
    directory(0x18, 1, 0x80000000U | 0x30);
    directory(0x30, 0x409, 0x48);
    const std::string version = VersionInfo(product);
    PutLittle(resources, 0x48, Rva + 0x58, 4);
    PutLittle(resources, 0x4C, static_cast<uint32_t>(version.size()), 4);
    resources += version;
    constexpr size_t ResourceEntry = 16;  // the third of the data directories, 8 bytes each
    PutLittle(bytes, directories + ResourceEntry, Rva, 4);
    PutLittle(bytes, directories + ResourceEntry + 4, static_cast<uint32_t>(resources.size()), 4);
    const size_t section = optional + optionalSize;
    bytes.replace(section, 5, ".rsrc");
    PutLittle(bytes, section + 8, static_cast<uint32_t>(resources.size()), 4);
    PutLittle(bytes, section + 12, Rva, 4);
    PutLittle(bytes, section + 16, static_cast<uint32_t>(resources.size()), 4);
    PutLittle(bytes, section + 20, Raw, 4);
    return bytes + resources;
}

inline const std::string& Cabatc32() {
    static const std::string dll = FakeDll(MachineI386, "cabatc");
    return dll;
}
inline const std::string& Cabatc64() {
    static const std::string dll = FakeDll(MachineAmd64, "cabatc");
    return dll;
}
inline const std::string& OtherPlugin() {
    static const std::string dll = FakeDll(MachineI386, "Another ATS");
    return dll;
}

using Files = std::map<std::string, std::string>;  // path in the train's folder: bytes

// A panel that shows every output of the built-in layout, one section of
// two lines each, so that output k's subject is on line `first` + 2k + 1.
inline std::string Panel(const std::string& header) {
    std::string text = header;
    for (int output = PanelAtcCode; output < PanelOutputCount; ++output) {
        text += "[PilotLamp]\nSubject = ats" + std::to_string(PanelMap[output].index) + "\n";
    }
    return text;
}

// A sound file with a file for every sound of the built-in layout, from line 3 on.
inline std::string Sounds(const std::string& header) {
    std::string text = header + "[Ats]\n";
    for (const Channel& sound : SoundMap) {
        text += std::to_string(sound.index) + " = a.wav\n";
    }
    return text;
}

inline Files Bve5Train() {
    return {{"vehicle.txt",
             "BveTs Vehicle 2.00\nPanel = panel.txt\nSound = sound.txt\nAts32 = cabatc32.dll\n"
             "Ats64 = cabatc64.dll\n"},
            {"panel.txt", Panel("BveTs Instrument Panel 2.01\n")},
            {"sound.txt", Sounds("BveTs Vehicle Sound 3.01\n")},
            {"a.wav", "RIFF"},
            {"cabatc32.dll", Cabatc32()},
            {"cabatc64.dll", Cabatc64()}};
}

inline Files OpenBveTrain() {
    return {{"ats.cfg", "cabatc32.dll\n"},
            {"panel2.cfg", Panel("; panel\n")},
            {"sound.cfg", Sounds("Version 1.0\n")},
            {"a.wav", "RIFF"},
            {"cabatc32.dll", Cabatc32()},
            {"cabatc32.ini", "[host]\nstart_codes = openbve\n"}};  // openBVE's start codes
}

enum class Form { Bve5, OpenBve };

// `text` with its first `from` replaced by `to`; the test fails without one.
inline std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << "no " << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// A settings file that leaves every output out but `kept`, which it puts at panel `index`.
inline std::string OnlyOutputs(const std::string& kept, int32_t index) {
    std::string text = "[panel]\n";
    for (const Channel& panel : PanelMap) {
        text += std::string(panel.name) + " = none\n";
    }
    text += "[sound]\n";
    for (const Channel& sound : SoundMap) {
        text += std::string(sound.name) + " = none\n";
    }
    return Replaced(text, kept + " = none", kept + " = " + std::to_string(index));
}

class TrainFolder {
public:
    explicit TrainFolder(const Files& files) {
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        root_ = fs::temp_directory_path() / ("cabatc-check-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(root_);
        fs::create_directories(root_);
        for (const auto& [file, bytes] : files) {
            const fs::path path = root_ / file;
            fs::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << bytes;
        }
    }
    ~TrainFolder() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    TrainFolder(const TrainFolder&) = delete;
    TrainFolder& operator=(const TrainFolder&) = delete;

    std::string Path(const std::string& name) const { return (root_ / name).string(); }
    std::string Root() const { return root_.string() + "/"; }

    // The findings' messages with the folder's path taken out.
    std::vector<std::string> Messages(const CheckResult& result) const {
        std::vector<std::string> messages;
        for (const Finding& finding : result.findings) {
            std::string message = finding.Message();
            for (size_t at = message.find(Root()); at != std::string::npos; at = message.find(Root())) {
                message.erase(at, Root().size());
            }
            messages.push_back(message);
        }
        return messages;
    }

private:
    fs::path root_;
};

struct ProgramRun {
    int status = -1;
    std::string out;  // its standard output and error
};

inline std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the program with `arguments` in the train's folder (`folder`, with
// its trailing separator), its output and errors in files beside it.
inline ProgramRun RunCheck(const std::vector<std::string>& arguments, const std::string& folder) {
    std::vector<std::string> command{CABATC_CHECK};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const std::string output = folder.substr(0, folder.size() - 1) + ".out";
    const pid_t child = fork();
    if (child == 0) {
        const int file = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(file, STDOUT_FILENO);
        dup2(file, STDERR_FILENO);
        if (chdir(folder.c_str()) != 0) {
            _exit(126);
        }
        std::vector<char*> argv;
        argv.reserve(command.size() + 1);
        for (const std::string& argument : command) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ProgramRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(output)};
    fs::remove(output);
    return run;
}

// Lines of the clean trains: the subject of an output's lamp, and a sound's file.
constexpr int Bve5PanelLine(int output) { return 3 + 2 * (output - PanelAtcCode); }
constexpr int OpenBvePanelLine(int output) { return Bve5PanelLine(output); }

}  // namespace cabatc::check::test_train
