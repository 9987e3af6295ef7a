// A spell checker library that lacks sc_load_language: the framework must
// not keep it. Its other entry points answer something no neutral value is.

#define SC_EXPORT extern "C" __attribute__((visibility("default")))

SC_EXPORT int sc_is_misspelled(const char* word, int length, int reserved);
SC_EXPORT int sc_find_misspelling(const char* text, int length, int* position, int* words_checked, int reserved);
SC_EXPORT int sc_get_language();
SC_EXPORT const char* sc_version();

SC_EXPORT int sc_is_misspelled(const char*, int, int) { return 0; }
SC_EXPORT int sc_find_misspelling(const char*, int, int* position, int* words_checked, int)
{
    *position = 0;
    *words_checked = 99;
    return 5;
}
SC_EXPORT int sc_get_language() { return 7; }
SC_EXPORT const char* sc_version() { return "no language"; }
