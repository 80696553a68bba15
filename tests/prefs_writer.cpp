// A child process for the durability test: writes the preferences store in a tight loop,
// with the loop counter as the value, until it is killed. Beside the store it notes, in
// "progress", each snapshot handed to the writer ("posted GENERATION VALUE") and each one the
// writer has finished ("written GENERATION"), so the test can tell which value a kill must
// not lose.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/Prefs.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    eng::Prefs prefs;
    if (!prefs.Open(argv[1])) return 1;
    std::FILE* progress = std::fopen((std::string(argv[1]) + "/progress").c_str(), "a");
    if (!progress) return 1;
    eng::Prefs::Progress noted;
    for (int i = 1;; ++i) {
        prefs.SetInt("counter", i);
        prefs.SetString("text", "value " + std::to_string(i));
        prefs.SetFloat("half", i * 0.5f);
        prefs.Tick(std::chrono::system_clock::now());
        const eng::Prefs::Progress now = prefs.progress();
        if (now.posted > noted.posted) {
            std::fprintf(progress, "posted %llu %d\n", static_cast<unsigned long long>(now.posted),
                         i);
        }
        if (now.written > noted.written) {
            std::fprintf(progress, "written %llu\n", static_cast<unsigned long long>(now.written));
        }
        std::fflush(progress);
        noted = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
