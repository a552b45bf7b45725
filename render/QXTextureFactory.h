#pragma once

#include <string>

class QXByteArray;
class QXTexture;

// The asset queue's way to make a texture from a loaded file (".png", ".jpg",
// ".dds", ".atf") through the device interface, format 0. Bytes the device
// cannot read (an HTML error page saved as .png, a bad or short ATF header)
// answer null with the reason in *error, so the queue reports the failure to
// the URL's listeners instead of the exception ending the game. So does a
// picture whose decoded pixels would pass the session's total of texture
// bytes (QXContext::limits.textureBytes), charged from its header before
// anything decodes it. The texture keeps pointing at bytes, which must
// outlive it.
QXTexture* createTextureFromFileBytes(QXByteArray* bytes, std::string* error = nullptr);
