#include "adb/device.h"
