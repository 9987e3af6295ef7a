#include "dialogs/interface/kx_interface_editor.h"
