#include "display/startup.h"

int main(int argc, char** argv) {
    return VortexaMain(argc, argv);
}
