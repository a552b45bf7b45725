#pragma once

class QXProgram;

// The state set-up every draw starts with: program by id (with any
// ProgramVariant bits: the library program is bound, drawn in that form),
// culling, depth,
// depth bias, blend kind (QXRenderContext::BLEND_NORMAL, BLEND_ADD,
// BLEND_MUL, anything else opaque) and the stencil test and write. Answers
// the bound program; null (nothing is drawn until a program is bound again)
// for an id the library lacks or that failed to compile.
QXProgram* setupDraw(int programId, int blendKind, int cull, bool depthWrite, bool depthTest, bool stencilTest,
                     bool stencilWrite, bool depthBias);
