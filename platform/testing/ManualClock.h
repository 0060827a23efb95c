// The manual clock tests drive (declared with the platform Clock, which it switches).
#pragma once

#include "platform/dispatch/Clock.h"
