// The leak checker's suppressions for what X, GL, D-Bus and the audio libraries keep
// until exit, also when the program runs outside ctest.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEL_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUORVEL_ASAN 1
#endif

#ifdef QUORVEL_ASAN
extern "C" const char* __lsan_default_options()
{
    return "suppressions=" QUORVEL_SOURCE_DIR "tests/lsan.supp";
}
#endif
