/*
 * Turns a ModelFile into the bytes of the package file and back, and maps part motions to their
 * names. Encode and Decode go through the same fields in the same order, so a change to one needs
 * the same change in the other and a new kModelFileVersion. Decode reads through a bounds-checked
 * cursor and tests counts, ranges, indices and motions before it reports success.
 */
#include "engine/render/ModelFile.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace engine::render {

namespace {

// Indexed by the PartMotion value, so the order must follow the enum. A motion added there without
// a name here would get an empty one.
constexpr std::array<std::string_view, static_cast<std::size_t>(PartMotion::Count)> kMotionNames = {
    "none", "leg-a", "leg-b", "wing-l", "wing-r", "tail", "head", "arm-a", "arm-b"};

// Lowest byte first, whatever the host's byte order: 258 is written as 2, 1, 0, 0.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutF32(std::vector<std::uint8_t>& out, float f) {
    std::uint32_t v = 0;
    std::memcpy(&v, &f, sizeof v);
    PutU32(out, v);
}

// A cursor over bytes it does not own, so the vector must outlive it. A read that does not fit
// returns false and leaves the position where it was.
class Reader {
public:
    explicit Reader(const std::vector<std::uint8_t>& b) : b_(b) {}
    bool U32(std::uint32_t& v) {
        if (!Has(4)) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) v |= std::uint32_t{b_[pos_ + static_cast<std::size_t>(i)]} << (8 * i);
        pos_ += 4;
        return true;
    }
    bool U16(std::uint16_t& v) {
        if (!Has(2)) return false;
        v = static_cast<std::uint16_t>(b_[pos_] | (b_[pos_ + 1] << 8));
        pos_ += 2;
        return true;
    }
    bool F32(float& f) {
        std::uint32_t v = 0;
        if (!U32(v)) return false;
        std::memcpy(&f, &v, sizeof f);
        return true;
    }
    bool Bytes(void* dst, std::size_t n) {
        if (!Has(n)) return false;
        // An empty vector's data() may be null, which memcpy does not accept even for zero bytes.
        if (n > 0) std::memcpy(dst, b_.data() + pos_, n);
        pos_ += n;
        return true;
    }
    // pos_ stays at or below the size, so the subtraction cannot wrap, while pos_ + n could for a
    // huge n.
    bool Has(std::size_t n) const { return n <= b_.size() - pos_; }
    bool AtEnd() const { return pos_ == b_.size(); }

private:
    const std::vector<std::uint8_t>& b_;
    std::size_t pos_ = 0;
};

}  // namespace

std::optional<PartMotion> PartMotionFromName(std::string_view name) {
    for (std::size_t i = 0; i < kMotionNames.size(); ++i) {
        if (kMotionNames[i] == name) return static_cast<PartMotion>(i);
    }
    return std::nullopt;
}

std::string_view PartMotionName(PartMotion m) {
    const auto i = static_cast<std::size_t>(m);
    // A value outside the enum, Count included, reads as "none".
    return i < kMotionNames.size() ? kMotionNames[i] : "none";
}

// A linear search in which the first of two equal names wins. The pointer is valid until `models`
// changes.
const ModelEntry* ModelFile::Find(std::string_view name) const {
    for (const ModelEntry& m : models) {
        if (m.name == name) return &m;
    }
    return nullptr;
}

std::vector<std::uint8_t> ModelFile::Encode() const {
    std::vector<std::uint8_t> out = {'H', 'H', 'M', 'D'};
    PutU32(out, kModelFileVersion);
    PutU32(out, static_cast<std::uint32_t>(models.size()));
    PutU32(out, static_cast<std::uint32_t>(vertices.size()));
    PutU32(out, static_cast<std::uint32_t>(indices.size()));
    for (const ModelEntry& m : models) {
        // A longer name is cut to 65535 bytes, so the u16 length and the bytes written after it
        // agree.
        const auto len = static_cast<std::uint16_t>(std::min<std::size_t>(m.name.size(), 0xFFFF));
        out.push_back(static_cast<std::uint8_t>(len & 0xFF));
        out.push_back(static_cast<std::uint8_t>(len >> 8));
        out.insert(out.end(), m.name.begin(), m.name.begin() + len);
        for (int a = 0; a < 3; ++a) PutF32(out, m.boundsMin[a]);
        for (int a = 0; a < 3; ++a) PutF32(out, m.boundsMax[a]);
        PutU32(out, m.firstIndex);
        PutU32(out, m.indexCount);
    }
    const std::size_t at = out.size();
    // Vertices are copied as they lie in memory, which gives the file's little-endian floats on a
    // little-endian host. The static_assert on ModelVertex guards the 32-byte size.
    out.resize(at + vertices.size() * sizeof(ModelVertex));
    if (!vertices.empty()) std::memcpy(out.data() + at, vertices.data(), vertices.size() * sizeof(ModelVertex));
    for (std::uint32_t i : indices) PutU32(out, i);
    return out;
}

bool ModelFile::Decode(const std::vector<std::uint8_t>& bytes, ModelFile& out, std::string* error) {
    auto fail = [error](const char* why) {
        if (error != nullptr) *error = why;
        return false;
    };
    // Starts from an empty file. After a failure `out` may hold the parts read so far, so use it
    // only when the result is true.
    out = {};
    Reader r(bytes);
    char magic[4] = {};
    std::uint32_t version = 0, modelCount = 0, vertexCount = 0, indexCount = 0;
    if (!r.Bytes(magic, 4) || std::memcmp(magic, "HHMD", 4) != 0) return fail("not a model file");
    if (!r.U32(version) || version != kModelFileVersion) return fail("unknown model file version");
    if (!r.U32(modelCount) || !r.U32(vertexCount) || !r.U32(indexCount)) return fail("truncated header");
    // Every count must fit in what is left, so a corrupt count cannot ask for a huge allocation.
    if (!r.Has(static_cast<std::size_t>(modelCount) * 34) || !r.Has(static_cast<std::size_t>(vertexCount) * 32)) {
        return fail("counts larger than the file");
    }
    // The 34 bytes per model checked above are an entry with an empty name: 2 for the length, 24
    // for the bounds and 8 for the index range.
    out.models.resize(modelCount);
    for (ModelEntry& m : out.models) {
        std::uint16_t len = 0;
        if (!r.U16(len)) return fail("truncated model table");
        m.name.resize(len);
        if (!r.Bytes(m.name.data(), len)) return fail("truncated model name");
        for (int a = 0; a < 3; ++a) {
            if (!r.F32(m.boundsMin[a])) return fail("truncated bounds");
        }
        for (int a = 0; a < 3; ++a) {
            if (!r.F32(m.boundsMax[a])) return fail("truncated bounds");
        }
        if (!r.U32(m.firstIndex) || !r.U32(m.indexCount)) return fail("truncated index range");
        // Added in 64 bits: a first index of 4294967295 plus a count of 2 would wrap to 1 in 32
        // bits and pass.
        if (static_cast<std::uint64_t>(m.firstIndex) + m.indexCount > indexCount) return fail("index range outside the file");
    }
    // Tested again because the names have used up bytes since the first check, and this time with
    // the indices, before either array is sized.
    if (!r.Has(static_cast<std::size_t>(vertexCount) * sizeof(ModelVertex) + static_cast<std::size_t>(indexCount) * 4)) {
        return fail("truncated vertex or index data");
    }
    out.vertices.resize(vertexCount);
    if (!r.Bytes(out.vertices.data(), out.vertices.size() * sizeof(ModelVertex))) return fail("truncated vertices");
    out.indices.resize(indexCount);
    for (std::uint32_t& i : out.indices) {
        if (!r.U32(i)) return fail("truncated indices");
        // With no vertices, every index is refused here.
        if (i >= vertexCount) return fail("an index past the last vertex");
    }
    if (!r.AtEnd()) return fail("bytes after the indices");
    for (const ModelVertex& v : out.vertices) {
        // The last motion, ArmB, is 8 and Count is 9, so a stored 9 is the first value refused.
        if (v.motion >= static_cast<std::uint8_t>(PartMotion::Count)) return fail("unknown part motion");
    }
    return true;
}

}  // namespace engine::render
