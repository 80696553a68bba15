/*
 * Looks for a regular and a bold file of one font family and words the outcome in a message.
 * Find() tries the fixed path lists first and asks fontconfig only for a face still lacking, whose
 * answer must pass checks on family, weight and readability. The regular face decides success:
 * without it a bold one is dropped too and the message names the package to install. Nothing is
 * remembered between calls, so each Find() searches the disk again.
 */
#include "platform/sdl/FontFinder.h"

#include <fontconfig/fontconfig.h>

#include <fstream>
#include <memory>

namespace sdl {

namespace {

constexpr const char* kFamily = "DejaVu Sans";
constexpr const char* kPackage = "fonts-dejavu-core";

// Opening the file is the test, so one that exists but may not be read by this user counts as
// missing.
bool Readable(const std::string& path) {
    return !path.empty() && std::ifstream(path).good();
}

std::string FirstReadable(const std::vector<std::string>& paths) {
    for (const auto& p : paths) {
        if (Readable(p)) return p;
    }
    return {};
}

struct ConfigDeleter {
    void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};

// The file fontconfig picks for the family, only if it really is that family (fontconfig
// always answers with something).
std::string Fontconfig(FcConfig* config, bool bold) {
    // The query is in fontconfig's own name syntax, as in "DejaVu Sans:weight=bold".
    std::string query = std::string(kFamily) + (bold ? ":weight=bold" : ":weight=regular");
    std::unique_ptr<FcPattern, PatternDeleter> pattern(
        FcNameParse(reinterpret_cast<const FcChar8*>(query.c_str())));
    if (!pattern) return {};
    // FcFontMatch expects both substitutions to have been made on the pattern; its result is not
    // reliable without them.
    FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    std::unique_ptr<FcPattern, PatternDeleter> match(FcFontMatch(config, pattern.get(), &result));
    if (!match) return {};
    FcChar8* family = nullptr;
    FcChar8* file = nullptr;
    int weight = 0;
    // Both strings belong to the match and die with it, so the path is copied into the returned
    // string before the match is freed.
    if (FcPatternGetString(match.get(), FC_FAMILY, 0, &family) != FcResultMatch ||
        FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) {
        return {};
    }
    if (std::string(reinterpret_cast<const char*>(family)) != kFamily) return {};
    FcPatternGetInteger(match.get(), FC_WEIGHT, 0, &weight);
    // A family without a bold file is answered with a lighter one. Refusing it leaves the bold
    // path empty, which FontFiles takes as a regular face to be emboldened.
    if (bold && weight < FC_WEIGHT_BOLD) return {};
    return reinterpret_cast<const char*>(file);
}

}  // namespace

std::vector<std::string> FontFinder::StandardRegularPaths() {
    return {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
            "/usr/share/fonts/TTF/DejaVuSans.ttf", "/usr/share/fonts/dejavu/DejaVuSans.ttf",
            "/usr/share/fonts/dejavu-sans-fonts/DejaVuSans.ttf",
            "/usr/local/share/fonts/DejaVuSans.ttf"};
}

std::vector<std::string> FontFinder::StandardBoldPaths() {
    return {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
            "/usr/share/fonts/TTF/DejaVuSans-Bold.ttf",
            "/usr/share/fonts/dejavu/DejaVuSans-Bold.ttf",
            "/usr/share/fonts/dejavu-sans-fonts/DejaVuSans-Bold.ttf",
            "/usr/local/share/fonts/DejaVuSans-Bold.ttf"};
}

FontFinder::FontFinder() : FontFinder(StandardRegularPaths(), StandardBoldPaths(), true) {}

FontFinder::FontFinder(std::vector<std::string> regularPaths, std::vector<std::string> boldPaths,
                       bool useFontconfig)
    : regularPaths_(std::move(regularPaths)),
      boldPaths_(std::move(boldPaths)),
      useFontconfig_(useFontconfig) {}

// The usual install paths first: a look at two files costs nothing beside fontconfig's start
// (tens of millions of instructions, read from its whole configuration), which is asked, once,
// only for a face not found there.
FontFiles FontFinder::Find() const {
    FontFiles files;
    files.regular = FirstReadable(regularPaths_);
    files.bold = FirstReadable(boldPaths_);
    if (useFontconfig_ && (files.regular.empty() || files.bold.empty())) {
        // One configuration serves both lookups and is destroyed at the end of this block.
        std::unique_ptr<FcConfig, ConfigDeleter> config(FcInitLoadConfigAndFonts());
        if (config && files.regular.empty()) files.regular = Fontconfig(config.get(), false);
        if (config && files.bold.empty()) files.bold = Fontconfig(config.get(), true);
        // Fontconfig's answers get the same opening test as the fixed paths; a face found earlier
        // just passes it again.
        if (!Readable(files.regular)) files.regular.clear();
        if (!Readable(files.bold)) files.bold.clear();
    }
    if (files.found()) {
        files.message =
            "Font " + files.regular + (files.bold.empty() ? "" : ", bold " + files.bold);
    } else {
        // A bold face alone is no use, since found() looks only at the regular one.
        files.bold.clear();
        files.message = std::string("No ") + kFamily +
                        " font found: text is not drawn. Install the package " + kPackage +
                        " (apt-get install " + kPackage + ").";
    }
    return files;
}

}  // namespace sdl
