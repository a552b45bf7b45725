#pragma once

#include <string>

class QXSceneWeather;
class QXXML;

// The "weather" elements of scene documents: the id attribute and one child
// element per field. Documents come from outside: a missing element keeps
// the record's value (a default record keeps its defaults), a list with
// fewer pieces reads the missing ones as 0, and sizes of 0 are left for the
// weather set to treat as "no snapping, scale 1".
namespace QXSceneWeatherXML {

// Fills weather from one "weather" element; a missing id reads as 0. The
// effect and skybox urls are confined as the document's other paths are
// (documentUrl: where they are confined to).
void readWeather(QXXML* node, const std::string& documentUrl, QXSceneWeather& weather);
// Writes the id attribute and every field as a child element, in the
// document's order.
void writeWeather(QXXML* node, const QXSceneWeather& weather);

}  // namespace QXSceneWeatherXML
