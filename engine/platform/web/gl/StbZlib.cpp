// uncompress() of compat/zlib.h over stb_image's zlib decoder.
#include <zlib.h>

#include <cstdlib>
#include <cstring>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wcast-align"
#pragma clang diagnostic ignored "-Wunused-function"
#pragma clang diagnostic ignored "-Wunused-but-set-variable"
#endif
#include <stb/stb_image.h>
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

// Decodes into a buffer of stb_image's own, with *destLen as the first guess at its size. That
// buffer grows as needed, so the full size is known before anything reaches `dest`.
extern "C" int uncompress(Bytef* dest, uLongf* destLen, const Bytef* source, uLong sourceLen) {
    int got = 0;
    char* out = stbi_zlib_decode_malloc_guesssize_headerflag(reinterpret_cast<const char*>(source),
                                                             static_cast<int>(sourceLen), static_cast<int>(*destLen),
                                                             &got, 1);
    // Null means that decoding failed; `dest` and *destLen are left as they were.
    if (out == nullptr) return Z_DATA_ERROR;
    int status = Z_OK;
    // With room for 100 bytes and 120 inflated, nothing is copied and *destLen stays 100.
    if (static_cast<uLongf>(got) > *destLen) {
        status = Z_BUF_ERROR;
    } else {
        std::memcpy(dest, out, static_cast<std::size_t>(got));
        *destLen = static_cast<uLongf>(got);
    }
    // stb_image allocates with malloc by default, so the buffer is released with free, on both
    // outcomes.
    std::free(out);
    return status;
}
