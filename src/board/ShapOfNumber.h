#pragma once
#include <map>
#include <memory>

#include "platform/Templates.h"

// The piece catalogue: the templates of the resource folder "Shaps", keyed by the number
// in their name ("Shap 3" has key 3).
class ShapOfNumber {
  public:
    std::map<int, const eng::Template*> listSpritNumber;

    static ShapOfNumber& instante();
    static const eng::Template* GetShap();            // drawn at random
    static const eng::Template* GetShap(int number);  // by key
    const eng::Template* ShapByNumber();
    const eng::Template* ShapByNumber(int number);
    static void Forget();  // the catalogue is built again on next use (a new engine)

  private:
    ShapOfNumber();
    static std::unique_ptr<ShapOfNumber> _instance;
};
