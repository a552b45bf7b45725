#pragma once

#include <cstdint>
#include <string>

namespace modelfix {

// A PNG file of one colour (8-bit RGBA), its image data in stored deflate
// blocks: the test models' textures, written without an image library.
std::string writeSolidPng(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

}  // namespace modelfix
