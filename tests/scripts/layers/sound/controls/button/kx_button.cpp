#include "controls/base/kx_control.h"
#include "draw/kx_surface.h"
