#pragma once
// What a 3D object looks like to the renderer: a primitive shape (or a named mesh of the
// content) of `size` in its local units, a material name and colour, and named colour
// properties of the material ("_OutlineColor"). Disabling the component hides the object.
#include <map>
#include <string>
#include <string_view>

#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/ui/Color.h"

namespace engine::render {

using ui::Color;

enum class PrimitiveKind { Cube, Sphere, Cylinder, Capsule, Plane, Quad, Mesh };

class MeshRenderer : public Cloneable<MeshRenderer, Component> {
public:
    PrimitiveKind kind = PrimitiveKind::Cube;
    std::string meshName;  // for PrimitiveKind::Mesh
    std::string material;
    Color color;
    glm::vec3 size{1.0f};

    void SetColor(std::string_view property, const Color& c) { properties_[std::string(property)] = c; }
    // The colour property, or the main colour when it was never set.
    Color GetColor(std::string_view property) const;
    bool HasColor(std::string_view property) const { return properties_.find(property) != properties_.end(); }
    const std::map<std::string, Color, std::less<>>& colorProperties() const { return properties_; }

private:
    std::map<std::string, Color, std::less<>> properties_;
};

// A camera: the GL backend renders the scene from every live camera, lowest depth first.
class Camera : public Cloneable<Camera, Component> {
public:
    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    int depth = 0;
    bool orthographic = false;
    float orthographicSize = 5.0f;
    Color clearColor = Color(0.19f, 0.3f, 0.47f, 1.0f);
};

}  // namespace engine::render
