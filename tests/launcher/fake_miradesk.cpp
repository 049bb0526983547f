// Stands in for the main program in launcher tests: it records that it was
// started, with how many arguments and in which folder, one record per start.
#include <filesystem>
#include <fstream>

int main(int argc, char *argv[])
{
    std::ofstream marker("miradesk-started.txt", std::ios::app);
    marker << "arguments=" << (argc - 1) << "\n"
           << "folder=" << std::filesystem::current_path().string() << "\n";
    return 0;
}
