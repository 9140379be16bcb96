// fontconfig 2.14 keeps a few blocks of its configuration unreachable after loading it; they
// are allocated once per process, so the leak checker is told to ignore that library. Weak, so
// that another test folder of this executable may carry the same definition.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
