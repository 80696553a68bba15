// The colour-blind aid. The palette seen through a simulation of protanopia, deuteranopia and
// tritanopia: the pairs of piece colours that such eyes can hardly tell apart are named, and
// with the aid's marks painted on the blocks every pair of blocks differs under every one of
// them (and without any colour at all), at the size the tray shows them. In the scene the
// setting marks every unit, on the board, in the tray, in the slot and in the drop preview,
// is stored, and comes back at the next launch.
#include <cstdio>
#include <set>

#include "board/ColourMarks.h"
#include "board/SpritInable.h"
#include "colour_vision.h"
#include "key_play_fixture.h"
#include "piece_keys.h"
#include "platform/art/SpriteArt.h"
#include "platform/art/UnitMarks.h"
#include "screen_shots.h"
#include "ui/SettingsUi.h"

namespace {

using vision::Sight;

// Two colours this far apart (CIEDE2000) or more are told apart at a glance on small blocks.
constexpr double kTellApart = 10;

std::string Hex(std::uint32_t rgb) {
    char text[8];
    std::snprintf(text, sizeof text, "%06x", rgb);
    return text;
}

TEST(ColourVision, TheSimulationKeepsGreysAndLeavesDichromatsTwoDimensions) {
    // CIEDE2000 against Sharma, Wu and Dalal's published pairs.
    EXPECT_NEAR(vision::DeltaE({50, 2.6772, -79.7751}, {50, 0, -82.7485}), 2.0425, 1e-4);
    EXPECT_NEAR(vision::DeltaE({50, 0, 0}, {50, -1, 2}), 2.3669, 1e-4);
    EXPECT_NEAR(vision::DeltaE({50, 2.5, 0}, {73, 25, -18}), 27.1492, 1e-4);
    EXPECT_NEAR(vision::DeltaE({60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}), 1.2644,
                1e-4);
    for (Sight s : vision::kSights) {
        SCOPED_TRACE(vision::NameOf(s));
        for (double grey : {0.0, 0.2, 0.7, 1.0}) {
            const vision::Rgb seen = vision::Seen({grey, grey, grey}, s);
            EXPECT_NEAR(seen.r, grey, 1e-5);
            EXPECT_NEAR(seen.g, grey, 1e-5);
            EXPECT_NEAR(seen.b, grey, 1e-5);
        }
    }
    // A protanope's and a deuteranope's colours lie on a plane: the matrices have no inverse.
    for (Sight s : {Sight::Protanopia, Sight::Deuteranopia}) {
        const vision::Matrix m = vision::MatrixOf(s);
        const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        EXPECT_NEAR(det, 0, 1e-5) << vision::NameOf(s);
    }
}

// The figures: the closest pair of piece colours for each kind of sight. The pairs closer
// than kTellApart are what the marks are for: each colour has a mark of its own.
TEST(ColourAid, ThePalettesCloseColoursAreToldApartByTheirMarks) {
    const std::vector<std::uint32_t>& colours = ColourMarks::Colours();
    ASSERT_EQ(colours.size(), ColourMarks::Marks().size()) << "a mark for every colour";
    EXPECT_EQ(
        std::set<std::string>(ColourMarks::Marks().begin(), ColourMarks::Marks().end()).size(),
        colours.size())
        << "every mark its own";
    for (std::size_t k = 0; k < colours.size(); ++k) {
        EXPECT_EQ(ColourMarks::MarkOf(UnitColour::Of(colours[k])), ColourMarks::Marks()[k]);
    }
    for (Sight s : vision::kSights) {
        double closest = 1e9;
        std::string pair, close;
        for (std::size_t i = 0; i < colours.size(); ++i) {
            for (std::size_t j = i + 1; j < colours.size(); ++j) {
                const double d =
                    vision::Difference(vision::FromHex(colours[i]), vision::FromHex(colours[j]), s);
                const std::string names = Hex(colours[i]) + "/" + Hex(colours[j]);
                if (d < closest) {
                    closest = d;
                    pair = names;
                }
                if (d < kTellApart) close += " " + names;
            }
        }
        std::printf("%-13s closest pair %s, CIEDE2000 %.1f; closer than %.0f:%s\n",
                    vision::NameOf(s).c_str(), pair.c_str(), closest, kTellApart,
                    close.empty() ? " none" : close.c_str());
        RecordProperty("closest_" + vision::NameOf(s), std::to_string(closest));
        if (s == Sight::Normal) {
            EXPECT_GE(closest, 15) << "the hues are distinct to most eyes";
        }
    }
}

// A block as painted and drawn over the board's empty cell, a pixel in linear RGB. Drawing
// tints and blends the encoded values, as the renderers do.
std::vector<vision::Rgb> Drawn(const std::string& sprite, std::uint32_t colour, int size) {
    const art::SpriteImage image = art::PaintSprite(sprite, size, size);
    auto encoded = [](std::uint32_t rgb) {
        return art::Rgba::Bytes(static_cast<int>(rgb >> 16 & 0xff),
                                static_cast<int>(rgb >> 8 & 0xff), static_cast<int>(rgb & 0xff));
    };
    const art::Rgba tint = encoded(colour);
    std::vector<vision::Rgb> out;
    for (int y = image.margin; y < image.margin + size; ++y) {
        for (int x = image.margin; x < image.margin + size; ++x) {
            art::Rgba c = encoded(0x050717);
            for (const art::SpriteLayer& layer : image.layers) {
                art::Rgba p = layer.pixels.At(x, y);
                if (layer.tinted) p = {p.r * tint.r, p.g * tint.g, p.b * tint.b, p.a};
                c = art::Rgba::Mix(c, p.WithAlpha(1), p.a);
            }
            out.push_back({vision::Linear(c.r), vision::Linear(c.g), vision::Linear(c.b)});
        }
    }
    return out;
}

// A block's pixels as some eyes see them.
std::vector<vision::Lab> SeenAs(const std::vector<vision::Rgb>& block, Sight s) {
    std::vector<vision::Lab> out;
    for (const vision::Rgb& c : block) out.push_back(vision::ToLab(vision::Seen(c, s)));
    return out;
}

// The share of two blocks' pixels that look different (kTellApart or more).
double ShareApart(const std::vector<vision::Lab>& x, const std::vector<vision::Lab>& y) {
    int apart = 0;
    for (std::size_t k = 0; k < x.size(); ++k) apart += vision::DeltaE(x[k], y[k]) >= kTellApart;
    return static_cast<double>(apart) / static_cast<double>(x.size());
}

// Painted at 26 pixels, a block of the tray on the smallest window, every pair of blocks of
// two colours differs on at least a tenth of its pixels, whatever the eyes, at rest and
// highlighted by the preview. (Greyed blocks have lost their colour to every eye.)
TEST(ColourAid, EveryPairOfMarkedBlocksDiffersToEveryEye) {
    constexpr int kTraySize = 26;
    constexpr double kShare = 0.1;
    const std::vector<std::uint32_t>& colours = ColourMarks::Colours();
    for (const std::string look : {"unit", "unit_high"}) {
        std::vector<std::vector<vision::Rgb>> marked, plain;
        for (std::size_t k = 0; k < colours.size(); ++k) {
            const std::string sprite = look + "+" + ColourMarks::Marks()[k];
            ASSERT_TRUE(art::IsKnownSprite(sprite)) << sprite;
            marked.push_back(Drawn(sprite, colours[k], kTraySize));
            plain.push_back(Drawn(look, colours[k], kTraySize));
        }
        for (Sight s : vision::kSights) {
            std::vector<std::vector<vision::Lab>> seen, seenPlain;
            for (std::size_t k = 0; k < colours.size(); ++k) {
                seen.push_back(SeenAs(marked[k], s));
                seenPlain.push_back(SeenAs(plain[k], s));
            }
            double least = 1, leastPlain = 1;
            for (std::size_t i = 0; i < colours.size(); ++i) {
                for (std::size_t j = i + 1; j < colours.size(); ++j) {
                    const double share = ShareApart(seen[i], seen[j]);
                    EXPECT_GE(share, kShare) << look << " " << Hex(colours[i]) << "/"
                                             << Hex(colours[j]) << ", " << vision::NameOf(s);
                    least = std::min(least, share);
                    leastPlain = std::min(leastPlain, ShareApart(seenPlain[i], seenPlain[j]));
                }
            }
            std::printf("%-9s %-13s least share of differing pixels: %.2f marked, %.2f plain\n",
                        look.c_str(), vision::NameOf(s).c_str(), least, leastPlain);
        }
    }
}

TEST(ColourAid, OnlyBlocksTakeMarksAndOnlyKnownOnes) {
    EXPECT_TRUE(art::IsKnownSprite("unit_grey+pillars"));
    EXPECT_FALSE(art::IsKnownSprite("unit+"));
    EXPECT_FALSE(art::IsKnownSprite("unit+star"));
    EXPECT_FALSE(art::IsKnownSprite("cell+ring"));
    EXPECT_EQ(art::UnitMarkNames(), ColourMarks::Marks()) << "the game names what the art paints";
}

// ---- in the scene ----

class ColourAidInScene : public KeysOf<> {
  protected:
    // Every unit of the scene (hidden ones too) shows the mark of its colour, or none.
    void ExpectEveryUnitMarked(bool marked, const std::string& when) {
        int units = 0;
        for (eng::Object* root : engine.roots()) {
            for (SpritInable* look : root->GetBehavioursInChildren<SpritInable>(true)) {
                ++units;
                const std::string& sprite = look->image->sprite;
                const std::string mark = ColourMarks::MarkOf(look->image->color);
                EXPECT_EQ(sprite.ends_with("+" + mark), marked) << when << ": " << sprite;
                EXPECT_EQ(sprite.find('+') != std::string::npos, marked) << when << ": " << sprite;
            }
        }
        EXPECT_GT(units, 8) << when;
    }

    void ClickColourAid() {
        player->Click(*ui().inGamePanel()->FindChild("SettingsButton"));
        app::PlayOut(engine, *player);
        player->Click(ui().settingsUi->colourAidSwitch->gameObject());
        app::PlayOut(engine, *player);
        Press({Command::Back});
    }
};

TEST_F(ColourAidInScene, TheSwitchMarksEveryUnitAndIsStored) {
    SetBoard({"........", "........", "........", "........", "........", "........", "#######.",
              "##.#####"});
    StartRound();
    GShap* unit = PutInTray(0, pieces::kUnit);
    Press({Command::PickSecond, Command::Park});
    engine.StepFrames(2);
    ExpectEveryUnitMarked(false, "at first");
    EXPECT_FALSE(engine.prefs().HasKey("colourAid"));

    ClickColourAid();
    EXPECT_EQ(engine.prefs().GetInt("colourAid", 0), 1);
    ExpectEveryUnitMarked(true, "switched on");
    // The preview's highlight keeps the marks: the unit completes row 1.
    Press({Command::PickFirst});
    ASSERT_EQ(keys().lifted(), unit);
    ASSERT_TRUE(ArrowTo({7, 1}));
    ASSERT_EQ(Shown(*unit).boardUnits, 7);
    ExpectEveryUnitMarked(true, "in the preview");
    Press({Command::Drop});
    engine.StepFrames(4);
    ExpectEveryUnitMarked(true, "dropped, and the tray dealt anew");

    ClickColourAid();
    EXPECT_EQ(engine.prefs().GetInt("colourAid", 1), 0);
    ExpectEveryUnitMarked(false, "switched off");
}

class ColourAidStored : public ColourAidInScene {
  protected:
    void SetUp() override {
        engine.prefs().SetInt("colourAid", 1);  // as the last launch left it
        ColourAidInScene::SetUp();
    }
};

TEST_F(ColourAidStored, ComesBackAtTheNextLaunch) {
    SetBoard({"........", "........", "........", "........", "........", "........", "........",
              "#.#.#..."});
    StartRound();
    ExpectEveryUnitMarked(true, "the next launch");
    player->Click(*ui().inGamePanel()->FindChild("SettingsButton"));
    app::PlayOut(engine, *player);
    EXPECT_EQ(ui().settingsUi->colourAidSwitch->value(), 0) << "the switch shows it on";
}

// The picture: a board of all eight colours, the tray, a parked piece, and a piece lifted by
// keys whose drop would clear a row (its preview highlighted), with the aid on; drawn again
// with it off. Over every block of the board the marks darken the face.
class ColourAidShots : public ShotsOf<ColourAidInScene> {
  protected:
    void DropByKeys(int key, eng::Vec2Int at) {
        PutInTray(0, key)->startTurns = 0;
        engine.StepFrames(2);
        Press({Command::PickFirst});
        ASSERT_TRUE(ArrowTo(at));
        Press({Command::Drop});
        engine.StepFrames(2);
    }

    // The mean brightness of a block's face in a shot (drawn at half size, y down).
    static double FaceBrightness(SDL_Surface* shot, eng::Vec2 centre, float side) {
        const int half = static_cast<int>(side / 2 * 0.3f);
        const int cx = static_cast<int>(centre.x / 2), cy = static_cast<int>((1920 - centre.y) / 2);
        double sum = 0;
        int n = 0;
        for (int y = cy - half; y <= cy + half; ++y) {
            for (int x = cx - half; x <= cx + half; ++x, ++n)
                sum += sdltest::At(shot, x, y).Brightness();
        }
        return sum / n;
    }
};

TEST_F(ColourAidShots, EveryBlockShowsItsMark) {
    using namespace pieces;
    StartRound();
    GameManager::set_ColourAid(true);
    const std::pair<int, eng::Vec2Int> drops[] = {
        {kBar2, {0, 0}}, {kBar3, {0, 1}},    {kBar4, {0, 2}},    {kUnit, {0, 7}},
        {kBar5, {0, 4}}, {kSquare2, {5, 0}}, {kSquare3, {5, 5}}, {7, {2, 6}}};
    for (auto [key, at] : drops) {
        DropByKeys(key, at);
        if (HasFatalFailure()) return;
    }
    ASSERT_EQ(OccupiedCells(), 2 + 3 + 4 + 1 + 5 + 4 + 9 + 3);
    PutInTray(0, kBar4)->startTurns = 0;
    PutInTray(1, kL);
    PutInTray(2, kT);
    engine.StepFrames(2);
    Press({Command::PickThird, Command::Park, Command::PickFirst});
    ASSERT_TRUE(ArrowTo({4, 2}));
    engine.StepFrames(10);
    ASSERT_EQ(Shown(*keys().lifted()).boardUnits, 4) << "the row it completes";
    Shoot("colour_aid");
    GameManager::set_ColourAid(false);
    Shoot("colour_aid_off");
    sdl::SurfacePtr on(IMG_Load(PathFor("colour_aid").c_str()));
    sdl::SurfacePtr off(IMG_Load(PathFor("colour_aid_off").c_str()));
    ASSERT_TRUE(on && off);
    GBlock& block = *board().blockPrincipal;
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            GUnit* unit = block.GetUnit(i, j);
            if (!unit) continue;
            const eng::Vec2 centre = unit->gameObject().position().xy();
            const double darker = FaceBrightness(off.get(), centre, board().sizeCell().x) -
                                  FaceBrightness(on.get(), centre, board().sizeCell().x);
            EXPECT_GT(darker, 40) << "the block at " << i << "," << j;
        }
    }
}

}  // namespace
