#pragma once

#include <cstddef>

// The application icon (icon resource 128), as image file data.
const unsigned char* AppIconData();
std::size_t AppIconSize();
