// Stands in for an update installer: writes the arguments it was started with beside itself.
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    std::string self = argv[0];
    const std::string folder = self.substr(0, self.find_last_of('/') + 1);
    std::ofstream out(folder + "installer-args.txt");
    for (int i = 1; i < argc; ++i)
        out << argv[i] << '\n';
    return 0;
}
