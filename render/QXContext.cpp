#include "render/QXContext.h"

QXContext* QXContext::instance = nullptr;
bool QXContext::frameEnded = true;

QXContext::~QXContext()
{
    if (instance == this)
        instance = nullptr;
}
