#include "draw/image/kx_picture.h"

#include <FreeImage.h>
