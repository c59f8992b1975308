/*
 * Creates a uniquely named directory that is deleted with its owner, and reads whole files into
 * strings.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace calmora::test {

TempDir::TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "calmora-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so `templ` holds the real name only after this call.
    if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
}

TempDir::~TempDir() {
    // With an error code remove_all reports a failure there instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace calmora::test
