#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Object.h"

namespace engine {

class Engine;

// A loaded scene: a name and its root objects (the objects own their children).
class Scene {
public:
    Scene(Engine& engine, std::string name) : engine_(engine), name_(std::move(name)) {}
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    Engine& engine() const { return engine_; }
    const std::vector<std::unique_ptr<Object>>& roots() const { return roots_; }

    // Adds a root object to this scene.
    Object* CreateObject(std::string name);
    // A root object by name (inactive ones included).
    Object* FindRoot(std::string_view name) const;

private:
    friend class Engine;
    friend class Object;
    friend class Transform;
    Engine& engine_;
    std::string name_;
    std::vector<std::unique_ptr<Object>> roots_;
    bool unloading_ = false;
    bool live_ = false;  // objects here are part of the running world
};

}  // namespace engine
