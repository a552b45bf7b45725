/*
 * Carries lamp and scene object records between memory and their XML elements. Vectors, colours
 * and the strength are checked for finite values and laid over what the record already holds, so a
 * record needs its defaults in place before it is read. On the way out the live marker or entity
 * is first copied back into the record, and the elements are then written from the record alone; a
 * save therefore also brings the record up to date. Number lists pass through one splitter and one
 * joiner, which keeps both directions in the same syntax.
 */
#include "world/QXSceneRecordXML.h"

#include <cmath>
#include <memory>

#include "character/QXEntity.h"
#include "core/QXColor.h"
#include "core/QXUtils.h"
#include "core/QXVector3.h"
#include "core/QXXML.h"
#include "model/QXMovable.h"
#include "model/QXObj3D.h"
#include "world/QXLamp.h"
#include "world/QXSceneObj.h"
#include "world/QXScenePath.h"

namespace QXSceneRecordXML {

int parseNumbers(const std::string& text, float* out, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = 0.0f;
    // The loop below takes a piece before it looks for a comma, so it would count an empty text as
    // one piece instead of none.
    if (text.empty())
        return 0;
    int pieces = 0;
    std::size_t at = 0;
    while (true) {
        const std::size_t comma = text.find(',', at);
        const std::size_t end = comma == std::string::npos ? text.size() : comma;
        // Pieces past count are counted but not stored, so the result can exceed count: "1,2,3,4"
        // with count 3 fills 1, 2, 3 and returns 4, while "1,2" returns 2 and leaves the last slot
        // at 0.
        if (pieces < count)
            out[pieces] = QXXML::textToNumber(text.substr(at, end - at));
        ++pieces;
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    return pieces;
}

std::string joinNumbers(const float* values, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i)
            out += ',';
        out += QXUtils::toText(values[i]);
    }
    return out;
}

bool hasChild(QXXML* node, const std::string& name)
{
    if (!node)
        return false;
    // The node that element() returns is owned here and freed on return; a null one and one with
    // no element behind it both count as missing.
    std::unique_ptr<QXXML> child(node->element(name));
    return child && child->hasElement();
}

float finiteOr(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}

void readNumber(QXXML* node, const std::string& name, float& value)
{
    value = finiteOr(node->readNumber(name), value);
}

void readVector(QXXML* node, const std::string& name, QXVector3& value)
{
    if (!hasChild(node, name))
        return;
    float v[3];
    parseNumbers(node->read(name), v, 3);
    // Only a piece that is not finite keeps its old component. An absent piece is already 0 by
    // now, so "4,5" read over (1, 1, 1) gives (4, 5, 0).
    value.x = finiteOr(v[0], value.x);
    value.y = finiteOr(v[1], value.y);
    value.z = finiteOr(v[2], value.z);
}

void writeVector(QXXML* node, const std::string& name, const QXVector3& value)
{
    const float v[3] = {value.x, value.y, value.z};
    node->write(name, joinNumbers(v, 3));
}

void readObjectColour(QXXML* node, const std::string& name, QXColor& value)
{
    if (!hasChild(node, name))
        return;
    const std::string text = node->read(name);
    float v[3];
    if (parseNumbers(text, v, 3) >= 3) {
        value.r = finiteOr(v[0], value.r);
        value.g = finiteOr(v[1], value.g);
        value.b = finiteOr(v[2], value.b);
        value.a = 1.0f;
        return;
    }
    // Without a comma the position is npos and substr takes the whole text. 16744448 is 0xFF8000
    // and gives r 1, g 128/255 (about 0.5) and b 0. The unsigned type keeps a sign out of the
    // shifts.
    const std::size_t comma = text.find(',');
    const uint32_t rgb = static_cast<uint32_t>(QXXML::textToInt(text.substr(0, comma)));
    value.r = static_cast<float>((rgb >> 16) & 0xFF) / 255.0f;
    value.g = static_cast<float>((rgb >> 8) & 0xFF) / 255.0f;
    value.b = static_cast<float>(rgb & 0xFF) / 255.0f;
}

void writeColour(QXXML* node, const std::string& name, const QXColor& value)
{
    // Alpha is not stored; the three pieces written here read back with alpha 1.
    const float v[3] = {value.r, value.g, value.b};
    node->write(name, joinNumbers(v, 3));
}

bool readFlag(QXXML* node, const std::string& name)
{
    return node->readInt(name) == 1;
}

void readLamp(QXXML* node, const std::string& documentUrl, QXLamp& lamp)
{
    lamp.name = node->read("name");
    lamp.file = QXScenePath::confine(documentUrl, node->read("file"));
    readVector(node, "position", lamp.position);
    readObjectColour(node, "color", lamp.color);
    // Missing numbers read as 0, like empty ones.
    lamp.range = node->readInt("range");
    readNumber(node, "strength", lamp.strength);
}

void writeLamp(QXXML* node, QXLamp& lamp)
{
    // This has to come before the writes below, which look at the record only. Range and strength
    // are not taken from the marker, so the record's own values are saved.
    if (QXObj3D* marker = lamp.obj.get()) {
        if (auto* movable = dynamic_cast<QXMovable*>(marker)) {
            const std::string url = movable->getMeshUrl();
            // A marker with no mesh url leaves the record's file as it was, so the path is not
            // replaced by an empty one.
            if (!url.empty())
                lamp.file = url;
        }
        lamp.name = marker->name;
        lamp.color = QXColor{marker->color.r, marker->color.g, marker->color.b, lamp.color.a};
        lamp.position = QXVector3(marker->x, marker->y, marker->z);
    }
    node->write("file", lamp.file);
    node->write("name", lamp.name);
    writeColour(node, "color", lamp.color);
    writeVector(node, "position", lamp.position);
    node->writeInt("range", lamp.range);
    node->write("strength", QXUtils::toText(lamp.strength));
}

void readSceneObj(QXXML* node, const std::string& documentUrl, QXSceneObj& record)
{
    record.name = node->read("name");
    record.file = QXScenePath::confine(documentUrl, node->read("file"));
    record.texture = node->read("texture");
    record.uvtrans = node->read("uvtrans");
    record.type = node->readInt("type");
    // Flags are assigned outright, so anything but 1 clears them, while the vectors and the colour
    // keep the record's value when their element is missing.
    record.specular = readFlag(node, "specular");
    readVector(node, "position", record.position);
    readVector(node, "rotate", record.rotate);
    readVector(node, "scale", record.scale);
    readObjectColour(node, "color", record.color);
    record.showShadow = readFlag(node, "showShadow");
    record.receiveShadow = readFlag(node, "receiveShadow");
    record.openReflection = readFlag(node, "openReflection");
    record.openBake = readFlag(node, "openBake");
}

void writeSceneObj(QXXML* node, QXSceneObj& record)
{
    if (QXObj3D* entity = record.obj.get()) {
        // What is copied depends on the entity's class: any object gives type, name, transform and
        // colour, a QXMovable also its mesh url and skin, a QXEntity also its texture transform.
        // Where a cast fails, the record's own values are written. The flags come from the record
        // in every case.
        if (auto* movable = dynamic_cast<QXMovable*>(entity)) {
            const std::string url = movable->getMeshUrl();
            if (!url.empty())
                record.file = url;
            // The skin and the texture transform are the entity's: an
            // entity handed to the scene by a script never had them in
            // the record.
            record.texture = movable->getSkinMtrl();
        }
        if (auto* model = dynamic_cast<QXEntity*>(entity))
            record.uvtrans = model->getUVtransform();
        record.type = entity->getIntData("type");
        record.name = entity->name;
        record.position = QXVector3(entity->x, entity->y, entity->z);
        record.rotate = QXVector3(entity->rotationX, entity->rotationY, entity->rotationZ);
        record.scale = QXVector3(entity->scaleX, entity->scaleY, entity->scaleZ);
        record.color = QXColor{entity->color.r, entity->color.g, entity->color.b, record.color.a};
    }
    node->write("file", record.file);
    node->write("texture", record.texture);
    node->write("uvtrans", record.uvtrans);
    node->writeInt("type", record.type);
    // Flags are written as exactly 1 or 0 because readFlag takes no other number as true.
    node->writeInt("specular", record.specular ? 1 : 0);
    node->write("name", record.name);
    writeVector(node, "position", record.position);
    writeVector(node, "rotate", record.rotate);
    writeVector(node, "scale", record.scale);
    writeColour(node, "color", record.color);
    node->writeInt("showShadow", record.showShadow ? 1 : 0);
    node->writeInt("receiveShadow", record.receiveShadow ? 1 : 0);
    node->writeInt("openReflection", record.openReflection ? 1 : 0);
    node->writeInt("openBake", record.openBake ? 1 : 0);
}

}  // namespace QXSceneRecordXML
