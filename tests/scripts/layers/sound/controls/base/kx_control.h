#pragma once
#include "draw/kx_surface.h"
#include "window/kx_window_base.h"
