#include "adb/device.h"
#include "app/state.h"
