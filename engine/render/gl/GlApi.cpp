/*
 * Fills the table of OpenGL function pointers by expanding the function list once more, this time
 * into loader calls, and describes the current context as text.
 */
#include "engine/render/gl/GlApi.h"

namespace engine::render::gl {

bool GlApi::Load(Loader loader, bool isEs, std::string* error) {
    es = isEs;
    bool ok = true;
#define HERDHOP_GL_LOAD(name, type)                                           \
    name = reinterpret_cast<type>(loader("gl" #name));                        \
    if (name == nullptr && ok) {                                              \
        ok = false;                                                           \
        if (error != nullptr) *error = "OpenGL function gl" #name " is missing"; \
    }
    // Loading carries on after a missing function, so the other pointers are still filled, while
    // the error text names just the first one.
    HERDHOP_GL_FUNCTIONS(HERDHOP_GL_LOAD)
#undef HERDHOP_GL_LOAD
    return ok;
}

std::string GlApi::Describe() const {
    if (GetString == nullptr) return "no OpenGL";
    auto str = [&](GLenum e) {
        const auto* s = reinterpret_cast<const char*>(GetString(e));
        return std::string(s != nullptr ? s : "?");
    };
    return str(GL_VERSION) + " (" + str(GL_RENDERER) + ")";
}

}  // namespace engine::render::gl
