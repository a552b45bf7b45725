/*
 * Moves one weather record between a QXSceneWeather and its XML element. Reading goes field by
 * field through small helpers that test for the child element, parse its text and fall back to
 * what the record already holds, so the caller's record supplies the defaults. Writing mirrors it
 * with the same element names, and those names are the only link between the two directions: a
 * renamed or added field has to change in both. Neither direction keeps any state between calls.
 */
#include "world/QXSceneWeatherXML.h"

#include <memory>
#include <string>

#include "core/QXUtils.h"
#include "core/QXXML.h"
#include "world/QXScenePath.h"
#include "world/QXSceneRecordXML.h"
#include "world/QXSceneWeather.h"

namespace QXSceneWeatherXML {

namespace {

using QXSceneRecordXML::hasChild;
using QXSceneRecordXML::readNumber;

// Red, green and blue; the alpha of a weather colour is always 1.
void readColour(QXXML* node, const std::string& name, QXColor& value)
{
    // Without this test a missing element would be parsed as an empty list and turn the colour
    // black instead of keeping the default.
    if (!hasChild(node, name))
        return;
    float v[3];
    // The count of 3 limits what is taken from the text to red, green and blue.
    QXSceneRecordXML::parseNumbers(node->read(name), v, 3);
    using QXSceneRecordXML::finiteOr;
    // Each component falls back on its own: if only green is not finite, red and blue still come
    // from the document and green keeps its old value. The alpha the record had before is replaced
    // by 1.
    value = QXColor(finiteOr(v[0], value.r), finiteOr(v[1], value.g), finiteOr(v[2], value.b), 1.0f);
}

// Works as readColour does, but for two components and in place, so x can change while y keeps its
// default.
void readPair(QXXML* node, const std::string& name, QXVector2& value)
{
    if (!hasChild(node, name))
        return;
    float v[2];
    QXSceneRecordXML::parseNumbers(node->read(name), v, 2);
    value.x = QXSceneRecordXML::finiteOr(v[0], value.x);
    value.y = QXSceneRecordXML::finiteOr(v[1], value.y);
}

void writePair(QXXML* node, const std::string& name, const QXVector2& value)
{
    // The order x, then y is the one readPair assigns the pieces in; swapping it here would
    // exchange the two values on the next load.
    const float v[2] = {value.x, value.y};
    node->write(name, QXSceneRecordXML::joinNumbers(v, 2));
}

// A missing integer or number reads as 0, like an empty one (vectors,
// pairs and colours that are missing keep the record's default); a number
// that is not finite keeps the default.
void readInteger(QXXML* node, const std::string& name, int& value)
{
    value = node->readInt(name);
}

void writeNumber(QXXML* node, const std::string& name, float value)
{
    node->write(name, QXUtils::toText(value));
}

// A missing element leaves the url as it was and does not pass it through confine; a present one,
// even when empty, replaces it with what confine returns for this document.
void readUrl(QXXML* node, const std::string& name, const std::string& documentUrl, std::string& value)
{
    if (hasChild(node, name))
        value = QXScenePath::confine(documentUrl, node->read(name));
}

}  // namespace

void readWeather(QXXML* node, const std::string& documentUrl, QXSceneWeather& weather)
{
    // A null node leaves the whole record untouched, the id included.
    if (!node)
        return;
    // The id is an attribute, so it is fetched with getInt and not with the child element helpers.
    // It is assigned without a presence test, so a record that is filled a second time does not
    // keep its earlier id.
    weather.mID = node->getInt("id");
    QXSceneRecordXML::readVector(node, "lightDirection", weather.mLightDirection);
    QXSceneRecordXML::readVector(node, "specularDirection", weather.mSpecularDirection);
    readColour(node, "diffuseColour", weather.mDiffuseColour);
    readColour(node, "specularColour", weather.mSpecularColour);
    readInteger(node, "specularPower", weather.mSpecularPower);
    readColour(node, "ambientColour", weather.mAmbientColour);
    readColour(node, "fogColour", weather.mFogColour);
    readPair(node, "fogParams", weather.mFogParams);
    // The element names say "vfog" where the record says volume fog; the text must stay as it is
    // for existing documents to load.
    readColour(node, "vfogColour", weather.mVolumeFogColour);
    readPair(node, "vfogParams", weather.mVolumeFogParams);
    readColour(node, "cameraLampColour", weather.mCameraLampColour);
    readInteger(node, "cameraLampRange", weather.mCameraLampRange);
    // Each of the five urls goes through readUrl and not a plain read, so that a path in the
    // document is confined before it reaches the record. A new url field needs the same route.
    readUrl(node, "weatherEffectUrl", documentUrl, weather.mWeatherEffectUrl);
    readNumber(node, "weatherEffectWidth", weather.mWeatherEffectWidth);
    readNumber(node, "weatherEffectHeight", weather.mWeatherEffectHeight);
    readUrl(node, "screenEffectUrl", documentUrl, weather.mScreenEffectUrl);
    readNumber(node, "screenEffectWidth", weather.mScreenEffectWidth);
    readNumber(node, "screenEffectHeight", weather.mScreenEffectHeight);
    readUrl(node, "lightningEffectUrl", documentUrl, weather.mLightningEffectUrl);
    readNumber(node, "lightningEffectStrength", weather.mLightningEffectStrength);
    readNumber(node, "lightningEffectInterval", weather.mLightningEffectInterval);
    readUrl(node, "haloEffectUrl", documentUrl, weather.mHaloEffectUrl);
    readNumber(node, "haloEffectDistance", weather.mHaloEffectDistance);
    readNumber(node, "haloEffectLength", weather.mHaloEffectLength);
    readUrl(node, "floorEffectUrl", documentUrl, weather.mFloorEffectUrl);
    readNumber(node, "floorEffectRange", weather.mFloorEffectRange);
    readNumber(node, "floorEffectDensity", weather.mFloorEffectDensity);
    readUrl(node, "skyboxUrl", documentUrl, weather.mSkyboxUrl);
    readNumber(node, "skyboxScale", weather.mSkyboxScale);
    readNumber(node, "skyboxRotSpeed", weather.mSkyboxRotSpeed);
}

void writeWeather(QXXML* node, const QXSceneWeather& weather)
{
    // A null node is ignored, as in readWeather, and nothing is written.
    if (!node)
        return;
    node->setInt("id", weather.mID);
    QXSceneRecordXML::writeVector(node, "lightDirection", weather.mLightDirection);
    QXSceneRecordXML::writeVector(node, "specularDirection", weather.mSpecularDirection);
    QXSceneRecordXML::writeColour(node, "diffuseColour", weather.mDiffuseColour);
    QXSceneRecordXML::writeColour(node, "specularColour", weather.mSpecularColour);
    node->writeInt("specularPower", weather.mSpecularPower);
    QXSceneRecordXML::writeColour(node, "ambientColour", weather.mAmbientColour);
    QXSceneRecordXML::writeColour(node, "fogColour", weather.mFogColour);
    writePair(node, "fogParams", weather.mFogParams);
    QXSceneRecordXML::writeColour(node, "vfogColour", weather.mVolumeFogColour);
    writePair(node, "vfogParams", weather.mVolumeFogParams);
    QXSceneRecordXML::writeColour(node, "cameraLampColour", weather.mCameraLampColour);
    // The same text as a number for every range a float holds exactly; past
    // that a float would round it, and the file would read back another one.
    node->writeInt("cameraLampRange", weather.mCameraLampRange);
    // Urls are written just as the record holds them. After readWeather that is the confined form,
    // which may differ from the text in the source document, and it passes through confine again
    // on the next load.
    node->write("weatherEffectUrl", weather.mWeatherEffectUrl);
    writeNumber(node, "weatherEffectWidth", weather.mWeatherEffectWidth);
    writeNumber(node, "weatherEffectHeight", weather.mWeatherEffectHeight);
    node->write("screenEffectUrl", weather.mScreenEffectUrl);
    writeNumber(node, "screenEffectWidth", weather.mScreenEffectWidth);
    writeNumber(node, "screenEffectHeight", weather.mScreenEffectHeight);
    node->write("lightningEffectUrl", weather.mLightningEffectUrl);
    writeNumber(node, "lightningEffectStrength", weather.mLightningEffectStrength);
    writeNumber(node, "lightningEffectInterval", weather.mLightningEffectInterval);
    node->write("haloEffectUrl", weather.mHaloEffectUrl);
    writeNumber(node, "haloEffectDistance", weather.mHaloEffectDistance);
    writeNumber(node, "haloEffectLength", weather.mHaloEffectLength);
    node->write("floorEffectUrl", weather.mFloorEffectUrl);
    writeNumber(node, "floorEffectRange", weather.mFloorEffectRange);
    writeNumber(node, "floorEffectDensity", weather.mFloorEffectDensity);
    node->write("skyboxUrl", weather.mSkyboxUrl);
    writeNumber(node, "skyboxScale", weather.mSkyboxScale);
    writeNumber(node, "skyboxRotSpeed", weather.mSkyboxRotSpeed);
}

}  // namespace QXSceneWeatherXML
