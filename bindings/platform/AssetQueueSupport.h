#pragma once

#include <string>
#include <vector>

#include "assets/QXAssets.h"
#include "assets/QXPackFile.h"
#include "bindings/BindingSupport.h"
#include "core/QXByteArray.h"
#include "core/QXConfigFile.h"
#include "core/QXFunction.h"
#include "core/QXObject.h"
#include "core/QXTextLines.h"
#include "core/QXXML.h"

// The resources the queue keeps as engine objects of libraries above this
// one; scripts see them under their own class names. The queue holds each as
// its QXObject, which every object class has as its first and only base, so
// the address is the object's.
class QXTexture;
class QXMesh;
class QXSkeleton;
class QXAnimationSet;
class QXMap;
class QXTerrainObj;
// The script type of a loaded text's lines, "vector<String>": the queue keeps
// them as one block of text (QXTextLines), which scripts hold without members.
using String = std::string;
template <class T>
using vector = QXTextLines;

// QXAssets members whose script form differs from the engine call; named as
// the script sees them so that their error texts name the script function.
namespace assetsapi {

template <class T>
T* asScriptType(QXObject* object)
{
    return reinterpret_cast<T*>(object);
}

inline QXAssets* assetsInstance()
{
    return QXAssets::instance;
}

inline void DUMP()
{
    QXAssets::DUMP("");
}

inline void DUMP(std::string& kind)
{
    QXAssets::DUMP(kind);
}

inline void loadFile(QXAssets* assets, std::string& url)
{
    assets->loadFile(url, QXFunction(), 0);
}

inline void loadTexture(QXAssets* assets, std::string& url, std::string& alias)
{
    assets->loadTexture(url, alias, QXFunction(), 0);
}

inline QXTexture* getTexture(QXAssets* assets, std::string& url)
{
    return asScriptType<QXTexture>(assets->getTexture(url));
}

inline QXMesh* getMesh(QXAssets* assets, std::string& url)
{
    return asScriptType<QXMesh>(assets->getMesh(url));
}

inline QXSkeleton* getSkeleton(QXAssets* assets, std::string& url)
{
    return asScriptType<QXSkeleton>(assets->getSkeleton(url));
}

inline QXAnimationSet* getAnimationSet(QXAssets* assets, std::string& url)
{
    return asScriptType<QXAnimationSet>(assets->getAnimationSet(url));
}

inline QXMap* getMap(QXAssets* assets, std::string& url)
{
    return asScriptType<QXMap>(assets->getMap(url));
}

inline QXTerrainObj* getTerrainObj(QXAssets* assets, std::string& url)
{
    return asScriptType<QXTerrainObj>(assets->getTerrainObj(url));
}

// The queue's own list; scripts hold it without members of their own.
inline vector<String>* getLineText(QXAssets* assets, std::string& url)
{
    return const_cast<vector<String>*>(assets->getLineText(url));
}

}  // namespace assetsapi
