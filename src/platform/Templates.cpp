/*
 * Keeps object prototypes in the order they were added, finds them by exact name or folder with a
 * linear scan, and builds live object trees from them inside the engine's construction bracket.
 */
#include "platform/Templates.h"

#include "platform/Engine.h"

namespace eng {

const Template& Templates::Add(std::string folder, std::string name,
                               std::function<void(Object&)> build) {
    // Each template has its own heap allocation, so references and pointers handed out stay valid
    // as the list grows.
    templates_.push_back(
        std::make_unique<Template>(Template{std::move(name), std::move(folder), std::move(build)}));
    return *templates_.back();
}

const Template* Templates::Get(const std::string& name) const {
    for (const auto& t : templates_) {
        if (t->name == name) return t.get();
    }
    return nullptr;
}

std::vector<const Template*> Templates::LoadAll(const std::string& folder) const {
    std::vector<const Template*> out;
    for (const auto& t : templates_) {
        if (t->folder == folder) out.push_back(t.get());
    }
    return out;
}

Object& Templates::Instantiate(const Template& prototype, Object* parent) {
    // A scope guard: EndConstruction runs after build has filled the root, and also when build
    // throws.
    struct Construction {
        Engine& e;
        explicit Construction(Engine& engine) : e(engine) { e.BeginConstruction(); }
        ~Construction() { e.EndConstruction(); }
    } construction(engine_);
    Object& root = engine_.CreateObject(prototype.name, parent);
    if (prototype.build) prototype.build(root);
    return root;
}

}  // namespace eng
