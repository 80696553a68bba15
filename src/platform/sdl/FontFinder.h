#pragma once
#include <string>
#include <vector>

namespace sdl {

// Font files for the game's text: DejaVu Sans, found at the usual install paths or else
// through fontconfig. An empty path means no font was found; message() then names the package.
struct FontFiles {
    std::string regular;
    std::string bold;  // empty: the regular face is emboldened
    std::string message;
    bool found() const { return !regular.empty(); }
};

class FontFinder {
  public:
    // Where Debian and most distributions install the faces.
    static std::vector<std::string> StandardRegularPaths();
    static std::vector<std::string> StandardBoldPaths();

    FontFinder();
    // Tests narrow the search: other candidate paths, fontconfig off.
    FontFinder(std::vector<std::string> regularPaths, std::vector<std::string> boldPaths,
               bool useFontconfig);

    FontFiles Find() const;

  private:
    std::vector<std::string> regularPaths_;
    std::vector<std::string> boldPaths_;
    bool useFontconfig_;
};

}  // namespace sdl
