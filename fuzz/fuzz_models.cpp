// libFuzzer target for the model content: the voxel model sources that the model compiler reads
// (first byte odd) and the baked model file that the renderer loads from the package (first byte
// even). Whatever the bytes: no crash, hang or undefined behaviour; a source is accepted whole (and
// then bakes into a file that reads back) or refused with diagnostics naming the file and a line in
// it; a model file is read whole and consistent (every index names a vertex, every model's indices
// lie in the file, and it writes back to the same bytes) or refused with a reason.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "apps/modelc/ModelCompiler.h"
#include "engine/render/ModelFile.h"

namespace {

void CheckConsistent(const engine::render::ModelFile& file) {
    for (std::uint32_t i : file.indices) {
        if (i >= file.vertices.size()) std::abort();
    }
    for (const auto& m : file.models) {
        if (m.firstIndex > file.indices.size() || m.indexCount > file.indices.size() - m.firstIndex) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if ((data[0] & 1) == 0) {
        const std::vector<std::uint8_t> bytes(data + 1, data + size);
        engine::render::ModelFile file;
        std::string error;
        if (!engine::render::ModelFile::Decode(bytes, file, &error)) {
            if (error.empty()) std::abort();
            return 0;
        }
        CheckConsistent(file);
        if (file.Encode() != bytes) std::abort();
        return 0;
    }

    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    modelc::Model model;
    std::vector<modelc::Diagnostic> errors;
    if (!modelc::ParseModel(text, "fuzz.model", model, errors)) {
        if (errors.empty()) std::abort();
        std::size_t lines = 1;
        for (char c : text) lines += c == '\n';
        for (const auto& d : errors) {
            if (d.file != "fuzz.model" || d.line < 0 || static_cast<std::size_t>(d.line) > lines) std::abort();
            (void)d.Text();
        }
        return 0;
    }
    engine::render::ModelFile baked;
    modelc::BakeModel(model, baked);
    CheckConsistent(baked);
    engine::render::ModelFile back;
    std::string error;
    if (!engine::render::ModelFile::Decode(baked.Encode(), back, &error)) std::abort();
    if (back.models.size() != baked.models.size() || back.indices != baked.indices) std::abort();
    return 0;
}
