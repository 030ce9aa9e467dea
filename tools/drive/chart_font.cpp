#include "drive/chart_font.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

namespace cabatc::drive::paint {

namespace {

using CharSet = std::unique_ptr<FcCharSet, decltype(&FcCharSetDestroy)>;
using Pattern = std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)>;
using FontSet = std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)>;

// The characters of `text`; null for text that is not UTF-8, which the
// chart replaces before it draws.
CharSet CharactersOf(std::string_view text) {
    CharSet characters(FcCharSetCreate(), &FcCharSetDestroy);
    const auto* bytes = reinterpret_cast<const FcChar8*>(text.data());
    int left = static_cast<int>(text.size());
    while (left > 0) {
        FcChar32 character = 0;
        const int length = FcUtf8ToUcs4(bytes, &character, left);
        if (length <= 0) {
            return CharSet(nullptr, &FcCharSetDestroy);
        }
        FcCharSetAddChar(characters.get(), character);
        bytes += length;
        left -= length;
    }
    return characters;
}

// Fonts by how well they match the chart's family with `characters`; the
// first that has them all.
std::string Covering(const FcCharSet* characters) {
    Pattern pattern(FcPatternCreate(), &FcPatternDestroy);
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(ChartFamily));
    FcPatternAddCharSet(pattern.get(), FC_CHARSET, const_cast<FcCharSet*>(characters));
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    const FontSet fonts(FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &result), &FcFontSetDestroy);
    for (int i = 0; fonts != nullptr && i < fonts->nfont; ++i) {
        FcCharSet* has = nullptr;
        FcChar8* family = nullptr;
        if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &has) == FcResultMatch &&
            FcCharSetIsSubset(characters, has) != FcFalse &&
            FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch) {
            return reinterpret_cast<const char*>(family);
        }
    }
    return ChartFamily;
}

}  // namespace

const std::string& FamilyFor(std::string_view text) {
    static const std::string chart = ChartFamily;
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        return chart;
    }
    // A chart draws each name many times: each text is asked once.
    static std::map<std::string, std::string, std::less<>> chosen;
    if (const auto found = chosen.find(text); found != chosen.end()) {
        return found->second;
    }
    const CharSet characters = CharactersOf(text);
    return chosen.emplace(std::string(text), characters ? Covering(characters.get()) : chart).first->second;
}

}  // namespace cabatc::drive::paint
