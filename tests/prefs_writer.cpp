// A child process for the durability test: writes the preferences store in a tight loop,
// with the loop counter as the value, until it is killed.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/Prefs.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    eng::Prefs prefs;
    if (!prefs.Open(argv[1])) return 1;
    for (int i = 1;; ++i) {
        prefs.SetInt("counter", i);
        prefs.SetString("text", "value " + std::to_string(i));
        prefs.SetFloat("half", i * 0.5f);
        // Keep a record of when each tenth value was set, next to the store, so the test can
        // tell how old the stored value is when the process dies.
        auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
        if (i % 10 == 0) {
            std::FILE* f = std::fopen((std::string(argv[1]) + "/progress").c_str(), "a");
            if (f) {
                std::fprintf(f, "%d %lld\n", i, static_cast<long long>(now));
                std::fclose(f);
            }
        }
        prefs.Tick(std::chrono::system_clock::now());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
