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
};
