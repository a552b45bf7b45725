#include "platform/input/QXTouchProcessor.h"

QXTouchProcessor* QXTouchProcessor::sInstance = nullptr;

QXTouchProcessor::QXTouchProcessor()
{
    sInstance = this;
}

QXTouchProcessor::~QXTouchProcessor()
{
    if (sInstance == this)
        sInstance = nullptr;
}
