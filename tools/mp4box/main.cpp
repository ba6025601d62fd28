#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-version") == 0) {
      std::printf("mp4box (Fedatos) %s\n", FEDATOS_VERSION);
      return 0;
    }
  std::fprintf(stderr, "mp4box: sin implementar\n");
  return 1;
}
