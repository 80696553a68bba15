#pragma once
// The catalogue keys of the pieces that tests deal by name (the order of app/Catalogue.cpp).
namespace pieces {
constexpr int kBar2 = 0;
constexpr int kBar3 = 1;
constexpr int kBar4 = 2;
constexpr int kUnit = 3;
constexpr int kBar5 = 4;
constexpr int kSquare2 = 5;
constexpr int kSquare3 = 6;
constexpr int kL = 9;
constexpr int kT = 11;
constexpr int kS = 12;
}  // namespace pieces
