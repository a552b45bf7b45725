// What every program of the shader library reads, written from the library's
// family table and feature digits independently of the composer that builds
// the texts: per id, the uniforms its two stages use (samplers as textureN).
#pragma once

#include <map>
#include <set>
#include <string>

using UniformSet = std::set<std::string>;

// Every id of the library with the uniforms it reads.
const std::map<int, UniformSet>& expectedPrograms();
