#pragma once

#include <string>

class QXLamp;
class QXSceneObj;
class QXXML;
struct QXColor;
struct QXVector3;

// The "lamp" and "sceneObj" elements of scene documents, and the value
// syntax they share with the rest of the document: numbers joined by ",",
// integer and flag texts. Documents come from outside: a list with fewer
// pieces than asked for reads the missing ones as 0 and never reads past
// its end; a missing element keeps the record's value.
namespace QXSceneRecordXML {

// Reads up to count comma-separated numbers; missing pieces are 0. Returns
// the number of pieces the text had.
int parseNumbers(const std::string& text, float* out, int count);
std::string joinNumbers(const float* values, int count);

bool hasChild(QXXML* node, const std::string& name);
// A piece that is not a finite number (nan, inf, a float's overflow) is
// refused: that component keeps the value it had, the record's default.
float finiteOr(float value, float fallback);
// Missing element: value unchanged.
void readVector(QXXML* node, const std::string& name, QXVector3& value);
void writeVector(QXXML* node, const std::string& name, const QXVector3& value);
// Three or more pieces: r, g, b and alpha 1; fewer: piece 0 as an integer
// 0xRRGGBB into r, g, b, alpha kept. Missing element: value unchanged.
void readObjectColour(QXXML* node, const std::string& name, QXColor& value);
void writeColour(QXXML* node, const std::string& name, const QXColor& value);
// Numbers that are not finite keep the value. Missing element: 0.
void readNumber(QXXML* node, const std::string& name, float& value);
// True only for the integer 1.
bool readFlag(QXXML* node, const std::string& name);

// documentUrl: where the paths of the document are confined to.
void readLamp(QXXML* node, const std::string& documentUrl, QXLamp& lamp);
// From the record's fields; a marker entity still alive gives its url,
// name, colour and position first (the editor moves markers).
void writeLamp(QXXML* node, QXLamp& lamp);
void readSceneObj(QXXML* node, const std::string& documentUrl, QXSceneObj& record);
// From the record's fields; an entity still alive gives its mesh url, skin,
// texture transform, "type", name, transform and colour first (the editor
// moves entities, and scripts hand in entities of their own).
void writeSceneObj(QXXML* node, QXSceneObj& record);

}  // namespace QXSceneRecordXML
