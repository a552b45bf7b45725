#pragma once

// The update of the off-screen maps, run by the grab image before it draws
// its own target (QXMapPasses): the shadow map while shadows are on and an
// update was asked for, then the reflection map while reflections are on and
// a water surface asked for one. Each is drawn with its pass flag raised, so
// every entity draws through that pass and the map's camera; the request is
// cleared whether or not the map had a target and a texture to draw.
void updateOffscreenMaps();
