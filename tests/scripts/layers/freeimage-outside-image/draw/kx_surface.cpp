#include <FreeImage.h>
