// Debian's libx265 leaks one small block in every encoder it opens (inside x265_malloc, out of
// our reach); the leak checker is told to ignore that library's own allocations only.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libx265.so\n";
}
