// fontconfig keeps its configuration and caches until the process ends (Qt never calls FcFini),
// which the exit-time leak check would report for every test that lays out text.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
