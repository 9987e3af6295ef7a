#pragma once
#include "controls/base/kx_control.h"
#include "window/kx_window_base.h"
