/*
 * Translates between comma-separated text in XML nodes and vectors, colours and flags. Reading
 * runs from the node's text through parseNumbers into a small array and then into the value;
 * writing fills such an array and joins it. The Keep readers first ask hasChild, so that an absent
 * element leaves the caller's default standing.
 */
#include "particles/ParticleXML.h"

#include <memory>

#include "core/QXColor.h"
#include "core/QXUtils.h"
#include "core/QXVector3.h"
#include "core/QXXML.h"

namespace particlexml {

// Always fills count entries and ignores surplus pieces. For "1,2" and count 3, start goes 0, 2,
// 4; as 4 is past the size of 3, the third entry becomes 0.
void parseNumbers(const std::string& text, float* out, int count)
{
    size_t start = 0;
    for (int i = 0; i < count; ++i) {
        // A start equal to the size is still a piece, the empty one after a trailing comma, and
        // substr accepts it. A start beyond the size would make substr throw, hence the step to
        // size + 1 after the last piece.
        if (start > text.size()) {
            out[i] = 0.0f;
            continue;
        }
        size_t comma = text.find(',', start);
        size_t end = comma == std::string::npos ? text.size() : comma;
        out[i] = QXXML::textToNumber(text.substr(start, end - start));
        start = comma == std::string::npos ? text.size() + 1 : comma + 1;
    }
}

// Rounds to two decimals, so 0.126 is stored as 0.13 and does not read back exactly.
std::string joinFixed(const float* values, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i)
            text += ',';
        text += QXUtils::toFixed(2, values[i]);
    }
    return text;
}

std::string joinText(const float* values, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i)
            text += ',';
        text += QXUtils::toText(values[i]);
    }
    return text;
}

bool hasChild(QXXML* node, const std::string& name)
{
    // The wrapper returned by element is deleted here. A non-null one is not enough: it must also
    // report that it holds an element.
    std::unique_ptr<QXXML> child(node->element(name));
    return child && child->hasElement();
}

QXVector3 readVector(QXXML* node, const std::string& name)
{
    float v[3];
    parseNumbers(node->read(name), v, 3);
    return QXVector3(v[0], v[1], v[2]);
}

QXColor readColour(QXXML* node, const std::string& name)
{
    float v[4];
    parseNumbers(node->read(name), v, 4);
    return QXColor(v[0], v[1], v[2], v[3]);
}

void readVectorKeep(QXXML* node, const std::string& name, QXVector3& value)
{
    if (hasChild(node, name))
        value = readVector(node, name);
}

void readColourKeep(QXXML* node, const std::string& name, QXColor& value)
{
    if (hasChild(node, name))
        value = readColour(node, name);
}

void writeVectorFixed(QXXML* node, const std::string& name, const QXVector3& value)
{
    const float v[3] = {value.x, value.y, value.z};
    node->write(name, joinFixed(v, 3));
}

void writeVectorText(QXXML* node, const std::string& name, const QXVector3& value)
{
    const float v[3] = {value.x, value.y, value.z};
    node->write(name, joinText(v, 3));
}

void writeColourFixed(QXXML* node, const std::string& name, const QXColor& value)
{
    const float v[4] = {value.r, value.g, value.b, value.a};
    node->write(name, joinFixed(v, 4));
}

void writeColourText(QXXML* node, const std::string& name, const QXColor& value)
{
    const float v[4] = {value.r, value.g, value.b, value.a};
    node->write(name, joinText(v, 4));
}

bool readFlag(QXXML* node, const std::string& name)
{
    return node->readInt(name) == 1;
}

}  // namespace particlexml
