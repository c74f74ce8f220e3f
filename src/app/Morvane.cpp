// Program entry: no argument starts the wizard, any argument a console run.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("morvane 0.1.0\n");
        return 0;
    }
    std::printf("Morvane: the conversion is not built yet.\n");
    return 0;
}
