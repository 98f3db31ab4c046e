/*
 * Starts edition 0.8b with UTF-8 arguments, the program name removed; Windows delivers them in
 * UTF-16.
 */
#include "driver/folimar_main.hpp"

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) {
    return folimar::folimarMain(folimar::Edition::v0_8b, folimar::programArguments(argc, argv));
}
#else
int main(int argc, char** argv) {
    return folimar::folimarMain(folimar::Edition::v0_8b, folimar::programArguments(argc, argv));
}
#endif
