#include "platform/input/QXTouchProcessor.h"

QXTouchProcessor* QXTouchProcessor::sInstance = nullptr;

QXTouchProcessor::QXTouchProcessor()
{
    sInstance = this;
    // The one instance of the run: never the script's to free.
    keepFromScripts();
}

QXTouchProcessor::~QXTouchProcessor()
{
    if (sInstance == this)
        sInstance = nullptr;
}
