#pragma once

#include <string>

class QXXML;
struct QXColor;
struct QXVector3;

// The value syntax of particle files: lists of numbers joined by ",".
// Particle files are downloaded content, so a list with fewer pieces than
// asked for reads the missing ones as 0 and never reads past its end.
namespace particlexml {

// Reads up to count numbers of text into out; missing pieces are 0.
void parseNumbers(const std::string& text, float* out, int count);
// Joined with "%.2f" (fixed) or QXUtils::toText (trimmed).
std::string joinFixed(const float* values, int count);
std::string joinText(const float* values, int count);

// True when node has a child element of that name.
bool hasChild(QXXML* node, const std::string& name);

// Missing element or pieces: 0.
QXVector3 readVector(QXXML* node, const std::string& name);
QXColor readColour(QXXML* node, const std::string& name);
// A missing element keeps the value; missing pieces of a present one are 0.
void readVectorKeep(QXXML* node, const std::string& name, QXVector3& value);
void readColourKeep(QXXML* node, const std::string& name, QXColor& value);
void writeVectorFixed(QXXML* node, const std::string& name, const QXVector3& value);
void writeVectorText(QXXML* node, const std::string& name, const QXVector3& value);
void writeColourFixed(QXXML* node, const std::string& name, const QXColor& value);
void writeColourText(QXXML* node, const std::string& name, const QXColor& value);
// Flags are on only for the integer 1.
bool readFlag(QXXML* node, const std::string& name);

}  // namespace particlexml
