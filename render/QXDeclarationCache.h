#pragma once

#include <map>

#include "core/QXObject.h"

class QXDeclaration;

// Vertex declarations by kind, built on first request from a fixed recipe
// and kept for the run (they survive device resets).
class QXDeclarationCache : public QXObject {
public:
    static QXDeclarationCache* instance();

    // Null for a kind without a recipe; the null is remembered too.
    QXDeclaration* getDeclaration(int kind);
    void dispose() override;
    ~QXDeclarationCache() override;

private:
    QXDeclarationCache() = default;
    std::map<int, QXDeclaration*> mDeclarations;
    // Draws mostly ask for the kind the draw before asked for.
    int mLastKind = 0;
    QXDeclaration* mLast = nullptr;
};
