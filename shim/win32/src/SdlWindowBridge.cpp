#include "win32/SdlWindowBridge.h"

#include "HwndRecord.h"

SDL_Window* Win32Shim_GetSDLWindow(HWND hwnd) {
  return hwnd ? hwnd->sdlWindow : nullptr;
}

HWND Win32Shim_WrapSDLWindow(SDL_Window* window) {
  HWND hwnd = new HWND__();
  hwnd->sdlWindow = window;
  hwnd->wrapped = true;
  return hwnd;
}

void Win32Shim_ReleaseWrappedWindow(HWND hwnd) {
  if (hwnd && hwnd->wrapped) delete hwnd;
}
