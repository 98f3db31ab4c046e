/*
 * Picks edition 0.8 and returns the run's exit code.
 */
#include "driver/folimar_main.hpp"

int main(int argc, char** argv) {
    return folimar::folimarMain(folimar::Edition::v0_8, argc, argv);
}
