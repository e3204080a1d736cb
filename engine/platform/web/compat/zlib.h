// zlib's one-shot uncompress() for the browser build, whose Emscripten has no zlib (its port is a
// download): the zlib streams of the package are inflated by stb_image's decoder instead
// (engine/platform/web/gl/StbZlib.cpp). Only what the GL backend calls is here.
#pragma once

typedef unsigned char Bytef;
typedef unsigned long uLong;
typedef unsigned long uLongf;

#define Z_OK 0
#define Z_BUF_ERROR (-5)
#define Z_DATA_ERROR (-3)

#ifdef __cplusplus
extern "C" {
#endif
// Inflates the zlib stream `source` into `dest` (room for *destLen bytes); *destLen becomes the
// size inflated. Z_BUF_ERROR when it does not fit, Z_DATA_ERROR when the stream is broken.
int uncompress(Bytef* dest, uLongf* destLen, const Bytef* source, uLong sourceLen);
#ifdef __cplusplus
}
#endif
