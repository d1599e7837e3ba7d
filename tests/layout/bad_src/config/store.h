#pragma once
#include "presets/preset.h"
#include "core/runtime.h"
