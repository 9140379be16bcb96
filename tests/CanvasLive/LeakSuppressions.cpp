// fontconfig keeps a few blocks of its configuration unreachable once Qt's font database has
// loaded it (the widget tests and the label text do); they are the library's own, so the leak
// checker of the sanitizer builds is told to ignore them.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
