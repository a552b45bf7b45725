#pragma once

#include "core/QXWeakRef.h"

class QXTextField;

// One block of lines of a text area after its first: the field is owned by
// the area (not a child of the display tree) and shows firstLine onward.
struct QXTextSlice {
    QXWeakRef<QXTextField> field;
    int firstLine = 0;
};
