// Unpacks arbitrary packages into a fresh folder. The input is the payload
// (deflated here, so the fuzzer works on the directory and names) unless its
// first byte is 'Z', when the rest is taken as the package bytes themselves.
// A failed unpack must leave the folder as it was; a successful one must leave
// exactly the listed files, each with its listed size, and nothing elsewhere.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "scene/package.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path root = [] {
        char tmpl[] = "/tmp/zv_fuzz_package_XXXXXX";
        return fs::path(::mkdtemp(tmpl));
    }();
    const fs::path target = root / "target";
    fs::remove_all(root / "target");
    fs::create_directories(target);
    std::ofstream(target / "sentinel") << "s";

    std::string package;
    if (size > 0 && data[0] == 'Z') {
        package.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    } else {
        uLongf n = compressBound(static_cast<uLong>(size));
        package.resize(n);
        compress2(reinterpret_cast<Bytef*>(package.data()), &n, data, static_cast<uLong>(size), 6);
        package.resize(n);
    }
    const fs::path pkg = root / "p.zvp";
    std::ofstream(pkg, std::ios::binary).write(package.data(), static_cast<std::streamsize>(package.size()));

    zv::PackageOptions options;
    options.m_nMaxPayload = 1 << 20;
    options.m_message = [](const std::string&) {};
    const auto listed = zv::ReadPackageDirectory(pkg.string(), options);
    const int ok = zv::UnpackFiles(pkg.string(), target.string(), options);
    if ((ok == 1) != listed.has_value()) std::abort();

    std::set<std::string> expected{"sentinel"};
    if (ok)
        for (const auto& e : *listed) expected.insert(e.Name());
    std::set<std::string> found;
    for (const auto& e : fs::directory_iterator(target)) {
        if (!e.is_regular_file() || e.is_symlink()) std::abort();
        found.insert(e.path().filename().string());
    }
    if (found != expected) std::abort();
    if (ok)
        for (const auto& e : *listed)
            if (e.Name() != "sentinel" && fs::file_size(target / e.Name()) != e.m_nSize) std::abort();
    std::set<std::string> rootNames;
    for (const auto& e : fs::directory_iterator(root)) rootNames.insert(e.path().filename().string());
    if (rootNames != std::set<std::string>{"p.zvp", "target"}) std::abort();
    return 0;
}
