/*
 * Holds the one converter pointer shared by NativePath's inline functions, null until installed.
 */
#include "core/NativePath.h"

NativePath::Converter NativePath::sConverter = nullptr;
