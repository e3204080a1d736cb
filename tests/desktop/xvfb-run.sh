#!/bin/sh
# Runs a test program under a virtual X display with Mesa's software OpenGL, for the tests that
# need a window. Exits 77 (CTest then reports the test as skipped) when xvfb-run is not installed.
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "xvfb-run is not installed (Debian package xvfb): test skipped"
    exit 77
fi
export LIBGL_ALWAYS_SOFTWARE=1
export SDL_AUDIODRIVER=dummy
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
