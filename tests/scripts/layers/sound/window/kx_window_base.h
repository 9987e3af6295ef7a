#pragma once
#include "draw/kx_surface.h"
