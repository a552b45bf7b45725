#pragma once

class QXComponent;
class QXRenderStateStack;
class QXShape;

// The outline drawn around a component while its show-grid switch is on:
// its edges and a handle on each corner, in red. One shape per component,
// kept until the component is disposed or gone.
struct QXComponentGrid {
    static void draw(QXComponent* component, QXRenderStateStack* stack);
    // The component's outline shape, or null before its first outline.
    static QXShape* shapeOf(QXComponent* component);
    // Drops the component's outline; its destructor calls it, so that no
    // outline has to look for the entries of components gone.
    static void forget(QXComponent* component);
};
