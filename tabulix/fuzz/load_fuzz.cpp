// Fuzz entry for the workbook loader: any bytes must load or be refused
// without crashing, hanging or unbounded allocation, and whatever was loaded
// must answer every query.
#include "exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return loadAndQuery(std::span<const uint8_t>(data, size));
}
