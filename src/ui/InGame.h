#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/Templates.h"
#include "platform/Widgets.h"

class Box;
class EndGame;

// The in-game HUD: a score counter that climbs one point per frame toward the real score and
// fills the level gauge with those points, three chests along the gauge that pay keys, the
// level-up when the gauge is full, the combo bonus of each frame, coins that fly to the
// rotations counter, and the end screen's next-reward gauge.
//
// The displayed score and the points left live only in their labels' texts. The gauge's
// pivot lies at its left end, so a chest's local x over the gauge width W is the gauge value
// at that chest. The chest template's root carries the Box.
class InGame : public eng::Behaviour {
  public:
    static constexpr int kChestCount = 3;

    eng::Ref<eng::Label> score;
    eng::Ref<eng::Label> bestScore;
    eng::Ref<eng::Label> level;
    eng::Ref<eng::Label> pointsLeft;
    eng::Ref<eng::Label> rotationsLeft;
    eng::Ref<eng::Label> inGameKeys;
    eng::Ref<eng::Slider> inGameGauge;
    const eng::Template* chest = nullptr;
    const eng::Template* scoreCombo = nullptr;  // the floating "+" label
    const eng::Template* combo = nullptr;       // the floating "Combo " label
    const eng::Template* coin = nullptr;        // carries a MoveToPosition
    eng::Ref<eng::Object> coinPosition;         // where coins fly to
    std::vector<eng::Ref<Box>> chestList;       // this level's chests, in order along the gauge
    float maxGauge = 500;                       // points this level's gauge holds
    int nextBoxIndex = 0;                       // next closed chest, -1 when all are open
    float nextBoxPosition = 0;                  // its local x, W when all are open
    bool checkSeen = false;
    float _fillGauge = 0;  // points counted into this level's gauge
    int firstSet = 0;
    int _bonusKeys = 0;  // what the next gauge event pays: 10, or 20 once all chests are open
    float _bonus = 0;    // this frame's combo factor
    // Points each level holds; level L's entry is L - 1.
    std::array<float, 14> lvlThresholds{1500,    5000,    20000,   40000,   100000,
                                        500000,  750000,  1000000, 1500000, 1800000,
                                        2000000, 2500000, 3000000, 5000000};

    // Read back from, and written to, the labels.
    int _score() const;
    void set__score(int value);
    int _toNextLevel() const;
    void set__toNextLevel(int value);
    float gaugeFillAmount() const;
    void set_gaugeFillAmount(float value);  // clamped on the gauge, stored unclamped

    // Points level `level` holds, truncated. Every level past the table holds as many as its
    // last one; levels below 1 read as level 1.
    int LevelSize(int level) const;

    void ResetGauge();
    void SetGauges();
    void SetEndGameGauge();
    void CreateCoin();
    void CreateCoinX2();

  protected:
    void Start() override;
    void Update() override;
    void LateUpdate() override;

  private:
    float LevelEntry(int level) const;  // the untruncated entry, with LevelSize's bounds
    float StoredGaugeSize() const;      // "maxGauge", or the first level's size
    float gaugeWidth() const;
    eng::Object* gaugeObject() const;
    Box* CreateChest(float x);
    void RestoreChests();
    void DestroyChests();
    void SetNextChestPosition();
    void CountStep();
    void ShowBest(int best);
    void ChestStep();
    void OpenNextChest();
    void LevelUp();
    void AddKeys(int keys);
    eng::Object* FloatingLabel(const eng::Template* prototype, const std::string& text);
    void ApplyEndGauge(EndGame& end, float maxEnd, float fill);

    // The best score as last set every frame: its label's text and the store's count of edits
    // then. While nothing has changed them, setting it again would change nothing.
    struct ShownBest {
        int value = 0;
        eng::Ref<eng::Label> label;
        std::string text;
        std::uint64_t prefsEdits = 0;
    };
    std::optional<ShownBest> shownBest_;
};
