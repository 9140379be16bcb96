// The web view tests start the real web engine, whose Chromium code (outside our reach) deletes
// some objects through a base of another size and keeps blocks until the process ends; these two
// reports are turned off here only, where that code runs. The rest is as in every test program.
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0:new_delete_type_mismatch=0";
}

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libx265.so\nleak:swrast_dri.so\nleak:libQt6WebEngineCore."
           "so\n";
}
