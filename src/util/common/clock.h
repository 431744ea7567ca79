#pragma once
#include "util/base/clock.h"
