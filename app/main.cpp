#include <cstdio>

// Placeholder entry until the application shell lands: prints the version
// banner the engine starts with.
int main(int, char**) {
  std::printf("QXENGINE[VERSION:%s]\n", "1.0.4");
  return 0;
}
