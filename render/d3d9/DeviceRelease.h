#pragma once

// Gives back a device object's reference and forgets it; a null stays null.
template <class T>
void releaseDeviceObject(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}
