/*
 * Draws a DrawList with OpenGL: first the 3D scene, then the canvas widgets over it. Init builds
 * the programs, meshes and buffers once; after that each frame runs BeginFrame, Draw and EndFrame,
 * and until Init succeeds the drawing steps do nothing. The scene becomes instance records in one
 * buffer, sorted into runs that share a program and a mesh. Widgets become vertices in one list,
 * cut into segments by clip rectangle and by the models between them. Text relies on the font
 * atlas, whose generation tells when cached layouts are out of date. Counters gather in building_
 * and are published by EndFrame.
 */
#include "engine/render/gl/GlRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>

#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/render/gl/Frustum.h"
#include "engine/render/gl/SpriteStyle.h"
#include "engine/ui/Label.h"
#include "engine/ui/Sprite.h"

namespace engine::render::gl {

namespace {

// ---------------------------------------------------------------- shaders

const char* kSceneVertex = R"(
in vec3 aPos;
in vec3 aNormal;
in vec4 iM0;
in vec4 iM1;
in vec4 iM2;
in vec4 iM3;
in vec4 iColor;
in vec4 iParams;
in vec3 iN0;
in vec3 iN1;
in vec3 iN2;
uniform mat4 uViewProj;
uniform float uOutline;
out vec3 vNormal;
out vec3 vWorld;
out vec4 vColor;
out float vUnlit;
out float vGround;
void main() {
    mat4 model = mat4(iM0, iM1, iM2, iM3);
    vGround = iParams.y;
    vec3 n = normalize(mat3(iN0, iN1, iN2) * aNormal);
    vec4 w = model * vec4(aPos, 1.0);
    w.xyz += n * uOutline;
    vNormal = n;
    vWorld = w.xyz;
    vColor = iColor;
    vUnlit = iParams.x;
    gl_Position = uViewProj * w;
}
)";

// The scene's fragment stage. It is compiled once per material with kKind set in front of it
// (SceneFragment): a software rasteriser runs every branch a varying could take, so each
// material's program carries only its own pattern, and the plain one (also the models') none.
const char* kSceneFragmentBody = R"(
in vec3 vNormal;
in vec3 vWorld;
in vec4 vColor;
in float vUnlit;
in float vGround;
uniform vec3 uCameraPos;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uSkyAmbient;
uniform vec3 uGroundAmbient;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
uniform float uOutline;
uniform float uTime;
out vec4 fragColor;
// Cheap value noise: a hash per lattice point, smoothly blended. The hash is a permutation
// polynomial modulo 289 (a few multiplies, no sine), which keeps its arguments small far along
// the strip too.
float permute(float x) { return mod((x * 34.0 + 1.0) * x, 289.0); }
float hash2(vec2 p) {
    p = mod(floor(p), 289.0);
    return fract(permute(mod(permute(p.x) + p.y, 289.0)) / 41.0);
}
float noise2(vec2 p) {
    vec2 i = floor(p), f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash2(i), hash2(i + vec2(1.0, 0.0)), u.x), mix(hash2(i + vec2(0.0, 1.0)), hash2(i + vec2(1.0)), u.x), u.y);
}
// The surface's own 2D coordinates: the face's plane in world units.
vec2 facePlane(vec3 w, vec3 n) {
    if (abs(n.y) > 0.5) return w.xz;
    if (abs(n.x) > 0.5) return w.zy;
    return w.xy;
}
// Hot rock that moves: dark crust over bright cracks, drifting and pulsing.
vec3 lava(vec2 p, float t) {
    float a = noise2(p * 0.45 + vec2(t * 0.12, t * 0.31));
    float b = noise2(p * 1.3 - vec2(t * 0.27, t * 0.05));
    float k = a * 0.65 + b * 0.35;
    float crack = smoothstep(0.32, 0.5, k);
    vec3 hot = mix(vec3(1.0, 0.95, 0.45), vec3(1.0, 0.42, 0.04), smoothstep(0.0, 0.35, k));
    vec3 crust = mix(vec3(0.55, 0.1, 0.02), vec3(0.16, 0.05, 0.03), smoothstep(0.55, 0.8, k));
    vec3 c = mix(hot, crust, crack);
    return c * (0.92 + 0.08 * sin(t * 3.0 + p.x * 0.3));
}
// Each material is drawn from the world position, so a wall of any size gets the same scale of
// detail and no texture is needed. Returns the colour before the light; `glow` is set for the
// ones that give their own light.
vec3 surface(int kind, vec3 base, vec3 w, vec3 n, out bool glow) {
    glow = false;
    vec2 p = facePlane(w, n);
    bool top = n.y > 0.5;
    if (kind == 2) {
        // layered sandstone: bands in height, each its own shade, with a speckle
        float band = floor(w.y / 0.65 + noise2(vec2(p.x * 0.15, 0.0)) * 0.8);
        float shade = 0.85 + 0.25 * hash2(vec2(band, 3.0));
        float speck = 0.92 + 0.12 * noise2(p * 3.0);
        float seam = smoothstep(0.06, 0.0, abs(fract(w.y / 0.65 + noise2(vec2(p.x * 0.15, 0.0)) * 0.8) - 0.5) - 0.44);
        vec3 c = base * shade * speck * mix(1.0, 0.75, seam);
        return top ? c * 1.12 : c;
    }
    if (kind == 3) {
        // mossy stone blocks: rows offset by half a block, dark joints, moss from the top down
        vec2 q = vec2(p.x / 1.6, p.y / 0.8);
        if (top) q = p / 1.6;
        q.x += mod(floor(q.y), 2.0) * 0.5;
        vec2 f = abs(fract(q) - 0.5);
        float joint = smoothstep(0.44, 0.49, max(f.x * 1.0, f.y));
        float shade = 0.85 + 0.25 * hash2(floor(q));
        vec3 stone = base * shade * (0.9 + 0.15 * noise2(p * 2.5));
        float moss = top ? 0.8 : smoothstep(0.45, 0.9, noise2(p * 0.9) + (w.y - 1.5) * 0.25);
        stone = mix(stone, vec3(0.24, 0.45, 0.14) * (0.8 + 0.3 * noise2(p * 5.0)), moss * 0.85);
        return mix(stone, stone * 0.45, joint);
    }
    if (kind == 4) {
        // ice: pale blue with faceted shades and white cracks, frosted on top
        float facet = noise2(p * 0.6) * 0.6 + noise2(p * 1.7) * 0.4;
        vec3 c = mix(base * vec3(0.78, 0.9, 1.05), base * vec3(1.05, 1.08, 1.1), facet);
        float crack = smoothstep(0.03, 0.0, abs(noise2(p * 1.1 + 7.0) - 0.5));
        c = mix(c, vec3(1.0), crack * 0.6);
        if (top) c = mix(c, vec3(0.97, 0.99, 1.0), 0.7);
        return c;
    }
    if (kind == 5) {
        // basalt columns with glowing cracks near the ground
        float col = floor(p.x / 0.9);
        float shade = 0.75 + 0.4 * hash2(vec2(col, 1.0));
        float edge = smoothstep(0.42, 0.5, abs(fract(p.x / 0.9) - 0.5));
        vec3 c = base * shade * mix(1.0, 0.55, edge) * (0.9 + 0.15 * noise2(p * 3.0));
        if (!top) {
            float crack = smoothstep(0.05, 0.0, abs(noise2(vec2(p.x * 1.4, w.y * 1.1)) - 0.5)) * smoothstep(2.2, 0.0, w.y);
            if (crack > 0.3) glow = true;
            c = mix(c, vec3(1.0, 0.45, 0.08) * (0.85 + 0.15 * sin(uTime * 4.0 + p.x)), crack);
        }
        return c;
    }
    if (kind == 6) {
        // planks across the strip with dark gaps and grain
        float k = w.z / 0.75;
        float plank = floor(k);
        float gap = smoothstep(0.4, 0.48, abs(fract(k) - 0.5));
        float shade = 0.8 + 0.35 * hash2(vec2(plank, 7.0));
        float grain = 0.9 + 0.12 * noise2(vec2(w.x * 3.0, plank * 5.0 + w.z * 0.5));
        vec3 c = base * shade * grain;
        float nail = step(length(vec2(abs(fract(w.x / 2.0) - 0.5) - 0.42, fract(k) - 0.5)), 0.06);
        c = mix(c, vec3(0.2), nail * 0.6);
        return mix(c, c * 0.25, gap);
    }
    if (kind == 7) {
        glow = true;
        return lava(p, uTime);
    }
    if (kind == 8) {
        // a landslide: churning lumps rolling towards the rider, lighter froth on the crest
        float t = uTime;
        vec2 q = vec2(p.x * 0.5, p.y * 0.8 - t * 1.6);
        if (top) q = vec2(p.x * 0.5, p.y * 0.5 - t * 2.2);
        float k = noise2(q) * 0.6 + noise2(q * 2.3 + vec2(t * 0.7, 0.0)) * 0.4;
        vec3 c = base * (0.7 + 0.6 * k);
        float froth = smoothstep(0.55, 0.8, k) * (top ? 1.0 : smoothstep(3.0, 7.5, w.y));
        return mix(c, mix(base, vec3(1.0), 0.55), froth);
    }
    if (kind == 9) {
        // a warning bar: diagonal stripes
        float s = step(0.5, fract((p.x + w.y) / 1.2));
        return mix(base, vec3(0.96, 0.94, 0.88), s);
    }
    if (kind == 10) {
        // a pit: dark, a little mottled, darker where it is deep
        return base * (0.7 + 0.3 * noise2(p * 1.5)) * (top ? 0.8 : 1.0);
    }
    if (kind == 11) {
        // icy water: dark blue ripples with glints that move
        float r = noise2(p * 0.8 + vec2(uTime * 0.4, uTime * 0.25)) * 0.6 + noise2(p * 2.1 - uTime * 0.3) * 0.4;
        vec3 c = mix(base * 0.75, base * 1.25, r);
        c += vec3(0.5) * smoothstep(0.78, 0.9, r);
        return c;
    }
    return base;
}
void main() {
    vec3 col = vColor.rgb;
    // The ground in tiles of 4 units, every other one a little darker, with a soft seam: its
    // motion shows at a glance. Applied after the light, so that bright snow keeps it too.
    float tile = 1.0;
    bool glow = false;
    if (kKind == 0) {
        if (vGround > 0.5 && vNormal.y > 0.5) {
            vec2 cell = floor(vWorld.xz / 4.0);
            float odd = mod(cell.x + cell.y, 2.0);
            vec2 f = abs(fract(vWorld.xz / 4.0) - 0.5);
            float seam = smoothstep(0.47, 0.5, max(f.x, f.y));
            tile = mix(1.0, 0.94, odd) * mix(1.0, 0.88, seam);
        }
    } else if (uOutline <= 0.0) {
        col = surface(kKind, col, vWorld, normalize(vNormal), glow);
    }
    if (vUnlit < 0.5 && uOutline <= 0.0 && !glow) {
        vec3 n = normalize(vNormal);
        if (!gl_FrontFacing) n = -n;
        float ndl = max(dot(n, -uLightDir), 0.0);
        vec3 ambient = mix(uGroundAmbient, uSkyAmbient, n.y * 0.5 + 0.5);
        col = col * (ambient + uLightColor * ndl);
    }
    col = min(col, vec3(1.0)) * tile;
    float d = distance(vWorld, uCameraPos);
    float f = clamp((d - uFogRange.x) / max(uFogRange.y - uFogRange.x, 0.001), 0.0, 1.0);
    // What glows shows through the haze a little longer.
    if (glow) f *= 0.6;
    col = mix(col, uFogColor, f);
    fragColor = vec4(col, vColor.a);
}
)";

// The fragment stage of one material (0: plain, ground tiles from the instance).
std::string SceneFragment(int kind) { return "const int kKind = " + std::to_string(kind) + ";\n" + kSceneFragmentBody; }

// Positions arrive in canvas units with the origin at the centre, and uCanvasScale takes them to
// the clip range -1..1. The other attributes pass through unchanged: aLocal is the offset from the
// widget's centre and aHalf its half size, from which the fragment stage works out the shape.
const char* kUiVertex = R"(
in vec2 aPos;
in vec2 aLocal;
in vec2 aHalf;
in vec2 aUv;
in vec4 aColor;
in vec4 aShape;
in vec4 aFill;
uniform vec2 uCanvasScale;
out vec2 vLocal;
out vec2 vHalf;
out vec2 vUv;
out vec4 vColor;
out vec4 vShape;
out vec4 vFill;
void main() {
    vLocal = aLocal;
    vHalf = aHalf;
    vUv = aUv;
    vColor = aColor;
    vShape = aShape;
    vFill = aFill;
    gl_Position = vec4(aPos * uCanvasScale, 0.0, 1.0);
}
)";

// vShape.w picks the source of the colour: 1 takes coverage from the font atlas, 2 a picture from
// the skin, anything else a computed shape. A shape is a signed distance d in canvas units,
// negative inside, which becomes alpha over one pixel: at 2 pixels per unit aa is 0.5, so alpha is
// 1 at d = -0.25, a half on the edge and 0 at 0.25. vFill.x from 2 to 4 then cuts the result by
// angle, for quarter, half and full circle fills; vFill.z reverses the sweep.
const char* kUiFragment = R"(
in vec2 vLocal;
in vec2 vHalf;
in vec2 vUv;
in vec4 vColor;
in vec4 vShape;
in vec4 vFill;
uniform sampler2D uAtlas;
uniform sampler2D uSkin;
uniform float uPixelsPerUnit;
out vec4 fragColor;
float sdBox(vec2 p, vec2 b, float r) {
    vec2 q = abs(p) - b + vec2(r);
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}
void main() {
    vec4 c = vColor;
    int mode = int(vShape.w + 0.5);
    if (mode == 1) {
        c.a *= texture(uAtlas, vUv).r;
    } else if (mode == 2) {
        c *= texture(uSkin, vUv);
    } else {
        int shape = int(vShape.x + 0.5);
        vec2 p = vLocal;
        vec2 b = max(vHalf, vec2(0.5));
        float m = min(b.x, b.y);
        vec2 q = p / b;
        float d;
        if (shape == 0) {
            d = sdBox(p, b, 0.0);
        } else if (shape == 1) {
            d = sdBox(p, b, min(vShape.y, m));
        } else if (shape == 2) {
            d = (length(q) - 1.0) * m;
        } else if (shape == 3) {
            d = (abs(length(q) - 0.78) - 0.22) * m;
            if (vFill.w >= 0.0) {
                float ang = fract(atan(p.x, p.y) / 6.2831853 + 1.0);
                if (fract(ang - vFill.w + 1.0) > 0.75) c.a *= 0.3;
            }
        } else if (shape == 4) {
            d = max((abs(q.y) - (1.0 - q.x) * 0.5) * 0.894, -1.0 - q.x) * m;
        } else {
            d = (abs(q.x) + abs(q.y) - 1.0) * 0.707 * m;
        }
        float aa = 1.0 / max(uPixelsPerUnit, 0.01);
        c.a *= clamp(0.5 - d / aa, 0.0, 1.0);
        if (vShape.z > 0.0) {
            float inner = clamp(0.5 - (d + vShape.z) / aa, 0.0, 1.0);
            c.rgb *= mix(0.62, 1.0, inner);
        }
        c.rgb *= 1.0 + 0.1 * clamp(q.y, -1.0, 1.0);
        if (shape != 3 && vFill.w >= 0.0) c.rgb *= 0.85 + 0.15 * vFill.w;
    }
    int fillMode = int(vFill.x + 0.5);
    if (fillMode >= 2) {
        float t;
        if (fillMode == 4) {
            t = fract(atan(vLocal.x, vLocal.y) / 6.2831853 + 1.0);
        } else if (fillMode == 3) {
            vec2 o = vLocal - vec2(0.0, -vHalf.y);
            t = (3.14159265 - atan(o.y, o.x)) / 3.14159265;
        } else {
            vec2 o = vLocal + vHalf;
            t = atan(o.y, o.x) / 1.5707963;
        }
        if (vFill.z > 0.5) t = 1.0 - t;
        if (t > vFill.y) discard;
    }
    if (c.a <= 0.002) discard;
    fragColor = c;
}
)";

constexpr float kCanvasW = ui::kCanvasWidth;
constexpr float kCanvasH = ui::kCanvasHeight;

// The tolerance keeps rounding differences between frames from counting as a changed layout.
bool Near(float a, float b) { return std::abs(a - b) < 1e-4f; }

// Decides whether a cached text layout can be used again. It compares each field that AddLabel
// fills in; a field added there that affects the layout must be compared here too, or labels would
// keep their old quads.
bool SameStyle(const TextStyle& a, const TextStyle& b) {
    return Near(a.fontSize, b.fontSize) && Near(a.boxWidth, b.boxWidth) && Near(a.boxHeight, b.boxHeight) &&
           a.overflow == b.overflow && a.alignment == b.alignment && a.maxLines == b.maxLines && a.color == b.color;
}

// The camera whose picture is seen: the cameras draw in depth order, each over the ones before,
// so the live camera of the greatest depth; among those, one on an object named or tagged as the
// main camera, else the first (the list is sorted by depth).
const CameraItem* MainCamera(const DrawList& list) {
    auto isMain = [](const CameraItem& c) {
        const std::string& name = c.object->name();
        return name == "Main Camera" || name == "MainCamera" || c.object->tag() == "MainCamera";
    };
    const CameraItem* best = nullptr;
    for (const CameraItem& c : list.cameras) {
        // The strict comparison keeps the earlier camera on a tie, unless the later one is a main
        // camera and the best so far is not. With depths -1, 0 and 0, the second camera wins, or
        // the third if it alone is named "Main Camera".
        if (best == nullptr || c.camera->depth > best->camera->depth ||
            (c.camera->depth == best->camera->depth && isMain(c) && !isMain(*best))) {
            best = &c;
        }
    }
    return best;
}

// Uses the steady clock, so a change of the system time cannot distort a measurement. What it
// measures is time spent on the CPU; the GPU may carry out the calls later.
double MsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

GlRenderer::GlRenderer(const GlApi& api, Log* log) : gl_(api), log_(log), fonts_(1024) {}

// Needs the context that owns the objects to be current. Before a successful Init it makes no GL
// call.
GlRenderer::~GlRenderer() {
    if (!ready_) return;
    for (MeshGpu& m : meshes_) {
        gl_.DeleteVertexArrays(1, &m.vao);
        gl_.DeleteBuffers(1, &m.vbo);
        gl_.DeleteBuffers(1, &m.ibo);
    }
    gl_.DeleteBuffers(1, &instanceVbo_);
    gl_.DeleteVertexArrays(1, &uiVao_);
    gl_.DeleteBuffers(1, &uiVbo_);
    gl_.DeleteTextures(1, &atlasTex_);
    if (skinTex_ != 0) gl_.DeleteTextures(1, &skinTex_);
    for (GLuint p : surfacePrograms_) {
        // Plain and Ground hold the scene program itself, which is deleted once, below.
        if (p != 0 && p != sceneProgram_) gl_.DeleteProgram(p);
    }
    gl_.DeleteProgram(sceneProgram_);
    gl_.DeleteProgram(uiProgram_);
}

// Builds a program from two shader bodies and returns 0 on failure, with the driver's log in
// `error`. An attribute's place in the list becomes its location, so callers can set up vertex
// arrays by number.
GLuint GlRenderer::Compile(const char* vertex, const char* fragment, const std::vector<const char*>& attributes,
                           std::string* error) {
    // GLSL wants the version line first, which is why the bodies carry none. OpenGL ES also has no
    // default float precision in fragment shaders, so the header sets one.
    const std::string header = gl_.es ? "#version 300 es\nprecision highp float;\n" : "#version 330 core\n";
    auto stage = [&](GLenum type, const char* body) -> GLuint {
        const GLuint s = gl_.CreateShader(type);
        const std::string src = header + body;
        const char* text = src.c_str();
        gl_.ShaderSource(s, 1, &text, nullptr);
        gl_.CompileShader(s);
        GLint ok = 0;
        gl_.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char info[1024] = {};
            gl_.GetShaderInfoLog(s, sizeof info, nullptr, info);
            if (error != nullptr) *error = std::string("shader: ") + info;
            gl_.DeleteShader(s);
            return 0;
        }
        return s;
    };
    const GLuint vs = stage(GL_VERTEX_SHADER, vertex);
    if (vs == 0) return 0;
    const GLuint fs = stage(GL_FRAGMENT_SHADER, fragment);
    if (fs == 0) {
        gl_.DeleteShader(vs);
        return 0;
    }
    const GLuint program = gl_.CreateProgram();
    gl_.AttachShader(program, vs);
    gl_.AttachShader(program, fs);
    // Locations given here take effect at the next link, so this has to come before LinkProgram.
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        gl_.BindAttribLocation(program, static_cast<GLuint>(i), attributes[i]);
    }
    gl_.LinkProgram(program);
    // The shaders are still attached, so GL just marks them and frees them together with the
    // program.
    gl_.DeleteShader(vs);
    gl_.DeleteShader(fs);
    GLint ok = 0;
    gl_.GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char info[1024] = {};
        gl_.GetProgramInfoLog(program, sizeof info, nullptr, info);
        if (error != nullptr) *error = std::string("shader link: ") + info;
        gl_.DeleteProgram(program);
        return 0;
    }
    return program;
}

// Creates the GL objects that last as long as the renderer. A shader that fails to build ends it
// with false, and ready_ stays unset, so that frames are skipped. Missing fonts are no failure:
// they are logged and everything except labels still draws.
bool GlRenderer::Init(std::string* error) {
    const std::vector<const char*> sceneAttributes = {"aPos", "aNormal", "iM0", "iM1", "iM2", "iM3",
                                                      "iColor", "iParams", "iN0", "iN1", "iN2"};
    sceneProgram_ = Compile(kSceneVertex, SceneFragment(0).c_str(), sceneAttributes, error);
    if (sceneProgram_ == 0) return false;
    // Builds one program per surface. The enum value is compiled in as kKind, so the order of
    // Surface must match the numbers tested in the shader. Plain and Ground share program 0, which
    // decides about the ground tiles per instance.
    for (std::size_t k = 0; k < kSurfaceCount; ++k) {
        const auto kind = static_cast<Surface>(k);
        if (kind == Surface::Plain || kind == Surface::Ground) {
            surfacePrograms_[k] = sceneProgram_;
        } else {
            surfacePrograms_[k] = Compile(kSceneVertex, SceneFragment(static_cast<int>(k)).c_str(), sceneAttributes, error);
            if (surfacePrograms_[k] == 0) return false;
        }
        const GLuint p = surfacePrograms_[k];
        // A uniform that the shader compiler removed gives -1, and GL ignores writes to -1. The
        // programs can therefore be treated alike, even if a material makes no use of uTime, for
        // example.
        auto at = [&](const char* n) { return gl_.GetUniformLocation(p, n); };
        surfaceLocations_[k] = {at("uViewProj"),     at("uCameraPos"), at("uOutline"), at("uLightDir"), at("uLightColor"),
                                at("uSkyAmbient"),   at("uGroundAmbient"), at("uFogColor"), at("uFogRange"), at("uTime")};
    }
    uiProgram_ = Compile(kUiVertex, kUiFragment, {"aPos", "aLocal", "aHalf", "aUv", "aColor", "aShape", "aFill"}, error);
    if (uiProgram_ == 0) return false;
    auto loc = [&](GLuint p, const char* n) { return gl_.GetUniformLocation(p, n); };
    // The plain program's locations once more, for the outline step, which changes uOutline while
    // that program is in use. The values are given by position and must follow the order of the
    // struct's fields.
    su_ = {loc(sceneProgram_, "uViewProj"), loc(sceneProgram_, "uCameraPos"), loc(sceneProgram_, "uOutline"),
           loc(sceneProgram_, "uLightDir"), loc(sceneProgram_, "uLightColor"), loc(sceneProgram_, "uSkyAmbient"),
           loc(sceneProgram_, "uGroundAmbient"), loc(sceneProgram_, "uFogColor"), loc(sceneProgram_, "uFogRange"),
           loc(sceneProgram_, "uTime")};
    uu_ = {loc(uiProgram_, "uCanvasScale"), loc(uiProgram_, "uPixelsPerUnit"), loc(uiProgram_, "uAtlas"),
           loc(uiProgram_, "uSkin")};

    gl_.GenBuffers(1, &instanceVbo_);
    for (std::size_t i = 0; i < meshes_.size(); ++i) {
        // A mesh vertex is six floats, position then normal, which gives a stride of 24 bytes with
        // the normal at byte 12. Locations 0 and 1 are aPos and aNormal in the attribute list
        // above.
        const MeshData data = BuildMesh(static_cast<MeshId>(i));
        MeshGpu& m = meshes_[i];
        gl_.GenVertexArrays(1, &m.vao);
        gl_.GenBuffers(1, &m.vbo);
        gl_.GenBuffers(1, &m.ibo);
        gl_.BindVertexArray(m.vao);
        gl_.BindBuffer(GL_ARRAY_BUFFER, m.vbo);
        gl_.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(float)),
                       data.vertices.data(), GL_STATIC_DRAW);
        gl_.EnableVertexAttribArray(0);
        gl_.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
        gl_.EnableVertexAttribArray(1);
        gl_.VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                                reinterpret_cast<const void*>(3 * sizeof(float)));
        // The vertex array object records the index buffer binding, so this must happen while
        // m.vao is bound.
        gl_.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
        gl_.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint16_t)),
                       data.indices.data(), GL_STATIC_DRAW);
        // per-instance attributes come from the shared instance buffer
        gl_.BindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
        // Locations 2 to 10 step once per instance instead of once per vertex. Their pointers are
        // left to DrawInstances, because they depend on where a run starts in the buffer.
        for (GLuint a = 2; a < 11; ++a) {
            gl_.EnableVertexAttribArray(a);
            gl_.VertexAttribDivisor(a, 1);
        }
        m.indexCount = static_cast<GLsizei>(data.indices.size());
        m.doubleSided = data.doubleSided;
        m.triangles = data.triangleCount();
    }
    gl_.BindVertexArray(0);

    gl_.GenVertexArrays(1, &uiVao_);
    gl_.GenBuffers(1, &uiVbo_);
    gl_.BindVertexArray(uiVao_);
    gl_.BindBuffer(GL_ARRAY_BUFFER, uiVbo_);
    const GLsizei stride = sizeof(UiVertex);
    // Component count and offset for each UI attribute, in the order of the names given to Compile
    // for the UI program. An entry of 2 starting at x also reads the float after it, so the
    // members of UiVertex must stay next to each other in this order.
    const std::pair<GLint, std::size_t> layout[] = {
        {2, offsetof(UiVertex, x)},     {2, offsetof(UiVertex, lx)},    {2, offsetof(UiVertex, hx)},
        {2, offsetof(UiVertex, u)},     {4, offsetof(UiVertex, r)},     {4, offsetof(UiVertex, shape)},
        {4, offsetof(UiVertex, fillMode)}};
    for (GLuint a = 0; a < 7; ++a) {
        gl_.EnableVertexAttribArray(a);
        gl_.VertexAttribPointer(a, layout[a].first, GL_FLOAT, GL_FALSE, stride,
                                reinterpret_cast<const void*>(layout[a].second));
    }
    gl_.BindVertexArray(0);

    // The atlas texture gets its storage at the first UploadAtlas. The filter is set because GL's
    // default for shrinking expects mipmaps, and without them the texture would count as
    // incomplete.
    gl_.GenTextures(1, &atlasTex_);
    gl_.BindTexture(GL_TEXTURE_2D, atlasTex_);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    std::string fontError;
    if (!fonts_.Load(FindSystemFonts(), &fontError) && log_ != nullptr) {
        log_->Error("Labels will not be drawn: " + fontError +
                    " (install fonts-dejavu-core and fonts-nanum, or set HERDHOP_FONT)");
    }
    ready_ = true;
    return true;
}

// Sets the size of the whole drawable and the part of it that holds the picture. Sizes are kept at
// 1 or more, since the viewport height is a divisor in the aspect ratio.
void GlRenderer::SetTarget(int drawableWidth, int drawableHeight, const Viewport& viewport) {
    drawableW_ = std::max(drawableWidth, 1);
    drawableH_ = std::max(drawableHeight, 1);
    viewport_ = viewport;
    viewport_.width = std::max(viewport_.width, 1);
    viewport_.height = std::max(viewport_.height, 1);
}

// Uploads the skin's picture to texture unit 1 and keeps the skin for looking up sprites. It is
// taken by value because it may have to be shrunk to the GPU's limit, and the kept copy must match
// the uploaded one for the texture coordinates to fit.
bool GlRenderer::LoadSkin(Skin skin, std::string* error) {
    if (!ready_) {
        if (error != nullptr) *error = "the renderer is not initialised";
        return false;
    }
    // The starting value stands if the query writes nothing.
    GLint maxSize = 2048;
    gl_.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    while (skin.width() > maxSize || skin.height() > maxSize) skin.Halve();
    // A later skin reuses the same texture name.
    if (skinTex_ == 0) gl_.GenTextures(1, &skinTex_);
    gl_.ActiveTexture(GL_TEXTURE1);
    gl_.BindTexture(GL_TEXTURE_2D, skinTex_);
    // Four-byte pixels give rows that are a multiple of 4. It is set explicitly because
    // UploadAtlas leaves the alignment at 1.
    gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, skin.width(), skin.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, skin.pixels().data());
    gl_.GenerateMipmap(GL_TEXTURE_2D);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Unit 0 becomes active again, where the font atlas is bound.
    gl_.ActiveTexture(GL_TEXTURE0);
    if (gl_.GetError() != GL_NO_ERROR) {
        if (error != nullptr) *error = "the GPU did not take the skin atlas";
        return false;
    }
    skin_ = std::move(skin);
    return true;
}

// Adds a sprite that has a picture in the skin: one quad, or up to nine when the picture has
// margins that must not stretch. The item's colour multiplies the picture in the shader. A sprite
// without area adds nothing.
bool GlRenderer::AddSkinned(const UiItem& item, const SkinSprite& pic) {
    const ui::Sprite& s = *item.sprite;
    const glm::vec2 centre = item.rect.center;
    const glm::vec2 half = glm::abs(item.rect.size) * 0.5f;
    if (half.x <= 0.0f || half.y <= 0.0f) return true;
    UiVertex proto{};
    proto.hx = half.x;
    proto.hy = half.y;
    proto.r = item.color.r;
    proto.g = item.color.g;
    proto.b = item.color.b;
    proto.a = item.color.a;
    // Selects the skin branch of the UI fragment shader.
    proto.mode = 2.0f;
    proto.phase = -1.0f;
    proto.invert = s.invert ? 1.0f : 0.0f;
    glm::vec2 min = centre - half, max = centre + half;
    // The picture's part that shows, as fractions of it (a horizontal or vertical fill crops it).
    glm::vec2 from(0.0f), to(1.0f);
    if (s.type == ui::SpriteType::Filled) {
        const float amount = s.fillAmount();
        proto.fillAmount = amount;
        switch (s.fillDirection) {
            // The quad and the picture are cropped by the same fraction, so the picture is cut off
            // rather than squeezed. A sprite 200 wide filled to 0.25 draws 50 units and the first
            // quarter of the picture; inverted, it keeps the right edge and the last quarter,
            // from.x being 0.75.
            case ui::FillDirection::Horizontal:
                if (s.invert) {
                    min.x = max.x - 2.0f * half.x * amount;
                    from.x = 1.0f - amount;
                } else {
                    max.x = min.x + 2.0f * half.x * amount;
                    to.x = amount;
                }
                break;
            case ui::FillDirection::Vertical:
                if (s.invert) {
                    min.y = max.y - 2.0f * half.y * amount;
                    to.y = amount;  // texture rows run top down
                } else {
                    // Filling from the bottom shows the lower part of the picture, which is the
                    // end of its rows: at 0.25 the rows from 0.75 to 1 are used.
                    max.y = min.y + 2.0f * half.y * amount;
                    from.y = 1.0f - amount;
                }
                break;
            // Radial fills keep the whole quad, and the fragment shader discards what lies outside
            // the angle.
            case ui::FillDirection::Radial90: proto.fillMode = 2.0f; break;
            case ui::FillDirection::Radial180: proto.fillMode = 3.0f; break;
            case ui::FillDirection::Radial360: proto.fillMode = 4.0f; break;
        }
        // A fill of zero leaves no area, so no quad is added.
        if (max.x - min.x <= 0.0f || max.y - min.y <= 0.0f) return true;
    }
    const float aw = static_cast<float>(skin_.width()), ah = static_cast<float>(skin_.height());
    const auto u = [&](float px) { return px / aw; };
    const auto v = [&](float py) { return py / ah; };
    const float px0 = static_cast<float>(pic.x), py0 = static_cast<float>(pic.y);
    const float pw = static_cast<float>(pic.width), ph = static_cast<float>(pic.height);
    // A radial fill is drawn as one quad even for a sliced picture. A sliced picture with a
    // straight fill goes on below, where the slices are laid out in the shortened box, so a bar
    // keeps both of its end caps.
    if (!pic.sliced() || proto.fillMode != 0.0f) {
        Quad(proto, min, max, {u(px0 + from.x * pw), v(py0 + from.y * ph)}, {u(px0 + to.x * pw), v(py0 + to.y * ph)}, centre);
        ++building_.sprites;
        return true;
    }
    // Nine slices: the margins keep their canvas size (shrunk together when the sprite is smaller
    // than they are), the middle stretches.
    float l = static_cast<float>(pic.left) * pic.unitsPerPixel, r = static_cast<float>(pic.right) * pic.unitsPerPixel;
    float t = static_cast<float>(pic.top) * pic.unitsPerPixel, b = static_cast<float>(pic.bottom) * pic.unitsPerPixel;
    const float w = max.x - min.x, h = max.y - min.y;
    // With margins of 30 and 30 on a sprite 40 wide, k is 2/3 and each becomes 20. The middle
    // column then has no width and is skipped below.
    if (l + r > w) {
        const float k = w / (l + r);
        l *= k;
        r *= k;
    }
    if (t + b > h) {
        const float k = h / (t + b);
        t *= k;
        b *= k;
    }
    const float xs[4] = {min.x, min.x + l, max.x - r, max.x};
    const float ys[4] = {max.y, max.y - t, min.y + b, min.y};  // top down, as the picture's rows
    // Texture edges use the margins in picture pixels, without the shrinking above, so a shrunk
    // corner still shows the whole corner of the picture.
    const float us[4] = {u(px0), u(px0 + static_cast<float>(pic.left)), u(px0 + pw - static_cast<float>(pic.right)), u(px0 + pw)};
    const float vs[4] = {v(py0), v(py0 + static_cast<float>(pic.top)), v(py0 + ph - static_cast<float>(pic.bottom)), v(py0 + ph)};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            if (xs[col + 1] - xs[col] <= 0.0f || ys[row] - ys[row + 1] <= 0.0f) continue;
            // ys runs downwards, so the lower edge of a cell is ys[row + 1], while vs[row] is the
            // upper edge of the picture part.
            Quad(proto, {xs[col], ys[row + 1]}, {xs[col + 1], ys[row]}, {us[col], vs[row]}, {us[col + 1], vs[row + 1]}, centre);
        }
    }
    // Counts the sprite once, however many slices it took.
    ++building_.sprites;
    return true;
}

// Builds the model pass aside and swaps it in after it has succeeded, so a failed load leaves the
// earlier models in use. It needs Init first, for the GL objects.
bool GlRenderer::LoadModels(const ModelFile& file, std::string* error) {
    if (!ready_) {
        if (error != nullptr) *error = "the renderer is not initialised";
        return false;
    }
    auto pass = std::make_unique<ModelPass>(gl_);
    const auto compile = [this](const char* v, const char* f, const std::vector<const char*>& a, std::string* e) {
        return Compile(v, f, a, e);
    };
    // The models get the plain scene fragment stage, so they share the lighting and fog of the
    // primitives.
    if (!pass->Init(file, compile, SceneFragment(0).c_str(), error)) return false;
    models_ = std::move(pass);
    return true;
}

// Starts the frame's counters and clears the whole drawable. Timing and counters are set even
// before Init has succeeded, so EndFrame has something valid to publish.
void GlRenderer::BeginFrame(const FrameInfo& frame) {
    beginAt_ = std::chrono::steady_clock::now();
    frame_ = frame.frame;
    // Wrapped every hour to keep the shader's animation smooth: below 3600 a float still resolves
    // about 0.00024 seconds, while the steps would grow with an ever larger time.
    time_ = static_cast<float>(std::fmod(frame.time, 3600.0));
    building_ = RenderStats{};
    building_.frame = frame.frame;
    if (!ready_) return;
    // Clear obeys the scissor test, so a rectangle left from earlier would keep the bars from
    // being cleared.
    gl_.Disable(GL_SCISSOR_TEST);
    gl_.Viewport(0, 0, drawableW_, drawableH_);
    gl_.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);  // the bars beside the 9:16 picture
    gl_.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl_.Viewport(viewport_.x, viewport_.y, viewport_.width, viewport_.height);
}

// Draws the scene before the UI, which puts the widgets on top. gatherMs covers the time since
// BeginFrame started, including its clears.
void GlRenderer::Draw(const DrawList& list) {
    building_.gatherMs = MsSince(beginAt_);
    if (!ready_) return;
    const auto sceneAt = std::chrono::steady_clock::now();
    DrawScene(list);
    building_.sceneMs = MsSince(sceneAt);
    const auto uiAt = std::chrono::steady_clock::now();
    DrawUi(list);
    building_.uiMs = MsSince(uiAt);
}

// Publishes the finished counters in one go, so readers of stats_ do not see a half-counted frame.
void GlRenderer::EndFrame() {
    stats_ = building_;
    // Forget the layouts of labels that have not been drawn for a while.
    if (frame_ % 120 == 0) {
        for (auto it = textCache_.begin(); it != textCache_.end();) {
            // At frame 240 a layout last used at frame 119 is dropped, while one used at frame 120
            // stays. erase returns the following entry, which keeps the iterator valid. The key is
            // a label's address and is not followed here, so the label may be gone already.
            it = it->second.lastUsed + 120 < frame_ ? textCache_.erase(it) : std::next(it);
        }
    }
}

// ---------------------------------------------------------------- 3D

void GlRenderer::DrawScene(const DrawList& list) {
    const auto prepareAt = std::chrono::steady_clock::now();
    const CameraItem* main = MainCamera(list);
    std::optional<CameraView> view;
    // The background has the same colour as the fog, so distant objects fade into it without an
    // edge.
    Color clear = env_.sky;
    bool orthographic = false;
    float orthoSize = 5.0f;
    // A scene camera comes first, then the fallback view. With neither, the picture is cleared and
    // the 3D part ends there.
    if (main != nullptr) {
        view = CameraView{main->world, main->camera->fieldOfView, main->camera->nearClip, main->camera->farClip};
        orthographic = main->camera->orthographic;
        orthoSize = main->camera->orthographicSize;
    } else if (fallback_) {
        view = fallback_;
    } else {
        clear = Color(0.08f, 0.1f, 0.14f);  // a UI-only scene
    }
    // Clear ignores the viewport but obeys the scissor, so this keeps the sky colour out of the
    // bars beside the picture.
    gl_.Enable(GL_SCISSOR_TEST);
    gl_.Scissor(viewport_.x, viewport_.y, viewport_.width, viewport_.height);
    gl_.ClearColor(clear.r, clear.g, clear.b, 1.0f);
    // With depth writes off the clear would leave the old depth values in place.
    gl_.DepthMask(GL_TRUE);
    gl_.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!view) return;

    // What to draw: the scene's mesh renderers, then the shapes of the front end's source.
    shapes_.clear();
    shapes_.reserve(list.meshes.size());
    for (const MeshItem& mi : list.meshes) {
        const MeshRenderer& r = *mi.renderer;
        Shape sh;
        sh.mesh = MeshFor(r.kind, r.meshName);
        // A model id of 0 or more sends the shape to the model pass further down instead of the
        // built-in mesh.
        if (!r.meshName.empty()) sh.modelId = FindModel(r.meshName);
        glm::mat4 world = mi.world;
        // The hook works on a copy of the matrix, so the draw list stays as it was gathered.
        if (meshAdjust_) meshAdjust_(mi, world);
        // The size is applied first, along the object's own axes, before its rotation and
        // position.
        sh.model = world * glm::scale(glm::mat4(1.0f), r.size);
        sh.color = r.color;
        sh.unlit = r.material.find("Unlit") != std::string::npos || r.material.find("unlit") != std::string::npos;
        // An outline shows while the material is an outline material and its colour is not clear:
        // the outline follows the material, not whatever colour an earlier effect left behind.
        if (r.material.find("Outline") != std::string::npos && r.HasColor("_OutlineColor") &&
            r.GetColor("_OutlineColor").a > 0.0f) {
            sh.outline = r.GetColor("_OutlineColor");
        }
        shapes_.push_back(sh);
    }
    // The source gets the same list, so its shapes are culled, sorted and drawn together with the
    // scene's.
    if (shapeSource_) shapeSource_(shapes_);
    if (shapes_.empty()) return;

    // The scene is in a left-handed frame (x right, y up, z forward): flipping z turns the
    // camera's inverse into a GL view matrix looking down -z.
    glm::mat4 camWorld = view->world;
    // The hook applies to a camera from the scene, not to the fallback view.
    if (cameraAdjust_ && main != nullptr) cameraAdjust_(camWorld);
    for (int c = 0; c < 3; ++c) {
        const glm::vec3 axis(camWorld[c]);
        const float len = glm::length(axis);
        if (len > 1e-6f) camWorld[c] = glm::vec4(axis / len, 0.0f);  // drop the camera's scale
    }
    // A point 10 ahead of a camera at the origin, (0, 0, 10), becomes (0, 0, -10), which is in
    // front of a GL camera.
    const glm::mat4 viewM = glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f)) * glm::inverse(camWorld);
    const float aspect = static_cast<float>(viewport_.width) / static_cast<float>(viewport_.height);
    // Near and far are kept apart and near above zero, because the projection divides by their
    // difference and a near plane of 0 would spoil the depth range.
    const float nearClip = std::max(view->nearClip, 0.01f);
    const float farClip = std::max(view->farClip, nearClip + 0.1f);
    // orthoSize is half the visible height. With a size of 5 and a 9:16 picture the half width is
    // 2.8125.
    const glm::mat4 proj = orthographic
                               ? glm::ortho(-orthoSize * aspect, orthoSize * aspect, -orthoSize, orthoSize, nearClip, farClip)
                               : glm::perspective(glm::radians(std::clamp(view->fieldOfView, 1.0f, 170.0f)), aspect,
                                                  nearClip, farClip);
    const glm::mat4 viewProj = proj * viewM;
    const glm::vec3 camPos(camWorld[3]);
    const glm::vec3 camForward = glm::normalize(glm::vec3(camWorld[2]));

    // Sort the items into solid groups per shape, see-through ones far to near, and outlines.
    struct Ref {
        MeshId mesh;
        float distance;
        // Index into shapes_ and itemInstance, which run in parallel.
        std::size_t item;
        std::size_t surface = 0;  // the program: Plain and Ground share the first
    };
    std::vector<Ref> solid, clearItems, outlines;
    solid.reserve(shapes_.size());
    instances_.clear();
    instances_.reserve(shapes_.size() * 2);
    // Slots of shapes that are skipped or handled as models are not copied to the GPU, since no
    // Ref points to them.
    std::vector<Instance> itemInstance(shapes_.size());
    modelInstances_.clear();
    // Past the fog's end everything is the sky's colour: nothing there need be drawn; what glows
    // shows through the haze a little farther.
    const Frustum frustum(viewProj, camPos, env_.fogEnd), glowing(viewProj, camPos, env_.fogEnd / 0.6f);
    for (std::size_t i = 0; i < shapes_.size(); ++i) {
        const Shape& sh = shapes_[i];
        if (sh.modelId >= 0) {
            ModelInstance mi;
            mi.model = sh.modelId;
            mi.unitBox = sh.model;
            mi.tint = sh.color;
            mi.unlit = sh.unlit;
            mi.motion = sh.motion;
            // Points into shapes_, which must therefore stay unchanged until the model pass has
            // drawn.
            mi.outline = sh.outline ? &*sh.outline : nullptr;
            modelInstances_.push_back(mi);
            ++building_.meshes;
            continue;
        }
        glm::mat4 model = sh.model;
        for (int a = 0; a < 3; ++a) {
            // keep the normal matrix invertible when a size is zero
            if (glm::length(glm::vec3(model[a])) < 1e-5f) model[a] = glm::vec4(glm::vec3(1e-5f), 0.0f);
        }
        Instance inst{};
        // glm stores matrices by column, the order in which iM0 to iM3 expect them.
        std::memcpy(inst.model, glm::value_ptr(model), sizeof inst.model);
        // The normal matrix once per object rather than once per vertex.
        const glm::mat3 normal = glm::transpose(glm::inverse(glm::mat3(model)));
        std::memcpy(inst.normal, glm::value_ptr(normal), sizeof inst.normal);
        inst.color[0] = sh.color.r;
        inst.color[1] = sh.color.g;
        inst.color[2] = sh.color.b;
        inst.color[3] = std::clamp(sh.color.a, 0.0f, 1.0f);
        inst.params[0] = sh.unlit ? 1.0f : 0.0f;
        // Read as vGround by the shader. In the plain program a value above 0.5 turns on the
        // ground tiles for upward faces.
        inst.params[1] = sh.ground ? 1.0f : static_cast<float>(sh.surface);
        itemInstance[i] = inst;
        // Invisible shapes are dropped. Written in this form the test also drops an alpha that is
        // not a number.
        if (!(inst.color[3] > 0.0f)) continue;
        const glm::vec3 pos(model[3]);
        // These get the frustum with the longer reach. With a fog end of 60 they are kept up to a
        // distance of 100, because the shader weakens the fog on glowing parts to 0.6.
        const bool glows = sh.surface == Surface::Lava || sh.surface == Surface::Basalt;
        if (!(glows ? glowing : frustum).Sees(pos, Frustum::BoxRadius(model))) continue;
        // Depth along the view direction, not the straight distance; it orders the see-through
        // shapes.
        const float distance = glm::dot(pos - camPos, camForward);
        // The result indexes surfacePrograms_, so a value out of range falls back to the plain
        // program.
        const auto surface = sh.ground || static_cast<std::size_t>(sh.surface) >= kSurfaceCount
                                 ? std::size_t{0}
                                 : static_cast<std::size_t>(sh.surface);
        // Anything visibly see-through needs blending and sorting. An alpha this close to 1 counts
        // as solid, which spares it both.
        if (inst.color[3] < 0.999f) {
            clearItems.push_back({sh.mesh, distance, i, surface});
        } else {
            solid.push_back({sh.mesh, distance, i, surface});
        }
        // Outlines take program 0 whatever the surface is, since the outline step sets uOutline in
        // that program alone.
        if (sh.outline) outlines.push_back({sh.mesh, distance, i, 0});
        ++building_.meshes;
    }
    // Plain ones first (the ground among them), so that the depth test spares the materials' work
    // on what the ground hides.
    std::stable_sort(solid.begin(), solid.end(), [](const Ref& a, const Ref& b) {
        // Equal surface and mesh end up side by side, which lets `runs` draw them in one call. The
        // stable sort keeps the list's order within a group.
        return a.surface != b.surface ? a.surface < b.surface : a.mesh < b.mesh;
    });
    std::stable_sort(outlines.begin(), outlines.end(), [](const Ref& a, const Ref& b) { return a.mesh < b.mesh; });
    // Blending depends on order: what lies behind has to be drawn first.
    std::stable_sort(clearItems.begin(), clearItems.end(),
                     [](const Ref& a, const Ref& b) { return a.distance > b.distance; });
    // The buffer holds three stretches one after the other. With 5 solid shapes, 2 outlines and 3
    // see-through ones, the outlines start at 5 and the see-through ones at 7.
    const std::size_t solidAt = 0;
    for (const Ref& r : solid) instances_.push_back(itemInstance[r.item]);
    const std::size_t outlineAt = instances_.size();
    for (const Ref& r : outlines) {
        Instance inst = itemInstance[r.item];
        const Color oc = *shapes_[r.item].outline;
        inst.color[0] = oc.r;
        inst.color[1] = oc.g;
        inst.color[2] = oc.b;
        // Outlines are drawn with blending off, so they are given full alpha.
        inst.color[3] = 1.0f;
        instances_.push_back(inst);
    }
    const std::size_t clearAt = instances_.size();
    for (const Ref& r : clearItems) instances_.push_back(itemInstance[r.item]);

    building_.scenePrepareMs = MsSince(prepareAt);
    // One upload serves all three stretches; DrawInstances then just points into it.
    gl_.BindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    gl_.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances_.size() * sizeof(Instance)), instances_.data(),
                   GL_STREAM_DRAW);

    // A light direction of zero length cannot be normalised, so it falls back to straight down.
    const glm::vec3 ld = glm::length(env_.lightDirection) > 0.0f ? glm::normalize(env_.lightDirection) : glm::vec3(0, -1, 0);
    // kSurfaceCount is no valid surface, so the first call of `use` is sure to bind a program.
    std::size_t current = kSurfaceCount;
    float outlineWidth = 0.0f;
    // Puts the program of a surface in use with the frame's uniforms.
    auto use = [&](std::size_t surface) {
        // Uniform values belong to a program, so each switch sends the full set. Sorting by
        // surface keeps these switches few.
        if (surface == current) return;
        current = surface;
        const SceneLocations& l = surfaceLocations_[surface];
        gl_.UseProgram(surfacePrograms_[surface]);
        gl_.UniformMatrix4fv(l.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
        gl_.Uniform3f(l.cameraPos, camPos.x, camPos.y, camPos.z);
        gl_.Uniform3f(l.lightDir, ld.x, ld.y, ld.z);
        gl_.Uniform3f(l.lightColor, env_.lightColor.r, env_.lightColor.g, env_.lightColor.b);
        gl_.Uniform3f(l.skyAmbient, env_.skyAmbient.r, env_.skyAmbient.g, env_.skyAmbient.b);
        gl_.Uniform3f(l.groundAmbient, env_.groundAmbient.r, env_.groundAmbient.g, env_.groundAmbient.b);
        gl_.Uniform3f(l.fogColor, env_.sky.r, env_.sky.g, env_.sky.b);
        gl_.Uniform2f(l.fogRange, env_.fogStart, env_.fogEnd);
        gl_.Uniform1f(l.outline, outlineWidth);
        gl_.Uniform1f(l.time, time_);
    };
    use(0);

    gl_.Enable(GL_DEPTH_TEST);
    gl_.DepthFunc(GL_LEQUAL);
    gl_.FrontFace(GL_CW);  // the z flip mirrors the winding
    gl_.CullFace(GL_BACK);
    gl_.Disable(GL_BLEND);

    // Splits a sorted list into stretches of equal mesh and surface and draws each with one call.
    // For meshes A, A, B it draws two instances from base and one from base + 2. The loop runs one
    // step past the end to close the last stretch; an empty list draws nothing.
    auto runs = [&](const std::vector<Ref>& refs, std::size_t base) {
        std::size_t start = 0;
        for (std::size_t i = 1; i <= refs.size(); ++i) {
            if (i == refs.size() || refs[i].mesh != refs[start].mesh || refs[i].surface != refs[start].surface) {
                use(refs[start].surface);
                DrawInstances(refs[start].mesh, base + start, i - start);
                start = i;
            }
        }
    };
    runs(solid, solidAt);

    if (!outlines.empty()) {
        // Outlines: the back faces of a copy pushed out along the normals, unlit.
        use(0);
        outlineWidth = 0.06f;
        // Set directly, because `use` returns early for a program that is already bound and would
        // not send the new width.
        gl_.Uniform1f(su_.outline, outlineWidth);
        // With the front faces culled, just the far side of the enlarged copy remains. The solid
        // shape in front covers its middle and a rim is left around the edge.
        gl_.CullFace(GL_FRONT);
        runs(outlines, outlineAt);
        gl_.CullFace(GL_BACK);
        // Both the variable and the uniform go back to 0. Otherwise plain shapes drawn afterwards
        // would be pushed outwards and lose their light.
        outlineWidth = 0.0f;
        gl_.Uniform1f(su_.outline, outlineWidth);
    }

    // The model pass runs after the solid shapes and before the see-through ones, so that glass
    // and the like blend over models too.
    if (models_ && !modelInstances_.empty()) {
        SceneUniforms u;
        u.viewProj = viewProj;
        u.cameraPos = camPos;
        u.lightDir = ld;
        u.lightColor = env_.lightColor;
        u.skyAmbient = env_.skyAmbient;
        u.groundAmbient = env_.groundAmbient;
        u.fog = env_.sky;
        u.fogStart = env_.fogStart;
        u.fogEnd = env_.fogEnd;
        u.time = time_;
        u.cullBeyond = env_.fogEnd;
        building_.drawCalls += models_->Draw(modelInstances_, u, building_.triangles);
        // Back to the primitives' programs and buffers for the see-through ones.
        current = kSurfaceCount;
        gl_.BindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    }

    if (!clearItems.empty()) {
        gl_.Enable(GL_BLEND);
        gl_.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // See-through shapes are still tested against the solid ones but write no depth, so they
        // do not hide each other.
        gl_.DepthMask(GL_FALSE);
        runs(clearItems, clearAt);
        // Writing must be back on before the next depth clear, which would otherwise have no
        // effect.
        gl_.DepthMask(GL_TRUE);
        gl_.Disable(GL_BLEND);
    }
    // The UI pass draws flat quads in list order, without depth or culling.
    gl_.Disable(GL_DEPTH_TEST);
    gl_.Disable(GL_CULL_FACE);
    gl_.BindVertexArray(0);
}

// Draws `count` instances of one mesh, starting at record `first` of the shared buffer. GL 3.3 and
// ES 3.0 have no call that takes a first instance, so the attribute pointers are moved instead:
// with first = 5, instance 0 reads the record at 5 * sizeof(Instance).
void GlRenderer::DrawInstances(MeshId id, std::size_t first, std::size_t count) {
    if (count == 0) return;
    const MeshGpu& m = meshes_[static_cast<std::size_t>(id)];
    gl_.BindVertexArray(m.vao);
    // VertexAttribPointer remembers the buffer bound at the moment of the call, so the binding has
    // to come first.
    gl_.BindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    const std::size_t base = first * sizeof(Instance);
    // A 4x4 matrix takes four attributes of four floats each, at locations 2 to 5 and 16 bytes
    // apart.
    for (GLuint a = 0; a < 4; ++a) {
        gl_.VertexAttribPointer(2 + a, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                                reinterpret_cast<const void*>(base + offsetof(Instance, model) + a * 4 * sizeof(float)));
    }
    gl_.VertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                            reinterpret_cast<const void*>(base + offsetof(Instance, color)));
    gl_.VertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                            reinterpret_cast<const void*>(base + offsetof(Instance, params)));
    // The normal matrix takes three attributes of three floats, at locations 8 to 10 and 12 bytes
    // apart.
    for (GLuint a = 0; a < 3; ++a) {
        gl_.VertexAttribPointer(8 + a, 3, GL_FLOAT, GL_FALSE, sizeof(Instance),
                                reinterpret_cast<const void*>(base + offsetof(Instance, normal) + a * 3 * sizeof(float)));
    }
    // Open meshes show both sides. Culling is set on each call, because the mesh before may have
    // needed the other setting.
    if (m.doubleSided) {
        gl_.Disable(GL_CULL_FACE);
    } else {
        gl_.Enable(GL_CULL_FACE);
    }
    // GL_UNSIGNED_SHORT must match the 16-bit indices uploaded in Init.
    gl_.DrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_SHORT, nullptr, static_cast<GLsizei>(count));
    ++building_.drawCalls;
    building_.triangles += m.triangles * count;
}

// ---------------------------------------------------------------- UI

void GlRenderer::Quad(const UiVertex& proto, glm::vec2 min, glm::vec2 max, glm::vec2 uv0, glm::vec2 uv1,
                      glm::vec2 centre) {
    // The local position is measured from the widget's centre, not the quad's. A cropped fill
    // therefore cuts through the shape instead of shrinking it to the smaller quad.
    auto corner = [&](float x, float y, float u, float v) {
        UiVertex vx = proto;
        vx.x = x;
        vx.y = y;
        vx.lx = x - centre.x;
        vx.ly = y - centre.y;
        vx.u = u;
        vx.v = v;
        return vx;
    };
    // uv0 is the top-left of the picture, min the bottom-left of the quad.
    const UiVertex a = corner(min.x, min.y, uv0.x, uv1.y);
    const UiVertex b = corner(max.x, min.y, uv1.x, uv1.y);
    const UiVertex c = corner(max.x, max.y, uv1.x, uv0.y);
    const UiVertex d = corner(min.x, max.y, uv0.x, uv0.y);
    // Two triangles that share the diagonal from a to c. They carry no indices, so a quad costs
    // six vertices.
    uiVertices_.insert(uiVertices_.end(), {a, b, c, a, c, d});
}

// Adds a sprite as its picture from the skin if there is one, or else as a computed shape styled
// by its name and atlas. The shape itself is worked out in the fragment shader, so a single quad
// is enough.
void GlRenderer::AddSprite(const UiItem& item, float ppu) {
    const ui::Sprite& s = *item.sprite;
    if (skinTex_ != 0) {
        if (const SkinSprite* pic = skin_.Find(s.atlas(), s.spriteName())) {
            AddSkinned(item, *pic);
            return;
        }
    }
    SpriteStyle st = StyleForSprite(s.spriteName(), s.atlas());
    const glm::vec2 centre = item.rect.center;
    const glm::vec2 half = glm::abs(item.rect.size) * 0.5f;
    if (half.x <= 0.0f || half.y <= 0.0f) return;
    // For a canvas 100 wide and 200 high, for example, this holds from 95 by 190 upwards; both
    // directions must reach the limit.
    if (half.x * 2.0f >= kCanvasW * 0.95f && half.y * 2.0f >= kCanvasH * 0.95f) {
        // A sprite that covers the screen is a backdrop or a filter: square edges, no rim.
        st.shape = SpriteShape::Rect;
        st.border = 0.0f;
    }
    UiVertex proto{};
    proto.hx = half.x;
    proto.hy = half.y;
    proto.r = st.base.r * item.color.r;
    proto.g = st.base.g * item.color.g;
    proto.b = st.base.b * item.color.b;
    proto.a = st.base.a * item.color.a;
    proto.shape = static_cast<float>(st.shape);
    proto.radius = st.cornerRadius;
    // the edge stays about the same on small sprites as on big ones, but never fills them
    proto.border = st.border > 0.0f ? std::min(st.border, std::min(half.x, half.y) * 0.3f) : 0.0f;
    proto.mode = 0.0f;
    proto.phase = st.phase;
    proto.invert = s.invert ? 1.0f : 0.0f;
    glm::vec2 min = centre - half, max = centre + half;
    // A straight fill shortens the quad alone. hx and hy keep the full size, so rounded corners
    // stay where they are and the cut edge is straight.
    if (s.type == ui::SpriteType::Filled) {
        const float amount = s.fillAmount();
        switch (s.fillDirection) {
            case ui::FillDirection::Horizontal:
                if (s.invert) {
                    min.x = max.x - 2.0f * half.x * amount;
                } else {
                    max.x = min.x + 2.0f * half.x * amount;
                }
                break;
            case ui::FillDirection::Vertical:
                if (s.invert) {
                    min.y = max.y - 2.0f * half.y * amount;
                } else {
                    max.y = min.y + 2.0f * half.y * amount;
                }
                break;
            case ui::FillDirection::Radial90:
                proto.fillMode = 2.0f;
                break;
            case ui::FillDirection::Radial180:
                proto.fillMode = 3.0f;
                break;
            case ui::FillDirection::Radial360:
                proto.fillMode = 4.0f;
                break;
        }
        proto.fillAmount = amount;
        if (max.x - min.x <= 0.0f || max.y - min.y <= 0.0f) return;
    }
    // a little room for the shape's soft edge
    const float pad = 1.0f / std::max(ppu, 0.01f);
    // A filled sprite gets no margin, since it would show past the point where the fill is cut.
    if (proto.fillMode == 0.0f && s.type != ui::SpriteType::Filled) {
        min -= glm::vec2(pad);
        max += glm::vec2(pad);
    }
    // The texture coordinates stay at zero because the shape branch reads no texture.
    Quad(proto, min, max, {0.0f, 0.0f}, {0.0f, 0.0f}, centre);
    ++building_.sprites;
}

// Stands in for a canvas model that has no baked mesh: a flat shape chosen by the primitive's
// kind. DrawUi comes here when UiModelId finds nothing.
void GlRenderer::AddModel(const UiItem& item, float ppu) {
    const MeshRenderer& m = *item.mesh;
    const glm::vec2 centre = item.rect.center;
    const glm::vec2 half = glm::abs(item.rect.size) * 0.5f;
    if (half.x <= 0.0f || half.y <= 0.0f) return;
    ui::Color c = item.color;
    // A material marked "Mono" shows the model in grey (a locked entry).
    if (m.material.find("Mono") != std::string::npos) {
        // Weighted by how bright each channel looks to the eye. Pure red gives 0.3, which becomes
        // (0.24, 0.24, 0.255), a slightly bluish grey.
        const float grey = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
        c = ui::Color(grey * 0.8f, grey * 0.8f, grey * 0.85f, c.a);
    }
    UiVertex proto{};
    proto.hx = half.x;
    proto.hy = half.y;
    proto.r = c.r;
    proto.g = c.g;
    proto.b = c.b;
    proto.a = c.a;
    switch (m.kind) {
        case PrimitiveKind::Sphere: proto.shape = static_cast<float>(SpriteShape::Circle); break;
        case PrimitiveKind::Cube:
        case PrimitiveKind::Plane:
        case PrimitiveKind::Quad: proto.shape = static_cast<float>(SpriteShape::RoundRect); proto.radius = 6.0f; break;
        default:
            // Capsules and cylinders: a rounded body, its ends as round as it is wide.
            proto.shape = static_cast<float>(SpriteShape::RoundRect);
            proto.radius = std::min(half.x, half.y);
            break;
    }
    proto.border = std::min(half.x, half.y) * 0.12f;
    // A negative phase switches off the shader's phase effects.
    proto.phase = -1.0f;
    const float pad = 1.0f / std::max(ppu, 0.01f);
    Quad(proto, centre - half - glm::vec2(pad), centre + half + glm::vec2(pad), {0.0f, 0.0f}, {0.0f, 0.0f}, centre);
    ++building_.sprites;
}

// Returns the text's quads from a cache keyed by the label's address, and lays the text out again
// when something it depends on has changed. The block belongs to the cache, and EndFrame may erase
// it, so callers should not keep the reference.
const TextBlock& GlRenderer::LayoutFor(const ui::Label& label, const TextStyle& style, float ppu) {
    TextCacheEntry& e = textCache_[&label];
    e.lastUsed = frame_;
    // The text is compared as well, since the same label may have a new one. The generation must
    // match because a restarted atlas has moved the glyphs, and old quads would show other
    // letters.
    if (e.generation == fonts_.generation() && Near(e.ppu, ppu) && e.text == label.text() && SameStyle(e.style, style) &&
        e.ppu > 0.0f) {
        return e.block;
    }
    // Laying out may itself fill the atlas and restart it, which spoils the quads made before that
    // point. The second run starts with the glyphs in their new places.
    const std::uint64_t before = fonts_.generation();
    LayoutText(fonts_, label.text(), style, ppu, e.block);
    if (fonts_.generation() != before) LayoutText(fonts_, label.text(), style, ppu, e.block);  // the atlas started over
    e.text = label.text();
    e.style = style;
    e.ppu = ppu;
    e.generation = fonts_.generation();
    return e.block;
}

// Turns a label into textured quads, with a shadow under light text. Without a font it warns once
// and then skips labels silently.
void GlRenderer::AddLabel(const UiItem& item, float ppu) {
    if (!fonts_.loaded()) {
        if (!fontWarned_ && log_ != nullptr) log_->Warning("No font: labels are not drawn");
        fontWarned_ = true;
        return;
    }
    const ui::Label& l = *item.label;
    // The drawn height over the label's own height gives the scale of its parents. A label 40 high
    // that is drawn 20 high has scale 0.5, so a font size of 30 becomes 15. The lower limit avoids
    // dividing by zero.
    const float scale = item.rect.size.y / std::max(l.height, 1e-3f);  // the canvas scale carried to the label
    TextStyle style;
    style.fontSize = static_cast<float>(l.fontSize) * std::abs(scale);
    style.boxWidth = std::abs(item.rect.size.x);
    style.boxHeight = std::abs(item.rect.size.y);
    style.overflow = l.overflow;
    style.alignment = l.alignment;
    style.maxLines = l.maxLineCount;
    style.color = item.color;
    const TextBlock& block = LayoutFor(l, style, ppu);
    const glm::vec2 centre = item.rect.center;
    UiVertex proto{};
    // Selects the shader branch that takes alpha from the font atlas.
    proto.mode = 1.0f;
    proto.phase = -1.0f;
    // Light text gets a soft shadow so it reads over the bright 3D scene.
    const float luminance = 0.3f * item.color.r + 0.59f * item.color.g + 0.11f * item.color.b;
    if (luminance > 0.6f) {
        // Right and down by 6% of the font size, which is 1.2 units at size 20.
        const glm::vec2 off(block.fontSize * 0.06f, -block.fontSize * 0.06f);
        // All shadows go in before the first letter, so that no shadow falls on a neighbouring
        // letter.
        for (const TextQuad& q : block.quads) {
            proto.r = proto.g = proto.b = 0.0f;
            proto.a = 0.45f * q.color.a;
            Quad(proto, centre + q.min + off, centre + q.max + off, q.uv0, q.uv1, centre);
        }
    }
    for (const TextQuad& q : block.quads) {
        proto.r = q.color.r;
        proto.g = q.color.g;
        proto.b = q.color.b;
        proto.a = q.color.a;
        Quad(proto, centre + q.min, centre + q.max, q.uv0, q.uv1, centre);
    }
    // Shadow quads are left out of the count.
    building_.glyphs += block.quads.size();
    ++building_.labels;
}

// Brings the GPU's copy of the font atlas up to date. It must run after the layout, which may add
// glyphs, and before the quads that use them are drawn.
void GlRenderer::UploadAtlas() {
    gl_.ActiveTexture(GL_TEXTURE0);
    gl_.BindTexture(GL_TEXTURE_2D, atlasTex_);
    // Atlas rows are single bytes without padding, so the default alignment of 4 would misread
    // widths that are not a multiple of 4.
    gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const int size = fonts_.atlasSize();
    // The stored number is the generation plus one, so a stored 0 matches no generation and leads
    // to a full upload. A restarted atlas is sent whole as well.
    if (atlasGeneration_ != fonts_.generation() + 1) {
        gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_R8, size, size, 0, GL_RED, GL_UNSIGNED_BYTE, fonts_.pixels().data());
        atlasGeneration_ = fonts_.generation() + 1;
    } else if (fonts_.dirtyBottom() > fonts_.dirtyTop()) {
        // Sends full rows from the first changed one to the last. With rows 10 to 30 dirty, that
        // is 20 rows starting 10 * size bytes into the pixels.
        const int top = fonts_.dirtyTop();
        gl_.TexSubImage2D(GL_TEXTURE_2D, 0, 0, top, size, fonts_.dirtyBottom() - top, GL_RED, GL_UNSIGNED_BYTE,
                          fonts_.pixels().data() + static_cast<std::size_t>(top) * static_cast<std::size_t>(size));
    }
    fonts_.MarkUploaded();
}

// Limits drawing to a clip rectangle, or to the whole picture without one. The canvas has its
// origin in the centre and y upwards; GL counts window pixels from the bottom left, so half the
// canvas is added before scaling.
void GlRenderer::ApplyScissor(const std::optional<ui::CanvasRect>& clip) {
    if (!clip) {
        gl_.Scissor(viewport_.x, viewport_.y, viewport_.width, viewport_.height);
        return;
    }
    const float sx = static_cast<float>(viewport_.width) / kCanvasW;
    const float sy = static_cast<float>(viewport_.height) / kCanvasH;
    const glm::vec2 lo = clip->min(), hi = clip->max();
    // Lower edges are rounded down and upper edges up, so a pixel that is partly inside the clip
    // stays visible.
    const int x0 = viewport_.x + static_cast<int>(std::floor((lo.x + kCanvasW * 0.5f) * sx));
    const int y0 = viewport_.y + static_cast<int>(std::floor((lo.y + kCanvasH * 0.5f) * sy));
    const int x1 = viewport_.x + static_cast<int>(std::ceil((hi.x + kCanvasW * 0.5f) * sx));
    const int y1 = viewport_.y + static_cast<int>(std::ceil((hi.y + kCanvasH * 0.5f) * sy));
    // The start is held inside the picture and the size is measured from there: with x0 = 90, x1 =
    // 150 and a viewport starting at 100, the width is 50. GL rejects a negative size, so a clip
    // left of or below the picture becomes empty.
    gl_.Scissor(std::max(x0, viewport_.x), std::max(y0, viewport_.y), std::max(0, x1 - std::max(x0, viewport_.x)),
                std::max(0, y1 - std::max(y0, viewport_.y)));
}

// Draws the collected vertices in one call and empties the list. It counts on the caller to have
// bound the UI program and vertex array, and takes the clip from currentClip_.
void GlRenderer::FlushUi() {
    if (uiVertices_.empty()) return;
    ApplyScissor(currentClip_);
    gl_.BindBuffer(GL_ARRAY_BUFFER, uiVbo_);
    gl_.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiVertices_.size() * sizeof(UiVertex)), uiVertices_.data(),
                   GL_STREAM_DRAW);
    gl_.DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(uiVertices_.size()));
    ++building_.drawCalls;
    building_.triangles += uiVertices_.size() / 3;
    uiVertices_.clear();
}

int GlRenderer::UiModelId(const MeshRenderer& mesh) const {
    if (!models_ || mesh.meshName.empty()) return -1;
    return models_->Find(mesh.meshName);
}

// Queues a baked model at its place on the canvas. It adds no vertices; DrawUiModels draws it once
// its segment is reached.
void GlRenderer::AddUiModel(const UiItem& item, int model) {
    ModelInstance mi;
    mi.model = model;
    mi.unitBox = item.canvasModel;
    const MeshRenderer& m = *item.mesh;
    // A material marked "Mono" shows the model dark (an entry the player does not own).
    if (m.material.find("Mono") != std::string::npos) {
        // The tint is fixed, but the item's alpha is kept so that the entry still fades with its
        // panel.
        mi.tint = ui::Color(0.2f, 0.21f, 0.27f, item.color.a);
    } else {
        mi.tint = item.color;
    }
    mi.unlit = m.material.find("Unlit") != std::string::npos || m.material.find("unlit") != std::string::npos;
    uiModels_.push_back(mi);
}

// Draws one segment's models over the widgets drawn before them, then restores the state that
// FlushUi relies on. It is called between widget batches while the scissor test is on.
void GlRenderer::DrawUiModels(std::size_t first, std::size_t count, const std::optional<ui::CanvasRect>& clip) {
    if (count == 0 || !models_) return;
    // The model pass takes a whole list, so the segment's range is copied into one that is reused.
    uiModelBatch_.assign(uiModels_.begin() + static_cast<std::ptrdiff_t>(first),
                         uiModels_.begin() + static_cast<std::ptrdiff_t>(first + count));
    // The canvas as a 3D space seen straight on: x right, y up, z into the screen, in canvas
    // units; an orthographic camera in front of it, so a model stands where its object is.
    constexpr float kEye = 2000.0f;
    // An object at canvas depth 0 ends up 2000 in front of the camera. With near at 1 and far at
    // 4000, depths from -1999 to 2000 are visible.
    const glm::mat4 view = glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f)) *
                           glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, kEye));
    const glm::mat4 proj = glm::ortho(-kCanvasW * 0.5f, kCanvasW * 0.5f, -kCanvasH * 0.5f, kCanvasH * 0.5f, 1.0f, 2.0f * kEye);
    // One light for every menu, whatever the theme behind it: the scene's default daylight.
    static const Environment kStudio;
    SceneUniforms u;
    u.viewProj = proj * view;
    u.cameraPos = glm::vec3(0.0f, 0.0f, -kEye);
    u.lightDir = glm::normalize(kStudio.lightDirection);
    u.lightColor = kStudio.lightColor;
    u.skyAmbient = kStudio.skyAmbient;
    u.groundAmbient = kStudio.groundAmbient;
    u.fog = kStudio.sky;
    u.fogStart = 1.0e6f;  // no fog on the canvas
    u.fogEnd = 2.0e6f;
    u.time = time_;
    ApplyScissor(clip);
    // Needed for the clear on the next line to reach the depth buffer.
    gl_.DepthMask(GL_TRUE);
    gl_.Clear(GL_DEPTH_BUFFER_BIT);  // inside the scissor: the models stand over the widgets drawn so far
    gl_.DepthFunc(GL_LEQUAL);
    gl_.FrontFace(GL_CW);  // the z flip mirrors the winding, as in the scene
    gl_.Disable(GL_BLEND);
    building_.drawCalls += models_->Draw(uiModelBatch_, u, building_.triangles);
    building_.meshes += count;
    // Back to the UI pass's state.
    gl_.Disable(GL_DEPTH_TEST);
    gl_.Disable(GL_CULL_FACE);
    gl_.Enable(GL_BLEND);
    gl_.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // The program's uniforms keep their values, so binding it again is enough.
    gl_.UseProgram(uiProgram_);
    gl_.BindVertexArray(uiVao_);
}

// Draws the canvas in two stages: it first turns all items into vertices, queued models and
// segments, then uploads the atlas and draws segment by segment. Keeping the items in list order
// makes later ones cover earlier ones.
void GlRenderer::DrawUi(const DrawList& list) {
    if (list.ui.empty()) return;
    // Pixels per canvas unit, taken from the height. It sets the raster size of text and the width
    // of soft edges.
    const float ppu = static_cast<float>(viewport_.height) / kCanvasH;
    // Lay everything out first: new glyphs land in the atlas before it is uploaded. A segment is
    // a run of widgets with one clip, drawn in one call, then the baked models that follow them.
    uiVertices_.clear();
    struct Segment {
        std::optional<ui::CanvasRect> clip;
        std::size_t end = 0;  // the segment's vertices end here
        // Range in uiModels_ of the models drawn after the segment's widgets; equal values mean
        // none.
        std::size_t modelsBegin = 0, modelsEnd = 0;
    };
    std::vector<Segment> segments;
    auto sameClip = [](const std::optional<ui::CanvasRect>& a, const std::optional<ui::CanvasRect>& b) {
        if (a.has_value() != b.has_value()) return false;
        return !a || (a->center == b->center && a->size == b->size);
    };
    // Widgets after models start a new segment, so that they are drawn over them.
    auto segmentFor = [&](const std::optional<ui::CanvasRect>& clip, bool widgets) -> Segment& {
        // With one clip throughout, widgets A and B, a model M and a widget C give two segments: A
        // and B followed by M, then C. Starting a new segment closes the one before at the current
        // vertex count. The returned reference lasts until the next segment is added.
        if (!segments.empty()) {
            Segment& s = segments.back();
            if (sameClip(s.clip, clip) && !(widgets && s.modelsEnd > s.modelsBegin)) return s;
            s.end = uiVertices_.size();
        }
        Segment s;
        s.clip = clip;
        s.modelsBegin = s.modelsEnd = uiModels_.size();
        segments.push_back(s);
        return segments.back();
    };
    const std::uint64_t generation = fonts_.generation();
    // The second pass runs just when the first one made the atlas start over. Everything the first
    // pass collected is thrown away, including its counts, so that nothing is drawn or counted
    // twice.
    for (int pass = 0; pass < 2; ++pass) {
        uiVertices_.clear();
        uiModels_.clear();
        segments.clear();
        building_.sprites = building_.labels = building_.glyphs = 0;
        for (const UiItem& item : list.ui) {
            const int model = item.kind == UiItemKind::Model && item.mesh != nullptr ? UiModelId(*item.mesh) : -1;
            Segment& seg = segmentFor(item.clip, model < 0);
            // Marks where this item's vertices begin, so that the hook below changes those and no
            // others.
            const std::size_t first = uiVertices_.size();
            if (item.kind == UiItemKind::Sprite && item.sprite != nullptr) {
                AddSprite(item, ppu);
            } else if (item.kind == UiItemKind::Label && item.label != nullptr) {
                AddLabel(item, ppu);
            } else if (model >= 0) {
                seg.end = uiVertices_.size();
                AddUiModel(item, model);
                seg.modelsEnd = uiModels_.size();
            } else if (item.kind == UiItemKind::Model && item.mesh != nullptr) {
                AddModel(item, ppu);
            }
            // Baked models add no vertices, so the hook is not called for them.
            if (uiAdjust_ && uiVertices_.size() > first) {
                UiLook look;
                uiAdjust_(item, look);
                if (look.scale != 1.0f || !(look.tint == Color(1.0f, 1.0f, 1.0f, 1.0f))) {
                    const glm::vec2 c = item.rect.center;
                    for (std::size_t v = first; v < uiVertices_.size(); ++v) {
                        UiVertex& u = uiVertices_[v];
                        // Scales around the widget's centre: with scale 1.2 and a centre at 100, a
                        // vertex at 150 moves to 160. The local coordinates stay as they are, so
                        // the shape grows as a whole with its quad.
                        u.x = c.x + (u.x - c.x) * look.scale;
                        u.y = c.y + (u.y - c.y) * look.scale;
                        u.r *= look.tint.r;
                        u.g *= look.tint.g;
                        u.b *= look.tint.b;
                        u.a *= look.tint.a;
                    }
                }
            }
        }
        // The last segment has no successor to close it.
        if (!segments.empty()) segments.back().end = uiVertices_.size();
        // The atlas started over while laying out: glyphs placed before then moved, so lay out again.
        if (fonts_.generation() == generation || pass == 1) break;
    }
    std::vector<UiVertex> all;
    // FlushUi draws from uiVertices_ and empties it, so the full list is moved out and handed back
    // one segment at a time.
    all.swap(uiVertices_);

    UploadAtlas();
    gl_.UseProgram(uiProgram_);
    // Takes half the canvas width or height to 1, the edge of the clip range.
    gl_.Uniform2f(uu_.canvasScale, 2.0f / kCanvasW, 2.0f / kCanvasH);
    gl_.Uniform1f(uu_.pixelsPerUnit, ppu);
    // The font atlas is on texture unit 0 and the skin on unit 1, matching where UploadAtlas and
    // LoadSkin bind them.
    gl_.Uniform1i(uu_.atlas, 0);
    gl_.Uniform1i(uu_.skin, 1);
    if (skinTex_ != 0) {
        gl_.ActiveTexture(GL_TEXTURE1);
        gl_.BindTexture(GL_TEXTURE_2D, skinTex_);
        gl_.ActiveTexture(GL_TEXTURE0);
    }
    gl_.BindVertexArray(uiVao_);
    gl_.Disable(GL_DEPTH_TEST);
    gl_.Disable(GL_CULL_FACE);
    gl_.Enable(GL_BLEND);
    gl_.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl_.Enable(GL_SCISSOR_TEST);
    std::size_t start = 0;
    for (const Segment& seg : segments) {
        // A segment starts where the one before ended, so the vertices need no start index of
        // their own. One that holds models alone gives an empty range, which FlushUi skips.
        uiVertices_.assign(all.begin() + static_cast<std::ptrdiff_t>(start), all.begin() + static_cast<std::ptrdiff_t>(seg.end));
        currentClip_ = seg.clip;
        FlushUi();
        start = seg.end;
        DrawUiModels(seg.modelsBegin, seg.modelsEnd - seg.modelsBegin, seg.clip);
    }
    currentClip_.reset();
    gl_.Disable(GL_BLEND);
    gl_.Disable(GL_SCISSOR_TEST);
    gl_.BindVertexArray(0);
}

// Copies the picture area of the back buffer as RGB with the top row first. It has to be called
// before the buffers are swapped, since the back buffer's content is undefined afterwards. On
// failure rgb is left as it was, though width and height may already be set.
bool GlRenderer::ReadPixels(std::vector<std::uint8_t>& rgb, int& width, int& height) {
    if (!ready_) return false;
    width = viewport_.width;
    height = viewport_.height;
    // Read with four channels because OpenGL ES guarantees that format for ordinary colour
    // buffers; alpha is dropped below.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    // Clears errors left by earlier calls, so that the check after the read speaks for the read
    // itself.
    while (gl_.GetError() != GL_NO_ERROR) {
    }
    gl_.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl_.ReadBuffer(GL_BACK);
    gl_.ReadPixels(viewport_.x, viewport_.y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    if (gl_.GetError() != GL_NO_ERROR) return false;
    rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    for (int y = 0; y < height; ++y) {
        // GL returns the bottom row first. With a height of 4, output row 0 comes from row 3.
        const std::uint8_t* src = rgba.data() + static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(width) * 4;
        std::uint8_t* dst = rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3;
        for (int x = 0; x < width; ++x) {
            dst[3 * x] = src[4 * x];
            dst[3 * x + 1] = src[4 * x + 1];
            dst[3 * x + 2] = src[4 * x + 2];
        }
    }
    return true;
}

}  // namespace engine::render::gl
