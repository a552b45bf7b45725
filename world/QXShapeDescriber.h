#pragma once

class QXDisplayObject;
struct QXShapeDrawInfo;

// Tells the draw path what a shape holds; installed by the world module.
struct QXShapeDescriber {
    static bool describe(QXDisplayObject* object, QXShapeDrawInfo& out);
};
