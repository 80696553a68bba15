/*
 * Converts clips between float samples and 16-bit bytes, and loads them from disk. Read finds the
 * file through FileName, fills a buffer and leaves the verdict on its contents to Decode, which
 * applies the same size limit again for callers with bytes of their own.
 */
#include "platform/RenderedClips.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>

namespace eng::rendered {

std::string FileName(const std::string& clip, int sampleRate) {
    return clip + "-" + std::to_string(sampleRate) + ".s16";
}

std::string Encode(const std::vector<float>& samples) {
    std::string out;
    out.reserve(samples.size() * 2);
    for (float s : samples) {
        // Scaling by 32767 keeps both ends in range, so -32768 is never written. For example, 0.5
        // gives 16383.5, rounds to 16384 and is stored as bytes 00 40.
        const auto v = static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767));
        const auto u = static_cast<std::uint16_t>(v);
        out += static_cast<char>(u & 0xff);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

std::optional<std::vector<float>> Decode(std::string_view bytes, int sampleRate) {
    // At 44100 Hz this is 5292000 bytes; a rate of zero or less counts as 1.
    const double longest = kLongestSeconds * std::max(sampleRate, 1) * 2;
    if (bytes.empty() || bytes.size() % 2 != 0 || static_cast<double>(bytes.size()) > longest) {
        return std::nullopt;
    }
    std::vector<float> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto low = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[2 * i]));
        const auto high = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[2 * i + 1]));
        // Going through 16 bits restores the sign: bytes 00 80 become -32768, which the next line
        // limits to -1.
        const auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8));
        samples[i] = std::max(v / 32767.0f, -1.0f);
    }
    return samples;
}

std::optional<std::vector<float>> Read(const std::string& dir, const std::string& clip,
                                       int sampleRate) {
    if (dir.empty()) return std::nullopt;
    const std::string path = dir + "/" + FileName(clip, sampleRate);
    // Without O_NONBLOCK, opening a FIFO would wait for a writer before fstat could rule it out.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::string bytes;
    const double longest = kLongestSeconds * std::max(sampleRate, 1) * 2;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
        static_cast<double>(info.st_size) <= longest) {
        bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);  // a file that shrank meanwhile decodes short, or not at all
    }
    ::close(fd);
    // When the checks above fail, bytes is still empty and Decode answers nothing.
    return Decode(bytes, sampleRate);
}

}  // namespace eng::rendered
