#pragma once
#include "engine/core/Other.h"
#include "game/low/Low.h"
