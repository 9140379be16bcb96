// libx265 3.5 keeps a few frame-filter buffers after its encoder is closed (the HEVC test movies
// are encoded with it); they are the library's own, so the leak checker of the sanitizer builds
// is told to ignore them.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libx265.so\n";
}
