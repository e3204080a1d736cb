#include "engine/core/Engine.h"
int main() { engine::Engine e; e.RunFrames(10); return 0; }
