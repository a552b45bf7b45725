/*
 * Keeps a map cell's picture out of mask drawing; otherwise QXImageAnim draws it.
 */
#include "world/QXMapUnit.h"

#include "render/QXRenderer.h"

QX_DEFINE_TYPE(QXMapUnit, QXImageAnim)

void QXMapUnit::render(QXRenderStateStack* stack)
{
    if (QXRenderer::sDrawingMask)
        return;
    QXImageAnim::render(stack);
}
