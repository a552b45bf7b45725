// Built into every test binary that opens a GL window (qx_add_test WINDOW).
// The Mesa driver leaks at exit in frames LeakSanitizer cannot name once the
// driver is unloaded, so these binaries run without leak detection even when
// started by hand, outside ctest's environment.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}
