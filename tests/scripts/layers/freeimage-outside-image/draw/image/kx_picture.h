#pragma once
#include <FreeImage.h>
