// The sanitizer runtime's guess at where a dynamically loaded library's thread-locals lie (Mesa's
// LLVM, on every thread that draws) can read the allocator's own chunk header as their bounds, and
// the exit-time leak check's tracer then dies scanning that range; scripts/test says why turning
// the guess off loses nothing. Linked into every test executable, so that running one directly
// agrees.
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}

// Blocks that libraries outside our reach keep until the process ends, which the exit-time leak
// check would report for every test that touches them, with no frame of ours on the allocating
// stack: fontconfig keeps its configuration and caches once Qt or the font catalog has loaded it
// (nobody calls FcFini); libx265 keeps a few frame-filter buffers of every encoder it opened;
// Mesa's software rasteriser now and then leaves one block unreachable at exit under heavy load.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libx265.so\nleak:swrast_dri.so\n";
}
