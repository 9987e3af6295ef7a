#include "controls/button/kx_button.h"
