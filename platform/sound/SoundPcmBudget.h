#pragma once

#include "core/QXByteBudget.h"

// The PCM every sound of the game holds, as one total: each file's decoded
// buffer is charged once, however many sounds play it, from the moment its
// decode knows its size until the last sound of it lets go. Decode workers
// take their share before they allocate the buffer.
using SoundPcmBudget = QXByteBudget;
