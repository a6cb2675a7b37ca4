#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--probe") {
      std::fputs("Aufruf: --probe <Minecraft-Ordner> [--mit-neoforge]\n", stderr);
      return 2;
    }
  }
  std::fputs("Vilm-Tronk: das Fenster kommt noch.\n", stderr);
  return 0;
}
