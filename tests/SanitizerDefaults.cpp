// The sanitizer runtime's guess at where a dynamically loaded library's thread-locals lie (Mesa's
// LLVM, on every thread that draws) can read the allocator's own chunk header as their bounds, and
// the exit-time leak check's tracer then dies scanning that range; scripts/test says why turning
// the guess off loses nothing. Linked into every test executable, so that running one directly
// agrees.
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
