#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace eng {

class Engine;
class Object;

// A named object prototype. Its build function fills a fresh root object with children,
// behaviours and field values; instancing runs it and only then wakes the behaviours, so
// their Awake sees the finished tree.
struct Template {
    std::string name;
    std::string folder;  // the resource folder it is listed under ("" for none)
    std::function<void(Object& root)> build;
};

class Templates {
  public:
    explicit Templates(Engine& engine) : engine_(engine) {}

    const Template& Add(std::string folder, std::string name, std::function<void(Object&)> build);
    const Template* Get(const std::string& name) const;                     // "generatorUnit", ...
    std::vector<const Template*> LoadAll(const std::string& folder) const;  // in added order

    // A fresh object tree from a template, under a parent (or at the scene root).
    Object& Instantiate(const Template& prototype, Object* parent = nullptr);

  private:
    Engine& engine_;
    std::vector<std::unique_ptr<Template>> templates_;
};

}  // namespace eng
