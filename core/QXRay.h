#pragma once

#include "core/QXVector3.h"
#include "core/QXVector4.h"

// A picking ray; `result` receives the triangle test's hit data.
struct QXRay {
    QXVector3 orig;
    QXVector3 dir;
    QXVector4 result;

    void reset() { *this = QXRay(); }
    // orig + dir * t into out, or into the shared point temporary when out
    // is null; callers that keep the point copy it before the next call.
    QXVector3* getPoint(float t, QXVector3* out = nullptr) const
    {
        QXVector3* r = out ? out : &sPointTemp;
        r->setVal(orig.x + dir.x * t, orig.y + dir.y * t, orig.z + dir.z * t);
        return r;
    }

    static inline QXVector3 sPointTemp;
};
