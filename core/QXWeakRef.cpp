#include "core/QXWeakRef.h"

QXWeakTarget::Block* QXWeakTarget::weakBlock() const
{
    if (!mWeakBlock)
        mWeakBlock = new Block();
    return mWeakBlock;
}

void QXWeakTarget::freeBlock(Block* block)
{
    delete block;
}

QXWeakTarget::~QXWeakTarget()
{
    if (!mWeakBlock)
        return;
    if (mWeakBlock->refs == 0)
        delete mWeakBlock;
    else
        mWeakBlock->alive = false;
}
