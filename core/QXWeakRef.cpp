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
    if (mWeakBlock->refs == 0) {
        delete mWeakBlock;
    } else {
        mWeakBlock->alive = false;
        mWeakBlock->freed = true;
    }
}

void QXWeakTarget::expireWeakRefs()
{
    // The block stays with the object, dead: references taken from now on
    // read null too.
    weakBlock()->alive = false;
}
