#pragma once

#include <string>

class QXScene;
class QXTerrain;

// Writes a scene as its document, its ".map" file beside it and one
// ".terrain" file per terrain block, in that order. Any failure (no scene,
// terrain or map; a file that cannot be written) prints one line and answers
// false; the files written before it stay.
namespace QXSceneSave {

bool saveSceneFile(const std::string& path, QXScene* scene);
// The terrain's texture list rebuilt from what uses it, first appearances
// only: the chunks' files (chunks in order), then the waters', then the
// flowers' textures. The block writer stores waters' textures as indices
// into it.
void updateTextureList(QXTerrain* terrain);

}  // namespace QXSceneSave
