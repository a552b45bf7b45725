#pragma once

#include <string>

class QXScene;
class QXTerrain;

// Writes a scene as its document, its ".map" file beside it and one
// ".terrain" file per terrain block, in that order. Any failure prints one
// line and answers false. Without a scene, terrain or map, or when the
// document cannot be written, nothing is written; a map or block file that
// cannot be written is skipped and the others are still written.
namespace QXSceneSave {

bool saveSceneFile(const std::string& path, QXScene* scene);
// The terrain's texture list rebuilt from what uses it, first appearances
// only: the chunks' files (chunks in order), then the waters', then the
// flowers' textures. The block writer stores waters' textures as indices
// into it.
void updateTextureList(QXTerrain* terrain);

}  // namespace QXSceneSave
