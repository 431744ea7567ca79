#pragma once
#include "util/base/error.h"
