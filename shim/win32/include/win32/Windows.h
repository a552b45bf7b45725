// Everything of the Win32 stand-in in one include.
#pragma once

#include "win32/Imm.h"
#include "win32/Io.h"
#include "win32/SdlWindowBridge.h"
#include "win32/WinBase.h"
#include "win32/WinNls.h"
#include "win32/WinTypes.h"
#include "win32/WinUser.h"
