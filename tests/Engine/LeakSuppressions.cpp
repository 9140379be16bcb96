// fontconfig 2.14 keeps a few blocks of its configuration unreachable after loading it; they
// are allocated once per process, so the leak checker is told to ignore that library. Mesa's
// software rasteriser now and then leaves one block of its own unreachable at exit (seen under
// heavy load, with no frame of ours on the allocating stack); it is ignored the same way.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:swrast_dri.so\n";
}
