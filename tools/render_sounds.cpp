// Renders the game's synthesised clips into DIR at build time (see platform/RenderedClips.h),
// so that a launch reads them instead of making them again.
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/RenderedClips.h"
#include "platform/SynthClips.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: render_sounds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    for (const eng::AudioClip& clip :
         {eng::SynthesiseBackground(), eng::SynthesiseLineWin(), eng::SynthesiseSetUnit()}) {
        const std::string path = dir + "/" + eng::rendered::FileName(clip.name, clip.sampleRate);
        const std::string tmp = path + ".tmp";
        {
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            out << eng::rendered::Encode(clip.samples);
            if (!out.flush()) {
                std::fprintf(stderr, "render_sounds: cannot write %s\n", tmp.c_str());
                return 1;
            }
        }
        if (std::rename(tmp.c_str(), path.c_str()) != 0) {
            std::fprintf(stderr, "render_sounds: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
