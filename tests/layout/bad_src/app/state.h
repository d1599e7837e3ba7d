#pragma once
#include "config/store.h"
