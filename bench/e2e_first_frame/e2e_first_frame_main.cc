// Starts e2e_first_frame.py with the demo driver of this build, passing on
// the arguments (--runs N, --out DIR).
#include <unistd.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  std::vector<char*> args = {const_cast<char*>("/usr/bin/python3"), const_cast<char*>("-B"),
                             const_cast<char*>(ZELK_E2E_FIRST_FRAME_SCRIPT),
                             const_cast<char*>("--driver"), const_cast<char*>(ZELK_DEMO_DRIVER)};
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  execv(args[0], args.data());
  std::perror("e2e_first_frame: cannot start /usr/bin/python3");
  return 1;
}
