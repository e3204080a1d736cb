/*
 * Looks a colour property up without inserting it, so reading leaves HasColor unchanged.
 */
#include "engine/render/MeshRenderer.h"

namespace engine::render {

Color MeshRenderer::GetColor(std::string_view property) const {
    auto it = properties_.find(property);
    return it != properties_.end() ? it->second : color;
}

}  // namespace engine::render
