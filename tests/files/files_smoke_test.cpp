#include <gtest/gtest.h>

// Keeps the files suite alive until its first unit arrives.
TEST(FilesLibrary, Links) { SUCCEED(); }
