// Defaults for the AddressSanitizer runtime of every program that opens OpenGL
// through Mesa (the test programs, the application tests and the game), linked
// into each of them by duomerge_sanitizer_defaults in the sanitizer builds.
//
// AddressSanitizer's runtime in clang 16 takes a dynamic TLS block that starts
// 16 bytes into a page for the layout of an old glibc and reads the block's
// start and size from the 16 bytes before it. llvmpipe's libLLVM has such a
// block on the heap, where those bytes are the allocator's chunk header, so
// when the heap happens to place it there (any change to the program or its
// environment may move it) the leak check at exit scans a nonsense range and
// crashes. The runtime keeps no dynamic TLS ranges when it does not intercept
// __tls_get_addr; the GL test programs' leak checks find nothing without them.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
#endif
#endif
