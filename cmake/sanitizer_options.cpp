// The sanitizer build's run-time options, compiled into each of its programs so that a run
// by hand gets them as the tests do; ASAN_OPTIONS and LSAN_OPTIONS still override them.
//  - what X, GL, D-Bus and the audio libraries keep until exit is not ours to free
//    (tests/lsan.supp);
//  - tests that feed huge sizes want a null answer, not an abort;
//  - GCC 12's runtime reads a bogus address through its __tls_get_addr interceptor when a
//    dynamic TLS block starts at one offset within a page, and the leak checker's tracer
//    then crashes at exit now and then (more often with Mesa's threads): not intercepted.
extern "C" const char* __lsan_default_options()
{
    return "suppressions=" QUORVEL_LSAN_SUPPRESSIONS ":intercept_tls_get_addr=0";
}

extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1:intercept_tls_get_addr=0";
}
