#include "shell/application.h"

int main(int argc, char** argv) { return calmora::run(std::vector<std::string>(argv, argv + argc)); }
