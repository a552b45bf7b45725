// Script values of weather records are pointers into the scene's list, and
// the vectors and colours read from their fields point into the records: a
// record's deletion clears them all, so a script that kept one meets an
// invalid value instead of freed memory.
#include <tolua++.h>

#include "bindings/ScriptHost.h"
#include "bindings/ScriptObjectTracker.h"
#include "world/QXSceneWeather.h"

namespace {

void forgetRecord(QXSceneWeather* weather)
{
    lua_State* L = ScriptHost::state();
    if (!L || !weather)
        return;
    ScriptObjectTracker::forgetValue(L, weather, "QXSceneWeather");
    for (void* vector :
         {static_cast<void*>(&weather->mLightDirection), static_cast<void*>(&weather->mSpecularDirection)})
        ScriptObjectTracker::forgetValue(L, vector, "QXVector3");
    for (void* pair : {static_cast<void*>(&weather->mFogParams), static_cast<void*>(&weather->mVolumeFogParams)})
        ScriptObjectTracker::forgetValue(L, pair, "QXVector2");
    for (QXColor* colour : {&weather->mDiffuseColour, &weather->mSpecularColour, &weather->mAmbientColour,
                            &weather->mFogColour, &weather->mVolumeFogColour, &weather->mCameraLampColour})
        ScriptObjectTracker::forgetValue(L, colour, "QXColor");
}

}  // namespace

int tolua_world_weather_records_open(lua_State* L)
{
    static const int observer = QXSceneWeather::destroyObservers().add(&forgetRecord);
    (void)observer;
    return 1;
}
