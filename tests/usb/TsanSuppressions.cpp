// ThreadSanitizer suppressions of the tests against emulated USB devices,
// read by the runtime at start-up. umockdev, GLib (with GObject, GIO and libffi,
// which call our handlers) and libudev are not built
// with ThreadSanitizer, and GLib's own locks are invisible to it: the memory
// calls made from inside these libraries (their strings, their testbed
// lists, their exit handlers) are not checked. Everything our code does,
// also inside umockdev's callbacks, still is.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libumockdev.so.0\n"
           "called_from_lib:libglib-2.0.so.0\n"
           "called_from_lib:libgobject-2.0.so.0\n"
           "called_from_lib:libgio-2.0.so.0\n"
           "called_from_lib:libffi.so.8\n"
           "called_from_lib:libudev.so.1\n";
}
