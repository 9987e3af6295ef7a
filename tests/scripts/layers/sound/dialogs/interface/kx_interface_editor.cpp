#include "dialogs/kx_dialog.h"
#include "controls/button/kx_button.h"
