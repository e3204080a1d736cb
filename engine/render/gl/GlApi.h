/*
 * Declares a table of OpenGL entry points that is filled at run time, so that the program need not
 * link to them directly. One macro lists each function with its pointer type; the struct expands
 * it into members, and Load expands it again into lookups, which keeps the two in step. Load must
 * succeed with a context current before calls go through the table, since the pointers start out
 * null.
 */
#pragma once
// The OpenGL functions the renderer uses, loaded at run time through the window system's
// loader (SDL_GL_GetProcAddress on the desktop). The same calls serve a GL 3.3 core and an
// OpenGL ES 3.0 context; `es` tells which one is current (it picks the shader header).
#include <GL/glcorearb.h>

#include <string>

namespace engine::render::gl {

// An X-macro: X is applied to each pair of a name without its "gl" prefix and the pointer type
// from glcorearb.h. To use another OpenGL function, add one line here; the member and its lookup
// both follow from it. Since a missing entry makes Load fail, a function listed here must exist in
// desktop GL 3.3 core as well as in OpenGL ES 3.0. BindTexture, for example, is looked up as
// "glBindTexture".
#define HERDHOP_GL_FUNCTIONS(X)                                         \
    X(GetString, PFNGLGETSTRINGPROC)                                    \
    X(GetIntegerv, PFNGLGETINTEGERVPROC)                                \
    X(GetError, PFNGLGETERRORPROC)                                      \
    X(Viewport, PFNGLVIEWPORTPROC)                                      \
    X(Scissor, PFNGLSCISSORPROC)                                        \
    X(Enable, PFNGLENABLEPROC)                                          \
    X(Disable, PFNGLDISABLEPROC)                                        \
    X(BlendFuncSeparate, PFNGLBLENDFUNCSEPARATEPROC)                    \
    X(DepthFunc, PFNGLDEPTHFUNCPROC)                                    \
    X(DepthMask, PFNGLDEPTHMASKPROC)                                    \
    X(CullFace, PFNGLCULLFACEPROC)                                      \
    X(FrontFace, PFNGLFRONTFACEPROC)                                    \
    X(ClearColor, PFNGLCLEARCOLORPROC)                                  \
    X(Clear, PFNGLCLEARPROC)                                            \
    X(PixelStorei, PFNGLPIXELSTOREIPROC)                                \
    X(ReadPixels, PFNGLREADPIXELSPROC)                                  \
    X(ReadBuffer, PFNGLREADBUFFERPROC)                                  \
    X(Finish, PFNGLFINISHPROC)                                          \
    X(CreateShader, PFNGLCREATESHADERPROC)                              \
    X(ShaderSource, PFNGLSHADERSOURCEPROC)                              \
    X(CompileShader, PFNGLCOMPILESHADERPROC)                            \
    X(GetShaderiv, PFNGLGETSHADERIVPROC)                                \
    X(GetShaderInfoLog, PFNGLGETSHADERINFOLOGPROC)                      \
    X(DeleteShader, PFNGLDELETESHADERPROC)                              \
    X(CreateProgram, PFNGLCREATEPROGRAMPROC)                            \
    X(AttachShader, PFNGLATTACHSHADERPROC)                              \
    X(BindAttribLocation, PFNGLBINDATTRIBLOCATIONPROC)                  \
    X(LinkProgram, PFNGLLINKPROGRAMPROC)                                \
    X(GetProgramiv, PFNGLGETPROGRAMIVPROC)                              \
    X(GetProgramInfoLog, PFNGLGETPROGRAMINFOLOGPROC)                    \
    X(DeleteProgram, PFNGLDELETEPROGRAMPROC)                            \
    X(UseProgram, PFNGLUSEPROGRAMPROC)                                  \
    X(GetUniformLocation, PFNGLGETUNIFORMLOCATIONPROC)                  \
    X(Uniform1i, PFNGLUNIFORM1IPROC)                                    \
    X(Uniform1f, PFNGLUNIFORM1FPROC)                                    \
    X(Uniform2f, PFNGLUNIFORM2FPROC)                                    \
    X(Uniform3f, PFNGLUNIFORM3FPROC)                                    \
    X(Uniform4f, PFNGLUNIFORM4FPROC)                                    \
    X(UniformMatrix4fv, PFNGLUNIFORMMATRIX4FVPROC)                      \
    X(GenBuffers, PFNGLGENBUFFERSPROC)                                  \
    X(DeleteBuffers, PFNGLDELETEBUFFERSPROC)                            \
    X(BindBuffer, PFNGLBINDBUFFERPROC)                                  \
    X(BufferData, PFNGLBUFFERDATAPROC)                                  \
    X(GenVertexArrays, PFNGLGENVERTEXARRAYSPROC)                        \
    X(DeleteVertexArrays, PFNGLDELETEVERTEXARRAYSPROC)                  \
    X(BindVertexArray, PFNGLBINDVERTEXARRAYPROC)                        \
    X(EnableVertexAttribArray, PFNGLENABLEVERTEXATTRIBARRAYPROC)        \
    X(VertexAttribPointer, PFNGLVERTEXATTRIBPOINTERPROC)                \
    X(VertexAttribDivisor, PFNGLVERTEXATTRIBDIVISORPROC)                \
    X(DrawArrays, PFNGLDRAWARRAYSPROC)                                  \
    X(DrawElementsInstanced, PFNGLDRAWELEMENTSINSTANCEDPROC)            \
    X(GenTextures, PFNGLGENTEXTURESPROC)                                \
    X(DeleteTextures, PFNGLDELETETEXTURESPROC)                          \
    X(BindTexture, PFNGLBINDTEXTUREPROC)                                \
    X(ActiveTexture, PFNGLACTIVETEXTUREPROC)                            \
    X(TexImage2D, PFNGLTEXIMAGE2DPROC)                                  \
    X(TexSubImage2D, PFNGLTEXSUBIMAGE2DPROC)                            \
    X(TexParameteri, PFNGLTEXPARAMETERIPROC)                            \
    X(GenerateMipmap, PFNGLGENERATEMIPMAPPROC)

// Calls read much like plain OpenGL: gl.Clear(mask) goes through the member Clear to glClear. The
// pointers come from the loader for the context in use at that time, and on some platforms they
// are valid for that context alone, so a new context calls for a new Load.
struct GlApi {
// Each member starts as null, which lets Describe tell a table that has not been loaded from one
// that has.
#define HERDHOP_GL_MEMBER(name, type) type name = nullptr;
    // Expands to one declaration per list entry, such as "PFNGLCLEARPROC Clear = nullptr;". The
    // helper macro is undefined right after, to keep it out of the files that include this header.
    HERDHOP_GL_FUNCTIONS(HERDHOP_GL_MEMBER)
#undef HERDHOP_GL_MEMBER

    bool es = false;  // an OpenGL ES context (else desktop GL core)

    using Loader = void* (*)(const char* name);
    // Loads every function ("gl" + name); false with the first missing name in `error`.
    bool Load(Loader loader, bool isEs, std::string* error = nullptr);
    // "OpenGL ES 3.0 Mesa ..." style description of the current context.
    std::string Describe() const;
};

}  // namespace engine::render::gl
