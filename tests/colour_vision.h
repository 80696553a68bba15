/*
 * Turns a pair of colours into one number for how different they look to a given kind of sight.
 * Difference runs the whole path: Seen applies the sight's matrix, ToLab converts the result, and
 * DeltaE measures the distance. The functions share no state, but the order matters, because the
 * matrices and ToLab expect linear channels. FromHex linearises packed colours itself, while
 * encoded channels from elsewhere must go through Linear first.
 */
#pragma once
// How colours look to the common forms of colour blindness, and how far apart two colours
// look: the simulation of Machado, Oliveira and Fernandes (2009) at full severity (protanopia,
// deuteranopia, tritanopia), applied to linear sRGB, plus plain lightness for eyes that see no
// colour at all; differences are CIEDE2000 in CIELAB (D65).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

namespace vision {

struct Rgb {
    double r = 0, g = 0, b = 0;  // linear, 0..1
};
struct Lab {
    double L = 0, a = 0, b = 0;
};

enum class Sight { Normal, Protanopia, Deuteranopia, Tritanopia, Monochromacy };
// Loops over the sights use this list, so a new Sight must be added here as well as in NameOf and
// MatrixOf, which otherwise fall back to "?" and the identity.
constexpr std::array<Sight, 5> kSights{Sight::Normal, Sight::Protanopia, Sight::Deuteranopia,
                                       Sight::Tritanopia, Sight::Monochromacy};

inline std::string NameOf(Sight s) {
    switch (s) {
        case Sight::Normal:
            return "normal";
        case Sight::Protanopia:
            return "protanopia";
        case Sight::Deuteranopia:
            return "deuteranopia";
        case Sight::Tritanopia:
            return "tritanopia";
        case Sight::Monochromacy:
            return "monochromacy";
    }
    return "?";
}

using Matrix = std::array<std::array<double, 3>, 3>;

// Each row gives one output channel as weights of the incoming r, g and b. The rows sum to about 1
// (0.152286 + 1.052583 - 0.204868 = 1.000001), which is what leaves greys unchanged.
inline Matrix MatrixOf(Sight s) {
    switch (s) {
        case Sight::Protanopia:
            return {{{0.152286, 1.052583, -0.204868},
                     {0.114503, 0.786281, 0.099216},
                     {-0.003882, -0.048116, 1.051998}}};
        case Sight::Deuteranopia:
            return {{{0.367322, 0.860646, -0.227968},
                     {0.280085, 0.672501, 0.047413},
                     {-0.011820, 0.042940, 0.968881}}};
        case Sight::Tritanopia:
            return {{{1.255528, -0.076749, -0.178779},
                     {-0.078411, 0.930809, 0.147602},
                     {0.004733, 0.691367, 0.303900}}};
        case Sight::Monochromacy:  // the luminance alone (Rec. 709 weights)
            return {{{0.2126, 0.7152, 0.0722}, {0.2126, 0.7152, 0.0722}, {0.2126, 0.7152, 0.0722}}};
        case Sight::Normal:
            break;
    }
    return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
}

inline double Linear(double encoded) {
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

inline Rgb FromHex(std::uint32_t rgb) {
    return {Linear((rgb >> 16 & 0xff) / 255.0), Linear((rgb >> 8 & 0xff) / 255.0),
            Linear((rgb & 0xff) / 255.0)};
}

inline Rgb Seen(Rgb c, Sight s) {
    const Matrix m = MatrixOf(s);
    auto row = [&](int i) {
        const auto& k = m[static_cast<std::size_t>(i)];
        // Negative weights and weights above 1 can leave the range: pure blue under protanopia
        // gives red -0.204868, which becomes 0, and pure green gives 1.052583, which becomes 1.
        return std::clamp(k[0] * c.r + k[1] * c.g + k[2] * c.b, 0.0, 1.0);
    };
    return {row(0), row(1), row(2)};
}

inline Lab ToLab(Rgb c) {
    // Dividing by the white point brings white to about 1 on x, y and z, so it lands at L 100 with
    // a and b near 0.
    const double x = (0.4124 * c.r + 0.3576 * c.g + 0.1805 * c.b) / 0.95047;
    const double y = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
    const double z = (0.0193 * c.r + 0.1192 * c.g + 0.9505 * c.b) / 1.08883;
    auto f = [](double t) {
        // The straight piece avoids the cube root's steep start near black and meets it at
        // 216/24389, where both give 6/29. For t = 0 it gives 16/116, so black gets L = 0.
        return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
    };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

inline double Degrees(double radians) {
    return radians * 180 / 3.14159265358979323846;
}
inline double Radians(double degrees) {
    return degrees * 3.14159265358979323846 / 180;
}

// CIEDE2000 (Sharma, Wu and Dalal's formulation).
inline double DeltaE(Lab p, Lab q) {
    const double c1 = std::hypot(p.a, p.b), c2 = std::hypot(q.a, q.b);
    const double cMean7 = std::pow((c1 + c2) / 2, 7);
    // Close to 0.5 for greyish pairs and close to 0 for vivid ones, so a is stretched by up to
    // half only where chroma is low.
    const double g = 0.5 * (1 - std::sqrt(cMean7 / (cMean7 + std::pow(25.0, 7))));
    const double a1 = (1 + g) * p.a, a2 = (1 + g) * q.a;
    const double c1p = std::hypot(a1, p.b), c2p = std::hypot(a2, q.b);
    auto hue = [](double b, double a) {
        const double h = a == 0 && b == 0 ? 0 : Degrees(std::atan2(b, a));
        return h < 0 ? h + 360 : h;
    };
    const double h1 = hue(p.b, a1), h2 = hue(q.b, a2);
    const double dL = q.L - p.L, dC = c2p - c1p;
    double dh = 0;
    // A grey has no hue, so if either chroma is 0 the hue difference stays 0.
    if (c1p * c2p != 0) {
        dh = h2 - h1;
        // Takes the short way round the circle: from 350 to 10 the raw difference is -340, which
        // becomes 20.
        if (dh > 180) dh -= 360;
        if (dh < -180) dh += 360;
    }
    const double dH = 2 * std::sqrt(c1p * c2p) * std::sin(Radians(dh / 2));
    const double lMean = (p.L + q.L) / 2, cMean = (c1p + c2p) / 2;
    // With a grey in the pair this sum is already the mean wanted, since the grey's hue counts as
    // 0 and the other hue remains.
    double hMean = h1 + h2;
    if (c1p * c2p != 0) {
        // Hues more than 180 apart are averaged across the 0/360 seam: 10 and 300 give (310 + 360)
        // / 2 = 335, where a plain mean would give 155, on the far side.
        hMean =
            std::abs(h1 - h2) > 180 ? (h1 + h2 + (h1 + h2 < 360 ? 360 : -360)) / 2 : (h1 + h2) / 2;
    }
    const double t = 1 - 0.17 * std::cos(Radians(hMean - 30)) +
                     0.24 * std::cos(Radians(2 * hMean)) + 0.32 * std::cos(Radians(3 * hMean + 6)) -
                     0.20 * std::cos(Radians(4 * hMean - 63));
    const double turn = 30 * std::exp(-std::pow((hMean - 275) / 25, 2));
    const double cMeanP7 = std::pow(cMean, 7);
    const double rc = 2 * std::sqrt(cMeanP7 / (cMeanP7 + std::pow(25.0, 7)));
    const double sl = 1 + 0.015 * std::pow(lMean - 50, 2) / std::sqrt(20 + std::pow(lMean - 50, 2));
    const double sc = 1 + 0.045 * cMean, sh = 1 + 0.015 * cMean * t;
    // This factor weighs the product of the chroma and hue differences, so dC and dH must keep
    // their signs. It matters around hue 275, where turn peaks at 30.
    const double rt = -std::sin(Radians(2 * turn)) * rc;
    return std::sqrt(std::pow(dL / sl, 2) + std::pow(dC / sc, 2) + std::pow(dH / sh, 2) +
                     rt * (dC / sc) * (dH / sh));
}

inline double Difference(Rgb x, Rgb y, Sight s) {
    return DeltaE(ToLab(Seen(x, s)), ToLab(Seen(y, s)));
}

}  // namespace vision
