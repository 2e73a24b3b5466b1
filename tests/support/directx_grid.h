// A flat grid of side x side quads, two triangles each, as a DirectX text
// file: a mesh of any size in a few bytes of code, for the memory and limit
// checks of the tests and benchmarks.
#pragma once

#include <string>

namespace zv::test {

inline std::string DirectXGrid(int side) {
    std::string t = "xof 0302txt 0032\nMesh Grid {\n" + std::to_string((side + 1) * (side + 1)) + ";\n";
    for (int y = 0; y <= side; ++y)
        for (int x = 0; x <= side; ++x) t += std::to_string(x) + ";" + std::to_string(y) + ";0;,\n";
    t.resize(t.size() - 2);
    t += ";\n" + std::to_string(2 * side * side) + ";\n";
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const int a = y * (side + 1) + x, b = a + 1, c = a + side + 1, d = c + 1;
            t += "3;" + std::to_string(a) + "," + std::to_string(c) + "," + std::to_string(b) + ";,\n";
            t += "3;" + std::to_string(b) + "," + std::to_string(c) + "," + std::to_string(d) + ";,\n";
        }
    t.resize(t.size() - 2);
    return t + ";\n}\n";
}

}  // namespace zv::test
