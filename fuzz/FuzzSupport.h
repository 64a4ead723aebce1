// What the fuzz targets share: the program state they need (settings in a
// folder of their own, a fixed site base address), made once per process,
// and the way a broken property is reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvo::fuzz {

// The site base address the targets and their seed pages use.
inline constexpr std::string_view FuzzBaseAddress = "http://kelvo.example";

// Points the per-user store and data folder at a temporary folder, so that
// nothing a target touches reaches the user's own.  Idempotent.
void PrepareProgramState();

// Prints what broke and the input's size, then aborts: libFuzzer keeps the
// input as a crash, and a plain run fails.
[[noreturn]] void PropertyBroken(const char* property, std::string_view detail);

inline std::string_view AsText(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

} // namespace kelvo::fuzz

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
