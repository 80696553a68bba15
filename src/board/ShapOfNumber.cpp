/*
 * Loads the piece templates once, on first use, into a map from number to template, and looks them
 * up there. The static GetShap calls reach the map through instante(), which builds it when there
 * is none. Forget() drops it, so the next call loads from the engine that is current by then.
 */
#include "board/ShapOfNumber.h"

#include <stdexcept>
#include <string>

#include "platform/Engine.h"

std::unique_ptr<ShapOfNumber> ShapOfNumber::_instance;

ShapOfNumber::ShapOfNumber() {
    auto templates = eng::Engine::Current().templates().LoadAll("Shaps");
    for (const eng::Template* t : templates) {
        size_t space = t->name.find(' ');
        if (space == std::string::npos)
            throw std::runtime_error("piece template without a key: " + t->name);
        size_t used = 0;
        std::string word = t->name.substr(space + 1);
        int key = std::stoi(word, &used, 10);
        // std::stoi stops at the first character it cannot use, so `used` must reach the word's
        // end: "Shap 3" gives 3, "Shap 3b" is refused.
        if (used != word.size() || !listSpritNumber.emplace(key, t).second) {
            throw std::runtime_error("piece template with a bad or repeated key: " + t->name);
        }
        eng::Log::Info(std::to_string(key) + " : " + t->name);
    }
}

ShapOfNumber& ShapOfNumber::instante() {
    if (!_instance) _instance.reset(new ShapOfNumber());
    return *_instance;
}

void ShapOfNumber::Forget() {
    _instance.reset();
}

const eng::Template* ShapOfNumber::GetShap() {
    return instante().ShapByNumber();
}

const eng::Template* ShapOfNumber::GetShap(int number) {
    return instante().ShapByNumber(number);
}

const eng::Template* ShapOfNumber::ShapByNumber() {
    int count = static_cast<int>(listSpritNumber.size());
    // The number drawn is looked up as a key, not as a position in the map; one that is no key
    // gives null.
    return ShapByNumber(eng::Engine::Current().dealRandom().Range(0, count));
}

const eng::Template* ShapOfNumber::ShapByNumber(int number) {
    auto it = listSpritNumber.find(number);
    return it == listSpritNumber.end() ? nullptr : it->second;
}
